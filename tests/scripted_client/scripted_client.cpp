// The scripted test client: a client library without a display. The runtime
// loads it in place of the graphical client (stand-alone mode) and speaks the
// real remote-call protocol with it through the transfer exports. It keeps
// the screen as character grids (screen_model.h), types lines from a script
// when the runtime asks for line input, answers keyboard polls from a key
// script and gives plausible answers to the start-up questions.
//
// Options come from the environment (lmsession sets them):
//   LMSESSION_INPUT   file of input lines (default: standard input)
//   LMSESSION_OUTPUT  file for the console (default: standard output)
//   LMSESSION_TRACE   one line per message in either direction
//   LMSESSION_STATUS  the status-line parts as they change
//   LMSESSION_KEYS    key script for keyboard polls
//
// Key script, one entry a line ('#' starts a comment line):
//   after N     the keys below arrive after N more polls (event pumps and
//               keyboard calls of the runtime)
//   status TEXT the keys below arrive at the first poll after the status
//               line's first part shows TEXT (RUN, INDEX, SORT, ...)
//   at prompt   the keys and messages below come when the runtime next asks
//               for line input (before the input line is typed)
//   at fields   the keys and messages below come when the runtime next sends
//               a FIELDS request (before its reply)
//   result N    the reply to that FIELDS request carries the result N
//   break       the break key (1)
//   key N       a key code in decimal
//   text ABC    the characters one by one
//   send NAME [ARG...]  the client sends the message NAME (a name of
//               msgids.h) with the arguments: a decimal number is a value,
//               anything else a text
//
// Every call gets a well-formed reply of its reply shape, so the runtime
// never waits for an answer that does not come. Calls the model does not
// serve (printing to a printer, a preview or a PDF, controls, dialogs ...)
// are logged and answered as failed: the reply's first number is 4620, the
// error of a failed client call, the rest zeros and absent values; so no
// test can take a request only the graphical client can serve for done.
//
// While it waits for a typed line the client waits through the runtime's
// wait (setHostWaitFunction; without one, its pending-events hook between
// short polls), so the runtime's debugger link is served meanwhile: a
// command the debugger queued ends the line input with Enter (the runtime
// sends the key), and the debugger's break key ends it as a break.
#include "screen_model.h"

#include "common.h"
#include "lmclient_host.h"
#include "msgids.h"
#include "remote.h"
#include "serialize.h"
#include "version.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#define LM_EXPORT extern "C" __attribute__((visibility("default")))

namespace scripted {
namespace {

constexpr int32_t KEY_BREAK = 1;
constexpr int32_t KEY_ENTER = 13;
constexpr int32_t KEY_EXIT_LOOP = 4097;
constexpr int32_t KEY_TIMEOUT = 0x6500;
constexpr int32_t KEY_NONE = -1;
constexpr int32_t KEY_SHUTTING_DOWN = -2;
constexpr int32_t INPUT_SHUTTING_DOWN = 10022;  // "shutting down the client"
constexpr int32_t INPUT_BREAK = 9999;
constexpr int32_t INPUT_DEBUGGER_BREAK = 10010;  // the debugger's break key
constexpr int32_t CLIENT_CALL_FAILED = 4620;  // "client server connection failure"
constexpr size_t TYPE_AHEAD_LIMIT = 128;
// A line input waits this long in one piece before it looks again.
constexpr int INPUT_WAIT_MS = 1000;
constexpr int INPUT_POLL_MS = 20;  // without the runtime's wait

using HostWaitFunction = int (*)(int fd, int timeoutMs);

struct KeyGroup {
    int64_t afterPolls = 0;
    std::string status;  // released once the status line's first part shows it
    bool atPrompt = false;
    bool atFields = false;
    int32_t fieldsResult = 0;
    std::vector<int32_t> keys;
    std::vector<std::vector<std::string>> sends;  // name and argument words

    bool empty() const {
        return keys.empty() && sends.empty() && afterPolls == 0 && status.empty() && !atPrompt && !atFields;
    }
    // Released by an event (a status text, a prompt, a FIELDS request), not by polls.
    bool waitsForEvent() const { return !status.empty() || atPrompt || atFields; }
};

// The id of a message name, 0 for none.
int32_t messageIdOf(const std::string& name) {
    for (int32_t id = FIRST_MESSAGE_ID; id <= LAST_MESSAGE_ID; ++id)
        if (messageInfo(id).name && name == messageInfo(id).name) return id;
    return 0;
}

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string hexBytes(const uint8_t* data, int32_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size_t(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string blockText(const RemoteArgs& args, int i) {
    const uint8_t* data = args.data(i);
    if (data == nullptr) return std::string();
    int32_t length = args.dataLength(i);
    const void* zero = std::memchr(data, 0, size_t(length));
    return std::string(reinterpret_cast<const char*>(data),
                       zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size_t(length));
}

// The action data of a screen action: counted for 225 and 305, a text otherwise.
std::string actionData(int action, const RemoteArgs& args, int i) {
    const uint8_t* data = args.data(i);
    int32_t length = args.dataLength(i);
    if (data == nullptr) return std::string();
    if (action == 225 || action == 305) {
        if (length < 4) return std::string();
        uint32_t count = readBigEndian32(data);
        if (count > uint32_t(length - 4)) count = uint32_t(length - 4);
        return std::string(reinterpret_cast<const char*>(data + 4), count);
    }
    if (action == 1536 || action == 1568) return std::string(reinterpret_cast<const char*>(data), size_t(length));
    return blockText(args, i);
}

// The typed lines, read from a descriptor without blocking so that a line
// input can wait for them together with the runtime's links.
class LineSource {
public:
    ~LineSource() {
        if (m_owned) close(m_fd);
    }
    // A file of lines, or standard input when the name is empty.
    void open(const std::string& path) {
        if (path.empty()) return;
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        m_owned = m_fd >= 0;
        if (m_fd < 0) {
            std::fprintf(stderr, "scripted client: cannot read the input %s\n", path.c_str());
            m_ended = true;
        }
    }
    int descriptor() const { return m_fd; }
    // 1 with the next line (its line feed and a carriage return removed),
    // 0 when none is complete yet, -1 at the end of the input.
    int next(std::string& line) {
        for (;;) {
            size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return 1;
            }
            if (m_ended) {
                if (m_buffer.empty()) return -1;
                line.swap(m_buffer);  // a last line without a line feed
                m_buffer.clear();
                return 1;
            }
            struct pollfd ready = {m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0 || ready.revents == 0) return 0;
            char chunk[4096];
            ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0)
                m_ended = true;
            else
                m_buffer.append(chunk, size_t(n));
        }
    }

private:
    int m_fd = 0;
    bool m_owned = false;
    bool m_ended = false;
    std::string m_buffer;
};

class ScriptedClient {
public:
    ScriptedClient(const char* releaseText, ClientExitCallback exitCallback, ClientHookFunction pendingHook,
                   ClientHookFunction idleHook)
        : m_hostRelease(releaseText ? releaseText : ""),
          m_exitCallback(exitCallback),
          m_pendingHook(pendingHook),
          m_idleHook(idleHook) {
        openOutputs();
        loadKeys(environmentText("LMSESSION_KEYS"));
        initFieldsConfig();
        m_screen.onScrolledOff = [this](const std::string& line) { writeConsoleLine(line); };
        m_screen.onStatusText = [this](const std::string& text) { setStatusPart(9, text); };
    }

