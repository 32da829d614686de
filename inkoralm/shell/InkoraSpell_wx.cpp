// Spell checking in the panes, the camel-caps command and the editor's
// pop-up menu.
//
// The spell checker (the data module's SynSpellCheck1) is attached to at
// most one editing control. While attached, the misspelled words of the
// lines in view are underlined with SPELL_INDICATOR: after every edit,
// scroll or document switch of that control the lines in view are marked
// again once the events waiting are handled. A word counts when its first
// character lies in a token of a checked attribute; a document without
// highlighter, or with the plain-text one, is all "Text".
//
// A right click (or the menu key) in a pane: with spell checking on and the
// word under test (the selection, trimmed, or else the word at the mouse,
// which gets selected) misspelled, the spelling menu offers the suggestions,
// "Add to user dictionary" and "Skip All"; otherwise the editor menu shows.
#include "dialogs/OptionsCommands_wx.h"
#include "dialogs/SynEditStyler_wx.h"
#include "dialogs/SynEditStyles.h"
#include "dialogs/SynSpellCheck.h"
#include "kw/kwCp1252.h"
#include "kw/kwFiles.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraActions_wx.h"
#include "shell/InkoraApplyOptions.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraUI.h"
#include "shell/LoggerUnit.h"

#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>

namespace inkora {

namespace {

using M = TfrmInkoraMain;
constexpr auto MENU = TActionPlace::Menu;

// The spell-check commands sit in a Tools sub-menu of their own (their
// access keys would take those of the user tools), filled at set-up.
constexpr auto IN_SUBMENU = TActionPlace::None;
const TActionDef SPELL_ACTIONS[] = {
    {"ToolsSpellCheckMenu", "Tools", "Spell Chec&king", "", "&Tools", TActionPlace::MenuSubmenu, nullptr, nullptr,
     nullptr},
    {"ToolsSpellCheckActive", "Tools", "&Spellcheck Active", "", "&Tools", IN_SUBMENU, wxART_TICK_MARK,
     &M::ToolsSpellCheckActiveExecute, &M::ToolsSpellCheckActiveUpdate},
    {"ToolsSpellCheckComments", "Tools", "&Comments", "", "&Tools", IN_SUBMENU, nullptr,
     &M::ToolsSpellCheckScopeExecute<0>, &M::ToolsSpellCheckScopeUpdate<0>},
    {"ToolsSpellCheckStrings", "Tools", "S&trings", "", "&Tools", IN_SUBMENU, nullptr,
     &M::ToolsSpellCheckScopeExecute<1>, &M::ToolsSpellCheckScopeUpdate<1>},
    {"ToolsSpellCheckIdentifiers", "Tools", "&Identifiers", "", "&Tools", IN_SUBMENU, nullptr,
     &M::ToolsSpellCheckScopeExecute<2>, &M::ToolsSpellCheckScopeUpdate<2>},
    {"FormatCamelCaps", "Format", "&Camel Caps", "Ctrl+Alt+M", "F&ormat", MENU, nullptr, &M::FormatCamelCapsExecute,
     &M::FormatCamelCapsUpdate},
    {"-", "", "", "", "F&ormat", MENU, nullptr, nullptr, nullptr},
    {"FormatTextTransformsMenu", "Format", "&Text Transforms", "", "F&ormat", TActionPlace::MenuSubmenu, nullptr,
     nullptr, &M::FormatTextTransformsMenuUpdate},
};

const char* const SPELL_SCOPES[] = {"Comment", "String", "Identifier"};

// Command ids of the pop-up menus (they never reach the window's handlers).
enum {
    ID_SPELL_ADD = 1,
    ID_SPELL_SKIP,
    ID_COPY,
    ID_CUT,
    ID_PASTE,
    ID_SELECT_ALL,
    ID_SPELL_SUGGESTION = 100,  // + the suggestion's index
};

// The attribute name of a style of the control.
std::string_view AttributeNameOfStyle(const TSynCustomHighlighter* highlighter, int style) {
    if (highlighter == nullptr || style <= 0) return std::string_view();
    const int index = style >= 40 ? style - 9 : style - 1;
    const TSynHighlighterAttributes* attribute = highlighter->GetAttribute(index);
    return attribute != nullptr ? std::string_view(attribute->Name()) : std::string_view();
}

}  // namespace

void TfrmInkoraMain::AddSpellActions() { ActionList1->Add(SPELL_ACTIONS); }

TSynSpellCheck& TfrmInkoraMain::SpellChecker() { return m_dataModule.SynSpellCheck1; }

void TfrmInkoraMain::SetupSpellCheck(wxStyledTextCtrl* editor) {
    editor->IndicatorSetStyle(SPELL_INDICATOR, wxSTC_INDIC_SQUIGGLEPIXMAP);
    editor->IndicatorSetForeground(SPELL_INDICATOR, wxColour(220, 0, 0));
    // Our own menus instead of the control's.
    editor->UsePopUp(wxSTC_POPUP_NEVER);
    editor->Bind(wxEVT_CONTEXT_MENU, [this, editor](wxContextMenuEvent& event) {
        wxPoint where = event.GetPosition();
        where = where == wxDefaultPosition ? editor->PointFromPosition(editor->GetCurrentPos())
                                           : editor->ScreenToClient(where);
        ShowEditorPopup(editor, where);
    });
    // A scroll shows other lines; an edit (reported before the control
    // repaints, and also when it is not shown) changes them.
    editor->Bind(wxEVT_STC_UPDATEUI, [this, editor](wxStyledTextEvent& event) {
        event.Skip();
        if (editor == FSpellAttached) MarkMisspelledWordsLater();
    });
    editor->Bind(wxEVT_STC_MODIFIED, [this, editor](wxStyledTextEvent& event) {
        event.Skip();
        if (editor == FSpellAttached && (event.GetModificationType() & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT)))
            MarkMisspelledWordsLater();
    });
}

