// The debugger's windows in-process under Xvfb: the Debug menu's tool-window
// commands show and hide their windows under the pane, the breakpoint
// dialog's type rules, checks and histories, the items window's watch rows,
// the status window keeping its error texts, and a listing shown as a
// read-only Lumora document with the gutter's marks.
#include "MainWindowFixture.h"
#include "tests/ScriptedUI.h"
#include "tests/TestFolders.h"

#include "lumora/LMDebuggerForms.h"
#include "lumora/LMDebuggerUI_wx.h"
#include "shell/DockHandler_wx.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraMain_wx.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <fstream>

using namespace inkora;
using testing_support::ScopedDataFolder;
using testing_support::ScriptedUI;

namespace {

class DebuggerWindows : public testing_support::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_NE(form->Debugger(), nullptr);
    }
    TLMDebuggerUI& Debugger() { return *form->Debugger(); }
};

TEST_F(DebuggerWindows, ToolWindowCommandsShowAndHideTheirWindows) {
    TLMDebuggerUI& debugger = Debugger();
    ASSERT_NE(debugger.ItemsWindow, nullptr);
    EXPECT_FALSE(debugger.ItemsWindow->IsShownOnScreen());
    ASSERT_TRUE(form->ActionList().Execute("DebuggerToolWindowItems"));
    Pump();
    EXPECT_TRUE(debugger.ToolWindowVisible("frmDebugItems"));
    EXPECT_TRUE(debugger.ItemsWindow->IsShownOnScreen());
    EXPECT_EQ(form->DockHandler().PlaceOf("frmDebugItems"), "pnlBottomDock") << "docked below the editor";
    form->ActionList().UpdateAll();
    EXPECT_TRUE(form->ActionList().Find("DebuggerToolWindowItems")->Checked);

    ASSERT_TRUE(form->ActionList().Execute("DebuggerToolWindowStatus"));
    Pump();
    EXPECT_TRUE(debugger.StatusWindow->IsShownOnScreen());
    EXPECT_TRUE(debugger.ToolWindowVisible("frmDebugItems")) << "both stay open";

    ASSERT_TRUE(form->ActionList().Execute("DebuggerToolWindowItems"));
    ASSERT_TRUE(form->ActionList().Execute("DebuggerToolWindowStatus"));
    Pump();
    EXPECT_FALSE(debugger.ToolWindowVisible("frmDebugItems"));
    EXPECT_FALSE(debugger.StatusWindow->IsShownOnScreen());
    form->ActionList().UpdateAll();
    EXPECT_FALSE(form->ActionList().Find("DebuggerToolWindowItems")->Checked);
    // Without a runtime the commands that need one are disabled.
    EXPECT_FALSE(form->ActionList().Find("DebuggerRun")->Enabled);
    EXPECT_FALSE(form->ActionList().Find("DebuggerStepLine")->Enabled);
    EXPECT_FALSE(form->ActionList().Find("DebuggerActivate")->Checked);
}

TEST_F(DebuggerWindows, BreakpointDialogFollowsItsType) {
    TfrmBreakpoints dialog(form, folder.Path() + "InkoraLM.BPInfo");
    dialog.SetValues("C:\\P.qd", 0, "00120", "", 0);
    EXPECT_TRUE(dialog.OkEnabled());
    EXPECT_EQ(dialog.lblID->GetLabel(), "Line Number");
    // Letters cannot be typed into a line number.
    dialog.Show();
    dialog.edtBreakpoint->ChangeValue("12");
    dialog.edtBreakpoint->SetFocus();
    dialog.edtBreakpoint->SetInsertionPointEnd();
    wxUIActionSimulator sim;
    sim.Text("A");
    wxTheApp->Yield(true);
    EXPECT_EQ(dialog.Id(), "12");
    dialog.SetBPType(1);
    dialog.edtBreakpoint->SetInsertionPointEnd();
    sim.Text("A");
    wxTheApp->Yield(true);
    EXPECT_EQ(dialog.Id(), "12A") << "a variable name takes letters";
    EXPECT_EQ(dialog.lblID->GetLabel(), "Variable Name");

    dialog.SetBPType(2);
    dialog.edtBreakpoint->ChangeValue("FN");
    EXPECT_FALSE(dialog.OkEnabled());
    dialog.edtBreakpoint->ChangeValue("fnx");
    EXPECT_TRUE(dialog.OkEnabled());

    dialog.cbCondition->SetValue("A>1");
    dialog.cbPassCount->SetValue("3");
    dialog.SetBPType(3);
    EXPECT_EQ(dialog.Id(), "BEGIN");
    EXPECT_EQ(dialog.Condition(), "");
    EXPECT_EQ(dialog.PassCount(), 0);
    EXPECT_FALSE(dialog.edtBreakpoint->IsEnabled());
    EXPECT_FALSE(dialog.cbCondition->IsEnabled());
    EXPECT_TRUE(dialog.OkEnabled());
    dialog.Hide();
}

