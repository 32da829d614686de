#include "shell/SearchResultsForm_wx.h"

#include "kw/kwLibrary.h"

#include <wx/activityindicator.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <charconv>

namespace inkora {

namespace {

// The tree path of a node, kept as its client data.
class TNodePath : public wxClientData {
public:
    explicit TNodePath(std::string path) : Path(std::move(path)) {}
    std::string Path;
};

}  // namespace

TfrmSearchResults::TfrmSearchResults(wxWindow* parent, TSearchResultsCollection& results)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(600, 170), wxTAB_TRAVERSAL, NAME), m_view(results) {
    auto* column = new wxBoxSizer(wxVERTICAL);

    pnlFIFStatus = new wxPanel(this);
    auto* strip = new wxBoxSizer(wxHORIZONTAL);
    anisearch = new wxActivityIndicator(pnlFIFStatus);
    lblFIFSearch = new wxStaticText(pnlFIFStatus, wxID_ANY, "[Search Progress]", wxDefaultPosition, wxDefaultSize,
                                    wxST_ELLIPSIZE_MIDDLE);
    btnSearchStop = new wxButton(pnlFIFStatus, wxID_ANY, "Cancel");
    btnSearchStop->Disable();
    btnSearchStop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (OnCommand) {
            OnCommand("SearchStopFIF");
        } else {
            StopFindInFiles();
        }
    });
    strip->Add(anisearch, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    strip->Add(lblFIFSearch, 1, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    strip->Add(btnSearchStop, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    pnlFIFStatus->SetSizer(strip);
    pnlFIFStatus->Hide();
    column->Add(pnlFIFStatus, 0, wxEXPAND);

    tlvFindAllResults = new wxTreeListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                           long(wxTL_SINGLE) | long(wxBORDER_NONE));
    tlvFindAllResults->AppendColumn("Filename", 75, wxALIGN_LEFT);
    tlvFindAllResults->AppendColumn("Line No.", 55, wxALIGN_RIGHT);
    tlvFindAllResults->AppendColumn("Line Pos.", 55, wxALIGN_RIGHT);
    tlvFindAllResults->AppendColumn("Line", 504, wxALIGN_LEFT);
    tlvFindAllResults->Bind(wxEVT_TREELIST_SELECTION_CHANGED, &TfrmSearchResults::OnSelectionChanged, this);
    tlvFindAllResults->Bind(wxEVT_TREELIST_ITEM_ACTIVATED, &TfrmSearchResults::OnItemActivated, this);
    tlvFindAllResults->Bind(wxEVT_TREELIST_ITEM_CONTEXT_MENU, &TfrmSearchResults::OnContextMenu, this);
    column->Add(tlvFindAllResults, 1, wxEXPAND);

    tsSearchResults = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_BOTTOM);
    tsSearchResults->AddPage(new wxPanel(tsSearchResults, wxID_ANY, wxDefaultPosition, wxSize(1, 1)), "No Search");
    tsSearchResults->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &TfrmSearchResults::OnTabChanged, this);
    column->Add(tsSearchResults, 0, wxEXPAND);

    auto* status = new wxBoxSizer(wxHORIZONTAL);
    rzspSC = new wxStaticText(this, wxID_ANY, "Criteria:");
    rzspSearchCriteria = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    rzspHits = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(180, -1),
                                wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    status->Add(rzspSC, 0, wxALL, 3);
    status->Add(rzspSearchCriteria, 1, wxALL, 3);
    status->Add(rzspHits, 0, wxALL, 3);
    column->Add(status, 0, wxEXPAND);
    SetSizer(column);
}

TfrmSearchResults::~TfrmSearchResults() {
    // The thread reports into this window: it ends before anything else goes.
    m_thread.reset();
}

// --- result sets -------------------------------------------------------------------------

int TfrmSearchResults::NewResultSet(const std::string& caption, bool newSet, const std::string& criteria) {
    int index = m_view.NewResultSet(caption, newSet, criteria);
    RebuildTabs();
    return index;
}

