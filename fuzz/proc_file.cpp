// PROC files are the user's text files, read line by line as if typed: a
// file of any content (long lines, control bytes, label lines, no final
// line feed) must give its lines one by one and end its level, never a
// crash, an overrun or a loop.
#include "fuzz_support.h"
#include "proc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0;
    const std::string& folder = fuzz_support::setUpDriveAndClient("lmfuzzproc");
    fuzz_support::registerWorkstation();
    FILE* f = std::fopen((folder + "/p.prc").c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // A file that reads as a RESERVE placeholder is no file to open.
    if (openProcLevel("C:\\p.prc") != 0) return 0;
    std::string line;
    bool echo = false;
    size_t lines = 0;
    while (readProcLine(line, echo) == 1) {
        if (line.size() > PROC_LINE_LENGTH || ++lines > size + 1) std::abort();
    }
    endAllProcLevels();
    return 0;
}
