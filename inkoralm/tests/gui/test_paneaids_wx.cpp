// The editing pane's aids in the main window under Xvfb: code completion
// and the parameter hint from the last lint pass (a picked entry replaces
// the typed word), hover hints, and the gutter's change marks.
#include "MainWindowFixture.h"
#include "tests/ScriptedUI.h"
#include "tests/TestFolders.h"

#include "lumora/LMBkgrndThread.h"
#include "lumora/LMCrossReference.h"
#include "shell/GeneralDataModule.h"
#include "kw/kwhint2_wx.h"
#include "shell/InkoraMain_wx.h"

#include <wx/app.h>
#include <wx/statusbr.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

using namespace inkora;
using testing_support::ScopedDataFolder;
using testing_support::ScriptedUI;
using testing_support::WriteFile;

namespace {

class PaneAids : public testing_support::MainWindowTest {
protected:
    void SetUp() override {
        data.DataModuleCreate();
        data.GenOptions.CodeCompleteDelay = 50;
        data.GenOptions.ParamToolTipDelay = 50;
        data.GenOptions.GutterModifiedLine = true;
        form = new TfrmInkoraMain(data);
        form->DMEditorSetup();
        form->Show();
        // The completion file's functions: VAL, and MID$ with an optional length.
        WriteFile(data.GetCompletionCodeFile(form->HighlighterIndexForFile("x.lms")),
                  "[builtins]\r\nVAL=A$\r\nMID$=A$, N, |, L\r\n[tokenmatches]\r\n1=FOR,NEXT,key\r\n");
        Pump();
    }
    bool WaitFor(const std::function<bool()>& condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            Pump();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Opens a program and waits for its lint pass with completion entries.
    void Open(const std::string& text) {
        std::string path = folder.Home() / "complete.lms";
        WriteFile(path, text);
        form->OpenFiles(path, false);
        ASSERT_TRUE(WaitFor([&] { return form->LintReport() != nullptr && !form->LintReport()->Completion.empty(); }));
        Editor().SetFocus();
    }
    void Type(const std::string& keys) {
        // The keys of a US layout: the shifted characters are typed with Shift.
        const std::string shifted = "$\"()+", plain = "4'90=";
        for (char c : keys) {
            const int length = Editor().GetLength();
            const size_t at = shifted.find(c);
            if (at == std::string::npos) {
                simulator.Char(c);
            } else {
                simulator.Char(plain[at], wxMOD_SHIFT);
            }
            ASSERT_TRUE(WaitFor([&] { return Editor().GetLength() == length + 1; })) << "the key did not arrive";
        }
    }
    // The mouse moves over a character of the text.
    void MoveMouseTo(int position) {
        wxPoint at = Editor().PointFromPosition(position);
        at.x += 2;
        at.y += Editor().TextHeight(0) / 2;
        wxMouseEvent move(wxEVT_MOTION);
        move.SetPosition(at);
        move.SetEventObject(&Editor());
        Editor().GetEventHandler()->ProcessEvent(move);
    }
    // The screen around the window, kept for a person to look at.
    void SaveScreen(const char* name) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) {
            Pump();
            wxMilliSleep(10);
        }
        const wxRect area = form->GetScreenRect();
        const char* artefacts = std::getenv("INKORALM_ARTEFACTS");
        const std::string folder = artefacts != nullptr ? artefacts : wxFileName::GetTempDir().ToStdString();
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        const std::string command = "import -window root -crop " + std::to_string(area.width) + "x" +
                                    std::to_string(area.height) + "+" + std::to_string(area.x) + "+" +
                                    std::to_string(area.y) + " +repage '" + folder + "/" + name + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screenshot %s\n", name);
    }
    std::string Text() { return form->DocumentText(form->GetActiveDocument()); }
    wxStyledTextCtrl& Editor() { return *form->ActiveEditor().Editor; }

    wxUIActionSimulator simulator;
};

