// The Search menu in the real main window under Xvfb: find-all hits in the
// results window and their lines following edits, find next at the last
// match, replace with escapes, goto line and the jump history, compound
// search by program line numbers, and find in files from its thread into the
// results window, with a jump to a hit.
#include "MainWindowFixture.h"
#include "tests/ScriptedUI.h"
#include "tests/TestFolders.h"

#include "dialogs/AboutForm_wx.h"
#include "dialogs/SearchDialogs_wx.h"
#include "kw/VerView_wx.h"
#include "dialogs/grepcomp.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraSearch_wx.h"
#include "shell/SearchResultsForm_wx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/filename.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

using namespace inkora;
using testing_support::ScopedDataFolder;
using testing_support::ScriptedUI;
using testing_support::WriteFile;

namespace {

class SearchCommands : public testing_support::MainWindowTest {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = folder.Home() / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(path, text);
        return path;
    }
    wxStyledTextCtrl& Editor() { return *form->ActiveEditor().Editor; }
    TSearchCommands& Search() { return form->Search(); }
    TfrmSearchResults& Results() { return *Search().ResultsWindow(); }
    int CaretLine() { return Editor().GetCurrentLine() + 1; }
    // The column texts of the tree's hit rows, in order.
    std::vector<std::string> HitRows() {
        std::vector<std::string> rows;
        wxTreeListCtrl* tree = Results().Tree();
        for (wxTreeListItem file = tree->GetFirstChild(tree->GetRootItem()); file.IsOk(); file = tree->GetNextSibling(file))
            for (wxTreeListItem hit = tree->GetFirstChild(file); hit.IsOk(); hit = tree->GetNextSibling(hit))
                rows.push_back(tree->GetItemText(hit, 1).ToStdString() + ":" + tree->GetItemText(hit, 2).ToStdString());
        return rows;
    }
    void Screenshot(wxWindow& window, const char* name) {
        const char* artefacts = std::getenv("INKORALM_ARTEFACTS");
        if (artefacts == nullptr) return;
        window.Refresh();
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        wxFileName::Mkdir(artefacts, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxPoint at = window.GetScreenPosition();
        wxSize size = window.GetSize();
        std::string command = "import -window root -crop " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                              "+" + std::to_string(at.x) + "+" + std::to_string(at.y) + " +repage '" +
                              std::string(artefacts) + "/" + name + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
};

}  // namespace

TEST_F(SearchCommands, FindAllHitsFollowLinesInsertedAboveThem) {
    std::string text;
    for (int i = 1; i <= 12; ++i) text += (i == 5 || i == 10 ? "a needle here\n" : "plain line\n");
    std::string file = Write("hay.txt", text);
    form->OpenFiles(file, false);
    Search().FSearchText = "needle";
    Search().FSearchFindAll = true;
    int set = Search().NewResultSet(file, false, "needle");
    EXPECT_EQ(Search().ExecuteFind(false, false, false, set), 2);
    EXPECT_EQ(HitRows(), (std::vector<std::string>{"5:3", "10:3"}));
    EXPECT_EQ(Results().HitsText(), "2 matches in 1 file");
    EXPECT_EQ(Results().CriteriaText(), "needle");
    EXPECT_EQ(Results().TabCaptions(), (std::vector<std::string>{"0: " + file}));

    // Two lines typed in above the second hit, below the first.
    Editor().InsertText(Editor().PositionFromLine(7), "new one\nnew two\n");
    Pump();
    EXPECT_EQ(HitRows(), (std::vector<std::string>{"5:3", "12:3"}));
    EXPECT_EQ(ParseHitLine(Search().SearchResults.GetItem(0)->Lines[1]).Line, 12);
    Screenshot(Results(), "search-results.png");

    // The moved hit still leads to its text.
    ASSERT_EQ(HitRows().size(), 2u);
    Results().Tree()->Select(Results().Tree()->GetNextSibling(
        Results().Tree()->GetFirstChild(Results().Tree()->GetFirstChild(Results().Tree()->GetRootItem()))));
    Results().JumpToSelectedResult();
    EXPECT_EQ(CaretLine(), 12);
    EXPECT_EQ(Editor().GetSelectedText(), "needle");
}

TEST_F(SearchCommands, FindNextStopsAtTheLastMatchAndReplaceTakesEscapes) {
    std::string file = Write("next.txt", "cat dog\ncat\n");
    form->OpenFiles(file, false);
    Search().FSearchText = "cat";
    Search().ExecuteFind(false, false, false, 0);
    EXPECT_EQ(Editor().GetSelectionStart(), 0);
    EXPECT_EQ(Search().ExecuteFind(false, false, true, 0), 1);
    int lastEnd = Editor().PositionFromLine(1) + 3;
    EXPECT_EQ(Editor().GetSelectionEnd(), lastEnd);
    EXPECT_EQ(Search().ExecuteFind(false, false, true, 0), 0);  // beeps
    EXPECT_EQ(Editor().GetCurrentPos(), lastEnd);
    EXPECT_EQ(Editor().GetSelectionStart(), Editor().GetSelectionEnd());

    Search().FSearchText = "dog";
    Search().FReplaceText = "C:\\data\\n";
    Search().FReplaceRegEx = true;
    Search().FReplaceAll = true;
    EXPECT_EQ(Search().ExecuteFind(true, false, false, 0), 1);
    EXPECT_EQ(Editor().GetText().ToStdString(), "cat C:\\data\n\ncat\n");
    EXPECT_EQ(Search().FReplaceText, "C:\\data\\n");  // remembered as entered
}

TEST_F(SearchCommands, GotoLineAndTheJumpHistory) {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
    std::string file = Write("hundred.txt", text.substr(0, text.size() - 1));
    form->OpenFiles(file, false);
    ASSERT_EQ(Editor().GetLineCount(), 100);
    Search().GotoLineReference("0");
    Search().GotoLineReference("101");
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"\"0\" is not a valid line reference",
                                                      "\"101\" is not a valid line reference"}));
    for (const char* line : {"20", "40", "60"}) Search().GotoLineReference(line);
    Search().GotoLineReference("100");
    EXPECT_EQ(CaretLine(), 100);
    EXPECT_TRUE(form->ActionList().Execute("SearchBackJump"));
    EXPECT_EQ(CaretLine(), 60);
    EXPECT_TRUE(form->ActionList().Execute("SearchBackJump"));
    EXPECT_EQ(CaretLine(), 40);
    form->ActionList().UpdateAll();
    EXPECT_TRUE(form->ActionList().Execute("SearchForwardJump"));
    EXPECT_EQ(CaretLine(), 60);
    Search().GotoLineReference("5");  // a new jump: nothing left to go forward to
    form->ActionList().UpdateAll();
    EXPECT_FALSE(form->ActionList().Find("SearchForwardJump")->Enabled);
    EXPECT_TRUE(form->ActionList().Find("SearchBackJump")->Enabled);
}