void TfrmInkoraMain::SetupSpellChecking() {
    TAction* submenu = ActionList1->Find("ToolsSpellCheckMenu");
    if (submenu != nullptr && submenu->Submenu != nullptr && submenu->Submenu->GetMenuItemCount() == 0) {
        for (const char* name : {"ToolsSpellCheckActive", "-", "ToolsSpellCheckComments", "ToolsSpellCheckStrings",
                                 "ToolsSpellCheckIdentifiers"}) {
            TAction* action = ActionList1->Find(name);
            if (action == nullptr) {
                submenu->Submenu->AppendSeparator();
                continue;
            }
            action->MenuItem = submenu->Submenu->AppendCheckItem(action->Id, ToWx(action->Def->Caption));
            action->ParentMenu = submenu->Submenu;
            action->MenuPosition = submenu->Submenu->GetMenuItemCount() - 1;
        }
    }
    // The system's English dictionary stands in until the user has one of his own.
    ProvideSystemDictionary(GetDataFolder() + "Dictionary", SYSTEM_HUNSPELL_FOLDER);
    // The camel-caps command's word list, when there is one.
    const std::string camelCaps = DataFilePath(DataFile::CamelCaps);
    if (kw::fileExists(camelCaps)) m_dataModule.CamelCapsCheck1.LoadFromFile(camelCaps);
}

void TfrmInkoraMain::ApplySpellCheckOptions() {
    // The checker stays detached: switching it on again is the user's command.
    DetachSpellChecker();
    if (ApplySpellCheckerOptions(SpellChecker(), m_dataModule.GenOptions, GetDataFolder())) {
        try {
            m_dataModule.GenOptions.SaveToFile();
        } catch (const std::exception& failure) {
            LogMessage(LOG_MAIN_FORM, std::string("ApplyOptions\r\n   Exception: ") + failure.what());
        }
    }
}

bool TfrmInkoraMain::SpellCheckAvailable() {
    return m_dataModule.GenOptions.SpellCheckerEnabled &&
           SpellChecker().DictionaryExists(m_dataModule.GenOptions.SpellCheckerLanguage) &&
           SpellChecker().IsDictionaryLoaded();
}

void TfrmInkoraMain::ToolsSpellCheckActiveExecute() {
    if (FSpellAttached != nullptr) {
        DetachSpellChecker();
        return;
    }
    FSpellAttached = FActiveEditor->Editor;
    MarkMisspelledWords();
}

