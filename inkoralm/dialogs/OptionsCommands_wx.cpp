// The main window's editor options, menu shortcuts and printing commands.
#include "dialogs/OptionsCommands_wx.h"

#include "dialogs/KeyBindingsForm_wx.h"
#include "dialogs/PageSetup_wx.h"
#include "dialogs/SynEditOptionsDialog_wx.h"
#include "dialogs/SynEditOptionsPages.h"
#include "dialogs/SynEditPrintPreview_wx.h"
#include "dialogs/SynEditStyler_wx.h"
#include "kw/kwColors_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwLibrary.h"
#include "shell/InkoraActions_wx.h"
#include "shell/InkoraEditorCollection.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraText_wx.h"
#include "shell/LoggerUnit.h"
#include "shell/MessageDlg_wx.h"

#include <wx/artprov.h>
#include <wx/listbox.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <sstream>

namespace inkora {

namespace {

using M = TfrmInkoraMain;
constexpr TActionPlace MENU = TActionPlace::Menu;

const TActionDef OPTIONS_ACTIONS[] = {
    {"-", "", "", "", "&Tools", MENU, nullptr, nullptr, nullptr},
    {"EditEditorOptions", "Tools", "Editor &Options...", "", "&Tools", MENU, wxART_HELP_SETTINGS, &M::EditEditorOptionsExecute,
     nullptr},
    {"EditMenuShortcuts", "Tools", "&Menu Shortcuts", "", "&Tools", MENU, nullptr, &M::EditMenuShortcutsExecute, nullptr},
};

constexpr const char* LOAD_PAGE_SETUP_FAILED = "An error occured while trying to load the Print Page Setup options";
constexpr const char* SAVE_PAGE_SETUP_FAILED = "An error occured while trying to save the Print Page Setup options";
constexpr const char* MENU_SHORTCUT_IN_USE = "That shortcut is in use on the Main Menu";

// One of the main window's actions as the key-binding component sees it.
class TActionBinding : public kw::TBindableAction {
public:
    TActionBinding(TActionList& list, TAction& action) : m_list(list), m_action(action) {}
    std::string Name() const override { return m_action.Name(); }
    std::string Caption() const override { return m_action.Def->Caption; }
    std::string Category() const override { return m_action.Def->Category; }
    std::string Hint() const override {
        std::string caption = m_action.Def->Caption;
        caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
        return caption;
    }
    kw::TShortCut ShortCut() const override { return m_action.ShortCut; }
    void SetShortCut(kw::TShortCut shortCut) override { m_list.SetShortCut(m_action, shortCut); }

private:
    TActionList& m_list;
    TAction& m_action;
};

// --- keys between the bindings' encoding and the toolkit's -------------------------------------

bool ToWxKey(kw::TShortCut shortCut, int& code, int& modifiers) {
    int key = shortCut & 0xFF;
    modifiers = ((shortCut & kw::scShift) ? wxSTC_KEYMOD_SHIFT : 0) | ((shortCut & kw::scCtrl) ? wxSTC_KEYMOD_CTRL : 0) |
                ((shortCut & kw::scAlt) ? wxSTC_KEYMOD_ALT : 0);
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        code = key;
        return true;
    }
    if (key >= kw::VK_F1 && key <= kw::VK_F12) {
        code = WXK_F1 + (key - kw::VK_F1);
        return true;
    }
    const std::pair<uint8_t, int> named[] = {
        {kw::VK_BACK, WXK_BACK},     {kw::VK_TAB, WXK_TAB},       {kw::VK_RETURN, WXK_RETURN},
        {kw::VK_ESCAPE, WXK_ESCAPE}, {kw::VK_SPACE, WXK_SPACE},   {kw::VK_PRIOR, WXK_PAGEUP},
        {kw::VK_NEXT, WXK_PAGEDOWN}, {kw::VK_END, WXK_END},       {kw::VK_HOME, WXK_HOME},
        {kw::VK_LEFT, WXK_LEFT},     {kw::VK_UP, WXK_UP},         {kw::VK_RIGHT, WXK_RIGHT},
        {kw::VK_DOWN, WXK_DOWN},     {kw::VK_INSERT, WXK_INSERT}, {kw::VK_DELETE, WXK_DELETE},
    };
    for (const auto& [vk, wxKey] : named) {
        if (vk == key) {
            code = wxKey;
            return true;
        }
    }
    return false;
}

// The control's key map knows the movement and editing keys by codes of its
// own; letters, digits and function keys keep the toolkit's codes.
int ControlKey(int wxKey) {
    static const std::pair<int, int> table[] = {
        {WXK_DOWN, wxSTC_KEY_DOWN},     {WXK_UP, wxSTC_KEY_UP},         {WXK_LEFT, wxSTC_KEY_LEFT},
        {WXK_RIGHT, wxSTC_KEY_RIGHT},   {WXK_HOME, wxSTC_KEY_HOME},     {WXK_END, wxSTC_KEY_END},
        {WXK_PAGEUP, wxSTC_KEY_PRIOR},  {WXK_PAGEDOWN, wxSTC_KEY_NEXT}, {WXK_DELETE, wxSTC_KEY_DELETE},
        {WXK_INSERT, wxSTC_KEY_INSERT}, {WXK_ESCAPE, wxSTC_KEY_ESCAPE}, {WXK_BACK, wxSTC_KEY_BACK},
        {WXK_TAB, wxSTC_KEY_TAB},       {WXK_RETURN, wxSTC_KEY_RETURN},
    };
    for (const auto& [toolkit, control] : table)
        if (toolkit == wxKey) return control;
    return wxKey;
}

kw::TShortCut FromKeyEvent(const wxKeyEvent& event) {
    int code = event.GetKeyCode();
    kw::TShortCut key = 0;
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) key = kw::TShortCut(code);
    else if (code >= WXK_F1 && code <= WXK_F12) key = kw::TShortCut(kw::VK_F1 + (code - WXK_F1));
    for (int vk = 0; vk < 256 && key == 0; ++vk) {
        int wxKey = 0, modifiers = 0;
        if (vk >= 'A' && vk <= 'Z') continue;
        if (ToWxKey(kw::TShortCut(vk), wxKey, modifiers) && wxKey == code) key = kw::TShortCut(vk);
    }
    if (key == 0) return 0;
    if (event.ShiftDown()) key |= kw::scShift;
    if (event.ControlDown()) key |= kw::scCtrl;
    if (event.AltDown()) key |= kw::scAlt;
    return key;
}

