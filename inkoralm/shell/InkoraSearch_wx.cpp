#include "shell/InkoraSearch_wx.h"

#include "dialogs/FindInFilesThread.h"
#include "dialogs/SearchDialogs_wx.h"
#include "dialogs/SynEditHighlighter.h"
#include "dialogs/SynEditStyler_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwLibrary.h"
#include "shell/DockHandler_wx.h"
#include "shell/GeneralDataFiles.h"
#include "shell/InkoraActions_wx.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraUI.h"
#include "shell/MessageDlg_wx.h"
#include "shell/SearchResultsForm_wx.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/stc/stc.h>
#include <wx/choice.h>
#include <wx/utils.h>

namespace inkora {

namespace {

// The editing control as the search walk's text buffer: lines are the
// document's single-byte texts, columns their bytes.
class TEditorSearchBuffer : public TSynSearchBuffer {
public:
    explicit TEditorSearchBuffer(wxStyledTextCtrl* editor) : E(editor) {}
    int LineCount() const override { return E->GetLineCount(); }
    std::string LineUtf8(int index) const {
        int start = E->PositionFromLine(index), end = E->GetLineEndPosition(index);
        if (end <= start) return std::string();
        wxCharBuffer raw = E->GetTextRangeRaw(start, end);
        return std::string(raw.data(), size_t(end - start));
    }
    std::string Line(int index) const override { return kw::utf8ToCp1252(LineUtf8(index)); }
    TBufferCoord Coord(int position) const {
        int line = E->LineFromPosition(position);
        int offset = position - E->PositionFromLine(line);
        return {line, int(kw::byteOffsetOfUtf8(LineUtf8(line), size_t(offset)))};
    }
    int Position(TBufferCoord at) const {
        return E->PositionFromLine(at.Line) + int(kw::utf8OffsetOfByte(Line(at.Line), size_t(at.Char)));
    }
    TBufferCoord BlockBegin() const override { return Coord(E->GetSelectionStart()); }
    TBufferCoord BlockEnd() const override { return Coord(E->GetSelectionEnd()); }
    TBufferCoord Caret() const override { return Coord(E->GetCurrentPos()); }
    void Select(TBufferCoord begin, TBufferCoord end, TBufferCoord caret) override {
        int b = Position(begin), e = Position(end);
        if (caret == begin) {
            E->SetSelection(e, b);
        } else {
            E->SetSelection(b, e);
        }
    }
    void Replace(TBufferCoord begin, int length, const std::string& text) override {
        int b = Position(begin), e = Position({begin.Line, begin.Char + length});
        E->SetTargetRange(b, e);
        // Line breaks of a replacement become the document's own.
        std::string eol = E->GetEOLMode() == wxSTC_EOL_CRLF ? "\r\n" : E->GetEOLMode() == wxSTC_EOL_CR ? "\r" : "\n";
        std::string normal;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                normal += eol;
            } else {
                normal += text[i];
            }
        }
        std::string utf8 = kw::cp1252ToUtf8(normal);
        E->ReplaceTargetRaw(utf8.data(), int(utf8.size()));
    }
    wxStyledTextCtrl* E;
};

using M = TfrmInkoraMain;
using S = TSearchCommands;
constexpr TActionPlace MENU = TActionPlace::Menu;

