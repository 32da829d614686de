#include "dialogs/grepcomp.h"

#include "kw/kwLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora {

namespace {

// Files are read in blocks of this size; a line never spans more than
// GREP_MAX_LINE bytes, so the tail carried into the next block stays small.
constexpr size_t READ_BLOCK = 256 * 1024;

bool isWordChar(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isAlpha(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// How common a byte is in ordinary text (higher: more common); the block scan
// looks for the pattern's least common byte.
int textFrequency(uint8_t c) {
    static const char* const byFrequency = "etaoinshrdlcumwfgypbvkjxqz";
    if (c == ' ') return 100;
    if (c >= 'a' && c <= 'z') return 90 - int(std::strchr(byFrequency, c) - byFrequency);
    if (c >= 'A' && c <= 'Z') return 40 - int(std::strchr(byFrequency, c - 'A' + 'a') - byFrequency);
    if (c >= '0' && c <= '9') return 50;
    if (c == '\t' || c == '.' || c == ',' || c == '(' || c == ')' || c == '"' || c == '=') return 45;
    return 5;
}

std::string trimBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Lower-cases ASCII letters; written so the compiler vectorises it.
void lowerInto(const char* from, char* to, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = uint8_t(from[i]);
        to[i] = char(c + (uint8_t(c - 'A') < 26 ? 32 : 0));
    }
}

// A file descriptor closed on scope exit.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

TBaseSearcher::TBaseSearcher() : m_readBuffer(READ_BLOCK + GREP_MAX_LINE + 1), m_lower(m_readBuffer.size()) {}
TBaseSearcher::~TBaseSearcher() = default;

void TBaseSearcher::SetFileMask(const std::string& masks) {
    std::string text = masks;
    size_t at;
    while ((at = text.find(";;")) != std::string::npos) text.erase(at, 1);
    if (!text.empty() && text.back() == ';') text.pop_back();
    m_fileMask = trimBlanks(text);
    m_masks.clear();
    size_t start = 0;
    while (start <= m_fileMask.size()) {
        size_t end = m_fileMask.find(';', start);
        if (end == std::string::npos) end = m_fileMask.size();
        std::string mask = trimBlanks(m_fileMask.substr(start, end - start));
        if (!mask.empty()) {
            kw::MatchesMask("", mask);  // a malformed mask fails here, before the walk
            m_masks.push_back(mask);
        }
        start = end + 1;
    }
    if (m_masks.empty()) m_masks.push_back("*.*");
}

// pattern: { char | '\' char | '$' | '.' | '^' | ':' class-letter | '[' ['^'] members ']' }
void TBaseSearcher::SetPattern(const std::string& text) {
    if (text.size() > size_t(GREP_MAX_PATTERN)) throw kw::Exception("Grep pattern too long. (> 500 characters)");
    const bool caseSensitive = (Options & FIF_CASE_SENSITIVE) != 0;
    auto put = [&](uint8_t byte) { m_program.push_back(caseSensitive ? byte : grepLower(byte)); };
    m_program.clear();
    if ((Options & FIF_REGULAR) == 0) {
        for (char c : text) {
            m_program.push_back(opChar);
            put(uint8_t(c));
        }
    } else {
        for (size_t i = 0; i < text.size(); ++i) {
            uint8_t c = uint8_t(text[i]);
            switch (c) {
                case '$': m_program.push_back(opEol); break;
                case '.': m_program.push_back(opAny); break;
                case '^': m_program.push_back(opBol); break;
                case '\\':
                    if (i + 1 >= text.size())
                        throw kw::Exception(
                            "Escape character (\"\\\") without a following character does not make sense");
                    m_program.push_back(opChar);
                    put(uint8_t(text[++i]));
                    break;
                case ':': {
                    if (i + 1 >= text.size()) {
                        m_program.push_back(opChar);
                        put(c);
                        break;
                    }
                    uint8_t next = grepLower(uint8_t(text[i + 1]));
                    uint8_t op = next == ' ' ? opPunct : next == 'a' ? opAlpha : next == 'd' ? opDigit
                                                     : next == 'n'   ? opAlnum
                                                                     : 0;
                    if (op == 0)
                        throw kw::Exception(kw::formatMessage(
                            "Character immediately following: at %d is not a valid grep search criteria",
                            static_cast<long long>(i + 1)));
                    m_program.push_back(op);
                    ++i;
                    break;
                }
                case '[': {
                    size_t classStart = i;
                    ++i;
                    bool negated = i < text.size() && text[i] == '^';
                    if (negated) ++i;
                    m_program.push_back(negated ? opNClass : opClass);
                    bool closed = false;
                    while (i < text.size()) {
                        uint8_t m = uint8_t(text[i]);
                        if (m == ']') {
                            closed = true;
                            break;
                        }
                        // low '-' high: a '-' after a member and before anything but ']'.
                        if (i + 2 < text.size() && text[i + 1] == '-' && text[i + 2] != ']') {
                            m_program.push_back(opRange);
                            put(m);
                            put(uint8_t(text[i + 2]));
                            i += 3;
                        } else {
                            // Members are character codes above 12, so they do not read as operations.
                            if (m > opEnd) put(m);
                            ++i;
                        }
                    }
                    if (!closed)
                        throw kw::Exception(kw::formatMessage("Class at %d did not terminate properly",
                                                              static_cast<long long>(classStart + 1)));
                    m_program.push_back(0);
                    break;
                }
                default:
                    m_program.push_back(opChar);
                    put(c);
                    break;
            }
        }
    }
    m_program.push_back(opEnd);
    m_program.push_back(0);
    // The leading run of plain characters lets the file scan skip to candidates.
    m_literalPrefix.clear();
    size_t p = 0;
    while (p + 1 < m_program.size() && m_program[p] == opChar) {
        m_literalPrefix.push_back(char(m_program[p + 1]));
        p += 2;
    }
    m_wholeLiteral = m_program[p] == opEnd;
    m_rareOffset = 0;
    for (size_t i = 1; i < m_literalPrefix.size(); ++i)
        if (textFrequency(uint8_t(m_literalPrefix[i])) < textFrequency(uint8_t(m_literalPrefix[m_rareOffset])))
            m_rareOffset = i;
}

bool TBaseSearcher::Aborted() {
    if (!m_abort && OnAbortQuery && OnAbortQuery()) m_abort = true;
    return m_abort;
}

void TBaseSearcher::Search(const std::string& folder) {
    struct stat st;
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    m_abort = false;
    m_visited.clear();
    FilesSearched = 0;
    BytesRead = 0;
    if (m_masks.empty()) SetFileMask(m_fileMask);
    SearchFolder(folder);
}

void TBaseSearcher::SearchFolder(const std::string& path) {
    if (Aborted()) return;
    std::string folder = path;
    if (folder.back() != '/') folder += '/';
    Fd dir;
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0) return;
    struct stat self;
    if (::fstat(dir.fd, &self) != 0) return;
    // Each real folder once: a link back to an ancestor (or anywhere already seen) ends here.
    if (!m_visited.insert({uint64_t(self.st_dev), uint64_t(self.st_ino)}).second) return;
    if (OnSearchFolder) OnSearchFolder(folder);

    std::vector<std::string> files, folders;
    {
        int listFd = ::dup(dir.fd);
        if (listFd < 0) return;
        DIR* listing = ::fdopendir(listFd);
        if (listing == nullptr) {
            ::close(listFd);
            return;
        }
        while (dirent* entry = ::readdir(listing)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat st;
            // Through links: what counts is what the name leads to.
            if (::fstatat(dir.fd, name.c_str(), &st, 0) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                folders.push_back(name);
            } else if (S_ISREG(st.st_mode)) {
                for (const std::string& mask : m_masks) {
                    if (mask == "*.*" || mask == "*" || kw::MatchesMask(name, mask)) {
                        files.push_back(name);
                        break;
                    }
                }
            }
        }
        ::closedir(listing);
    }
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
        if (Aborted()) return;
        SearchFile(folder + name);
    }
    if ((Options & FIF_RECURSE) == 0) return;
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : folders) {
        if (Aborted()) return;
        SearchFolder(folder + name);
    }
}

