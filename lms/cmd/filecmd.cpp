// The file commands: COPY, RENAME, DIR, CHDIR, MKDIR, RMDIR, DROP, FREE,
// TYPE, TIME, DATE and VERIFY.
#include "filecmd.h"

#include "basic.h"
#include "cmdout.h"
#include "command.h"
#include "common.h"
#include "dates.h"
#include "filecopy.h"
#include "keywords.h"
#include "names.h"
#include "qdfile.h"
#include "settings.h"
#include "share.h"
#include "startup.h"
#include "statline.h"
#include "stubs.h"
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// Screen actions of the console output.
constexpr int SCR_PUT_CHAR = 17;
constexpr int SCR_SCROLL_UP = 48;
constexpr int SCR_PRINT = 241;
// Keyboard requests: wait for a key; a key the client signalled.
constexpr int32_t KEYBOARD_WAIT = 2;
constexpr int32_t KEYBOARD_SIGNALLED = 9;
constexpr int32_t KEYBOARD_NO_WAIT = -1;  // the break check never waits

constexpr int TYPE_BLOCK = 330;
constexpr int TYPE_PAUSE_LINES = 23;
constexpr int LINE_SIZE = 500;
constexpr int BRIEF_COLUMN = 20;
constexpr int BRIEF_COLUMNS = 4;

// Results inside a command besides Lumora errors: the user stopped it.
constexpr int STOPPED = -1;

bool isBreakKey(int key) {
    return key == 1 || key == 4097 || key == -2;
}

// ---------------------------------------------------------------------------
// The client's console window

UFCB* consoleRecord() {
    return g_currentScreenChain ? g_currentScreenChain->console : nullptr;
}

int consoleRows() {
    UFCB* console = consoleRecord();
    if (!console) return 24;
    int rows = console->pageLength > 0 ? console->pageLength : int(console->rows);
    return rows > 0 ? rows : 24;
}

int consoleColumns() {
    UFCB* console = consoleRecord();
    int columns = console ? int(console->columns) : 0;
    return columns > 0 ? columns : 80;
}

void consoleAction(int action, int column, int32_t value1, const char* text, int length) {
    UFCB* console = consoleRecord();
    if (!console || !clientLinkUp()) return;
    float row = float(std::clamp(consoleRows() - 1, 0, 250));
    WindowChannel window = windowChannelOf(*console);
    screenCall(&window, action, ScreenPosition{row, float(std::clamp(column, 0, 250))}, value1, 0, text,
               length, 0, nullptr);
    updateFromWindowChannel(*console, window);
}

void consoleScrollUp() {
    consoleAction(SCR_SCROLL_UP, 0, 0, nullptr, 0);
}

void consolePrint(int column, const char* text, int length, int width) {
    std::string line(text, size_t(length));
    consoleAction(SCR_PRINT, column, width, line.c_str(), length + 1);
}

void consolePutChar(int column, char c) {
    consoleAction(SCR_PUT_CHAR, column, uint8_t(c), nullptr, 0);
}

int consoleWaitKey() {
    return keyboardCallRepeat(KEYBOARD_WAIT, 0);
}
int consolePollKey() {
    return keyboardCall(KEYBOARD_SIGNALLED, KEYBOARD_NO_WAIT);
}

constexpr FileCommandConsole CLIENT_CONSOLE = {consoleRows,    consoleColumns, consoleScrollUp, consolePrint,
                                               consolePutChar, consoleWaitKey, consolePollKey};

// ---------------------------------------------------------------------------
// Output of one command: a file or printer, else the console

class OutputFile {
  public:
    virtual ~OutputFile() = default;
    // Writes one line and its end.
    virtual int writeLine(const char* text, int length) = 0;
    // Writes bytes as they are (TYPE); a record boundary where the display
    // layer keeps records.
    virtual int writeRecord(const char* data, int length) = 0;
    virtual int recordLength() const = 0;
    virtual int close() = 0;
};

// Internal display channel 254 on a file or printer.
class ChannelOutput : public OutputFile {
  public:
    explicit ChannelOutput(UFCB* channel) : m_channel(channel) {}
    ~ChannelOutput() override { close(); }
    int writeLine(const char* text, int length) override {
        std::string line(text, size_t(length));
        line += '\n';
        return writeCommandOutput(m_channel, line.data(), int(line.size()), false);
    }
    int writeRecord(const char* data, int length) override {
        return writeCommandOutput(m_channel, data, length, true);
    }
    int recordLength() const override { return m_channel ? m_channel->ufreclen : 0; }
    int close() override {
        if (m_channel) closeCommandOutputFile(m_channel);
        m_channel = nullptr;
        return 0;
    }

  private:
    UFCB* m_channel;
};

// A plain file, while this build has no display channels: one text line per
// written line.
class HandleOutput : public OutputFile {
  public:
    explicit HandleOutput(int handle) : m_handle(handle) {}
    ~HandleOutput() override { close(); }
    int writeLine(const char* text, int length) override {
        std::string line(text, size_t(length));
        line += '\n';
        return writeRecord(line.data(), int(line.size()));
    }
    int writeRecord(const char* data, int length) override {
        if (length > 0 && qdWriteFile(m_handle, data, length) != length)
            return getLmError() ? getLmError() : 4320;
        return 0;
    }
    int recordLength() const override { return 0; }
    int close() override {
        if (m_handle <= 0) return 0;
        int rc = qdCloseFile(m_handle) == 0 ? 0 : getLmError();
        m_handle = -1;
        return rc;
    }