const TActionDef SEARCH_ACTIONS[] = {
    {"SearchFind", "Search", "&Find...", "Ctrl+F", "&Search", MENU, wxART_FIND,
     &M::SearchExecute<&S::SearchFindExecute>, nullptr},
    {"SearchReplace", "Search", "&Replace...", "Ctrl+R", "&Search", MENU, wxART_FIND_AND_REPLACE,
     &M::SearchExecute<&S::SearchReplaceExecute>, nullptr},
    {"SearchFindNext", "Search", "Find &Next", "F3", "&Search", MENU, wxART_GO_DOWN,
     &M::SearchExecute<&S::SearchFindNextExecute>, &M::SearchUpdate<&S::SearchFindNextUpdate>},
    {"SearchFindPrevious", "Search", "Find &Previous", "Shift+F3", "&Search", MENU, wxART_GO_UP,
     &M::SearchExecute<&S::SearchFindPreviousExecute>, &M::SearchUpdate<&S::SearchFindNextUpdate>},
    {"SearchFindNextMatchingWord", "Search", "Find Next Matching Word", "Ctrl+Shift+Down", "&Search", MENU, nullptr,
     &M::SearchExecute<&S::SearchFindNextMatchingWordExecute>, nullptr},
    {"SearchFindPreviousMatchingWord", "Search", "Find Previous Matching Word", "Ctrl+Shift+Up", "&Search", MENU,
     nullptr, &M::SearchExecute<&S::SearchFindPreviousMatchingWordExecute>, nullptr},
    {"SearchCompoundSearch", "Search", "Compound &Search", "Ctrl+Shift+F", "&Search", MENU, nullptr,
     &M::SearchExecute<&S::SearchCompoundSearchExecute>, nullptr},
    {"SearchFindLangElements", "Search", "Find Language Elements", "", "&Search", MENU, nullptr,
     &M::SearchExecute<&S::SearchFindLangElementsExecute>, nullptr},
    {"-", "", "", "", "&Search", MENU, nullptr, nullptr, nullptr},
    {"SearchFindInFiles", "Search", "Find &In Files", "", "&Search", MENU, wxART_HARDDISK,
     &M::SearchExecute<&S::SearchFindInFilesExecute>, &M::SearchUpdate<&S::SearchFindInFilesUpdate>},
    {"SearchStopFIF", "Search", "Ca&ncel Find In Files", "", "&Search", MENU, wxART_STOP,
     &M::SearchExecute<&S::SearchStopFIFExecute>, &M::SearchUpdate<&S::SearchStopFIFUpdate>},
    {"actCancelFIF", "Search", "Cancel", "", "&Search", TActionPlace::None, nullptr,
     &M::SearchExecute<&S::SearchStopFIFExecute>, &M::SearchUpdate<&S::SearchStopFIFUpdate>},
    {"-", "", "", "", "&Search", MENU, nullptr, nullptr, nullptr},
    {"SearchBackJump", "Search", "Back Jump", "Ctrl+Alt+Left", "&Search", MENU, wxART_GO_BACK,
     &M::SearchExecute<&S::SearchBackJumpExecute>, &M::SearchUpdate<&S::SearchBackJumpUpdate>},
    {"SearchForwardJump", "Search", "Forward Jump", "Ctrl+Alt+Right", "&Search", MENU, wxART_GO_FORWARD,
     &M::SearchExecute<&S::SearchForwardJumpExecute>, &M::SearchUpdate<&S::SearchForwardJumpUpdate>},
    {"SearchGotoLineNumber", "Search", "&Goto Line Reference...", "Ctrl+G", "&Search", MENU, nullptr,
     &M::SearchExecute<&S::SearchGotoLineNumberExecute>, nullptr},
    {"-", "", "", "", "&Search", MENU, nullptr, nullptr, nullptr},
    {"SearchClearSearchResults", "Search", "&Clear Search Results", "", "&Search", MENU, nullptr,
     &M::SearchExecute<&S::SearchClearSearchResultsExecute>, &M::SearchUpdate<&S::SearchClearSearchResultsUpdate>},
    {"SearchClearAllSearchResults", "Search", "Clear &All Search Results", "", "&Search", MENU, nullptr,
     &M::SearchExecute<&S::SearchClearAllSearchResultsExecute>, nullptr},
    {"actJumptoSearchResultItem", "Search", "&Jump to item", "", "&Search", TActionPlace::None, nullptr,
     &M::SearchExecute<&S::actJumptoSearchResultItemExecute>, &M::SearchUpdate<&S::actJumptoSearchResultItemUpdate>},
    {"HelpRegExHelper", "Help", "Regular Expression Helper", "", "&Help", MENU, nullptr,
     &M::SearchExecute<&S::HelpRegExHelperExecute>, nullptr},
};

}  // namespace

// --- the main window's side ------------------------------------------------------------------

template <void (TSearchCommands::*F)()>
void TfrmInkoraMain::SearchExecute() {
    (FSearch.get()->*F)();
}

template <void (TSearchCommands::*F)(TAction&)>
void TfrmInkoraMain::SearchUpdate(TAction& action) {
    (FSearch.get()->*F)(action);
}

void TfrmInkoraMain::AddSearchActions() { ActionList1->Add(SEARCH_ACTIONS); }

const TActionDef* TSearchCommands::Actions(size_t& count) {
    count = std::size(SEARCH_ACTIONS);
    return SEARCH_ACTIONS;
}

// --- set-up ------------------------------------------------------------------------------

TSearchCommands::TSearchCommands(TfrmInkoraMain& main) : m_main(main) {
    ResetSearchOptions();
    ShowMessage = [](const std::string& text, bool error) { MessageDlg(text, error ? mtError : mtInformation, mbOK); };
}

TSearchCommands::~TSearchCommands() {
    // The results window outlives this object in the window tree: its
    // find-in-files thread ends now, while the result sets still exist.
    if (m_results != nullptr) m_results->ShutDown();
    if (m_regexHelper != nullptr) m_regexHelper->Reference = nullptr;
}

