// The options dialog, page setup and print preview in the real main window:
// what OK writes and Cancel leaves, the page count of a preview and of the
// PDF file printed from the same set-up.
#include "MainWindowFixture.h"

#include "dialogs/ExportLanguageOptions_wx.h"
#include "dialogs/OptionsCommands_wx.h"
#include "kw/kwKeyBindings.h"
#include "dialogs/PageSetup_wx.h"
#include "dialogs/SynEditOptionsDialog_wx.h"
#include "dialogs/SynEditOptionsPages.h"
#include "dialogs/SynEditPrintPreview_wx.h"
#include "kw/kwExceptions.h"
#include "shell/InkoraActions_wx.h"
#include "shell/InkoraGeneral.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <functional>
#include <map>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

void Screenshot(const std::string& name) {
    const char* artefacts = std::getenv("INKORALM_ARTEFACTS");
    if (artefacts == nullptr) return;
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    wxFileName::Mkdir(artefacts, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::string command = "import -window root '" + std::string(artefacts) + "/" + name + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path().string());
    return files;
}

// Runs drive() inside the modal loop of the window's command, once the
// dialog that find() looks for is open.
template <class Dialog>
void WhenOpen(wxWindow& owner, std::function<Dialog*()> find, std::function<void(Dialog&)> drive, int tries = 200) {
    owner.CallAfter([&owner, find, drive, tries] {
        if (Dialog* dialog = find()) {
            drive(*dialog);
        } else if (tries > 0) {
            WhenOpen(owner, find, drive, tries - 1);
        }
    });
}

void Tick(wxWindow* control, bool value) {
    auto* box = static_cast<wxCheckBox*>(control);
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(value);
    box->GetEventHandler()->ProcessEvent(event);
}

void Click(wxWindow* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

std::string Program(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += std::to_string(i * 10) + " PRINT \"LINE " + std::to_string(i) + "\"\r\n";
    return text;
}

std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

}  // namespace

class OptionsWindow : public testing_support::MainWindowTest {};

TEST_F(OptionsWindow, CancelLeavesEveryFileAsItWasAndOkWritesTheOptionFiles) {
    data.GenOptions.ShowRuler = true;
    data.GenOptions.SaveToFile();
    data.LMOptions.SaveToFile();
    std::string templates = GetDataFolder() + "CodeTemplates/syn_qds.ini";
    WriteFile(templates, "[for | loop]\r\nFOR I=1 TO |\r\n\r\n\r\n");
    auto before = Snapshot(folder.Path());

    WhenOpen<TfmEditorOptionsDialog>(*form, OpenOptionsDialog, [&](TfmEditorOptionsDialog& dialog) {
        Tick(dialog.Control("ckGroupUndo"), true);
        static_cast<wxTextCtrl*>(dialog.Control("eTabWidth"))->ChangeValue("4");
        // An edit of a language page goes to its staged copy at once.
        WriteFile(GetDataFolder() + "CodeTemplates/syn_qds.ini.ccttemp", "[if | test]\r\nIF | THEN\r\n\r\n\r\n");
        dialog.EndModal(wxID_CANCEL);
    });
    form->ActionList().Execute("EditEditorOptions");
    EXPECT_EQ(Snapshot(folder.Path()), before);  // byte for byte, and no staged or temporary file

    WhenOpen<TfmEditorOptionsDialog>(*form, OpenOptionsDialog, [&](TfmEditorOptionsDialog& dialog) {
        EXPECT_EQ(dialog.CurrentTitle(), "Editor");
        EXPECT_TRUE(dialog.SelectPage("Editor - Options"));
        Tick(dialog.Control("ckGroupUndo"), true);
        Screenshot("options-dialog.png");
        EXPECT_TRUE(dialog.SelectPage("Editor - Display"));
        static_cast<wxTextCtrl*>(dialog.Control("eTabWidth"))->ChangeValue("4");
        Tick(dialog.Control("cbxRightEdgeVisible"), false);
        EXPECT_TRUE(dialog.SelectPage("Lumora! - Debugger"));
        static_cast<wxChoice*>(dialog.Control("cbDebuggerLogLevels"))->SetSelection(3);
        Screenshot("options-dialog-debugger.png");
        WriteFile(GetDataFolder() + "CodeTemplates/syn_qds.ini.ccttemp", "[if | test]\r\nIF | THEN\r\n\r\n\r\n");
        Click(dialog.FindWindow(wxID_OK));
    });
    form->ActionList().Execute("EditEditorOptions");
    TSynEditorOptionsContainer stored;
    stored.LoadFromFile(DataFilePath(DataFile::Options));
    EXPECT_EQ(stored.TabWidth, 4);
    EXPECT_TRUE(stored.HasOption(eoGroupUndo));
    EXPECT_EQ(stored.RightEdge, 0);
    TLMOptions lm;
    lm.LoadFromFile();
    EXPECT_EQ(lm.LogDebuggerLevel, 3);
    TGenOptions gen;
    gen.LoadFromFile();
    EXPECT_FALSE(gen.RightEdgeVisible);
    EXPECT_TRUE(gen.ShowRuler);
    EXPECT_EQ(ReadFile(templates), "[if | test]\r\nIF | THEN\r\n\r\n\r\n");
    EXPECT_FALSE(kw::fileExists(templates + ".ccttemp"));
    // What OK stored is what the editing control shows.
    EXPECT_EQ(form->ActiveEditor().Editor->GetTabWidth(), 4);
    EXPECT_EQ(form->ActiveEditor().Editor->GetEdgeMode(), wxSTC_EDGE_NONE);
}

