// Number text: formatting numbers into fields and reading them back.
#include "numtext.h"

#include "common.h"

#include "dates.h"
#include "text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

NumberSettings g_numberSettings;

void setDecimalCharacters(NumberSettings& settings, bool optionInvp) {
    settings.decimalChar = optionInvp ? ',' : '.';
    settings.thousandsChar = optionInvp ? '.' : ',';
}

namespace {

// Exact powers of ten in a double.
constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// value x 10^exponent, correctly rounded in the common case of an exact
// integer and a power up to 10^22.
double scaleByPowerOfTen(double value, int exponent) {
    if (exponent >= -22 && exponent <= 22 && value <= 9007199254740992.0) {
        return exponent >= 0 ? value * kPow10[exponent] : value / kPow10[-exponent];
    }
    powerOfTen(exponent, &value);
    return value;
}


// The kinds that hold text but no number (literal, V, C, CC, CR and their kin).
bool isPlainTextKind(int kind) { return (kind >= FORM_LITERAL && kind <= 13) || kind == 27 || kind == FORM_NO_DATA; }

// The result of a number that does not fit a text field: the channel's fill
// byte with a blank in front, or 0 when there is no fill.
int overflowResult(char* field, int width, const NumberSettings& s) {
    if (s.overflowFill < 0 || width < 1) return 0;
    std::memset(field, s.overflowFill, width);
    if (width >= 2) field[0] = ' ';
    return width;
}

// ---------------------------------------------------------------------------
// Fixed-decimal text

// Writes the first `show` digits of d right-aligned into [field, field+width)
// with `decimals` of them after the decimal character. Returns false when
// they do not fit.
bool writeFixed(char* field, int width, const DigitString& d, int show, int decimals, bool negative,
                const NumberSettings& s) {
    int sign = negative ? 1 : 0;
    if (decimals > 0) {
        if (show > width - 1 - sign || decimals + 1 > width) return false;
    } else if (show > width - sign) {
        return false;
    }
    int pos = width;
    for (int i = 0; i < decimals; ++i) field[--pos] = d.digit(show - 1 - i);
    if (decimals > 0) field[--pos] = s.decimalChar;
    int integerDigits = show - decimals;
    for (int i = integerDigits - 1; i >= 0; --i) field[--pos] = d.digit(i);
    if (integerDigits <= 0 && !negative && pos > 0) field[--pos] = '0';  // -.5 keeps no 0
    if (negative) {
        if (pos == 0) return false;
        field[--pos] = '-';
    }
    std::memset(field, ' ', pos);
    return true;
}

int formatFixed(int kind, char* field, int width, int decimals, double value, const NumberSettings& s) {
    if (!std::isfinite(value)) return overflowResult(field, width, s);
    bool negative = value < 0;
    DigitString d;
    makeDigitString(value, width + 1, &d);
    int show = 0;
    if (value != 0) {
        roundDigits(d.exponent + decimals, &d);
        show = d.exponent + decimals;
    }
    if (show < 1) {
        if (kind == FORM_NZ || kind == FORM_GZ) {
            std::memset(field, ' ', width);
            return width;
        }
        negative = false;
        show = 0;
    }
    if (!writeFixed(field, width, d, show, decimals, negative, s)) return overflowResult(field, width, s);
    return width;
}

// Free form: up to 15 significant digits, at most RD of them after the
// decimal character, exponent notation outside -RD < exponent <= 10 (never for
// kind 32).
int formatFree(int kind, char* field, int width, double value, const NumberSettings& s) {
    if (!std::isfinite(value)) return overflowResult(field, width, s);
    if (value == 0) {
        std::memset(field, ' ', width - 1);
        field[width - 1] = '0';
        return width;
    }
    bool negative = value < 0;
    // A whole number of at most ten digits (counters, keys, STR$ of them)
    // shows as its digits: what the digit string below comes to, without it.
    if (std::fabs(value) < 1e10 && value == std::trunc(value) && s.rd >= 0) {
        auto v = uint64_t(std::fabs(value));
        int pos = width;
        for (; v != 0 && pos > 0; v /= 10) field[--pos] = char('0' + v % 10);
        if (v != 0 || (negative && pos == 0)) return overflowResult(field, width, s);
        if (negative) field[--pos] = '-';
        std::memset(field, ' ', size_t(pos));
        return width;
    }
    DigitString d;
    makeDigitString(value, width + 1, &d);
    roundDigits(15, &d);
    while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
    int significant = d.count;
    int e = d.exponent;
    if (kind == FORM_FREE_FIXED || (-s.rd < e && e <= 10)) {
        int fraction = significant - e;
        if (fraction > s.rd) fraction = s.rd;
        if (fraction < 0) fraction = 0;
        roundDigits(e + fraction, &d);
        e = d.exponent;
        while (fraction > 0 && d.digit(e + fraction - 1) == '0') --fraction;
        int show = e + fraction;
        if (show < 1) {
            negative = false;
            show = 0;
        }
        if (!writeFixed(field, width, d, show, fraction, negative, s)) return overflowResult(field, width, s);
        return width;
    }
    char exponentText[16];
    exponentText[0] = 'E';
    exponentText[1] = e >= 1 ? '+' : '-';
    auto r = std::to_chars(exponentText + 2, exponentText + sizeof exponentText, e >= 1 ? e - 1 : 1 - e);
    int exponentLength = static_cast<int>(r.ptr - exponentText);
    if (exponentLength >= width) return overflowResult(field, width, s);
    if (!writeFixed(field, width - exponentLength, d, significant, significant - 1, negative, s)) {
        return overflowResult(field, width, s);
    }
    std::memcpy(field + width - exponentLength, exponentText, exponentLength);
    return width;
}

// ---------------------------------------------------------------------------
// PIC

bool isCrDb(const char* p) {
    char a = upperChar(p[0]), b = upperChar(p[1]);
    return (a == 'C' && b == 'R') || (a == 'D' && b == 'B');
}

int pictureOverflow(const char* pic, char* out, int width, bool crdb, const NumberSettings& s) {
    int n = overflowResult(out, width, s);
    if (n == 0) return 0;
    if (crdb) {
        out[width - 2] = out[width - 1] = ' ';
    } else if (pic[width - 1] == '+' || pic[width - 1] == '-' || pic[width - 1] == ')') {
        out[width - 1] = ' ';
    }
    return n;
}

// picture: '#' '$' '(' '*' 'Z' digit positions; '+' '-' floating or fixed signs;
// ')' closing sign; ',' thousands; '.' decimal point; 'B' blank; 'D' dash;
// "^^^" to "^^^^^" exponent; a final CR or DB; other characters are copied.
int formatPicture(char* out, int widthByte, int decimals, const char* pic, double value,
                  const NumberSettings& s) {
    bool exponentForm = (widthByte & PIC_EXPONENT_FLAG) != 0;
    int width = widthByte & ~PIC_EXPONENT_FLAG;
    if (width < 1 || pic == nullptr) return 0;
    if (!std::isfinite(value)) return pictureOverflow(pic, out, width, width >= 2 && isCrDb(pic + width - 2), s);

    int integerDigits = 0, fractionDigits = decimals < 0 ? 0 : decimals;
    if (exponentForm) {
        integerDigits = (decimals >> 4) & 15;
        fractionDigits = decimals & 15;
    }
    bool negative = value < 0;
    DigitString d;
    makeDigitString(value, width + 1, &d);
    int show;
    int printedExponent = 0;
    bool zero = value == 0;
    if (exponentForm) {
        show = integerDigits + fractionDigits;
        if (!zero) {
            roundDigits(show, &d);
            printedExponent = d.exponent - integerDigits;
        }
    } else {
        show = 0;
        if (!zero) {
            roundDigits(d.exponent + fractionDigits, &d);
            show = d.exponent + fractionDigits;
        }
        if (show < 1) {
            zero = true;
            show = 0;
        }
    }
    if (zero) negative = false;

    // A CR or DB ending shows for a negative value and is blank (or "**") otherwise.
    int end = width;
    bool signUsed = false;
    bool crdb = width >= 2 && isCrDb(pic + width - 2);
    if (crdb) {
        end = width - 2;
        if (negative) {
            out[width - 2] = pic[width - 2];
            out[width - 1] = pic[width - 1];
            signUsed = true;
        } else {
            char c = (pic[0] == '*' || pic[1] == '*') ? '*' : ' ';
            out[width - 2] = out[width - 1] = c;
        }
    }
    if (zero) {
        bool blank = true;
        for (int i = width - 1; i >= 0; --i) {
            if (pic[i] == '#' || pic[i] == '*') {
                blank = false;
                break;
            }
            if (pic[i] == '.') break;
        }
        if (blank) {
            std::memset(out, ' ', width);
            return width;
        }
    }

    bool inFraction = std::memchr(pic, '.', end) != nullptr;
    int left = show;  // digits still to place, the next is digit(left - 1)
    bool placed = false;
    int commas[128];
    int commaCount = 0;
    int i = end - 1;
    // Pass 1, right to left, while digits remain.
    for (; i >= 0 && left > 0; --i) {
        char p = pic[i];
        switch (p) {
            case '#':
            case '$':
            case '(':
            case '*':
            case 'Z':
                out[i] = d.digit(--left);
                placed = true;
                break;
            case '+':
            case '-':
                if (placed || (i > 0 && (pic[i - 1] == p || pic[i - 1] == '.'))) {
                    out[i] = d.digit(--left);
                    placed = true;
                } else if (negative) {
                    out[i] = '-';
                    signUsed = true;
                } else {
                    out[i] = p == '+' ? '+' : ' ';
                }
                break;
            case ')': out[i] = negative ? ')' : ' '; break;
            case ',':
                out[i] = s.thousandsChar;
                commas[commaCount++] = i;
                break;
            case '.':
                out[i] = s.decimalChar;
                inFraction = false;
                break;
            case 'B': out[i] = ' '; break;
            case 'D': out[i] = '-'; break;
            case '^': {
                int run = 1;
                while (i - run >= 0 && pic[i - run] == '^') ++run;
                if (!exponentForm || run < 3 || run > 5) {
                    out[i] = '^';
                    break;
                }
                char text[16];
                text[0] = 'E';
                text[1] = printedExponent < 0 ? '-' : '+';
                int magnitude = printedExponent < 0 ? -printedExponent : printedExponent;
                int digits = run - 2;  // "E+%d", "E+%02d", "E+%03d"
                char number[12];
                auto r = std::to_chars(number, number + sizeof number, magnitude);
                int n = static_cast<int>(r.ptr - number);
                int pad = n < digits ? digits - n : 0;
                std::memset(text + 2, '0', pad);
                std::memcpy(text + 2 + pad, number, n);
                int length = 2 + pad + n;
                if (length > run) return pictureOverflow(pic, out, width, crdb, s);
                std::memcpy(out + i - run + 1, text, run);
                i -= run - 1;
                break;
            }
            default: out[i] = p; break;
        }
    }
    if (left > 0) {
        // Digits are left at the start of the picture: each comma of the
        // output, leftmost first, gives its place to one more digit.
        while (left > 0 && commaCount > 0) {
            int c = commas[--commaCount];
            std::memmove(out + 1, out, c);
            out[0] = d.digit(--left);
        }
        if (left > 0) return pictureOverflow(pic, out, width, crdb, s);
    }

    // Pass 2 over the rest of the picture.
    if (!placed) negative = false;
    bool pending = negative && !signUsed;
    char fill = inFraction ? '0' : ' ';
    bool armed = !inFraction;  // the currency character
    bool firstSign = true;
    bool s36 = s.s36Mode;
    bool endedInFraction = inFraction;
    bool slotOpen = s36 && placed && !inFraction;  // S/36: a blank position may take the sign
    int pass2Start = i;
    auto showSign = [&](int at) {
        out[at] = '-';
        pending = false;
        signUsed = true;
        slotOpen = false;
    };
    for (; i >= 0; --i) {
        char p = pic[i];
        char leftOf = i > 0 ? pic[i - 1] : 0;
        switch (p) {
            case '#':
                if (s36 && i == 0 && pending) {
                    showSign(i);
                } else {
                    out[i] = '0';
                }
                break;
            case 'Z':
                if (s36 && slotOpen && pending) {
                    showSign(i);
                } else {
                    out[i] = fill;
                }
                break;
            case '*':
                if (s36 && !armed) {
                    out[i] = '0';
                } else if (s36 && slotOpen && pending) {
                    showSign(i);
                } else if (s36 && slotOpen && endedInFraction) {
                    out[i] = '0';
                    slotOpen = false;
                } else {
                    out[i] = '*';
                    fill = '*';
                }
                break;
            case '$':
                if (s36 && !armed) {
                    out[i] = fill;
                } else if (s36 && slotOpen && pending) {
                    showSign(i);
                } else {
                    fill = ' ';
                    out[i] = armed ? s.picCurrency : fill;
                    armed = false;
                }
                break;
            case '(':
            case '+':
            case '-':
                if (!firstSign) {
                    out[i] = fill;
                    break;
                }
                firstSign = false;
                slotOpen = false;
                if (pending) {
                    out[i] = p == '(' ? '(' : '-';
                    pending = false;
                    signUsed = true;
                } else if (p == '+' && !negative) {
                    out[i] = '+';
                } else if (s36 && p != '+' && !(i == pass2Start && !placed)) {
                    out[i] = '0';
                } else {
                    out[i] = ' ';
                }
                break;
            case ',':
                if (leftOf == '#') {
                    out[i] = s.thousandsChar;
                } else if (leftOf == '*') {
                    out[i] = '*';
                } else if (leftOf == '$') {
                    if (s36 && !armed) {
                        out[i] = fill;
                    } else if (s36 && slotOpen && pending) {
                        showSign(i);
                    } else if (armed) {
                        out[i] = s.picCurrency;
                        armed = false;
                    } else {
                        out[i] = fill;
                    }
                } else {
                    out[i] = fill;
                }
                break;
            case '.':
                out[i] = s.decimalChar;
                fill = ' ';
                armed = true;
                inFraction = false;
                if (s36) slotOpen = true;
                break;
            case ')':
            case 'B': out[i] = leftOf == '#' ? ' ' : fill; break;
            case 'D': out[i] = leftOf == '#' ? '-' : fill; break;
            default: out[i] = leftOf == '#' ? p : fill; break;
        }
    }
    if (negative && !signUsed) return pictureOverflow(pic, out, width, crdb, s);
    return width;
}

// ---------------------------------------------------------------------------
// Packed, zoned, binary and floating-point fields

// The digits of |value| (a digit string of `digitCount` digits) with
// `decimals` implied, for `places` positions; false when they need more.
bool decimalDigits(double value, int digitCount, int places, int decimals, DigitString* d, int* show) {
    makeDigitString(value, digitCount, d);
    *show = 0;
    if (value != 0) {
        roundDigits(d->exponent + decimals, d);
        *show = d->exponent + decimals;
    }
    if (*show < 1) *show = 0;
    return *show <= places;
}

int formatPacked(unsigned char* field, int width, int decimals, double value) {
    if (width < 1 || !std::isfinite(value)) return 0;
    int places = 2 * width - 1;
    DigitString d;
    int show;
    if (!decimalDigits(value, places, places, decimals, &d, &show)) return 0;
    bool negative = value < 0 && show > 0;
    int lead = places - show;
    for (int b = 0; b < width; ++b) {
        int hi = 2 * b, lo = 2 * b + 1;
        int high = hi < lead ? 0 : d.digit(hi - lead) - '0';
        int low = lo == places ? (negative ? 0xD : 0xF) : lo < lead ? 0 : d.digit(lo - lead) - '0';
        field[b] = static_cast<unsigned char>(high << 4 | low);
    }
    return width;
}

int formatZoned(char* field, int width, int decimals, double value) {
    if (width < 1 || !std::isfinite(value)) return 0;
    DigitString d;
    int show;
    if (!decimalDigits(value, width + 1, width, decimals, &d, &show)) return 0;
    bool negative = value < 0 && show > 0;
    int lead = width - show;
    for (int i = 0; i < width; ++i) field[i] = i < lead ? '0' : d.digit(i - lead);
    if (negative) {
        char last = field[width - 1];
        field[width - 1] = last == '0' ? '}' : static_cast<char>('J' + (last - '1'));
    }
    return width;
}

bool highByteFirst(int kind, int byteOrder) {
    if (kind == FORM_BH || kind == FORM_DH) return true;
    if (kind == FORM_BL || kind == FORM_DL) return false;
    return byteOrder == BYTE_ORDER_BIG;
}

int formatBinary(int kind, unsigned char* field, int width, int decimals, int byteOrder, double value) {
    if (width < 1 || width > 4 || !std::isfinite(value)) return 0;
    double whole;
    if (kind == FORM_DT || kind == FORM_DH || kind == FORM_DL) {
        // The number is a date number in the default format; one that does not convert is stored as 0.
        double day = 0;
        if (toDays(std::round(value), g_dateSettings.defaultFormat, &day) != 0) day = 0;
        whole = std::floor(day);
    } else {
        double scaled = value;
        if (decimals > 0) powerOfTen(decimals, &scaled);
        whole = std::round(scaled);  // halves away from zero
    }
    double limit = std::ldexp(1.0, 8 * width - 1);
    if (!(whole >= -limit && whole < limit)) return 0;
    auto bits = static_cast<uint32_t>(static_cast<int32_t>(whole));
    bool high = highByteFirst(kind, byteOrder);
    for (int i = 0; i < width; ++i) {
        auto byte = static_cast<unsigned char>(bits >> (8 * i));
        field[high ? width - 1 - i : i] = byte;
    }
    return width;
}

int formatFloat(int kind, unsigned char* field, int width, int byteOrder, double value, const NumberSettings& s) {
    if (!std::isfinite(value)) return 0;
    if (kind == FORM_S) {
        auto f = static_cast<float>(value);
        if (!std::isfinite(f) || width < 4) return 0;
        std::memcpy(field, &f, 4);
        if (byteOrder == BYTE_ORDER_BIG) reverseBytes(4, field);
        // Under S/36-MODE the float takes a fifth, zero byte where the field has room.
        if (s.s36Mode && width >= 5) {
            field[4] = 0;
            return 5;
        }
        return 4;
    }
    int size = kind == FORM_L ? 9 : 8;
    if (width < size) return 0;
    std::memcpy(field, &value, 8);
    if (byteOrder == BYTE_ORDER_BIG) reverseBytes(8, field);
    if (kind == FORM_L) field[8] = 0;
    return size;
}

int formatDateField(char* field, int width, const char* format, double value) {
    if (width < 1 || format == nullptr || !std::isfinite(value)) return 0;
    char text[1024];
    int rc = formatDateString(std::floor(value), format, text, text + sizeof text);
    if (rc != 0 && rc != 724) return 0;  // an out-of-range day shows its zero fields
    int length = static_cast<int>(std::strlen(text));
    if (length > width) length = width;  // never past the field
    std::memcpy(field, text, length);
    std::memset(field + length, ' ', width - length);
    return length;
}

// ---------------------------------------------------------------------------
// Parsing

// Decimal digits gathered exactly while they fit, the rest counted by scale.
struct DigitAccumulator {
    static constexpr uint64_t LIMIT = 100000000000000000ULL;  // 10^17
    uint64_t value = 0;
    int dropped = 0;         // integer digits past the exact range (each a factor 10)
    int fractionKept = 0;    // fraction digits held in value
    int integerDigits = 0;   // integer digits after leading zeros

