#include "kw/VerView_wx.h"

namespace kw {

TVersionView::TVersionView(wxWindow* parent, const wxString& caption, TInfoCategory category,
                           const std::string& infoKeyName)
    : wxStaticText(parent, wxID_ANY, wxEmptyString), m_caption(caption), m_category(category), m_infoKeyName(infoKeyName) {
    UpdateText();
}

void TVersionView::SetInfoCategory(TInfoCategory category) {
    m_category = category;
    UpdateText();
}

void TVersionView::SetInfoKeyName(const std::string& name) {
    m_infoKeyName = name;
    UpdateText();
}

void TVersionView::SetCaption(const wxString& caption) {
    m_caption = caption;
    UpdateText();
}

void TVersionView::UpdateText() {
    wxScopedCharBuffer caption = m_caption.utf8_str();
    std::string text = VersionViewText(std::string(caption.data(), caption.length()), m_category, m_infoKeyName);
    SetLabel(wxString::FromUTF8(text.c_str()));
}

}  // namespace kw