// The editing control's command of an editor command number; 0 when it has none.
// Line start is the first column, or with the enhanced Home key the first
// non-blank and then the first column; on a wrapped line both stop at the
// start of the row first.
int ScintillaCommand(TSynEditorCommand command, bool enhancedHome) {
    if (command == 7) return enhancedHome ? wxSTC_CMD_VCHOMEWRAP : wxSTC_CMD_HOMEWRAP;
    if (command == 107) return enhancedHome ? wxSTC_CMD_VCHOMEWRAPEXTEND : wxSTC_CMD_HOMEWRAPEXTEND;
    static const std::pair<TSynEditorCommand, int> table[] = {
        {1, wxSTC_CMD_CHARLEFT},          {2, wxSTC_CMD_CHARRIGHT},          {3, wxSTC_CMD_LINEUP},
        {4, wxSTC_CMD_LINEDOWN},          {5, wxSTC_CMD_WORDLEFT},           {6, wxSTC_CMD_WORDRIGHT},
        {8, wxSTC_CMD_LINEEND},           {9, wxSTC_CMD_PAGEUP},             {10, wxSTC_CMD_PAGEDOWN},
        {15, wxSTC_CMD_DOCUMENTSTART},    {16, wxSTC_CMD_DOCUMENTEND},
        {101, wxSTC_CMD_CHARLEFTEXTEND},  {102, wxSTC_CMD_CHARRIGHTEXTEND},  {103, wxSTC_CMD_LINEUPEXTEND},
        {104, wxSTC_CMD_LINEDOWNEXTEND},  {105, wxSTC_CMD_WORDLEFTEXTEND},   {106, wxSTC_CMD_WORDRIGHTEXTEND},
        {108, wxSTC_CMD_LINEENDEXTEND},   {109, wxSTC_CMD_PAGEUPEXTEND},     {110, wxSTC_CMD_PAGEDOWNEXTEND},
        {115, wxSTC_CMD_DOCUMENTSTARTEXTEND}, {116, wxSTC_CMD_DOCUMENTENDEXTEND},
        {199, wxSTC_CMD_SELECTALL},       {211, wxSTC_CMD_LINESCROLLUP},     {212, wxSTC_CMD_LINESCROLLDOWN},
        {501, wxSTC_CMD_DELETEBACK},      {502, wxSTC_CMD_CLEAR},            {503, wxSTC_CMD_DELWORDRIGHT},
        {504, wxSTC_CMD_DELWORDLEFT},     {505, wxSTC_CMD_DELLINELEFT},      {506, wxSTC_CMD_DELLINERIGHT},
        {507, wxSTC_CMD_LINEDELETE},      {509, wxSTC_CMD_NEWLINE},          {601, wxSTC_CMD_UNDO},
        {602, wxSTC_CMD_REDO},            {603, wxSTC_CMD_CUT},              {604, wxSTC_CMD_COPY},
        {605, wxSTC_CMD_PASTE},           {610, wxSTC_CMD_TAB},              {611, wxSTC_CMD_BACKTAB},
        {612, wxSTC_CMD_EDITTOGGLEOVERTYPE}, {613, wxSTC_CMD_TAB},           {614, wxSTC_CMD_BACKTAB},
        {620, wxSTC_CMD_UPPERCASE},       {621, wxSTC_CMD_LOWERCASE},        {630, wxSTC_CMD_LINEDUPLICATE},
        {631, wxSTC_CMD_LINETRANSPOSE},   {640, wxSTC_CMD_ZOOMIN},           {641, wxSTC_CMD_ZOOMOUT},
    };
    for (const auto& [ours, scintilla] : table)
        if (ours == command) return scintilla;
    return 0;
}