bool TBaseSearcher::MatchAt(const uint8_t* line, int length, int start, int& end) const {
    const uint8_t* op = m_program.data();
    int at = start;
    for (;;) {
        switch (*op) {
            case opEnd: end = at; return true;
            case opChar:
                if (at >= length || line[at] != op[1]) return false;
                ++at;
                op += 2;
                break;
            case opBol:
                if (at != 0) return false;
                ++op;
                break;
            case opEol:
                if (at != length) return false;
                ++op;
                break;
            case opAny:
                if (at >= length) return false;
                ++at;
                ++op;
                break;
            case opAlpha:
            case opDigit:
            case opAlnum:
            case opPunct: {
                if (at >= length) return false;
                uint8_t c = line[at];
                bool ok = *op == opAlpha ? isAlpha(c) : *op == opDigit ? isDigit(c)
                                                     : *op == opAlnum  ? (isAlpha(c) || isDigit(c))
                                                                       : (c <= 64 && c != ' ');
                if (!ok) return false;
                ++at;
                ++op;
                break;
            }
            case opClass:
            case opNClass: {
                if (at >= length) return false;
                const bool negated = *op == opNClass;
                uint8_t c = line[at];
                bool member = false;
                ++op;
                while (*op != 0) {
                    if (*op == opRange) {
                        if (c >= op[1] && c <= op[2]) member = true;
                        op += 3;
                    } else {
                        if (c == *op) member = true;
                        ++op;
                    }
                }
                ++op;
                if (member == negated) return false;
                ++at;
                break;
            }
            default: return false;
        }
    }
}