    ~ScriptedClient() {
        finish();
        if (m_outputFd > 2) close(m_outputFd);
    }

    ScriptedClient(const ScriptedClient&) = delete;
    ScriptedClient& operator=(const ScriptedClient&) = delete;

    ClientPacketCallback packetCallback = nullptr;
    int loopFlags = 0;
    void* exitContext = nullptr;
    uint8_t* unloadFlag = nullptr;
    std::string host, label;

    void setPending(const uint8_t* frame) {
        int32_t length = int32_t(readBigEndian32(frame));
        if (length < SOCKET_PACKET_HEADER_LENGTH || length > MAX_SOCKET_PACKET_LENGTH) return;
        m_pending = std::make_unique<SocketPacket>();
        m_pending->allocatePacketBuffer(length);
        std::memcpy(m_pending->data(), frame, size_t(length));
        // Replies to the client's own messages are never served: traced here.
        if (isReplyId(m_pending->getMessageId())) traceMessage(">", *m_pending);
    }

    int servePending() {
        std::unique_ptr<SocketPacket> packet = std::move(m_pending);
        if (packet) dispatch(*packet);
        return 0;
    }

    // One event pump of the host: time passes for the key script.
    void pump() {
        advanceKeys();
        announceKeys();
        tellTerminating();
    }

    void callHostHooks(bool idle) {
        if (m_pendingHook) m_pendingHook();
        if (idle && m_idleHook) m_idleHook();
    }

    void setUserName(const char* name) {
        std::memset(m_fieldsConfig.loginName, 0, sizeof m_fieldsConfig.loginName);
        if (name) std::strncpy(reinterpret_cast<char*>(m_fieldsConfig.loginName), name, 63);
    }

    // The session has ended: the final screen goes to the console output once.
    void finish() {
        if (m_finished) return;
        m_finished = true;
        for (const std::string& line : m_screen.screenLines()) writeConsoleLine(line);
    }

    // The main loop's last word to the runtime when it ends the session.
    void sendTerminating() { send(CLIENT_TERMINATING_ASYNC, {}); }

    // Once the user has closed the client, the runtime is told so once.
    void tellTerminating() {
        if (!m_terminating || m_terminatingSent || !m_versionMatched) return;
        m_terminatingSent = true;
        sendTerminating();
    }

    void queueKey(int32_t key) {
        m_keyboard.push_back(key);
        announceKeys();
    }

    void setHostWait(HostWaitFunction wait) { m_hostWait = wait; }

    // The end of the session through the host's exit path.
    [[noreturn]] void fatalExitClient(int code) {
        finish();
        if (m_exitCallback) m_exitCallback(exitContext, code);
        std::exit(code & 255);
    }

private:
    // ---- outputs -----------------------------------------------------------

    void openOutputs() {
        std::string output = environmentText("LMSESSION_OUTPUT");
        m_outputFd = output.empty() ? 1 : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::string trace = environmentText("LMSESSION_TRACE");
        if (!trace.empty()) m_trace.open(trace, std::ios::out | std::ios::trunc);
        std::string status = environmentText("LMSESSION_STATUS");
        if (!status.empty()) m_status.open(status, std::ios::out | std::ios::trunc);
        m_lines.open(environmentText("LMSESSION_INPUT"));
    }

    void writeConsoleLine(const std::string& line) {
        if (m_outputFd < 0) return;
        std::string text = line + "\n";
        writeFully(m_outputFd, text.data(), text.size());
    }

    void traceMessage(const char* direction, const SocketPacket& packet) {
        if (!m_trace.is_open()) return;
        int32_t id = packet.getMessageId();
        m_trace << direction << ' ' << id << ' ' << messageName(id);
        RemoteArgs args;
        bool withLine = direction[0] == '>';
        if (readRemoteArgs(packet, args, withLine) != 0 && (!withLine || readRemoteArgs(packet, args, false) != 0)) {
            m_trace << " damaged " << hexBytes(packet.body(), packet.bodyLength()) << '\n';
            m_trace.flush();
            return;
        }
        for (int i = 0; i < args.count; ++i) {
            if (args.isInt(i))
                m_trace << " i:" << std::hex << uint32_t(args.values[i]) << std::dec;
            else if (args.hasData(i))
                m_trace << " b:" << hexBytes(args.pointerData[i], args.lengths[i]);
            else
                m_trace << " -";
        }
        if (args.lineNumber >= 0) m_trace << " @" << args.lineNumber;
        m_trace << '\n';
        m_trace.flush();
    }

    void setStatusPart(int part, const std::string& text) {
        std::string trimmed = trimRight(text);
        if (part == 0 && !m_keyGroups.empty() && !m_keyGroups.front().status.empty() &&
            m_keyGroups.front().status == trimBlanks(trimmed))
            m_keyGroups.front().status.clear();  // the keys come at the next poll
        if (m_statusParts[part] == trimmed) return;
        m_statusParts[part] = trimmed;
        if (m_status.is_open()) {
            m_status << "part " << part << ":" << (trimmed.empty() ? "" : " ") << trimmed << '\n';
            m_status.flush();
        }
    }

    // ---- sending -----------------------------------------------------------