TEST_F(OptionsWindow, PreviewAndPdfOfOneHundredThirtyLinesWithHeaderAndFooterMacros) {
    std::string path = folder.Home() / "long.lms";
    WriteFile(path, Program(130));
    form->OpenFiles(path, false);
    Pump();
    // The page set-up: 10-point text (the editor's font) at 12 pt = 4.233 mm
    // a line. Without a header, 277 mm of text (10 mm margins) hold 65 lines:
    // 2 pages. The one-line header from 8 mm pushes the text to 12.73 mm:
    // 274.27 mm hold 64 lines, so 130 lines take 3 pages (64 + 64 + 2).
    TSynEditPrint& print = form->OptionsCommands()->SynEditPrint1;
    print.Margins.Top() = 10;
    print.Margins.Bottom() = 10;
    print.Margins.Header() = 8;
    print.Margins.Footer() = 5;
    TPrintFont font{"DejaVu Sans Mono", 10, 0};
    print.Header.Add("$TITLE$", font, 1, hfaLeft);
    print.Header.Add("Page $PAGENUM$", font, 1, hfaRight);
    print.Footer.Add("Page $PAGENUM$ of $PAGECOUNT$", font, 1, hfaCenter);
    print.Header.FrameTypes = ftLine;

    WhenOpen<TfrmSynPrintPreview>(*form, OpenPrintPreview, [&](TfrmSynPrintPreview& preview) {
        EXPECT_EQ(preview.PageCount(), 3);
        EXPECT_EQ(preview.StatusText(), " Page: 1 of 3");
        Screenshot("print-preview.png");
        preview.ShowPage(3);
        EXPECT_EQ(preview.StatusText(), " Page: 3 of 3");
        preview.ShowPage(4);  // beyond the last: nothing
        EXPECT_EQ(preview.CurrentPage(), 3);
        for (int i = 0; i < 8; ++i) preview.NextZoom();
        EXPECT_EQ(preview.cbZoom->GetStringSelection(), "300%");
        preview.NextZoom();
        EXPECT_EQ(preview.cbZoom->GetStringSelection(), "Whole page");
        preview.EndModal(wxID_CLOSE);
    });
    form->ActionList().Execute("FilePrintPreview");

    std::string pdf = folder.Home() / "long.pdf";
    std::string failure;
    ASSERT_TRUE(PrintToPdfFile(print, pdf, failure)) << failure;
    EXPECT_NE(Shell("pdfinfo '" + pdf + "'").find("Pages:           3"), std::string::npos) << Shell("pdfinfo '" + pdf + "'");
    std::string lastPage = Shell("pdftotext -f 3 -l 3 -layout '" + pdf + "' -");
    EXPECT_NE(lastPage.find("long.lms"), std::string::npos) << lastPage;
    EXPECT_NE(lastPage.find("Page 3 of 3"), std::string::npos) << lastPage;
    EXPECT_NE(lastPage.find("1300 PRINT \"LINE 130\""), std::string::npos) << lastPage;
    EXPECT_EQ(lastPage.find("1280 PRINT"), std::string::npos) << lastPage;  // line 128 ends page 2

    print.Header.Items.clear();
    print.UpdatePages();
    EXPECT_EQ(print.PageCount(), 2);
}

