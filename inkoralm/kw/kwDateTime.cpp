#include "kwDateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace kw {

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr long kUnixEpochDays = 25569;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

bool validDate(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

}  // namespace

TDateTime Now() {
    std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    double days = double(daysFromCivil(year, month, day) + kUnixEpochDays);
    double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
    return days + time;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond) {
    // Round to the millisecond first so that 0.9999999 of a day does not show 23:59:59.
    long long ms = std::llround(value * 86400000.0);
    long long days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    long long rest = ms - days * 86400000;
    civilFromDays(long(days - kUnixEpochDays), year, month, day);
    hour = int(rest / 3600000);
    minute = int(rest / 60000 % 60);
    second = int(rest / 1000 % 60);
    millisecond = int(rest % 1000);
}

std::string DateTimeToStr(TDateTime value) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buffer;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::string copy(text);
    int consumed = 0;
    int fields = std::sscanf(copy.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &consumed);
    if (fields != 3 || !validDate(y, mo, d)) return false;
    std::string rest = copy.substr(size_t(consumed));
    if (!rest.empty()) {
        int used = 0;
        int timeFields = std::sscanf(rest.c_str(), " %2d:%2d%n", &h, &mi, &used);
        if (timeFields != 2) return false;
        std::string seconds = rest.substr(size_t(used));
        if (!seconds.empty()) {
            int used2 = 0;
            if (std::sscanf(seconds.c_str(), ":%2d%n", &s, &used2) != 1 || size_t(used2) != seconds.size()) return false;
        }
        if (h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) return false;
    }
    value = EncodeDateTime(y, mo, d, h, mi, s);
    return true;
}

}  // namespace kw