    void send(int32_t id, std::initializer_list<RemoteArg> args) { send(id, args.begin(), int(args.size())); }
    void send(int32_t id, const RemoteArg* args, int count) {
        std::unique_ptr<SocketPacket> packet = buildRemotePacket(id, args, count, false, 0);
        traceMessage("<", *packet);
        if (packetCallback) packetCallback(packet->data());
    }

    // A failed reply of the shape the runtime expects: its first number (the
    // result of the call) is the failed-call error, the rest zeros and
    // absent values.
    void sendEmptyReply(int32_t callId) {
        int32_t replyId = 20000 - callId;
        const char* shape = messageInfo(replyId).received;
        std::vector<RemoteArg> args;
        bool resultGiven = false;
        for (const char* k = shape ? shape : ""; *k; ++k) {
            if (*k == '|') continue;
            if (*k == 'b') {
                args.push_back(remoteNull());
            } else {
                args.push_back(remoteInt(resultGiven ? 0 : CLIENT_CALL_FAILED));
                resultGiven = true;
            }
        }
        send(replyId, args.data(), int(args.size()));
    }

    // ---- keys --------------------------------------------------------------

    void loadKeys(const std::string& path) {
        if (path.empty()) return;
        std::ifstream in(path);
        if (!in) {
            std::fprintf(stderr, "scripted client: cannot read the key script %s\n", path.c_str());
            return;
        }
        KeyGroup group;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string word;
            if (!(words >> word) || word[0] == '#') continue;
            if (word == "after" || word == "status" || word == "at") {
                if (!group.empty()) m_keyGroups.push_back(group);
                group = KeyGroup();
                if (word == "at") {
                    std::string place;
                    words >> place;
                    group.atPrompt = place == "prompt";
                    group.atFields = place == "fields";
                    if (!group.atPrompt && !group.atFields)
                        std::fprintf(stderr, "scripted client: unknown place %s in the key script\n", place.c_str());
                } else if (word == "after") {
                    words >> group.afterPolls;
                } else {
                    words >> group.status;
                }
            } else if (word == "result") {
                words >> group.fieldsResult;
            } else if (word == "break") {
                group.keys.push_back(KEY_BREAK);
            } else if (word == "key") {
                int32_t key = 0;
                if (words >> key) group.keys.push_back(key);
            } else if (word == "send") {
                std::vector<std::string> sendWords;
                for (std::string w; words >> w;) sendWords.push_back(w);
                if (!sendWords.empty() && messageIdOf(sendWords[0]) != 0)
                    group.sends.push_back(sendWords);
                else
                    std::fprintf(stderr, "scripted client: unknown message in the key script\n");
            } else if (word == "text") {
                std::string rest;
                std::getline(words, rest);
                if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
                for (unsigned char c : rest) group.keys.push_back(c);
            } else {
                std::fprintf(stderr, "scripted client: unknown key script entry %s\n", word.c_str());
            }
        }
        if (!group.empty()) m_keyGroups.push_back(group);
    }

    void releaseGroup() {
        KeyGroup group = m_keyGroups.front();
        m_keyGroups.pop_front();
        for (int32_t key : group.keys) m_keyboard.push_back(key);
        for (const std::vector<std::string>& words : group.sends) sendScripted(words);
    }

    // A message of the key script: numbers as values, other words as texts.
    void sendScripted(const std::vector<std::string>& words) {
        std::vector<RemoteArg> args;
        for (size_t i = 1; i < words.size(); ++i) {
            const std::string& w = words[i];
            bool number = !w.empty() && w.find_first_not_of("-0123456789") == std::string::npos;
            args.push_back(number ? remoteInt(int32_t(std::strtol(w.c_str(), nullptr, 10))) : remoteText(w.c_str()));
        }
        send(messageIdOf(words[0]), args.data(), int(args.size()));
    }

    void advanceKeys() {
        while (!m_keyGroups.empty() && !m_keyGroups.front().waitsForEvent()) {
            if (m_keyGroups.front().afterPolls > 0) {
                --m_keyGroups.front().afterPolls;
                if (m_keyGroups.front().afterPolls > 0) return;
            }
            releaseGroup();
        }
    }

    // The first key queued during a wait tells the runtime that input waits.
    void announceKeys() {
        if (m_keyboard.empty() || m_announced || !m_versionMatched || !packetCallback) return;
        m_announced = true;
        send(KEYBOARD_MOUSE_ASYNC, {});
    }

    int32_t readKeyboardBuffer() {
        if (!m_keyboard.empty()) {
            int32_t key = m_keyboard.front();
            m_keyboard.pop_front();
            return key;
        }
        return m_interrupted ? KEY_SHUTTING_DOWN : KEY_NONE;
    }

    int32_t readKey() {
        if (!m_typeAhead.empty()) {
            int32_t key = m_typeAhead.front();
            m_typeAhead.pop_front();
            return key;
        }
        return readKeyboardBuffer();
    }

    static bool isCommandKey(int32_t key) { return key == 25 || (key >= 256 && (key & 0xFF) == 0 && key < 0x6500); }

    int32_t keyboardRoutine(int32_t action, int32_t wait) {
        m_announced = false;
        advanceKeys();
        switch (action) {
        case 1:
            return readKey();
        case 2:
        case 4: {
            if (wait < 0) return KEY_TIMEOUT;
            int32_t key = readKey();
            // A waiting read lets the scripted time pass until the next keys.
            while (key == KEY_NONE && !m_keyGroups.empty() && m_keyGroups.front().status.empty()) {
                releaseGroup();
                key = readKey();
            }
            if (key != KEY_NONE) return key;
            if (wait > 0) return KEY_TIMEOUT;
            // Nobody will ever type: the user has gone, as at the end of input.
            beginClosing();
            return KEY_SHUTTING_DOWN;
        }
        case 3:
            m_typeAhead.clear();
            m_keyboard.clear();
            m_debuggerEnters = m_debuggerBreaks = 0;
            return 0;
        case 6:
        case 7:
            return 0;
        case 9:
        case 10:
            for (;;) {
                if (action == 10)
                    for (auto it = m_typeAhead.begin(); it != m_typeAhead.end(); ++it)
                        if (isCommandKey(*it)) {
                            int32_t key = *it;
                            m_typeAhead.erase(it);
                            return key;
                        }
                if (m_keyboard.empty()) return KEY_NONE;
                int32_t key = readKeyboardBuffer();
                if (key == KEY_BREAK || key == KEY_EXIT_LOOP) {
                    m_typeAhead.clear();
                    return key;
                }
                if (m_typeAhead.size() < TYPE_AHEAD_LIMIT) m_typeAhead.push_back(key);
            }
        case 11:
            while (!m_typeAhead.empty()) {
                int32_t key = m_typeAhead.front();
                m_typeAhead.pop_front();
                if (key == wait) break;
            }
            return 0;
        default:
            std::fprintf(stderr, "scripted client: keyboard routine called with unknown action %d\n", action);
            return 0;
        }
    }