void TfrmSearchResults::AddResult(int setIndex, const std::string& hitLine) {
    bool toTree = false;
    if (!m_view.AddResult(setIndex, hitLine, &toTree) || !toTree) return;
    RefreshResultTree(true, false);
}

void TfrmSearchResults::SelectResultSet(int index) {
    if (!m_view.SelectResultSet(index)) return;
    if (tsSearchResults->GetSelection() != index && index < int(tsSearchResults->GetPageCount())) {
        m_rebuildingTabs = true;
        tsSearchResults->ChangeSelection(size_t(index));
        m_rebuildingTabs = false;
    }
    RefreshResultTree(false, false);
}

void TfrmSearchResults::ClearResults(bool all) {
    m_view.ClearResults(all);
    RebuildTabs();
}

void TfrmSearchResults::ClearCurrentSet() {
    m_view.ClearCurrentSet();
    tlvFindAllResults->DeleteAllItems();
    m_nodes.clear();
    UpdateStatus();
}

void TfrmSearchResults::RebuildTabs() {
    m_rebuildingTabs = true;
    tsSearchResults->DeleteAllPages();
    TSearchResultsCollection& results = m_view.Results;
    for (int i = 0; i < results.Count(); ++i)
        tsSearchResults->AddPage(new wxPanel(tsSearchResults, wxID_ANY, wxDefaultPosition, wxSize(1, 1)),
                                 wxString::From8BitData(results.GetItem(i)->Caption.c_str()));
    m_rebuildingTabs = false;
    int current = m_view.CurrentIndex();
    if (current >= 0) {
        SelectResultSet(current);
    } else {
        RefreshResultTree(false, false);
    }
}

std::vector<std::string> TfrmSearchResults::TabCaptions() const {
    std::vector<std::string> captions;
    for (size_t i = 0; i < tsSearchResults->GetPageCount(); ++i)
        captions.push_back(tsSearchResults->GetPageText(i).ToStdString());
    return captions;
}

void TfrmSearchResults::OnTabChanged(wxBookCtrlEvent& event) {
    event.Skip();
    if (m_rebuildingTabs) return;
    SelectResultSet(event.GetSelection());
}

// --- the tree ----------------------------------------------------------------------------

void TfrmSearchResults::BeginResultsUpdate() {
    if (m_updateDepth++ == 0) tlvFindAllResults->Freeze();
}

void TfrmSearchResults::EndResultsUpdate() {
    if (m_updateDepth > 0 && --m_updateDepth == 0) tlvFindAllResults->Thaw();
}

void TfrmSearchResults::AddHitToTree(int index, const std::string& hitLine) {
    THitFields hit = ParseHitLine(hitLine);
    auto file = m_nodes.find(hit.FileName);
    wxTreeListItem fileNode;
    if (file == m_nodes.end()) {
        // A group row: the name in the first column, the whole path across the line column.
        size_t slash = hit.FileName.find_last_of('/');
        std::string base = slash == std::string::npos ? hit.FileName : hit.FileName.substr(slash + 1);
        fileNode = tlvFindAllResults->AppendItem(tlvFindAllResults->GetRootItem(),
                                                 wxString::From8BitData(base.c_str()));
        tlvFindAllResults->SetItemText(fileNode, 3, wxString::From8BitData(hit.FileName.c_str()));
        tlvFindAllResults->SetItemData(fileNode, new TNodePath(hit.FileName));
        m_nodes.emplace(hit.FileName, fileNode);
    } else {
        fileNode = file->second;
    }
    std::string path = TSearchResultsView::HitPath(hit.FileName, index);
    wxTreeListItem node = tlvFindAllResults->AppendItem(fileNode, wxString());
    tlvFindAllResults->SetItemText(node, 1, std::to_string(hit.Line));
    tlvFindAllResults->SetItemText(node, 2, std::to_string(hit.Column));
    tlvFindAllResults->SetItemText(node, 3, wxString::From8BitData(hit.Text.c_str()));
    tlvFindAllResults->SetItemData(node, new TNodePath(path));
    m_nodes.emplace(path, node);
}

