// TVersionView: a label that shows one field of the program's version
// information, after its caption (VerView.h).
#pragma once

#include "kw/VerView.h"

#include <wx/stattext.h>

namespace kw {

class TVersionView : public wxStaticText {
public:
    TVersionView(wxWindow* parent, const wxString& caption, TInfoCategory category,
                 const std::string& infoKeyName = std::string());
    void SetInfoCategory(TInfoCategory category);
    void SetInfoKeyName(const std::string& name);
    void SetCaption(const wxString& caption);

private:
    void UpdateText();
    wxString m_caption;
    TInfoCategory m_category;
    std::string m_infoKeyName;
};

}  // namespace kw
