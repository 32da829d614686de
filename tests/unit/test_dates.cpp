#include "dates.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int INVALID = 724;

// Restores the date settings, the clock and the time zone after each test.
class Dates : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_dateSettings;
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) savedTz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        g_dateSettings = saved_;
        setClockOffset(0);
#ifdef LM_TEST_HOOKS
        setTestClock(false);
#endif
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    static double days(int century, int year, int month, int day, int hour = -1, int minute = -1, int second = -1) {
        double result = NAN;
        int rc = toDays(century, year, month, day, hour, minute, second, 0, &result);
        return rc ? -rc : result;
    }
    static std::string text(double day, const char* format, int size = 200) {
        char buf[200];
        int rc = formatDateString(day, format, buf, buf + size);
        return rc && rc != INVALID ? "<" + std::to_string(rc) + ">" : std::string(buf);
    }

    DateSettings saved_;
    bool hadTz_ = false;
    std::string savedTz_;
};

TEST_F(Dates, CalendarFieldsToDayNumbersAtTheLimits) {
    struct {
        int century, year, month, day;
        double expected;  // negative: minus the error
    } cases[] = {
        {19, 0, 1, 1, 1},        {20, 0, 2, 29, 36584},   {19, 0, 3, 1, 60},       {19, 0, 2, 29, -INVALID},
        {20, 0, 1, 1, 36525},    {23, 99, 12, 31, 182621}, {17, 0, 1, 1, -73047},  {24, 0, 1, 1, -INVALID},
        {16, 99, 1, 1, -INVALID}, {20, 25, 12, 17, 46007}, {20, 26, 4, 31, -INVALID}, {20, 26, 13, 1, -INVALID},
        {20, 26, 0, 1, -INVALID}, {20, 24, 2, 29, 45350},  {21, 0, 2, 29, -INVALID}, {19, 126, 1, 1, 46022},
        {18, 99, 12, 31, 0},     {20, -5, 1, 1, -INVALID},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(days(c.century, c.year, c.month, c.day), c.expected)
            << c.century << "/" << c.year << "/" << c.month << "/" << c.day;
    }
    EXPECT_EQ(days(20, 26, 1, 1, 24, 0, 0), -INVALID);
    EXPECT_EQ(days(20, 26, 1, 1, 0, 60, 0), -INVALID);
    EXPECT_EQ(days(20, 26, 1, 1, 0, 0, 60), -INVALID);
}

TEST_F(Dates, DayNumbersToCalendarFieldsAtTheLimits) {
    int c, y, m, d;
    ASSERT_EQ(toDate(36525, &c, &y, &m, &d), 0);
    EXPECT_EQ((std::vector<int>{c, y, m, d}), (std::vector<int>{20, 0, 1, 1}));
    ASSERT_EQ(toDate(182621.99, &c, &y, &m, &d), 0);
    EXPECT_EQ((std::vector<int>{c, y, m, d}), (std::vector<int>{23, 99, 12, 31}));
    ASSERT_EQ(toDate(-73047, &c, &y, &m, &d), 0);
    EXPECT_EQ((std::vector<int>{c, y, m, d}), (std::vector<int>{17, 0, 1, 1}));
    EXPECT_EQ(toDate(182622, &c, &y, &m, &d), INVALID);
    EXPECT_EQ(toDate(-73048, &c, &y, &m, &d), INVALID);
    EXPECT_EQ(toDate(0, &c, &y, &m, &d), INVALID);
    EXPECT_EQ(toDate(NAN, &c, &y, &m, &d), INVALID);
    EXPECT_EQ(toDate(INFINITY, &c, &y, &m, &d), INVALID);
    g_dateSettings.option21 = true;
    ASSERT_EQ(toDate(0, &c, &y, &m, &d), 0);
    EXPECT_EQ((std::vector<int>{c, y, m, d}), (std::vector<int>{18, 99, 12, 31}));
    ASSERT_EQ(toDate(-0.5, &c, &y, &m, &d), 0);  // noon of 30 December 1899
    EXPECT_EQ(d, 30);
}