void TfrmSearchResults::RefreshResultTree(bool append, bool update) {
    TSearchResultCollectionItem* set = m_view.Results.CurrentSet;
    BeginResultsUpdate();
    wxTreeListItem reselect;
    if (!append && !update) {
        tlvFindAllResults->DeleteAllItems();
        m_nodes.clear();
        if (set != nullptr) {
            for (size_t i = 0; i < set->Lines.size(); ++i) AddHitToTree(int(i), set->Lines[i]);
            auto remembered = m_nodes.find(set->SelectedPath);
            if (!set->SelectedPath.empty() && remembered != m_nodes.end()) {
                wxTreeListItem parent = tlvFindAllResults->GetItemParent(remembered->second);
                if (parent.IsOk() && parent != tlvFindAllResults->GetRootItem()) tlvFindAllResults->Expand(parent);
                reselect = remembered->second;
            }
        }
    } else if (append && !update) {
        if (set != nullptr && !set->Lines.empty()) AddHitToTree(int(set->Lines.size()) - 1, set->Lines.back());
    } else if (set != nullptr) {
        for (size_t i = 0; i < set->Lines.size(); ++i) {
            THitFields hit = ParseHitLine(set->Lines[i]);
            auto node = m_nodes.find(TSearchResultsView::HitPath(hit.FileName, int(i)));
            if (node == m_nodes.end()) continue;
            tlvFindAllResults->SetItemText(node->second, 1, std::to_string(hit.Line));
            tlvFindAllResults->SetItemText(node->second, 2, std::to_string(hit.Column));
            tlvFindAllResults->SetItemText(node->second, 3, wxString::From8BitData(hit.Text.c_str()));
        }
    }
    EndResultsUpdate();
    if (reselect.IsOk()) tlvFindAllResults->Select(reselect);
    UpdateStatus();
}

void TfrmSearchResults::UpdateStatus() {
    auto [criteria, hits] = m_view.StatusTexts();
    rzspSearchCriteria->SetLabel(wxString::From8BitData(criteria.c_str()));
    rzspHits->SetLabel(hits);
}

std::string TfrmSearchResults::CriteriaText() const { return rzspSearchCriteria->GetLabel().ToStdString(); }
std::string TfrmSearchResults::HitsText() const { return rzspHits->GetLabel().ToStdString(); }
std::string TfrmSearchResults::ProgressText() const { return lblFIFSearch->GetLabel().ToStdString(); }

std::string TfrmSearchResults::PathOf(wxTreeListItem item) const {
    if (!item.IsOk()) return std::string();
    auto* data = dynamic_cast<TNodePath*>(tlvFindAllResults->GetItemData(item));
    return data != nullptr ? data->Path : std::string();
}

void TfrmSearchResults::OnSelectionChanged(wxTreeListEvent& event) {
    event.Skip();
    if (m_view.Results.CurrentSet != nullptr) m_view.Results.CurrentSet->SelectedPath = PathOf(tlvFindAllResults->GetSelection());
}

void TfrmSearchResults::OnItemActivated(wxTreeListEvent&) { JumpToSelectedResult(); }

void TfrmSearchResults::OnContextMenu(wxTreeListEvent&) {
    wxMenu menu;
    int jump = wxWindow::NewControlId(), clear = wxWindow::NewControlId(), clearAll = wxWindow::NewControlId();
    menu.Append(jump, "&Jump to item")->Enable(HasSelectedResult() && !SelectedIsFileRow());
    menu.Append(clear, "&Clear Search Results");
    menu.Append(clearAll, "Clear &All Search Results");
    int chosen = GetPopupMenuSelectionFromUser(menu);
    if (chosen == jump) {
        JumpToSelectedResult();
    } else if (chosen == clear) {
        if (OnCommand) OnCommand("SearchClearSearchResults");
    } else if (chosen == clearAll) {
        if (OnCommand) OnCommand("SearchClearAllSearchResults");
    }
}

