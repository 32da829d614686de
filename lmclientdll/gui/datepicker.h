// The date picker dialog of date fields, DateFixer: a labelled entry box per
// element of the field's date format and a calendar when the format has a
// day (a double click on a day accepts). Wrong boxes turn red and show a
// valid value again; the dialog stays open until every box is right.
#pragma once

#include "../core/datepicker.h"

#include <wx/calctrl.h>
#include <wx/dialog.h>

#include <string>
#include <vector>

class wxTextCtrl;

namespace lmclient::wx {

class DateFixer : public wxDialog {
  public:
    static constexpr int ID_OK = 5100, ID_CALENDAR = 6009;
    // todayDays: the runtime's current day, for what the value does not give.
    DateFixer(wxWindow* parent, const std::string& title, const std::string& format, double value, double todayDays);
    // The chosen day number; 0 until accepted.
    double result() const { return result_; }
    wxTextCtrl* box(size_t i) { return boxes_[i]; }
    wxCalendarCtrl* calendar() { return calendar_; }
    bool ok() const { return ok_; }

  private:
    void onAccept(wxCommandEvent& event);
    void onCalendarChanged(wxCalendarEvent& event);
    void onCalendarDoubleClick(wxCalendarEvent& event);
    void accept();
    void showModel();

    DatePickerModel model_;
    bool ok_ = false;
    std::vector<wxTextCtrl*> boxes_;
    wxCalendarCtrl* calendar_ = nullptr;
    double result_ = 0;
};

// Runs the dialog modally over the window (the main frame when null): the
// chosen day number, 0 when the user closed it without choosing.
double runDatePicker(wxWindow* parent, const std::string& format, double value, const std::string& title);

}  // namespace lmclient::wx