    void add(int digit, bool fraction) {
        if (!fraction && (value != 0 || digit != 0)) ++integerDigits;
        if (value < LIMIT) {
            value = value * 10 + static_cast<uint64_t>(digit);
            if (fraction) ++fractionKept;
        } else if (!fraction) {
            ++dropped;
        }
    }
    double scaled(int exponent) const { return scaleByPowerOfTen(static_cast<double>(value), exponent + dropped); }
};

int clampDecimals(int decimals) { return decimals < 0 ? 0 : decimals; }

// Text kinds: blanks anywhere, one sign (before or after the digits), the
// decimal character, the ignored thousands character, an exponent after E.
int parseText(int kind, const char* field, double* result, int decimals, int width, const char* picture,
              const NumberSettings& s) {
    bool pic = kind == FORM_PIC && picture != nullptr;
    int implied = s.decimalRequired ? 0 : clampDecimals(decimals);
    if (kind == FORM_PIC) {
        if (width & PIC_EXPONENT_FLAG) implied = s.decimalRequired ? 0 : (decimals & 15);
        width &= ~PIC_EXPONENT_FLAG;
    }
    int sign = 0, mantissaSign = 0;
    bool digitsSeen = false, inFraction = false, fractionSeen = false, inExponent = false;
    bool numberEnded = false, exponentDigits = false, lastWasSign = false, lastWasDigit = false;
    bool anySignificant = false;
    DigitAccumulator acc;
    int exponent = 0;
    constexpr int EXPONENT_CAP = 100000;  // far above any double; saturates instead of overflowing
    for (int i = 0; i < width; ++i) {
        char c = field[i];
        if (c == ' ') continue;
        int position = i + 1;
        // A '(' in a picture field shows a negative value like a '-'.
        if (pic && c == '(') c = '-';
        if (c == '+' || c == '-') {
            if (pic && c == '-' && picture[i] == 'D') continue;
            if (sign != 0) return -position;
            sign = c == '-' ? -1 : 1;
            if (inExponent ? exponentDigits : digitsSeen) numberEnded = true;
            lastWasSign = true;
            lastWasDigit = false;
            anySignificant = true;
            continue;
        }
        if (c == s.decimalChar) {
            if (inFraction || inExponent || numberEnded) return -position;
            inFraction = fractionSeen = true;
        } else if (c == s.thousandsChar) {
            // ignored
        } else if (c == 'E' || c == 'e') {
            if (inExponent || !anySignificant || lastWasSign || numberEnded) return -position;
            inExponent = true;
            inFraction = false;
            mantissaSign = sign;
            sign = 0;
        } else if (isDigit(c)) {
            if (numberEnded) return -position;
            if (inExponent) {
                exponent = exponent * 10 + (c - '0');
                if (exponent > EXPONENT_CAP) exponent = EXPONENT_CAP;
                exponentDigits = true;
            } else {
                acc.add(c - '0', inFraction);
                digitsSeen = true;
            }
            lastWasDigit = true;
            lastWasSign = false;
            anySignificant = true;
            continue;
        } else if (!pic) {
            return -position;
        } else {
            continue;  // a picture field passes over its other characters
        }
        lastWasSign = false;
        lastWasDigit = false;
        anySignificant = true;
    }
    if (inExponent) {
        if (!exponentDigits || !lastWasDigit || exponent >= EXPONENT_CAP) return 0;
        if (exponent + acc.integerDigits > 307) return 0;
        if (sign < 0) exponent = -exponent;
    } else {
        mantissaSign = sign;
        exponent = 0;
    }
    // A picture ending in CR or DB marks a negative value with those letters.
    if (pic && width >= 2 && isCrDb(picture + width - 2) && isCrDb(field + width - 2)) mantissaSign = -1;
    double value = acc.scaled(exponent - (fractionSeen ? acc.fractionKept : implied));
    if (!std::isfinite(value)) return 0;
    if (mantissaSign < 0) value = -value;
    *result = value;
    return width;
}

// Packed decimal: leading 0 bytes skipped, digit nibbles, a sign nibble.
int parsePacked(const unsigned char* field, double* result, int decimals, int width, const NumberSettings& s) {
    if (width < 1) return 0;
    int start = 0;
    while (start < width && field[start] == 0) ++start;
    if (start == width) return 0;
    DigitAccumulator acc;
    for (int b = start; b < width; ++b) {
        int high = field[b] >> 4, low = field[b] & 15;
        if (high > 9) return 0;
        acc.add(high, false);
        if (b < width - 1) {
            if (low > 9) return 0;
            acc.add(low, false);
        }
    }
    int signNibble = field[width - 1] & 15;
    bool negative;
    if (signNibble == 0xC || signNibble == 0xF) {
        negative = false;
    } else if (signNibble == 0xD || (signNibble == 0 && !s.s36Mode)) {
        negative = true;
    } else {
        return 0;
    }
    double value = acc.scaled(-clampDecimals(decimals));
    if (!std::isfinite(value)) return 0;
    *result = negative ? -value : value;
    return width;
}

// Zoned decimal: digits, leading blanks as 0, an overpunched last byte.
int parseZoned(const char* field, double* result, int decimals, int width) {
    if (width < 1) return 0;
    DigitAccumulator acc;
    bool nonZero = false, negative = false;
    for (int i = 0; i < width; ++i) {
        char c = field[i];
        int digit;
        if (isDigit(c)) {
            digit = c - '0';
        } else if (c == ' ' && !nonZero) {
            digit = 0;
        } else if (i == width - 1 && (c == '{' || (c >= 'A' && c <= 'I'))) {
            digit = c == '{' ? 0 : c - 'A' + 1;
        } else if (i == width - 1 && (c == '}' || (c >= 'J' && c <= 'R'))) {
            digit = c == '}' ? 0 : c - 'J' + 1;
            negative = true;
        } else {
            return 0;
        }
        if (digit) nonZero = true;
        acc.add(digit, false);
    }
    double value = acc.scaled(-clampDecimals(decimals));
    if (!std::isfinite(value)) return 0;
    *result = negative ? -value : value;
    return width;
}

int parseBinary(int kind, const unsigned char* field, double* result, int decimals, int width, int byteOrder) {
    if (width < 1 || width > 4) return 0;
    bool high = highByteFirst(kind, byteOrder);
    uint32_t bits = 0;
    for (int i = 0; i < width; ++i) {
        unsigned char byte = field[high ? i : width - 1 - i];  // most significant first
        bits = bits << 8 | byte;
    }
    int shift = 32 - 8 * width;
    auto v = static_cast<int32_t>(bits << shift) >> shift;  // sign-extend from the top byte
    if (kind == FORM_DT || kind == FORM_DH || kind == FORM_DL) {
        double number = 0;
        int rc = formatDateNumber(v, g_dateSettings.defaultFormat, &number);
        if (rc != 0 && rc != 724) return 0;  // 724: the zero-field number
        *result = number;
        return width;
    }
    *result = scaleByPowerOfTen(std::fabs(static_cast<double>(v)), -clampDecimals(decimals));
    if (v < 0) *result = -*result;
    return width;
}

int parseFloat(int kind, const unsigned char* field, double* result, int width, int byteOrder,
               const NumberSettings& s) {
    unsigned char bytes[8];
    double value;
    int size;
    if (kind == FORM_S) {
        if (width < 4) return 0;
        std::memcpy(bytes, field, 4);
        if (byteOrder == BYTE_ORDER_BIG) reverseBytes(4, bytes);
        float f;
        std::memcpy(&f, bytes, 4);
        value = f;
        size = s.s36Mode && width >= 5 ? 5 : 4;
    } else {
        size = kind == FORM_L ? 9 : 8;
        if (width < size) return 0;
        std::memcpy(bytes, field, 8);
        if (byteOrder == BYTE_ORDER_BIG) reverseBytes(8, bytes);
        std::memcpy(&value, bytes, 8);
    }
    // An infinity or NaN in a file is not a number a program can hold.
    if (!std::isfinite(value)) return 0;
    *result = value;
    return size;
}

}  // namespace