bool TfrmSearchResults::HasSelectedResult() const { return tlvFindAllResults->GetSelection().IsOk(); }

bool TfrmSearchResults::SelectedIsFileRow() const {
    wxTreeListItem item = tlvFindAllResults->GetSelection();
    return item.IsOk() && TSearchResultsView::SplitPath(PathOf(item)).second < 0;
}

void TfrmSearchResults::JumpToSelectedResult() {
    wxTreeListItem item = tlvFindAllResults->GetSelection();
    if (!item.IsOk()) return;
    auto [fileName, index] = TSearchResultsView::SplitPath(PathOf(item));
    if (index < 0) {
        if (tlvFindAllResults->IsExpanded(item)) {
            tlvFindAllResults->Collapse(item);
        } else {
            tlvFindAllResults->Expand(item);
        }
        return;
    }
    TSearchResultCollectionItem* set = m_view.Results.CurrentSet;
    if (set == nullptr || index >= int(set->Lines.size())) return;
    THitFields hit = ParseHitLine(set->Lines[size_t(index)]);
    bool compound = set->Caption.find("Compound Search") != std::string::npos;
    if (OnJumpToHit && !OnJumpToHit(hit, compound) && OnError) OnError("Unable to locate file/line reference");
}

// --- find in files -------------------------------------------------------------------------

void TfrmSearchResults::StartFindInFiles(const TFindThreadData& data, int setIndex) {
    m_thread.reset();  // a running search stops first (at its next block)
    int generation = ++m_generation;
    m_thread = std::make_unique<TFindInFilesThread>(
        data, setIndex, [this, generation](int action, const std::string& text) {
            std::lock_guard<std::mutex> hold(m_reportsLock);
            m_reports.push_back({generation, action, text});
            if (!m_drainPosted) {
                m_drainPosted = true;
                CallAfter(&TfrmSearchResults::DrainReports);
            }
        });
}

void TfrmSearchResults::StopFindInFiles() {
    if (m_thread) m_thread->Terminate();
}

void TfrmSearchResults::DrainReports() {
    std::vector<TReport> reports;
    {
        std::lock_guard<std::mutex> hold(m_reportsLock);
        reports.swap(m_reports);
        m_drainPosted = false;
    }
    // A burst of hits repaints the tree once.
    BeginResultsUpdate();
    for (const TReport& report : reports)
        if (report.Generation == m_generation) WMFifNotify(report.Action, report.Text);
    EndResultsUpdate();
}

void TfrmSearchResults::WMFifNotify(int action, const std::string& text) {
    switch (action) {
        case FIF_STATUS: lblFIFSearch->SetLabel(wxString::From8BitData(text.c_str())); break;
        case FIF_STARTED:
            Searching = true;
            pnlFIFStatus->Show();
            anisearch->Start();
            btnSearchStop->Enable();
            Layout();
            break;
        case FIF_FINISHED:
            Searching = false;
            pnlFIFStatus->Hide();
            btnSearchStop->Disable();
            anisearch->Stop();
            lblFIFSearch->SetLabel(wxString());
            Layout();
            tlvFindAllResults->Refresh();
            m_thread.reset();  // it has nothing left to do but end
            break;
        case FIF_HIT: {
            size_t separator = text.find('\x02');
            if (separator == std::string::npos) break;
            int setIndex = -1;
            std::from_chars(text.data(), text.data() + separator, setIndex);
            std::string hit = text.substr(separator + 1);
            if (!hit.empty() && hit.back() == HIT_SEPARATOR) hit.pop_back();
            AddResult(setIndex, hit);
            break;
        }
        case FIF_ERROR:
            if (OnError) OnError(text);
            break;
        default: break;
    }
}

}  // namespace inkora
