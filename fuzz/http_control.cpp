// HTTP CONTROL files are the program's files: any content must give a parsed
// object or an error, never a crash, and an accepted file never holds an
// over-long or unknown line.
#include "httpclient.h"
#include "names.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

std::string s_root;

void setUpDrive() {
    if (!s_root.empty()) return;
    char pattern[] = "/tmp/lmfuzzhttpXXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    s_root = pattern;
    g_fileNameCase = FILENAMES_MIXED_CASE;
    assignDrive(s_root.c_str(), nullptr, 2);
    setDefaultDrive(2);
}

// Every line (LF-separated, one CR before the LF dropped) is at most 800
// bytes and not empty.
bool linesAcceptable(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t stop = end == std::string::npos ? text.size() : end;
        size_t length = stop - start;
        if (length > 0 && text[stop - 1] == '\r') --length;
        if (length == 0 || length > 800) return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpDrive();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string path = s_root + "/control.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    HttpClientControlFile* control = nullptr;
    int result = openHttpControlFile("control.txt", &control);
    if ((result == 0) != (control != nullptr)) std::abort();
    if (result == 0 && text.find('\0') == std::string::npos && !linesAcceptable(text)) std::abort();
    delete control;
    return 0;
}
