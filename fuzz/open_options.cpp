// Parses arbitrary bytes as an OPEN option text: no input may crash, hang or
// read outside the text, and every refusal is an OPEN error number.
#include "bopen.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4000) return 0;
    OpenOptions options;
    int error = parseOpenOptions(reinterpret_cast<const char*>(data), int(size), ScreenAttribute(), &options);
    // Unbound attribute parsers answer 9302; the hot-key reader has its own numbers.
    if (error != 0 && error != 600 && error != 605 && error != 9302 && error != 853) std::abort();
    return 0;
}
