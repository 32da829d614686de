// Channel built-ins (FILE, FREESP, KLN, KPS, REC, RLN, LREC, KREC, LINES,
// LINESPP, VERSION, FILE$) and the ENV$ values the runtime answers itself,
// run as programs over channel records linked into the current screen
// chain.
#include "channels.h"
#include "numfunct.h"
#include "printio.h"
#include "run_harness.h"
#include "settings.h"
#include "startup.h"
#include "strfunct.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Channels: 0 console; 5 internal keyed (key file with two parts); 6 window;
// 8 external relative; 9 display; 10 internal OUTIN; 11 internal input.
class ChannelFunctions : public ::testing::Test {
protected:
    ScreenChain chain;
    ScreenChain* savedChain = nullptr;
    UFCB* (*savedConsole)() = nullptr;
    DataFile data5, keys5, window6, data8, data9, data10;
    KeyPart parts[3] = {{1, 4, 0}, {10, 6, 0}, {KEY_PART_END, 0, 0}};
    UFCB channels[7];

    static ChannelFunctions* s_self;

    // A fresh harness for each program, with the built-ins bound.
    struct Harness : RunHarness {
        Harness() {
            bindNumericFunctions();
            bindStringFunctions();
            g_runHooks.callNumericFunction = callNumericFunction;
        }
    };

    void SetUp() override {
        s_self = this;
        savedChain = g_currentScreenChain;
        g_currentScreenChain = &chain;
        savedConsole = g_ioHooks.currentConsole;
        g_ioHooks.currentConsole = [] { return &s_self->channels[0]; };

        std::strcpy(data5.name, "C:\\CUST.INT");
        std::strcpy(keys5.name, "C:\\CUST.KEY");
        keys5.keyParts = parts;
        keys5.keyPartCount = 2;
        std::strcpy(data8.name, "C:\\EXT.DAT");
        data8.recordLength = 100;
        window6.endOfData = 1234;
        data9.pageLines = 40;
        std::strcpy(data9.name, "PRN:/1");
        static char printerName[] = "LaserJet";
        data9.displayName = printerName;
        data10.version = 3;

        struct Setup {
            int number, type, access, ioMode;
            DataFile* data;
        } setups[] = {{0, FILETYPE_WINDOW_DISPLAY, 0, IOMODE_OUTIN, nullptr},
                      {5, FILETYPE_INTERNAL, ACCESS_KEYED, IOMODE_OUTIN, &data5},
                      {6, FILETYPE_WINDOW_DISPLAY, 0, IOMODE_OUTIN, &window6},
                      {8, FILETYPE_EXTERNAL, ACCESS_RELATIVE, IOMODE_INPUT, &data8},
                      {9, FILETYPE_DISPLAY, 0, IOMODE_OUTPUT, &data9},
                      {10, FILETYPE_INTERNAL, ACCESS_SEQUENTIAL, IOMODE_OUTIN, &data10},
                      {11, FILETYPE_INTERNAL, ACCESS_SEQUENTIAL, IOMODE_INPUT, &data10}};
        for (int i = 0; i < 7; ++i) {
            UFCB& c = channels[i];
            c.ufnbr = setups[i].number;
            c.uftype = setups[i].type;
            c.access = uint8_t(setups[i].access);
            c.ioMode = setups[i].ioMode;
            c.dataFile = setups[i].data;
            c.next = i + 1 < 7 ? &channels[i + 1] : nullptr;
        }
        channels[1].keyFile = &keys5;
        channels[1].ufreclen = 64;
        channels[1].currentRecord = 42;
        channels[1].keyPosition = 17;
        channels[1].ioStatus = 11;
        channels[2].windowLines = 12;
        channels[3].ufreclen = 80;
        channels[4].pageLength = 66;
        chain.console = &channels[0];
        g_optionSettings.values[25] = 0;
        g_printerSelection = PrinterSelection{};
    }
    void TearDown() override {
        g_ioHooks.currentConsole = savedConsole;
        g_currentScreenChain = savedChain;
        g_optionSettings.values[25] = 0;
        g_printerSelection = PrinterSelection{};
    }
};
ChannelFunctions* ChannelFunctions::s_self = nullptr;

struct NumberCase {
    const char* line;
    double expected;
    int error;
};