    // ---- session end ----------------------------------------------------------

    // As a user closing the window: the main loop is asked to end and tell
    // the runtime, and every keyboard wait from now on reports the client
    // shutting down.
    void beginClosing() {
        if (m_terminating) return;
        m_terminating = true;
        m_interrupted = true;
        loopFlags = 6;
    }

    // ---- dispatch ----------------------------------------------------------

    // Serves one runtime message. A call answered while the user closed the
    // client is followed at once by the news that the client terminates, as
    // the client's main loop sends it when its window closes.
    void dispatch(const SocketPacket& packet) {
        dispatchMessage(packet);
        tellTerminating();
    }

    void dispatchMessage(const SocketPacket& packet) {
        traceMessage(">", packet);
        int32_t id = packet.getMessageId();
        RemoteArgs args;
        if (readRemoteArgs(packet, args, true) != 0) {
            std::fprintf(stderr, "scripted client: damaged message %d %s\n", id, messageName(id));
            if (isCallId(id)) sendEmptyReply(id);
            return;
        }
        if (isReplyId(id)) return;  // the client makes no calls that wait
        switch (id) {
        case CHECK_VERSION_CALL: {
            bool match = blockText(args, 0) == LM_RELEASE_TEXT;
            if (match) m_versionMatched = true;
            send(CHECK_VERSION_RET, {remoteInt(match ? 1 : 0)});
            return;
        }
        case SET_RECONNECT_ID_CALL:
            send(SET_RECONNECT_ID_RET, {});
            return;
        case MAKE_SYNC_PATH_CALL:
            // This client keeps no folders of its own for the drives.
            send(MAKE_SYNC_PATH_RET, {remoteText("")});
            return;
        case GET_PLATFORM_CONFIG_CALL:
            send(GET_PLATFORM_CONFIG_RET, {remoteText(LM_PLATFORM_WORD), remoteText("Release"),
                                           remoteText(LM_RELEASE_TEXT), remoteText("gui")});
            return;
        case INIT_CONFIG_GUI_CALL:
            send(INIT_CONFIG_GUI_RET, {remoteInt(0)});  // character mode
            return;
        case GETFIELDSCONFIG_CALL: {
            auto buffer = serializeRecord(m_fieldsConfig);
            send(GETFIELDSCONFIG_RET, {remoteBuffer(buffer.get())});
            return;
        }
        case SESSIONID_CALL:
            send(SESSIONID_RET, {remoteInt(0), remoteInt(-1), remoteInt(0)});
            return;
        case CONFIGWAIT_CALL:
            send(CONFIGWAIT_RET, {remoteInt(0)});
            return;
        case GET_CLIENT_PLATFORM_CALL:
            sendClientPlatform();
            return;
        case KEYBOARD_CALL:
            send(KEYBOARD_RET, {remoteInt(keyboardRoutine(args.intValue(0), args.intValue(1)))});
            return;
        case MAINWINDOW_CALL:
            mainWindow(args);
            return;
        case SCREEN_CALL:
            screenCall(args);
            return;
        case SCREEN_OPEN_CALL:
            screenOpen(args);
            return;
        case LINPUT_CALL:
            lineInput(args);
            return;
        case FIELDS_CALL:
            fieldsInput(args);
            return;
        case SAVE_SCREEN_CALL:
            send(SAVE_SCREEN_RET, {remoteInt(m_screen.saveScreenNumber())});
            return;
        case FATALERROR_CALL:
            std::fprintf(stderr, "%s\n", blockText(args, 0).c_str());
            send(FATALERROR_RET, {remoteInt(0)});
            return;
        case MSGBOX_CALL:
            std::fprintf(stderr, "%s\n", blockText(args, 0).c_str());
            send(MSGBOX_RET, {remoteInt(1)});
            return;
        case LMMAINEXITTING_CALL:
            m_serverExiting = true;
            send(LMMAINEXITTING_RET, {});
            finish();
            loopFlags = 2;
            return;
        case VERIFY_MESSAGES_CALL:
            send(VERIFY_MESSAGES_RET, {});
            return;
        case MONITOR_COUNT_CALL:
            send(MONITOR_COUNT_RET, {remoteInt(1)});
            return;
        case FONT_SIZE_POSN_CALL:
            send(FONT_SIZE_POSN_RET, {remoteInt(0)});
            return;
        case SLUPDATE_ALL_ASYNC:
            statusLineAll(args);
            return;
        case SLUPDATE_PART_ASYNC:
            if (args.intValue(0) >= 0 && args.intValue(0) < StatusLineRecord::PART_COUNT)
                setStatusPart(args.intValue(0), blockText(args, 2));
            return;
        case SETFIELDSCONFIG_ASYNC: {
            FieldsConfig config;
            if (deserializeRecord(args.data(0), args.dataLength(0), config) == 0) m_fieldsConfig = config;
            return;
        }
        case SCREEN_CHAIN_ASYNC:
            m_screen.newChain(args.intValue(0));
            return;
        case SCREEN_SWITCH_ASYNC:
            m_screen.switchChain(args.intValue(0));
            return;
        case SCREEN_CLEAR_ASYNC:
            m_screen.clearChain(args.intValue(0));
            return;
        case RESTORE_SCREEN_ASYNC:
            m_screen.restoreScreenNumber(args.intValue(1));
            return;
        case DELETE_SCREEN_ASYNC:
            m_screen.deleteScreenNumber(args.intValue(0));
            return;
        case DEBUGGERKEY_ASYNC:
            // Enter and the break key also end a line input (lineInput).
            if (args.intValue(0) == KEY_ENTER) ++m_debuggerEnters;
            if (args.intValue(0) == KEY_EXIT_LOOP) ++m_debuggerBreaks;
            queueKey(args.intValue(0));
            return;
        default:
            break;
        }
        if (isCallId(id)) {
            std::fprintf(stderr, "scripted client: %s cannot be served here: answered as failed (4620)\n", messageName(id));
            sendEmptyReply(id);
        }
        // One-way messages without a visible effect on the character screen
        // (fonts, colours, menus, titles, start-up window) are only traced.
    }

