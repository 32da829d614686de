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
//   break       the break key (1)
//   key N       a key code in decimal
//   text ABC    the characters one by one
//
// Every call gets a well-formed reply of its reply shape; calls the model
// does not serve are logged and answered with zeros and absent values, so
// the runtime never waits for an answer that does not come.
#include "screen_model.h"

#include "common.h"
#include "lmclient_host.h"
#include "msgids.h"
#include "remote.h"
#include "serialize.h"
#include "version.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#define LM_EXPORT extern "C" __attribute__((visibility("default")))

namespace scripted {
namespace {

constexpr int32_t KEY_BREAK = 1;
constexpr int32_t KEY_EXIT_LOOP = 4097;
constexpr int32_t KEY_TIMEOUT = 0x6500;
constexpr int32_t KEY_NONE = -1;
constexpr int32_t KEY_SHUTTING_DOWN = -2;
constexpr int32_t INPUT_SHUTTING_DOWN = 10022;  // "shutting down the client"
constexpr int32_t INPUT_BREAK = 9999;
constexpr size_t TYPE_AHEAD_LIMIT = 128;

struct KeyGroup {
    int64_t afterPolls = 0;
    std::vector<int32_t> keys;
};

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
        std::string input = environmentText("LMSESSION_INPUT");
        if (!input.empty()) {
            m_inputFile.open(input);
            m_input = &m_inputFile;
        } else {
            m_input = &std::cin;
        }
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

    // A reply of the shape the runtime expects, with zeros and absent values.
    void sendEmptyReply(int32_t callId) {
        int32_t replyId = 20000 - callId;
        const char* shape = messageInfo(replyId).received;
        std::vector<RemoteArg> args;
        for (const char* k = shape ? shape : ""; *k; ++k) {
            if (*k == '|') continue;
            args.push_back(*k == 'b' ? remoteNull() : remoteInt(0));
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
            if (word == "after") {
                if (!group.keys.empty() || group.afterPolls != 0) m_keyGroups.push_back(group);
                group = KeyGroup();
                words >> group.afterPolls;
            } else if (word == "break") {
                group.keys.push_back(KEY_BREAK);
            } else if (word == "key") {
                int32_t key = 0;
                if (words >> key) group.keys.push_back(key);
            } else if (word == "text") {
                std::string rest;
                std::getline(words, rest);
                if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
                for (unsigned char c : rest) group.keys.push_back(c);
            } else {
                std::fprintf(stderr, "scripted client: unknown key script entry %s\n", word.c_str());
            }
        }
        if (!group.keys.empty() || group.afterPolls != 0) m_keyGroups.push_back(group);
    }

    void releaseGroup() {
        KeyGroup group = m_keyGroups.front();
        m_keyGroups.pop_front();
        for (int32_t key : group.keys) m_keyboard.push_back(key);
    }

    void advanceKeys() {
        while (!m_keyGroups.empty()) {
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
            while (key == KEY_NONE && !m_keyGroups.empty()) {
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
            queueKey(args.intValue(0));
            return;
        default:
            break;
        }
        if (isCallId(id)) {
            std::fprintf(stderr, "scripted client: %s answered with an empty reply\n", messageName(id));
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
        int32_t result = 0, count = 0;
        advanceKeys();
        std::string line;
        if (hasBreakKey()) {
            result = INPUT_BREAK;
        } else if (m_terminating || !std::getline(*m_input, line)) {
            beginClosing();
            result = INPUT_SHUTTING_DOWN;
        } else {
            if (!line.empty() && line.back() == '\r') line.pop_back();
        }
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
    std::istream* m_input = nullptr;
    std::ifstream m_inputFile;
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
