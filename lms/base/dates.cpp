// Dates: calendar arithmetic on day numbers, the date-format language and the clock.
#include "dates.h"

#include "common.h"
#include "testhooks.h"
#include "text.h"

#include <cmath>
#include <cstring>
#include <ctime>

DateSettings g_dateSettings;

namespace {

constexpr int ERR_BAD_FORMAT = 411;
constexpr int ERR_INVALID_DATE = 724;
constexpr int ERR_NUMBER_TOO_LONG = 945;
constexpr int ERR_NO_ROOM = 9001;

constexpr int FIRST_CENTURY = 17;
constexpr int LAST_CENTURY = 23;
// The day before the first day of each century 17..23.
constexpr int kCenturyStart[7] = {-73048, -36524, 0, 36524, 73049, 109573, 146097};
constexpr int FIRST_DAY = -73047;  // 1 January 1700
constexpr int LAST_DAY = 182621;   // 31 December 2399
// Days before each month and the month lengths, counted with a 29-day February.
constexpr int kDaysBefore[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
constexpr int kMonthLength[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Index 0 of each name table stands for an invalid entry.
constexpr const char* kMonthNames[13] = {"---------", "January", "February", "March",     "April",
                                         "May",       "June",    "July",     "August",    "September",
                                         "October",   "November", "December"};
constexpr const char* kMonthShort[13] = {"---", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDayNames[8] = {"---------", "Sunday",   "Monday", "Tuesday",
                                      "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kDayShort[8] = {"---", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr int NAME_PAD_WIDTH = 9;

// The longest date number: 14 digits still convert exactly to and from a double.
constexpr int MAX_NUMBER_DIGITS = 14;
// An element may appear this many times in a format read as a number.
constexpr int MAX_ELEMENT_REPEATS = 7;

inline bool isAlnum(char c) { return isDigit(c) || isLetter(c); }

// ---------------------------------------------------------------------------
// Compiled date formats

enum ElementKind : uint8_t {
    EL_LITERAL,
    EL_CENTURY,
    EL_YEAR,
    EL_MONTH,
    EL_DAY,
    EL_MONTH_NAME,
    EL_MONTH_SHORT,
    EL_DAY_NAME,
    EL_DAY_SHORT,
    EL_AMPM,
    EL_HOUR,
    EL_MINUTE,
    EL_SECOND,
};

struct Element {
    ElementKind kind;
    uint8_t fraction;  // fraction digits of a time element
    char literal;
};

// A format as its element list and its canonical text.
struct Format {
    Element elements[DATE_FORMAT_SIZE];
    int count = 0;
    char text[DATE_FORMAT_SIZE];
    int length = 0;
};

bool startsWithWord(const char* s, int n, const char* word) {
    int i = 0;
    for (; word[i]; ++i) {
        if (i >= n || upperChar(s[i]) != word[i]) return false;
    }
    return true;
}

bool appendElement(Format* f, ElementKind kind, const char* canonical, int fraction = 0, char literal = 0) {
    int len = static_cast<int>(std::strlen(canonical));
    int total = len + (fraction > 0 ? fraction + 1 : 0);
    if (f->length + total >= DATE_FORMAT_SIZE) return false;
    std::memcpy(f->text + f->length, canonical, len);
    f->length += len;
    if (fraction > 0) {
        f->text[f->length++] = '.';
        std::memset(f->text + f->length, '#', fraction);
        f->length += fraction;
    }
    f->text[f->length] = 0;
    f->elements[f->count++] = Element{kind, static_cast<uint8_t>(fraction), literal};
    return true;
}

// format: { keyword | letter-run | time-field | other }
// keyword: AM | MONTH | M3 | DAY | D3 | PM          (matched first, in that order)
// time-field: (H | S | M after an hour or before '#') [same letter | '#'] ['.' '#'...]
int compileFormat(const char* s, int n, Format* f) {
    f->count = 0;
    f->length = 0;
    f->text[0] = 0;
    static constexpr struct {
        const char* word;
        ElementKind kind;
        const char* canonical;
    } kKeywords[] = {{"AM", EL_AMPM, "AM"},         {"MONTH", EL_MONTH_NAME, "MONTH"},
                     {"M3", EL_MONTH_SHORT, "M3"},  {"DAY", EL_DAY_NAME, "DAY"},
                     {"D3", EL_DAY_SHORT, "D3"},    {"PM", EL_AMPM, "AM"}};
    int lastKind = -1;  // the last element that was not a literal
    int i = 0;
    while (i < n) {
        bool keyword = false;
        for (const auto& k : kKeywords) {
            if (startsWithWord(s + i, n - i, k.word)) {
                if (!appendElement(f, k.kind, k.canonical)) return ERR_BAD_FORMAT;
                i += static_cast<int>(std::strlen(k.word));
                lastKind = k.kind;
                keyword = true;
                break;
            }
        }
        if (keyword) continue;
        char c = upperChar(s[i]);
        bool minute = c == 'M' && (lastKind == EL_HOUR || (i + 1 < n && s[i + 1] == '#'));
        if (c == 'H' || c == 'S' || minute) {
            // A time letter takes one more of itself or '#'; a third is an error.
            int j = i + 1;
            if (j < n && (upperChar(s[j]) == c || s[j] == '#')) ++j;
            if (j < n && (upperChar(s[j]) == c || s[j] == '#')) return ERR_BAD_FORMAT;
            int fraction = 0;
            if (j + 1 < n && s[j] == '.' && s[j + 1] == '#') {
                ++j;
                while (j < n && s[j] == '#') ++j, ++fraction;
            }
            ElementKind kind = c == 'H' ? EL_HOUR : c == 'S' ? EL_SECOND : EL_MINUTE;
            const char* canonical = c == 'H' ? "H#" : c == 'S' ? "S#" : "M#";
            if (!appendElement(f, kind, canonical, fraction)) return ERR_BAD_FORMAT;
            lastKind = kind;
            i = j;
        } else if (c == 'C' || c == 'Y' || c == 'D' || c == 'M') {
            int j = i + 1;
            while (j < n && upperChar(s[j]) == c) ++j;
            ElementKind kind = c == 'C' ? EL_CENTURY : c == 'Y' ? EL_YEAR : c == 'D' ? EL_DAY : EL_MONTH;
            char canonical[2] = {c, 0};
            if (!appendElement(f, kind, canonical)) return ERR_BAD_FORMAT;
            lastKind = kind;
            i = j;
        } else {
            char canonical[2] = {c, 0};
            if (!appendElement(f, EL_LITERAL, canonical, 0, c)) return ERR_BAD_FORMAT;
            ++i;
        }
    }
    return 0;
}

int compileFormat(std::string_view format, Format* f) {
    return compileFormat(format.data(), static_cast<int>(format.size()), f);
}

bool isNumericElement(ElementKind k) { return (k >= EL_CENTURY && k <= EL_DAY) || k >= EL_HOUR; }
int numberDigits(const Element& e) { return e.kind >= EL_HOUR ? 2 + e.fraction : 2; }

// ---------------------------------------------------------------------------
// The clock

int64_t s_clockOffset = 0;
#ifdef LM_TEST_HOOKS
bool s_testClockOn = false;
timespec s_testClock{};
#endif

timespec systemClock() {
#ifdef LM_TEST_HOOKS
    if (s_testClockOn) return s_testClock;
#endif
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

// ---------------------------------------------------------------------------
// Writing the fields of a day number

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
    double hourFraction = 0, minuteFraction = 0, secondFraction = 0;
};

TimeOfDay timeOfDay(double dayNumber) {
    TimeOfDay t;
    double seconds = (dayNumber - std::floor(dayNumber)) * 86400.0;
    if (!(seconds >= 0) || seconds >= 86400.0) return t;
    t.hour = static_cast<int>(seconds / 3600.0);
    t.hourFraction = seconds / 3600.0 - t.hour;
    double rest = seconds - t.hour * 3600.0;
    t.minute = static_cast<int>(rest / 60.0);
    if (t.minute > 59) t.minute = 59;
    t.minuteFraction = rest / 60.0 - t.minute;
    rest -= t.minute * 60.0;
    t.second = static_cast<int>(rest);
    if (t.second > 59) t.second = 59;
    t.secondFraction = rest - t.second;
    return t;
}

// Destination of formatDateInto: a text between cur and end, or a date number.
struct DateWriter {
    char* cur = nullptr;
    char* end = nullptr;
    bool padNames = false;
    bool full = false;
    int64_t number = 0;

    bool isText() const { return end != nullptr; }
    void put(const char* s, int n) {
        if (full) return;
        if (n >= end - cur) {  // the piece and the terminator must fit
            full = true;
            return;
        }
        std::memcpy(cur, s, n);
        cur += n;
    }
    // Full names are padded to a fixed width when padNames is set.
    void putName(const char* name, bool fullName) {
        if (!isText()) return;
        int n = static_cast<int>(std::strlen(name));
        char padded[NAME_PAD_WIDTH];
        if (padNames && fullName && n < NAME_PAD_WIDTH) {
            std::memcpy(padded, name, n);
            std::memset(padded + n, ' ', NAME_PAD_WIDTH - n);
            put(padded, NAME_PAD_WIDTH);
        } else {
            put(name, n);
        }
    }
    void putTwoDigits(int v) {
        if (isText()) {
            char d[2] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
            put(d, 2);
        } else {
            number = number * 100 + v;
        }
    }
    // k digits of a fraction of a unit, truncated; digits past the 15th are 0.
    void putFraction(double fraction, int k) {
        int exact = k < 15 ? k : 15;
        double scale = 1;
        for (int i = 0; i < exact; ++i) scale *= 10;
        double v = std::floor(fraction * scale);
        if (!(v >= 0)) v = 0;
        if (v > scale - 1) v = scale - 1;
        auto iv = static_cast<int64_t>(v);
        if (isText()) {
            char buf[DATE_FORMAT_SIZE + 1];
            buf[0] = '.';
            for (int i = exact; i >= 1; --i) {
                buf[i] = static_cast<char>('0' + iv % 10);
                iv /= 10;
            }
            for (int i = exact + 1; i <= k; ++i) buf[i] = '0';
            put(buf, k + 1);
        } else {
            for (int i = 0; i < exact; ++i) number *= 10;
            number += iv;
        }
    }
};

// Writes the fields of a day number by a compiled format: 0, or 724 after
// writing every field as 0 when the day is out of range.
int formatDateInto(DateWriter& out, double dayNumber, const Format& f) {
    int century = 0, year = 0, month = 0, day = 0, weekday = 0;
    TimeOfDay t;
    int rc = ERR_INVALID_DATE;
    if (std::isfinite(dayNumber)) {
        rc = toDate(dayNumber, &century, &year, &month, &day);
        if (rc == 0) {
            auto n = static_cast<int64_t>(std::floor(dayNumber));
            weekday = static_cast<int>(((n % 7) + 7) % 7) + 1;  // day 1 (1 January 1900) is a Monday
            t = timeOfDay(dayNumber);
        } else {
            century = year = month = day = 0;
        }
    }
    bool twelveHour = false;
    for (int i = 0; i < f.count; ++i) twelveHour |= f.elements[i].kind == EL_AMPM;
    for (int i = 0; i < f.count && !out.full; ++i) {
        const Element& e = f.elements[i];
        switch (e.kind) {
            case EL_CENTURY: out.putTwoDigits(century); break;
            case EL_YEAR: out.putTwoDigits(year); break;
            case EL_MONTH: out.putTwoDigits(month); break;
            case EL_DAY: out.putTwoDigits(day); break;
            case EL_MONTH_NAME: out.putName(kMonthNames[month], true); break;
            case EL_MONTH_SHORT: out.putName(kMonthShort[month], false); break;
            case EL_DAY_NAME: out.putName(kDayNames[weekday], true); break;
            case EL_DAY_SHORT: out.putName(kDayShort[weekday], false); break;
            case EL_AMPM:
                if (out.isText()) out.put(t.hour >= 12 ? "PM" : "AM", 2);
                break;
            case EL_HOUR: {
                int hour = t.hour;
                if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
                out.putTwoDigits(hour);
                if (e.fraction) out.putFraction(t.hourFraction, e.fraction);
                break;
            }
            case EL_MINUTE:
                out.putTwoDigits(t.minute);
                if (e.fraction) out.putFraction(t.minuteFraction, e.fraction);
                break;
            case EL_SECOND:
                out.putTwoDigits(t.second);
                if (e.fraction) out.putFraction(t.secondFraction, e.fraction);
                break;
            case EL_LITERAL:
                if (out.isText()) out.put(&e.literal, 1);
                break;
        }
    }
    return rc;
}

int formatDateText(double dayNumber, std::string_view format, char* buffer, char* end, bool padNames) {
    if (buffer == nullptr || end <= buffer) return ERR_NO_ROOM;
    Format f;
    if (compileFormat(format, &f)) {
        buffer[0] = 0;
        return ERR_BAD_FORMAT;
    }
    DateWriter out;
    out.cur = buffer;
    out.end = end;
    out.padNames = padNames;
    int rc = formatDateInto(out, dayNumber, f);
    *out.cur = 0;
    return out.full ? ERR_NO_ROOM : rc;
}

int formatNumberDigits(const Format& f) {
    int digits = 0;
    for (int i = 0; i < f.count; ++i) {
        if (isNumericElement(f.elements[i].kind)) digits += numberDigits(f.elements[i]);
    }
    return digits;
}

// ---------------------------------------------------------------------------
// Reading date numbers and texts

// Fields gathered by a reader; -1 means not given.
struct DateFields {
    int century = -1, year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    double extraSeconds = 0;  // fractions of time units, in seconds

    void setTime(ElementKind kind, int value, double fraction) {
        if (kind == EL_HOUR) {
            hour = value;
            extraSeconds += fraction * 3600.0;
        } else if (kind == EL_MINUTE) {
            minute = value;
            extraSeconds += fraction * 60.0;
        } else {
            second = value;
            extraSeconds += fraction;
        }
    }
    void set(ElementKind kind, int value) {
        switch (kind) {
            case EL_CENTURY: century = value; break;
            case EL_YEAR: year = value; break;
            case EL_MONTH: month = value; break;
            case EL_DAY: day = value; break;
            default: setTime(kind, value, 0); break;
        }
    }
    int toDays(double* result) const {
        return ::toDays(century, year, month, day, hour, minute, second, extraSeconds, result);
    }
};

// Peels the numeric elements off the digits of n, last element lowest.
// Returns false when digits remain above the format's digits.
bool readDateNumber(uint64_t n, const Element* elements, int count, DateFields* fields) {
    uint64_t values[DATE_FORMAT_SIZE];
    uint64_t divisors[DATE_FORMAT_SIZE];
    for (int i = count - 1; i >= 0; --i) {
        if (!isNumericElement(elements[i].kind)) continue;
        uint64_t divisor = 1;
        for (int d = numberDigits(elements[i]); d > 0; --d) divisor *= 10;
        values[i] = n % divisor;
        divisors[i] = divisor / 100;  // the scale of the element's fraction digits
        n /= divisor;
    }
    if (n != 0) return false;
    for (int i = 0; i < count; ++i) {
        const Element& e = elements[i];
        if (!isNumericElement(e.kind)) continue;
        if (e.kind >= EL_HOUR) {
            uint64_t scale = divisors[i];
            fields->setTime(e.kind, static_cast<int>(values[i] / scale),
                            static_cast<double>(values[i] % scale) / static_cast<double>(scale));
        } else {
            fields->set(e.kind, static_cast<int>(values[i]));
        }
    }
    return true;
}

// Compares a name with the text at its start, ignoring case.
bool matchesName(std::string_view text, size_t pos, const char* name, size_t length) {
    if (text.size() - pos < length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (upperChar(text[pos + i]) != upperChar(name[i])) return false;
    }
    return true;
}

// Finds a full or 3-letter name at pos; returns its index (1-based) or 0.
int matchName(std::string_view text, size_t* pos, const char* const* names, int count) {
    for (int i = 1; i <= count; ++i) {
        size_t len = std::strlen(names[i]);
        if (matchesName(text, *pos, names[i], len)) {
            *pos += len;
            return i;
        }
    }
    for (int i = 1; i <= count; ++i) {
        if (matchesName(text, *pos, names[i], 3)) {
            *pos += 3;
            return i;
        }
    }
    return 0;
}

// Reads between minDigits and maxDigits digits; -1 when fewer are there.
int readDigits(std::string_view text, size_t* pos, int minDigits, int maxDigits) {
    int value = 0, n = 0;
    while (n < maxDigits && *pos < text.size() && isDigit(text[*pos])) {
        value = value * 10 + (text[*pos] - '0');
        ++*pos;
        ++n;
    }
    return n >= minDigits ? value : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Calendar

// Missing fields: without year or month today's fields are taken; a year
// without century takes the century from BASEYEAR (the next century for years
// below BASEYEAR mod 100); with a century, years past 99 carry into it. A
// missing day is today's only when today was fetched for year or month.
int toDays(int century, int year, int month, int day, int hour, int minute, int second, double fraction,
           double* result) {
    bool fetchedToday = false;
    int currentCentury = 0, currentYear = 0, currentMonth = 0, currentDay = 0;
    if (year == -1 || month == -1) {
        double today = currentDays();
        lmassert(!toDate(today, &currentCentury, &currentYear, &currentMonth, &currentDay));
        fetchedToday = true;
    }
    int64_t c;
    if (year == -1) {
        c = currentCentury;
        year = currentYear;
    } else {
        if (year < 0) return ERR_INVALID_DATE;
        int yearInCentury = year % 100;
        if (century == -1) {
            int base = g_dateSettings.baseYear;
            c = base / 100 + (yearInCentury < base % 100 ? 1 : 0);
        } else {
            c = static_cast<int64_t>(century) + year / 100;
        }
        year = yearInCentury;
    }
    if (month == -1) month = currentMonth;
    if (day == -1) {
        if (!fetchedToday) return ERR_INVALID_DATE;
        day = currentDay;
    }
    if (c < FIRST_CENTURY || c > LAST_CENTURY || year > 99 || month < 1 || month > 12) return ERR_INVALID_DATE;
    int century2 = static_cast<int>(c);
    bool leap = isLeapYear(year, century2);
    int monthLength = (month == 2 && !leap) ? 28 : kMonthLength[month];
    if (day < 1 || day > monthLength) return ERR_INVALID_DATE;
    if (hour > 23 || minute > 59 || second > 59 || hour < -1 || minute < -1 || second < -1) {
        return ERR_INVALID_DATE;
    }
    if (!std::isfinite(fraction) || fraction < 0) return ERR_INVALID_DATE;

    int days = day + kCenturyStart[century2 - FIRST_CENTURY] + kDaysBefore[month - 1];
    if (year != 0) days += 365 * year + (year - 1) / 4 + (century2 % 4 == 0 ? 1 : 0);
    if (month > 2 && !leap) days -= 1;
    double value = days;
    int h = hour < 0 ? 0 : hour, m = minute < 0 ? 0 : minute, s = second < 0 ? 0 : second;
    if (h || m || s || fraction != 0) {
        // The nudge makes the fraction times 86400, truncated, give back the whole seconds.
        value += h / 24.0 + m / 1440.0 + (s + fraction) / 86400.0 + 0.000000001;
    }
    *result = value;
    return 0;
}

int toDate(double dayNumber, int* century, int* year, int* month, int* day) {
    double whole = std::floor(dayNumber);
    if (!(whole >= FIRST_DAY && whole <= LAST_DAY)) return ERR_INVALID_DATE;
    int n = static_cast<int>(whole);
    if (n == 0 && !g_dateSettings.option21) return ERR_INVALID_DATE;
    int c = LAST_CENTURY;
    while (kCenturyStart[c - FIRST_CENTURY] >= n) --c;
    int r = n - kCenturyStart[c - FIRST_CENTURY];  // 1-based day of the century
    int lengthOf00 = isLeapYear(0, c) ? 366 : 365;
    int y, dayOfYear;
    if (r <= lengthOf00) {
        y = 0;
        dayOfYear = r;
    } else {
        // From year 01 on, cycles of four years end with a leap year.
        int r1 = r - lengthOf00 - 1;
        int cycle = r1 / 1461, rest = r1 % 1461;
        int inCycle = rest / 365;
        if (inCycle == 4) inCycle = 3;  // 31 December of the leap year
        y = 1 + cycle * 4 + inCycle;
        dayOfYear = rest - inCycle * 365 + 1;
    }
    // Shift the days after 28 February of a common year onto the 29-day table.
    if (!isLeapYear(y, c) && dayOfYear > 59) ++dayOfYear;
    int m = 1;
    while (dayOfYear > kDaysBefore[m]) ++m;
    *century = c;
    *year = y;
    *month = m;
    *day = dayOfYear - kDaysBefore[m - 1];
    return 0;
}

int toDays(double dateNumber, std::string_view format, double* result) {
    Format f;
    if (compileFormat(format, &f)) return ERR_BAD_FORMAT;
    int repeats[EL_SECOND + 1] = {};
    bool hasYear = false, hasCentury = false;
    for (int i = 0; i < f.count; ++i) {
        ElementKind k = f.elements[i].kind;
        if (!isNumericElement(k)) continue;
        if (++repeats[k] > MAX_ELEMENT_REPEATS) return ERR_NUMBER_TOO_LONG;
        hasYear |= k == EL_YEAR;
        hasCentury |= k == EL_CENTURY;
    }
    if (formatNumberDigits(f) > MAX_NUMBER_DIGITS) return ERR_NUMBER_TOO_LONG;
    if (!(dateNumber >= 0) || dateNumber >= 1e19) return ERR_INVALID_DATE;
    auto n = static_cast<uint64_t>(std::floor(dateNumber));

    DateFields fields;
    if (!readDateNumber(n, f.elements, f.count, &fields)) {
        if (g_dateSettings.option18) {
            // Read only the format's digits; the higher ones are dropped.
            uint64_t limit = 1;
            for (int d = formatNumberDigits(f); d > 0; --d) limit *= 10;
            fields = DateFields();
            readDateNumber(n % limit, f.elements, f.count, &fields);
        } else if (hasYear && !hasCentury) {
            // The leading digits are the century: read the number again with a
            // C before the (first) year.
            Element withCentury[DATE_FORMAT_SIZE + 1];
            int count = 0;
            bool inserted = false;
            for (int i = 0; i < f.count; ++i) {
                if (!inserted && f.elements[i].kind == EL_YEAR) {
                    withCentury[count++] = Element{EL_CENTURY, 0, 0};
                    inserted = true;
                }
                withCentury[count++] = f.elements[i];
            }
            fields = DateFields();
            if (!readDateNumber(n, withCentury, count, &fields)) return ERR_INVALID_DATE;
        } else {
            return ERR_INVALID_DATE;
        }
    }
    return fields.toDays(result);
}

// The text and the format are walked together. Characters of the text that
// are neither letters nor digits separate fields and are skipped; a literal of
// the format only checks that two fields do not run together in the text.
int dateTextToDays(std::string_view text, std::string_view format, double* result) {
    Format f;
    if (compileFormat(format, &f)) return ERR_BAD_FORMAT;
    DateFields fields;
    bool ampm = false, pm = false;
    size_t pos = 0;
    for (int i = 0; i < f.count; ++i) {
        const Element& e = f.elements[i];
        if (e.kind == EL_LITERAL && e.literal == ' ') continue;
        while (pos < text.size() && !isAlnum(text[pos])) ++pos;
        bool atEnd = pos >= text.size();
        switch (e.kind) {
            case EL_LITERAL:
                if (!atEnd && pos > 0 && isAlnum(text[pos - 1])) return ERR_INVALID_DATE;
                break;
            case EL_CENTURY:
            case EL_YEAR: {
                int v = readDigits(text, &pos, 2, 2);
                if (v < 0) return ERR_INVALID_DATE;
                fields.set(e.kind, v);
                break;
            }
            case EL_DAY: {
                int v = readDigits(text, &pos, 1, 2);
                if (v < 0) return ERR_INVALID_DATE;
                fields.day = v;
                break;
            }
            case EL_MONTH:
            case EL_MONTH_NAME:
            case EL_MONTH_SHORT: {
                int v = -1;
                if (e.kind == EL_MONTH) v = readDigits(text, &pos, 1, 2);
                if (v < 0) {
                    int name = matchName(text, &pos, kMonthNames, 12);
                    if (name) v = name;
                }
                if (v < 0 && e.kind != EL_MONTH) v = readDigits(text, &pos, 1, 2);
                if (v < 0) return ERR_INVALID_DATE;
                fields.month = v;
                break;
            }
            case EL_DAY_NAME:
            case EL_DAY_SHORT:
                if (!matchName(text, &pos, kDayNames, 7)) return ERR_INVALID_DATE;
                break;
            case EL_AMPM:
                if (matchesName(text, pos, "AM", 2)) {
                    pm = false;
                } else if (matchesName(text, pos, "PM", 2)) {
                    pm = true;
                } else {
                    return ERR_INVALID_DATE;
                }
                ampm = true;
                pos += 2;
                break;
            case EL_HOUR:
            case EL_MINUTE:
            case EL_SECOND: {
                int v = readDigits(text, &pos, 2, 2);
                if (v < 0) return ERR_INVALID_DATE;
                double fraction = 0;
                if (e.fraction && pos + 1 < text.size() && text[pos] == '.' && isDigit(text[pos + 1])) {
                    ++pos;
                    double scale = 1;
                    for (int k = 0; k < e.fraction && pos < text.size() && isDigit(text[pos]); ++k, ++pos) {
                        scale /= 10;
                        fraction += (text[pos] - '0') * scale;
                    }
                }
                fields.setTime(e.kind, v, fraction);
                break;
            }
        }
    }
    // A last field that runs on into more letters or digits (2026 read as a
    // two-digit year) is not a date in this format.
    while (pos < text.size() && !isAlnum(text[pos])) ++pos;
    if (pos < text.size() && pos > 0 && isAlnum(text[pos - 1])) return ERR_INVALID_DATE;
    if (ampm && fields.hour >= 0) {
        if (fields.hour == 12) fields.hour = 0;
        if (pm && fields.hour < 12) fields.hour += 12;
    }
    return fields.toDays(result);
}

int formatDateString(double dayNumber, std::string_view format, char* buffer, char* end) {
    return formatDateText(dayNumber, format, buffer, end, false);
}

int formatDateStringFixed(double dayNumber, std::string_view format, char* buffer, char* end) {
    return formatDateText(dayNumber, format, buffer, end, true);
}

int formatDateNumber(double dayNumber, std::string_view format, double* result) {
    Format f;
    if (compileFormat(format, &f)) return ERR_BAD_FORMAT;
    if (formatNumberDigits(f) > MAX_NUMBER_DIGITS) return ERR_NUMBER_TOO_LONG;
    DateWriter out;
    int rc = formatDateInto(out, dayNumber, f);
    *result = static_cast<double>(out.number);
    return rc;
}

int dateFormatLength(std::string_view format) {
    Format f;
    if (compileFormat(format, &f)) return -ERR_BAD_FORMAT;
    int length = 0;
    for (int i = 0; i < f.count; ++i) {
        const Element& e = f.elements[i];
        switch (e.kind) {
            case EL_MONTH_NAME:
            case EL_DAY_NAME: length += NAME_PAD_WIDTH; break;
            case EL_MONTH_SHORT:
            case EL_DAY_SHORT: length += 3; break;
            case EL_AMPM: length += 2; break;
            case EL_LITERAL: length += 1; break;
            default: length += 2 + (e.fraction ? e.fraction + 1 : 0); break;
        }
    }
    return length;
}

int normalizeDateFormat(const char* text, int length, char* buffer) {
    Format f;
    int rc = compileFormat(text, length < 0 ? 0 : length, &f);
    if (rc) return rc;
    std::memcpy(buffer, f.text, f.length + 1);
    return 0;
}

int resolveDateFormat(const char* argument, int length, char* format, bool* defaultChanged) {
    if (defaultChanged) *defaultChanged = false;
    if (argument == nullptr) {
        std::memcpy(format, g_dateSettings.defaultFormat, std::strlen(g_dateSettings.defaultFormat) + 1);
        return 0;
    }
    if (length > 0 && argument[0] == '*') {
        char normalized[DATE_FORMAT_SIZE];
        int rc = normalizeDateFormat(argument + 1, length - 1, normalized);
        if (rc) return rc;
        size_t n = std::strlen(normalized);
        if (n >= 7) return ERR_BAD_FORMAT;  // the default format is kept in a short field
        std::memcpy(g_dateSettings.defaultFormat, normalized, n + 1);
        std::memcpy(format, normalized, n + 1);
        if (defaultChanged) *defaultChanged = true;
        return 0;
    }
    return normalizeDateFormat(argument, length, format);
}

// ---------------------------------------------------------------------------
// Date built-ins

int dateBuiltin(const double* days, std::string_view format, double* result) {
    double day = days ? *days : currentDays();
    int rc = formatDateNumber(day, format, result);
    if (rc == ERR_INVALID_DATE) {
        *result = 0;
        return 0;
    }
    return rc;
}

int daysBuiltin(double dateNumber, std::string_view format, double* result) {
    *result = 0;
    if (dateNumber > 99999999999999.0) return 0;
    double day = 0;
    int rc = toDays(dateNumber, format, &day);
    if (rc == ERR_INVALID_DATE) return 0;
    if (rc == 0) *result = day;
    return rc;
}

int daysBuiltin(std::string_view dateText, std::string_view format, double* result) {
    *result = 0;
    double day = 0;
    int rc = dateTextToDays(dateText, format, &day);
    if (rc == ERR_INVALID_DATE) return 0;
    if (rc == 0) *result = day;
    return rc;
}

// ---------------------------------------------------------------------------
// The clock

double currentUnixTime() {
    timespec ts = systemClock();
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec / 100) / 1e7;
}

int64_t currentTime() { return static_cast<int64_t>(systemClock().tv_sec) + s_clockOffset; }

double currentDays() {
    timespec ts = systemClock();
    time_t seconds = static_cast<time_t>(ts.tv_sec + s_clockOffset);
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return 0;
    int fullYear = local.tm_year + 1900;
    double result = 0;
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second counts as the 59th
    if (toDays(fullYear / 100, fullYear % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
               second, static_cast<double>(ts.tv_nsec) / 1e9, &result)) {
        return 0;
    }
    return result;
}

void setClockOffset(int64_t seconds) { s_clockOffset = seconds; }
int64_t getClockOffset() { return s_clockOffset; }

#ifdef LM_TEST_HOOKS
void setTestClock(bool on, int64_t seconds, int64_t nanoseconds) {
    s_testClockOn = on;
    s_testClock.tv_sec = static_cast<time_t>(seconds);
    s_testClock.tv_nsec = static_cast<long>(nanoseconds);
}
#endif
