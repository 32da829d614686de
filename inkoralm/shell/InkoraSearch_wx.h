// The main window's Search menu: find and replace in the active document,
// its selection or all open documents, find next and previous, matching
// words, compound search, find in files, the jump history and goto line
// reference, and the search-results window with its line tracking. The main
// window owns one TSearchCommands and hosts its results window.
#pragma once

#include "dialogs/SynEditSearch.h"
#include "shell/InkoraSearch.h"
#include "shell/SearchResults.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxStyledTextCtrl;
class wxStyledTextEvent;
class wxWindow;

namespace inkora {

class TAction;
class TfrmInkoraMain;
class TfrmRegExHelper;
class TfrmSearchResults;
struct TActionDef;

class TSearchCommands {
public:
    explicit TSearchCommands(TfrmInkoraMain& main);
    ~TSearchCommands();

    // The search-results window, made once under its host.
    TfrmSearchResults* CreateResultsWindow(wxWindow* host);
    TfrmSearchResults* ResultsWindow() const { return m_results; }
    // Shows the results window (ShowToolWindow) through the dock registry.
    void ShowResultsWindow();
    // A new result set in the shown results window.
    int NewResultSet(const std::string& caption, bool newSet, const std::string& criteria);
    // Tracks lines inserted into and deleted from an editing pane.
    void AttachEditor(wxStyledTextCtrl* editor);
    // The idle pass: one queued line update per pane, then the tree.
    void Idle();

    // --- remembered settings ---
    std::string FSearchText, FSearchHistory, FReplaceText, FReplaceHistory;
    bool FSearchBackwards = false, FSearchCaseSensitive = false, FSearchFromCursor = false;
    int FSearchScope = 1;
    bool FSearchWholeWords = false, FSearchRegEx = false, FSearchFindAll = false, FSearchNewResultTab = false;
    bool FReplacePrompt = false, FReplaceAll = false, FReplaceRegEx = false;
    uint8_t FFIFOptions = 0;
    std::string FFIFPath, FFIFFileTypes, FFIFPathHistory, FFIFFileTypeHistory;
    void ResetSearchOptions();

    TSearchResultsCollection SearchResults;
    TJumpHistory Jumps;
    TSynEditSearch SynEditSearch1;
    TSynEditPCRESearch SynEditRegexSearch1;

    // --- operations other commands use ---
    // Finds (or replaces) in the active pane; the hits found or replaced.
    int ExecuteFind(bool replace, bool backwards, bool continued, int resultSet);
    void AddSearchResult(int resultSet, const std::string& hitLine);
    void GotoReference(const std::string& reference, const std::string& label, const std::string& text);
    void PushJump(bool toBackList);
    void StepJumpHistory(bool back);
    // Goto line: a reference typed by the user.
    void GotoLineReference(const std::string& text);
    // Compound search over the active pane.
    void CompoundSearch(const TCompoundSearch& search, bool newTab);
    // Find in files with the remembered settings and a text.
    void StartFindInFiles(const std::string& text, bool newTab);
    // The hit a results-window row stands for: open and select it.
    bool JumpToHit(const THitFields& hit, bool compoundSearch);

    // Message boxes (information and errors); tests read them.
    std::function<void(const std::string& text, bool error)> ShowMessage;

    // --- actions ---
    void SearchFindExecute() { ShowSearchDialog(false); }
    void SearchReplaceExecute() { ShowSearchDialog(true); }
    void SearchFindNextExecute();
    void SearchFindPreviousExecute();
    void SearchFindNextUpdate(TAction& action);
    void SearchFindNextMatchingWordExecute() { FindMatchingWord(false); }
    void SearchFindPreviousMatchingWordExecute() { FindMatchingWord(true); }
    void SearchCompoundSearchExecute();
    void SearchFindLangElementsExecute();
    // Lists every token of a kind (attribute name) holding a text in a result set.
    void FindElements(const std::string& kind, int resultSet, const std::string& text);
    void SearchFindInFilesExecute();
    void SearchFindInFilesUpdate(TAction& action);
    void SearchStopFIFExecute();
    void SearchStopFIFUpdate(TAction& action);
    void SearchBackJumpExecute();
    void SearchBackJumpUpdate(TAction& action);
    void SearchForwardJumpExecute();
    void SearchForwardJumpUpdate(TAction& action);
    void SearchGotoLineNumberExecute();
    void SearchClearSearchResultsExecute();
    void SearchClearSearchResultsUpdate(TAction& action);
    void SearchClearAllSearchResultsExecute();
    void actJumptoSearchResultItemExecute();
    void actJumptoSearchResultItemUpdate(TAction& action);
    void HelpRegExHelperExecute();

    static const TActionDef* Actions(size_t& count);

private:
    void ShowSearchDialog(bool replace);
    void FindMatchingWord(bool backward);
    TJumpPlace CurrentPlace() const;
    wxStyledTextCtrl* Editor() const;
    std::string ActiveFileName() const;
    std::string ProposedSearchText(bool* oneLineSelection) const;
    void OnEditorModified(wxStyledTextEvent& event);

    TfrmInkoraMain& m_main;
    TfrmSearchResults* m_results = nullptr;
    std::vector<std::unique_ptr<TSearchResultPlugin>> m_plugins;
    TfrmRegExHelper* m_regexHelper = nullptr;
    bool m_confirmShown = false;
};

}  // namespace inkora