    void sendClientPlatform() {
        std::string osName = "Linux", osVersion;
        std::ifstream release("/etc/os-release");
        std::string line;
        while (std::getline(release, line))
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                osName = line.substr(12);
                if (osName.size() >= 2 && osName.front() == '"' && osName.back() == '"')
                    osName = osName.substr(1, osName.size() - 2);
            }
        struct utsname names;
        if (uname(&names) == 0) osVersion = names.release;
        std::string platform = std::string(LM_PLATFORM_WORD) + " scripted client";
        send(GET_CLIENT_PLATFORM_RET,
             {remoteText(platform.c_str()), remoteText(osName.c_str()), remoteText(osVersion.c_str()),
              remoteText("64"), remoteText("Release"), remoteText("64"), remoteText(__DATE__),
              remoteText(m_hostRelease.empty() ? nullptr : m_hostRelease.c_str())});
    }

    void replyWindow(int32_t replyId, int32_t result, bool withResult, WindowCopy* window) {
        std::unique_ptr<SerializeBuffer> record;
        if (window) record = serializeRecord(window->channel);
        if (withResult)
            send(replyId, {remoteInt(result), remoteBuffer(record.get())});
        else
            send(replyId, {remoteBuffer(record.get())});
    }

    void mainWindow(const RemoteArgs& args) {
        int rows = args.intValue(2), columns = args.intValue(3);
        ScreenChain& chain = m_screen.current();
        if (rows >= 1 && rows <= MAX_SCREEN_SIDE && columns >= 1 && columns <= MAX_SCREEN_SIDE &&
            (rows != chain.rows || columns != chain.columns))
            chain.resize(rows, columns);
        WindowCopy* window = m_screen.receiveWindow(args.data(9), args.dataLength(9));
        replyWindow(MAINWINDOW_RET, 0, false, window);
    }

    void screenCall(const RemoteArgs& args) {
        WindowCopy* window = m_screen.receiveWindow(args.data(0), args.dataLength(0));
        int action = args.intValue(1);
        ScreenPosition position;
        if (args.hasData(2)) deserializeRecord(args.data(2), args.dataLength(2), position);
        std::string data = actionData(action, args, 5);
        int result = m_screen.doScreenAction(window, action, position.row, position.column, args.intValue(3),
                                             args.intValue(4), data, args.hasData(7));
        if (action == 2304) m_interrupted = true;  // the runtime is ending: keyboard waits report it
        replyWindow(SCREEN_RET, result, true, window);
        if (action == 1552 && window) m_screen.removeWindow(window->channel.ufnbr);
    }

    void screenOpen(const RemoteArgs& args) {
        WindowChannel channel;
        if (deserializeRecord(args.data(0), args.dataLength(0), channel) != 0) {
            send(SCREEN_OPEN_RET, {remoteNull()});
            return;
        }
        WindowCopy* window = m_screen.storeWindow(channel);
        std::string border = actionData(1536, args, 4);
        m_screen.doScreenAction(window, 1536, 0, 0, args.intValue(2), 0, border, args.hasData(3));
        replyWindow(SCREEN_OPEN_RET, 0, false, window);
    }

    // LINPUT_CALL: the next script line is typed into the field, then Enter.
    void lineInput(const RemoteArgs& args) {
        WindowCopy* window = m_screen.receiveWindow(args.data(0), args.dataLength(0));
        InputState state;
        if (args.hasData(1)) deserializeRecord(args.data(1), args.dataLength(1), state);
        int32_t requested = args.intValue(3);
        int32_t cursor = args.intValue(4);
        // The text buffer travels as a counted text: its count is the capacity.
        std::string buffer;
        if (args.hasData(5)) buffer = readBlockAsText(SerializeObject(args.data(5), args.dataLength(5)));
        int32_t capacity = int32_t(buffer.size());

        WindowChannel channel = window ? window->channel : WindowChannel();
        WindowArea area = m_screen.areaOf(channel);
        int32_t length = requested;
        if (length > area.rows * area.columns) length = area.rows * area.columns;
        if (length <= area.columns) length = area.columns;
        if (length >= capacity) length = capacity;
        int32_t count = 0;
        if (!m_keyGroups.empty() && m_keyGroups.front().atPrompt) releaseGroup();
        advanceKeys();
        std::string line;
        int32_t result = waitForLine(line);
        // A kind-2 field grows onto further rows while the user types.
        int32_t kind = args.intValue(2);
        if (kind == 2 && area.columns > 0) {
            int32_t typed = std::clamp(int32_t(line.size()) + std::clamp(cursor, 0, length), 0, area.rows * area.columns);
            int32_t grown = std::min((typed + area.columns - 1) / area.columns * area.columns, capacity);
            // The rows the field grows onto come in at the bottom: the window scrolls.
            for (int32_t row = length; row < grown && window; row += area.columns)
                m_screen.doScreenAction(window, 48, 0, 0, 0, 0, std::string(), false);
            if (grown > length) length = grown;
        }
        int startRow = area.rows - 1;
        for (int32_t rest = length; rest > area.columns; rest -= area.columns) --startRow;
        if (result == 0) {
            std::string field = buffer.substr(0, size_t(std::max(length, 0)));
            for (char& c : field)
                if (c == 0) c = ' ';
            size_t at = size_t(std::clamp(cursor, 0, std::max(length, 0)));
            for (size_t i = 0; i < line.size() && at + i < field.size(); ++i) field[at + i] = line[i];
            m_screen.writeField(channel, startRow, length, field);
            std::memcpy(buffer.data(), field.data(), field.size());
            count = length;
            if (window) window->channel.state = uint8_t((window->channel.state & 0x80) | 0);  // Enter: exit code 0
        }
        auto stateBuffer = serializeRecord(state);
        std::unique_ptr<SerializeBuffer> record;
        if (window) record = serializeRecord(window->channel);
        std::unique_ptr<SerializeBuffer> text;
        if (!buffer.empty()) text = newSerializeBufferFromText(buffer.data(), int32_t(buffer.size()));
        send(LINPUT_RET, {remoteInt(result), remoteBuffer(record.get()), remoteBuffer(stateBuffer.get()),
                          remoteBuffer(text.get()), remoteInt(count)});
    }