TEST_F(OptionsWindow, PageSetupShowsAndStoresTheSetupAndRefusesABadMargin) {
    TSynEditPrint print;
    print.Margins.Left() = 25;
    print.Margins.MirrorMargins = true;
    print.LineNumbers = true;
    TPrintFont plain{"DejaVu Sans", 10, 0};
    TPrintFont bold{"DejaVu Sans", 12, fsBold};
    print.Header.Add("first", plain, 5, hfaLeft);
    print.Header.Add("second $PAGENUM$", bold, 9, hfaLeft);
    print.Header.Add("middle", plain, 5, hfaCenter);
    print.Footer.Add("$DATE$", plain, 1, hfaRight);
    print.Footer.FrameTypes = ftBox | ftShaded;

    TPageSetupDlg dialog(form);
    dialog.SetValues(print);
    EXPECT_EQ(dialog.Edits[0]->GetValue(), "25");
    EXPECT_EQ(dialog.HFEdits[0][0]->GetValue(), "first\nsecond $PAGENUM$");
    EXPECT_EQ(dialog.HFEdits[0][1]->GetValue(), "middle");
    // Thousandths of inches and back show the same margins.
    dialog.CBUnits->SetSelection(3);
    wxCommandEvent choice(wxEVT_CHOICE, dialog.CBUnits->GetId());
    dialog.CBUnits->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(dialog.Edits[0]->GetValue(), "984.25197");
    dialog.CBUnits->SetSelection(0);
    dialog.CBUnits->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(dialog.Edits[0]->GetValue(), "25");

    TSynEditPrint stored;
    dialog.GetValues(stored);
    EXPECT_DOUBLE_EQ(stored.Margins.Left(), 25);
    EXPECT_TRUE(stored.Margins.MirrorMargins);
    EXPECT_TRUE(stored.LineNumbers);
    EXPECT_EQ(stored.Footer.FrameTypes, ftBox | ftShaded);
    ASSERT_EQ(stored.Header.Items.size(), 3u);
    EXPECT_EQ(stored.Header.Items[1].Text, "second $PAGENUM$");
    EXPECT_EQ(stored.Header.Items[1].LineNumber, 2);
    EXPECT_EQ(stored.Header.Items[0].Font.Style, 0);  // the bold second line leaves the first plain
    EXPECT_EQ(stored.Header.Items[1].Font.Style & fsBold, fsBold);
    EXPECT_EQ(stored.Header.Items[2].Alignment, hfaCenter);
    EXPECT_EQ(stored.Header.Items[2].LineNumber, 1);

    // "Invalid number!": the margins before the bad one are taken, none after it.
    dialog.Edits[0]->ChangeValue("33");
    dialog.Edits[2]->ChangeValue("2 cm");
    dialog.Edits[3]->ChangeValue("44");
    TSynEditPrint partial;
    try {
        dialog.GetValues(partial);
        FAIL() << "a bad margin was taken";
    } catch (const kw::EConvertError& failure) {
        EXPECT_STREQ(failure.what(), "Invalid number!");
    }
    EXPECT_DOUBLE_EQ(partial.Margins.Left(), 33);
    EXPECT_DOUBLE_EQ(partial.Margins.Bottom(), TSynEditPrint().Margins.Bottom());
}