void TSearchCommands::ResetSearchOptions() {
    FSearchBackwards = FSearchCaseSensitive = FSearchFromCursor = false;
    FSearchWholeWords = FSearchRegEx = FSearchFindAll = FSearchNewResultTab = false;
    FReplacePrompt = FReplaceAll = FReplaceRegEx = false;
    FSearchScope = 1;
    try {
        FSearchHistory = GetSearchHistory();
        FReplaceHistory = GetReplaceHistory();
        FFIFPathHistory = GetFIFPathHistory();
        FFIFFileTypeHistory = GetFIFFileTypeHistory();
    } catch (const kw::Exception&) {
        // A history file that cannot be read leaves the lists empty.
    }
}

TfrmSearchResults* TSearchCommands::CreateResultsWindow(wxWindow* host) {
    m_results = new TfrmSearchResults(host, SearchResults);
    m_results->OnJumpToHit = [this](const THitFields& hit, bool compound) { return JumpToHit(hit, compound); };
    m_results->OnError = [this](const std::string& message) { ShowMessage(message, true); };
    m_results->OnCommand = [this](const std::string& name) { m_main.ActionList().Execute(name); };
    m_results->ClearResults(true);
    return m_results;
}

void TSearchCommands::ShowResultsWindow() {
    TDockHandler& dock = m_main.DockHandler();
    if (!dock.IsShown(TfrmSearchResults::NAME)) dock.SetShown(TfrmSearchResults::NAME, true);
}

int TSearchCommands::NewResultSet(const std::string& caption, bool newSet, const std::string& criteria) {
    ShowResultsWindow();
    return m_results->NewResultSet(caption, newSet, criteria);
}

void TSearchCommands::AttachEditor(wxStyledTextCtrl* editor) {
    // The documents exist once the set-up has run; the idle pass hands them over.
    m_plugins.push_back(std::make_unique<TSearchResultPlugin>(&SearchResults, nullptr));
    editor->SetClientData(m_plugins.back().get());
    editor->Bind(wxEVT_STC_MODIFIED, &TSearchCommands::OnEditorModified, this);
}

void TSearchCommands::OnEditorModified(wxStyledTextEvent& event) {
    event.Skip();
    int added = event.GetLinesAdded();
    if (added == 0) return;
    auto* editor = dynamic_cast<wxStyledTextCtrl*>(event.GetEventObject());
    auto* plugin = editor != nullptr ? static_cast<TSearchResultPlugin*>(editor->GetClientData()) : nullptr;
    if (plugin == nullptr) return;
    // The first 1-based line that moves: the change's own line moves when the
    // change began at its start.
    int position = event.GetPosition();
    int line = editor->LineFromPosition(position);
    int firstLine = line + (position == editor->PositionFromLine(line) ? 1 : 2);
    if (added > 0) {
        plugin->LinesInserted(firstLine, added);
    } else {
        plugin->LinesDeleted(firstLine, -added);
    }
}

void TSearchCommands::Idle() {
    bool moved = false;
    for (auto& plugin : m_plugins) {
        if (plugin->PendingCount() > 0) {
            plugin->Documents = &m_main.Documents();
            plugin->ApplyPendingUpdate();
            moved = true;
        }
    }
    if (moved && m_results != nullptr) m_results->RefreshResultTree(true, true);
}

// --- helpers -------------------------------------------------------------------------------

wxStyledTextCtrl* TSearchCommands::Editor() const { return m_main.ActiveEditor().Editor; }

std::string TSearchCommands::ActiveFileName() const {
    TInkoraEditorCollectionItem* document = m_main.GetActiveDocument();
    return document != nullptr ? document->FileName : std::string();
}

TJumpPlace TSearchCommands::CurrentPlace() const {
    wxStyledTextCtrl* editor = Editor();
    TEditorSearchBuffer buffer(editor);
    TBufferCoord caret = buffer.Caret();
    return {ActiveFileName(), editor->GetFirstVisibleLine() + 1, caret.Line + 1, caret.Char + 1};
}

std::string TSearchCommands::ProposedSearchText(bool* oneLineSelection) const {
    wxStyledTextCtrl* editor = Editor();
    TEditorSearchBuffer buffer(editor);
    TBufferCoord begin = buffer.BlockBegin(), end = buffer.BlockEnd();
    *oneLineSelection = begin.Line == end.Line && begin.Char != end.Char;
    if (*oneLineSelection) return buffer.Line(begin.Line).substr(size_t(begin.Char), size_t(end.Char - begin.Char));
    int position = editor->GetCurrentPos();
    int start = editor->WordStartPosition(position, true), stop = editor->WordEndPosition(position, true);
    std::string word = stop > start ? kw::utf8ToCp1252(std::string(editor->GetTextRangeRaw(start, stop).data(),
                                                                   size_t(stop - start)))
                                    : std::string();
    size_t first = word.find_first_not_of(" \t");
    word = first == std::string::npos ? std::string() : word.substr(first, word.find_last_not_of(" \t") - first + 1);
    return word.empty() ? FSearchText : word;
}

