// The date picker dialog (see datepicker.h).
#include "datepicker.h"

#include "dates.h"
#include "session.h"
#include "testevents.h"
#include "textcodec.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

namespace lmclient::wx {

namespace {
const wxColour WRONG_BOX(255, 64, 64);
}

DateFixer::DateFixer(wxWindow* parent, const std::string& title, const std::string& format, double value,
                     double todayDays)
    : wxDialog(parent, wxID_ANY, toWx(title.empty() ? "Lumora!" : title), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    ok_ = model_.open(format, value, todayDays) == 0;
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    for (const DatePickerModel::Box& b : model_.boxes()) {
        grid->Add(new wxStaticText(this, wxID_ANY, toWx(b.label)), 0, wxALIGN_CENTRE_VERTICAL);
        auto* box = new wxTextCtrl(this, wxID_ANY, toWx(b.text), wxDefaultPosition, wxSize(b.width * 12 + 4 + 16, -1));
        box->SetMaxLength(b.width);
        grid->Add(box);
        boxes_.push_back(box);
    }
    top->Add(grid, 0, wxALL, 8);
    if (model_.hasCalendar()) {
        int y = 0, m = 0, d = 0;
        model_.calendarDate(&y, &m, &d);
        calendar_ = new wxCalendarCtrl(this, ID_CALENDAR, wxDateTime(wxDateTime::wxDateTime_t(d), wxDateTime::Month(m - 1), y),
                                       wxDefaultPosition, wxDefaultSize, wxCAL_SHOW_HOLIDAYS, "CalendarCtrl");
        top->Add(calendar_, 0, wxLEFT | wxRIGHT, 8);
        calendar_->Bind(wxEVT_CALENDAR_SEL_CHANGED, &DateFixer::onCalendarChanged, this);
        calendar_->Bind(wxEVT_CALENDAR_DOUBLECLICKED, &DateFixer::onCalendarDoubleClick, this);
    }
    auto* okButton = new wxButton(this, ID_OK, "OK");
    okButton->SetDefault();
    top->Add(okButton, 0, wxALL | wxALIGN_RIGHT, 8);
    Bind(wxEVT_BUTTON, &DateFixer::onAccept, this, ID_OK);
    SetSizerAndFit(top);
}

void DateFixer::showModel() {
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const DatePickerModel::Box& b = model_.boxes()[i];
        boxes_[i]->ChangeValue(toWx(b.text));
        boxes_[i]->SetBackgroundColour(b.invalid ? WRONG_BOX : wxNullColour);
        boxes_[i]->Refresh();
    }
}

void DateFixer::accept() {
    for (size_t i = 0; i < boxes_.size(); ++i) model_.boxes()[i].text = fromWx(boxes_[i]->GetValue());
    double day = 0;
    bool accepted = model_.accept(&day);
    showModel();
    if (!accepted) return;
    result_ = day;
    if (IsModal()) EndModal(wxID_OK);
    else Hide();
}

void DateFixer::onAccept(wxCommandEvent&) { accept(); }

void DateFixer::onCalendarChanged(wxCalendarEvent& event) {
    wxDateTime d = event.GetDate();
    // The boxes hold the calendar's date; the typed time stays.
    for (size_t i = 0; i < boxes_.size(); ++i) model_.boxes()[i].text = fromWx(boxes_[i]->GetValue());
    model_.setCalendarDate(d.GetYear(), int(d.GetMonth()) + 1, d.GetDay());
    showModel();
}

void DateFixer::onCalendarDoubleClick(wxCalendarEvent& event) {
    onCalendarChanged(event);
    accept();
}

double runDatePicker(wxWindow* parent, const std::string& format, double value, const std::string& title) {
    // Today is the runtime's day; without an answer, this machine's.
    int32_t runtimeDay = getCurrentDays();
    double today = runtimeDay > 0 ? double(runtimeDay) : std::floor(currentDays());
    if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
    DateFixer dialog(parent, title, format, value, today);
    if (!dialog.ok()) return 0;
    // Tests hear the dialog once it is on the screen (a queued call would
    // wait for the next toolkit event inside the modal loop).
    dialog.Bind(wxEVT_SHOW, [&dialog](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) signalTestEvent("dialog shown %s", static_cast<const char*>(dialog.GetTitle().utf8_str()));
    });
    return dialog.ShowModal() == wxID_OK ? dialog.result() : 0;
}

}  // namespace lmclient::wx