void TBaseSearcher::MatchLine(std::string_view line, std::string_view asRead, int lineNumber) {
    const auto* text = reinterpret_cast<const uint8_t*>(line.data());
    const int length = int(line.size());
    const bool wholeWord = (Options & FIF_WHOLE_WORD) != 0;
    const bool anchored = m_program.size() > 0 && m_program[0] == opBol;
    for (int start = 0; start < length; ++start) {
        if (!m_literalPrefix.empty()) {
            const void* next = ::memchr(text + start, uint8_t(m_literalPrefix[0]), size_t(length - start));
            if (next == nullptr) return;
            start = int(static_cast<const uint8_t*>(next) - text);
        }
        int end = 0;
        if (MatchAt(text, length, start, end)) {
            bool accepted = true;
            if (wholeWord) {
                if (start > 0 && isWordChar(text[start - 1])) accepted = false;
                if (end < length && isWordChar(text[end])) accepted = false;
            }
            if (accepted && OnFound) OnFound(m_currentFile, lineNumber, start + 1, asRead);
        }
        if (anchored) return;
    }
}

void TBaseSearcher::SearchFile(const std::string& fileName) {
    Fd file;
    // Non-blocking and after a type check: a FIFO or device put in place of
    // the file since the listing is never waited on.
    file.fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) return;
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    ++FilesSearched;
    m_currentFile = fileName;
    const bool caseSensitive = (Options & FIF_CASE_SENSITIVE) != 0;
    const bool literal = m_wholeLiteral && !m_literalPrefix.empty();
    char* buffer = m_readBuffer.data();
    size_t carried = 0;
    int lineNumber = 0;
    bool firstBlock = true;

    // The next place at or after `from` where the literal prefix stands; `length` when none.
    auto findPrefix = [this](const char* hay, size_t from, size_t length) -> size_t {
        const size_t size = m_literalPrefix.size();
        const char rare = m_literalPrefix[m_rareOffset];
        size_t at = from + m_rareOffset;
        while (at + (size - m_rareOffset) <= length) {
            const void* found = ::memchr(hay + at, rare, length - at - (size - m_rareOffset) + 1);
            if (found == nullptr) break;
            size_t start = size_t(static_cast<const char*>(found) - hay) - m_rareOffset;
            if (std::memcmp(hay + start, m_literalPrefix.data(), size) == 0) return start;
            at = start + m_rareOffset + 1;
        }
        return length;
    };
    auto tooLong = [&]() {
        if (!SilentLineTooLong && OnLineTooLong) {
            std::string message = kw::formatMessage(
                "Grep detected a line longer than %d characters in:\r\n%s.\r\nLikely, this is an unsupported binary file type.",
                static_cast<long long>(GREP_MAX_LINE - 1));
            OnLineTooLong("Line Length Error: " + kw::formatMessage(message.c_str(), fileName));
        }
    };
    // Searches the lines of data[0, length), all of them complete. False ends the file.
    auto searchLines = [&](size_t length) -> bool {
        const char* hay = caseSensitive ? buffer : m_lower.data();
        if (!caseSensitive) lowerInto(buffer, m_lower.data(), length);
        const bool hasCR = ::memchr(buffer, '\r', length) != nullptr;
        size_t at = 0;
        size_t nextHit = 0;  // the first place a literal pattern can match
        bool hitKnown = false;
        while (at < length) {
            const char* lf = static_cast<const char*>(::memchr(buffer + at, '\n', length - at));
            size_t lineEnd = lf != nullptr ? size_t(lf - buffer) : length;
            size_t next = lf != nullptr ? lineEnd + 1 : length;
            // A bare CR ends a line too; the CR of a CR LF belongs to its line.
            size_t pieceStart = at;
            for (;;) {
                size_t pieceEnd = lineEnd;
                if (hasCR) {
                    const void* cr = ::memchr(buffer + pieceStart, '\r', lineEnd - pieceStart);
                    if (cr != nullptr) pieceEnd = size_t(static_cast<const char*>(cr) - buffer);
                }
                size_t pieceLength = pieceEnd - pieceStart;
                if (pieceLength >= size_t(GREP_MAX_LINE)) {
                    tooLong();
                    return false;
                }
                ++lineNumber;
                if (pieceLength > 0) {
                    bool search = true;
                    if (literal) {
                        // One scan of the block finds the next place worth a look.
                        if (!hitKnown || nextHit < pieceStart) {
                            nextHit = findPrefix(hay, pieceStart, length);
                            hitKnown = true;
                        }
                        search = nextHit < pieceEnd;
                    }
                    if (search)
                        MatchLine(std::string_view(hay + pieceStart, pieceLength),
                                  std::string_view(buffer + pieceStart, pieceLength), lineNumber);
                }
                if (pieceEnd == lineEnd) break;
                pieceStart = pieceEnd + 1;
                if (pieceStart == lineEnd) break;  // the line ended with its CR
            }
            at = next;
        }
        return true;
    };

    for (;;) {
        if (Aborted()) return;
        ssize_t got;
        do {
            got = ::read(file.fd, buffer + carried, READ_BLOCK);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return;
        BytesRead += got;
        size_t filled = carried + size_t(got);
        if (got == 0) {
            // The last line, without a line break.
            if (carried > 0) searchLines(carried);
            return;
        }
        const void* zero = ::memchr(buffer + carried, 0, size_t(got));
        if (zero != nullptr) {
            // A binary file is skipped; a zero byte later on ends the file.
            if (firstBlock) return;
            size_t upTo = size_t(static_cast<const char*>(zero) - buffer);
            if (upTo > 0) searchLines(upTo);
            return;
        }
        firstBlock = false;
        // Complete lines go now; the tail waits for the rest of its line.
        size_t split = filled;
        const void* lastLf = ::memrchr(buffer, '\n', filled);
        if (lastLf != nullptr) {
            split = size_t(static_cast<const char*>(lastLf) - buffer) + 1;
        } else {
            const void* lastCr = ::memrchr(buffer, '\r', filled > 0 ? filled - 1 : 0);
            split = lastCr != nullptr ? size_t(static_cast<const char*>(lastCr) - buffer) + 1 : 0;
        }
        if (split > 0 && !searchLines(split)) return;
        carried = filled - split;
        if (carried >= size_t(GREP_MAX_LINE)) {
            tooLong();
            return;
        }
        if (carried > 0) ::memmove(buffer, buffer + split, carried);
    }
}

}  // namespace inkora