TEST_F(OptionsWindow, LanguagePagesWriteStagedCopiesThatSurviveALanguageSwitch) {
    TSynEditorOptionsContainer container;
    TOptionsPages pages;
    FillOptionsPages(pages, container, data);
    TfmEditorOptionsDialog dialog(form, pages);
    const TLanguageFiles* lumora = dialog.CurrentLanguage();
    ASSERT_NE(lumora, nullptr);
    EXPECT_EQ(lumora->Name, "Lumora!");
    ASSERT_TRUE(dialog.SelectPage("Languages/Highlighters - Code Templates"));
    EXPECT_TRUE(dialog.pnlLanguageHighlighter->IsShown());
    std::string templates = lumora->Templates;
    dialog.AddCodeTemplate(TCodeTemplate{"for", "counted loop", "FOR I=1 TO |\r\nNEXT I"});
    EXPECT_FALSE(kw::fileExists(templates));
    EXPECT_EQ(ReadFile(templates + ".ccttemp"), "[for | counted loop]\r\nFOR I=1 TO |\r\nNEXT I\r\n\r\n\r\n");
    dialog.AddCompletionItem("1", "FOR,NEXT,key");
    EXPECT_NE(ReadFile(lumora->Completion + ".ccttemp").find("[TokenMatches]\r\n1=FOR,NEXT,key"), std::string::npos);
    EXPECT_TRUE(dialog.AddFileExtension(".lmx*"));
    dialog.edtHelpApp->ChangeValue("/usr/bin/true");
    dialog.SaveHelpContext();
    dialog.Show();
    Screenshot("options-language-pages.png");
    dialog.Hide();

    dialog.SelectLanguage("Pascal");
    EXPECT_EQ(dialog.lstTemplates->GetItemCount(), 0);
    dialog.SelectLanguage("Lumora!");
    ASSERT_EQ(dialog.lstTemplates->GetItemCount(), 1);
    EXPECT_EQ(dialog.lstTemplates->GetItemText(0), "for");
    EXPECT_EQ(dialog.lstCCItems->GetItemCount(), 1);
    EXPECT_EQ(dialog.edtHelpApp->GetValue(), "/usr/bin/true");
    EXPECT_TRUE(dialog.SelectPage("Languages/Highlighters - Custom Highlighters"));
    EXPECT_FALSE(dialog.pnlLanguageHighlighter->IsShown());
    for (int i = 0; i < 3; ++i) dialog.AddCustomHighlighter("Mine", "mine.txt");
    ASSERT_EQ(dialog.lvCustomHighlighters->GetItemCount(), 3);
    EXPECT_EQ(dialog.lvCustomHighlighters->GetItemText(2), "Mine_2");
    dialog.PutData();
    ASSERT_EQ(pages.CustomHighlighters.size(), 3u);
    EXPECT_EQ(pages.CustomHighlighters[1], std::make_pair(std::string("Mine_1"), std::string("mine.txt")));
    EXPECT_EQ(pages.FileExtensions.Values("Lumora!"), "*.lmx");
    CancelOptionsPages();
    EXPECT_FALSE(kw::fileExists(templates + ".ccttemp"));
    EXPECT_FALSE(kw::fileExists(lumora->Completion + ".ccttemp"));
}