TEST_F(DebuggerWindows, BreakpointDialogChecksTheFileAndKeepsHistories) {
    const std::string bpInfo = folder.Path() + "InkoraLM.BPInfo";
    std::ofstream(bpInfo) << "[Files]\r\n";
    {
        TfrmBreakpoints dialog(form, bpInfo);
        dialog.SetValues("prog.qd", 0, "120", "", 0);
        EXPECT_FALSE(dialog.Confirm());
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0], "The filename must have a drive letter");
        dialog.SetValues("C:\\prog.qd", 0, "120", "A>1", 2);
        EXPECT_TRUE(dialog.Confirm());
    }
    TfrmBreakpoints again(form, bpInfo);
    EXPECT_EQ(again.Histories[0], (std::vector<std::string>{"C:\\prog.qd"}));
    EXPECT_EQ(again.Histories[1], (std::vector<std::string>{"A>1"}));
    EXPECT_EQ(again.Histories[2], (std::vector<std::string>{"2"}));
    EXPECT_EQ(again.cbFilename->GetCount(), 1u);
}

TEST_F(DebuggerWindows, AddedWatchIsListedAtOnceWithoutAValue) {
    TfrmDebugItems& items = *Debugger().ItemsWindow;
    items.InputQuery = [](const std::string& caption, const std::string& prompt, std::string& value) {
        EXPECT_EQ(caption, "Add Watch Item");
        EXPECT_EQ(prompt, "Watch Item");
        EXPECT_EQ(value, "A");
        return true;
    };
    items.AddWatch("  A ");
    ASSERT_EQ(items.WatchGrid->GetItemCount(), 1);
    EXPECT_EQ(items.WatchGrid->GetItemText(0, 0), "A");
    EXPECT_EQ(items.WatchGrid->GetItemText(0, 1), "(unknown value)");
    EXPECT_EQ(Debugger().Engine().WatchCount(), 1);
    items.SetWatches({{"A", " 6"}});
    EXPECT_EQ(items.WatchGrid->GetItemText(0, 1), " 6");
    items.WatchGrid->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ui.answers.push_back(mrYes);
    items.RemoveWatch();
    EXPECT_EQ(items.WatchGrid->GetItemCount(), 0);
    EXPECT_EQ(Debugger().Engine().WatchCount(), 0);
    EXPECT_EQ(ui.messages.back(), "Do you wish to remove the selected Watch Item?");
}

TEST_F(DebuggerWindows, StatusWindowStartsWithoutErrorTexts) {
    TfrmDebugStatus& status = *Debugger().StatusWindow;
    EXPECT_EQ(status.lblErrorLine->GetLabel(), "Line: ");
    EXPECT_EQ(status.lblErrorCode->GetLabel(), "Error Code: ");
    EXPECT_EQ(status.lblStatus->GetLabel(), "Status:(unknown)");
    EXPECT_EQ(status.lblLine->GetLabel(), "Line:0");
    status.UpdateStatus();
    EXPECT_EQ(status.lblErrorLine->GetLabel(), "Line: ") << "kept while the error line and number are 0";
}

