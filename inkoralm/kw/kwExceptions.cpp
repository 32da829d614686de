#include "kwExceptions.h"

namespace kw {

namespace {

// Replaces the first conversion of the given letter ("%s" or "%d") by the text.
std::string substitute(const char* pattern, char letter, const std::string& text) {
    std::string result(pattern);
    for (size_t i = 0; i + 1 < result.size(); ++i) {
        if (result[i] == '%' && result[i + 1] == letter) return result.replace(i, 2, text);
        if (result[i] == '%' && result[i + 1] == '%') result.erase(i, 1);
    }
    return result;
}

}  // namespace

std::string formatMessage(const char* pattern, const std::string& argument) {
    return substitute(pattern, 's', argument);
}

std::string formatMessage(const char* pattern, long long argument) {
    return substitute(pattern, 'd', std::to_string(argument));
}

}  // namespace kw