  private:
    int m_handle;
};

int openOutput(const FileCommandOptions& options, std::unique_ptr<OutputFile>& output) {
    std::string name = options.print ? "PRN:/10" : options.outputFile;
    if (name.empty()) return 0;
    if (g_commandOutputHooks.openDisplayChannel) {
        UFCB* channel = nullptr;
        int rc = openCommandOutputFile(&channel, options.printerType.c_str(), name.c_str(), !options.append);
        if (rc) return rc < 0 ? -rc : rc;
        output = std::make_unique<ChannelOutput>(channel);
        return 0;
    }
    if (isPrinterName(name.c_str())) return 1001;  // no printer output in this build
    int handle = -1;
    if (int rc = openFileReference(name.c_str(), options.append ? FILEREF_APPEND : FILEREF_CREATE, &handle))
        return rc;
    output = std::make_unique<HandleOutput>(handle);
    return 0;
}

// ---------------------------------------------------------------------------
// One command in progress

struct Command {
    int code = 0;
    FileCommandOptions options;
    std::unique_ptr<OutputFile> output;
    const FileCommandConsole& console = g_fileCommandConsole;
    bool started = false;  // the console has scrolled for this command
    int column = 0;        // column on the console's last row
    int pagedLines = 0;    // lines since the last -P pause
    bool confirm = false;  // -V still asking
    std::string pending;   // text of the current line for an output file

    bool quiet() const { return options.has('N') && !options.has('V'); }

    void startConsole() {
        if (started) return;
        started = true;
        if (console.scrollUp) console.scrollUp();
    }

    // writeCommandLine: the text at the current column, then newLines line
    // ends. STOPPED when the user ends the output at a -P pause.
    int write(const std::string& text, int newLines) {
        if (output) {
            pending += text;
            for (int i = 0; i < newLines; ++i) {
                if (int rc = output->writeLine(pending.data(), int(pending.size()))) return rc;
                pending.clear();
            }
            return 0;
        }
        if (quiet()) return 0;
        startConsole();
        if (!text.empty() && console.print) {
            int width = std::max(int(text.size()), (console.columns ? console.columns() : 80) - column);
            console.print(column, text.data(), int(text.size()), width);
        }
        column += int(text.size());
        for (int i = 0; i < newLines; ++i) {
            if (console.scrollUp) console.scrollUp();
            column = 0;
            if (int rc = pageBreak()) return rc;
        }
        return 0;
    }

    // Starts the current line again at its first column (the line written
    // next replaces it).
    void restartLine() {
        column = 0;
        pending.clear();
    }

    // -P: after the window's rows - 3 lines, wait for a key.
    int pageBreak() {
        if (!options.has('P') || confirm) return 0;
        int rows = console.rows ? console.rows() : 24;
        if (++pagedLines <= rows - 3) return 0;
        pagedLines = 0;
        int key = console.waitKey ? console.waitKey() : -2;
        return isBreakKey(key) || key == -1 ? STOPPED : 0;
    }

    // askYesNoAll: 1 yes, 0 no, STOPPED on a break, another negative
    // number a negated write error.
    int ask(const char* prompt) {
        if (!confirm) return 1;
        startConsole();
        int length = int(std::strlen(prompt));
        if (console.print) console.print(column, prompt, length, length);
        column += length;
        for (;;) {
            int key = console.waitKey ? console.waitKey() : -2;
            // No answer at all means the client is gone.
            if (isBreakKey(key) || key == -1) return STOPPED;
            char c = key > 0 && key < 256 ? upperChar(char(key)) : 0;
            if (c != 'Y' && c != 'N' && c != 'A') continue;
            if (console.putChar) console.putChar(column, char(key));
            ++column;
            if (c == 'N') {
                if (console.scrollUp) console.scrollUp();
                column = 0;
                // The skipped file's name stays on a line of its own.
                if (output && !pending.empty()) {
                    int rc = output->writeLine(pending.data(), int(pending.size()));
                    pending.clear();
                    if (rc) return -rc;
                }
                return 0;
            }
            if (c == 'A') confirm = false;
            return 1;
        }
    }

    // A break the user typed since the last poll.
    bool breakPending() {
        int key = console.pollKey ? console.pollKey() : -1;
        return isBreakKey(key);
    }
};

// ---------------------------------------------------------------------------
// Names

int expandName(const std::string& name, char* expanded) {
    if (expandFileName(name.c_str(), expanded, LM_MAX_PATH) != 0) return getLmError() ? getLmError() : 4215;
    return 0;
}

// The length of a name's directory part (up to and with its last "\", or
// "/" for client and raw names).
size_t directoryLength(const char* name) {
    bool slashes = isRemotePath(name) || name[0] == ':';
    const char* cut = nullptr;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || (slashes && *p == '/')) cut = p;
    if (!cut && name[0] && name[1] == ':') return 2;
    return cut ? size_t(cut - name + 1) : 0;
}

