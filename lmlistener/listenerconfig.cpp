// The listener configuration file (see listenerconfig.h).
//
// Scanner contexts: outside a section (LOGFILE, LOGLEVEL, PORT, "[") and
// inside one (LABEL ... CAPTION, MULTISESSION, FORWARD_PW_TO_DB, "]"). In
// both: "#" comments and @RELEASE conditions. Anything else is reported with
// the rest of its line and skipped.
#include "listenerconfig.h"

#include "listenerlog.h"
#include "text.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {
std::list<ApplicationEntry> s_applications;
int s_port = LISTENER_DEFAULT_PORT;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string unquote(const std::string& value) {
    if (value.size() > 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

enum class Key { LogFile, LogLevel, Port, Label, StartDir, Executable, Config, Wsid, Action, Anonymous, Stderr,
                 Caption, Multisession, ForwardPw };
struct KeywordInfo {
    const char* word;
    Key key;
    bool inside;    // recognised inside a section (else outside)
    bool hasValue;  // keyword "=" value (else a bare flag word)
};
constexpr KeywordInfo KEYWORDS[] = {
    {"LOGFILE", Key::LogFile, false, true},       {"LOGLEVEL", Key::LogLevel, false, true},
    {"PORT", Key::Port, false, true},             {"LABEL", Key::Label, true, true},
    {"STARTDIR", Key::StartDir, true, true},      {"EXECUTABLE", Key::Executable, true, true},
    {"CONFIG", Key::Config, true, true},          {"WSID", Key::Wsid, true, true},
    {"ACTION", Key::Action, true, true},          {"ANONYMOUS", Key::Anonymous, true, true},
    {"STDERR", Key::Stderr, true, true},          {"CAPTION", Key::Caption, true, true},
    {"MULTISESSION", Key::Multisession, true, false}, {"FORWARD_PW_TO_DB", Key::ForwardPw, true, false},
};

// An echoed line never shows a logon password: after an ANONYMOUS keyword,
// everything from the "@" of its value to the line end becomes "****".
std::string maskAnonymousPassword(std::string line) {
    std::string upperLine = line;
    for (char& c : upperLine) c = upperChar(c);
    size_t keyword = upperLine.find("ANONYMOUS");
    if (keyword == std::string::npos) return line;
    size_t at = line.find('@', keyword);
    if (at == std::string::npos) return line;
    size_t end = line.find_first_of("\r\n", at);
    line.replace(at + 1, end == std::string::npos ? std::string::npos : end - at - 1, "****");
    return line;
}

class Scanner {
public:
    explicit Scanner(std::string text) : m_text(std::move(text)) {}
    void run();

private:
    bool atWord(const char* word) const;
    std::string restOfLine(size_t from) const;
    void skipLine();
    bool readValue(std::string* value);
    void apply(Key key, const std::string& value);
    void closeSection();

    std::string m_text;
    size_t m_pos = 0;
    bool m_inside = false;
    bool m_entryLabel = false, m_entryStartDir = false, m_entryExecutable = false;
    ApplicationEntry m_entry;
};

bool Scanner::atWord(const char* word) const {
    size_t i = 0;
    for (; word[i]; ++i)
        if (m_pos + i >= m_text.size() || upperChar(m_text[m_pos + i]) != word[i]) return false;
    return m_pos + i >= m_text.size() || !isWordChar(m_text[m_pos + i]);
}

std::string Scanner::restOfLine(size_t from) const {
    size_t end = m_text.find('\n', from);
    return m_text.substr(from, end == std::string::npos ? std::string::npos : end - from + 1);
}

void Scanner::skipLine() {
    size_t end = m_text.find('\n', m_pos);
    m_pos = end == std::string::npos ? m_text.size() : end + 1;
}

// value: a run of non-blank characters, or a double-quoted text running to
// the last double quote of its line. false when the file ends first.
bool Scanner::readValue(std::string* value) {
    while (m_pos < m_text.size() && isSpace(m_text[m_pos])) ++m_pos;
    if (m_pos >= m_text.size()) return false;
    size_t start = m_pos;
    size_t end = start;
    if (m_text[start] == '"') {
        size_t lineEnd = m_text.find('\n', start);
        if (lineEnd == std::string::npos) lineEnd = m_text.size();
        size_t last = m_text.rfind('"', lineEnd - 1);
        if (last != std::string::npos && last > start) end = last + 1;
    }
    if (end == start)
        while (end < m_text.size() && !isSpace(m_text[end])) ++end;
    *value = m_text.substr(start, end - start);
    m_pos = end;
    return true;
}

void Scanner::apply(Key key, const std::string& value) {
    switch (key) {
        case Key::LogFile: setLogFile(value.c_str()); break;
        case Key::LogLevel: setLogLevel(value.c_str()); break;
        case Key::Port:
            s_port = int(parseBasePrefixed(value.c_str()));
            listenerLog(8, "The port has been set to %i.  Note that port changes only take effect on listener restart.",
                        s_port);
            break;
        case Key::Label: m_entry.label = unquote(value); m_entryLabel = true; break;
        // A quoted folder would reach chdir with its quotes: it is unquoted.
        case Key::StartDir: m_entry.startDir = unquote(value); m_entryStartDir = true; break;
        case Key::Executable: m_entry.executable = value; m_entryExecutable = true; break;
        case Key::Config: m_entry.config = value; break;
        case Key::Wsid: m_entry.wsid = value; break;
        case Key::Action: m_entry.action = value; break;
        case Key::Anonymous: m_entry.anonymous = unquote(value); break;
        case Key::Stderr: m_entry.stderrFile = unquote(value); break;
        case Key::Caption: m_entry.caption = unquote(value); break;
        case Key::Multisession: m_entry.multisession = true; break;
        case Key::ForwardPw: m_entry.forwardPasswordToDb = true; break;
    }
}

void Scanner::closeSection() {
    if (!m_entryLabel) {
        listenerLog(0, "Application has no label entry.");
    } else if (!m_entryExecutable) {
        listenerLog(0, "Application %s has no executable.", m_entry.label.c_str());
    } else if (!m_entryStartDir) {
        listenerLog(0, "Application %s has no startdir.", m_entry.label.c_str());
    } else {
        s_applications.push_back(m_entry);
        listenerLog(8, "Made new application entry for %s", m_entry.label.c_str());
    }
}

void Scanner::run() {
    while (m_pos < m_text.size()) {
        char c = m_text[m_pos];
        if (isSpace(c)) {
            ++m_pos;
            continue;
        }
        if (c == '#') {
            skipLine();
            continue;
        }
        if (atWord("@RELEASE")) {
            size_t conditionStart = m_pos + 8;
            int consumed = 0;
            int truth = testReleaseCondition(m_text.c_str() + conditionStart, &consumed);
            if (truth < 0) {
                std::string rest = restOfLine(conditionStart);
                if (!rest.empty() && rest.back() == '\n') rest.pop_back();
                listenerLog(0, "Syntax error processing @RELEASE %s in lmlistener.conf", rest.c_str());
                skipLine();
            } else if (truth == 0) {
                skipLine();
            } else {
                m_pos = conditionStart + size_t(consumed);
            }
            continue;
        }
        if (!m_inside && c == '[') {
            m_entry = ApplicationEntry();
            m_entryLabel = m_entryStartDir = m_entryExecutable = false;
            m_inside = true;
            ++m_pos;
            continue;
        }
        if (m_inside && c == ']') {
            closeSection();
            m_inside = false;
            ++m_pos;
            continue;
        }
        const KeywordInfo* found = nullptr;
        for (const KeywordInfo& k : KEYWORDS)
            if (k.inside == m_inside && atWord(k.word)) found = &k;
        if (found) {
            size_t start = m_pos;
            m_pos += std::char_traits<char>::length(found->word);
            if (!found->hasValue) {
                apply(found->key, "");
                continue;
            }
            while (m_pos < m_text.size() && isSpace(m_text[m_pos])) ++m_pos;
            if (m_pos < m_text.size() && m_text[m_pos] == '=') {
                ++m_pos;
                std::string value;
                if (!readValue(&value)) return;  // the value never came
                apply(found->key, value);
                continue;
            }
            if (m_pos >= m_text.size()) return;
            m_pos = start;
        }
        listenerLog(0, "Unrecognized input in lmlistener.conf: %s", maskAnonymousPassword(restOfLine(m_pos)).c_str());
        skipLine();
    }
}
}  // namespace

int testReleaseCondition(const char* text, int* consumed) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    // The operator: <> ~= >= => <= =< == first, then the one-character ones.
    static const struct {
        const char* op;
        int kind;  // 0 eq, 1 ne, 2 gt, 3 ge, 4 lt, 5 le
    } OPERATORS[] = {{"==", 0}, {"<>", 1}, {"~=", 1}, {">=", 3}, {"=>", 3}, {"<=", 5},
                     {"=<", 5}, {"=", 0},  {">", 2},  {"<", 4}};
    int kind = -1;
    for (const auto& o : OPERATORS) {
        size_t n = std::char_traits<char>::length(o.op);
        if (std::strncmp(p, o.op, n) == 0) {  // stops at the text's end
            kind = o.kind;
            p += n;
            break;
        }
    }
    if (kind < 0) return -1;
    while (*p == ' ' || *p == '\t') ++p;
    const char* value = p;
    while (static_cast<unsigned char>(*p) > ' ' && *p != ',') ++p;
    size_t valueLength = size_t(p - value);
    if (valueLength == 0) return -1;
    *consumed = int(p - text);
    std::string version = LISTENER_VERSION_TEXT;
    size_t shorter = std::min(version.size(), valueLength);
    int order = 0;
    for (size_t i = 0; i < shorter && order == 0; ++i) {
        unsigned char a = static_cast<unsigned char>(upperChar(version[i]));
        unsigned char b = static_cast<unsigned char>(upperChar(value[i]));
        if (a != b) order = a < b ? -1 : 1;
    }
    if (order == 0 && valueLength > version.size()) order = -1;
    switch (kind) {
        case 0: return order == 0;
        case 1: return order != 0;
        case 2: return order > 0;
        case 3: return order >= 0;
        case 4: return order < 0;
        default: return order <= 0;
    }
}

