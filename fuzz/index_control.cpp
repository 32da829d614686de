// INDEX control blocks (the PROC lines after an INDEX command without
// parameters) and INDEX command texts of any content: parsed into a command
// or refused with 1006 or an INDEX error, never a crash, an overrun or a
// hang.
#include "idxsort.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t position = 0;
    for (int block = 0; block < 10 && position < text.size(); ++block) {
        LineSource next = [&](std::string& line) {
            if (position >= text.size()) return false;
            size_t end = text.find('\n', position);
            if (end == std::string::npos) end = text.size();
            line = text.substr(position, end - position);
            position = end + 1;
            return true;
        };
        IndexCommand command;
        std::string badLine;
        int rc = parseIndexControlBlock(next, command, badLine);
        if (rc != 0 && rc != 1006 && (rc < 7600 || rc > 7699)) std::abort();
        if (rc != 0 || !command.more) break;
    }
    // The same bytes as the words of an INDEX command.
    IndexCommand command;
    int rc = parseIndexCommand(text.substr(0, text.find('\0')).c_str(), command);
    if (rc != 0 && (rc < 7600 || rc > 7699)) std::abort();
    return 0;
}