// The files (mode 1) or files and directories (mode 3) a pattern names,
// RESERVE placeholders left out.
int listFiles(const char* pattern, int mode, std::vector<DirectoryEntry>& entries) {
    if (qdFindFiles(pattern, mode, entries) != 0) return getLmError() ? getLmError() : 4152;
    if (hidePlaceholderEntries(pattern, entries) != 0) return getLmError();
    return 0;
}

// ---------------------------------------------------------------------------
// COPY, RENAME, DROP, FREE

struct NamedFiles {
    char source[LM_MAX_PATH] = {};
    char target[LM_MAX_PATH] = {};
};

int targetFor(const NamedFiles& names, bool targetIsDirectory, const char* sourceName, char* target) {
    if (targetIsDirectory) {
        char directory[LM_MAX_PATH];
        if (qduserDirSeparate(names.target, directory, sizeof directory) != 0) return getLmError();
        return buildListName(directory, fileNamePart(sourceName), target, LM_MAX_PATH);
    }
    if (applyWildcardPattern(sourceName, names.target, target, LM_MAX_PATH) != 0) return getLmError();
    return 0;
}

// The copy of one file, with -C's diskette prompt on a full disk.
int copyOne(Command& command, const char* source, const char* target) {
    int sharing = command.options.has('S') ? COPY_SOURCE_UNSHARED : SHAREMODE_INSHRI;
    for (;;) {
        if (copyFileChangingRecords(sharing, source, target, command.options.has('D'),
                                    command.options.newRecordLength) == 0)
            return 0;
        int error = getLmError();
        if (error != 4239 || !command.options.has('C')) return error;
        static const char prompt[] = "\aDiskette full. Mount next diskette and press any key.";
        const FileCommandConsole& console = command.console;
        int width = console.columns ? console.columns() : 80;
        if (console.print) console.print(0, prompt, int(sizeof prompt - 1), width);
        int key = console.waitKey ? console.waitKey() : -2;
        if (console.print) console.print(0, "", 0, width);
        if (isBreakKey(key) || key == -1) return STOPPED;
    }
}

int copyOrRename(Command& command, const NamedFiles& names) {
    bool copy = command.code == CMD_COPY;
    std::vector<DirectoryEntry> entries;
    if (int rc = listFiles(names.source, 1, entries)) return rc;
    bool targetIsDirectory =
        !std::strpbrk(fileNamePart(names.target), "*?") && qdIsDirectory(names.target) == 1;
    setLmError(0);
    const char* verb = copy ? " copied to   " : " renamed to  ";
    size_t directory = directoryLength(names.source);
    for (const DirectoryEntry& entry : entries) {
        char source[LM_MAX_PATH];
        char target[LM_MAX_PATH];
        if (std::snprintf(source, sizeof source, "%.*s%s", int(directory), names.source, entry.name) >=
            int(sizeof source))
            return 4129;
        if (int rc = targetFor(names, targetIsDirectory, source, target)) return rc;
        // A file copied or renamed onto itself would be lost.
        if (equalsNoCase(source, target)) return 4299;  // cannot copy to itself
        if (int rc = command.write(source, 0)) return rc;
        int answer = command.ask(copy ? " Copy? (y/n/all) " : " Rename? (y/n/all) ");
        if (answer < 0) return answer == STOPPED ? STOPPED : -answer;
        if (answer == 1) {
            command.restartLine();
            if (int rc = command.write(std::string(source) + verb + target, 1)) return rc;
            int rc = copy ? copyOne(command, source, target)
                          : (renameSharedFile(source, target, command.options.has('F') ? 1 : 0) == 0
                                 ? 0
                                 : getLmError());
            if (rc) return rc;
        }
        if (command.breakPending()) return STOPPED;
    }
    return 0;
}

