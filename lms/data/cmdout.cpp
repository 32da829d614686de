// Command output through channel 254 or the console, file references and
// the program-file suffix search.
#include "cmdout.h"

#include "file_os.h"
#include "names.h"
#include "qdfile.h"

#include <cstring>

CommandOutputHooks g_commandOutputHooks;
bool g_olderProgramSuffixes = false;

namespace {

constexpr int ERR_NOT_FOUND = 4152;
constexpr int ERR_NAME_TOO_LONG = 4129;
constexpr int ERR_NO_FILE_NAME = 2220;  // no file name given, or two
constexpr uint8_t END_OF_FILE_MARK = 0x1A;
constexpr size_t MAX_PROGRAM_NAME = 511;

const char* const SUFFIXES[] = {"", "qds", "qdo", "qd", "lms", "lmo", "lm"};

int lastError() {
    int error = getLmError();
    return error ? error : 4320;
}

// Opens an existing file for appending: positioned after its data, trailing
// end-of-file marks ignored. Created when it does not exist.
int openForAppend(const char* name, int* handle) {
    int h = qdOpenFile(name, nullptr, 2, 0);
    if (h < 0) {
        int error = lastError();
        if (error != ERR_NOT_FOUND) return error;
        h = qdOpenFile(name, nullptr, 2, 1);
        if (h < 0) return lastError();
    }
    int64_t end = qdFileSize(h);
    if (end < 0) {
        int error = lastError();
        qdCloseFile(h);
        return error;
    }
    uint8_t last = 0;
    while (end > 0) {
        if (qdSeekFile(h, end - 1, LM_SEEK_SET) < 0 || qdReadFile(h, &last, 1) != 1) {
            int error = lastError();
            qdCloseFile(h);
            return error;
        }
        if (last != END_OF_FILE_MARK) break;
        --end;
    }
    if (qdSeekFile(h, end, LM_SEEK_SET) < 0) {
        int error = lastError();
        qdCloseFile(h);
        return error;
    }
    *handle = h;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The output channel

std::string commandOutputOptionText(const char* printerType, const char* fileName, bool replace) {
    std::string text = "name=";
    text += fileName ? fileName : "";
    if (printerType && *printerType) {
        text += ",PRINTER_TYPE=";
        text += printerType;
    }
    if (replace) text += ",replace";
    return text;
}

int openCommandOutputFile(UFCB** channel, const char* printerType, const char* fileName, bool replace) {
    *channel = nullptr;
    if (fileName && *fileName) {
        lmassert(g_commandOutputHooks.openDisplayChannel != nullptr);
        if (!g_commandOutputHooks.openDisplayChannel) return -ERR_NO_FILE_NAME;
        std::string option = commandOutputOptionText(printerType, fileName, replace);
        if (int error = g_commandOutputHooks.openDisplayChannel(option.c_str(), channel)) return -(error < 0 ? -error : error);
    } else if (g_currentScreenChain) {
        *channel = g_currentScreenChain->console;
    }
    if (!*channel) reportAssertion(__LINE__, __FILE__, "*uf");
    return 0;
}

int writeCommandOutput(UFCB* channel, const char* text, int length, bool flush) {
    lmassert(channel != nullptr && g_commandOutputHooks.writeDisplayLine != nullptr);
    if (!channel || !g_commandOutputHooks.writeDisplayLine) return 0;
    int recordLength = channel->ufreclen;
    if (recordLength <= 0) {
        reportAssertion(__LINE__, __FILE__, "BETWEEN(0, uf -> ufreclen - 1, position)");
        return 0;
    }
    std::string record;
    record.reserve(size_t(recordLength));
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') {
            if (int error = g_commandOutputHooks.writeDisplayLine(channel, record.data(), int(record.size()))) return error;
            record.clear();
            continue;
        }
        if (int(record.size()) == recordLength) {
            if (int error = g_commandOutputHooks.writeDisplayLine(channel, record.data(), int(record.size()))) return error;
            record.clear();
        }
        record += c;
    }
    if (flush && !record.empty()) return g_commandOutputHooks.writeDisplayLine(channel, record.data(), int(record.size()));
    return 0;
}

void closeCommandOutputFile(UFCB* channel) {
    if (!channel || channel->ufnbr != COMMAND_OUTPUT_CHANNEL) return;
    if (g_commandOutputHooks.closeDisplayChannel) g_commandOutputHooks.closeDisplayChannel(channel);
}

