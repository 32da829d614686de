// The date picker of date fields: one entry box per element of the field's
// date format (year, month, day, hour, minute, second, AM/PM) in the format's
// order, a calendar when the format has a day, initial values from the
// field's day number (today's date where it has none), and the check of the
// boxes when the user accepts: the day number with the time of day as its
// fraction, or the boxes that are wrong (reset to a valid value).
// Toolkit-free; the wx dialog (gui/datepicker.cpp) shows it.
#pragma once

#include <string>
#include <vector>

namespace lmclient {

// The front end's dialog over a field's toolkit window (null: the main
// frame): the chosen day number, 0 when the user closed it without choosing.
using DatePickerShower = double (*)(void* parentWindow, const std::string& format, double value,
                                    const std::string& title);
void setDatePickerShower(DatePickerShower shower);
// Runs the registered dialog: false when there is none (headless use).
bool showDatePicker(void* parentWindow, const std::string& format, double value, double* chosen);

class DatePickerModel {
  public:
    enum Kind { YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, AMPM };
    struct Box {
        Kind kind;
        std::string label;  // "Year:", "Month:" ...
        int width;          // characters
        int decimals;       // an hour with decimal places
        std::string text;   // what the box shows
        bool invalid = false;
    };

    // Builds the boxes from a normalised date format and sets them from the
    // day number (0: today, given as todayDays). 0, or 724 when today cannot
    // be converted.
    int open(const std::string& format, double dayNumber, double todayDays);
    std::vector<Box>& boxes() { return boxes_; }
    bool hasCalendar() const { return hasCalendar_; }
    // The date the calendar shows and the user's pick in it.
    void calendarDate(int* year, int* month, int* day) const;
    void setCalendarDate(int year, int month, int day);

    // Checks the boxes: true with the day number; false when a box was wrong
    // (it is marked invalid and shows a valid value again).
    bool accept(double* dayNumber);

  private:
    void show();
    int year_ = 2000, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0;
    double fraction_ = 0;  // of a second
    int todayYear_ = 2000, todayMonth_ = 1, todayDay_ = 1;
    bool hasCentury_ = false, hasCalendar_ = false, hasAmPm_ = false;
    std::vector<Box> boxes_;
};

}  // namespace lmclient
