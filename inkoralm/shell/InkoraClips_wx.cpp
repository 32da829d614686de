#include "InkoraClips_wx.h"

#include "dialogs/SmallDialogs_wx.h"
#include "kw/kwLibrary.h"
#include "kw/kwTLV_wx.h"
#include "shell/InkoraUI.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dataobj.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace inkora {

namespace {

std::string toBytes(const wxString& text) {
    wxCharBuffer bytes = text.mb_str(wxConvUTF8);
    return bytes.data() == nullptr ? std::string() : std::string(bytes.data(), bytes.length());
}

wxString fromBytes(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

TfrmClips::TfrmClips(wxWindow* parent, const std::string& storedClipsFile)
    : wxPanel(parent, wxID_ANY), m_stored(storedClipsFile), m_poll(this) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, "Current Clipboard Contents"), 0, wxALL, 2);
    mClipboard = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 100),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    column->Add(mClipboard, 0, wxEXPAND);
    auto* toSession = new wxButton(this, wxID_ANY, "&Session Clip");
    column->Add(toSession, 0, wxALL, 2);
    auto* pages = new wxNotebook(this, wxID_ANY);
    auto* sessionPage = new wxPanel(pages);
    auto* sessionColumn = new wxBoxSizer(wxVERTICAL);
    lbSession = new wxListBox(sessionPage, wxID_ANY);
    sessionColumn->Add(lbSession, 1, wxEXPAND);
    auto* storeButton = new wxButton(sessionPage, wxID_ANY, "Store &Clip");
    sessionColumn->Add(storeButton, 0, wxALL, 2);
    sessionPage->SetSizer(sessionColumn);
    pages->AddPage(sessionPage, "Session Clips", true);
    auto* storedPage = new wxPanel(pages);
    auto* storedColumn = new wxBoxSizer(wxVERTICAL);
    tlvStoredClips = new kw::TkwTreeListViewCtrl(storedPage);
    tlvStoredClips->Model().SepChar = '\x01';
    tlvStoredClips->Model().RowSelect = true;
    tlvStoredClips->SetColumns({{"Category", 53}, {"Clip Text", 181}}, true);
    storedColumn->Add(tlvStoredClips, 1, wxEXPAND);
    auto* storedButtons = new wxBoxSizer(wxHORIZONTAL);
    auto* editButton = new wxButton(storedPage, wxID_ANY, "&Edit");
    auto* removeButton = new wxButton(storedPage, wxID_ANY, "&Remove");
    storedButtons->Add(editButton, 0, wxALL, 2);
    storedButtons->Add(removeButton, 0, wxALL, 2);
    storedColumn->Add(storedButtons, 0);
    storedPage->SetSizer(storedColumn);
    pages->AddPage(storedPage, "Stored Clips");
    storeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StoreSelectedClip(); });
    storeButton->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(lbSession->GetSelection() != wxNOT_FOUND); });
    editButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditSelectedClip(); });
    removeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelectedClip(); });
    for (wxButton* button : {editButton, removeButton})
        button->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(tlvStoredClips->Model().GetSelected() != nullptr); });
    tlvStoredClips->OnDblClick = [this](kw::TkwTreeListViewNode*) { UseSelectedStoredClip(); };
    AskClipName = [this](const std::vector<std::string>& categories, std::string& category, std::string& description) {
        TfrmStoredClip dialog(this);
        for (const std::string& name : categories) dialog.cbCategory->Append(fromBytes(name));
        dialog.cbCategory->SetValue(fromBytes(category));
        dialog.edtDescription->SetValue(fromBytes(description));
        if (dialog.ShowModal() != wxID_OK) return false;
        category = toBytes(dialog.cbCategory->GetValue());
        description = toBytes(dialog.edtDescription->GetValue());
        return true;
    };
    column->Add(pages, 1, wxEXPAND);
    SetSizer(column);

    toSession->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        std::string text = toBytes(mClipboard->GetValue());
        if (!text.empty() && !m_session.Contains(text)) AddSessionClip(text);
    });
    lbSession->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        int index = lbSession->GetSelection();
        if (index == wxNOT_FOUND || index >= int(m_session.Items().size())) return;
        PutOnClipboard(m_session.Items()[size_t(index)]);
        m_session.MoveToTop(index);
        RefreshSessionList();
        if (OnClipUsed) OnClipUsed();
    });
    LoadStoredClips();
    IsOwnCopy = [] { return wxTheApp != nullptr && wxTheApp->IsActive(); };
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (IsOwnCopy && IsOwnCopy()) CheckClipboard();
    }, m_poll.GetId());
    m_poll.Start(500);
    if (wxTheApp != nullptr) wxTheApp->Bind(wxEVT_ACTIVATE_APP, &TfrmClips::AppActivated, this);
}

