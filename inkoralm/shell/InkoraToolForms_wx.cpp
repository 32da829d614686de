#include "shell/InkoraToolForms_wx.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/vlbox.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

namespace inkora {

namespace {

wxString toWx(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

// --- global bookmarks -------------------------------------------------------------------

TfrmGlobalBookmarks::TfrmGlobalBookmarks(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    tlvGlobalBookmarks = new kw::TkwTreeListViewCtrl(this);
    kw::TkwTreeListView& tree = tlvGlobalBookmarks->Model();
    tree.SepChar = BOOKMARK_SEP;
    tree.RowSelect = true;
    tree.Indent = 16;
    tlvGlobalBookmarks->SetColumns({{"File Bookmarks", 111}, {"Text", 302}}, true);
    tlvGlobalBookmarks->OnDblClick = [this](kw::TkwTreeListViewNode* node) {
        std::string fileName;
        int number = 0;
        if (GlobalBookmarkTarget(node, fileName, number) && OnGotoBookmark) OnGotoBookmark(fileName, number);
    };
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tlvGlobalBookmarks, 1, wxEXPAND);
    SetSizer(sizer);
}

void TfrmGlobalBookmarks::AddBookmark(const std::string& fileName, int number, const std::string& lineText) {
    AddGlobalBookmark(tlvGlobalBookmarks->Model(), fileName, number, lineText);
}

void TfrmGlobalBookmarks::RemoveBookmark(const std::string& fileName, int number) {
    RemoveGlobalBookmark(tlvGlobalBookmarks->Model(), fileName, number);
}

// --- hints, warnings and errors ------------------------------------------------------------

THWEListBox::THWEListBox(wxWindow* parent)
    : wxVListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME) {
    const wxSize icon(16, 16);
    m_icons[0] = wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MENU, icon);
    m_icons[1] = wxArtProvider::GetBitmap(wxART_WARNING, wxART_MENU, icon);
    m_icons[2] = wxArtProvider::GetBitmap(wxART_ERROR, wxART_MENU, icon);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        int row = VirtualHitTest(event.GetY());
        wxString hint;
        if (row != wxNOT_FOUND && size_t(row) < Rows.size()) {
            wxString text = toWx(Rows[size_t(row)].second);
            if (GetTextExtent(text).x > GetClientSize().x - 22) hint = text;
        }
        if (hint != GetToolTipText()) {
            UnsetToolTip();
            if (!hint.empty()) SetToolTip(hint);
        }
        event.Skip();
    });
}

void THWEListBox::SetRows(std::vector<std::pair<std::string, std::string>> rows) {
    Rows = std::move(rows);
    SetItemCount(Rows.size());
    RefreshAll();
}

void THWEListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    const auto& [kind, text] = Rows[n];
    int icon = kind == "H" ? 0 : kind == "W" ? 1 : kind == "E" || kind == "S" ? 2 : -1;
    if (icon >= 0 && m_icons[icon].IsOk()) dc.DrawBitmap(m_icons[icon], rect.x + 3, rect.y + 3, true);
    dc.SetTextForeground(IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                       : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    wxRect textArea(rect.x + 22, rect.y, rect.width - 22, rect.height);
    wxDCClipper clip(dc, textArea);
    dc.DrawText(toWx(text), textArea.x, textArea.y + (textArea.height - dc.GetCharHeight()) / 2);
}