// ---------------------------------------------------------------------------
// Digit strings

void makeDigitString(double value, int count, DigitString* out) {
    out->count = 0;
    out->exponent = 0;
    value = std::fabs(value);
    if (value == 0 || !std::isfinite(value)) return;
    if (count < 1) count = 1;
    if (count > 17) count = 17;  // a double holds no more significant digits
    // A whole number of at most count digits (counters, keys, amounts in
    // cents) is exact: its digits, then zeros, without the general
    // conversion.
    if (value < 1e15 && value == std::floor(value)) {
        char reversed[16];
        int n = 0;
        for (uint64_t v = uint64_t(value); v != 0; v /= 10) reversed[n++] = char('0' + v % 10);
        if (n <= count) {
            for (int i = 0; i < n; ++i) out->digits[i] = reversed[n - 1 - i];
            std::memset(out->digits + n, '0', size_t(count - n));
            out->count = count;
            out->exponent = n;
            return;
        }
    }
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, count - 1);
    // buf: d[.ddd]e[+-]xx
    const char* p = buf;
    out->digits[out->count++] = *p++;
    if (*p == '.') {
        ++p;
        while (*p != 'e') out->digits[out->count++] = *p++;
    }
    ++p;  // 'e'
    int exponent = 0;
    std::from_chars(*p == '+' ? p + 1 : p, r.ptr, exponent);
    out->exponent = exponent + 1;
}

