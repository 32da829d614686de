// Program-supplied names: expansion, conversion, tokens and patterns must
// never crash, overrun a buffer or climb above a drive root.
#include "names.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// True when a path holds a ".." component.
bool hasParentComponent(const char* path) {
    for (const char* p = std::strstr(path, ".."); p; p = std::strstr(p + 1, ".."))
        if ((p == path || p[-1] == '/') && (p[2] == '\0' || p[2] == '/')) return true;
    return false;
}

bool underDriveC(const char* osPath) {
    return std::strncmp(osPath, "/fuzzroot/c", 11) == 0 && (osPath[11] == '\0' || osPath[11] == '/') &&
           !hasParentComponent(osPath);
}

void setUpDrives() {
    static bool done = false;
    if (done) return;
    done = true;
    g_fileNameCase = FILENAMES_MIXED_CASE;
    assignDrive("/fuzzroot/c", nullptr, 2);
    assignDrive("/", nullptr, 3);
    setDefaultDrive(2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpDrives();
    // The input: a name, optionally a zero byte and a second text (a pattern).
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t zero = input.find('\0');
    std::string name = input.substr(0, zero);
    std::string second = zero == std::string::npos ? "*.*" : input.substr(zero + 1);
    second = second.substr(0, second.find('\0'));

    char expanded[LM_MAX_PATH];
    char osPath[LM_MAX_PATH];
    if (expandFileNameFrom(name.c_str(), expanded, sizeof expanded, 2, "\\dir\\") == 0 &&
        std::strncmp(expanded, "C:\\", 3) == 0 && qdNameToOsPath(expanded, osPath, sizeof osPath) == 0) {
        // Everything on drive C stays below its root.
        if (!underDriveC(osPath)) std::abort();
        char back[LM_MAX_PATH];
        osPathToQdName(osPath, back, sizeof back);
    }
    if (qdNameToOsPath(name.c_str(), osPath, sizeof osPath) == 0 && name.size() > 3 &&
        (name[0] == 'C' || name[0] == 'c') && name[1] == ':' && name[2] == '\\') {
        if (!underDriveC(osPath)) std::abort();
    }
    char result[LM_MAX_PATH];
    applyWildcardPattern(name.c_str(), second.c_str(), result, sizeof result);
    int consumed = 0;
    parseQuotedName(name.c_str(), &consumed, result, sizeof result);
    if (consumed < 0 || static_cast<size_t>(consumed) > name.size()) std::abort();
    qduserDirSeparate(name.c_str(), result, sizeof result);
    if (name.size() < LM_MAX_PATH) {
        std::strcpy(result, name.c_str());
        normalizePath(result);
    }
    return 0;
}