TEST_F(PaneAids, TypedPrefixOpensTheListAndAPickReplacesTheWord) {
    Open("00010 DIM TOTAL, TOTALS$\r\n00020 LET TOTAL=1\r\n00030 PRINT TOTALS$\r\n00040 LET X=\r\n");
    Editor().GotoPos(Editor().GetLineEndPosition(3));
    // After the delay the list opens with every entry starting with "t".
    Type("t");
    ASSERT_TRUE(WaitFor([&] { return form->IsCodeProposalShowing(); }));
    EXPECT_TRUE(Editor().AutoCompActive());
    const std::vector<std::string> all = form->ProposalShownTexts();
    // The two declared names, and "t" itself once a lint pass saw it typed.
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 2),
              (std::vector<std::string>{"Dimmed Variable total", "Dimmed Variable totals$"}));
    for (size_t i = 2; i < all.size(); ++i) EXPECT_EQ(all[i], "Variable t");
    // A word no entry starts with closes it; Ctrl+Space opens it again.
    Type("q");
    EXPECT_FALSE(form->IsCodeProposalShowing());
    EXPECT_FALSE(Editor().AutoCompActive());
    simulator.Char(WXK_BACK);
    ASSERT_TRUE(WaitFor([&] { return Editor().GetLineEndPosition(3) - Editor().PositionFromLine(3) == 13; }));
    simulator.Char(WXK_SPACE, wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return form->IsCodeProposalShowing(); }));
    Type("otals");
    SaveScreen("completion_list.png");
    ASSERT_EQ(form->ProposalShownTexts().size(), 1u);
    EXPECT_EQ(form->ProposalShownTexts()[0], "Dimmed Variable totals$");
    // Return picks the entry: the typed word becomes its name, as one undo step.
    simulator.Char(WXK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return !form->IsCodeProposalShowing(); }));
    EXPECT_EQ(Text(), "00010 DIM TOTAL, TOTALS$\r\n00020 LET TOTAL=1\r\n00030 PRINT TOTALS$\r\n00040 LET X=totals$\r\n");
    EXPECT_EQ(Editor().GetCurrentPos(), Editor().GetLineEndPosition(3));
    Editor().Undo();
    EXPECT_EQ(Text(), "00010 DIM TOTAL, TOTALS$\r\n00020 LET TOTAL=1\r\n00030 PRINT TOTALS$\r\n00040 LET X=totals\r\n");
}

TEST_F(PaneAids, TheListKeepsItsEntriesAndANameTypedInFullOpensNothing) {
    Open("00010 DIM COUNT\r\n00020 LET COUNT=1\r\n00030 LET X=\r\n");
    Editor().GotoPos(Editor().GetLineEndPosition(2));
    Type("count");
    simulator.Char(WXK_SPACE, wxMOD_CONTROL);
    Pump();
    EXPECT_FALSE(form->IsCodeProposalShowing());
    EXPECT_FALSE(form->SynCodeProposalExecute());
    // Esc closes an open list and inserts nothing.
    Type(" + c");
    EXPECT_TRUE(form->SynCodeProposalExecute());
    simulator.Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !form->IsCodeProposalShowing(); }));
    EXPECT_EQ(Text(), "00010 DIM COUNT\r\n00020 LET COUNT=1\r\n00030 LET X=count + c\r\n");
}

TEST_F(PaneAids, ParameterHintFollowsTheCaretThroughTheCall) {
    Open("00010 DIM A$, N\r\n00020 LET A$=\"x\"\r\n00030 LET N=VAL(A$)\r\n00040 PRINT \r\n");
    Editor().GotoPos(Editor().GetLineEndPosition(3));
    Type("mid$(");
    ASSERT_TRUE(WaitFor([&] { return Editor().CallTipActive(); }));
    EXPECT_EQ(form->ParamHintShown(), (TParamHintTip{"A$, N, [L]", 0, 2}));
    // A comma in a string is no separator; the third parameter is the optional one.
    Type("\"a,b\", 2,");
    ASSERT_TRUE(WaitFor([&] { return form->ParamHintShown().HighlightStart == 7; }));
    EXPECT_EQ(form->ParamHintShown(), (TParamHintTip{"A$, N, [L]", 7, 10}));
    SaveScreen("completion_param_hint.png");
    // Closing the call takes the hint away.
    Type(")");
    ASSERT_TRUE(WaitFor([&] { return !Editor().CallTipActive(); }));
    EXPECT_EQ(form->ParamHintShown(), TParamHintTip());
    // Shift+Ctrl+Space inside VAL's brackets shows its hint at once.
    Editor().GotoPos(Editor().PositionFromLine(2) + 16);
    simulator.Char(WXK_SPACE, wxMOD_CONTROL | wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return Editor().CallTipActive(); }));
    EXPECT_EQ(form->ParamHintShown(), (TParamHintTip{"A$", 0, 2}));
}