// --- find and replace ----------------------------------------------------------------------

void TSearchCommands::ShowSearchDialog(bool replace) {
    std::unique_ptr<TTextSearchDialog> dialog(replace ? new TTextReplaceDialog(&m_main) : new TTextSearchDialog(&m_main));
    auto* replaceDialog = dynamic_cast<TTextReplaceDialog*>(dialog.get());
    dialog->SetSearchBackwards(FSearchBackwards);
    dialog->SetSearchCaseSensitive(FSearchCaseSensitive);
    dialog->SetSearchFromCursor(FSearchFromCursor);
    dialog->SetSearchScope(FSearchScope);
    dialog->SetSearchRegularExpression(FSearchRegEx);
    dialog->SetSearchWholeWords(FSearchWholeWords);
    dialog->SetSearchFindAll(FSearchFindAll);
    dialog->SetNewResultTab(FSearchNewResultTab);
    bool oneLine = false;
    std::string proposed = ProposedSearchText(&oneLine);
    if (oneLine) {
        // A one-line selection is what to look for, searched in itself.
        dialog->SetSearchScope(0);
        dialog->SetSearchFromCursor(false);
    } else if (replace) {
        dialog->SetSearchScope(1);
    }
    dialog->SetSearchText(proposed);
    dialog->SetSearchTextHistory(FSearchHistory);
    if (replaceDialog != nullptr) {
        replaceDialog->SetPromptOnReplace(FReplacePrompt);
        replaceDialog->SetReplaceText(FReplaceText);
        replaceDialog->SetReplaceTextHistory(FReplaceHistory);
        replaceDialog->SetReplaceRegEx(FReplaceRegEx);
    }
    int answer;
    {
        TModalDialogScope scope(replace ? "Replace text" : "Search Text", "");
        answer = dialog->ShowModal();
    }
    if (answer != wxID_OK) return;
    FSearchBackwards = dialog->SearchBackwards();
    FSearchCaseSensitive = dialog->SearchCaseSensitive();
    FSearchFromCursor = dialog->SearchFromCursor();
    FSearchScope = dialog->SearchScope();
    FSearchRegEx = dialog->SearchRegularExpression();
    FSearchWholeWords = dialog->SearchWholeWords();
    FSearchFindAll = dialog->SearchFindAll();
    FSearchNewResultTab = dialog->NewResultTab();
    FSearchText = dialog->SearchText();
    FSearchHistory = dialog->SearchTextHistory();
    SetSearchHistory(FSearchHistory);
    if (replaceDialog != nullptr) {
        FReplacePrompt = replaceDialog->PromptOnReplace();
        FReplaceAll = FSearchFindAll;
        FReplaceText = replaceDialog->ReplaceText();
        FReplaceHistory = replaceDialog->ReplaceTextHistory();
        FReplaceRegEx = replaceDialog->ReplaceRegEx();
        SetReplaceHistory(FReplaceHistory);
    } else {
        FReplaceAll = false;
    }
    int resultSet = -1;
    if (FSearchScope == 2) {
        if (!replace) resultSet = NewResultSet("Open Documents", FSearchNewResultTab, FSearchText);
        int active = m_main.IndexOfDocument(m_main.GetActiveDocument());
        struct Restore {
            TfrmInkoraMain& main;
            int index;
            ~Restore() {
                if (index >= 0 && index < main.Documents().Count()) main.ShowDocument(true, index, false);
            }
        } restore{m_main, active};
        for (int i = 0; i < m_main.Documents().Count(); ++i) {
            m_main.ShowDocument(true, i, replace && FReplacePrompt);
            ExecuteFind(replace, FSearchBackwards, false, resultSet);
        }
    } else {
        if (FSearchFindAll && !replace) resultSet = NewResultSet(ActiveFileName(), FSearchNewResultTab, FSearchText);
        else if (!FSearchFindAll) resultSet = 0;
        ExecuteFind(replace, FSearchBackwards, false, resultSet);
        FSearchScope = 1;
    }
    if (FSearchFindAll && resultSet >= 0 && !replace) m_results->SelectResultSet(resultSet);
}

