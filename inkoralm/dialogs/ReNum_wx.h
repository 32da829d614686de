// TfrmReNum, the dialog of line renumbering: the new starting line number
// (no limits), the step between numbers (1 to 1000) and whether only the
// selected block's references are rewritten. A field whose text is not a
// number gives its lower limit (0 for the start, 1 for the step).
#pragma once

#include "kw/kwSpin_wx.h"

#include <wx/dialog.h>

class wxCheckBox;

namespace inkora {

// The value of a spin edit's text: the number, clamped to [low, high], or
// fallback (the edit's lower limit, 0 without limits) when the text is not
// a whole number.
long SpinEditValue(const wxString& text, long low, long high, long fallback);

class TfrmReNum : public wxDialog {
public:
    explicit TfrmReNum(wxWindow* parent);
    int StartValue() const;
    int StepValue() const;
    bool BlockMode() const;

    kw::TkwSpinEdit* kwSpinEdit1;  // no limits
    kw::TkwSpinEdit* kwSpinEdit2;  // 1 to 1000
    wxCheckBox* cbxBlockOnly;
};

}  // namespace inkora
