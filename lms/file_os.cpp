// Minimal error mapping; the full file layer replaces this file.
#include "file_os.h"
#include "common.h"

int getLmError() {
    uint32_t slot = getLastErrorSlot();
    if (slot & LM_ERROR_FLAG) return static_cast<int>(slot & ~LM_ERROR_FLAG);
    return 4320;
}