// Every supported day converts to fields and back, each the day after the
// previous one; only the Gregorian leap years have a 29 February.
TEST_F(Dates, EveryDayRoundTripsAndLeapYearsFollowTheGregorianRule) {
    g_dateSettings.option21 = true;
    int pc = 17, py = -1, pm = 12, pd = 31;
    int leapDays = 0;
    for (int n = -73047; n <= 182621; ++n) {
        int c, y, m, d;
        ASSERT_EQ(toDate(n, &c, &y, &m, &d), 0) << n;
        double back = 0;
        ASSERT_EQ(toDays(c, y, m, d, -1, -1, -1, 0, &back), 0) << n;
        ASSERT_EQ(back, n);
        bool nextDay = (d == pd + 1 && m == pm && y == py && c == pc) ||
                       (d == 1 && ((m == pm + 1 && y == py && c == pc) ||
                                   (m == 1 && pm == 12 && ((y == py + 1 && c == pc) || (y == 0 && py == 99 && c == pc + 1)) ) ||
                                   (n == -73047)));
        ASSERT_TRUE(nextDay) << n;
        if (m == 2 && d == 29) {
            ++leapDays;
            int fullYear = c * 100 + y;
            EXPECT_TRUE(fullYear % 4 == 0 && (fullYear % 100 != 0 || fullYear % 400 == 0)) << fullYear;
        }
        pc = c, py = y, pm = m, pd = d;
    }
    EXPECT_EQ(leapDays, 700 / 4 - 6);  // 2000 is the only leap century year
}

TEST_F(Dates, TwoDigitYearsPivotOnBaseYear) {
    EXPECT_EQ(days(-1, 26, 12, 17), 9847);  // 1926 under BASEYEAR 1900
    g_dateSettings.baseYear = 1950;
    EXPECT_EQ(days(-1, 26, 12, 17), 46372);  // 2026
    EXPECT_EQ(days(-1, 60, 1, 1), 21915);    // 1960
    EXPECT_EQ(days(-1, 2026, 12, 17), 46372);  // a year without century counts modulo 100
    g_dateSettings.baseYear = 2399;
    EXPECT_EQ(days(-1, 98, 1, 1), -INVALID);  // century 24
}

TEST_F(Dates, TimeOfDayRoundTripsEverySecond) {
    char buf[32];
    for (int s = 0; s < 86400; ++s) {
        double day = 0;
        ASSERT_EQ(toDays(20, 26, 12, 17, s / 3600, s / 60 % 60, s % 60, 0, &day), 0);
        ASSERT_EQ(formatDateString(day, "hh:mm:ss", buf, buf + sizeof buf), 0);
        char expected[16];
        std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
        ASSERT_STREQ(buf, expected) << s;
    }
    EXPECT_EQ(text(0.5 + 46372, "hh:mm:ss AM"), "12:00:00 PM");
    EXPECT_EQ(text(46372, "hh:mm:ss pm"), "12:00:00 AM");
    EXPECT_EQ(text(46372 + (13 * 3600 + 5 * 60 + 9) / 86400.0 + 1e-9, "h:m:s am"), "01:05:09 PM");
    double day = 0;
    ASSERT_EQ(toDays(20, 26, 12, 17, 10, 30, 15, 0.25, &day), 0);
    EXPECT_EQ(text(day, "H:M:S.###"), "10:30:15.250");
    EXPECT_EQ(text(day, "H.##"), "10.50");
}

TEST_F(Dates, FormatsNormalize) {
    struct {
        const char* format;
        const char* canonical;  // null: 411
    } cases[] = {
        {"mm/dd/yy", "M/D/Y"},
        {"ccyymmdd", "CYMD"},
        {"hh:mm:ss am", "H#:M#:S# AM"},
        {"Month dd, ccyy", "MONTH D, CY"},
        {"day, month dd, ccyy", "DAY, MONTH D, CY"},
        {"d3 m3 dd", "D3 M3 D"},
        {"h:m:s.###", "H#:M#:S#.###"},
        {"M# m", "M# M"},
        {"yymmddhhmm", "YMDH#M#"},
        {"pm x-z", "AM X-Z"},
        {"hhh", nullptr},
        {"h#h", nullptr},
        {"hh:mmm", nullptr},
    };
    char buf[DATE_FORMAT_SIZE];
    for (const auto& c : cases) {
        int rc = normalizeDateFormat(c.format, static_cast<int>(std::strlen(c.format)), buf);
        if (c.canonical) {
            ASSERT_EQ(rc, 0) << c.format;
            EXPECT_STREQ(buf, c.canonical) << c.format;
        } else {
            EXPECT_EQ(rc, 411) << c.format;
        }
    }
    std::string longest(199, '-');
    EXPECT_EQ(normalizeDateFormat(longest.data(), 199, buf), 0);
    std::string tooLong(200, '-');
    EXPECT_EQ(normalizeDateFormat(tooLong.data(), 200, buf), 411);
}