    // Waits for what ends a line input: a typed line (0, the line), the
    // debugger's Enter (0, nothing typed), the break key (9999), the
    // debugger's break key (10010) or the end of the input (10022).
    int32_t waitForLine(std::string& line) {
        line.clear();
        for (;;) {
            if (hasBreakKey()) return INPUT_BREAK;
            if (takeDebuggerKey(KEY_EXIT_LOOP, m_debuggerBreaks)) return INPUT_DEBUGGER_BREAK;
            if (takeDebuggerKey(KEY_ENTER, m_debuggerEnters)) return 0;
            int got = m_terminating ? -1 : m_lines.next(line);
            if (got > 0) return 0;
            if (got < 0) {
                line.clear();
                beginClosing();
                return INPUT_SHUTTING_DOWN;
            }
            waitForInput(m_lines.descriptor());
        }
    }

    // One wait for input on fd: through the runtime's wait, which serves
    // its links, or a short poll followed by the pending-events hook.
    void waitForInput(int fd) {
        if (m_hostWait) {
            m_hostWait(fd, INPUT_WAIT_MS);
            return;
        }
        struct pollfd ready = {fd, POLLIN, 0};
        ::poll(&ready, 1, INPUT_POLL_MS);
        if (m_pendingHook) m_pendingHook();
    }

    // Takes a key that the debugger sent (count of them still queued) out
    // of the keyboard buffer; false when none is left there.
    bool takeDebuggerKey(int32_t key, int& count) {
        if (count == 0) return false;
        auto it = std::find(m_keyboard.begin(), m_keyboard.end(), key);
        if (it == m_keyboard.end()) {
            count = 0;  // a keyboard read took it
            return false;
        }
        m_keyboard.erase(it);
        --count;
        return true;
    }

    // ---- FIELDS ----------------------------------------------------------------

    // One field of a FIELDS request: where it is, its format, and the value
    // bound to it (an operand and an element of it).
    struct Field {
        int row = 0, column = 0;  // 0-based in the window
        int length = 0, decimals = 0;
        char format = 'C';
        bool numeric = false;
        size_t operand = 0;
        int64_t element = 0;
    };

    // Reads one field specification ("[#window,]row,column,[width/]type[option]size[.decimals][,attributes]")
    // of the kinds this client shows (C, V, G, N, L); 0 or the error number.
    static int parseFieldSpec(const std::string& spec, Field& field) {
        std::vector<std::string> parts;
        std::stringstream split(spec);
        for (std::string part; std::getline(split, part, ',');) parts.push_back(trimBlanks(part));
        size_t at = !parts.empty() && !parts[0].empty() && parts[0][0] == '#' ? 1 : 0;  // the request's window
        if (parts.size() < at + 3) return 858;
        int row = std::atoi(parts[at].c_str()), column = std::atoi(parts[at + 1].c_str());
        if (row < 1 || row > 251) return 854;
        if (column < 1 || column > 251) return 857;
        field.row = row - 1, field.column = column - 1;
        std::string type = parts[at + 2];
        if (size_t slash = type.find('/'); slash != std::string::npos) type = trimBlanks(type.substr(slash + 1));
        if (type.empty()) return 861;
        field.format = char(std::toupper(static_cast<unsigned char>(type[0])));
        if (std::string("CVGNL").find(field.format) == std::string::npos)
            return std::string("PFD").find(field.format) == std::string::npos ? 861 : CLIENT_CALL_FAILED;
        size_t digits = type.find_first_of("0123456789");
        if (digits == std::string::npos) return 861;
        field.length = std::atoi(type.c_str() + digits);
        if (size_t point = type.find('.', digits); point != std::string::npos)
            field.decimals = std::atoi(type.c_str() + point + 1);
        field.numeric = field.format == 'N' || field.format == 'L';
        return field.length > 0 ? 0 : 861;
    }

    static std::string trimBlanks(const std::string& text) {
        size_t first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    }

    // The text a field shows for its value: strings left-aligned (58 when
    // longer, unless an overflow is tolerated), numbers right-aligned.
    static int fieldText(const Field& field, const ProgramValue& value, bool tolerateOverflow, std::string& text) {
        if (value.isString()) {
            text = value.strings[size_t(field.element)];
            if (int(text.size()) > field.length) {
                if (!tolerateOverflow) return 58;
                text.resize(size_t(field.length));
            }
            text.resize(size_t(field.length), ' ');
            return 0;
        }
        double number = value.numbers[size_t(field.element)];
        char formatted[64];
        if (field.format == 'N')
            std::snprintf(formatted, sizeof formatted, "%.*f", field.decimals, number);
        else
            std::snprintf(formatted, sizeof formatted, "%.15g", number);
        std::string digits = formatted;
        if (int(digits.size()) > field.length) return 726;
        text = std::string(size_t(field.length) - digits.size(), ' ') + digits;
        return 0;
    }

    // What the user typed into a field back into its value; 0 or the error number.
    static int takeFieldText(const Field& field, const std::string& typed, bool tolerateOverflow, ProgramValue& value) {
        if (value.isString()) {
            std::string text = typed;
            text.resize(size_t(field.length), ' ');
            if (field.format == 'V' || field.format == 'G') text = text.substr(0, text.find_last_not_of(' ') + 1);
            if (int(text.size()) > value.maxLength) {
                if (!tolerateOverflow) return 58;
                text.resize(size_t(value.maxLength));
            }
            value.strings[size_t(field.element)] = text;
            return 0;
        }
        std::string digits = trimBlanks(typed);
        char* end = nullptr;
        double number = digits.empty() ? 0 : std::strtod(digits.c_str(), &end);
        if (!digits.empty() && (end == nullptr || *end != '\0')) return 2;
        if (field.format == 'N') {
            double scale = std::pow(10.0, field.decimals);
            number = std::floor(number * scale + 0.50000001) / scale;
        }
        value.numbers[size_t(field.element)] = number;
        return 0;
    }

