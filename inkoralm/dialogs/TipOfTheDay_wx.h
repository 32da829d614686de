// TfrmTipOfTheDay, the tip-of-the-day window (stays on top, centred): the
// title and the tip, "Show Tips at Startup", Close, Next Tip and Prev Tip.
#pragma once

#include "dialogs/TipOfTheDay.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxStaticText;

namespace inkora {

class TfrmTipOfTheDay : public wxDialog {
public:
    TfrmTipOfTheDay(wxWindow* parent, const std::string& tipsFile);
    ~TfrmTipOfTheDay() override;
    void NextTip();
    void PrevTip();
    TTipsFile& Tips() { return m_tips; }

    wxStaticText* lTitle = nullptr;
    wxStaticText* lTip = nullptr;
    wxCheckBox* cbShowTips = nullptr;

private:
    void ShowTip(const std::string* value);
    TTipsFile m_tips;
};

// Shows the window modally when forced (the help command) or when "ShowTOTD"
// is on (the first idle moment after start-up).
void ShowTipOfTheDay(wxWindow* parent, bool force);

}  // namespace inkora