// The document's lines as printed: line ends removed, tabs expanded.
std::vector<std::string> PrintLines(const std::string& text, int tabWidth) {
    std::vector<std::string> lines;
    std::string line;
    tabWidth = std::max(1, tabWidth);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
        } else if (c == '\t') {
            line.append(size_t(tabWidth) - line.size() % size_t(tabWidth), ' ');
        } else {
            line += c;
        }
    }
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    return lines;
}

void ApplyScrolling(wxStyledTextCtrl* editor, const TSynEditorOptionsContainer& c) {
    // Past the end of the line the caret stands in virtual space; the other
    // uses of virtual space (rectangular selections) stay as they are.
    const int virtualSpace = editor->GetVirtualSpaceOptions();
    editor->SetVirtualSpaceOptions(c.HasOption(eoScrollPastEol) ? virtualSpace | wxSTC_VS_USERACCESSIBLE
                                                                : virtualSpace & ~wxSTC_VS_USERACCESSIBLE);
    // The maximum scroll width counts columns. A caret that may go past the
    // line ends scrolls that far (and further with auto-size, which follows
    // the longest line seen); one that may not scrolls to the longest line.
    if (c.HasOption(eoScrollPastEol)) {
        const int column = editor->TextWidth(wxSTC_STYLE_DEFAULT, "W");
        editor->SetScrollWidth(std::clamp(int(c.MaxScrollWidth), 1, 65535) * std::max(1, column));
        editor->SetScrollWidthTracking(c.HasOption(eoAutoSizeMaxScrollWidth));
    } else {
        editor->SetScrollWidth(1);
        editor->SetScrollWidthTracking(true);
    }
}

}  // namespace

// --- the container and the editing control ------------------------------------------------------