    // FIELDS_CALL: PRINT FIELDS shows the values in their fields; INPUT and
    // RINPUT FIELDS take the next script line as what the user typed: one
    // text per field, separated by "|" (a field without a text keeps what it
    // shows), and an optional last part "key N" for the key that ends the
    // input (Enter, 0, when none). Numbers must be readable (else error 2 on
    // that field); the values go back to the runtime.
    //
    // An "at fields" group of the key script comes first: its keys and
    // messages go out, and a result other than 0 is the reply, with nothing
    // shown or changed (a failure of the client).
    void fieldsInput(const RemoteArgs& args) {
        if (!m_keyGroups.empty() && m_keyGroups.front().atFields) {
            int32_t scripted = m_keyGroups.front().fieldsResult;
            releaseGroup();
            if (scripted != 0) {
                send(FIELDS_RET, {remoteInt(scripted), remoteNull(), remoteNull()});
                return;
            }
        }
        int32_t windowNumber = args.intValue(0), kind = args.intValue(1);
        InputState state;
        if (args.hasData(3)) deserializeRecord(args.data(3), args.dataLength(3), state);
        ProgramValue specs;
        SerializeArray operands;
        bool readable = args.hasData(4) && deserializeValue(args.data(4), args.dataLength(4), specs) == 0 &&
                        specs.isString() && args.hasData(7) &&
                        operands.readInPlace(args.data(7), args.dataLength(7)) == 0;
        std::vector<ProgramValue> values(size_t(operands.count()));
        std::vector<Field> fields;
        int32_t result = readable ? 0 : DAMAGED_MESSAGE;
        for (const std::string& text : specs.strings) {
            std::stringstream split(text);
            for (std::string spec; result == 0 && std::getline(split, spec, ';');) {
                if (trimBlanks(spec).empty()) continue;
                Field field;
                result = parseFieldSpec(spec, field);
                fields.push_back(field);
            }
        }
        // The values fill the fields in order, one element a field; a group
        // code n makes the next n arrays fill them in parallel.
        size_t next = 0;
        for (int32_t i = 0; result == 0 && i < operands.count(); ++i) {
            const SerializeObject& entry = operands.element(i);
            int group = 1;
            if (entry.m_length == 1) {
                group = entry.m_data[0];
                if (i + group >= operands.count()) result = DAMAGED_MESSAGE;
                ++i;
            }
            int64_t count = -1;
            for (int32_t g = i; result == 0 && g < i + group; ++g) {
                const SerializeObject& item = operands.element(g);
                if (deserializeValue(item.m_data, item.m_length, values[size_t(g)]) != 0) result = DAMAGED_MESSAGE;
                else if (count >= 0 && values[size_t(g)].elementCount() != count) result = 106;
                else count = values[size_t(g)].elementCount();
            }
            for (int64_t e = 0; result == 0 && e < count; ++e)
                for (int32_t g = i; result == 0 && g < i + group; ++g) {
                    if (next >= fields.size()) {
                        result = 852;
                        break;
                    }
                    Field& field = fields[next++];
                    field.operand = size_t(g), field.element = e;
                    if (field.numeric != !values[size_t(g)].isString())
                        result = field.numeric ? CLIENT_CALL_FAILED : 726;  // a string for a number: not served here
                }
            i += group - 1;
        }
        fields.resize(std::min(fields.size(), next));
        auto window = m_screen.current().windows.find(windowNumber);
        WindowChannel channel = window != m_screen.current().windows.end() ? window->second.channel : WindowChannel();
        bool tolerate = state.flagB != 0;
        for (size_t f = 0; result == 0 && (kind & 1) && f < fields.size(); ++f) {
            std::string text;
            result = fieldText(fields[f], values[fields[f].operand], tolerate, text);
            if (result == 0) m_screen.writeField(channel, fields[f].row, fields[f].length, text, fields[f].column);
        }
        state.CNT = int32_t(fields.size());
        bool changed = false;
        if (result == 0 && (kind & 2)) {
            changed = true;
            std::string line;
            advanceKeys();
            // The input ends as a line input does: with a typed line, or the
            // break key, the debugger's break or the end of the input.
            result = waitForLine(line);
            if (result == 0) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::vector<std::string> typed;
                std::stringstream split(line);
                for (std::string part; std::getline(split, part, '|');) typed.push_back(part);
                state.keyValue = 0;
                if (!typed.empty() && typed.back().rfind("key ", 0) == 0) {
                    state.keyValue = std::atoi(typed.back().c_str() + 4);
                    typed.pop_back();
                }
                for (size_t f = 0; result == 0 && f < fields.size(); ++f) {
                    const Field& field = fields[f];
                    std::string text = f < typed.size() && !typed[f].empty()
                                           ? typed[f]
                                           : m_screen.readField(channel, field.row, field.column, field.length);
                    result = takeFieldText(field, text, tolerate, values[field.operand]);
                    // The field shows the value as read back, or what was typed when it could not be read.
                    if (result == 0) result = fieldText(field, values[field.operand], true, text);
                    m_screen.writeField(channel, field.row, field.length, text, field.column);
                    state.CURFLD = int32_t(f + 1);
                    if (result != 0) {
                        state.cursorField = int32_t(f + 1);
                        state.errorFlag = 1;
                    }
                }
                state.inputFlags = 0;
            }
        }
        if (result != 0 && result != INPUT_SHUTTING_DOWN && result != INPUT_BREAK && result != INPUT_DEBUGGER_BREAK)
            std::fprintf(stderr, "scripted client: FIELDS answered with error %d\n", result);
        // Input gives every value back, changed or not, and the codes as they came.
        SerializeArray returned;
        if (changed) {
            returned.resize(operands.count());
            for (int32_t i = 0; i < operands.count(); ++i) {
                const SerializeObject& entry = operands.element(i);
                returned.setBuffer(i, entry.m_length == 1 ? std::make_unique<SerializeBuffer>(entry.m_data, 1)
                                                          : serializeValue(values[size_t(i)]));
            }
        }
        auto stateBuffer = serializeRecord(state);
        auto valuesBuffer = changed ? serializeToBuffer(returned) : nullptr;
        send(FIELDS_RET, {remoteInt(result), remoteBuffer(stateBuffer.get()), remoteBuffer(valuesBuffer.get())});
    }

    bool hasBreakKey() {
        for (std::deque<int32_t>* queue : {&m_typeAhead, &m_keyboard})
            for (auto it = queue->begin(); it != queue->end(); ++it)
                if (*it == KEY_BREAK) {
                    queue->erase(it);
                    return true;
                }
        return false;
    }

    void statusLineAll(const RemoteArgs& args) {
        StatusLineRecord record;
        if (deserializeRecord(args.data(0), args.dataLength(0), record) != 0) return;
        for (int part = 0; part < StatusLineRecord::PART_COUNT; ++part) {
            int width = StatusLineRecord::PART_WIDTHS[part];
            std::string text(record.texts + StatusLineRecord::partOffset(part), size_t(width));
            setStatusPart(part, text.substr(0, text.find('\0')));
        }
    }

    void initFieldsConfig() {
        setUserName("anonymous");
        // The screen defaults of a terminal that has just been initialised.
        for (int i : {4, 6, 7, 8, 9}) m_fieldsConfig.attributes[i].flags = 0x3007;
        m_fieldsConfig.attributes[5].flags = 0x3470;
        m_fieldsConfig.attributes[0].flags = 0x3008;
        m_fieldsConfig.attributes[1].flags = 0x3080;
        m_fieldsConfig.attributes[2].flags = 0x3001;
        m_fieldsConfig.values[2] = 89;  // "Y": colour
        m_fieldsConfig.values[18] = 2;
        m_fieldsConfig.values[19] = 0x0B0C;
        static const uint8_t box[8] = {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3};
        std::memcpy(m_fieldsConfig.setC, box, sizeof box);
    }

    std::string m_hostRelease;
    ClientExitCallback m_exitCallback;
    ClientHookFunction m_pendingHook;
    ClientHookFunction m_idleHook;
    std::unique_ptr<SocketPacket> m_pending;
    ScreenModel m_screen;
    FieldsConfig m_fieldsConfig;
    std::string m_statusParts[StatusLineRecord::PART_COUNT];
    std::deque<KeyGroup> m_keyGroups;
    std::deque<int32_t> m_keyboard;
    std::deque<int32_t> m_typeAhead;
    LineSource m_lines;
    HostWaitFunction m_hostWait = nullptr;
    int m_debuggerEnters = 0;  // Enter keys the debugger sent, still queued
    int m_debuggerBreaks = 0;  // break keys the debugger sent, still queued
    std::ofstream m_trace, m_status;
    int m_outputFd = -1;
    bool m_versionMatched = false;
    bool m_announced = false;
    bool m_interrupted = false;
    bool m_terminating = false;
    bool m_terminatingSent = false;
    bool m_serverExiting = false;
    bool m_finished = false;
};

