// The date picker's boxes and their check (see datepicker.h).
#include "datepicker.h"

#include "dates.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace lmclient {

namespace {

const char* const MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};

bool startsWithNoCase(const std::string& text, size_t at, const char* word) {
    return strncasecmp(text.c_str() + at, word, std::strlen(word)) == 0;
}

int daysInMonth(int year, int month) {
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

// A whole number of exactly the box's digits (blanks around allowed); false otherwise.
bool wholeNumber(const std::string& text, long* value) {
    size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    if (first == std::string::npos) return false;
    std::string digits = text.substr(first, last - first + 1);
    for (char c : digits)
        if (!std::isdigit(uint8_t(c))) return false;
    if (digits.size() > 9) return false;
    *value = std::strtol(digits.c_str(), nullptr, 10);
    return true;
}

bool decimalNumber(const std::string& text, double* value) {
    char* end = nullptr;
    std::string t = text;
    double v = std::strtod(t.c_str(), &end);
    while (end && *end == ' ') ++end;
    if (t.find_first_not_of(' ') == std::string::npos || !end || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

}  // namespace

namespace {
DatePickerShower s_shower = nullptr;
}

void setDatePickerShower(DatePickerShower shower) { s_shower = shower; }

bool showDatePicker(void* parentWindow, const std::string& format, double value, double* chosen) {
    *chosen = 0;
    if (!s_shower) return false;
    *chosen = s_shower(parentWindow, format, value, std::string());
    return true;
}

int DatePickerModel::open(const std::string& format, double dayNumber, double todayDays) {
    boxes_.clear();
    hasCentury_ = hasCalendar_ = hasAmPm_ = false;
    int c = 0, y = 0;
    if (toDate(std::floor(todayDays), &c, &y, &todayMonth_, &todayDay_) != 0) return 724;
    todayYear_ = c * 100 + y;
    year_ = todayYear_, month_ = todayMonth_, day_ = todayDay_;
    hour_ = minute_ = second_ = 0;
    fraction_ = 0;
    if (dayNumber > 0 && toDate(std::floor(dayNumber), &c, &y, &month_, &day_) == 0) {
        year_ = c * 100 + y;
        double seconds = (dayNumber - std::floor(dayNumber)) * 86400.0;
        hour_ = int(seconds / 3600);
        minute_ = int(std::fmod(seconds, 3600) / 60);
        second_ = int(std::fmod(seconds, 60));
        fraction_ = seconds - std::floor(seconds);
    } else {
        month_ = todayMonth_, day_ = todayDay_;
    }
    size_t p = 0;
    while (p < format.size()) {
        if (startsWithNoCase(format, p, "AM") || startsWithNoCase(format, p, "PM")) {
            boxes_.push_back({AMPM, "AM/PM:", 2, 0, ""});
            hasAmPm_ = true;
            p += 2;
        } else if (startsWithNoCase(format, p, "MONTH") || startsWithNoCase(format, p, "M3")) {
            boxes_.push_back({MONTH, "Month:", 9, 0, ""});
            p += startsWithNoCase(format, p, "MONTH") ? 5 : 2;
        } else if (startsWithNoCase(format, p, "DAY") || startsWithNoCase(format, p, "D3")) {
            boxes_.push_back({DAY, "Day:", 2, 0, ""});
            hasCalendar_ = true;
            p += startsWithNoCase(format, p, "DAY") ? 3 : 2;
        } else {
            char k = char(std::toupper(uint8_t(format[p])));
            char next = p + 1 < format.size() ? format[p + 1] : '\0';
            if (k == 'C') {
                hasCentury_ = true;
                ++p;
            } else if (k == 'Y') {
                boxes_.push_back({YEAR, "Year:", hasCentury_ ? 4 : 2, 0, ""});
                ++p;
            } else if ((k == 'H' || k == 'M' || k == 'S') && next == '#') {
                Kind kind = k == 'H' ? HOUR : k == 'M' ? MINUTE : SECOND;
                p += 2;
                int decimals = 0;
                if (kind == HOUR && p + 1 < format.size() && format[p] == '.' && format[p + 1] == '#') {
                    ++p;
                    while (p < format.size() && format[p] == '#') ++p, ++decimals;
                }
                boxes_.push_back({kind, kind == HOUR ? "Hour:" : kind == MINUTE ? "Minute:" : "Second:",
                                  2 + (decimals ? decimals + 1 : 0), decimals, ""});
            } else if (k == 'M') {
                boxes_.push_back({MONTH, "Month:", 2, 0, ""});
                ++p;
            } else if (k == 'D') {
                boxes_.push_back({DAY, "Day:", 2, 0, ""});
                hasCalendar_ = true;
                ++p;
            } else {
                ++p;  // literals have no box
            }
        }
    }
    show();
    return 0;
}

void DatePickerModel::show() {
    char text[32];
    for (Box& b : boxes_) {
        switch (b.kind) {
        case YEAR: std::snprintf(text, sizeof text, "%0*d", b.width, b.width == 4 ? year_ : year_ % 100); break;
        case MONTH:
            if (b.width == 9) std::snprintf(text, sizeof text, "%s", MONTHS[month_ - 1]);
            else std::snprintf(text, sizeof text, "%02d", month_);
            break;
        case DAY: std::snprintf(text, sizeof text, "%02d", day_); break;
        case HOUR: {
            int h = hasAmPm_ ? (hour_ % 12 == 0 ? 12 : hour_ % 12) : hour_;
            if (b.decimals > 0) {
                double value = h + minute_ / 60.0 + (second_ + fraction_) / 3600.0;
                std::snprintf(text, sizeof text, "%0*.*f", b.width, b.decimals, value);
            } else {
                std::snprintf(text, sizeof text, "%02d", h);
            }
            break;
        }
        case MINUTE: std::snprintf(text, sizeof text, "%02d", minute_); break;
        case SECOND: std::snprintf(text, sizeof text, "%02d", second_); break;
        case AMPM: std::snprintf(text, sizeof text, "%s", hour_ >= 12 ? "PM" : "AM"); break;
        }
        b.text = text;
    }
}

void DatePickerModel::calendarDate(int* year, int* month, int* day) const {
    *year = year_, *month = month_, *day = day_;
}

void DatePickerModel::setCalendarDate(int year, int month, int day) {
    // The date boxes follow the calendar; the time boxes keep what was typed.
    std::vector<Box> before = boxes_;
    year_ = year, month_ = month, day_ = day;
    show();
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i].kind != YEAR && boxes_[i].kind != MONTH && boxes_[i].kind != DAY) boxes_[i].text = before[i].text;
}