TEST_F(SearchCommands, CompoundSearchJumpsByProgramLineNumber) {
    std::string file = Write("prog.lms", "00010 REM top\r\n00100 DIM A$*20\r\n00110 DIM B AS X\r\n"
                                         "00120 PRINT \"DIM\",!:\r\n      X,!:\r\n      Y\r\n00130 END\r\n");
    form->OpenFiles(file, false);
    TCompoundSearch search;
    search.Terms[0] = "dim";
    search.Terms[1] = "as";
    search.Negated[1] = true;
    Search().CompoundSearch(search, true);
    EXPECT_EQ(Results().CriteriaText(), "dim and not as");
    EXPECT_EQ(HitRows(), (std::vector<std::string>{"100:0", "120:0"}));
    wxTreeListCtrl* tree = Results().Tree();
    ASSERT_EQ(HitRows().size(), 2u);
    wxTreeListItem second = tree->GetNextSibling(tree->GetFirstChild(tree->GetFirstChild(tree->GetRootItem())));
    tree->Select(second);
    Results().JumpToSelectedResult();
    EXPECT_EQ(CaretLine(), 4);  // the statement numbered 120, not text line 120
}

TEST_F(SearchCommands, FindInFilesStreamsHitsIntoTheResultsWindow) {
    std::string root = folder.Home() / "tree";
    Write("tree/a.txt", "one needle\nnone\n");
    Write("tree/sub/b.txt", "needle needle\n");
    Write("tree/sub/skip.dat", "needle\n");
    Search().FFIFPath = root;
    Search().FFIFFileTypes = "*.txt";
    Search().FFIFOptions = FIF_RECURSE;
    Search().StartFindInFiles("needle", false);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while ((Results().FindInFilesRunning() || Results().HitsText() == "No matches found") &&
             std::chrono::steady_clock::now() < deadline);
    Pump();
    EXPECT_FALSE(Results().Searching);
    EXPECT_EQ(Results().HitsText(), "3 matches in 2 files");
    EXPECT_EQ(Results().TabCaptions(), (std::vector<std::string>{"0: Find in Files"}));
    EXPECT_EQ(HitRows(), (std::vector<std::string>{"1:5", "1:1", "1:8"}));
    Screenshot(Results(), "find-in-files.png");

    wxTreeListCtrl* tree = Results().Tree();
    ASSERT_TRUE(tree->GetFirstChild(tree->GetRootItem()).IsOk());
    wxTreeListItem secondFile = tree->GetNextSibling(tree->GetFirstChild(tree->GetRootItem()));
    ASSERT_TRUE(secondFile.IsOk());
    tree->Select(tree->GetNextSibling(tree->GetFirstChild(secondFile)));
    Results().JumpToSelectedResult();
    ASSERT_NE(form->GetActiveDocument(), nullptr);
    EXPECT_EQ(form->GetActiveDocument()->FileName, root + "/sub/b.txt");
    EXPECT_EQ(Editor().GetSelectionStart(), 7);
    EXPECT_EQ(Editor().GetSelectedText(), "needle");

    // A file row folds and unfolds without opening anything.
    tree->Select(secondFile);
    bool expanded = tree->IsExpanded(secondFile);
    Results().JumpToSelectedResult();
    EXPECT_NE(tree->IsExpanded(secondFile), expanded);
}

