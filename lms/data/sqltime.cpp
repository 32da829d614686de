// SQL timestamp values (see sqltime.h).
#include "sqltime.h"

#include <bit>
#include <cstring>

namespace {

constexpr char MARKER[6] = {'S', 'Q', 'L', 0x01, 'T', 'S'};
constexpr int NOT_A_TIMESTAMP = 3014;

}  // namespace

void makeTimestampValue(double days, char* out) {
    std::memcpy(out, MARKER, sizeof MARKER);
    auto bits = std::bit_cast<uint64_t>(days);
    for (int i = 0; i < 8; ++i)
        out[sizeof MARKER + i] = char(uint8_t(bits >> (56 - 8 * i)));
}

int readTimestampValue(const char* value, int length, double* days) {
    if (length != TIMESTAMP_VALUE_LENGTH || std::memcmp(value, MARKER, sizeof MARKER) != 0)
        return NOT_A_TIMESTAMP;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | uint8_t(value[sizeof MARKER + i]);
    *days = std::bit_cast<double>(bits);
    return 0;
}
