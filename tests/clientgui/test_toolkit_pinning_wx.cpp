// A host that may release one copy of the client library and load another
// (the launcher's swap, the self-update) pins the toolkit first: GTK 3,
// GDK 3 and the wx libraries that are loaded stay in memory for the rest of
// the process.
#include "lmclient_host.h"

#include <gtest/gtest.h>

TEST(ToolkitPinning, EveryLoadedToolkitLibraryIsPinned) {
    // This program links wx (base and core), which brings GTK 3 and GDK 3.
    EXPECT_GE(pinClientToolkit(), 4);
    // Pinning again finds the same libraries.
    EXPECT_EQ(pinClientToolkit(), pinClientToolkit());
}