TEST_F(Dates, FormatsWriteTextAndNumbers) {
    EXPECT_EQ(text(46372, "day, month dd, ccyy"), "Thursday, December 17, 2026");
    EXPECT_EQ(text(46372, "d3 m3 dd"), "Thu Dec 17");  // names as written, literals upper-cased
    EXPECT_EQ(text(46007, "M/D/CY"), "12/17/2025");
    EXPECT_EQ(text(1, "day"), "Monday");
    EXPECT_EQ(text(46007, "y-m-d t"), "25-12-17 T");
    EXPECT_EQ(text(0, "m/d/y month"), "00/00/00 ---------");  // out of range: zero fields
    EXPECT_EQ(text(46372, "M/D/CY", 11), "12/17/2026");
    EXPECT_EQ(text(46372, "M/D/CY", 10), "<9001>");
    EXPECT_EQ(text(46372, "hhh"), "<411>");
    char buf[40];
    ASSERT_EQ(formatDateStringFixed(46372, "month|day|m3", buf, buf + sizeof buf), 0);
    EXPECT_STREQ(buf, "December |Thursday |Dec");
    EXPECT_EQ(dateFormatLength("month|day|m3"), static_cast<int>(std::strlen(buf)));
    EXPECT_EQ(dateFormatLength("cy/m/d h:m:s.## am"), 25);
    EXPECT_EQ(dateFormatLength("hhh"), -411);

    double number = 0;
    EXPECT_EQ(formatDateNumber(46007, "ccyymmdd", &number), 0);
    EXPECT_EQ(number, 20251217);
    EXPECT_EQ(formatDateNumber(46007, "month dd, ccyy", &number), 0);
    EXPECT_EQ(number, 172025);
    EXPECT_EQ(formatDateNumber(46007.5, "cymdhms", &number), 0);
    EXPECT_EQ(number, 20251217120000);
    EXPECT_EQ(formatDateNumber(46007, "cymdhms.#", &number), 945);
    EXPECT_EQ(formatDateNumber(182622, "cymd", &number), INVALID);
    EXPECT_EQ(number, 0);
}

TEST_F(Dates, DateNumbersReadByFormat) {
    double day = 0;
    EXPECT_EQ(toDays(121726, "mm/dd/yy", &day), 0);
    EXPECT_EQ(day, 9847);
    EXPECT_EQ(toDays(20261217, "YMD", &day), 0);  // the leading digits are the century
    EXPECT_EQ(day, 46372);
    EXPECT_EQ(toDays(20261217, "CYMD", &day), 0);
    EXPECT_EQ(day, 46372);
    EXPECT_EQ(toDays(1120261217, "CYMD", &day), INVALID);
    EXPECT_EQ(toDays(-1, "CYMD", &day), INVALID);
    EXPECT_EQ(toDays(20261317, "CYMD", &day), INVALID);
    EXPECT_EQ(toDays(1, "CYMDH#M#S#.#", &day), 945);
    EXPECT_EQ(toDays(1, "D/D/D/D/D/D/D/D", &day), 945);
    EXPECT_EQ(toDays(202612171030.0, "cymdhm", &day), 0);
    EXPECT_DOUBLE_EQ(day, 46372 + 10.5 / 24 + 1e-9);
    EXPECT_EQ(toDays(20261217105, "cymdh.#", &day), 0);  // 10.5 hours
    EXPECT_DOUBLE_EQ(day, 46372 + 10.5 / 24 + 1e-9);
    g_dateSettings.option18 = true;
    EXPECT_EQ(toDays(20261217, "YMD", &day), 0);  // the extra digits are dropped
    EXPECT_EQ(day, 9847);
}

TEST_F(Dates, DateTextsReadByFormat) {
    struct {
        const char* text;
        const char* format;
        double expected;  // negative: minus the error
    } cases[] = {
        {"12/17/26", "M/D/Y", 9847},
        {"1217/26", "M/D/Y", -INVALID},              // the format separates what the text runs together
        {"12-17-26", "M/D/Y", 9847},                 // any separator in the text
        {"2/3/26", "M/D/Y", 9530},
        {"12/17/2026", "M/D/CY", 46372},
        {"12/17/2026", "M/D/Y", -INVALID},           // 2026 is not a two-digit year
        {"12/17/26 extra", "M/D/Y", 9847},
        {"December 17, 2026", "month d, cy", 46372},
        {"dec 17 2026", "m3 d cy", 46372},
        {"dec 17 2026", "m d cy", 46372},            // M takes a name too
        {"12 17 2026", "month d cy", 46372},         // MONTH takes digits too
        {"Thursday, December 17, 2026", "day, month dd, ccyy", 46372},
        {"Thu 12/17/26", "d3 m/d/y", 9847},
        {"Xyz 12/17/26", "d3 m/d/y", -INVALID},
        {"2/30/26", "M/D/Y", -INVALID},
        {"12/17", "M/D/Y", -INVALID},
        {"12/17/2026 10:30 PM", "M/D/CY H:M AM", 46372 + 22.5 / 24 + 1e-9},
        {"12/17/2026 12:15 am", "M/D/CY H:M AM", 46372 + 0.25 / 24 + 1e-9},
        {"12/17/2026 12:15 xm", "M/D/CY H:M AM", -INVALID},
        {"12/17/2026 9:15", "M/D/CY H:M", -INVALID},  // hours take two digits
        {"20261217103015.5", "CYMDHMS.#", 46372 + (10 * 3600 + 30 * 60 + 15.5) / 86400.0 + 1e-9},
        {"", "M/D/Y", -INVALID},
    };
    for (const auto& c : cases) {
        double day = NAN;
        int rc = dateTextToDays(c.text, c.format, &day);
        EXPECT_NEAR(rc ? -rc : day, c.expected, 1e-10) << '"' << c.text << "\" by " << c.format;
    }
}