int dropOrFree(Command& command, const char* name) {
    bool drop = command.code == CMD_DROP;
    std::vector<DirectoryEntry> entries;
    if (int rc = listFiles(name, 1, entries)) return rc;
    size_t directory = directoryLength(name);
    for (const DirectoryEntry& entry : entries) {
        char file[LM_MAX_PATH];
        if (std::snprintf(file, sizeof file, "%.*s%s", int(directory), name, entry.name) >= int(sizeof file))
            return 4129;
        if (int rc = command.write(file, 0)) return rc;
        int answer = command.ask(drop ? " Drop? (y/n/all) " : " Free? (y/n/all) ");
        if (answer < 0) return answer == STOPPED ? STOPPED : -answer;
        if (answer == 1) {
            int rc = drop ? dropSharedFile(file) : deleteSharedFile(file);
            if (rc) return getLmError() ? getLmError() : 4320;
            if (int w = command.write("", 1)) return w;
        }
        if (command.breakPending()) return STOPPED;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// DIR

std::string numberText(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0);
    return std::string(text, result.ptr);
}

int directoryListing(Command& command, const char* name) {
    char pattern[LM_MAX_PATH];
    std::snprintf(pattern, sizeof pattern, "%s", name);
    size_t length = std::strlen(pattern);
    const char* last = fileNamePart(pattern);
    bool wildcard = std::strpbrk(last, "*?") != nullptr;
    if (!wildcard && qdIsDirectory(pattern) == 1) {
        const char* tail = length && pattern[length - 1] == '\\' ? "*.*" : "\\*.*";
        if (length + std::strlen(tail) >= sizeof pattern) return 4129;
        std::strcat(pattern, tail);
    } else if (!std::strchr(last, '.') && (length == 0 || pattern[length - 1] != '*')) {
        if (length + 2 >= sizeof pattern) return 4129;
        std::strcat(pattern, ".*");
    }
    setLmError(0);
    std::vector<DirectoryEntry> entries;
    if (int rc = listFiles(pattern, 3, entries)) return rc;
    const FileCommandOptions& options = command.options;
    bool brief = options.has('C') || options.has('W');
    if (options.has('O') || brief) std::stable_sort(entries.begin(), entries.end(), compareNamesNoCase);
    if (options.has('A'))
        std::erase_if(entries, [](const DirectoryEntry& e) { return !(e.flags & DIRENTRY_ARCHIVE); });
    if (int rc = command.write(std::string("Directory of ") + pattern, 1)) return rc;
    double used = 0;
    std::vector<std::string> lines;
    for (const DirectoryEntry& entry : entries) {
        char line[LINE_SIZE];
        formatDirectoryEntry(entry, options, line);
        lines.emplace_back(line);
        used += double(entry.size());
    }
    int count = int(lines.size());
    if (brief) {
        int rows = count ? (count - 1) / BRIEF_COLUMNS + 1 : 0;
        int lineCount = options.has('C') ? rows : (count + BRIEF_COLUMNS - 1) / BRIEF_COLUMNS;
        for (int row = 0; row < lineCount; ++row) {
            std::string text;
            for (int c = 0; c < BRIEF_COLUMNS; ++c) {
                int index = options.has('C') ? row + c * rows : row * BRIEF_COLUMNS + c;
                if (index >= count) break;
                std::string cell = lines[size_t(index)];
                cell.resize(BRIEF_COLUMN, ' ');
                text += cell;
            }
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (int rc = command.write(text, 1)) return rc;
            if (command.breakPending()) return STOPPED;
        }
        if (options.has('W'))
            if (int rc = command.write("", 1)) return rc;
    } else {
        for (const std::string& line : lines) {
            if (int rc = command.write(line, 1)) return rc;
            if (command.breakPending()) return STOPPED;
        }
    }
    double freeBytes = 0;
    char directory[LM_MAX_PATH];
    std::snprintf(directory, sizeof directory, "%.*s", int(directoryLength(pattern)), pattern);
    if (qdFileSpace(&freeBytes, directory) != 0) freeBytes = 0;
    setLmError(0);
    std::string totals = " " + std::to_string(count) + " Files, " + numberText(used / 1024) +
                         " Kilobytes Used, " + numberText(freeBytes / 1024) + " Kilobytes Free";
    return command.write(totals, 1);
}

// ---------------------------------------------------------------------------
// TYPE

// The console's side of TYPE: lines end at a line feed or at the record
// length; carriage returns are dropped.
struct TypeConsole {
    Command& command;
    int recordLength;
    std::string line;
    int lines = 0;

    int endLine() {
        int rc = command.write(line, 0);
        line.clear();
        if (rc) return rc;
        // The window scrolls, and -P pauses every 23 lines.
        command.startConsole();
        if (command.console.scrollUp) command.console.scrollUp();
        command.column = 0;
        if (command.options.has('P') && ++lines >= TYPE_PAUSE_LINES) {
            lines = 0;
            int key = command.console.waitKey ? command.console.waitKey() : -2;
            if (isBreakKey(key) || key == -1) return STOPPED;
        }
        return 0;
    }
    int put(char c) {
        if (c == '\r') return 0;
        if (c == '\n') return endLine();
        if (int(line.size()) >= recordLength)
            if (int rc = endLine()) return rc;
        line += c;
        return 0;
    }
};

// The output file's side of TYPE: bytes gathered into records; a record is
// written when it is full and before printer sequences, so that they start
// a record.
struct TypeOutput {
    OutputFile& output;
    bool epson;
    std::string record;

    int flush() {
        if (record.empty()) return 0;
        int rc = output.writeRecord(record.data(), int(record.size()));
        record.clear();
        return rc;
    }
    int block(const char* data, int length) {
        int recordLength = output.recordLength();
        for (int i = 0; i < length; ++i) {
            char c = data[i];
            bool sequence = c == '[' || (c == '+' && i >= length - 5) ||
                            (epson && c == '+' && i + 3 < length && data[i + 1] == 2 && data[i + 2] == 5 &&
                             data[i + 3] == 0);
            if (sequence || (recordLength > 0 && int(record.size()) >= recordLength))
                if (int rc = flush()) return rc;
            record += c;
        }
        return 0;
    }
};

int typeHandle(Command& command, int handle) {
    // A data file is shown from behind its header.
    uint8_t headerBytes[DATA_HEADER_SIZE];
    CopyHeader header;
    int got = qdReadFile(handle, headerBytes, DATA_HEADER_SIZE);
    bool dataFile = got == DATA_HEADER_SIZE && decodeCopyHeader(headerBytes, header);
    if (qdSeekFile(handle, dataFile ? header.headerLength : 0, LM_SEEK_SET) < 0) return getLmError();
    setLmError(0);
    bool keepPadding = command.output && command.options.append;
    std::string printerType = upperText(command.options.printerType);
    std::unique_ptr<TypeConsole> toConsole;
    std::unique_ptr<TypeOutput> toFile;
    if (command.output) {
        toFile = std::make_unique<TypeOutput>(TypeOutput{*command.output, printerType == "EPSON", {}});
    } else if (!command.quiet()) {
        UFCB* console = consoleRecord();
        int recordLength = console && console->ufreclen > 0
                               ? console->ufreclen
                               : (command.console.columns ? command.console.columns() : 80);
        toConsole = std::make_unique<TypeConsole>(TypeConsole{command, recordLength, {}, 0});
    }
    char block[TYPE_BLOCK];
    for (;;) {
        int n = qdReadFile(handle, block, TYPE_BLOCK);
        if (n < 0) return getLmError();
        if (n == 0) break;
        int length = n;
        if (!dataFile && !keepPadding)
            while (length > 0 && (block[length - 1] == 0 || block[length - 1] == 26)) --length;
        if (toFile) {
            if (int rc = toFile->block(block, length)) return rc;
        } else if (toConsole) {
            for (int i = 0; i < length; ++i) {
                if (int rc = toConsole->put(block[i])) return rc;
                if (!command.options.has('P') && command.breakPending()) return STOPPED;
            }
        }
    }
    setLmError(0);
    if (toFile) return toFile->flush();
    if (toConsole && !toConsole->line.empty()) return toConsole->endLine();
    return 0;
}

int typeFile(Command& command, const char* name) {
    int handle = qdOpenFile(name, nullptr, 0, OFW_EXISTING);
    if (handle <= 0) return getLmError() ? getLmError() : 4152;
    int rc = typeHandle(command, handle);
    qdCloseFile(handle);
    return rc;
}

// ---------------------------------------------------------------------------
// CHDIR

int changeDirectory(Command& command, const std::string& typed, const char* expanded) {
    char letter = upperChar(expanded[0]);
    if (letter < 'A' || letter > 'Z' || expanded[1] != ':') return 600;
    int drive = letter - 'A';
    bool driveAlone =
        (typed.size() == 2 && typed[1] == ':') || (typed.size() == 3 && typed[0] == '/' && typed[1] == '/');
    if (driveAlone) {
        if (isDriveUsable(drive, false) != 0) return getLmError() ? getLmError() : 4215;
        if (setDefaultDrive(drive) != 0) return getLmError();
    }
    if (setDriveCurrentDir(drive, expanded) != 0) return getLmError() ? getLmError() : 4203;
    if (g_fileSettings.clientDirectorySync && clientLinkUp()) syncClientDirectory();
    return command.write(expanded, 1);
}

// ---------------------------------------------------------------------------
// The command

// The status-line word of an error.
const char* errorWord(int error) {
    switch (error) {
        case 4148:
            return " File Sharing Violation";
        case 4152:
            return " File Not Found";
        case 4203:
            return " Path Name Not Found";
        case 4205:
            return " Access Denied";
        case 4215:
            return " Bad Drive Specified";
        case 4299:
            return " Cannot Copy To Itself";
        default:
            return nullptr;
    }
}

bool isFileCommand(int code) {
    switch (code) {
        case CMD_COPY:
        case CMD_DIR:
        case CMD_CHDIR:
        case CMD_MKDIR:
        case CMD_RMDIR:
        case CMD_DROP:
        case CMD_FREE:
        case CMD_RENAME:
        case CMD_TYPE:
        case CMD_TIME:
        case CMD_DATE:
        case CMD_VERIFY:
            return true;
        default:
            return false;
    }
}

bool startsOption(const std::string& token) {
    return (!token.empty() && (token[0] == '>' || token[0] == '-')) || upperText(token) == "PRINT";
}

int runCommand(Command& command, const std::vector<FileCommandToken>& tokens, int* errorOffset,
               std::string& source) {
    size_t next = 0;
    std::string sourceName, targetName;
    if (next < tokens.size() && !startsOption(tokens[next].text)) {
        sourceName = tokens[next++].text;
        if (sourceName.size() >= size_t(LM_MAX_PATH)) sourceName.resize(LM_MAX_PATH - 1);
    }
    bool twoNames = command.code == CMD_COPY || command.code == CMD_RENAME;
    if (twoNames && next < tokens.size() && tokens[next].text[0] != '>' && tokens[next].text[0] != '-')
        targetName = tokens[next++].text;
    std::vector<std::string> words;
    for (size_t i = next; i < tokens.size(); ++i) words.push_back(tokens[i].text);
    size_t bad = 0;
    if (int rc = parseFileCommandOptions(words, 0, command.options, &bad)) {
        *errorOffset = tokens[next + bad].offset;
        return rc;
    }
    source = sourceName;
    command.confirm = command.options.has('V');
    switch (command.code) {
        case CMD_TIME:
            return setClockTime(sourceName.c_str());
        case CMD_DATE:
            return setClockDate(sourceName.c_str());
        default:
            break;
    }
    if (int rc = openOutput(command.options, command.output)) return rc;
    if (command.code == CMD_VERIFY) return command.write("Verify is always on.", 1);
    if (command.code == CMD_TYPE && sourceName.empty()) return 1006;
    if (twoNames && (sourceName.empty() || targetName.empty())) return 1006;
    if (sourceName.empty() && command.code != CMD_DIR && command.code != CMD_CHDIR) return 1006;
    char expanded[LM_MAX_PATH];
    if (int rc = expandName(sourceName, expanded)) return rc;
    source = expanded;
    switch (command.code) {
        case CMD_COPY:
        case CMD_RENAME: {
            NamedFiles names;
            std::snprintf(names.source, sizeof names.source, "%s", expanded);
            if (int rc = expandName(targetName, names.target)) return rc;
            if (isRemotePath(names.source) && equalsNoCase(names.source, names.target)) return 4299;
            return copyOrRename(command, names);
        }
        case CMD_DROP:
        case CMD_FREE:
            return dropOrFree(command, expanded);
        case CMD_DIR:
            return directoryListing(command, expanded);
        case CMD_CHDIR:
            return changeDirectory(command, sourceName, expanded);
        case CMD_MKDIR:
            return qdMakeDirectory(expanded) == 0 ? 0 : getLmError();
        case CMD_RMDIR:
            return qdRemoveDirectory(expanded) == 0 ? 0 : getLmError();
        case CMD_TYPE:
            return typeFile(command, expanded);
        default:
            return 1008;
    }
}

int fileCommandHandler(CommandCall& call) {
    int offset = 0;
    int rc = fileCommandAt(call.code, call.text.c_str() + call.argument, &offset);
    if (rc == 0) {
        g_lastCommandError = 4;
        return 0;
    }
    if (t.curpcb) t.curpcb->lastError = int16_t(rc);
    call.errorPosition = call.argument + offset;
    g_lastCommandError = -rc;
    return 0;
}

}  // namespace