TfrmHWE::TfrmHWE(wxWindow* parent, std::string visParmFile)
    : wxPanel(parent, wxID_ANY), m_visParmFile(std::move(visParmFile)) {
    auto* strip = new wxBoxSizer(wxHORIZONTAL);
    cbxHints = new wxCheckBox(this, wxID_ANY, "Hints");
    cbxErrors = new wxCheckBox(this, wxID_ANY, "Errors");
    cbxWarnings = new wxCheckBox(this, wxID_ANY, "Warnings");
    cbxReverse = new wxCheckBox(this, wxID_ANY, "Reverse Order");
    for (wxCheckBox* box : {cbxHints, cbxErrors, cbxWarnings, cbxReverse}) {
        strip->Add(box, 0, wxALL, 3);
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { FiltersChanged(); });
    }
    lbHWE = new THWEListBox(this);
    lbHWE->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        int shown = lbHWE->GetSelection();
        if (shown == wxNOT_FOUND || m_rows.empty()) return;
        int row = HWEListRow(shown, int(m_rows.size()), cbxReverse->GetValue());
        THWEJump jump = HWEJumpOf(m_rows[size_t(row)]);
        if (OnGotoReference) OnGotoReference(jump.Reference, jump.Label, jump.Text);
    });
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(strip, 0, wxEXPAND);
    column->Add(lbHWE, 1, wxEXPAND);
    SetSizer(column);
    THWEFilters filters = LoadHWEFilters(m_visParmFile);
    cbxHints->SetValue(filters.Hints);
    cbxWarnings->SetValue(filters.Warnings);
    cbxErrors->SetValue(filters.Errors);
    cbxReverse->SetValue(filters.Reverse);
}

void TfrmHWE::FiltersChanged() {
    SaveHWEFilters(m_visParmFile, {cbxHints->GetValue(), cbxWarnings->GetValue(), cbxErrors->GetValue(),
                                   cbxReverse->GetValue()});
    RefreshList();
}

void TfrmHWE::RefreshList() {
    THWEFilters filters{cbxHints->GetValue(), cbxWarnings->GetValue(), cbxErrors->GetValue(), cbxReverse->GetValue()};
    m_rows = HWERows(Hints, Warnings, Errors, SyntaxErrors, filters);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const std::string& row : DisplayRows()) shown.emplace_back(kw::GetField(row, 1, HWE_SEP), kw::GetField(row, 2, HWE_SEP));
    lbHWE->SetRows(std::move(shown));
}

int TfrmHWE::RowCount() const { return int(lbHWE->Rows.size()); }

std::vector<std::string> TfrmHWE::DisplayRows() const {
    std::vector<std::string> shown;
    for (int i = 0; i < int(m_rows.size()); ++i)
        shown.push_back(m_rows[size_t(HWEListRow(i, int(m_rows.size()), cbxReverse->GetValue()))]);
    return shown;
}

void TfrmHWE::SetItems(const TLMStringList& list) {
    SyntaxErrors.Clear();
    SyntaxErrors.AddStrings(list);
    RefreshList();
}

void TfrmHWE::ClearItems() {
    lbHWE->Disable();
    try {
        Hints.Clear();
        Warnings.Clear();
        Errors.Clear();
        RefreshList();
    } catch (...) {
        lbHWE->Enable();
        throw;
    }
    lbHWE->Enable();
}

// --- to-do items --------------------------------------------------------------------------

TfrmToDoItems::TfrmToDoItems(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    lbToDo = new wxListBox(this, wxID_ANY);
    lbToDo->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        int row = lbToDo->GetSelection();
        if (row == wxNOT_FOUND || row >= m_items.Count() || !OnGotoReference) return;
        OnGotoReference(m_items.GetLineRef(row), m_items.Get(row), std::string());
    });
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(lbToDo, 1, wxEXPAND);
    SetSizer(column);
}

void TfrmToDoItems::SetItems(const TLMStringList& list) {
    m_items.Clear();
    m_items.AddStrings(list);
    lbToDo->Freeze();
    lbToDo->Clear();
    for (int i = 0; i < m_items.Count(); ++i) lbToDo->Append(toWx(m_items.Get(i)));
    lbToDo->Thaw();
}

void TfrmToDoItems::ClearItems() {
    lbToDo->Clear();
    m_items.Clear();
}

// --- quick jumps ----------------------------------------------------------------------------

TfrmQuickJumps::TfrmQuickJumps(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    tcJumpCodes = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_MULTILINE);
    for (const char* tab : {"Labels", "Forms", "Functions"}) tcJumpCodes->AddPage(new wxPanel(tcJumpCodes), tab);
    tcJumpCodes->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        event.Skip();
        CallAfter([this] { RefreshList(); });
    });
    lbQuickJumps = new wxListBox(this, wxID_ANY);
    lbQuickJumps->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        if (lbQuickJumps->GetSelection() != wxNOT_FOUND)
            JumpTo(lbQuickJumps->GetString(unsigned(lbQuickJumps->GetSelection())).utf8_string());
    });
    lbQuickJumps->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_RETURN && lbQuickJumps->GetSelection() != wxNOT_FOUND) {
            JumpTo(lbQuickJumps->GetString(unsigned(lbQuickJumps->GetSelection())).utf8_string());
            return;
        }
        event.Skip();
    });
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(tcJumpCodes, 0, wxEXPAND);
    column->Add(lbQuickJumps, 1, wxEXPAND);
    SetSizer(column);
}