TEST_F(DebuggerWindows, ListingIsAReadOnlyLumoraDocumentWithTheGutterMarks) {
    TLMDebuggerUI& debugger = Debugger();
    debugger.ShowListing("C:\\dbgprog.qd", {"00010 LET A=5", "00120 LET A=A*2", "00130 END"},
                         {"00010=1", "00120=1", "00130=1"});
    Pump();
    TInkoraEditorCollectionItem* document = form->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->FileName, "C:\\dbgprog.qd");
    EXPECT_TRUE(document->IsListing);
    EXPECT_TRUE(form->IsLumoraDocument(document));
    EXPECT_TRUE(form->ActiveEditor().Editor->GetReadOnly());
    EXPECT_TRUE(debugger.IsDebugSourceActive());
    // A second listing of the same program shows the open document again.
    const int count = form->Documents().Count();
    debugger.ShowListing("C:\\dbgprog.qd", {"00010 LET A=5"}, {"00010=1"});
    EXPECT_EQ(form->Documents().Count(), count);

    // Without a runtime waiting for input the gutter sets nothing.
    debugger.ToggleBreakpointAt(1);
    EXPECT_EQ(debugger.Engine().BreakpointCount(), 0);
    debugger.Engine().AddBreakpoint("C:\\dbgprog.qd", "120", 0, 0, "");
    Pump();
    EXPECT_EQ(debugger.MarkedBreakpointLines(), (std::vector<int>{1}));
    EXPECT_EQ(form->ActiveEditor().Editor->MarkerNext(0, 1 << 10), 1);
    EXPECT_EQ(debugger.MarkedExecutionLine(), -1) << "no program runs";
}

TEST_F(DebuggerWindows, ActivateStartsAndStopsTheServer) {
    ::setenv("INKORALM_DEBUGGER_PORT", "0", 1);
    struct Unset {
        ~Unset() { ::unsetenv("INKORALM_DEBUGGER_PORT"); }
    } unset;
    TdmLMDebugger& engine = Debugger().Engine();
    ASSERT_FALSE(engine.Server.Active());
    ASSERT_TRUE(form->ActionList().Execute("DebuggerActivate"));
    EXPECT_TRUE(engine.Server.Active());
    EXPECT_NE(engine.Server.Port(), 0);
    form->ActionList().UpdateAll();
    EXPECT_TRUE(form->ActionList().Find("DebuggerActivate")->Checked);
    ASSERT_TRUE(form->ActionList().Execute("DebuggerActivate"));
    EXPECT_FALSE(engine.Server.Active()) << "no runtime connected: the server stops";
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DebuggerWindows, CompileResultsAreShownWithTheirPaddedLine) {
    TLMSyntaxUI& syntax = Debugger().Syntax();
    syntax.CompileLoadCompleted("Unknown statement", "120");
    syntax.CompileSaveCompleted("No room", "7");
    syntax.CompileSaveCompleted("", "00000");
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Compiler: Loading Error on Line 00120\r\nUnknown statement",
                                                     "Compiler: Building Error on Line 00007\r\nNo room",
                                                     "Compile Complete"}));
    EXPECT_FALSE(form->SyntaxEngineIsReady()) << "no support runtime in the tests";
    EXPECT_EQ(form->StatusTexts().back(), "LM Support Unavailable");
}

TEST_F(DebuggerWindows, CommandsThatCannotGoAreAnswered) {
    TLMDebuggerUI& debugger = Debugger();
    form->NewDocument(-1, 0);
    form->ActiveEditor().Editor->SetText("no line numbers here");
    debugger.Execute(dcRunToLine);
    debugger.Execute(dcGoToLine);
    std::string typed = "PRINT X";
    debugger.InputQuery = [&](const std::string& caption, const std::string& prompt, std::string& value) {
        EXPECT_EQ(caption, "Advanced LM Debugger Commands");
        EXPECT_EQ(prompt, "Please enter the command you wish to execute");
        value = typed;
        return true;
    };
    debugger.Execute(dcIssueCMD);
    Pump();
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Could not find a valid line number to execute to",
                                                     "Could not find a valid line number to GO to",
                                                     "Please use the evaluate window for that type of query"}));
    EXPECT_EQ(debugger.Engine().RequestCount(), 0) << "nothing was queued";
}

TEST_F(DebuggerWindows, KeyFileDialogShowsTheSegmentsAndKeepsItsColumnWidths) {
    {
        TfrmFileKey dialog(form);
        dialog.SetKeyFile("C:\\DATA\\CUSTOMER.KEY");
        dialog.SetKeyFields({"1,8", "20,4"});
        ASSERT_EQ(dialog.KeyLayouts->GetItemCount(), 2);
        EXPECT_EQ(dialog.KeyLayouts->GetItemText(1, 0), "20");
        EXPECT_EQ(dialog.KeyLayouts->GetItemText(1, 1), "4");
        dialog.KeyLayouts->SetColumnWidth(1, 77);
    }
    TfrmFileKey again(form);
    EXPECT_EQ(again.KeyLayouts->GetColumnWidth(1), 77);
}

}  // namespace