TEST_F(OptionsWindow, ColorsPageEditsTheCopyAndTheSampleShowsIt) {
    TSynEditorOptionsContainer container;
    TOptionsPages pages;
    FillOptionsPages(pages, container, data);
    TfmEditorOptionsDialog dialog(form, pages);
    ASSERT_TRUE(dialog.SelectPage("Languages/Highlighters - Colors"));
    dialog.SelectElement("Comment");
    TSynHighlighterAttributes* comment = dialog.CurrentElement();
    ASSERT_NE(comment, nullptr);
    bool wasBold = comment->Style() & fsBold;
    Tick(dialog.cbStyles[0], !wasBold);
    EXPECT_EQ(bool(comment->Style() & fsBold), !wasBold);
    // The real highlighter is untouched until OK.
    TSynCustomHighlighter* real = data.GetHighlighter(dialog.CurrentLanguage()->HighlighterIndex);
    for (int i = 0; i < real->GetAttribCount(); ++i)
        if (real->GetAttribute(i)->Name() == "Comment") {
            EXPECT_EQ(bool(real->GetAttribute(i)->Style() & fsBold), wasBold);
        }
    EXPECT_GT(dialog.Sample->GetLength(), 0);  // the highlighter's sample source
    dialog.Show();
    Screenshot("options-colors.png");
    dialog.Hide();
}

TEST_F(OptionsWindow, KeystrokePageStoresEditedRowsAndChordsWorkInTheEditor) {
    TSynEditorOptionsContainer container;
    TOptionsPages pages;
    FillOptionsPages(pages, container, data);
    size_t count = pages.Keystrokes.Items.size();
    {
        TfmEditorOptionsDialog dialog(form, pages);
        ASSERT_TRUE(dialog.SelectPage("Editor - Keystrokes"));
        ASSERT_EQ(size_t(dialog.KeyList->GetItemCount()), count);
        // A new row with a two-key chord for "select all".
        dialog.KeystrokeAdd();
        dialog.cKeyCommand->SetValue("ecSelectAll");
        dialog.HotKey1->SetShortCut(kw::scCtrl | 'K');
        dialog.HotKey2->SetShortCut(kw::scCtrl | 'A');
        dialog.KeystrokeUpdate();
        EXPECT_EQ(dialog.KeyList->GetItemText(long(count), 1), "Ctrl+K Ctrl+A");
        // Removing the last row selects the new last row.
        dialog.KeyList->SetItemState(long(count), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog.KeystrokeAdd();
        dialog.KeystrokeRemove();
        EXPECT_EQ(dialog.KeyList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), long(count));
        dialog.PutData();
    }
    ASSERT_EQ(pages.Keystrokes.Items.size(), count + 1);
    EXPECT_EQ(pages.Keystrokes.Items.back(), (TSynEditKeyStroke{199, kw::TShortCut(kw::scCtrl | 'K'), kw::TShortCut(kw::scCtrl | 'A')}));

    // The chord in the editing control: Ctrl+K, then Ctrl+A selects everything.
    PutEditorPages(pages, container);
    wxStyledTextCtrl* editor = form->ActiveEditor().Editor;
    form->OptionsCommands()->ApplyToEditor(editor, container);
    editor->SetText("10 PRINT 1\n20 PRINT 2\n");
    editor->GotoPos(3);
    auto press = [&](int key) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetControlDown(true);
        form->OptionsCommands()->OnEditorKeyDown(event);
    };
    press('K');
    EXPECT_EQ(editor->GetSelectionEnd() - editor->GetSelectionStart(), 0);
    press('A');
    EXPECT_EQ(editor->GetSelectionStart(), 0);
    EXPECT_EQ(editor->GetSelectionEnd(), editor->GetLength());
}

