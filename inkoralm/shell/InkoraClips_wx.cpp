#include "InkoraClips_wx.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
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
    sessionPage->SetSizer(sessionColumn);
    pages->AddPage(sessionPage, "Session Clips", true);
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
    IsOwnCopy = [] { return wxTheApp != nullptr && wxTheApp->IsActive(); };
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CheckClipboard(); }, m_poll.GetId());
    m_poll.Start(500);
}

TfrmClips::~TfrmClips() { m_poll.Stop(); }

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

void TfrmClips::CheckClipboard() {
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
    m_lastSeen = text;
    m_seenAny = true;
    ClipboardChanged(text, IsOwnCopy && IsOwnCopy());
}

void TfrmClips::ClipboardChanged(const std::string& text, bool ownCopy) {
    if (OwnCopy) return;
    mClipboard->ChangeValue(fromBytes(text));
    if (ownCopy) AddSessionClip(text);
}

}  // namespace inkora
