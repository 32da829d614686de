// The client launcher's settings file (name=value lines under [section]
// headers) is the user's file: any content must give a value or "none",
// never a crash or an overrun, and a value never exceeds the size asked.
#include "launcher.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string s_path;

void setUp() {
    if (!s_path.empty()) return;
    char pattern[] = "/tmp/lmfuzzsettingsXXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    ::setenv("XDG_CONFIG_HOME", pattern, 1);
    s_path = settingsFilePath();
    std::string folder = std::string(pattern) + "/lumora";
    if (s_path.empty() || (::mkdir(folder.c_str(), 0700) != 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    setUp();
    FILE* f = std::fopen(s_path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (const char* section : {"CurrentClient", "", "Settings"})
        for (const char* name : {"ClientLibrary", "Session", "x"}) {
            std::string value;
            if (readSettingValue(section, name, value, 64) == 0 && value.size() >= 64) std::abort();
        }
    return 0;
}