TfrmClips::~TfrmClips() {
    m_poll.Stop();
    if (wxTheApp != nullptr) wxTheApp->Unbind(wxEVT_ACTIVATE_APP, &TfrmClips::AppActivated, this);
}

void TfrmClips::AppActivated(wxActivateEvent& event) {
    // What changed while another program was active was copied there.
    if (event.GetActive()) CheckClipboard(false);
    event.Skip();
}

std::string TfrmClips::CurrentClip() const { return toBytes(mClipboard->GetValue()); }

void TfrmClips::AddSessionClip(const std::string& text) {
    m_session.Add(text);
    RefreshSessionList();
}

void TfrmClips::RefreshSessionList() {
    lbSession->Freeze();
    lbSession->Clear();
    for (const std::string& text : m_session.Items()) {
        wxString line = fromBytes(text);
        line.Replace("\r", "");
        line.Replace("\n", " ");
        lbSession->Append(line);
    }
    lbSession->Thaw();
}

void TfrmClips::PutOnClipboard(const std::string& text) {
    OwnCopy = true;
    try {
        mClipboard->ChangeValue(fromBytes(text));
        if (wxTheClipboard->Open()) {
            wxTheClipboard->SetData(new wxTextDataObject(fromBytes(text)));
            wxTheClipboard->Close();
        }
        m_lastSeen = text;
        m_seenAny = true;
    } catch (...) {
        OwnCopy = false;
        throw;
    }
    OwnCopy = false;
}

void TfrmClips::CheckClipboard(bool mayBeOwn) {
    // Only text is read; a clipboard holding anything else is left alone.
    if (OwnCopy || !wxTheClipboard->Open()) return;
    std::string text;
    bool got = false;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) {
            text = toBytes(data.GetText());
            got = true;
        }
    }
    wxTheClipboard->Close();
    if (!got || (m_seenAny && text == m_lastSeen)) return;
    // What the clipboard held when the editor started is shown, not collected.
    bool own = m_seenAny && mayBeOwn && IsOwnCopy && IsOwnCopy();
    m_lastSeen = text;
    m_seenAny = true;
    ClipboardChanged(text, own);
}

void TfrmClips::ClipboardChanged(const std::string& text, bool ownCopy) {
    if (OwnCopy) return;
    mClipboard->ChangeValue(fromBytes(text));
    if (ownCopy) AddSessionClip(text);
}

void TfrmClips::LoadStoredClips() {
    kw::TkwTreeListView& tree = tlvStoredClips->Model();
    const std::string sep(1, tree.SepChar);
    tree.BeginUpdate();
    tree.Clear();
    for (const std::string& category : m_stored.Categories()) {
        kw::TkwTreeListViewNode* group = tree.AddPath(nullptr, sep + category);
        if (group == nullptr) continue;
        group->SetGroupRow(true);
        group->Expand();
        for (const std::string& description : m_stored.Descriptions(category)) {
            kw::TkwTreeListViewNode* clip = tree.AddPath(group, description);
            clip->SetShowCaption(false);
            clip->SetColumnText(1, description);
        }
    }
    tree.EndUpdate();
}

bool TfrmClips::SelectedStoredClip(std::string& category, std::string& description) const {
    const kw::TkwTreeListViewNode* node = tlvStoredClips->Model().GetSelected();
    if (node == nullptr) return false;
    char sep = tlvStoredClips->Model().SepChar;
    category = kw::GetField(node->GetPath(), 2, sep);
    description = kw::GetField(node->GetPath(), 3, sep);
    return true;
}

void TfrmClips::StoreSelectedClip() {
    int index = lbSession->GetSelection();
    if (index == wxNOT_FOUND || index >= int(m_session.Items().size())) return;
    if (m_stored.StoreClip(m_session.Items()[size_t(index)], AskClipName)) LoadStoredClips();
}

void TfrmClips::EditSelectedClip() {
    std::string category, description;
    if (SelectedStoredClip(category, description) && m_stored.EditClip(category, description, AskClipName))
        LoadStoredClips();
}

void TfrmClips::RemoveSelectedClip() {
    std::string category, description;
    if (!SelectedStoredClip(category, description)) return;
    if (MessageDlg("Delete the selected item?", mtConfirmation, mbYesNo) != mrYes) return;
    m_stored.Remove(category, description);
    LoadStoredClips();
}

void TfrmClips::UseSelectedStoredClip() {
    std::string category, description;
    if (!SelectedStoredClip(category, description)) return;
    std::string text = m_stored.Read(category, description);
    if (text.empty()) return;
    PutOnClipboard(text);
    if (OnClipUsed) OnClipUsed();
}

}  // namespace inkora