void roundDigits(int count, DigitString* d) {
    if (count < 0) return;
    if (count > 15) count = 15;
    if (count >= d->count) return;
    bool up = d->digits[count] >= '5';
    d->count = count;
    if (!up) return;
    int i = count - 1;
    while (i >= 0 && d->digits[i] == '9') d->digits[i--] = '0';
    if (i >= 0) {
        ++d->digits[i];
    } else {
        // Carry out of the first digit: 1 followed by zeros, one more integer digit.
        d->digits[0] = '1';
        if (d->count == 0) d->count = 1;
        ++d->exponent;
    }
}

// ---------------------------------------------------------------------------
// formatNumber and parseNumber

int formatNumber(int kind, char* field, int decimals, int width, const char* picture, int byteOrder,
                 double number, const NumberSettings& settings) {
    if (field == nullptr) return 0;
    if (kind == FORM_PIC) return formatPicture(field, width, decimals, picture, number, settings);
    if (width < 1) return 0;
    auto* bytes = reinterpret_cast<unsigned char*>(field);
    switch (kind) {
        case FORM_GF:
        case FORM_FREE_FIXED: return formatFree(kind, field, width, number, settings);
        case FORM_GZ:
        case FORM_NZ:
        case FORM_N:
        case FORM_G:
            if (decimals < 0) return formatFree(kind, field, width, number, settings);
            return formatFixed(kind, field, width, decimals, number, settings);
        case FORM_PD: return formatPacked(bytes, width, clampDecimals(decimals), number);
        case FORM_ZD: return formatZoned(field, width, clampDecimals(decimals), number);
        case FORM_B:
        case FORM_BL:
        case FORM_BH:
        case FORM_DT:
        case FORM_DH:
        case FORM_DL: return formatBinary(kind, bytes, width, clampDecimals(decimals), byteOrder, number);
        case FORM_L:
        case FORM_D:
        case FORM_S: return formatFloat(kind, bytes, width, byteOrder, number, settings);
        case FORM_DATE: return formatDateField(field, width, picture, number);
        default: return isPlainTextKind(kind) ? overflowResult(field, width, settings) : 0;
    }
}