void TOptionsCommands::CaptureEditor(wxStyledTextCtrl* editor, TSynEditorOptionsContainer& container) {
    wxFont font = editor->StyleGetFont(wxSTC_STYLE_DEFAULT);
    container.Font.Name = FromWx(font.GetFaceName());
    container.Font.Size = font.GetPointSize();
    container.Font.Style = (font.GetWeight() >= wxFONTWEIGHT_BOLD ? 1 : 0) | (font.GetStyle() == wxFONTSTYLE_ITALIC ? 2 : 0);
    container.TabWidth = editor->GetTabWidth();
    container.SetOption(eoTabsToSpaces, !editor->GetUseTabs());
    container.SetOption(eoShowSpecialChars, editor->GetViewWhiteSpace() != wxSTC_WS_INVISIBLE);
    container.SetOption(eoScrollPastEof, !editor->GetEndAtLastLine());
    container.SetOption(eoScrollPastEol, (editor->GetVirtualSpaceOptions() & wxSTC_VS_USERACCESSIBLE) != 0);
    container.ExtraLineSpacing = editor->GetExtraAscent() + editor->GetExtraDescent();
    container.InsertCaret = editor->GetCaretStyle() == wxSTC_CARETSTYLE_BLOCK ? ctBlock : ctVerticalLine;
    container.Gutter.ShowLineNumbers = editor->GetMarginWidth(0) > 0;
    container.RightEdgeColor = kw::RGB(editor->GetEdgeColour().Red(), editor->GetEdgeColour().Green(),
                                       editor->GetEdgeColour().Blue());
}

void TOptionsCommands::ApplyToEditor(wxStyledTextCtrl* editor, const TSynEditorOptionsContainer& c) {
    wxFont font(wxFontInfo(std::clamp(int(c.Font.Size), 4, 72)).Family(wxFONTFAMILY_TELETYPE).FaceName(ToWx(c.Font.Name)));
    if (c.Font.Style & 1) font.MakeBold();
    if (c.Font.Style & 2) font.MakeItalic();
    editor->StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    editor->StyleSetFont(wxSTC_STYLE_LINENUMBER, font);
    editor->SetTabWidth(std::clamp(int(c.TabWidth), 1, 64));
    editor->SetIndent(std::clamp(int(c.TabWidth), 1, 64));
    editor->SetUseTabs(!c.HasOption(eoTabsToSpaces));
    editor->SetTabIndents(c.HasOption(eoSmartTabs));
    editor->SetBackSpaceUnIndents(c.HasOption(eoSmartTabDelete));
    editor->SetViewWhiteSpace(c.HasOption(eoShowSpecialChars) ? wxSTC_WS_VISIBLEALWAYS : wxSTC_WS_INVISIBLE);
    editor->SetViewEOL(c.HasOption(eoShowSpecialChars));
    editor->SetEndAtLastLine(!c.HasOption(eoScrollPastEof));
    int spacing = std::clamp(int(c.ExtraLineSpacing), 0, 40);
    editor->SetExtraAscent(spacing / 2);
    editor->SetExtraDescent(spacing - spacing / 2);
    m_insertCaret = c.InsertCaret;
    m_overwriteCaret = c.OverwriteCaret;
    ApplyCaretShape(editor);
    editor->SetEdgeMode(c.RightEdge > 0 ? wxSTC_EDGE_LINE : wxSTC_EDGE_NONE);
    editor->SetEdgeColumn(std::max(0, int(c.RightEdge)));
    editor->SetEdgeColour(kw::ToWxColour(kw::ColorToRGB(c.RightEdgeColor)));
    bool lineNumbers = c.Gutter.Visible && c.Gutter.ShowLineNumbers;
    editor->SetMarginWidth(0, lineNumbers ? editor->TextWidth(wxSTC_STYLE_LINENUMBER, "_99999") : 0);
    editor->SetMouseDownCaptures(!c.HasOption(eoNoSelection));
    ApplyScrolling(editor, c);

    // Keystrokes: one-key strokes in the control's key map (a default
    // stroke the list no longer has is cleared), chords through the key hook.
    TSynEditKeyStrokes defaults;
    defaults.ResetDefaults();
    for (const TSynEditKeyStroke& stroke : defaults.Items) {
        int code = 0, modifiers = 0;
        if (c.Keystrokes.FindKeys(stroke.ShortCut, 0) < 0 && ToWxKey(stroke.ShortCut, code, modifiers))
            editor->CmdKeyClear(ControlKey(code), modifiers);
    }
    m_chords.clear();
    for (const TSynEditKeyStroke& stroke : c.Keystrokes.Items) {
        int command = ScintillaCommand(stroke.Command, c.HasOption(eoEnhanceHomeKey));
        int code = 0, modifiers = 0;
        if (command == 0 || stroke.ShortCut == 0) continue;
        if (stroke.ShortCut2 != 0) {
            m_chords.push_back(stroke);
        } else if (ToWxKey(stroke.ShortCut, code, modifiers)) {
            editor->CmdKeyAssign(ControlKey(code), modifiers, command);
        }
    }
    m_chordEditor = editor;
    m_enhancedHome = c.HasOption(eoEnhanceHomeKey);
    m_pendingChord = 0;
}

