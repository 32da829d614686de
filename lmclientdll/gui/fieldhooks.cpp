// What the field editor of the core asks of the toolkit: the date picker of
// date fields and the tool tips that carry a field's help in GUI mode.
#include "datepicker.h"
#include "fieldhelp.h"
#include "fieldin.h"
#include "screencontrol.h"
#include "testevents.h"
#include "textcodec.h"

#include <wx/app.h>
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
    auto* window = static_cast<wxWindow*>(control.native);
    if (!window) return;
    window->SetToolTip(toWx(tip));
    signalTestEvent("tooltip %d %d [%s]", control.row, control.column,
                    fromWx(window->GetToolTipText()).c_str());
}

const bool s_registered = (setDatePickerRunner(pickFieldDate), setControlTipSetter(setControlTip), true);

}  // namespace

}  // namespace lmclient::wx
