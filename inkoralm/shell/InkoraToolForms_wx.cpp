#include "shell/InkoraToolForms_wx.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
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

}  // namespace inkora
