// Writes the editor's error-code file from the runtime's own error table, so
// the texts the editor shows for runtime error numbers are the runtime's.
//
//   inkoralm_errcodes <output file>
//
// The file is an ini file: section "codes", one key per known number, the
// number padded on the left with zeros to four digits ("0061=..."). Numbers
// the runtime has no text for are left out, so the editor reports them as
// unknown. Written to a temporary file and renamed, so a failed run never
// leaves a half-written file for the build to take as done.
#include "common.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Every number the runtime's five-digit error numbers can take.
constexpr int kHighestCode = 99999;

bool isKnown(const std::string& text, int code) {
    return text != "Unknown LM error code " + std::to_string(code) + ".";
}

std::string paddedKey(int code) {
    std::string digits = std::to_string(code);
    return digits.size() < 4 ? std::string(4 - digits.size(), '0') + digits : digits;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::string target = argv[1];
    const std::string temporary = target + ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], temporary.c_str());
        return 1;
    }
    out << "[codes]\r\n";
    int written = 0;
    for (int code = 0; code <= kHighestCode; ++code) {
        char buffer[4096];
        getErrorText(code, buffer, sizeof buffer);
        std::string text(buffer);
        if (!isKnown(text, code)) continue;
        // An ini value is one line; a text that is not would be cut short.
        if (text.find_first_of("\r\n") != std::string::npos) {
            std::fprintf(stderr, "%s: the text of error %d spans lines\n", argv[0], code);
            return 1;
        }
        out << paddedKey(code) << '=' << text << "\r\n";
        ++written;
    }
    out.close();
    if (!out || written == 0 || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "%s: writing %s failed\n", argv[0], target.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
