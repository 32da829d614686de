// The date picker's boxes from a date format, their first values, and the
// check when the user accepts.
#include "datepicker.h"

#include "dates.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lmclient;

namespace {

double day(int year, int month, int d, int hour = 0, int minute = 0) {
    double result = 0;
    EXPECT_EQ(toDays(0, year, month, d, hour, minute, 0, 0, &result), 0);
    return result;
}

std::vector<std::string> texts(DatePickerModel& m) {
    std::vector<std::string> t;
    for (auto& b : m.boxes()) t.push_back(b.label + b.text);
    return t;
}

}  // namespace

TEST(DatePicker, BoxesFollowTheFormatAndStartFromTheValueOrToday) {
    struct Case {
        std::string format;
        double value;
        std::vector<std::string> boxes;
        bool calendar;
    } cases[] = {
        {"CY/M/D", 0, {"Year:2026", "Month:12", "Day:18"}, true},
        {"D/M/Y", day(1999, 3, 7), {"Day:07", "Month:03", "Year:99"}, true},
        {"MONTH D, CY", day(2024, 2, 29), {"Month:February", "Day:29", "Year:2024"}, true},
        {"H#.##", day(2024, 1, 1, 1, 30), {"Hour:01.50"}, false},
        {"H#:M# AM", day(2024, 1, 1, 15, 5), {"Hour:03", "Minute:05", "AM/PM:PM"}, false},
        {"CY", 0, {"Year:2026"}, false},
    };
    for (const Case& c : cases) {
        DatePickerModel m;
        ASSERT_EQ(m.open(c.format, c.value, day(2026, 12, 18)), 0) << c.format;
        EXPECT_EQ(texts(m), c.boxes) << c.format;
        EXPECT_EQ(m.hasCalendar(), c.calendar) << c.format;
    }
}

TEST(DatePicker, WrongBoxesAreMarkedAndResetTheOthersKept) {
    DatePickerModel m;
    ASSERT_EQ(m.open("CY/M/D", day(2020, 5, 10), day(2026, 12, 18)), 0);
    m.boxes()[1].text = "13";
    m.boxes()[2].text = "09";
    double result = 0;
    EXPECT_FALSE(m.accept(&result));
    EXPECT_FALSE(m.boxes()[0].invalid);
    EXPECT_TRUE(m.boxes()[1].invalid);
    EXPECT_EQ(m.boxes()[1].text, "12");  // the current month
    EXPECT_EQ(m.boxes()[2].text, "09");
    m.boxes()[1].text = "sep";  // a month name is taken too
    ASSERT_TRUE(m.accept(&result));
    EXPECT_EQ(result, day(2020, 9, 9));
    // 31 April does not exist.
    m.boxes()[1].text = "04";
    m.boxes()[2].text = "31";
    EXPECT_FALSE(m.accept(&result));
    EXPECT_TRUE(m.boxes()[2].invalid);
    m.boxes()[0].text = "12x4";
    EXPECT_FALSE(m.accept(&result));
    EXPECT_TRUE(m.boxes()[0].invalid);
    EXPECT_EQ(m.boxes()[0].text, "2026");
}

TEST(DatePicker, TimesWithDecimalsAndAmPmGiveTheFractionOfTheDay) {
    DatePickerModel m;
    ASSERT_EQ(m.open("CY/M/D H#.##", day(2024, 1, 1), day(2026, 12, 18)), 0);
    m.boxes()[3].text = "13.25";
    double result = 0;
    ASSERT_TRUE(m.accept(&result));
    EXPECT_NEAR(result, day(2024, 1, 1, 13, 15), 1e-7);
    ASSERT_EQ(m.open("H#:M# AM", 0, day(2026, 12, 18)), 0);
    m.boxes()[0].text = "12";
    m.boxes()[1].text = "40";
    m.boxes()[2].text = "AM";
    ASSERT_TRUE(m.accept(&result));
    EXPECT_NEAR(result - std::floor(result), 40.0 / 1440, 1e-7);  // 12:40 AM is 00:40
    m.boxes()[2].text = "XM";
    m.boxes()[0].text = "13";
    EXPECT_FALSE(m.accept(&result));
    EXPECT_TRUE(m.boxes()[0].invalid);
    EXPECT_TRUE(m.boxes()[2].invalid);
    EXPECT_EQ(m.boxes()[2].text, "AM");
    // The calendar's pick replaces the date boxes only.
    ASSERT_EQ(m.open("D.M.CY H#", day(2024, 1, 1, 8), day(2026, 12, 18)), 0);
    m.setCalendarDate(2025, 6, 30);
    EXPECT_EQ(texts(m), (std::vector<std::string>{"Day:30", "Month:06", "Year:2025", "Hour:08"}));
}