#ifdef LM_TEST_HOOKS
TEST_F(Dates, ClockOffsetAppliesToCurrentTimeAndDays) {
    const int64_t t = 1773480400;  // 2026-03-14 09:26:40 UTC
    setTestClock(true, t, 500000000);
    EXPECT_DOUBLE_EQ(currentUnixTime(), t + 0.5);
    EXPECT_EQ(currentTime(), t);
    double expected = 25568 + (t + 0.5) / 86400.0;  // 1 January 1970 is day 25568
    EXPECT_NEAR(currentDays(), expected, 2e-9);
    setClockOffset(86400);
    EXPECT_EQ(currentTime(), t + 86400);
    EXPECT_NEAR(currentDays(), expected + 1, 2e-9);
    EXPECT_DOUBLE_EQ(currentUnixTime(), t + 0.5);  // time limits keep the plain clock
    // Missing year and month are today's.
    double day = 0;
    ASSERT_EQ(toDays(-1, -1, -1, 1, -1, -1, -1, 0, &day), 0);
    EXPECT_EQ(day, 46081);  // 1 March 2026 (the offset moved today to 15 March)
    ASSERT_EQ(dateTextToDays("5/1", "M/D", &day), 0);
    EXPECT_EQ(day, 46142);  // 1 May 2026
    ASSERT_EQ(toDays(-1, -1, 2, -1, -1, -1, -1, 0, &day), 0);
    EXPECT_EQ(day, 46067);  // 15 February 2026: today's day in the given month
}
#endif

TEST_F(Dates, BuiltInFormatsAndResults) {
    char format[DATE_FORMAT_SIZE];
    bool changed = true;
    ASSERT_EQ(resolveDateFormat(nullptr, 0, format, &changed), 0);
    EXPECT_STREQ(format, "Y/M/D");
    EXPECT_FALSE(changed);
    ASSERT_EQ(resolveDateFormat("mm-dd-ccyy", 10, format, &changed), 0);
    EXPECT_STREQ(format, "M-D-CY");
    EXPECT_FALSE(changed);
    EXPECT_STREQ(g_dateSettings.defaultFormat, "Y/M/D");
    ASSERT_EQ(resolveDateFormat("*m/d/cy", 7, format, &changed), 0);
    EXPECT_TRUE(changed);
    EXPECT_STREQ(g_dateSettings.defaultFormat, "M/D/CY");
    EXPECT_EQ(resolveDateFormat("*month d", 8, format, &changed), 411);  // too long for the default
    EXPECT_STREQ(g_dateSettings.defaultFormat, "M/D/CY");
    EXPECT_EQ(resolveDateFormat("hhh", 3, format, &changed), 411);

    double result = -1;
    double d = 46007;
    EXPECT_EQ(dateBuiltin(&d, "CYMD", &result), 0);
    EXPECT_EQ(result, 20251217);
    d = 182622;
    EXPECT_EQ(dateBuiltin(&d, "CYMD", &result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dateBuiltin(&d, "CYMDH#M#S#.#", &result), 945);
    EXPECT_EQ(daysBuiltin(20251217, "CYMD", &result), 0);
    EXPECT_EQ(result, 46007);
    EXPECT_EQ(daysBuiltin(20251317, "CYMD", &result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(daysBuiltin(100000000000000.0, "CYMD", &result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(daysBuiltin(std::string_view("12/17/2025"), "M/D/CY", &result), 0);
    EXPECT_EQ(result, 46007);
    EXPECT_EQ(daysBuiltin(std::string_view("12/17/2025"), "hhh", &result), 411);
}

}  // namespace
