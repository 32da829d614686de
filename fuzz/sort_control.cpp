// SORT control files are the program's files: every statement line of any
// content must be parsed into the sort's control record or refused with a
// Lumora error (SORT's own 7801-7853, 726 for a bound, the name layer's for a
// name), never a crash, an overrun or a hang.
#include "fuzz_support.h"
#include "sort.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    fuzz_support::setUpDriveAndClient("lmfuzzsort");  // names are expanded on drive C
    std::string text(reinterpret_cast<const char*>(data), size);
    SortControl control;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && uint8_t(line.back()) <= ' ') line.pop_back();
        if (line.empty() || line[0] == '!') continue;
        int rc = parseSortStatement(line, control);
        // A FILE statement opens the input, whose record length bounds the
        // positions that follow; a small one is taken here.
        if (rc == SORT_FILE_READ) control.recordLength = 40;
        if (rc == SORT_MASK_READ) control = SortControl();
        if (rc < SORT_MASK_READ) std::abort();
    }
    return 0;
}