void TOptionsCommands::ApplyCaretShape(wxStyledTextCtrl* editor) const {
    // The control draws a line of a width or a block; a horizontal line has
    // no form of its own and takes a line of two pixels.
    const TSynEditCaretType shape = editor->GetOvertype() ? m_overwriteCaret : m_insertCaret;
    const int style = shape == ctBlock ? wxSTC_CARETSTYLE_BLOCK : wxSTC_CARETSTYLE_LINE;
    const int width = shape == ctHalfBlock ? 3 : shape == ctHorizontalLine ? 2 : 1;
    if (editor->GetCaretStyle() != style) editor->SetCaretStyle(style);
    if (editor->GetCaretWidth() != width) editor->SetCaretWidth(width);
}

void TOptionsCommands::OnEditorKeyDown(wxKeyEvent& event) {
    kw::TShortCut key = FromKeyEvent(event);
    if (key == 0 || m_chords.empty() || m_chordEditor == nullptr) {
        event.Skip();
        return;
    }
    // The chord runs in the pane whose key it is.
    if (auto* pressed = dynamic_cast<wxStyledTextCtrl*>(event.GetEventObject())) m_chordEditor = pressed;
    if (m_pendingChord != 0) {
        kw::TShortCut first = m_pendingChord;
        m_pendingChord = 0;
        for (const TSynEditKeyStroke& chord : m_chords) {
            if (chord.ShortCut == first && chord.ShortCut2 == key) {
                m_chordEditor->CmdKeyExecute(ScintillaCommand(chord.Command, m_enhancedHome));
                return;
            }
        }
        event.Skip();
        return;
    }
    for (const TSynEditKeyStroke& chord : m_chords) {
        if (chord.ShortCut == key) {
            m_pendingChord = key;  // the first key of a chord waits for the second
            return;
        }
    }
    event.Skip();
}

// --- the main window's commands ----------------------------------------------------------------------

void TfrmInkoraMain::TOptionsCommandsDeleter::operator()(TOptionsCommands* commands) const { delete commands; }

void TfrmInkoraMain::AddOptionsActions() {
    ActionList1->Add(OPTIONS_ACTIONS);
    m_options.reset(new TOptionsCommands);
}

