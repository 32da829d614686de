// GUI and SCREEN statements against the current screen chain.
#include "config.h"

#include "link_state.h"
#include "remote.h"
#include "startup.h"

#include <gtest/gtest.h>

namespace {

void discard(const uint8_t*) {}
int noMessages() { return 0; }

class ConfigChain : public ::testing::Test {
protected:
    SavedLinkState m_savedLink;
    ScreenChain chain;
    UFCB console;
    ScreenChain* savedChain = nullptr;
    void SetUp() override {
        savedChain = g_currentScreenChain;
        chain.console = &console;
        g_currentScreenChain = &chain;
        g_versionMatched = true;
        g_programList = nullptr;
        useLocalClientTransport(discard, noMessages);
    }
    void TearDown() override {
        clearClientTransport();
        g_currentScreenChain = savedChain;
        g_openDefault.clear();
    }
    int run(const char* statement, uint32_t mode) {
        chain.configGuiMode = mode;
        std::string upper = statement;
        for (char& c : upper) c = upperChar(c);
        ConfigArgs args{upper.c_str(), statement, true, 1};
        return configGui(args);
    }
};

TEST_F(ConfigChain, GuiNeedsThePermissionBits) {
    struct Case {
        const char* statement;
        uint32_t before;
        int rc;
        uint32_t after;
    } cases[] = {
        {"ON", 0, CONFIG_BAD_LINE, 0},
        {"ON", GUI_MODE_AVAILABLE, 0, GUI_MODE_AVAILABLE | GUI_MODE_ON},
        {"", GUI_MODE_AVAILABLE, 0, GUI_MODE_AVAILABLE | GUI_MODE_ON},
        {"OFF", GUI_MODE_ON, 0, 0},
        {"SUPPRESS", 0, 0, GUI_SUPPRESS_LMVB},
        {"SUPPRESS OFF", GUI_SUPPRESS_LMVB, CONFIG_BAD_LINE, GUI_SUPPRESS_LMVB},
        {"SUPPRESS OFF", GUI_SUPPRESS_LMVB | GUI_SUPPRESS_ALLOWED, 0, GUI_SUPPRESS_ALLOWED},
        {"LMVB", 0, CONFIG_BAD_LINE, 0},
        {"LMVB", GUI_LMVB_AVAILABLE, 0, GUI_LMVB_AVAILABLE | GUI_LMVB_CONSOLE},
        {"SIDEWAYS", 0, CONFIG_BAD_LINE, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.statement, c.before), c.rc) << c.statement;
        EXPECT_EQ(chain.configGuiMode, c.after) << c.statement;
    }
}

TEST_F(ConfigChain, ScreenSetsTheConsoleAttributeAndOpenDefault) {
    const char* statement = "N=1F OPENDFLT \"Srow=2\"";
    std::string upper = "N=1F OPENDFLT \"SROW=2\"";
    ConfigArgs args{upper.c_str(), statement, true, 1};
    ASSERT_EQ(configScreen(args), 0);
    EXPECT_EQ(console.attribute.flags, 0x1Fu);
    EXPECT_EQ(g_openDefault, "Srow=2");
    EXPECT_EQ(configFieldsConfig().attributes[FCA_SCREEN_N].flags, 0x1Fu);
}

}  // namespace
