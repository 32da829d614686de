// TfrmSearchResults ("Search Results"): the tool window of find-all,
// compound, language-element and find-in-files hits. One tab per result set
// at the bottom, a tree of hits grouped by file for the current set, the
// criteria and hit count below, and while find in files runs a progress
// strip with a stop button. The window shows TSearchResultsView's model; the
// find-in-files thread reports through FifNotify on the main thread.
//
// The window is a self-contained panel: the main window's dock registry
// hosts it (name NAME, caption CAPTION) and the search commands give it its
// callbacks.
//
// Invariants:
// 1. The tree shows the current set: rebuilt when the current set changes,
//    one node added per hit of the current set as it comes.
// 2. The running find-in-files thread belongs to the window; its reports are
//    queued under a lock and handled on the main thread in arrival order.
#pragma once

#include "dialogs/FindInFilesThread.h"
#include "shell/SearchResultsView.h"

#include <wx/panel.h>
#include <wx/treelist.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class wxActivityIndicator;
class wxButton;
class wxNotebook;
class wxStaticText;
class wxBookCtrlEvent;

namespace inkora {

class TfrmSearchResults : public wxPanel {
public:
    TfrmSearchResults(wxWindow* parent, TSearchResultsCollection& results);
    ~TfrmSearchResults() override;

    static constexpr const char* NAME = "frmSearchResults";
    static constexpr const char* CAPTION = "Search Results";

    int NewResultSet(const std::string& caption, bool newSet, const std::string& criteria);
    void AddResult(int setIndex, const std::string& hitLine);
    void SelectResultSet(int index);
    void ClearResults(bool all);
    void ClearCurrentSet();
    void BeginResultsUpdate();
    void EndResultsUpdate();
    void JumpToSelectedResult();
    bool HasSelectedResult() const;
    bool SelectedIsFileRow() const;
    void UpdateStatus();
    void RefreshResultTree(bool append, bool update);
    // WM_FIF_NOTIFY: one report of the find-in-files thread.
    void WMFifNotify(int action, const std::string& text);

    // Starts find in files into a set (a running search is stopped first).
    void StartFindInFiles(const TFindThreadData& data, int setIndex);
    void StopFindInFiles();
    // Ends a running search and waits for its thread (the owner's shutdown).
    void ShutDown() { m_thread.reset(); }
    bool Searching = false;
    bool FindInFilesRunning() const { return Searching && m_thread != nullptr; }

    // Opens the file of a hit and selects it; false when the file cannot be
    // shown ("Unable to locate file/line reference" is then the window's).
    std::function<bool(const THitFields& hit, bool compoundSearch)> OnJumpToHit;
    // Shows an error text (the thread's failures).
    std::function<void(const std::string& message)> OnError;
    // Runs a main-window command of the context menu.
    std::function<void(const std::string& actionName)> OnCommand;

    TSearchResultsView& View() { return m_view; }
    wxTreeListCtrl* Tree() const { return tlvFindAllResults; }
    std::string CriteriaText() const;
    std::string HitsText() const;
    std::string ProgressText() const;
    std::vector<std::string> TabCaptions() const;

private:
    void RebuildTabs();
    void AddHitToTree(int index, const std::string& hitLine);
    void DrainReports();
    void OnTabChanged(wxBookCtrlEvent& event);
    void OnSelectionChanged(wxTreeListEvent& event);
    void OnItemActivated(wxTreeListEvent& event);
    void OnContextMenu(wxTreeListEvent& event);
    std::string PathOf(wxTreeListItem item) const;

    TSearchResultsView m_view;
    wxPanel* pnlFIFStatus = nullptr;
    wxStaticText* lblFIFSearch = nullptr;
    wxActivityIndicator* anisearch = nullptr;
    wxButton* btnSearchStop = nullptr;
    wxTreeListCtrl* tlvFindAllResults = nullptr;
    wxNotebook* tsSearchResults = nullptr;
    wxStaticText* rzspSC = nullptr;
    wxStaticText* rzspSearchCriteria = nullptr;
    wxStaticText* rzspHits = nullptr;
    std::unordered_map<std::string, wxTreeListItem> m_nodes;
    int m_updateDepth = 0;
    bool m_rebuildingTabs = false;

    std::unique_ptr<TFindInFilesThread> m_thread;
    std::mutex m_reportsLock;
    struct TReport {
        int Generation;
        int Action;
        std::string Text;
    };
    std::vector<TReport> m_reports;
    int m_generation = 0;  // reports of an earlier search are dropped
    bool m_drainPosted = false;
};

}  // namespace inkora