int formatNumber(const FieldSpec& spec, char* field, double number, int byteOrder, const NumberSettings& settings) {
    return formatNumber(spec.kind, field, spec.decimals, spec.width, spec.text, byteOrder, number, settings);
}

int parseNumber(int kind, const char* field, double* result, int decimals, int width, const char* picture,
                int byteOrder, const NumberSettings& settings) {
    if (field == nullptr || result == nullptr) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(field);
    switch (kind) {
        case FORM_PIC:
        case FORM_GF:
        case FORM_GZ:
        case FORM_NZ:
        case FORM_N:
        case FORM_G:
        case FORM_FREE_FIXED:
            if ((width & ~PIC_EXPONENT_FLAG) < 1 && kind == FORM_PIC) return 0;
            if (width < 0) return 0;
            return parseText(kind, field, result, decimals, width, picture, settings);
        case FORM_PD: return parsePacked(bytes, result, decimals, width, settings);
        case FORM_ZD: return parseZoned(field, result, decimals, width);
        case FORM_B:
        case FORM_BL:
        case FORM_BH:
        case FORM_DT:
        case FORM_DH:
        case FORM_DL: return parseBinary(kind, bytes, result, decimals, width, byteOrder);
        case FORM_L:
        case FORM_D:
        case FORM_S: return parseFloat(kind, bytes, result, width, byteOrder, settings);
        case FORM_DATE: {
            if (width < 1 || picture == nullptr) return 0;
            double day = 0;
            int rc = dateTextToDays(std::string_view(field, width), picture, &day);
            if (rc == 411) return 0;
            *result = rc == 0 ? day : 0;  // a text that is not a date reads as 0
            return width;
        }
        default: return 0;
    }
}

