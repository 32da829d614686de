// The lint panel and the renumbering dialog in-process under Xvfb: the
// list's kind filters (kept in the visual-parameters file), reverse order
// and jumps; the dialog's fields.
#include "MainWindowFixture.h"
#include "tests/ScriptedUI.h"
#include "tests/TestFolders.h"

#include "dialogs/ReNum_wx.h"
#include "kw/kwIniFile.h"
#include "lumora/LMBkgrndThread.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraMain_wx.h"
#include "kw/kwPathTreeView_wx.h"
#include "shell/LintPanel_wx.h"

#include <wx/app.h>
#include <wx/stc/stc.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <climits>
#include <string>
#include <vector>

using namespace inkora;
using testing_support::ScopedDataFolder;
using testing_support::ScriptedUI;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

struct Jump {
    std::string reference, label, text;
};

TEST(LintPanel, RowsFiltersAndJumps) {
    TempFolder folder;
    const std::string visParm = folder.Path() + "/InkoraLM.visparm";
    kw::IniWriteBool(visParm, "HWEFilters", "Hints", false);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "lint panel");
    auto* panel = new TLintPanel(frame, visParm);
    std::vector<Jump> jumps;
    panel->OnGotoReference = [&](const std::string& r, const std::string& l, const std::string& t) {
        jumps.push_back({r, l, t});
    };

    TLMLintReport report;
    report.Hints.AddItem("Label not referenced in code [done]", "00300", "");
    report.Errors.AddItem("Invalid line number reference [00900]", "00110", "");
    report.ToDo.AddItem("fix this", "00120", "");
    report.JumpTargets = {{"label", "done", "00300", ""}, {"form", "f1", "00400", ""}};
    report.Imports = {{"lib.lm", "fnx"}};
    panel->ShowReport(&report);
    // Hints are off as the file says: only the error shows.
    ASSERT_EQ(panel->Rows().size(), 1u);
    EXPECT_EQ(panel->Rows()[0].Kind, 'E');
    panel->ActivateRow(0);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0].reference, "00110");
    EXPECT_EQ(jumps[0].label, "00900");

    TLMStringList syntax;
    syntax.AddItem("Syntax error [00120]", "00120", "PRINT (");
    panel->SetSyntaxErrors(syntax);
    ASSERT_EQ(panel->Rows().size(), 2u);
    EXPECT_EQ(panel->Rows()[1].Kind, 'S');
    panel->ActivateRow(1);
    EXPECT_EQ(jumps.back().reference, "00120");
    EXPECT_EQ(jumps.back().text, "PRINT (");
    panel->ActivateRow(7);  // no such row: nothing
    EXPECT_EQ(jumps.size(), 2u);

    EXPECT_EQ(panel->ToDoTexts(), std::vector<std::string>{"fix this"});
    EXPECT_EQ(panel->JumpNames(), std::vector<std::string>{"done"});
    panel->SelectJumpTab(1);
    EXPECT_EQ(panel->JumpNames(), std::vector<std::string>{"f1"});
    EXPECT_TRUE(panel->JumpTo("F1"));
    EXPECT_EQ(jumps.back().reference, "00400");
    EXPECT_FALSE(panel->JumpTo("nowhere"));

    // A click on "Hints" shows them and writes the filters; "Reverse Order" turns the list round.
    for (wxWindow* child : panel->GetChildren().front()->GetChildren().front()->GetChildren()) {
        auto* box = dynamic_cast<wxCheckBox*>(child);
        if (box == nullptr || (box->GetLabel() != "Hints" && box->GetLabel() != "Reverse Order")) continue;
        box->SetValue(true);
        wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
        click.SetEventObject(box);
        click.SetInt(1);
        box->GetEventHandler()->ProcessEvent(click);
    }
    ASSERT_EQ(panel->Rows().size(), 3u);
    EXPECT_EQ(panel->Rows()[0].Kind, 'S');
    EXPECT_EQ(panel->Rows()[2].Kind, 'H');
    EXPECT_TRUE(kw::IniReadBool(visParm, "HWEFilters", "Hints", false));
    EXPECT_TRUE(kw::IniReadBool(visParm, "HWEFilters", "Reverse", false));

    // Emptied: the syntax errors stay.
    panel->ShowReport(nullptr);
    ASSERT_EQ(panel->Rows().size(), 1u);
    EXPECT_TRUE(panel->ToDoTexts().empty());
    frame->Destroy();
}