TEST_F(SearchCommands, LanguageElementsOfTheShownDocument) {
    std::string file = Write("words.lms", "00100 PRINT \"print\"\r\n00110 LET A=1\r\n00120 PRINT A\r\n");
    form->OpenFiles(file, false);
    int set = Search().NewResultSet(file, true, "[Reserved Word] - print");
    Search().FindElements("Reserved Word", set, "print");
    EXPECT_EQ(HitRows(), (std::vector<std::string>{"1:7", "3:7"}));
    EXPECT_EQ(Results().HitsText(), "2 matches in 1 file");
}

namespace {

void click(wxWindow* control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
}

}  // namespace

TEST(SearchDialogs, RulesOfTheFindAllBoxItemsAndFindInFiles) {
    ScriptedUI ui;
    TTextSearchDialog search(nullptr);
    search.SetSearchFindAll(false);
    search.rbOpenDocuments->SetValue(true);
    click(search.rbOpenDocuments, wxEVT_RADIOBUTTON);
    EXPECT_TRUE(search.SearchFindAll());
    EXPECT_EQ(search.SearchScope(), 2);
    EXPECT_FALSE(search.rbDirectionBackward->IsEnabled());
    search.cbxFindAll->SetValue(false);
    click(search.cbxFindAll, wxEVT_CHECKBOX);
    EXPECT_EQ(search.SearchScope(), 1);
    EXPECT_TRUE(search.rbDirectionBackward->IsEnabled());
    EXPECT_FALSE(search.NewResultTab());

    TfrmFuzzyFind fuzzy(nullptr);
    EXPECT_FALSE(fuzzy.edtItem[1]->IsEnabled());
    fuzzy.edtItem[0]->SetValue("dim");
    EXPECT_TRUE(fuzzy.edtItem[1]->IsEnabled());
    fuzzy.edtItem[1]->SetValue("as");
    fuzzy.cbxNotItem[1]->SetValue(true);
    fuzzy.edtItem[0]->SetValue("DIM ");
    EXPECT_EQ(fuzzy.edtItem[1]->GetValue(), "");
    EXPECT_FALSE(fuzzy.cbxNotItem[1]->GetValue());
    EXPECT_EQ(fuzzy.Search().Terms[0], "dim");

    TfrmFindInFiles files(nullptr);
    std::vector<std::string> errors;
    files.OnError = [&](const std::string& message) { errors.push_back(message); };
    int result = 0;
    files.CallAfter([&] {
        files.cbTextToFind->SetValue("   ");
        click(files.btnOK, wxEVT_BUTTON);
        files.cbTextToFind->SetValue("needle");
        click(files.btnOK, wxEVT_BUTTON);
        files.cbPathList->SetValue(" /tmp ");
        click(files.btnOK, wxEVT_BUTTON);
    });
    result = files.ShowModal();
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(errors, (std::vector<std::string>{"Text to find can not be left blank",
                                                 "A valid search path must be provided"}));
    EXPECT_EQ(files.FileTypes(), "*.*");
    EXPECT_EQ(files.SearchPath(), "/tmp");
    EXPECT_EQ(files.TextHistory(), "needle");
}

