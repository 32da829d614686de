// TfrmSaveAll2, the save confirmation of Save All, Close All and closing the
// window: one checked line per modified document; "Save Selected" (mrOk),
// "Close All" (mrAll, nothing saved) and "Cancel" (mrCancel).
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxCheckListBox;

namespace inkora {

class TfrmSaveAll2 : public wxDialog {
public:
    TfrmSaveAll2(wxWindow* parent, const std::vector<std::string>& lines);
    // Each line's check mark, in order.
    std::vector<bool> Checked() const;
    wxCheckListBox* CheckList = nullptr;
};

}  // namespace inkora