int TSearchCommands::ExecuteFind(bool replace, bool backwards, bool continued, int resultSet) {
    wxStyledTextCtrl* editor = Editor();
    TEditorSearchBuffer buffer(editor);
    TSynSearchOptions options = 0;
    std::string replacement = FReplaceText;
    if (replace) {
        options |= searchOption(ssoReplace);
        if (FReplacePrompt) options |= searchOption(ssoPrompt);
        if (FReplaceAll) options |= searchOption(ssoReplaceAll);
        if (FReplaceRegEx) replacement = PrepareRegexReplacement(FReplaceText);
    }
    if (backwards) options |= searchOption(ssoBackwards);
    if (FSearchCaseSensitive) options |= searchOption(ssoMatchCase);
    if (!FSearchFromCursor && !continued) options |= searchOption(ssoEntireScope);
    if (FSearchScope == 0) options |= searchOption(ssoSelectedOnly);
    if (FSearchWholeWords) options |= searchOption(ssoWholeWord);
    TSynEditSearchCustom& engine = FSearchRegEx ? static_cast<TSynEditSearchCustom&>(SynEditRegexSearch1)
                                                : static_cast<TSynEditSearchCustom&>(SynEditSearch1);
    auto prompt = [this, editor](TBufferCoord at, const std::string& found) {
        TConfirmReplaceDialog* confirm = ConfirmReplaceDialog(&m_main);
        m_confirmShown = true;
        editor->EnsureCaretVisible();
        wxRect rect = editor->GetScreenRect();
        int position = editor->GetSelectionStart();
        wxPoint point = editor->ClientToScreen(editor->PointFromPosition(position));
        int height = editor->TextHeight(at.Line);
        confirm->PrepareShow(rect.GetLeft(), rect.GetTop(), rect.GetRight(), rect.GetBottom(), point.x, found,
                             point.y + height, point.y);
        TModalDialogScope scope("Confirm replace", ConfirmReplaceText(found));
        switch (confirm->ShowModal()) {
            case wxID_YES: return TReplaceAnswer::Replace;
            case wxID_NO: return TReplaceAnswer::Skip;
            case wxID_YESTOALL: return TReplaceAnswer::ReplaceAll;
            default: return TReplaceAnswer::Cancel;
        }
    };
    int found = 0;
    try {
        if (!FSearchFindAll || replace) {
            // One undo step for a whole replace run.
            struct UndoGroup {
                wxStyledTextCtrl* e;
                explicit UndoGroup(wxStyledTextCtrl* editor) : e(editor) { e->BeginUndoAction(); }
                ~UndoGroup() { e->EndUndoAction(); }
            } group(editor);
            found = SearchReplace(buffer, engine, FSearchText, replacement, options, prompt);
            if (found == 0 && !replace) {
                wxBell();
                int anchor = backwards ? editor->GetSelectionStart() : editor->GetSelectionEnd();
                editor->SetSelection(anchor, anchor);
            } else if (found > 0) {
                editor->EnsureCaretVisible();
            }
        } else {
            // Every hit of the range, listed.
            int topLine = editor->GetFirstVisibleLine();
            int caret = editor->GetCurrentPos();
            TBufferCoord from{0, 0}, to{buffer.LineCount() - 1, int(buffer.Line(buffer.LineCount() - 1).size())};
            if (FSearchScope == 0) {
                from = buffer.BlockBegin();
                to = buffer.BlockEnd();
            }
            engine.SetPattern(FSearchText);
            engine.SetOptions(options);
            std::string fileName = ActiveFileName();
            m_results->BeginResultsUpdate();
            for (int line = from.Line; line <= to.Line; ++line) {
                std::string text = buffer.Line(line);
                int n = engine.FindAll(text);
                for (int i = 0; i < n; ++i) {
                    int column = engine.GetResult(i) - 1, length = engine.GetLength(i);
                    if (line == from.Line && column < from.Char) continue;
                    if (line == to.Line && column + length > to.Char) break;
                    AddSearchResult(resultSet, MakeHitLine(fileName, line + 1, column + 1, length, text));
                    ++found;
                }
            }
            m_results->EndResultsUpdate();
            editor->SetFirstVisibleLine(topLine);
            editor->GotoPos(caret);
        }
    } catch (const kw::Exception& failure) {
        ShowMessage(failure.what(), true);
    }
    m_results->RefreshResultTree(false, false);
    if (m_confirmShown) {
        m_confirmShown = false;
        FreeConfirmReplaceDialog();
    }
    return found;
}

void TSearchCommands::AddSearchResult(int resultSet, const std::string& hitLine) {
    if (m_results != nullptr) m_results->AddResult(resultSet, hitLine);
}

void TSearchCommands::SearchFindNextExecute() { ExecuteFind(false, FSearchBackwards, true, 0); }
void TSearchCommands::SearchFindPreviousExecute() { ExecuteFind(false, !FSearchBackwards, true, 0); }
void TSearchCommands::SearchFindNextUpdate(TAction& action) { action.Enabled = !FSearchText.empty(); }