// ---------------------------------------------------------------------------
// File references

int openFileReference(const char* name, int mode, int* handle) {
    *handle = -1;
    if (!name || !*name) return ERR_NO_FILE_NAME;
    char expanded[LM_MAX_PATH];
    if (expandFileName(name, expanded, sizeof expanded) != 0) return lastError();
    switch (mode) {
    case FILEREF_READ:
        *handle = qdOpenFile(expanded, nullptr, 0, 0);
        return *handle < 0 ? lastError() : 0;
    case FILEREF_CREATE:
        *handle = qdOpenFile(expanded, nullptr, 2, 2);
        return *handle < 0 ? lastError() : 0;
    case FILEREF_APPEND:
        return openForAppend(expanded, handle);
    case FILEREF_DELETE:
        return qdDeleteFile(expanded) != 0 ? lastError() : 0;
    default:
        fatalError("bad FILEREF mode", 99);
        return ERR_NO_FILE_NAME;
    }
}

// file_reference: ['<' | '>' | '>>' | '~'] (quoted_name | name)
int openRedirection(int* consumed, int* handle, const char* text) {
    *handle = -1;
    int i = 0;
    while (text[i] == ' ' || text[i] == '\t') ++i;
    int mode = FILEREF_READ;
    if (text[i] == '>' && text[i + 1] == '>') {
        mode = FILEREF_APPEND;
        i += 2;
    } else if (text[i] == '>') {
        mode = FILEREF_CREATE;
        ++i;
    } else if (text[i] == '<') {
        ++i;
    } else if (text[i] == '~') {
        mode = FILEREF_DELETE;
        ++i;
    }
    while (text[i] == ' ' || text[i] == '\t') ++i;
    std::string name;
    if (text[i] == '"' || text[i] == '\'') {
        char quote = text[i++];
        while (text[i] && text[i] != quote) name += text[i++];
        if (text[i] != quote) return 1003;  // missing end quote
        ++i;
    } else {
        while (text[i] && text[i] != ' ' && text[i] != '\t' && text[i] != ',') name += text[i++];
    }
    *consumed = i;
    if (name.size() >= LM_MAX_PATH) return ERR_NAME_TOO_LONG;
    return openFileReference(name.c_str(), mode, handle);
}

// ---------------------------------------------------------------------------
// Program-file names

const char* programFileSuffix(int type) {
    if (type < SUFFIX_NONE || type > SUFFIX_LAST) {
        reportAssertion(__LINE__, __FILE__, "bad suffix type given");
        return "";
    }
    return SUFFIXES[type];
}

bool hasExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    size_t separator = name.find_last_of("\\/:");
    return separator == std::string::npos || separator < dot;
}

std::string programFileName(const std::string& base, int type, bool creating) {
    if (base.empty() || base[0] == ':' || hasExtension(base)) return base;
    if (creating && g_olderProgramSuffixes && type >= 4 && type <= 6) type -= 3;
    const char* suffix = programFileSuffix(type);
    return *suffix ? base + "." + suffix : base;
}

int openWithSuffixes(std::string& name, int mode, int* handle, int count, const int* types) {
    *handle = -1;
    if (name.size() > MAX_PROGRAM_NAME) return ERR_NAME_TOO_LONG;
    std::string base = name;
    if (base.empty() || base[0] == ':' || hasExtension(base)) return openFileReference(base.c_str(), mode, handle);
    int result = ERR_NOT_FOUND;
    for (int k = 0; k < count; ++k) {
        name = programFileName(base, types[k], mode == FILEREF_CREATE);
        result = openFileReference(name.c_str(), mode, handle);
        if (result != ERR_NOT_FOUND) return result;
    }
    name = base;
    return result;
}

void stripProgramExtension(std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('\\', dot) != std::string::npos) return;
    size_t length = name.size() - dot - 1;
    if (length < 2 || length > 3) return;
    char a = char(name[dot + 1] & ~0x20), b = char(name[dot + 2] & ~0x20);
    if (!((a == 'L' && b == 'M') || (a == 'Q' && b == 'D'))) return;
    if (length == 3) {
        char c = char(name[dot + 3] & ~0x20);
        if (c != 'S' && c != 'O') return;
    }
    name.resize(dot);
}