bool DatePickerModel::accept(double* dayNumber) {
    bool valid = true;
    int year = year_, month = month_, day = day_, hour = hour_, minute = minute_, second = second_;
    double fraction = fraction_;
    bool pm = hour_ >= 12;
    bool hourDecimals = false;
    Box* dayBox = nullptr;
    for (Box& b : boxes_) {
        b.invalid = false;
        long n = 0;
        switch (b.kind) {
        case YEAR:
            if (!wholeNumber(b.text, &n) || (b.width == 4 && (n < 1800 || n > 2399))) {
                b.invalid = true;
                year = todayYear_;
            } else {
                year = b.width == 4 ? int(n) : (year_ / 100) * 100 + int(n % 100);
            }
            break;
        case MONTH: {
            int found = 0;
            for (int m = 0; m < 12 && !found; ++m)
                if (b.text.size() >= 3 && strncasecmp(b.text.c_str(), MONTHS[m], b.text.size()) == 0) found = m + 1;
            if (!found && wholeNumber(b.text, &n) && n >= 1 && n <= 12) found = int(n);
            if (!found) {
                b.invalid = true;
                month = todayMonth_;
            } else {
                month = found;
            }
            break;
        }
        case DAY:
            dayBox = &b;
            if (!wholeNumber(b.text, &n) || n < 1 || n > 31) {
                b.invalid = true;
                day = todayDay_;
            } else {
                day = int(n);
            }
            break;
        case HOUR: {
            double v = 0;
            int top = hasAmPm_ ? 12 : 23;
            bool ok = b.decimals > 0 ? decimalNumber(b.text, &v) : (wholeNumber(b.text, &n) && (v = double(n), true));
            if (!ok || v < (hasAmPm_ ? 1 : 0) || v >= top + 1) {
                b.invalid = true;
                hour = 0;
            } else {
                hour = int(v);
                if (b.decimals > 0) {
                    double seconds = (v - hour) * 3600.0;
                    minute = int(seconds / 60);
                    second = int(std::fmod(seconds, 60));
                    fraction = seconds - std::floor(seconds);
                    hourDecimals = true;
                }
            }
            break;
        }
        case MINUTE:
            if (!wholeNumber(b.text, &n) || n > 59) b.invalid = true, minute = 0;
            else if (!hourDecimals) minute = int(n);
            break;
        case SECOND:
            if (!wholeNumber(b.text, &n) || n > 59) b.invalid = true, second = 0;
            else if (!hourDecimals) second = int(n), fraction = 0;
            break;
        case AMPM:
            if (strcasecmp(b.text.c_str(), "AM") == 0) pm = false;
            else if (strcasecmp(b.text.c_str(), "PM") == 0) pm = true;
            else b.invalid = true, pm = false;
            break;
        }
        valid = valid && !b.invalid;
    }
    if (hasAmPm_) hour = hour % 12 + (pm ? 12 : 0);
    if (dayBox && !dayBox->invalid && (month < 1 || month > 12 || day > daysInMonth(year, month))) {
        dayBox->invalid = true;
        day = std::min(todayDay_, daysInMonth(year, std::clamp(month, 1, 12)));
        valid = false;
    }
    year_ = year, month_ = month, day_ = day, hour_ = hour, minute_ = minute, second_ = second;
    fraction_ = fraction;
    if (!valid) {
        // The wrong boxes show a valid value again; the others keep theirs.
        std::vector<Box> before = boxes_;
        show();
        for (size_t i = 0; i < boxes_.size(); ++i)
            if (!before[i].invalid) boxes_[i].text = before[i].text;
            else boxes_[i].invalid = true;
        return false;
    }
    double result = 0;
    if (toDays(0, year, month, day, hour, minute, second, fraction, &result) != 0) {
        for (Box& b : boxes_)
            if (b.kind == YEAR) b.invalid = true;
        return false;
    }
    *dayNumber = result;
    return true;
}

}  // namespace lmclient