void TfrmInkoraMain::ToolsSpellCheckActiveUpdate(TAction& action) {
    action.Enabled = SpellCheckAvailable();
    action.Checked = action.Enabled && FSpellAttached != nullptr;
}

void TfrmInkoraMain::ToolsSpellCheckScope(int scope) {
    SpellChecker().ToggleAttribute(SPELL_SCOPES[scope]);
    if (FSpellAttached != nullptr) MarkMisspelledWords();
}

void TfrmInkoraMain::ToolsSpellCheckScopeState(int scope, TAction& action) {
    action.Checked = SpellChecker().IsAttributeChecked(SPELL_SCOPES[scope]);
}

void TfrmInkoraMain::DetachSpellChecker() {
    wxStyledTextCtrl* editor = FSpellAttached;
    FSpellAttached = nullptr;
    if (editor == nullptr) return;
    editor->SetIndicatorCurrent(SPELL_INDICATOR);
    editor->IndicatorClearRange(0, editor->GetLength());
}

void TfrmInkoraMain::MarkMisspelledWordsLater() {
    if (FSpellMarkPending) return;
    FSpellMarkPending = true;
    CallAfter([this] {
        FSpellMarkPending = false;
        if (!FClosing) MarkMisspelledWords();
    });
}

void TfrmInkoraMain::MarkMisspelledWords() {
    wxStyledTextCtrl* editor = FSpellAttached;
    if (editor == nullptr) return;
    TSynEditStyler* styler = editor == FPrimaryEditor->Editor ? m_primaryStyler.get() : m_secondaryStyler.get();
    const TSynCustomHighlighter* highlighter = styler != nullptr ? styler->Highlighter() : nullptr;
    const bool allText = highlighter == nullptr || highlighter == m_dataModule.SynGeneralSyn1;

    const int first = editor->DocLineFromVisible(editor->GetFirstVisibleLine());
    const int last = std::min(editor->GetLineCount() - 1,
                              editor->DocLineFromVisible(editor->GetFirstVisibleLine() + editor->LinesOnScreen()));
    if (last < first) return;
    const int from = editor->PositionFromLine(first);
    const int to = editor->GetLineEndPosition(last);
    // The styles of the lines in view first: the words go by their tokens.
    if (styler != nullptr && !allText) styler->StyleTo(to);
    editor->SetIndicatorCurrent(SPELL_INDICATOR);
    editor->IndicatorClearRange(from, to - from);

    for (int line = first; line <= last; ++line) {
        const int start = editor->PositionFromLine(line);
        const int end = editor->GetLineEndPosition(line);
        if (end <= start) continue;
        wxCharBuffer raw = editor->GetTextRangeRaw(start, end);
        const std::string_view utf8(raw.data(), raw.length());
        const std::string bytes = kw::utf8ToCp1252(utf8);
        // Each byte's place in the control's UTF-8 text.
        std::vector<int> offsets(bytes.size() + 1);
        size_t at = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            offsets[i] = int(at);
            const unsigned char lead = (unsigned char)utf8[std::min(at, utf8.size() - 1)];
            at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        }
        offsets[bytes.size()] = int(utf8.size());
        auto attributeAt = [&](size_t i) -> std::string_view {
            if (allText) return "Text";
            return AttributeNameOfStyle(highlighter, editor->GetStyleAt(start + offsets[i]));
        };
        for (const TSpellWord& word : MisspelledWords(SpellChecker(), bytes, attributeAt)) {
            const int a = start + offsets[word.Start];
            const int b = start + offsets[word.Start + word.Length];
            editor->IndicatorFillRange(a, b - a);
        }
    }
}

std::vector<std::pair<int, int>> TfrmInkoraMain::MisspelledRanges(wxStyledTextCtrl* editor) const {
    std::vector<std::pair<int, int>> ranges;
    for (int at = 0; at < editor->GetLength();) {
        const int end = editor->IndicatorEnd(SPELL_INDICATOR, at);
        if (editor->IndicatorValueAt(SPELL_INDICATOR, at) != 0) ranges.emplace_back(at, end);
        if (end <= at) break;
        at = end;
    }
    return ranges;
}

// --- camel caps ------------------------------------------------------------------------------