int parseNumber(const FieldSpec& spec, const char* field, double* result, int byteOrder,
                const NumberSettings& settings) {
    return parseNumber(spec.kind, field, result, spec.decimals, spec.width, spec.text, byteOrder, settings);
}

// ---------------------------------------------------------------------------
// Byte-order helpers

void swapDouble(double* value) { reverseBytes(8, reinterpret_cast<unsigned char*>(value)); }

namespace {
template <typename T>
void serializeOrdered(int mode, int order, unsigned char** cursor, T* value) {
    constexpr int size = sizeof(T);
    if (mode & SERIALIZE_WRITE) {
        auto bits = static_cast<std::make_unsigned_t<T>>(*value);
        for (int i = 0; i < size; ++i) {
            auto byte = static_cast<unsigned char>(bits >> (8 * i));
            (*cursor)[order == BYTE_ORDER_BIG ? size - 1 - i : i] = byte;
        }
    } else if (mode & SERIALIZE_READ) {
        std::make_unsigned_t<T> bits = 0;
        for (int i = 0; i < size; ++i) {
            unsigned char byte = (*cursor)[order == BYTE_ORDER_BIG ? i : size - 1 - i];
            bits = static_cast<std::make_unsigned_t<T>>(bits << 8 | byte);
        }
        *value = static_cast<T>(bits);
    }
    *cursor += size;
}
}  // namespace

void serializeInt16Ordered(int mode, int order, unsigned char** cursor, int16_t* value) {
    serializeOrdered(mode, order, cursor, value);
}

void serializeInt32Ordered(int mode, int order, unsigned char** cursor, int32_t* value) {
    serializeOrdered(mode, order, cursor, value);
}

int64_t readInt64BigEndian(const unsigned char* bytes) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | bytes[i];
    return static_cast<int64_t>(v);
}

void writeInt64BigEndian(unsigned char* bytes, int64_t value) {
    auto v = static_cast<uint64_t>(value);
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}
