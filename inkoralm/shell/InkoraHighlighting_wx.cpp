// The main window's use of the highlighter registry of the general data
// module: which highlighter a file gets, the dialogs' filters, the
// highlighter of the pane (through its styler), the user's Lumora words, the
// same-identifier word under the caret, and the coloured lines of the
// exporters.
#include "dialogs/SynEditStyler_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwFiles.h"
#include "kw/kwSpeedBtns_wx.h"
#include "kw/kwStrings.h"
#include "shell/InkoraFileCommands.h"
#include "shell/InkoraActions_wx.h"
#include "shell/InkoraEditorCollection.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraText_wx.h"
#include "shell/LoggerUnit.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <cstring>

namespace inkora {

TSynCustomHighlighter* TfrmInkoraMain::HighlighterForFile(const std::string& fileName) const {
    return m_dataModule.GetHighlighterForExtension(ExtractFileExt(fileName));
}

TSynCustomHighlighter* TfrmInkoraMain::HighlighterByIndex(int index) const {
    return m_dataModule.GetHighlighter(index);
}

int TfrmInkoraMain::HighlighterIndex(const TSynCustomHighlighter* highlighter) const {
    return highlighter == nullptr ? -1 : m_dataModule.IndexOfHighlighter(highlighter);
}

int TfrmInkoraMain::HighlighterIndexForFile(const std::string& fileName) const {
    return m_dataModule.FindHighlighterForFile(ExtractFileExt(fileName));
}

int TfrmInkoraMain::HighlighterCount() const { return m_dataModule.GetHighlighterCount(); }

int TfrmInkoraMain::IndexOfLanguage(const std::string& name) const { return m_dataModule.IndexOfLanguage(name); }

std::string TfrmInkoraMain::SortedLanguageList() const { return m_dataModule.GetSortedLanguageList(); }

std::string TfrmInkoraMain::HighlighterKey(int index) const { return m_dataModule.GetHighlighterKey(index); }

std::string TfrmInkoraMain::HighlighterFilterName(int index) const {
    return m_dataModule.GetHighlighterFilterName(index);
}

std::string TfrmInkoraMain::FileFilter() const { return m_dataModule.GetFileFilter("|"); }

std::string TfrmInkoraMain::FileFilterOf(int index) const {
    if (index < 0 || index >= HighlighterCount()) return FileFilter();
    return m_dataModule.GetHighlighterFilterName(index) + "|" + m_dataModule.GetHighlighterMasks(index);
}

std::string TfrmInkoraMain::LanguageOf(const TInkoraEditorCollectionItem* document) const {
    if (document == nullptr) return std::string();
    int index = HighlighterIndex(document->Highlighter);
    return index < 0 ? std::string("Text") : m_dataModule.GetLanguageName(index);
}

bool TfrmInkoraMain::IsLumoraDocument(const TInkoraEditorCollectionItem* document) const {
    return document != nullptr && document->Highlighter != nullptr &&
           document->Highlighter == m_dataModule.SynLumoraSyn1;
}

void TfrmInkoraMain::LoadLumoraUserWords() {
    std::string fileName = DataFilePath(DataFile::LMKeywords);
    if (!kw::fileExists(fileName) || m_dataModule.SynLumoraSyn1 == nullptr) return;
    try {
        std::string content;
        if (int error = kw::readWholeFile(fileName, content); error != 0) {
            LogMessage(LOG_MAIN_FORM, "LoadLumoraUserWords\r\n   Exception: " + fileName + ": " + std::strerror(error));
            return;
        }
        kw::TStringList words;
        words.SetText(kw::upperCase(content));
        std::vector<std::string> list;
        for (int i = 0; i < words.Count(); ++i) list.push_back(words[i]);
        m_dataModule.SynLumoraSyn1->AddUserWords(list);
    } catch (const std::exception& failure) {
        LogMessage(LOG_MAIN_FORM, std::string("LoadLumoraUserWords\r\n   Exception: ") + failure.what());
    }
}

void TfrmInkoraMain::AttachHighlighter(TInkoraEditorCollectionItem* document) {
    if (!m_styler) return;
    TSynCustomHighlighter* highlighter =
        document != nullptr && document->Highlighter != nullptr ? document->Highlighter
                                                                : m_dataModule.GetDefaultHighlighter();
    // The styler's line ranges belong to the document it styled last: a
    // document put into the pane is styled from its first line again.
    m_styler->SetHighlighter(highlighter);
}

std::vector<std::string> TfrmInkoraMain::HighlighterLanguages() const {
    std::vector<std::string> languages;
    const std::string list = m_dataModule.GetSortedLanguageList();
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find_first_of("\r\n", start);
        if (end == std::string::npos) end = list.size();
        if (end > start) languages.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return languages;
}

namespace {
constexpr int HIGHLIGHTER_MENU_IDS = 256;  // "Default" and the language names
}  // namespace

void TfrmInkoraMain::RebuildHighlighterMenu() {
    TAction* action = ActionList1->Find("ViewHighlighter");
    if (action == nullptr || action->Submenu == nullptr) return;
    wxMenu& menu = *action->Submenu;
    if (m_highlighterMenuBase == 0) {
        m_highlighterMenuBase = wxWindow::NewControlId(HIGHLIGHTER_MENU_IDS);
        menu.Bind(
            wxEVT_MENU,
            [this](wxCommandEvent& event) {
                const int item = event.GetId() - m_highlighterMenuBase;
                if (item == 0) SelectHighlighter("Default");
                if (item > 0 && size_t(item - 1) < m_highlighterMenuNames.size())
                    SelectHighlighter(m_highlighterMenuNames[size_t(item - 1)]);
            },
            m_highlighterMenuBase, m_highlighterMenuBase + HIGHLIGHTER_MENU_IDS - 1);
    }
    while (menu.GetMenuItemCount() > 0) menu.Destroy(menu.FindItemByPosition(0));
    menu.Append(m_highlighterMenuBase, "Default");
    menu.AppendSeparator();
    m_highlighterMenuNames = HighlighterLanguages();
    if (m_highlighterMenuNames.size() > size_t(HIGHLIGHTER_MENU_IDS - 1)) m_highlighterMenuNames.resize(HIGHLIGHTER_MENU_IDS - 1);
    for (size_t i = 0; i < m_highlighterMenuNames.size(); ++i)
        menu.Append(m_highlighterMenuBase + 1 + int(i), ToWx(m_highlighterMenuNames[i]));
}

// Choosing a highlighter needs a document in the pane; a debugger source keeps the Lumora one.
void TfrmInkoraMain::ViewHighlighterUpdate(TAction& action) {
    action.Enabled = FActiveEditor->Document != nullptr && !FActiveEditor->Document->IsListing;
}

void TfrmInkoraMain::SelectHighlighter(const std::string& language) {
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    if (document == nullptr || !m_styler) return;
    const int index = language.empty() || language == "Default" ? -1 : m_dataModule.IndexOfLanguage(language);
    if (index < 0) {
        AttachHighlighter(document);
    } else {
        m_styler->SetHighlighter(m_dataModule.GetHighlighter(index));
    }
    if (auto* button = FActiveEditor->HighlighterButton) {
        button->SetLabel(index < 0 ? wxString("Default") : ToWx(language));
        button->GetParent()->Layout();
    }
    FActiveEditor->Editor->Refresh();
}

void TfrmInkoraMain::UpdateSameIdentifierWord() {
    TSynCustomHighlighter* highlighter = m_styler ? m_styler->Highlighter() : nullptr;
    if (highlighter == nullptr || !highlighter->HighlightSameIdentifier()) return;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    int position = editor->GetCurrentPos();
    int line = editor->LineFromPosition(position);
    int lineStart = editor->PositionFromLine(line);
    wxCharBuffer raw = editor->GetLineRaw(line);
    std::string_view utf8(raw.data(), raw.length());
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r')) utf8.remove_suffix(1);
    std::string text = kw::utf8ToCp1252(utf8);
    size_t column = size_t(editor->CountCharacters(lineStart, position));
    // The token under the caret, scanned from the line's start the way the
    // control sees it.
    std::string word;
    highlighter->SetRange(m_styler->GetLineRange(line));
    highlighter->SetLine(text, line);
    while (!highlighter->GetEol()) {
        size_t start = size_t(std::max(0, highlighter->GetTokenPos()));
        if (column >= start && column <= start + size_t(highlighter->GetTokenLength())) {
            word = highlighter->GetToken();
            if (column < start + size_t(highlighter->GetTokenLength())) break;
        } else if (start > column) {
            break;
        }
        highlighter->Next();
    }
    highlighter->SetSameIdentifierWord(word);
}

std::vector<TExportLine> TfrmInkoraMain::ExportLines(TInkoraEditorCollectionItem* document) {
    std::vector<TExportLine> lines;
    std::string text = DocumentText(document);
    TSynCustomHighlighter* highlighter =
        document != nullptr && document->Highlighter != nullptr ? document->Highlighter : nullptr;
    if (highlighter != nullptr && !highlighter->Enabled()) highlighter = nullptr;
    if (highlighter != nullptr) highlighter->ResetRange();
    auto plain = [](std::string_view part) { return TExportToken{std::string(part)}; };
    size_t start = 0;
    int lineIndex = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        TExportLine tokens;
        if (highlighter == nullptr) {
            tokens.push_back(plain(line));
        } else {
            highlighter->SetLine(line, lineIndex);
            size_t done = 0;
            int budget = 2 * int(line.size()) + 16;  // a highlighter that stops moving ends the line
            while (!highlighter->GetEol() && budget-- > 0) {
                size_t from = std::clamp(size_t(std::max(0, highlighter->GetTokenPos())), done, line.size());
                size_t to = std::clamp(from + size_t(std::max(0, highlighter->GetTokenLength())), from, line.size());
                if (from > done) tokens.push_back(plain(line.substr(done, from - done)));
                if (to > from) {
                    TExportToken token = plain(line.substr(from, to - from));
                    if (const TSynHighlighterAttributes* attribute = highlighter->GetTokenAttribute()) {
                        token.Foreground = attribute->Foreground();
                        token.Background = attribute->Background();
                        token.Style = attribute->Style();
                    }
                    tokens.push_back(std::move(token));
                }
                done = std::max(done, to);
                highlighter->Next();
            }
            if (done < line.size()) tokens.push_back(plain(line.substr(done)));
        }
        lines.push_back(std::move(tokens));
        ++lineIndex;
        start = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2
                                                                                                           : end + 1;
    }
    return lines;
}

}  // namespace inkora