TEST(RegExHelper, ColoursFollowThePatternAndTheTestText) {
    auto* helper = new TfrmRegExHelper(nullptr);
    helper->REEdit1->SetValue("ABC");
    EXPECT_EQ(helper->REEdit1->GetBackgroundColour(), wxColour(0x90, 0xEE, 0x90));
    helper->edtRegEx->SetValue("a(b");
    EXPECT_EQ(helper->edtRegEx->GetBackgroundColour(), wxColour(0xFA, 0x80, 0x72));
    EXPECT_FALSE(helper->mErrorMessages->GetValue().empty());
    helper->edtRegEx->SetValue("");
    EXPECT_EQ(helper->REEdit1->GetBackgroundColour(), wxColour(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(helper->ComboBox1->GetCount(), 10u);
    helper->Destroy();
    wxTheApp->Yield(true);
}

TEST(AboutBox, AClickOnANoticeClosesItWithOk) {
    TfrmAbout about(nullptr);
    EXPECT_EQ(about.GetTitle(), "Inkora About");
    EXPECT_TRUE(about.VersionView1->GetLabel().StartsWith("Version"));
    about.CallAfter([&] {
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetEventObject(about.lblRights);
        about.lblRights->ProcessWindowEvent(up);
    });
    EXPECT_EQ(about.ShowModal(), wxID_OK);
}

TEST_F(SearchCommands, TheFindDialogListsHitsOfEveryOpenDocument) {
    std::string a = Write("a.txt", "one needle\n");
    std::string b = Write("b.txt", "needle two\nno\nneedle three\n");
    form->OpenFiles(a, false);
    form->OpenFiles(b, false);
    bool answered = false;
    form->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<TTextSearchDialog*>(window);
            if (dialog == nullptr) continue;
            answered = true;
            dialog->SetSearchText("needle");
            dialog->rbOpenDocuments->SetValue(true);
            click(dialog->rbOpenDocuments, wxEVT_RADIOBUTTON);
            click(dialog->btnOK, wxEVT_BUTTON);
        }
    });
    ASSERT_TRUE(form->ActionList().Execute("SearchFind"));
    EXPECT_TRUE(answered);
    EXPECT_EQ(Results().HitsText(), "3 matches in 2 files");
    EXPECT_EQ(Results().TabCaptions(), (std::vector<std::string>{"0: Open Documents"}));
    EXPECT_EQ(HitRows(), (std::vector<std::string>{"1:5", "1:1", "3:1"}));
    EXPECT_EQ(form->GetActiveDocument()->FileName, b);  // shown again afterwards
    EXPECT_EQ(Search().FSearchHistory, "needle");
    EXPECT_EQ(Search().FSearchScope, 2);
}

TEST_F(SearchCommands, ReplaceWithPromptAsksBelowTheMatchAndYesToAllGoesOn) {
    std::string file = Write("prompt.txt", "cat cat\ncat\n");
    form->OpenFiles(file, false);
    Search().FSearchText = "cat";
    Search().FReplaceText = "dog";
    Search().FReplacePrompt = true;
    Search().FReplaceAll = true;
    std::vector<std::string> asked;
    std::vector<int> offsets;
    // Each time the shared confirmation shows: no to the first, yes to all after it.
    TConfirmReplaceDialog* confirm = ConfirmReplaceDialog(form);
    confirm->Bind(wxEVT_SHOW, [&, confirm](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown()) return;
        asked.push_back(confirm->lblConfirmation->GetLabel().ToStdString());
        offsets.push_back(confirm->GetPosition().y - Editor().GetScreenPosition().y);
        int result = asked.size() == 1 ? wxID_NO : wxID_YESTOALL;
        confirm->CallAfter([confirm, result] { confirm->EndModal(result); });
    });
    EXPECT_EQ(Search().ExecuteFind(true, false, false, 0), 2);
    EXPECT_EQ(Editor().GetText().ToStdString(), "cat dog\ndog\n");
    EXPECT_EQ(asked, (std::vector<std::string>{"Replace this occurence of \"cat\"?", "Replace this occurence of \"cat\"?"}));
    ASSERT_FALSE(offsets.empty());
    EXPECT_GT(offsets[0], 0);  // below the first line, which is high in the editor
}