FileCommandConsole g_fileCommandConsole = CLIENT_CONSOLE;

// ---------------------------------------------------------------------------
// Tokens and options

int tokenizeFileCommand(const char* text, std::vector<FileCommandToken>& tokens, int* errorOffset) {
    tokens.clear();
    *errorOffset = 0;
    int i = 0;
    for (;;) {
        while (text[i] == ' ' || text[i] == '\t' || text[i] == ',') ++i;
        if (!text[i]) return 0;
        FileCommandToken token;
        token.offset = i;
        while (text[i] && text[i] != ' ' && text[i] != '\t' && text[i] != ',') {
            char c = text[i];
            if (c == '"' || c == '\'') {
                const char* end = std::strchr(text + i + 1, c);
                if (!end) {
                    *errorOffset = i;
                    return 1003;  // missing end quote
                }
                token.text.append(text + i + 1, size_t(end - text - i - 1));
                i = int(end - text) + 1;
                continue;
            }
            token.text += c;
            ++i;
        }
        tokens.push_back(std::move(token));
    }
}

// option: '-' letters | '-' number | PRINT | PRINTER_TYPE=type | '>' name | '>>' name
int parseFileCommandOption(const std::string& token, FileCommandOptions& options) {
    if (token.empty()) return 1006;
    std::string word = upperText(token);
    if (word == "PRINT") {
        if (options.print || !options.outputFile.empty()) return 610;
        options.print = true;
        return 0;
    }
    static const char printerType[] = "PRINTER_TYPE=";
    if (word.compare(0, sizeof printerType - 1, printerType) == 0) {
        options.printerType = token.substr(sizeof printerType - 1);
        return 0;
    }
    if (token[0] == '>') {
        bool append = token.size() > 1 && token[1] == '>';
        std::string name = token.substr(append ? 2 : 1);
        if (name.empty()) return 1006;
        if (options.print || !options.outputFile.empty()) return 610;
        options.outputFile = name;
        options.append = append;
        return 0;
    }
    if (token[0] != '-' || token.size() < 2) return 1006;
    if (token[1] >= '0' && token[1] <= '9') {
        int value = 0;
        auto result = std::from_chars(token.data() + 1, token.data() + token.size(), value);
        if (result.ec != std::errc() || result.ptr != token.data() + token.size()) return 1006;
        if (options.newRecordLength || value <= 0 || value > 32767) return 1006;
        options.newRecordLength = value;
        return 0;
    }
    static const char letters[] = "ABCDFLNOPSUVW";
    for (size_t i = 1; i < word.size(); ++i) {
        if (!std::strchr(letters, word[i]) || word[i] == 0) return 1006;
        options.letters |= fileOptionBit(word[i]);
    }
    return 0;
}