void TSearchCommands::FindMatchingWord(bool backward) {
    wxStyledTextCtrl* editor = Editor();
    int position = editor->GetCurrentPos();
    int start = editor->WordStartPosition(position, true), stop = editor->WordEndPosition(position, true);
    if (stop <= start) {
        wxBell();
        return;
    }
    TEditorSearchBuffer buffer(editor);
    editor->SetSelection(start, stop);
    TBufferCoord begin = buffer.BlockBegin(), end = buffer.BlockEnd();
    std::string word = buffer.Line(begin.Line).substr(size_t(begin.Char), size_t(end.Char - begin.Char));
    if (backward) {
        editor->SetSelection(start, start);
    } else {
        editor->SetSelection(stop, stop);
    }
    TSynSearchOptions options = searchOption(ssoWholeWord) | (backward ? searchOption(ssoBackwards) : 0);
    TSynEditSearchCustom& engine = FSearchRegEx ? static_cast<TSynEditSearchCustom&>(SynEditRegexSearch1)
                                                : static_cast<TSynEditSearchCustom&>(SynEditSearch1);
    std::string pattern = FSearchRegEx ? EscapeRegexText(word) : word;
    if (SearchReplace(buffer, engine, pattern, "", options) == 0) wxBell();
    editor->EnsureCaretVisible();
}

// --- compound search -----------------------------------------------------------------------

void TSearchCommands::SearchCompoundSearchExecute() {
    TfrmFuzzyFind dialog(&m_main);
    int answer;
    {
        TModalDialogScope scope("Inkora Compound Search", "");
        answer = dialog.ShowModal();
    }
    if (answer != wxID_OK) return;
    CompoundSearch(dialog.Search(), dialog.cbxNewResultTab->GetValue());
}

void TSearchCommands::CompoundSearch(const TCompoundSearch& search, bool newTab) {
    int set = NewResultSet("Compound Search", newTab, CompoundCriteria(search));
    TEditorSearchBuffer buffer(Editor());
    std::vector<std::string> lines;
    for (int i = 0; i < buffer.LineCount(); ++i) lines.push_back(buffer.Line(i));
    bool lumora = m_main.IsLumoraDocument(m_main.GetActiveDocument());
    std::string fileName = ActiveFileName();
    m_results->BeginResultsUpdate();
    for (const TCompoundHit& hit : CompoundSearchLines(lines, lumora, search))
        AddSearchResult(set, MakeHitLine(fileName, hit.Line, hit.Column, 0, hit.Text));
    m_results->EndResultsUpdate();
    m_results->SelectResultSet(set);
}

// --- language elements ---------------------------------------------------------------------

void TSearchCommands::SearchFindLangElementsExecute() {
    TSynCustomHighlighter* highlighter = m_main.Styler() != nullptr ? m_main.Styler()->Highlighter() : nullptr;
    if (highlighter == nullptr) return;
    TfrmFindElements dialog(&m_main);
    for (int i = 0; i < highlighter->GetAttribCount(); ++i)
        dialog.ComboBox1->Append(ToWx(highlighter->GetAttribute(i)->Name()));
    int answer;
    {
        TModalDialogScope scope("Find Language Elements", "");
        answer = dialog.ShowModal();
    }
    if (answer != wxID_OK || dialog.ComboBox1->GetSelection() == wxNOT_FOUND) return;
    std::string kind = FromWx(dialog.ComboBox1->GetStringSelection());
    wxString typed = dialog.Edit1->GetValue();
    std::string text = FromWx(typed.Trim(true).Trim(false));
    std::string criteria = "[" + kind + "]" + (text.empty() ? std::string() : " - " + text);
    int set = NewResultSet(ActiveFileName(), dialog.CheckBox2->GetValue(), criteria);
    FindElements(kind, set, text);
}

void TSearchCommands::FindElements(const std::string& kind, int resultSet, const std::string& text) {
    TSynCustomHighlighter* source = m_main.Styler() != nullptr ? m_main.Styler()->Highlighter() : nullptr;
    if (source == nullptr) return;
    // A highlighter of its own, so the pane's scan state is left alone.
    std::unique_ptr<TSynCustomHighlighter> fresh;
    for (const THighlighterClass& entry : GetPlaceableHighlighters()) {
        if (entry.languageName == source->GetLanguageName()) {
            fresh = entry.create();
            fresh->Assign(*source);
            break;
        }
    }
    TSynCustomHighlighter& highlighter = fresh ? *fresh : *source;
    wxBusyCursor busy;
    TEditorSearchBuffer buffer(Editor());
    std::vector<std::string> lines;
    for (int i = 0; i < buffer.LineCount(); ++i) lines.push_back(buffer.Line(i));
    std::string fileName = ActiveFileName();
    m_results->BeginResultsUpdate();
    for (const TElementHit& hit : inkora::FindElements(highlighter, lines, kind, text))
        AddSearchResult(resultSet, MakeHitLine(fileName, hit.Line, hit.Column, hit.Length, lines[size_t(hit.Line - 1)]));
    m_results->EndResultsUpdate();
    m_results->SelectResultSet(resultSet);
}