void TfrmInkoraMain::FormatCamelCapsExecute() {
    const TCamelCapsDictionary& dictionary = m_dataModule.CamelCapsCheck1;
    if (!dictionary.IsOpen()) return;
    ConvertSelectionText([&dictionary](const std::string& bytes) { return CamelCapsText(bytes, dictionary); });
}

void TfrmInkoraMain::FormatCamelCapsUpdate(TAction& action) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    action.Enabled = !editor->GetReadOnly() && !editor->GetSelectionEmpty() && m_dataModule.CamelCapsCheck1.IsOpen();
}

// --- the pop-up menus --------------------------------------------------------------------------

std::string TfrmInkoraMain::SpellWordUnderTest(wxStyledTextCtrl* editor, const wxPoint& where) {
    if (editor->GetSelectionEmpty()) {
        // The word under the mouse becomes the selection.
        int position = editor->CharPositionFromPointClose(where.x, where.y);
        if (position < 0) position = editor->GetCurrentPos();
        const int start = editor->WordStartPosition(position, true);
        const int end = editor->WordEndPosition(position, true);
        if (end > start) editor->SetSelection(start, end);
    }
    // The control's copy ends in a NUL that its length counts.
    wxCharBuffer raw = editor->GetSelectedTextRaw();
    std::string word = kw::utf8ToCp1252(std::string_view(raw.data() != nullptr ? raw.data() : ""));
    const size_t a = word.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    return word.substr(a, word.find_last_not_of(" \t\r\n") - a + 1);
}

std::unique_ptr<wxMenu> TfrmInkoraMain::BuildSpellMenu(const std::vector<std::string>& suggestions) {
    auto menu = std::make_unique<wxMenu>();
    auto* matches = new wxMenu;
    for (size_t i = 0; i < suggestions.size(); ++i)
        matches->Append(ID_SPELL_SUGGESTION + int(i), ToWx(kw::cp1252ToUtf8(suggestions[i])));
    wxMenuItem* possible = menu->AppendSubMenu(matches, "Possible Matches");
    possible->Enable(!suggestions.empty());
    menu->AppendSeparator();
    menu->Append(ID_SPELL_ADD, "Add to user dictionary");
    menu->Append(ID_SPELL_SKIP, "Skip All");
    return menu;
}

void TfrmInkoraMain::SpellMenuChoice(wxStyledTextCtrl* editor, int id, const std::string& word,
                                     const std::vector<std::string>& suggestions) {
    if (id >= ID_SPELL_SUGGESTION && size_t(id - ID_SPELL_SUGGESTION) < suggestions.size()) {
        if (!editor->GetReadOnly()) {
            // The word at the caret becomes the suggestion.
            const int position = editor->GetSelectionStart();
            const int start = editor->WordStartPosition(position, true);
            const int end = editor->WordEndPosition(position, true);
            if (end > start) editor->SetSelection(start, end);
            const std::string text = kw::cp1252ToUtf8(suggestions[size_t(id - ID_SPELL_SUGGESTION)]);
            editor->ReplaceSelection(wxString::FromUTF8(text.data(), text.size()));
        }
    } else if (id == ID_SPELL_ADD) {
        if (!SpellChecker().AddToUserDictionary(word))
            MessageDlg("The word could not be saved in the user dictionary " + SpellChecker().UserDictionaryFile() + ".",
                       mtInformation, mbOK);
    } else if (id == ID_SPELL_SKIP) {
        SpellChecker().SkipAll(word);
    } else {
        return;
    }
    if (FSpellAttached != nullptr) MarkMisspelledWords();
}