TEST(ReNumDialog, FieldsGiveTheirLimitsWhenNotNumbers) {
    struct Case {
        const char* start;
        const char* step;
        int startValue, stepValue;
    } cases[] = {{"100", "20", 100, 20}, {"abc", "", 0, 1}, {" 5 ", "5000", 5, 1000},
                 {"-10", "0", -10, 1}, {"99999999999", "7x", INT_MAX, 1}};
    TfrmReNum dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "Inkora LM! Source ReNum");
    EXPECT_EQ(dialog.StartValue(), 0);
    EXPECT_EQ(dialog.StepValue(), 10);
    EXPECT_FALSE(dialog.BlockMode());
    for (const Case& c : cases) {
        dialog.kwSpinEdit1->SetValue(c.start);
        dialog.kwSpinEdit2->SetValue(c.step);
        EXPECT_EQ(dialog.StartValue(), c.startValue) << c.start;
        EXPECT_EQ(dialog.StepValue(), c.stepValue) << c.step;
    }
}

// The main window with its lint: passes are waited for by their count.
class LintWindow : public testing_support::MainWindowTest {
protected:
    // Pumps until a pass after the ones counted so far was delivered and the
    // condition holds (generous deadline).
    bool WaitFor(const std::function<bool()>& condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            Pump();
            if (form->LintThread() != nullptr && form->LintThread()->PassesDelivered() > 0 && condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::string Open(const std::string& name, const std::string& text) {
        std::string path = folder.Home() / name;
        WriteFile(path, text);
        form->OpenFiles(path, false);
        return path;
    }
    std::string Text() { return form->DocumentText(form->GetActiveDocument()); }
    wxStyledTextCtrl& Editor() { return *form->ActiveEditor().Editor; }
    bool HasRow(char kind, const std::string& text) {
        for (const THWERow& row : form->LintPanel()->Rows())
            if (row.Kind == kind && row.Text == text) return true;
        return false;
    }
};

TEST_F(LintWindow, ShortLineNumbersBecomeFiveDigitsOnceTheCaretLeftThem) {
    data.LMOptions.ACLineNum = true;
    Open("short.lms", "10 PRINT \"A\"\r\n00020 GOTO 10\r\n30 END\r\n");
    // The caret at the end of the last line, beyond column 6.
    Editor().GotoPos(Editor().GetLineEndPosition(2));
    form->UpdateLintScan();
    ASSERT_TRUE(WaitFor([&] { return Text() == "00010 PRINT \"A\"\r\n00020 GOTO 10\r\n00030 END\r\n"; })) << Text();
    // The caret stays behind END; one undo brings the short numbers back.
    EXPECT_EQ(Editor().GetCurrentPos(), Editor().GetLineEndPosition(2));
    Editor().Undo();
    EXPECT_EQ(Text(), "10 PRINT \"A\"\r\n00020 GOTO 10\r\n30 END\r\n");
}

TEST_F(LintWindow, CtrlClickOnALineNumberOrALabelGoesThere) {
    Open("jumps.lms", "00010 GOSUB 00030\r\n00020 GOTO DONE\r\n00030 RETURN\r\n00040 DONE: STOP\r\n");
    ASSERT_TRUE(WaitFor([&] { return !form->LintPanel()->JumpNames().empty(); }));
    EXPECT_TRUE(form->SynTokenClick("00030"));
    EXPECT_EQ(Editor().GetCurrentLine(), 2);
    EXPECT_TRUE(form->SynTokenClick("DONE"));
    EXPECT_EQ(Editor().GetCurrentLine(), 3);
    EXPECT_EQ(Editor().GetSelectedText(), "DONE");
    EXPECT_FALSE(form->SynTokenClick("123456"));  // six digits: no line number
    EXPECT_FALSE(form->SynTokenClick("GOSUB"));

    // With the mouse: Ctrl and a click on 00030 of the first line.
    Editor().GotoPos(Editor().GetLength());
    Pump();
    wxPoint at = Editor().PointFromPosition(14);
    at.y += Editor().TextHeight(0) / 2;
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(at);
    click.SetControlDown(true);
    click.SetEventObject(&Editor());
    Editor().GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(Editor().GetCurrentLine(), 2);

    // Each jump went on the jump history: Back Jump returns to where it started.
    form->ActionList().Execute("SearchBackJump");
    EXPECT_EQ(Editor().GetCurrentLine(), 4);  // the caret was put at the end before the click
    form->ActionList().Execute("SearchBackJump");
    EXPECT_EQ(Editor().GetCurrentLine(), 2);  // before the jump to DONE
}

TEST_F(LintWindow, SyntaxErrorsOfTheSupportEngineAreListedAndMarked) {
    Open("syntax.lms", "00010 PRINT \"A\"\r\n00020 PRINT (\r\n00030 END\r\n");
    ASSERT_TRUE(WaitFor([&] { return HasRow('W', "Bracket count mismatch missing )"); }));
    form->SyntaxLineChecked("Syntax error [00030]", "END", "00030");
    EXPECT_TRUE(HasRow('S', "Syntax error [00030]"));
    constexpr int errorMarker = 12;
    EXPECT_TRUE(Editor().MarkerGet(2) & (1 << errorMarker));
    // The same line checked clean: the error and its mark go.
    form->SyntaxLineChecked("", "", "00030");
    EXPECT_FALSE(HasRow('S', "Syntax error [00030]"));
    EXPECT_FALSE(Editor().MarkerGet(2) & (1 << errorMarker));

    // A whole check's list replaces the syntax errors; a plain text document clears the lint.
    TLMStringList errors;
    errors.AddItem("Syntax error [00010]", "00010", "PRINT");
    form->SyntaxCheckCompleted(errors);
    EXPECT_TRUE(HasRow('S', "Syntax error [00010]"));
    EXPECT_TRUE(Editor().MarkerGet(0) & (1 << errorMarker));
    Open("notes.txt", "plain\n");
    EXPECT_FALSE(HasRow('W', "Bracket count mismatch missing )"));
    EXPECT_FALSE(HasRow('S', "Syntax error [00010]"));
    EXPECT_EQ(Editor().MarkerGet(0), 0);
}

}  // namespace

namespace {

TEST_F(LintWindow, LibraryImportsShowAsATreeOfLibrariesAndTheirFunctions) {
    Open("imports.lms",
         "00100 LIBRARY \"tools\": FNPAD$\r\n00110 LIBRARY \"tools\": FNTRIM$\r\n00120 LIBRARY \"dates\": FNDAY\r\n"
         "00130 PRINT FNPAD$(\"A\",2), FNTRIM$(\" B\"), FNDAY(1)\r\n");
    kw::TkwPathTreeView* tree = form->LintPanel()->ImportsTree();
    ASSERT_TRUE(WaitFor([&] { return tree->NodeCount() > 0; }));
    // A library imported twice is one node with both functions.
    const wxTreeItemId tools = tree->NodeOfPath("\001tools", false);
    ASSERT_TRUE(tools.IsOk());
    EXPECT_EQ(tree->GetChildrenCount(tools, false), 2u);
    EXPECT_TRUE(tree->NodeOfPath("\001tools\001fnpad$", false).IsOk());
    EXPECT_TRUE(tree->NodeOfPath("\001tools\001fntrim$", false).IsOk());
    EXPECT_TRUE(tree->NodeOfPath("\001dates\001fnday", false).IsOk());
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), false), 2u);
    EXPECT_EQ(tree->PathOf(tree->NodeOfPath("\001dates\001fnday", false)), "\001dates\001fnday");
    EXPECT_EQ(tree->NodeCount(), 5);
    // Deleting a library takes its functions with it.
    tree->DeleteNode(tools);
    EXPECT_FALSE(tree->NodeOfPath("\001tools\001fnpad$", false).IsOk());
    EXPECT_EQ(tree->NodeCount(), 2);
}

}  // namespace