// The Custom Highlighters page's "&Add" asks through the main window's
// custom-highlighter dialog: the name and file chosen there become a row.
TEST_F(OptionsWindow, AddOnTheCustomHighlightersPageAsksThroughTheHighlighterDialog) {
    const std::string folder = GetDataFolder() + "Highlighters";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/mine.ini", "[General]\r\n");
    TSynEditorOptionsContainer container;
    TOptionsPages pages;
    FillOptionsPages(pages, container, data);
    TfmEditorOptionsDialog dialog(form, pages);
    ASSERT_TRUE(dialog.SelectPage("Languages/Highlighters - Custom Highlighters"));
    const int before = dialog.lvCustomHighlighters->GetItemCount();

    wxButton* add = nullptr;
    std::function<void(wxWindow*)> search = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
            if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == "&Add") add = button;
            search(child);
        }
    };
    search(dialog.lvCustomHighlighters->GetParent());  // the page's own button
    ASSERT_NE(add, nullptr);
    wxUpdateUIEvent update(add->GetId());
    add->GetEventHandler()->ProcessEvent(update);
    EXPECT_TRUE(update.GetEnabled()) << "the main window installs the dialog";

    bool asked = false;
    WhenOpen<TfrmCustomHighlighter>(
        *form,
        [] {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* found = dynamic_cast<TfrmCustomHighlighter*>(top); found && found->IsModal()) return found;
            return static_cast<TfrmCustomHighlighter*>(nullptr);
        },
        [&asked](TfrmCustomHighlighter& picker) {
            asked = true;
            picker.Edit1->ChangeValue("Mine");
            ASSERT_GT(picker.cbHighlighter->GetCount(), 0u);
            picker.cbHighlighter->SetSelection(0);
            Click(picker.btnSave);
        });
    Click(add);
    EXPECT_TRUE(asked);
    ASSERT_EQ(dialog.lvCustomHighlighters->GetItemCount(), before + 1);
    EXPECT_EQ(dialog.lvCustomHighlighters->GetItemText(before), "Mine");
    CancelOptionsPages();
    std::filesystem::remove_all(folder);
}

TEST_F(OptionsWindow, TheCaretTakesTheShapeOfTheInsertOrTheOverwriteMode) {
    wxStyledTextCtrl* editor = form->ActiveEditor().Editor;
    TSynEditorOptionsContainer container;
    TOptionsCommands::CaptureEditor(editor, container);
    struct Case {
        TSynEditCaretType insert, overwrite;
        int insertStyle, insertWidth, overwriteStyle, overwriteWidth;
    } cases[] = {
        {ctVerticalLine, ctBlock, wxSTC_CARETSTYLE_LINE, 1, wxSTC_CARETSTYLE_BLOCK, 1},
        {ctHalfBlock, ctVerticalLine, wxSTC_CARETSTYLE_LINE, 3, wxSTC_CARETSTYLE_LINE, 1},
        {ctBlock, ctHorizontalLine, wxSTC_CARETSTYLE_BLOCK, 1, wxSTC_CARETSTYLE_LINE, 2},
    };
    editor->SetText("10 PRINT 1\n");
    for (const Case& c : cases) {
        container.InsertCaret = c.insert;
        container.OverwriteCaret = c.overwrite;
        form->OptionsCommands()->ApplyToEditor(editor, container);
        EXPECT_FALSE(editor->GetOvertype());
        EXPECT_EQ(editor->GetCaretStyle(), c.insertStyle);
        EXPECT_EQ(editor->GetCaretWidth(), c.insertWidth);
        // Insert, as the key does it: the control reports the change and the caret follows.
        editor->CmdKeyExecute(wxSTC_CMD_EDITTOGGLEOVERTYPE);
        Pump();
        EXPECT_TRUE(editor->GetOvertype());
        EXPECT_EQ(editor->GetCaretStyle(), c.overwriteStyle);
        EXPECT_EQ(editor->GetCaretWidth(), c.overwriteWidth);
        editor->CmdKeyExecute(wxSTC_CMD_EDITTOGGLEOVERTYPE);
        Pump();
        EXPECT_EQ(editor->GetCaretStyle(), c.insertStyle);
    }
    form->OptionsCommands()->ApplyToEditor(editor, form->OptionsCommands()->EditorOptions);
}