std::unique_ptr<wxMenu> TfrmInkoraMain::BuildEditorMenu() {
    ActionList1->UpdateAll();
    auto menu = std::make_unique<wxMenu>();
    auto add = [this](wxMenu& to, const char* name, bool check = false) {
        TAction* action = ActionList1->Find(name);
        if (action == nullptr || !action->Visible) return;
        std::string caption = action->Caption.empty() ? std::string(action->Def->Caption) : action->Caption;
        wxMenuItem* item = to.Append(action->Id, ToWx(caption), wxEmptyString, check ? wxITEM_CHECK : wxITEM_NORMAL);
        item->Enable(action->Enabled);
        if (check) item->Check(action->Checked);
    };
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    add(*menu, "FileNew");
    add(*menu, "FileClose");
    menu->AppendSeparator();
    menu->Append(ID_COPY, "&Copy")->Enable(!editor->GetSelectionEmpty());
    menu->Append(ID_CUT, "Cu&t")->Enable(!editor->GetSelectionEmpty() && !editor->GetReadOnly());
    menu->Append(ID_PASTE, "&Paste")->Enable(editor->CanPaste());
    menu->AppendSeparator();
    menu->Append(ID_SELECT_ALL, "Select &All");
    menu->AppendSeparator();
    auto* convert = new wxMenu;
    add(*convert, "FormatLowercase");
    add(*convert, "FormatUppercase");
    add(*convert, "FormatCamelCaps");
    add(*convert, "FormatTitleCase");
    // The plug-ins' text transforms between their separators.
    convert->AppendSeparator();
    if (AppendPluginTransforms(*convert, false) > 0) convert->AppendSeparator();
    if (convert->GetMenuItemCount() > 0 && convert->FindItemByPosition(convert->GetMenuItemCount() - 1)->IsSeparator())
        convert->Destroy(convert->FindItemByPosition(convert->GetMenuItemCount() - 1));
    menu->AppendSubMenu(convert, "Co&nvert Case");
    auto* toggle = new wxMenu;
    auto* go = new wxMenu;
    for (int n = 0; n < 10; ++n) {
        add(*toggle, ("actSetBM" + std::to_string(n)).c_str());
        add(*go, ("actGoBM" + std::to_string(n)).c_str());
    }
    toggle->AppendSeparator();
    add(*toggle, "EditClearBookmarks");
    menu->AppendSubMenu(toggle, "&Toggle Bookmark");
    menu->AppendSubMenu(go, "&Goto Bookmark");
    add(*menu, "FileToggleReadOnly", true);
    return menu;
}

void TfrmInkoraMain::EditorMenuChoice(wxStyledTextCtrl* editor, int id) {
    switch (id) {
        case ID_COPY: editor->Copy(); return;
        case ID_CUT: editor->Cut(); return;
        case ID_PASTE: editor->Paste(); return;
        case ID_SELECT_ALL: editor->SelectAll(); return;
        default: break;
    }
    if (TAction* action = ActionList1->FindById(id)) {
        ActionList1->Execute(action->Name());
        return;
    }
    RunPluginMenuItem(id);
}

void TfrmInkoraMain::PrepareEditorPopup(wxStyledTextCtrl* editor, const wxPoint& where) {
    if (editor != FActiveEditor->Editor) {
        for (TEditorObject* pane : Panes())
            if (pane->Editor == editor) ActivateEditor(*pane);
    }
    // With the option, a right click outside the selection puts the caret where it is.
    if (m_options && m_options->EditorOptions.HasOption(eoRightMouseMovesCursor)) {
        const int position = editor->CharPositionFromPointClose(where.x, where.y);
        if (position >= 0 && (position < editor->GetSelectionStart() || position > editor->GetSelectionEnd()))
            editor->GotoPos(position);
    }
}

void TfrmInkoraMain::ShowEditorPopup(wxStyledTextCtrl* editor, const wxPoint& where) {
    PrepareEditorPopup(editor, where);
    if (FSpellAttached != nullptr && !SpellCheckAvailable()) DetachSpellChecker();
    if (FSpellAttached != nullptr) {
        const std::string word = SpellWordUnderTest(editor, where);
        if (!word.empty() && !SpellChecker().CheckWord(word)) {
            const std::vector<std::string> suggestions = SpellChecker().Suggestions(word);
            std::unique_ptr<wxMenu> menu = BuildSpellMenu(suggestions);
            const int chosen = editor->GetPopupMenuSelectionFromUser(*menu, where);
            SpellMenuChoice(editor, chosen, word, suggestions);
            return;
        }
    }
    std::unique_ptr<wxMenu> menu = BuildEditorMenu();
    const int chosen = editor->GetPopupMenuSelectionFromUser(*menu, where);
    if (chosen != wxID_NONE) EditorMenuChoice(editor, chosen);
}

}  // namespace inkora
