// Dates: day numbers, calendar fields, the date-format language and the clock.
//
// A day number is a double: day 1 is 1 January 1900 (day 0 is 31 December
// 1899), the fraction is the time of day. Dates from 1 January 1700 (day
// -73047) to 31 December 2399 (day 182621) are supported; the Gregorian rule
// applies (1700, 1800, 1900, 2100, 2200 and 2300 are common years, 2000 is leap).
//
// Calendar fields: century 17..23, year of the century 0..99, month 1..12,
// day 1..month length, hour 0..23, minute and second 0..59, a fraction of a
// second. A field passed as -1 is "not given".
//
// Date formats are texts over the elements C (century), Y (year of the
// century), M (month), D (day), MONTH and M3 (month name), DAY and D3 (day
// name), AM/PM, H, M after an hour or M#, S (hour, minute, second, each with an
// optional ".###" fraction) and literal characters. Every routine that takes a
// format accepts it as written and normalizes it first (411 when it cannot be).
//
// Errors: 724 invalid date, 411 bad date format, 945 format too long for a date
// number (more than 14 digits), 9001 text does not fit.
#pragma once

#include <cstdint>
#include <string_view>

// Normalized formats stay below this many characters (the terminator included).
constexpr int DATE_FORMAT_SIZE = 200;

// Settings of the date routines (configuration and run state).
struct DateSettings {
    int baseYear = 1900;        // BASEYEAR: pivot for two-digit years
    bool option18 = false;      // OPTION 18: extra digits of a date number are ignored
    bool option21 = false;      // OPTION 21: day 0 (31 December 1899) is a valid date
    char defaultFormat[DATE_FORMAT_SIZE] = "Y/M/D";  // the session's default date format
};
extern DateSettings g_dateSettings;

// Calendar fields to a day number. Missing year or month take today's; see dates.cpp.
int toDays(int century, int year, int month, int day, int hour, int minute, int second, double fraction,
           double* result);
// The integer part of a day number to calendar fields; 724 outside the range.
int toDate(double dayNumber, int* century, int* year, int* month, int* day);
// A date number (such as 20261217) read by a format: 0, 724 or 945.
int toDays(double dateNumber, std::string_view format, double* result);
// A date text read by a format: 0 or 724 (411 for a bad format).
int dateTextToDays(std::string_view text, std::string_view format, double* result);

// The text of a day number by a format, NUL-terminated in [buffer, end).
// 0; 724 when the day is out of range (the text is then written with zero
// fields, as DATE$ shows it); 9001 when the text and its NUL do not fit.
int formatDateString(double dayNumber, std::string_view format, char* buffer, char* end);
// The same with day and month names padded with blanks to 9 characters.
int formatDateStringFixed(double dayNumber, std::string_view format, char* buffer, char* end);
// The date number of a day by a format (the digits of the numeric elements in
// order). 0; 724 with the zero-field number (0) stored; 945 above 14 digits.
int formatDateNumber(double dayNumber, std::string_view format, double* result);
// The length of every text formatDateStringFixed makes with this format, or -411.
int dateFormatLength(std::string_view format);

// Normalizes a format text into its canonical form (buffer of DATE_FORMAT_SIZE
// bytes, NUL-terminated): 0 or 411.
int normalizeDateFormat(const char* text, int length, char* buffer);
// The format of a built-in call: argument null gives the default format;
// otherwise the argument normalized. An argument beginning with '*' also
// replaces the session's default format (at most 6 characters, else 411) and
// sets *defaultChanged, after which the caller sends the field settings to the
// client. format receives DATE_FORMAT_SIZE bytes at most.
int resolveDateFormat(const char* argument, int length, char* format, bool* defaultChanged);

// DATE([days] [, format$]): the date number of days (today when null) by a
// resolved format; 0 for a day out of range; 945 returned as the error.
int dateBuiltin(const double* days, std::string_view format, double* result);
// DAYS(date [, format$]) with a date number: the day number, 0 when the date
// does not convert or the number is above 99999999999999; 945 returned.
int daysBuiltin(double dateNumber, std::string_view format, double* result);
// DAYS(date$ [, format$]) with a date text: the day number, 0 when the text does not convert.
int daysBuiltin(std::string_view dateText, std::string_view format, double* result);
// DATE$ is formatDateString with its 724 ignored (zero fields are shown).

// The clock. The offset that the TIME and DATE commands set (requested time
// minus the system clock, in seconds) applies to currentTime and currentDays;
// currentUnixTime is the plain system clock that time limits measure with.
double currentUnixTime();       // seconds since 1970-01-01 00:00 UTC, 100 ns resolution
int64_t currentTime();          // whole seconds since 1970 plus the clock offset
double currentDays();           // local date and time (clock offset applied) as a day number
void setClockOffset(int64_t seconds);
int64_t getClockOffset();