int parseFileCommandOptions(const std::vector<std::string>& tokens, size_t first, FileCommandOptions& options,
                            size_t* bad) {
    for (size_t i = first; i < tokens.size(); ++i) {
        // ">" and ">>" may stand apart from their file name.
        std::string token = tokens[i];
        size_t used = i;
        if ((token == ">" || token == ">>") && i + 1 < tokens.size()) token += tokens[++i];
        if (int rc = parseFileCommandOption(token, options)) {
            *bad = used - first;
            return rc;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Directory lines

int buildListName(const char* directoryOrPattern, const char* entryName, char* result, size_t size) {
    size_t directory = directoryLength(directoryOrPattern);
    if (directory + std::strlen(entryName) >= size) {
        setLmError(4129);
        return 4129;
    }
    std::snprintf(result, size, "%.*s%s", int(directory), directoryOrPattern, entryName);
    return 0;
}

// Entry line layout (columns): short name base 0, extension 10, size 14
// (12 characters), date and time 26, long name 45; -L puts permission
// letters at 0 (client entries) or "P" at 43 (read-only files).
int formatDirectoryEntry(const DirectoryEntry& entry, const FileCommandOptions& options, char* line) {
    constexpr int DIRENTRY_CLIENT_PERMISSIONS = 0x01;  // flags: readOnly holds permission bits
    constexpr int DIRENTRY_EXECUTABLE = 0x04;
    bool directory = (entry.flags & DIRENTRY_DIRECTORY) != 0;
    std::string longName(entry.name, strnlen(entry.name, sizeof entry.name));
    if (options.has('B')) {
        std::snprintf(line, LINE_SIZE, "%s", longName.c_str());
        return int(std::strlen(line));
    }
    if (options.has('W') || options.has('C')) {
        std::string brief = longName.substr(0, 19);
        if (directory)
            brief += '\\';
        else if (entry.flags & DIRENTRY_EXECUTABLE)
            brief += '*';
        std::snprintf(line, LINE_SIZE, "%s", brief.c_str());
        return int(std::strlen(line));
    }
    std::string text(LINE_SIZE - 1, ' ');
    auto place = [&](size_t column, const std::string& part) { text.replace(column, part.size(), part); };
    // The short name, or the long name cut to the short form where the file
    // system keeps none.
    std::string shortName(entry.shortName, strnlen(entry.shortName, sizeof entry.shortName));
    if (shortName.empty()) shortName = longName;
    size_t point = shortName[0] == '.' ? std::string::npos : shortName.find('.');
    std::string base = shortName.substr(0, std::min<size_t>(point, 8));
    std::string extension = point == std::string::npos ? "" : shortName.substr(point + 1, 3);
    place(0, base);
    place(10, extension);
    char field[64];
    uint64_t size = entry.size();
    if (directory)
        std::snprintf(field, sizeof field, " <DIR>      ");
    else if (size > 999999999)
        std::snprintf(field, sizeof field, "%8llu %s ", static_cast<unsigned long long>(size / 1048576),
                      "MB");
    else if (size >= 1000000)
        std::snprintf(field, sizeof field, "%8llu %s ", static_cast<unsigned long long>(size / 1024), "KB");
    else
        std::snprintf(field, sizeof field, "%8llu %s ", static_cast<unsigned long long>(size), "  ");
    place(14, field);
    unsigned hour = entry.hour % 12 == 0 ? 12 : entry.hour % 12;
    std::snprintf(field, sizeof field, "%02u/%02u/%02u  %2u:%02u%c  ", unsigned(entry.month % 100),
                  unsigned(entry.day % 100), unsigned(entry.year % 100), hour, unsigned(entry.minute % 100),
                  entry.hour >= 12 ? 'p' : 'a');
    place(26, field);
    if (options.has('L')) {
        if (entry.flags & DIRENTRY_CLIENT_PERMISSIONS) {
            std::string letters;
            for (int bit = 8; bit >= 0; --bit)
                letters += (entry.readOnly & (1 << bit)) ? "rwx"[(8 - bit) % 3] : '-';
            place(0, letters);
        } else if (entry.readOnly & DIRENTRY_READONLY) {
            place(43, "P");
        }
    }
    if (!options.has('U')) place(45, longName.substr(0, 32));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::snprintf(line, LINE_SIZE, "%s", text.c_str());
    return int(text.size());
}

// ---------------------------------------------------------------------------
// TIME and DATE

int parseDateField(const char** cursor) {
    const char* p = *cursor;
    while (*p == ' ') ++p;
    int value = 0;
    int digits = 0;
    while (*p && *p != '/' && *p != ':' && *p != '-') {
        if (*p < '0' || *p > '9' || digits >= 6) return -1;
        value = value * 10 + (*p - '0');
        ++digits;
        ++p;
    }
    if (*p) ++p;
    *cursor = p;
    return digits ? value : -1;
}

namespace {

// The clock as the runtime shows it, broken down in local time.
bool currentLocalTime(std::tm& local) {
    time_t now = time_t(currentTime());
    return localtime_r(&now, &local) != nullptr;
}

// The offset that makes the runtime's clock show the given local moment.
int applyLocalMoment(std::tm& moment) {
    moment.tm_isdst = -1;
    time_t wanted = mktime(&moment);
    if (wanted == time_t(-1)) return 1038;
    int64_t system = currentTime() - getClockOffset();
    setClockOffset(int64_t(wanted) - system);
    return 0;
}

}  // namespace

int setClockTime(const char* text) {
    const char* p = text;
    int hour = parseDateField(&p);
    int minute = parseDateField(&p);
    int second = parseDateField(&p);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 60 || second < 0 || second > 59) return 1038;
    std::tm local{};
    if (!currentLocalTime(local)) return 1038;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    return applyLocalMoment(local);
}

int setClockDate(const char* text) {
    static const int DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const char* p = text;
    int month = parseDateField(&p);
    int day = parseDateField(&p);
    int year = parseDateField(&p);
    if (month < 1 || month > 12 || day < 1 || year < 0) return 1038;
    if (year >= 100) year -= 1900;  // years since 1900
    if (year >= 0 && year < 70) year += 100;
    if (year < 70 || year > 137) return 1038;  // 1970-2037
    if (day > DAYS[month - 1] || (month == 2 && day == 29 && year % 4 != 0)) return 1038;
    std::tm local{};
    if (!currentLocalTime(local)) return 1038;
    local.tm_year = year;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    return applyLocalMoment(local);
}

// ---------------------------------------------------------------------------
// The command

int fileCommandAt(int code, const char* text, int* errorOffset) {
    *errorOffset = 0;
    if (!isFileCommand(code)) return 1008;
    std::vector<FileCommandToken> tokens;
    if (int rc = tokenizeFileCommand(text ? text : "", tokens, errorOffset)) return rc;
    Command command;
    command.code = code;
    std::string source;
    int rc = runCommand(command, tokens, errorOffset, source);
    if (rc == STOPPED) rc = 0;
    if (!command.pending.empty() && command.output && rc == 0)
        rc = command.output->writeLine(command.pending.data(), int(command.pending.size()));
    if (command.output) {
        int closed = command.output->close();
        if (rc == 0) rc = closed;
    }
    if (rc) {
        setErrorFileName(source.c_str());
        if (rc == 61 || rc == 4148) setLastLockErrorFile(source.c_str());
        const char* word = errorWord(rc);
        if (t.curpcb && word && !command.options.has('N'))
            updateStatusLinePart(STATUS_PART_NAME, statusLineAttribute(), word);
    }
    return rc;
}

int fileCommand(int code, const char* text) {
    int offset = 0;
    return fileCommandAt(code, text, &offset);
}

// ---------------------------------------------------------------------------
// PROTECT

namespace {

// The error of a PROTECT, with the file name kept for its message.
int protectError(int error, const char* name) {
    setErrorFileName(name);
    if (error == 61 || error == 4148) setLastLockErrorFile(name);
    return error;
}

int protectHandler(CommandCall& call) {
    int position = 0;
    if (int e = protectFile(call.text.c_str() + call.argument, &position)) {
        call.errorPosition = call.argument + position;
        g_lastCommandError = -e;
        return 0;
    }
    g_lastCommandError = 4;
    return 0;
}

}  // namespace

int protectFile(const char* text, int* position) {
    *position = 0;
    char name[LM_MAX_PATH];
    int consumed = 0;
    if (parseQuotedName(text, &consumed, name, sizeof name) < 0) return getLmError();
    if (!name[0]) return 1006;  // syntax error
    const char* p = skipBlanks(text + consumed);
    if (*p == ',') p = skipBlanks(p + 1);
    std::string word;
    const char* wordStart = p;
    while (*p && *p != ' ' && *p != '\t' && *p != ',') word += upperChar(*p++);
    int option = word.empty() ? 0 : lookupCommandOption(word.c_str());
    if ((option != OPT_RESERVE && option != OPT_RELEASE && option != OPT_READ && option != OPT_WRITE) ||
        *skipBlanks(p)) {
        *position = static_cast<int>((option ? skipBlanks(p) : wordStart) - text);
        return 1006;
    }
    // Wildcard names are accepted and left alone.
    if (std::strchr(name, '*')) return 0;
    char expanded[LM_MAX_PATH];
    if (expandFileName(name, expanded, sizeof expanded) != 0) return protectError(getLmError(), name);
    switch (option) {
        case OPT_RESERVE: {
            int rc = reserveFileName(expanded);
            return rc == RESERVE_ALREADY_HELD ? 0 : (rc ? protectError(rc, expanded) : 0);
        }
        case OPT_RELEASE: {
            int rc = releaseReservation(expanded);
            return rc ? protectError(rc, expanded) : 0;
        }
        default: {
            // Opened exclusively (read access suffices for the locks) to make
            // sure no other session holds the file, then closed again.
            int handle = openSharedFile(OFW_EXISTING, expanded, nullptr, 0, SHAREMODE_NOSHR);
            if (handle <= 0) return protectError(getLmError(), expanded);
            closeSharedFile(handle);
            if (qdSetFileAttributes(expanded, option == OPT_READ ? 0x01 : 0) != 0)
                return protectError(getLmError(), expanded);
            return 0;
        }
    }
}

void bindFileCommands() {
    for (uint8_t code : {CMD_COPY, CMD_DIR, CMD_CHDIR, CMD_MKDIR, CMD_RMDIR, CMD_DROP, CMD_FREE, CMD_RENAME,
                         CMD_TYPE, CMD_TIME, CMD_DATE, CMD_VERIFY})
        bindCommandHandler(code, fileCommandHandler);
    bindCommandHandler(CMD_PROTECT, protectHandler);
}