void TfrmInkoraMain::SetupOptionsCommands() {
    TOptionsCommands& options = *m_options;
    wxStyledTextCtrl* editor = FPrimaryEditor->Editor;
    // LoadEditorOptions: the file's settings when there is one, else the control's own.
    TOptionsCommands::CaptureEditor(editor, options.EditorOptions);
    std::string optionsFile = DataFilePath(DataFile::Options);
    if (kw::fileExists(optionsFile)) {
        options.EditorOptions.LoadFromFile(optionsFile);
        ApplyEditorOptions(options.EditorOptions);
    } else {
        // The control's own Home key goes to the first non-blank first.
        options.EditorOptions.SetOption(eoEnhanceHomeKey, true);
    }
    for (TEditorObject* pane : Panes())
        pane->Editor->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) { m_options->OnEditorKeyDown(event); });

    // LoadPageSetup.
    try {
        options.SynEditPrint1.LoadSetupFromFile(DataFilePath(DataFile::PageSetup));
    } catch (const std::exception& failure) {
        LogMessage(LOG_MAIN_FORM, std::string("LoadPageSetup\r\n   Exception: ") + failure.what());
        // Shown once the window is up: the set-up runs before it shows.
        CallAfter([this] { ShowMessageDlg(this, LOAD_PAGE_SETUP_FAILED, mtInformation, mbOK); });
    }

    // The key bindings: every action, the built-in shortcuts, then the user's file.
    kw::TkwActionKeyBindings& bindings = options.kwActionKeyBindings1;
    bindings.DisplayActionName = true;
    bindings.OnShowMessage = [this](const std::string& text) {
        CallAfter([this, text] { ShowMessageDlg(this, text, mtInformation, mbOK); });
    };
    for (TAction* action : ActionList1->Actions()) {
        if (action->Def->Category[0] == '\0' || action->Def->Execute == nullptr) continue;
        options.Bindables.push_back(std::make_unique<TActionBinding>(*ActionList1, *action));
        bindings.AddAction(options.Bindables.back().get());
    }
    AddPluginBindings(bindings);
    bindings.CaptureBindings();
    // A shortcut that moves to another action also moves in the editor's keystrokes.
    bindings.OnShortCutChange = [this](kw::TkwActionKeyBindings&, kw::TShortCut oldShortCut, kw::TShortCut newShortCut) {
        TSynEditKeyStrokes& strokes = m_options->EditorOptions.Keystrokes;
        int index = strokes.FindKeys(oldShortCut, 0);
        if (index < 0) return;
        try {
            strokes.SetKeys(size_t(index), newShortCut, 0);
        } catch (const kw::Exception&) {
            // A shortcut the editor already uses stays where it is.
        }
    };
    try {
        bindings.LoadBindingsFromFile(DataFilePath(DataFile::ActBindings), false);
    } catch (const kw::EAbort&) {
        // The message has been shown.
    } catch (const std::exception& failure) {
        LogMessage(LOG_MAIN_FORM, std::string("LoadBindings\r\n   Exception: ") + failure.what());
    }
}

void TfrmInkoraMain::ApplyEditorOptions(const TSynEditorOptionsContainer& container) {
    // Both panes; the active one last, so that its two-key strokes are the ones waiting.
    for (TEditorObject* pane : Panes())
        if (pane != FActiveEditor) m_options->ApplyToEditor(pane->Editor, container);
    m_options->ApplyToEditor(FActiveEditor->Editor, container);
    for (TSynEditStyler* styler : {m_primaryStyler.get(), m_secondaryStyler.get()})
        if (styler != nullptr) styler->ApplyStyles();
}

void TfrmInkoraMain::EditEditorOptionsExecute() {
    TOptionsCommands& options = *m_options;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    TSynEditorOptionsContainer container;
    container.Assign(options.EditorOptions);
    TOptionsCommands::CaptureEditor(editor, container);
    container.RightEdge = m_dataModule.GenOptions.RightEdge;
    // A keystroke may not take a key of the main menu.
    container.Keystrokes.OnValidateKeystroke = [this](kw::TShortCut first, kw::TShortCut) {
        for (TAction* action : ActionList1->Actions())
            if (action->ShortCut != 0 && action->ShortCut == first) throw ESynKeyError(MENU_SHORTCUT_IN_USE);
    };
    std::vector<TSynEditKeyStroke> before = container.Keystrokes.Items;
    TOptionsPages pages;
    FillOptionsPages(pages, container, m_dataModule);
    bool confirmed = false;
    {
        TfmEditorOptionsDialog dialog(this, pages);
        TModalDialogScope scope("Inkora (LM Edition) Program Options", "");
        confirmed = dialog.ShowModal() == wxID_OK;
    }
    if (!confirmed) {
        CancelOptionsPages();
        return;
    }
    bool restart = false;
    try {
        restart = StoreOptionsPages(pages, container, m_dataModule);
    } catch (const std::exception& failure) {
        ShowMessageDlg(this, failure.what(), mtError, mbOK);
    }
    options.EditorOptions.Assign(container);
    ApplyEditorOptions(container);
    // Shortcuts that moved in the editor move on the main menu too.
    for (const TSynEditKeyStroke& stroke : container.Keystrokes.Items) {
        auto old = std::find_if(before.begin(), before.end(), [&](const TSynEditKeyStroke& previous) {
            return previous.Command == stroke.Command && previous.ShortCut != stroke.ShortCut;
        });
        if (old == before.end()) continue;
        for (TAction* action : ActionList1->Actions()) {
            if (action->ShortCut != 0 && action->ShortCut == old->ShortCut) {
                ActionList1->SetShortCut(*action, stroke.ShortCut);
                break;
            }
        }
        before.erase(old);
    }
    options.kwActionKeyBindings1.CaptureBindings();
    // The general options reach the open panes, the tool windows and the
    // window's own timers (ApplyOptions), the highlighter menu follows a
    // changed list, and the lint state follows its checks.
    ApplyOptions();
    RebuildHighlighterMenu();
    UpdateLintScan();
    if (restart) ShowMessageDlg(this, RESTART_MESSAGE, mtInformation, mbOK);
}