TEST_F(PaneAids, TheMouseOverTheSelectionShowsItsLength) {
    Open("00010 LET TOTAL=1\r\n00020 PRINT TOTAL\r\n");
    Editor().SetSelection(6, 15);
    MoveMouseTo(8);
    ASSERT_TRUE(WaitFor([&] { return form->HintWindow()->IsShown(); }));
    EXPECT_EQ(form->HintWindow()->Caption(), "Length: 9");
    SaveScreen("hover_selection_length.png");
    // Off the selection the hint goes; no debugger, so nothing is evaluated.
    MoveMouseTo(20);
    EXPECT_FALSE(form->HintWindow()->IsShown());
}

TEST_F(PaneAids, HoverEvaluatesAnExpressionOncePerAnswer) {
    data.LMOptions.LMToolTipEval = true;
    std::vector<std::string> requests;
    form->HoverEvaluationReady = [] { return true; };
    form->EvaluateHoverExpression = [&](const std::string& expression) { requests.push_back(expression); };
    Open("00010 DIM A$(3)\r\n00020 MAT A$(I)=(\"\")\r\n00030 LET X=FNTOTAL(1)\r\n");
    const int closing = Editor().PositionFromLine(1) + 14;  // the ")" of A$(I)
    ASSERT_EQ(char(Editor().GetCharAt(closing)), ')');
    // The mouse rests on the ")": after the delay the whole element is asked for.
    MoveMouseTo(closing);
    ASSERT_TRUE(WaitFor([&] { return requests.size() == 1; }));
    EXPECT_EQ(requests[0], "mat A$(I)");
    EXPECT_EQ(form->LastToolTipText(), "mat A$(I)");
    // Back on it while the answer is pending: no second request.
    MoveMouseTo(closing - 1);
    MoveMouseTo(closing);
    form->ToolTipTimerFired();
    EXPECT_EQ(requests.size(), 1u);
    // The answer shows in the hint; then the same expression is asked for again.
    form->HoverEvaluationAnswered("A$(I) = \"x\"");
    EXPECT_TRUE(form->HintWindow()->IsShown());
    EXPECT_EQ(form->HintWindow()->Caption(), "A$(I) = \"x\"");
    EXPECT_EQ(form->LastToolTipText(), "");
    form->ToolTipTimerFired();
    ASSERT_EQ(requests.size(), 2u);
    // A keyword and a user function's name ask for nothing and hide the hint.
    for (int position : {Editor().PositionFromLine(2) + 7, Editor().PositionFromLine(2) + 14}) {
        MoveMouseTo(position);
        form->ToolTipTimerFired();
        EXPECT_EQ(requests.size(), 2u) << position;
        EXPECT_FALSE(form->HintWindow()->IsShown()) << position;
    }
    // With the option off nothing is evaluated.
    data.LMOptions.LMToolTipEval = false;
    MoveMouseTo(Editor().PositionFromLine(0) + 10);
    form->ToolTipTimerFired();
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(PaneAids, ChangedLinesAreMarkedUntilSavedAndKeptAcrossTabs) {
    using C = TLineChange;
    std::string path = folder.Home() / "changes.txt";
    WriteFile(path, "one\ntwo\nthree\n");
    form->OpenFiles(path, false);
    EXPECT_EQ(form->LineChanges(), (std::vector<C>{C::None, C::None, C::None, C::None}));
    Editor().SetFocus();
    Editor().GotoPos(Editor().PositionFromLine(1) + 3);
    Type("s");
    simulator.Char(WXK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return Editor().GetLineCount() == 5; }));
    EXPECT_EQ(Text(), "one\ntwos\n\nthree\n");
    EXPECT_EQ(form->LineChanges(), (std::vector<C>{C::None, C::Modified, C::Modified, C::None, C::None}));
    ASSERT_TRUE(form->SaveDocument(false, 0, false, false, path));
    // Redrawing the marks is no edit: the document stays saved.
    Pump();
    EXPECT_FALSE(form->DocumentModified(form->GetActiveDocument()));
    EXPECT_FALSE(form->ActiveEditor().Modified);
    EXPECT_EQ(form->LineChanges(), (std::vector<C>{C::None, C::Saved, C::Saved, C::None, C::None}));
    // Editing a saved line makes it unsaved again; joining lines marks the line that stays.
    Editor().GotoPos(Editor().PositionFromLine(3) - 1);
    simulator.Char(WXK_DELETE);
    ASSERT_TRUE(WaitFor([&] { return Editor().GetLineCount() == 4; }));
    EXPECT_EQ(form->LineChanges(), (std::vector<C>{C::None, C::Saved, C::Modified, C::None}));
    SaveScreen("change_marks.png");
    // Another document shown and this one again: the marks stay.
    std::string other = folder.Home() / "other.txt";
    WriteFile(other, "x\n");
    form->OpenFiles(other, false);
    EXPECT_EQ(form->LineChanges(), (std::vector<C>{C::None, C::None}));
    form->ShowDocument(true, 0, true);
    EXPECT_EQ(form->LineChanges(), (std::vector<C>{C::None, C::Saved, C::Modified, C::None}));
    // The line-state stream keeps them too: a text put back into the control gets them.
    TInkoraEditorCollectionItem* document = form->GetActiveDocument();
    form->StoreEditorState();
    EXPECT_EQ(document->LineStates.Data(), EncodeLineStates({C::None, C::Saved, C::Modified, C::None}));
    Editor().MarkerDeleteAll(16);
    Editor().MarkerDeleteAll(17);
    form->RestoreLineStates(document);
    EXPECT_EQ(form->LineChanges(), (std::vector<C>{C::None, C::Saved, C::Modified, C::None}));
}

