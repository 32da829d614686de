// The saved order of the file toolbar's buttons, read back against the
// buttons the program has.
#include "TestFolders.h"

#include "kw/kwIniFile.h"
#include "shell/ToolbarOrder.h"

#include <gtest/gtest.h>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

using Names = std::vector<std::string>;
const Names BUTTONS = {"FileNew", "FileOpen", "FileSave", "FileClose", "FilePrint"};

TEST(ToolbarOrder, AnOrderWrittenComesBackAndLeavesTheOtherKeysAlone) {
    TempFolder folder;
    const std::string file = folder / "InkoraLM.visparm";
    kw::IniWriteString(file, "Toolbar:FileToolbar", "HiddenButtons", "FilePrint");
    const Names order = {"FileClose", "FileNew", "FilePrint", "FileSave", "FileOpen"};
    WriteToolbarOrder(file, "FileToolbar", order);
    EXPECT_EQ(kw::IniReadString(file, "Toolbar:FileToolbar", "ButtonOrder", ""),
              "FileClose,FileNew,FilePrint,FileSave,FileOpen");
    EXPECT_EQ(kw::IniReadString(file, "Toolbar:FileToolbar", "HiddenButtons", ""), "FilePrint");
    EXPECT_EQ(ReadToolbarOrder(file, "FileToolbar", BUTTONS), order);
    // Another toolbar's section is its own.
    EXPECT_EQ(ReadToolbarOrder(file, "EditToolbar", BUTTONS), BUTTONS);
}

TEST(ToolbarOrder, WithoutASavedOrderTheProgramsOrderHolds) {
    TempFolder folder;
    EXPECT_EQ(ReadToolbarOrder(folder / "missing.visparm", "FileToolbar", BUTTONS), BUTTONS);
    EXPECT_EQ(ResolveToolbarOrder(BUTTONS, ""), BUTTONS);
    EXPECT_EQ(ResolveToolbarOrder(BUTTONS, " , ,,"), BUTTONS);
    EXPECT_TRUE(ResolveToolbarOrder({}, "FileNew,FileOpen").empty());
}

TEST(ToolbarOrder, ADamagedOrderKeepsWhatItCanAndEveryButtonOnce) {
    struct Case {
        const char* saved;
        Names expected;
    };
    const Case cases[] = {
        // blanks around names, empty items
        {" FileSave ,,\tFileNew ,", {"FileSave", "FileClose", "FilePrint", "FileNew", "FileOpen"}},
        // repeats: the first place counts
        {"FilePrint,FileNew,FilePrint,FileNew,FileOpen,FileSave,FileClose",
         {"FilePrint", "FileNew", "FileOpen", "FileSave", "FileClose"}},
        // names compare exactly; unknown ones, bytes and quotes are dropped
        {"fileprint,\"FileOpen\",\x01\xff,FileClose=1,FileClose", {"FileNew", "FileOpen", "FileSave", "FileClose", "FilePrint"}},
        {"FileClose;FileNew", BUTTONS},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveToolbarOrder(BUTTONS, c.saved), c.expected) << c.saved;

    // A file cut in the middle of the key, and a very long value.
    TempFolder folder;
    const std::string file = folder / "InkoraLM.visparm";
    WriteFile(file, "[Toolbar:FileToolbar]\nButtonOrder=FileSave,FileCl");
    EXPECT_EQ(ReadToolbarOrder(file, "FileToolbar", BUTTONS), BUTTONS);
    std::string huge = "FilePrint";
    for (int i = 0; i < 20000; ++i) huge += ",FileNew,Nonsense" + std::to_string(i);
    WriteFile(file, "[Toolbar:FileToolbar]\nButtonOrder=" + huge + "\n");
    EXPECT_EQ(ReadToolbarOrder(file, "FileToolbar", BUTTONS),
              (Names{"FilePrint", "FileNew", "FileOpen", "FileSave", "FileClose"}));
}

TEST(ToolbarOrder, AnOutdatedOrderPutsNewButtonsAfterTheirNeighbours) {
    // Saved by a version without FileSave and FilePrint, and with a button since removed.
    EXPECT_EQ(ResolveToolbarOrder(BUTTONS, "FileClose,FileOpen,FileRevert,FileNew"),
              (Names{"FileClose", "FilePrint", "FileOpen", "FileSave", "FileNew"}));
    // A new first button goes first; two new buttons in a row keep their order.
    EXPECT_EQ(ResolveToolbarOrder(BUTTONS, "FileClose,FileSave"),
              (Names{"FileNew", "FileOpen", "FileClose", "FilePrint", "FileSave"}));
    EXPECT_EQ(ResolveToolbarOrder(BUTTONS, "FilePrint"),
              (Names{"FileNew", "FileOpen", "FileSave", "FileClose", "FilePrint"}));
    EXPECT_EQ(ResolveToolbarOrder(BUTTONS, "FileOpen,FileNew"),
              (Names{"FileOpen", "FileSave", "FileClose", "FilePrint", "FileNew"}));
}

}  // namespace