void TfrmInkoraMain::EditMenuShortcutsExecute() {
    kw::TkwActionKeyBindings& bindings = m_options->kwActionKeyBindings1;
    if (!EditBindings(this, bindings)) return;
    bindings.ApplyBindings();
    // Written in the text form, the form the start-up reads.
    bindings.SaveBindingsToFile(DataFilePath(DataFile::ActBindings), false);
}

// --- printing ------------------------------------------------------------------------------------------

namespace {

// The print component on the active document: its lines, font and titles.
bool PreparePrint(TfrmInkoraMain& form, TSynEditPrint& print, const TSynEditorOptionsContainer& options) {
    TInkoraEditorCollectionItem* document = form.GetActiveDocument();
    if (document == nullptr) return false;
    std::string name = kw::extractFileName(document->FileName);
    print.DocTitle = "InkoraLM - " + name;
    print.Title = name;
    print.Font.Name = options.Font.Name;
    print.Font.Size = std::clamp(int(options.Font.Size), 4, 72);
    print.SetLines(PrintLines(form.DocumentText(document), options.TabWidth));
    print.Highlighter = document->Highlighter;
    print.SelectedOnly = false;
    print.UpdatePages();
    return true;
}

}  // namespace

void TfrmInkoraMain::FilePrintUpdate(TAction& action) { action.Enabled = GetActiveDocument() != nullptr; }

void TfrmInkoraMain::FilePrintExecute() {
    TSynEditPrint& print = m_options->SynEditPrint1;
    if (!PreparePrint(*this, print, m_options->EditorOptions)) return;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    bool hasSelection = editor->GetSelectionStart() != editor->GetSelectionEnd();
    wxPrintDialogData data;
    data.SetMinPage(1);
    data.SetMaxPage(print.PageCount());
    data.SetFromPage(1);
    data.SetToPage(print.PageCount());
    data.SetNoCopies(1);
    data.EnablePageNumbers(true);
    data.EnableSelection(hasSelection);
    data.SetSelection(hasSelection);
    data.EnablePrintToFile(false);
    // The toolkit's print dialog (GTK's own) asks for the printer, the pages
    // and the copies; a selection is laid out once it has been answered.
    wxPrinter printer(&data);
    TSynEditPrintout printout(print);
    printout.OnPrepare = [&print, &printer, editor] {
        if (!printer.GetPrintDialogData().GetSelection()) return;
        print.SelectedOnly = true;
        print.FirstSelectedLine = editor->LineFromPosition(editor->GetSelectionStart());
        print.LastSelectedLine = editor->LineFromPosition(editor->GetSelectionEnd());
        print.UpdatePages();
    };
    struct ResetSelected {
        TSynEditPrint& print;
        ~ResetSelected() { print.SelectedOnly = false; }
    } reset{print};
    if (!printer.Print(this, &printout, true) && wxPrinter::GetLastError() == wxPRINTER_ERROR)
        ShowMessageDlg(this, "The document could not be printed.", mtError, mbOK);
}

void TfrmInkoraMain::FilePrintPreviewExecute() {
    TSynEditPrint& print = m_options->SynEditPrint1;
    if (!PreparePrint(*this, print, m_options->EditorOptions)) return;
    TfrmSynPrintPreview preview(this);
    preview.SetPrint(&print, print.DocTitle);
    preview.OnPrint = [this, &preview] {
        preview.EndModal(wxID_CLOSE);
        CallAfter([this] { ActionList1->Execute("FilePrint"); });
    };
    TModalDialogScope scope("Print Preview", "");
    preview.ShowModal();
}