void TfrmQuickJumps::AddTargets(const TLMStringList& list, const std::string& kind) { m_targets.AddTargets(list, kind); }

void TfrmQuickJumps::ClearTargets() {
    lbQuickJumps->Disable();
    m_targets.Clear();
    RefreshList();
    lbQuickJumps->Enable();
}

void TfrmQuickJumps::RefreshList() {
    lbQuickJumps->Freeze();
    lbQuickJumps->Clear();
    for (const std::string& name : m_targets.Names(tcJumpCodes->GetSelection())) lbQuickJumps->Append(toWx(name));
    lbQuickJumps->Thaw();
}

void TfrmQuickJumps::JumpTo(const std::string& name) {
    std::string lineRef, targetName;
    if (m_targets.Find(name, lineRef, targetName) && OnGotoReference) OnGotoReference(lineRef, targetName, std::string());
}

// --- program messages ---------------------------------------------------------------------

TfrmInkoraMessages::TfrmInkoraMessages(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    tabs = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_BOTTOM);
    for (const std::string& caption : m_messages.TabCaptions()) tabs->AddPage(new wxPanel(tabs), toWx(caption));
    tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        event.Skip();
        CallAfter([this] { Rebuild(); });
    });
    lbMessages = new kw::TkwCollectionListBox(this);
    lbMessages->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { ShowMenu(); });
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(lbMessages, 1, wxEXPAND);
    column->Add(tabs, 0, wxEXPAND);
    SetSizer(column);
}

int TfrmInkoraMessages::AddMessage(const std::string& caption, const std::string& text, int kind) {
    int index = m_messages.AddMessage(caption, text, kind);
    Rebuild();
    return index;
}

void TfrmInkoraMessages::Rebuild() {
    lbMessages->Freeze();
    lbMessages->ClearItems();
    int tab = tabs->GetSelection();
    if (!m_messages.Items().empty())
        for (const TInkoraMessageItem* item : m_messages.Listed(tab < 0 ? 0 : tab))
            lbMessages->AddItem(item->Text(), -1, item->ID);
    std::array<std::string, 4> captions = m_messages.TabCaptions();
    for (size_t i = 0; i < captions.size(); ++i) tabs->SetPageText(i, toWx(captions[i]));
    lbMessages->Thaw();
}

void TfrmInkoraMessages::ShowMenu() {
    wxMenu menu;
    int selected = lbMessages->ItemIndex();
    bool entries = lbMessages->ItemCount() > 0;
    menu.Append(1, "&Copy Message Text")->Enable(entries && selected != wxNOT_FOUND);
    menu.AppendSeparator();
    menu.Append(2, "Clear &Message")->Enable(entries && selected != wxNOT_FOUND);
    menu.Append(3, "Clear &All Messages")->Enable(entries);
    switch (GetPopupMenuSelectionFromUser(menu)) {
        case 1:
            if (wxTheClipboard->Open()) {
                wxTheClipboard->SetData(new wxTextDataObject(toWx(lbMessages->ItemText(selected))));
                wxTheClipboard->Close();
            }
            break;
        case 2:
            m_messages.Delete(lbMessages->ItemData(selected));
            Rebuild();
            break;
        case 3:
            m_messages.ClearTab(tabs->GetSelection());
            Rebuild();
            break;
        default: break;
    }
}

// --- library imports ----------------------------------------------------------------------

TfrmLibraryImports::TfrmLibraryImports(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    tvImports = new kw::TkwTreeListViewCtrl(this);
    tvImports->Model().SepChar = '\x01';
    tvImports->Model().RowSelect = true;
    tvImports->Header()->Hide();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(tvImports, 1, wxEXPAND);
    SetSizer(column);
}

}  // namespace inkora