int readListenerConfig(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        listenerLog(0, "could not open %s", path);
        return -1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s_applications.clear();
    Scanner(std::move(text)).run();
    listenerLog(6, "The configuration file %s has been read.", path);
    return 0;
}

const ApplicationEntry* findApplication(const char* label, int length, std::string* message) {
    char text[1100];
    if (length <= 0) {
        std::snprintf(text, sizeof text, "Bad application name length %i", length);
        *message = text;
        return nullptr;
    }
    std::string name(label, size_t(length));
    listenerLog(6, "Looking for application '%s'", name.c_str());
    for (const ApplicationEntry& entry : s_applications) {
        if (equalsNoCase(entry.label, std::string_view(label, size_t(length)))) {
            listenerLog(8, "Application '%s' has been found.", name.c_str());
            return &entry;
        }
    }
    std::snprintf(text, sizeof text, "Application '%s' not found in lmlistener.conf.", name.c_str());
    *message = text;
    listenerLog(0, "%s", text);
    return nullptr;
}

static std::string s_configPath = "lmlistener.conf";
void setListenerConfigPath(const std::string& path) { s_configPath = path; }
const std::string& listenerConfigPath() { return s_configPath; }

const std::list<ApplicationEntry>& applicationList() { return s_applications; }
int configuredPort() { return s_port; }

void resetListenerConfig() {
    s_applications.clear();
    s_port = LISTENER_DEFAULT_PORT;
}

std::string applicationCommand(const ApplicationEntry& entry) {
    std::string command = entry.executable;
    if (entry.config) command += " -" + *entry.config;
    if (entry.wsid) command += " -" + *entry.wsid;
    if (entry.action) command += " " + *entry.action;
    return command;
}
