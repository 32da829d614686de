// lmconfig.sys read whole at start-up: statements, INCLUDE files, @RELEASE
// and @WINDOWS conditions, continuation lines and %variable% substitution.
// Any content (of the file and of one INCLUDE file) must be read into the
// settings or refused line by line, never a crash, an overrun or a hang.
// Statements with effects outside the runtime (LOGGING opens a file, SETENV
// changes the environment, DATABASE connects) are left out.
//
// Input: the main file, then after a line "#INCLUDED" the file inc.sys.
#include "config.h"
#include "fuzz_support.h"
#include "settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

std::string s_folder;

// A configuration the runtime cannot start with ends the process through the
// fatal path; here that end is turned into an exception so that the next
// input can be tried.
struct StartRefused {};

int refuseStart(const char*, int, bool) {
    throw StartRefused{};
}

void setUp() {
    if (!s_folder.empty()) return;
    char pattern[] = "/tmp/lmfuzzconfigXXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    s_folder = pattern;
    g_configFolders.executableFolder = s_folder + "/";
    g_configFolders.startFolder = s_folder + "/";
    g_versionMatched = true;
    setFatalErrorHandler(refuseStart);
    useLocalClientTransport(fuzz_support::answerWithZero, fuzz_support::nothingToReceive);
}

bool leftOut(const std::string& line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    std::string word;
    for (size_t i = start; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) word += upperChar(line[i]);
    for (const char* name : {"LOGGING", "SETENV", "DATABASE"})
        if (!word.empty() && std::string(name).compare(0, word.size(), word) == 0) return true;
    return false;
}

void writeFiltered(const std::string& name, const std::string& text) {
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!leftOut(line)) kept += line + "\n";
        start = end + 1;
    }
    FILE* f = std::fopen((s_folder + "/" + name).c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(kept.data(), 1, kept.size(), f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    setUp();
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find("#INCLUDED\n");
    writeFiltered("lmconfig.sys", text.substr(0, split));
    writeFiltered("inc.sys", split == std::string::npos ? std::string() : text.substr(split + 10));
    try {
        readConfiguration(nullptr);
    } catch (const StartRefused&) {
        g_inFatalError = false;
    }
    // Every input starts from the settings of a fresh runtime.
    resetSettings();
    resetSubstitutions();
    freeDriveTable();
    return 0;
}