std::unique_ptr<ScriptedClient> s_client;
ClientPacketCallback s_packetCallback = nullptr;

// Writes 1 into the host's unload flag when the library leaves memory.
struct VerifyUnload {
    ~VerifyUnload() {
        s_client.reset();
        if (s_unloadFlag) *s_unloadFlag = 1;
    }
    static uint8_t* s_unloadFlag;
};
uint8_t* VerifyUnload::s_unloadFlag = nullptr;
VerifyUnload s_verifyUnload;

}  // namespace
}  // namespace scripted

using scripted::s_client;

LM_EXPORT void initClient(uint8_t mode, const char* releaseText, const char*, const char*, const char*,
                          ClientLoaderCallback, ClientExitCallback exitCallback, ClientHookFunction pendingHook,
                          ClientHookFunction idleHook) {
    if (mode != CLIENT_MODE_IN_PROCESS) std::fprintf(stderr, "scripted client: only the in-process mode is served\n");
    s_client = std::make_unique<scripted::ScriptedClient>(releaseText, exitCallback, pendingHook, idleHook);
    s_client->packetCallback = scripted::s_packetCallback;
}

LM_EXPORT void initTransferFunctions(ClientPacketCallback callback) {
    scripted::s_packetCallback = callback;
    if (s_client) s_client->packetCallback = callback;
}

LM_EXPORT void transferMessage(const uint8_t* frame) {
    if (s_client && frame) s_client->setPending(frame);
}

LM_EXPORT int receiveMessage() { return s_client ? s_client->servePending() : 0; }

LM_EXPORT void processPendingEventsExport() {
    if (!s_client) return;
    s_client->pump();
    s_client->callHostHooks(false);
}

LM_EXPORT int processIdleEventsExport() {
    if (!s_client) return 0;
    s_client->pump();
    s_client->callHostHooks(true);
    return 0;
}

LM_EXPORT int connectToServer() {
    std::fprintf(stderr, "scripted client: connecting to a listener is not served; it runs inside the runtime\n");
    if (s_client) s_client->fatalExitClient(-1);
    std::exit(255);
}

LM_EXPORT int enterClientMainLoop() {
    if (!s_client) return 0;
    s_client->loopFlags = 0;
    while (s_client->loopFlags == 0) {
        usleep(100000);
        processIdleEventsExport();
    }
    if (s_client->loopFlags & 2) {
        if (s_client->loopFlags & 4) {
            s_client->sendTerminating();
        }
        s_client->fatalExitClient(0);
    }
    return s_client->loopFlags;
}

LM_EXPORT void exitClientMainLoop() {
    if (!s_client) return;
    s_client->loopFlags = 6;
    s_client->queueKey(scripted::KEY_EXIT_LOOP);
}

LM_EXPORT void* getUpdatedClient() { return nullptr; }

LM_EXPORT void startUpdatedVersion(int, const uint8_t*) {}

LM_EXPORT void setCommandLineArguments(int argc, char** argv) {
    if (s_client && argc == 3 && argv) {
        s_client->host = argv[1] ? argv[1] : "";
        s_client->label = argv[2] ? argv[2] : "";
    }
}

#ifndef LM_SCRIPTED_CLIENT_WITHOUT_PLUGIN_ARGUMENTS
LM_EXPORT void setPluginArguments(const void*, void* exitContext, uint8_t* unloadFlag) {
    scripted::VerifyUnload::s_unloadFlag = unloadFlag;
    if (s_client) s_client->exitContext = exitContext;
}
#endif

LM_EXPORT void setUserName(const char* name) {
    if (s_client) s_client->setUserName(name);
}

LM_EXPORT void setHostWaitFunction(scripted::HostWaitFunction wait) {
    if (s_client) s_client->setHostWait(wait);
}
