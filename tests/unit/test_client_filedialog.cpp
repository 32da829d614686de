// The file dialog's folder, default name and wildcard from the program's
// name, and its answers (the chosen path, 622 when cancelled).
#include "filedialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace lmclient;

namespace {

FileDialogPlan s_shown;
std::string s_pick;

bool fakeDialog(const FileDialogPlan& plan, std::string* chosen) {
    s_shown = plan;
    if (s_pick.empty()) return false;
    *chosen = s_pick;
    return true;
}

class ClientFileDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("lm_filedialog_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "REPORT.TXT") << "x";
        setFileDialogShower(fakeDialog);
        s_pick.clear();
    }
    void TearDown() override {
        setFileDialogShower(nullptr);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
};

}  // namespace

TEST_F(ClientFileDialog, FolderNameAndWildcardComeFromTheProgramsName) {
    std::string dir = folder_.string();
    struct Case {
        std::string mode, specification;
        bool open, overwrite;
        std::string title, directory, name, wildcard;
    } cases[] = {
        {"open:", dir + "/*.TXT", true, false, "Open", dir, "", "*.TXT"},
        {"OPEN:", dir + "/REPORT.TXT", true, false, "Open", dir, "REPORT.TXT", "*"},
        {"OPEN:", dir, true, false, "Open", dir, "", "*"},
        {"OPEN:", dir + "/missing/x.txt", true, false, "Open", "", "", "*"},
        {"SAVE:", dir + "/new.txt", false, true, "Save", "", "", "*"},
        {"REPLACE:", dir + "/REPORT.TXT", false, false, "Save", dir, "REPORT.TXT", "*"},
        {"OPEN:", "*", true, false, "Open", "", "", "*"},
    };
    for (const Case& c : cases) {
        FileDialogPlan plan;
        ASSERT_EQ(planFileDialog(c.mode, c.specification, &plan), 0) << c.specification;
        EXPECT_EQ(plan.open, c.open) << c.mode;
        EXPECT_EQ(plan.overwritePrompt, c.overwrite) << c.mode;
        EXPECT_EQ(plan.title, c.title);
        EXPECT_EQ(plan.directory, c.directory) << c.specification;
        EXPECT_EQ(plan.defaultName, c.name) << c.specification;
        EXPECT_EQ(plan.wildcard, c.wildcard) << c.specification;
    }
}

TEST_F(ClientFileDialog, CancelGives622AndAnEmptyPathAChoiceItsPath) {
    std::string result = "old";
    EXPECT_EQ(showFileDialog("OPEN:", folder_.string() + "/*.TXT", &result), FILE_DIALOG_CANCELLED);
    EXPECT_EQ(result, "");
    EXPECT_EQ(s_shown.wildcard, "*.TXT");
    s_pick = (folder_ / "REPORT.TXT").string();
    EXPECT_EQ(showFileDialog("OPEN:", folder_.string(), &result), 0);
    EXPECT_EQ(result, s_pick);
    // A client name in gives a client name back.
    EXPECT_EQ(showFileDialog("OPEN:", "@::" + folder_.string() + "/REPORT.TXT", &result), 0);
    EXPECT_EQ(s_shown.defaultName, "REPORT.TXT");
    EXPECT_EQ(result.substr(0, 2), "@:");
    // Without a toolkit there is no dialog to answer: cancelled.
    setFileDialogShower(nullptr);
    EXPECT_EQ(showFileDialog("SAVE:", folder_.string(), &result), FILE_DIALOG_CANCELLED);
}
