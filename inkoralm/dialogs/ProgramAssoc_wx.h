// TfrmProgramAssoc, "Inkora File Associations": one checked row per file
// mask of every highlighter (extension and language), "&Update" and "&Close".
#pragma once

#include "shell/uAssoc.h"

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxButton;
class wxListCtrl;
class wxListEvent;

namespace inkora {

class TfrmProgramAssoc : public wxDialog {
public:
    TfrmProgramAssoc(wxWindow* parent, const std::string& filter);
    // Associates every checked row's extension and releases the others.
    void UpdateAssociations();
    bool Changed() const { return m_changed; }

    wxListCtrl* List = nullptr;
    wxButton* btnUpdate = nullptr;
    const std::vector<TAssociationRow>& Rows() const { return m_rows; }

private:
    std::vector<TAssociationRow> m_rows;
    bool m_changed = false;
};

}  // namespace inkora