TEST_F(PaneAids, CaretMovesStartNoLintPassAndTheStatusBarFollows) {
    Open("00010 DIM I\r\n00020 FOR I=1 TO 3\r\n00030 NEXT I\r\n");
    ASSERT_TRUE(WaitFor([&] { return form->LintThread()->PassesDelivered() >= 1; }));
    Editor().GotoPos(Editor().PositionFromLine(1) + 6);
    form->PaintMatchedTokens();
    if (form->TokenMatchResult() == 0) form->ViewShowMatchedTokensExecute();  // off by default
    ASSERT_EQ(form->TokenMatchResult(), 2);
    Pump();
    // Passes the opening asked for may still be under way on a loaded
    // machine: the count is taken once every started pass is delivered and
    // none starts for a while.
    ASSERT_TRUE(WaitFor([&] {
        const int started = form->LintThread()->PassesStarted();
        if (started != form->LintThread()->PassesDelivered()) return false;
        for (int i = 0; i < 20; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return form->LintThread()->PassesStarted() == started;
    }));
    const int passes = form->LintThread()->PassesStarted();
    // On FOR, off it, on NEXT: the marks come and go, the text stays as it was.
    for (int position : {Editor().PositionFromLine(1) + 6, 0, Editor().PositionFromLine(2) + 6}) {
        Editor().GotoPos(position);
        Pump();
    }
    // The marks follow the caret once its update events are handled.
    EXPECT_TRUE(WaitFor([&] { return std::abs(form->TokenMatchResult()) == 2; })) << form->TokenMatchResult();
    Pump();
    EXPECT_EQ(form->LintThread()->PassesStarted(), passes);
    // The status bar follows the caret once the move's events are handled.
    ASSERT_TRUE(WaitFor([&] { return form->GetStatusBar()->GetStatusText(0) == "     3:   7"; }))
        << form->GetStatusBar()->GetStatusText(0);
    // The other panes: mode, state, selection mode, the selection's length, file count.
    const std::vector<std::string> texts = form->StatusTexts();
    EXPECT_EQ(texts[1], "Insert");
    EXPECT_EQ(texts[2], "No Changes");
    EXPECT_EQ(texts[3], "Normal Select");
    Editor().SetSelection(0, 5);
    Editor().SetSelectionMode(wxSTC_SEL_LINES);
    Editor().SetOvertype(true);
    const std::vector<std::string> selected = form->StatusTexts();
    EXPECT_EQ(selected[1], "Overwrite");
    EXPECT_EQ(selected[3], "Line Select");
    EXPECT_EQ(selected[8], "1");
    Editor().SetOvertype(false);
    Editor().SetSelectionMode(wxSTC_SEL_STREAM);
}

}  // namespace
