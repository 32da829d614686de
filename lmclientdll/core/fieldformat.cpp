#include "fieldformat.h"

#include "clientfield.h"
#include "dates.h"
#include "field.h"
#include "numtext.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <vector>

namespace lmclient {

bool isFormatPosition(char c) { return c != 0 && std::strchr("PpXxAaGg9R#Yy", c) != nullptr; }

int mergeFormatText(const std::string& format, const std::string& value, std::string& text) {
    text = format;
    size_t next = 0;
    for (char& c : text) {
        if (!isFormatPosition(c)) continue;
        c = next < value.size() ? value[next++] : ' ';
    }
    return next < value.size() ? 58 : 0;
}

namespace {

// The runs of value positions that belong to one R or # marker: the
// markers and the positions after them up to a literal or the next marker
// ("R999" is one right-justified run of four). Each run is [first, last]
// in value positions, with whether it zero-fills.
struct MarkerRun {
    size_t first, last;
    bool zeros;
};

std::vector<MarkerRun> markerRuns(const std::string& format) {
    std::vector<MarkerRun> runs;
    size_t position = 0;
    bool open = false, afterMarker = false;
    for (char c : format) {
        if (!isFormatPosition(c)) {
            open = false;
            continue;
        }
        const bool marker = c == 'R' || c == '#';
        if (marker && !(open && afterMarker)) {
            runs.push_back(MarkerRun{position, position, false});
            open = true;
        }
        if (open) {
            runs.back().last = position;
            runs.back().zeros = runs.back().zeros || c == '#';
        }
        afterMarker = marker;
        ++position;
    }
    return runs;
}

}  // namespace

int extractFormatValue(const std::string& format, const std::string& text, int capacity, std::string& value,
                       bool* changed) {
    value.clear();
    for (size_t i = 0; i < format.size(); ++i)
        if (isFormatPosition(format[i])) value += i < text.size() ? text[i] : ' ';
    if (changed) *changed = false;
    if (capacity >= 0 && int(value.size()) > capacity) return 58;
    if (value.find_first_not_of(' ') == std::string::npos) return 0;
    const std::string entered = value;
    for (const MarkerRun& run : markerRuns(format)) {
        std::string part = value.substr(run.first, run.last - run.first + 1), kept;
        for (char c : part)
            if (c != ' ') kept += c;
        std::string justified(part.size() - kept.size(), run.zeros ? '0' : ' ');
        justified += kept;
        value.replace(run.first, part.size(), justified);
    }
    if (changed) *changed = value != entered;
    return 0;
}

// ---- numbers ---------------------------------------------------------------------

namespace {

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

size_t positionCount(const std::string& format) {
    size_t count = 0;
    for (char c : format) count += isFormatPosition(c) ? 1 : 0;
    return count;
}

}  // namespace

bool formatNumberText(int code, int decimals, int length, const std::string& picture, double number,
                      std::string& text) {
    if (length <= 0 || length > 1020) return false;
    std::vector<char> buffer(size_t(length) + 64, ' ');
    const char* shape = picture.empty() ? nullptr : picture.c_str();
    int written = formatNumber(code, buffer.data(), decimals, length, shape, BYTE_ORDER_NATIVE, number);
    if (written <= 0 || written > length) return false;
    text.assign(buffer.data(), size_t(written));
    text.resize(size_t(length), ' ');
    return true;
}

bool parseNumberText(int code, int decimals, const std::string& text, const std::string& picture, double* number) {
    if (code == FORM_DATE) {
        // A date with nothing typed (only its separators) is no date (0);
        // a text that is not a date cannot be read.
        if (std::none_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            return *number = 0, true;
        double day = 0;
        if (dateTextToDays(text, picture, &day) != 0) return false;
        *number = day;
        return true;
    }
    const std::string digits = code == FORM_PIC ? text : trimmed(text);
    // The runtime's picture reader passes over letters and other characters
    // that a picture does not show; in a field they are typing slips.
    if (code == FORM_PIC)
        for (char c : digits)
            if (!pictureTakesCharacter(picture, static_cast<unsigned char>(c))) return false;
    if (digits.empty()) return *number = 0, true;
    const char* shape = picture.empty() ? nullptr : picture.c_str();
    int width = code == FORM_PIC ? int(picture.size()) : int(digits.size());
    std::string field = digits;
    field.resize(size_t(std::max<int>(width, int(field.size()))), ' ');
    double value = 0;
    if (parseNumber(code, field.c_str(), &value, decimals, width, shape, BYTE_ORDER_NATIVE) <= 0) return false;
    if (!std::isfinite(value)) return false;
    *number = value;
    return true;
}

bool formatPlainNumber(double number, int length, std::string& text) {
    char buffer[48] = {};
    if (formatNumber(FORM_GF, buffer, -1, 40, nullptr, BYTE_ORDER_NATIVE, number) == 0) return false;
    text = trimmed(std::string(buffer, 40));
    if (text.find('.') != std::string::npos && text.find_first_of("Ee") == std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return int(text.size()) <= length;
}

bool formatFormatNumber(const std::string& format, double number, std::string& text) {
    const int positions = int(positionCount(format));
    std::string digits;
    if (!formatNumberText(FORM_NZ, 0, positions, std::string(), number, digits)) return false;
    return mergeFormatText(format, digits, text) == 0;
}

bool parseFormatNumber(const std::string& format, const std::string& text, double* number) {
    std::string value;
    if (extractFormatValue(format, text, -1, value) != 0) return false;
    return parseNumberText(FORM_N, 0, value, std::string(), number);
}

}  // namespace lmclient