void TfrmInkoraMain::FilePageSetupExecute() {
    TSynEditPrint& print = m_options->SynEditPrint1;
    TPageSetupDlg dialog(this);
    dialog.SetValues(print);
    {
        TModalDialogScope scope("Page Setup", "");
        if (dialog.ShowModal() != wxID_OK) return;
    }
    try {
        dialog.GetValues(print);
    } catch (const kw::EConvertError& failure) {
        ShowMessageDlg(this, failure.what(), mtError, mbOK);
        return;
    }
    try {
        print.SaveSetupToFile(DataFilePath(DataFile::PageSetup));
    } catch (const std::exception& failure) {
        ShowMessageDlg(this, std::string(SAVE_PAGE_SETUP_FAILED) + "\r\n\r\n" + failure.what(), mtInformation, mbOK);
    }
}

void TfrmInkoraMain::FilePrinterSetupExecute() {
    TSynEditPrint& print = m_options->SynEditPrint1;
    wxPageSetupDialogData data;
    wxSize paper(int(print.PageWidthMM), int(print.PageHeightMM));
    data.SetPaperSize(paper);
    wxPageSetupDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK) return;
    wxSize chosen = dialog.GetPageSetupDialogData().GetPaperSize();
    if (chosen.x > 0 && chosen.y > 0) {
        print.PageWidthMM = chosen.x;
        print.PageHeightMM = chosen.y;
    }
}

#ifdef LM_TEST_HOOKS
namespace {
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}
}  // namespace

std::string TfrmInkoraMain::OptionsAutomation(const std::string& request) {
    std::istringstream words(request);
    std::string verb;
    words >> verb;
    if (verb == "keybindings") {
        // The open bindings dialog and its key dialog, or the bindings in force.
        std::ostringstream out;
        TFrmEditKeyBindings* dialog = OpenKeyBindingsDialog();
        out << "{\"open\":" << (dialog ? "true" : "false") << ",\"keyDialog\":" << (OpenKeyDialog() ? "true" : "false");
        if (dialog != nullptr) {
            out << ",\"describe\":" << Quoted(dialog->Describe()) << ",\"categories\":[";
            for (unsigned i = 0; i < dialog->lbCategories->GetCount(); ++i)
                out << (i ? "," : "") << Quoted(FromWx(dialog->lbCategories->GetString(i)));
            out << "],\"commands\":[";
            for (unsigned i = 0; i < dialog->lbCommands->GetCount(); ++i)
                out << (i ? "," : "") << Quoted(FromWx(dialog->lbCommands->GetString(i)));
            out << "]";
        }
        std::string name;
        words >> name;
        if (!name.empty()) {
            TAction* action = ActionList1->Find(name);
            out << ",\"shortcut\":" << Quoted(action ? kw::ShortCutToText(action->ShortCut) : "");
        }
        return out.str() + "}";
    }
    if (verb == "print") {
        TSynEditPrint print;
        print.AssignSetup(m_options->SynEditPrint1);
        if (!PreparePrint(*this, print, m_options->EditorOptions)) return "{\"error\":\"no document\"}";
        std::string hex;
        words >> hex;
        if (!hex.empty()) {
            std::string failure;
            if (!PrintToPdfFile(print, kw::HexToStr(hex), failure)) return "{\"error\":" + Quoted(failure) + "}";
        }
        return "{\"pages\":" + std::to_string(print.PageCount()) + "}";
    }
    if (verb == "preview") {
        TfrmSynPrintPreview* preview = OpenPrintPreview();
        if (preview == nullptr) return "{\"open\":false}";
        return "{\"open\":true,\"pages\":" + std::to_string(preview->PageCount()) +
               ",\"page\":" + std::to_string(preview->CurrentPage()) + ",\"status\":" + Quoted(preview->StatusText()) + "}";
    }
    return "{\"error\":\"unknown options request\"}";
}
#endif

}  // namespace inkora
