#include "common.h"
#include "file_os.h"

#include <gtest/gtest.h>

TEST(LastErrorSlot, CarriesLumoraNumberWithFlag) {
    setLmError(4270);
    EXPECT_EQ(getLastErrorSlot(), LM_ERROR_FLAG | 4270u);
    EXPECT_EQ(getLmError(), 4270);
}
