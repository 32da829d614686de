// Number text of PRINT and INPUT: the free form of a printed number and the
// reading of a typed one.
#include "numtext.h"
#include "printio.h"

#include <cstring>

int formatPrintNumber(double value, bool semicolon, char* out) {
    char field[26];
    if (formatNumber(FORM_N, field, -1, 25, nullptr, BYTE_ORDER_NATIVE, value) != 25)
        return -726;
    int first = 0;
    while (first < 25 && field[first] == ' ')
        ++first;
    int n = 0;
    out[n++] = ' ';
    std::memcpy(out + n, field + first, size_t(25 - first));
    n += 25 - first;
    if (semicolon)
        out[n++] = ' ';
    return n;
}

bool parseInputNumber(const char* text, int length, double* value) {
    return parseNumber(FORM_N, text, value, 0, length, nullptr, BYTE_ORDER_NATIVE) > 0;
}