// --- find in files -------------------------------------------------------------------------

void TSearchCommands::SearchFindInFilesExecute() {
    TfrmFindInFiles dialog(&m_main);
    dialog.SetSearchOptions(FFIFOptions);
    bool oneLine = false;
    dialog.SetTextToFind(ProposedSearchText(&oneLine));
    dialog.SetSearchPath(FFIFPath);
    dialog.SetFileTypes(FFIFFileTypes);
    dialog.SetTextHistory(FSearchHistory);
    dialog.SetPathHistory(FFIFPathHistory);
    dialog.SetFileTypesHistory(FFIFFileTypeHistory);
    int answer;
    {
        TModalDialogScope scope("Find In Files", "");
        answer = dialog.ShowModal();
    }
    if (answer != wxID_OK) return;
    FFIFOptions = dialog.SearchOptions();
    FFIFPath = dialog.SearchPath();
    FFIFFileTypes = dialog.FileTypes();
    FSearchHistory = dialog.TextHistory();
    FFIFPathHistory = dialog.PathHistory();
    FFIFFileTypeHistory = dialog.FileTypesHistory();
    SetSearchHistory(FSearchHistory);
    SetFIFPathHistory(FFIFPathHistory);
    SetFIFFileTypeHistory(FFIFFileTypeHistory);
    StartFindInFiles(dialog.TextToFind(), dialog.cbxNewResultTab->GetValue());
}

void TSearchCommands::StartFindInFiles(const std::string& text, bool newTab) {
    int set = NewResultSet("Find in Files", newTab, text);
    TFindThreadData data;
    data.Options = FFIFOptions;
    data.TextToFind = text;
    data.Folder = FFIFPath;
    data.FileMasks = FFIFFileTypes;
    for (char& c : data.FileMasks)
        if (c == ',') c = ';';
    m_results->StartFindInFiles(data, set);
}

void TSearchCommands::SearchFindInFilesUpdate(TAction& action) { action.Enabled = !m_results->FindInFilesRunning(); }
void TSearchCommands::SearchStopFIFExecute() { m_results->StopFindInFiles(); }
void TSearchCommands::SearchStopFIFUpdate(TAction& action) { action.Enabled = m_results->FindInFilesRunning(); }

// --- jumps -----------------------------------------------------------------------------------

void TSearchCommands::PushJump(bool toBackList) { Jumps.PushJump(toBackList, CurrentPlace()); }

void TSearchCommands::StepJumpHistory(bool back) {
    TJumpPlace here = CurrentPlace();
    std::optional<TJumpPlace> target = Jumps.StepJumpHistory(back, here, [this](const std::string& file) {
        return m_main.Documents().IndexOfFile(file) >= 0;
    });
    if (!target) return;
    int index = m_main.Documents().IndexOfFile(target->FileName);
    if (m_main.GetActiveDocument() != m_main.Documents().GetItem(index)) m_main.ShowDocument(true, index, false);
    wxStyledTextCtrl* editor = Editor();
    editor->SetFirstVisibleLine(std::max(target->TopLine - 1, 0));
    TEditorSearchBuffer buffer(editor);
    int line = std::min(std::max(target->CaretLine - 1, 0), buffer.LineCount() - 1);
    int column = std::min(std::max(target->CaretColumn - 1, 0), int(buffer.Line(line).size()));
    int position = buffer.Position({line, column});
    editor->SetSelection(position, position);
}

void TSearchCommands::SearchBackJumpExecute() {
    Jumps.FJumping = true;
    StepJumpHistory(true);
    Jumps.FJumping = false;
}
void TSearchCommands::SearchForwardJumpExecute() {
    Jumps.FJumping = true;
    StepJumpHistory(false);
    Jumps.FJumping = false;
}
void TSearchCommands::SearchBackJumpUpdate(TAction& action) { action.Enabled = !Jumps.FJumpBackList.empty(); }
void TSearchCommands::SearchForwardJumpUpdate(TAction& action) { action.Enabled = !Jumps.FJumpForwardList.empty(); }