TEST_F(ChannelFunctions, NumericResults) {
    const NumberCase cases[] = {
        {"10 X=FILE(5)", 11, 0},       // the status byte
        {"10 X=FILE(7)", -1, 0},       // not open
        {"10 X=FILE(210)", -1, 0},     // never searched
        {"10 X=KLN(5)", 10, 0},        // the whole key
        {"10 X=KLN(5,2)", 6, 0},
        {"10 X=KLN(5,3)", -1, 0},      // no such part
        {"10 X=KPS(5)", 1, 0},
        {"10 X=KPS(5,2)", 10, 0},
        {"10 X=KLN(8)", -1, 0},        // not keyed
        {"10 X=KLN(6)", -1, 0},        // a device
        {"10 X=REC(5)", 42, 0},
        {"10 X=RLN(5)", 64, 0},
        {"10 X=RLN(8,100)", 100, 0},   // up to the file's maximum
        {"10 X=RLN(8,101)", 0, 721},
        {"10 X=RLN(8,0)", 0, 721},
        {"10 X=RLN(5,20)", 0, 721},    // only external files
        {"10 X=KREC(5)", 17, 0},       // the record last reached by key
        {"10 X=KREC(9)", 40, 0},       // display: its line count
        {"10 X=KREC(8)", -1, 0},
        {"10 X=KREC(6)", -1, 0},
        {"10 X=LINES(6)", 12, 0},      // lines written to the window
        {"10 X=LINES(9)", 40, 0},
        {"10 X=LINESPP(9)", 66, 0},
        {"10 X=LREC(6)", 1234, 0},     // a device: the size in bytes
        {"10 X=FREESP(6)", -1, 0},
        {"10 X=VERSION(10)", 3, 0},
        {"10 X=VERSION(10,7)", 7, 0},
        {"10 X=VERSION(11,7)", 0, 721},  // opened for input
        {"10 X=VERSION(8)", 0, 721},     // not an internal file
        {"10 X=VERSION(77)", -1, 0},
    };
    for (const NumberCase& c : cases) {
        data10.version = 3;
        channels[3].ufreclen = 80;
        Harness h;
        auto* p = h.program("MAIN", {c.line});
        EXPECT_EQ(h.run(p), c.error) << c.line;
        if (!c.error) {
            EXPECT_EQ(RunHarness::num("X", p), c.expected) << c.line;
        }
    }
}

TEST_F(ChannelFunctions, RlnMarksTheChangedRecordLength) {
    Harness h;
    auto* p = h.program("MAIN", {"10 X=RLN(8,30)", "20 Y=RLN(8)"});
    ASSERT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::num("Y"), 30);
    EXPECT_EQ(channels[3].reclChanged, 1);
}

struct TextCase {
    const char* line;
    std::string expected;
    int error;
};

TEST_F(ChannelFunctions, TextResults) {
    const TextCase cases[] = {
        {"10 A$=FILE$(5)", "C:\\CUST.INT", 0},
        {"10 A$=FILE$(9)", "LaserJet", 0},   // the resolved name
        {"10 A$=FILE$(77)", "", 0},
        {"10 A$=FILE$(5,\"BOGUS\")", "", 415},
        {"10 A$=FILE$(77,\"HTTPINFO\")", "", 704},
        {"10 A$=FILE$(5,\"HTTPINFO\")", "", 744},
        {"10 A$=FILE$(5,\"PAGE-URL\")", "", 742},
        {"10 A$=ENV$(\"GUIMODE\")", "OFF", 0},
        {"10 A$=ENV$(\"last_tray_selected\")", "0", 0},
    };
    for (const TextCase& c : cases) {
        Harness h;
        auto* p = h.program("MAIN", {c.line});
        EXPECT_EQ(h.run(p), c.error) << c.line;
        if (!c.error) {
            EXPECT_EQ(RunHarness::str("A$", p), c.expected) << c.line;
        }
    }
}

TEST_F(ChannelFunctions, SettingsChangeTheAnswers) {
    g_optionSettings.values[25] = 1;  // OPTION 25: FILE$(0) is CON:
    chain.configGuiMode = 0x01;
    g_printerSelection.lastMedia = 7;
    data5.httpKind = HTTP_KIND_SERVER;
    Harness h;
    auto* p = h.program("MAIN", {"10 A$=FILE$(0)", "20 B$=ENV$(\"GUIMODE\")", "30 C$=ENV$(\"LAST_MEDIA_SELECTED\")",
                                 "40 D$=FILE$(5,\"PAGE-COOKIE\")"});
    EXPECT_EQ(h.run(p), 746);  // a server channel without a pending request
    EXPECT_EQ(RunHarness::str("A$"), "CON:");
    EXPECT_EQ(RunHarness::str("B$"), "ON");
    EXPECT_EQ(RunHarness::str("C$"), "7");
}

}  // namespace
