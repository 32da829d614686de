// libFuzzer target over number parsing and formatting of every field kind and
// over the date-format language (normalizing, reading texts and date numbers,
// writing texts).
//
// Input: byte 0 selects the field kind, byte 1 the decimals, byte 2 the byte
// order and settings, then the picture or date format up to a NUL byte, then
// the field bytes.
#include "dates.h"
#include "numtext.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr int kKinds[] = {FORM_PIC, FORM_GF, FORM_GZ, FORM_NZ, FORM_N,  FORM_G,  FORM_PD, FORM_ZD,
                          FORM_B,   FORM_BL, FORM_BH, FORM_L,  FORM_D,  FORM_S,  FORM_DT, FORM_DH,
                          FORM_DL,  FORM_DATE, FORM_FREE_FIXED, FORM_C};

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
    bool exponentPicture = (data[0] & 128) != 0;
    int decimals = static_cast<int>(data[1]) - 2;
    NumberSettings s;
    int byteOrder = (data[2] & 1) ? BYTE_ORDER_BIG : BYTE_ORDER_NATIVE;
    setDecimalCharacters(s, (data[2] & 2) != 0);
    s.s36Mode = (data[2] & 4) != 0;
    s.decimalRequired = (data[2] & 8) != 0;
    s.overflowFill = (data[2] & 16) ? '*' : -1;
    s.rd = data[2] >> 5;
    data += 3;
    size -= 3;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t pictureLength = nul ? static_cast<size_t>(nul - data) : 0;
    // Exact-size copies, so that any read past them is caught.
    std::vector<char> format(data, data + pictureLength);
    format.push_back(0);
    size_t fieldOffset = nul ? pictureLength + 1 : 0;
    std::vector<char> field(data + fieldOffset, data + size);
    int width = static_cast<int>(field.size());
    if (kind == FORM_PIC) {
        // A picture is as wide as its field.
        if (width > 127) width = 127;
        std::vector<char> picture(data + fieldOffset, data + fieldOffset + width);
        if (pictureLength > 0 && pictureLength <= 127) {
            picture.assign(format.begin(), format.end() - 1);
            width = static_cast<int>(picture.size());
            if (field.size() < picture.size()) field.resize(picture.size(), ' ');
        }
        int widthByte = width | (exponentPicture ? PIC_EXPONENT_FLAG : 0);
        double v = 0;
        parseNumber(kind, field.data(), &v, decimals, widthByte, picture.data(), byteOrder, s);
        std::vector<char> out(width + 1, '?');
        int n = formatNumber(kind, out.data(), decimals, widthByte, picture.data(), byteOrder, v, s);
        check(n >= 0 && n <= width && out[width] == '?');
    } else {
        double v = 0;
        int rc = parseNumber(kind, field.data(), &v, decimals, width, format.data(), byteOrder, s);
        check(rc <= width && rc >= -width);
        if (rc > 0) {
            check(std::isfinite(v));
            std::vector<char> out(width + 16, '?');
            int n = formatNumber(kind, out.data(), decimals, width, format.data(), byteOrder, v, s);
            check(n >= 0 && n <= width);
            for (int i = width; i < width + 16; ++i) check(out[i] == '?');
        }
    }

    // The same bytes as a date text read by the format, and as a day number written by it.
    std::string_view text(field.data(), field.size());
    std::string_view fmt(format.data(), pictureLength);
    double day = 0;
    if (dateTextToDays(text, fmt, &day) == 0) check(day >= -73048 && day <= 182622);
    char normalized[DATE_FORMAT_SIZE];
    normalizeDateFormat(format.data(), static_cast<int>(pictureLength), normalized);
    double number = 0;
    if (field.size() >= 8) {
        std::memcpy(&number, field.data(), 8);
        toDays(number, fmt, &day);
        char buf[64];
        int rc = formatDateString(number, fmt, buf, buf + sizeof buf);
        check(rc != 0 || std::memchr(buf, 0, sizeof buf) != nullptr);
        formatDateNumber(number, fmt, &day);
    }
    return 0;
}
