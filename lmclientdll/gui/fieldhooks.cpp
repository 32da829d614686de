// What the field editor of the core asks of the toolkit: the date picker of
// date fields, and in GUI mode the tool tips that carry a field's help and
// the popup that shows it on the help key.
#include "datepicker.h"
#include "fieldhelp.h"
#include "fieldin.h"
#include "lmcontrols.h"
#include "screencontrol.h"
#include "testevents.h"
#include "textcodec.h"

#include <wx/app.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace lmclient::wx {

namespace {

// Test builds tell when each picker is up and when it closed, counted, so
// that a case can wait for the second picker of a screen.
double pickFieldDate(const std::string& format, double value) {
    static int s_opened = 0;
    const int number = ++s_opened;
    if (wxTheApp) wxTheApp->CallAfter([number] { signalTestEvent("date picker shown %d", number); });
    double day = runDatePicker(nullptr, format, value, "");
    signalTestEvent("date picker closed %d %.0f", number, day);
    return day;
}

void setControlTip(ScreenControl& control, const std::string& tip) {
    if (!control.native) return;
    const wxString shown = setControlToolTip(control, toWx(tip));
    signalTestEvent("tooltip %d %d [%s]", control.row, control.column, fromWx(shown).c_str());
}

// The help of a field on the help key: a plain popup below the field's
// control (no grab, so typing goes on in the field), gone when the field is
// left. A weak reference: the popup goes with the control's window.
wxWeakRef<wxPopupWindow> s_helpPopup;

void showHelpPopup(ScreenControl* control, const std::string& text) {
    if (s_helpPopup) {
        s_helpPopup->Destroy();
        s_helpPopup = nullptr;
        signalTestEvent("help popup closed");
    }
    wxWindow* host = nullptr;
    wxRect area;
    if (!control || !controlArea(*control, host, area)) return;
    // The popup goes with the control's window (a painted control's host).
    wxWindow* window = controlWindow(*control);
    auto* popup = new wxPopupWindow(window ? window : host, wxBORDER_SIMPLE);
    popup->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    auto* label = new wxStaticText(popup, wxID_ANY, wxString());
    label->SetLabelText(toWx(text));  // no mnemonics: an "&" stands as written
    label->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label, 0, wxALL, 4);
    popup->SetSizerAndFit(sizer);
    popup->Move(host->ClientToScreen(wxPoint(area.x, area.y + area.height)));
    popup->Show();
    s_helpPopup = popup;
    signalTestEvent("help popup shown %d %d [%s]", control->row, control->column, text.c_str());
}

const bool s_registered = (setDatePickerRunner(pickFieldDate), setControlTipSetter(setControlTip),
                           setHelpPopup(showHelpPopup), true);

}  // namespace

}  // namespace lmclient::wx
