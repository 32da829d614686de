// Date-time values as the class library counts them: days since 1899-12-30 as
// a double, the fraction being the time of day. The text form is locale-free,
// "yyyy-mm-dd hh:nn:ss" (the date alone when the time is midnight is still
// written in full), so files read the same under every locale.
#pragma once

#include <string>
#include <string_view>

namespace kw {

using TDateTime = double;

// Local date and time now.
TDateTime Now();
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond);
// "yyyy-mm-dd hh:nn:ss".
std::string DateTimeToStr(TDateTime value);
// Accepts "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd hh:nn" and "yyyy-mm-dd"; false for anything else.
bool TryStrToDateTime(std::string_view text, TDateTime& value);

}  // namespace kw
