// The STATUS page readers, against pages as the runtime prints them, with
// missing and extra lines.
#include "lumora/LMStatusPages.h"

#include <gtest/gtest.h>

using namespace inkora;

namespace {

const std::string S(1, FIELD_SEPARATOR);

TEST(StatusGeneral, PositionErrorAndProgram) {
    struct Case {
        std::vector<std::string> page;
        std::optional<int32_t> line, clause, lastError, errorLine;
        std::optional<std::string> program;
    } cases[] = {
        {{"WSID=  1", "Program ID :/tmp/p.lms", "Current Line=00120:03     Last Error=0061     Error Line=00118:00"},
         120, 3, 61, 118, ":/tmp/p.lms"},
        {{"Current Line=00010:00"}, 10, 0, std::nullopt, std::nullopt, std::nullopt},
        {{"Current Line=00010:xx     Last Error=abcd     Error Line=....."}, 10, 0, -1, -1, std::nullopt},
        {{"Program ID Release 4.3A"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Release 4.3A"},
        {{}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {{"Current Line="}, 0, 0, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        TStatusGeneral page = ParseGeneralPage(c.page);
        EXPECT_EQ(page.Line, c.line);
        EXPECT_EQ(page.Clause, c.clause);
        EXPECT_EQ(page.LastError, c.lastError);
        EXPECT_EQ(page.ErrorLine, c.errorLine);
        EXPECT_EQ(page.ProgramName, c.program);
    }
}

TEST(StatusStack, ResourcesAndCallLevels) {
    TStatusStack page = ParseStackPage({
        "WSID=  1",
        "Resource              Max        In Use     Available      Max Used",
        "Work Stack         500000             0        500000             0",
        "FOR Stack             100             1            99             2",
        " current  line 00120:01, program :/tmp/p.lms in function FNX",
        "called by line 00100:02, program :/tmp/p.lms in a GOSUB routine",
        "called by line 00010:00, program :/tmp/main.lms",
    });
    EXPECT_EQ(page.Resources, (std::vector<std::string>{"Work Stack" + S + "500000" + S + "0" + S + "500000" + S + "0",
                                                         "FOR Stack" + S + "100" + S + "1" + S + "99" + S + "2"}));
    EXPECT_EQ(page.Stack, (std::vector<std::string>{":/tmp/p.lms" + S + "00120:01" + S + "function FNX",
                                                     ":/tmp/p.lms" + S + "00100:02" + S + "GOSUB routine",
                                                     ":/tmp/main.lms" + S + "00010:00" + S}));
    EXPECT_TRUE(ParseStackPage({" current  line 00120:01, program p.lms"}).Stack.empty()) << "no table, no levels";
}

TEST(StatusNameValuePages, EnvAttributesSubstitutions) {
    EXPECT_EQ(ParseEnvPage({"ENV$(\"PATH\")=\"C:\\BIN\"", "noise", "ENV$(\"E\")=\"\""}),
              (std::vector<std::string>{"PATH=C:\\BIN", "E="}));
    EXPECT_EQ(ParseAttributesPage({"ATTRIBUTE [R] FOREGROUND=red BACKGROUND=white", "  UNDERLINE BLINK",
                                   "ATTRIBUTE [X] FOREGROUND=#000000 BACKGROUND=windows-default",
                                   "ATTRIBUTE [Y] FOREGROUND=a BACKGROUND=b"}),
              (std::vector<std::string>{"R=FG:red   BG:white   ??:UNDERLINE BLINK", "X=FG:#000000   BG:windows-default",
                                        "Y=FG:a   BG:b"}));
    EXPECT_EQ(ParseSubstitutionsPage({"Substitute [SPECIAL NAME] VALUE", "Substitute ", "Substitute FROM TO THERE",
                                      "Substitute"}),
              (std::vector<std::string>{"[SPECIAL NAME]=VALUE", "FROM=TO THERE"}));
}

TEST(StatusConfig, OptionsAfterDrivePathsOrHeader) {
    TStatusConfig windowsLike = ParseConfigPage(
        {"WSID=  1", "C:\\LM\\LMCONFIG.SYS", "C:\\LM\\", "BASEYEAR 1900", "The following option descriptions ...",
         "OPTION 29 is ON - save programs in the older form", "", "OPTION 7 is OFF - old IF"});
    EXPECT_EQ(windowsLike.Entries,
              (std::vector<std::string>{"BASEYEAR =1900", "OPTION 29=ON", "OPTION 7=OFF"}));
    EXPECT_EQ(windowsLike.Options, (TNameValues{{"29", "ON"}, {"7", "OFF"}}));
    // This runtime prints no drive paths: the configuration follows the header.
    TStatusConfig linux = ParseConfigPage({"WSID=  1    Date=12/18/2026", "Program ID Release 4.3A",
                                           "Release 4.3A      MAIN      NOT LOADED RUN      0 LINKS",
                                           "3D_FIELDS ON, 3D_FIELDS UNDR_OFF", "OPTION 29 is OFF - x"});
    EXPECT_EQ(linux.Entries, (std::vector<std::string>{"3D_FIELDS =ON, 3D_FIELDS UNDR_OFF", "OPTION 29=OFF"}));
    EXPECT_TRUE(ParseConfigPage({}).Entries.empty());
}

TEST(StatusFiles, DrivesAndOpenFiles) {
    std::vector<std::string> page = {
        "LMCONFIG Drive Assignments:",
        "Logical Physical        Client Sync  Current",
        "Drive   Path            Path         Directory",
        "------- --------------- ------------ ----------------------------------------",
        "  C:    .\\                           \\",
        "  X:    /srv/data       \\\\sync       \\sub\\folder\\that\\is\\longer\\than\\forty\\characters",
        "",
        "Open File #  1  :/tmp/data.dat",
        "     Internal, Outin, Keyed,Shr                Recl= 128  CurrentRec=  42",
        "  Btree Key File  :/tmp/data.key",
        "     Key Field   Pos=    1    Length= 10u   ",
        "     Key Field   Pos=   11    Length=  4    ",
        "     Record Locked   Rec=    42",
        "Open File #  0  :CON:",
        "     Window,  SROW= 1, SCOL= 1, EROW=24, ECOL=80, PARENT=#  0:",
        "Open File #  5  broken",
        "     Display, Output, Sequential,Noshr       Recl=  xx  CurrentRec=   1",
    };
    TStatusFiles files = ParseFilesPage(page);
    EXPECT_EQ(files.Drives, (std::vector<std::string>{
                                "C:" + S + ".\\" + S + "" + S + "\\" + S,
                                "X:" + S + "/srv/data" + S + "\\\\sync" + S +
                                    "\\sub\\folder\\that\\is\\longer\\than\\forty\\characters" + S}));
    ASSERT_EQ(files.Files.size(), 2u) << "the block with an unreadable number is left out";
    const TFileStat& data = files.Files[0].second;
    EXPECT_EQ(files.Files[0].first, "001=:/tmp/data.dat");
    EXPECT_EQ(data.Attributes, "Internal, Outin, Keyed,Shr");
    EXPECT_EQ(data.RecordLength, 128);
    EXPECT_EQ(data.CurrentRecord, 42);
    EXPECT_EQ(data.KeyFile, ":/tmp/data.key");
    EXPECT_EQ(data.KeyFields, (std::vector<std::string>{"1,10u", "11,4"}));
    EXPECT_EQ(data.LockedRecord, 42);
    EXPECT_TRUE(data.IsLocked() && data.HasKeyFile() && data.IsNotConsole());
    const TFileStat& console = files.Files[1].second;
    EXPECT_EQ(files.Files[1].first, "000=:CON:");
    EXPECT_EQ(console.SRow, 1);
    EXPECT_EQ(console.ERow, 24);
    EXPECT_EQ(console.ECol, 80);
    EXPECT_EQ(console.Parent, "#  0:");
    EXPECT_EQ(console.Attributes, "Window");
    EXPECT_FALSE(console.IsNotConsole());

    TStatusFiles empty = ParseFilesPage({});
    EXPECT_TRUE(empty.Drives.empty() && empty.Files.empty());
}

TEST(StatusBreak, PersistentBreakpoints) {
    TNameValues found = ParseBreakPage({"break points in program x:", "Persistent break points:",
                                        "BREAK -p C:\\P.qd 00120", "", "BREAK -p :/tmp/p.QD x$",
                                        "BREAK -p :/tmp/prog.lms 10"});
    EXPECT_EQ(found, (TNameValues{{"C:\\P.qd", "00120"}, {":/tmp/p.QD", "X$"}, {":/tmp/prog.lms", "10"}}));
    EXPECT_TRUE(ParseBreakPage({"BREAK -p C:\\P.qd 00120"}).empty()) << "nothing before the heading counts";
}

}  // namespace