void TSearchCommands::GotoReference(const std::string& reference, const std::string& label, const std::string& text) {
    wxStyledTextCtrl* editor = Editor();
    editor->Freeze();
    struct Thaw {
        wxStyledTextCtrl* e;
        ~Thaw() { e->Thaw(); }
    } thaw{editor};
    PushJump(true);
    TEditorSearchBuffer buffer(editor);
    auto collapse = [&](bool toStart) {
        int position = toStart ? editor->GetSelectionStart() : editor->GetSelectionEnd();
        editor->SetSelection(position, position);
    };
    SearchReplace(buffer, SynEditRegexSearch1, GotoReferencePattern(reference), "",
                  searchOption(ssoWholeWord) | searchOption(ssoEntireScope));
    collapse(true);
    if (!label.empty()) {
        SearchReplace(buffer, SynEditRegexSearch1, EscapeRegexText(label), "", searchOption(ssoWholeWord));
        collapse(true);
    } else if (!text.empty()) {
        SearchReplace(buffer, SynEditSearch1, text, "", 0);
        collapse(true);
    }
    editor->EnsureCaretVisible();
    editor->SetFocus();
}

void TSearchCommands::SearchGotoLineNumberExecute() {
    TfrmGotoLineReference dialog(&m_main);
    int answer;
    {
        TModalDialogScope scope("Goto Line Reference", "");
        answer = dialog.ShowModal();
    }
    if (answer != wxID_OK) return;
    GotoLineReference(FromWx(dialog.Edit1->GetValue()));
}

void TSearchCommands::GotoLineReference(const std::string& text) {
    if (m_main.IsLumoraDocument(m_main.GetActiveDocument())) {
        // A program line number, or a name searched as a whole word.
        GotoReference(text, "", "");
        return;
    }
    wxStyledTextCtrl* editor = Editor();
    std::string message;
    std::optional<int> line = ParseGotoLine(text, editor->GetLineCount(), &message);
    if (!line) {
        ShowMessage(message, false);
        return;
    }
    PushJump(true);
    editor->GotoLine(*line - 1);
    editor->EnsureCaretVisible();
}

// --- the results window's commands ---------------------------------------------------------

void TSearchCommands::SearchClearSearchResultsExecute() { m_results->ClearResults(false); }
void TSearchCommands::SearchClearSearchResultsUpdate(TAction& action) {
    action.Enabled = SearchResults.CurrentSet != nullptr;
}
void TSearchCommands::SearchClearAllSearchResultsExecute() { m_results->ClearResults(true); }
void TSearchCommands::actJumptoSearchResultItemExecute() { m_results->JumpToSelectedResult(); }
void TSearchCommands::actJumptoSearchResultItemUpdate(TAction& action) {
    action.Enabled = m_results->HasSelectedResult() && !m_results->SelectedIsFileRow();
}

bool TSearchCommands::JumpToHit(const THitFields& hit, bool compoundSearch) {
    std::string fileName = kw::ExpandFileName(hit.FileName);
    if (ActiveFileName() != fileName) {
        int index = m_main.Documents().IndexOfFile(fileName);
        if (index >= 0) {
            m_main.ShowDocument(true, index, false);
        } else {
            try {
                m_main.OpenFiles(fileName, false);
            } catch (const kw::Exception&) {
                return false;
            }
        }
    }
    if (ActiveFileName() != fileName) return false;
    wxStyledTextCtrl* editor = Editor();
    TEditorSearchBuffer buffer(editor);
    int column = std::max(hit.Column, 1);
    if (compoundSearch && m_main.IsLumoraDocument(m_main.GetActiveDocument())) {
        GotoReference(std::to_string(hit.Line), "", "");
        TBufferCoord caret = buffer.Caret();
        caret.Char = std::min(column - 1, int(buffer.Line(caret.Line).size()));
        int position = buffer.Position(caret);
        editor->SetSelection(position, position);
    } else if (hit.Line >= 0) {
        PushJump(true);
        int line = std::min(std::max(hit.Line - 1, 0), buffer.LineCount() - 1);
        int position = buffer.Position({line, std::min(column - 1, int(buffer.Line(line).size()))});
        editor->SetSelection(position, position);
    }
    TBufferCoord caret = buffer.Caret();
    int end = buffer.Position({caret.Line, std::min(caret.Char + std::max(hit.Length, 0),
                                                   int(buffer.Line(caret.Line).size()))});
    editor->SetSelection(editor->GetCurrentPos(), end);
    editor->EnsureCaretVisible();
    editor->SetFocus();
    return true;
}

// --- the regular-expression helper -------------------------------------------------------------

void TSearchCommands::HelpRegExHelperExecute() {
    if (m_regexHelper == nullptr) {
        m_regexHelper = new TfrmRegExHelper(&m_main);
        m_regexHelper->Reference = &m_regexHelper;
    }
    m_regexHelper->Show();
    m_regexHelper->Raise();
}

}  // namespace inkora