// The scrolling and Home-key settings reach both panes' controls: Home and
// Right pressed as keys, the scroll width as the control reports it.
TEST_F(OptionsWindow, HomeKeyScrollPastLineEndAndScrollWidthReachTheControl) {
    form->ViewSplitViewHorizontalExecute();
    Pump();
    ASSERT_TRUE(form->IsSplitViewVisible());
    struct Case {
        const char* what;
        bool enhanceHome, pastLineEnd, autoSize;
        int maxScrollWidth;
        int homeColumn;      // after Home from column 8 of "    10 PRINT 1"
        int virtualColumns;  // past the line end after Right at its end
        int scrollColumns;   // 0: the longest line's width
        bool tracking;
    } cases[] = {
        {"plain Home goes to column 1", false, false, false, 1024, 0, 0, 0, true},
        {"enhanced Home stops at the first non-blank", true, false, false, 1024, 4, 0, 0, true},
        {"past the line end: the maximum scroll width", false, true, false, 300, 0, 1, 300, false},
        {"with auto-size the width follows longer lines", true, true, true, 120, 4, 1, 120, true},
    };
    const std::string line = "    10 PRINT 1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSynEditorOptionsContainer container;
        container.Assign(form->OptionsCommands()->EditorOptions);
        container.SetOption(eoEnhanceHomeKey, c.enhanceHome);
        container.SetOption(eoScrollPastEol, c.pastLineEnd);
        container.SetOption(eoAutoSizeMaxScrollWidth, c.autoSize);
        container.MaxScrollWidth = c.maxScrollWidth;
        for (TEditorObject* pane : form->Panes()) {
            wxStyledTextCtrl* editor = pane->Editor;
            SCOPED_TRACE(pane->IsPrimary ? "primary pane" : "secondary pane");
            editor->SetFocus();
            Pump();
            editor->SetText(line + "\n20 END\n");
            Pump();
            form->ApplyEditorOptions(container);
            wxUIActionSimulator keys;
            editor->GotoPos(8);
            keys.Char(WXK_HOME);
            Pump();
            EXPECT_EQ(editor->GetCurrentPos(), c.homeColumn);
            editor->GotoPos(int(line.size()));
            keys.Char(WXK_RIGHT);
            Pump();
            EXPECT_EQ(editor->GetSelectionNCaretVirtualSpace(0), c.virtualColumns);
            EXPECT_EQ(editor->GetCurrentLine(), c.virtualColumns > 0 ? 0 : 1);
            const int column = editor->TextWidth(wxSTC_STYLE_DEFAULT, "W");
            if (c.scrollColumns > 0) {
                EXPECT_EQ(editor->GetScrollWidth(), c.scrollColumns * column);
            }
            EXPECT_EQ(editor->GetScrollWidthTracking(), c.tracking);
            // A line longer than the width widens it only while the width
            // tracks the text; the control measures the lines it paints.
            const int before = editor->GetScrollWidth();
            editor->SetText(std::string(size_t(c.maxScrollWidth) + 50, 'X'));
            for (int i = 0; i < 20; ++i) {
                editor->Refresh();
                wxTheApp->Yield(true);
                wxMilliSleep(10);
            }
            if (c.tracking) {
                EXPECT_GT(editor->GetScrollWidth(), std::max(before, c.scrollColumns * column));
            } else {
                EXPECT_EQ(editor->GetScrollWidth(), before);
            }
        }
        // The dialog shows what the control does.
        TSynEditorOptionsContainer shown;
        shown.Assign(container);
        TOptionsCommands::CaptureEditor(form->ActiveEditor().Editor, shown);
        EXPECT_EQ(shown.HasOption(eoScrollPastEol), c.pastLineEnd);
    }
    form->ApplyEditorOptions(form->OptionsCommands()->EditorOptions);
    form->CloseSplitView();
}
