// The debugger link against a fake editor on a loopback socket: connecting,
// commands and their answers, force breaks, input-mode reports, DEBUG:
// channel data, break reports, log lines, disconnecting and malformed blocks.
#include "debug.h"

#include "capture_client.h"
#include "command.h"
#include "command_dispatch.h"
#include "compiler.h"
#include "statline.h"
#include "common.h"
#include "link_state.h"
#include "logger.h"
#include "qdfile.h"
#include "remote.h"
#include "run_harness.h"
#include "settings.h"
#include "sock.h"
#include "startup.h"
#include "stubs.h"
#include "temp_drive.h"
#include "testhooks.h"
#include "watch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Block {
    int32_t type = -1;
    std::string body;
    int32_t intAt(size_t i) const { return int32_t(readBigEndian32(reinterpret_cast<const uint8_t*>(body.data()) + i * 4)); }
};

std::string frame(int32_t type, const std::string& body) {
    std::string f(8, '\0');
    auto* p = reinterpret_cast<uint8_t*>(f.data());
    writeBigEndian32(p, uint32_t(8 + body.size()));
    writeBigEndian32(p + 4, uint32_t(type));
    return f + body;
}

std::string ints(std::initializer_list<int32_t> values) {
    std::string s;
    for (int32_t v : values) {
        uint8_t b[4];
        writeBigEndian32(b, uint32_t(v));
        s.append(reinterpret_cast<char*>(b), 4);
    }
    return s;
}

void noSleep(int) {}

// The editor's end: a blocking socket with bounded waits.
class FakeEditor {
public:
    int listener = -1;
    int socket = -1;
    int port = 0;

    FakeEditor() {
        listener = bindListeningSocket(0, htonl(INADDR_LOOPBACK));
        port = localPort(listener);
    }
    ~FakeEditor() {
        if (socket >= 0) ::close(socket);
        if (listener >= 0) ::close(listener);
    }
    bool accept() {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return false;
        socket = ::accept(listener, nullptr, nullptr);
        return socket >= 0;
    }
    void sendRaw(const std::string& bytes) const {
        ASSERT_EQ(::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void send(int32_t type, const std::string& body = "") const { sendRaw(frame(type, body)); }
    bool readable(int ms) const {
        pollfd p{socket, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }
    bool readExactly(char* buffer, size_t length) const {
        size_t got = 0;
        while (got < length) {
            if (!readable(5000)) return false;
            ssize_t n = ::recv(socket, buffer + got, length - got, 0);
            if (n <= 0) return false;
            got += size_t(n);
        }
        return true;
    }
    // The next block; type -1 when none arrives (or the runtime closed).
    Block read() const {
        Block b;
        char head[8];
        if (!readExactly(head, 8)) return b;
        int32_t length = int32_t(readBigEndian32(reinterpret_cast<uint8_t*>(head)));
        if (length < 8) return b;
        b.body.resize(size_t(length - 8));
        if (!readExactly(b.body.data(), b.body.size())) return b;
        b.type = int32_t(readBigEndian32(reinterpret_cast<uint8_t*>(head) + 4));
        return b;
    }
    // True when the runtime closed its end (after any blocks already sent).
    bool closedByRuntime() const {
        // An end with unread bytes in it is reset rather than closed.
        char c;
        return readable(2000) && ::recv(socket, &c, 1, MSG_PEEK) <= 0;
    }
};

class DebugLinkTest : public ::testing::Test {
protected:
    SavedLinkState savedLink;
    CommandModeHooks savedCommandHooks = g_commandHooks;
    StubHooks savedStubHooks = g_stubHooks;
    QdDeviceHooks savedDeviceHooks = g_qdDeviceHooks;
    WatchDebuggerHooks savedWatchHooks = g_watchDebuggerHooks;
    RunHooks savedRunHooks = g_runHooks;
    LogSettings savedLogSettings = g_logSettings;
    bool (*savedPoll)() = g_pollDebugSocket;
    FakeEditor editor;

    void SetUp() override {
        resetDebugLinkForTest();
        bindDebugLink();
        setPollDebugSocketHook(pollDebugSocket);
        setSleepHookForTest(noSleep);
        g_connectionState = 0;
        g_clientServerMode = false;
        g_stubSession.fieldsConfig.switches[33] = 0;
    }
    void TearDown() override {
        resetDebugLinkForTest();
        resetWatchStateForTest();
        setDebugMessageLogHook(nullptr);
        setPollDebugSocketHook(nullptr);
        setWakeDescriptorHook(nullptr);
        setSleepHookForTest(nullptr);
        g_commandHooks = savedCommandHooks;
        g_stubHooks = savedStubHooks;
        g_qdDeviceHooks = savedDeviceHooks;
        g_watchDebuggerHooks = savedWatchHooks;
        g_runHooks = savedRunHooks;
        g_logSettings = savedLogSettings;
        g_pollDebugSocket = savedPoll;
    }

    // DEBUG CONNECT to an editor, which takes the connection.
    static void connectTo(FakeEditor& to) {
        bool action = false;
        ASSERT_EQ(debugCommand(("CONNECT 127.0.0.1:" + std::to_string(to.port)).c_str(), &action), 0);
        ASSERT_TRUE(to.accept());
        ASSERT_TRUE(debuggerConnected());
    }
    void connect() { connectTo(editor); }
    // Sends a block and lets the runtime poll until it has answered (or a
    // short while has passed).
    void deliver(const std::string& bytes) {
        editor.sendRaw(bytes);
        for (int i = 0; i < 200 && debuggerConnected(); ++i) {
            pollDebugSocket();
            if (editor.readable(5)) break;
        }
    }
    void deliver(int32_t type, const std::string& body = "") { deliver(frame(type, body)); }
    int debug(const std::string& text) {
        bool action = false;
        return debugCommand(text.c_str(), &action);
    }
};

// ---------------------------------------------------------------------------
// Connecting and disconnecting

TEST_F(DebugLinkTest, ConnectTellsTheClientAndDisconnectSendsTerminate) {
    connect();
    EXPECT_EQ(g_stubSession.fieldsConfig.switches[33], 1);
    EXPECT_EQ(debug("DISCONNECT"), 0);
    EXPECT_FALSE(debuggerConnected());
    EXPECT_EQ(g_stubSession.fieldsConfig.switches[33], 0);
    EXPECT_EQ(editor.read().type, TERMINATE_CONNECTION);
    EXPECT_TRUE(editor.closedByRuntime());
}

TEST_F(DebugLinkTest, SubcommandErrors) {
    // A port where nothing listens: the editor's listener is closed first.
    int deadPort = editor.port;
    ::close(editor.listener);
    editor.listener = -1;
    struct Case {
        std::string text;
        int error;
    } cases[] = {
        {"CONNECT 127.0.0.1:" + std::to_string(deadPort), ERR_DEBUGGER_CONNECT},
        {"CONNECT 127.0.0.1:99999", ERR_DEBUGGER_HOST},
        {"CONNECT 127.0.0.1 extra", 1006},
        {"LISTEN 70000", ERR_DEBUGGER_PORT},
        {"LISTEN 80a", ERR_DEBUGGER_PORT},
        {"CONSOLE OFF", 1006},  // not connected
        {"STEP SIDEWAYS LINE", 1006},
        {"STEP INTO", 1006},
        {"FROBNICATE", 1006},
        {"", 1006},
        {"PROFILE NONSENSE", 1006},
        {"PROFILE STOP", 0},
        {"INTERNAL FORCE_VIOLATION_SERVER", 0},
        {"DISCONNECT", 0},  // nothing to close
        {"LOG", 1006},
        {"LOG COMMANDS", 1006},
        {"LOG OFF", 0},
        {"LOG \"unbalanced", 1003},
    };
    for (const Case& c : cases) EXPECT_EQ(debug(c.text), c.error) << c.text;
    EXPECT_FALSE(debuggerConnected());
}

TEST_F(DebugLinkTest, SecondConnectionIsRefusedWhileConnected) {
    connect();
    EXPECT_EQ(debug("CONNECT 127.0.0.1:" + std::to_string(editor.port)), ERR_DEBUGGER_CONNECTED);
    EXPECT_EQ(debug("LISTEN 1"), ERR_DEBUGGER_CONNECTED);
    EXPECT_EQ(debug("CONSOLE SIDEWAYS"), 1006);
    EXPECT_TRUE(debuggerConnected());
}

TEST_F(DebugLinkTest, ListenAcceptsTheEditorOnLoopback) {
    int port = editor.port;
    ::close(editor.listener);
    editor.listener = -1;
    int client = -1;
    std::thread dialer([&] {
        for (int i = 0; i < 500 && client < 0; ++i) {
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(uint16_t(port));
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
                client = s;
            } else {
                ::close(s);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
    EXPECT_EQ(debug("LISTEN " + std::to_string(port)), 0);
    dialer.join();
    ASSERT_GE(client, 0);
    editor.socket = client;
    EXPECT_TRUE(debuggerConnected());
    sendLineBreak(10, 2);
    Block b = editor.read();
    EXPECT_EQ(b.type, DEBUG_LINE_BREAK);
}

// A process of another user (nobody) that runs body with a pipe to signal
// on; null when this test process cannot change users.
struct Stranger {
    pid_t pid = -1;
    int signal = -1;
    template <class Body>
    bool start(Body body) {
        if (::geteuid() != 0) return false;
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            body(fds[1]);
            ::_exit(0);
        }
        ::close(fds[1]);
        signal = fds[0];
        return pid > 0;
    }
    // Waits until the stranger has signalled (its socket is ready).
    bool ready() const {
        pollfd p{signal, POLLIN, 0};
        char c;
        return ::poll(&p, 1, 5000) == 1 && ::read(signal, &c, 1) == 1;
    }
    ~Stranger() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (signal >= 0) ::close(signal);
    }
};

int dial(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return s;
    ::close(s);
    return -1;
}

TEST_F(DebugLinkTest, ListenDropsAnotherUsersConnectionAndWaitsOn) {
    int port = editor.port;
    ::close(editor.listener);
    editor.listener = -1;
    Stranger stranger;
    if (!stranger.start([port](int signal) {
            int s = -1;
            for (int i = 0; i < 500 && (s = dial(port)) < 0; ++i) ::usleep(10000);
            if (::write(signal, "x", 1) != 1) ::_exit(3);
            ::sleep(10);
        }))
        GTEST_SKIP() << "needs to run as root to act as another user";
    int own = -1;
    std::thread dialer([&] {
        if (!stranger.ready()) return;
        for (int i = 0; i < 500 && (own = dial(port)) < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_EQ(debug("LISTEN " + std::to_string(port)), 0);
    dialer.join();
    ASSERT_GE(own, 0);
    editor.socket = own;
    // The link is the own connection: it gets the blocks.
    sendLineBreak(30, 1);
    EXPECT_EQ(editor.read().type, DEBUG_LINE_BREAK);
}

TEST_F(DebugLinkTest, ConnectRefusesAnEditorOfAnotherUser) {
    int port = editor.port;
    ::close(editor.listener);
    editor.listener = -1;
    Stranger stranger;
    if (!stranger.start([port](int signal) {
            int l = bindListeningSocket(port, htonl(INADDR_LOOPBACK));
            if (l < 0 || ::write(signal, "x", 1) != 1) ::_exit(3);
            ::sleep(10);
        }))
        GTEST_SKIP() << "needs to run as root to act as another user";
    ASSERT_TRUE(stranger.ready());
    EXPECT_EQ(debug("CONNECT 127.0.0.1:" + std::to_string(port)), ERR_DEBUGGER_CONNECT);
    EXPECT_FALSE(debuggerConnected());
}

// ---------------------------------------------------------------------------
// Commands from the editor

TEST_F(DebugLinkTest, IssuedCommandsAreAnsweredAndTaken) {
    connect();
    struct Case {
        bool ready;
        std::string text;
        int result;
        bool pending;
    } cases[] = {
        {false, "LIST", ERR_DEBUGGER_NOT_READY, false},
        {true, "LIST", 0, true},
        {true, std::string(2000, 'A'), 0, true},
        {true, std::string(2001, 'A'), ERR_DEBUGGER_COMMAND_TOO_LONG, false},
        {true, "", 0, false},
    };
    for (const Case& c : cases) {
        std::string line;
        takeDebuggerCommand(line);  // clears ready and anything pending
        if (c.ready) {
            sendEnterInputMode(1, 0);
            EXPECT_EQ(editor.read().type, ENTER_INPUT_MODE);
        }
        deliver(ISSUE_COMMAND, c.text);
        Block b = editor.read();
        ASSERT_EQ(b.type, ISSUE_COMMAND_RESPONSE) << c.text.size();
        ASSERT_EQ(b.body.size(), 4u);
        EXPECT_EQ(b.intAt(0), c.result) << c.text.size();
        EXPECT_EQ(debuggerCommandPendingForTest(), c.pending) << c.text.size();
        g_stubSession.inputState.keyValue = 99;
        line = "typed";
        EXPECT_EQ(takeDebuggerCommand(line), c.pending);
        if (c.pending) {
            EXPECT_EQ(line, c.text);
            EXPECT_EQ(g_stubSession.inputState.keyValue, 0);
        } else {
            EXPECT_EQ(line, "typed");
        }
    }
}

TEST_F(DebugLinkTest, EnterInputModeCarriesStatusAndError) {
    connect();
    sendEnterInputMode(7, 1006);
    Block b = editor.read();
    ASSERT_EQ(b.type, ENTER_INPUT_MODE);
    ASSERT_EQ(b.body.size(), 8u);
    EXPECT_EQ(b.intAt(0), 7);
    EXPECT_EQ(b.intAt(1), 1006);
}

TEST_F(DebugLinkTest, HeldConsoleWaitsForTheDebuggersCommand) {
    connect();
    EXPECT_EQ(debug("console off"), 0);
    EXPECT_TRUE(debuggerConsoleHeldForTest());
    sendEnterInputMode(0, 0);
    editor.send(ISSUE_COMMAND, "RUN");
    EXPECT_FALSE(waitWhileDebuggerHolds());
    std::string line;
    EXPECT_TRUE(takeDebuggerCommand(line));
    EXPECT_EQ(line, "RUN");
    EXPECT_EQ(editor.read().type, ENTER_INPUT_MODE);
    EXPECT_EQ(editor.read().type, ISSUE_COMMAND_RESPONSE);
    EXPECT_EQ(debug("CONSOLE ON"), 0);
    EXPECT_FALSE(debuggerConsoleHeldForTest());
    // Without a hold the keyboard is read at once.
    EXPECT_TRUE(waitWhileDebuggerHolds());
}

TEST_F(DebugLinkTest, HeldConsoleIsReleasedWhenTheEditorGoes) {
    connect();
    EXPECT_EQ(debug("CONSOLE OFF"), 0);
    ::close(editor.socket);
    editor.socket = -1;
    EXPECT_TRUE(waitWhileDebuggerHolds());
    EXPECT_FALSE(debuggerConnected());
    EXPECT_FALSE(debuggerConsoleHeldForTest());
}

TEST_F(DebugLinkTest, ForceBreakGoesToTheClientOrWaitsForTheKeyboard) {
    connect();
    // With the client link up the break key is sent to the client.
    CaptureClient::attach();
    deliver(FORCE_BREAK);
    EXPECT_EQ(editor.read().type, FORCE_BREAK_RESPONSE);
    ASSERT_EQ(CaptureClient::count(DEBUGGERKEY_ASYNC), 1);
    EXPECT_EQ(CaptureClient::sent.back().args.intValue(0), DEBUGGER_KEY_BREAK);
    CaptureClient::detach();
    // While the client link reconnects, the next keyboard read gets it.
    g_connectionState = 1;
    deliver(FORCE_BREAK);
    EXPECT_EQ(editor.read().type, FORCE_BREAK_RESPONSE);
    EXPECT_EQ(keyboardCall(1, -1), DEBUGGER_KEY_BREAK);
    EXPECT_EQ(keyboardCall(1, -1), KEY_NONE);
}

TEST_F(DebugLinkTest, QueuedCommandEndsTheClientsLineInputWithEnter) {
    connect();
    CaptureClient::attach();
    sendEnterInputMode(0, 0);
    EXPECT_EQ(queueDebuggerCommand(4, "LIST"), 0);
    ASSERT_EQ(CaptureClient::count(DEBUGGERKEY_ASYNC), 1);
    EXPECT_EQ(CaptureClient::sent.back().args.intValue(0), DEBUGGER_KEY_ENTER);
    CaptureClient::detach();
}

// ---------------------------------------------------------------------------
// Blocks to the editor

TEST_F(DebugLinkTest, DebugChannelOutputIsBufferedAndFlushedInOrder) {
    connect();
    int handle = qdOpenFile("DEBUG:1", nullptr, 2, 0);
    ASSERT_EQ(handle, QD_DEBUG_HANDLE_FIRST + 1);
    std::string first(1500, 'a'), second(1000, 'b');
    EXPECT_EQ(qdWriteFile(handle, first.data(), int(first.size())), 1500);
    EXPECT_FALSE(editor.readable(50));  // held back
    EXPECT_EQ(qdWriteFile(handle, second.data(), int(second.size())), 1000);
    Block b = editor.read();
    ASSERT_EQ(b.type, DEBUGGER_FILE_DATA);
    EXPECT_EQ(b.intAt(0), 1);
    EXPECT_EQ(b.body.substr(4), first);
    // The next block pushes the buffered output out ahead of it.
    sendLineBreak(20, 1);
    b = editor.read();
    ASSERT_EQ(b.type, DEBUGGER_FILE_DATA);
    EXPECT_EQ(b.body.substr(4), second);
    b = editor.read();
    ASSERT_EQ(b.type, DEBUG_LINE_BREAK);
    EXPECT_EQ(b.intAt(0), 20);
    EXPECT_EQ(b.intAt(1), 1);
}

TEST_F(DebugLinkTest, ChannelChangeAndLongOutputFlush) {
    connect();
    bufferDebuggerFileData(3, 1001, "one");
    bufferDebuggerFileData(3, 1002, "two");  // another channel: "one" goes
    std::string big(2500, 'x');
    bufferDebuggerFileData(int(big.size()), 1002, big.data());  // "two", then big as it is
    struct Expected {
        int channel;
        std::string data;
    } expected[] = {{1, "one"}, {2, "two"}, {2, big}};
    for (const Expected& e : expected) {
        Block b = editor.read();
        ASSERT_EQ(b.type, DEBUGGER_FILE_DATA);
        EXPECT_EQ(b.intAt(0), e.channel);
        EXPECT_EQ(b.body.substr(4), e.data);
    }
    EXPECT_FALSE(editor.readable(50));
}

TEST_F(DebugLinkTest, ReportsCarryTheirValues) {
    connect();
    g_commandHooks.reportErrorColumn(12);
    g_runHooks.beginBreak();
    g_watchDebuggerHooks.variableBreak("A(1,2)");
    Block b = editor.read();
    EXPECT_EQ(b.type, SYNTAX_ERROR_INDENT);
    EXPECT_EQ(b.intAt(0), 12);
    b = editor.read();
    EXPECT_EQ(b.type, DEBUG_BEGIN_BREAK);
    EXPECT_TRUE(b.body.empty());
    b = editor.read();
    EXPECT_EQ(b.type, DEBUG_VARIABLE_BREAK);
    EXPECT_EQ(b.body, "A(1,2)");
}

TEST_F(DebugLinkTest, NothingIsSentWithoutADebugger) {
    sendLineBreak(1, 1);
    sendEnterInputMode(0, 0);
    bufferDebuggerFileData(3, 1001, "abc");
    EXPECT_EQ(sendDebugPacket(DEBUG_BEGIN_BREAK, nullptr, 0), 0);
    connect();
    sendLineBreak(5, 1);
    // Only the block sent after connecting arrives: nothing was kept.
    Block b = editor.read();
    EXPECT_EQ(b.type, DEBUG_LINE_BREAK);
    EXPECT_FALSE(editor.readable(50));
}

TEST_F(DebugLinkTest, BreakPointsAndWatchesReportToTheDebugger) {
    connect();
    RunHarness h;
    g_runHooks.checkBreakPoints = checkBreakPoints;
    ProgramControlBlock* p = h.program("MAIN", {"10 X=1", "20 X=2", "30 X=3"});
    int handle = -1;
    ASSERT_EQ(breakDisplayCommand("20", CMD_CODE_BREAK, &handle), 0);
    h.run(p);
    Block b = editor.read();
    ASSERT_EQ(b.type, DEBUG_LINE_BREAK);
    EXPECT_EQ(b.intAt(0), 20);
    EXPECT_EQ(b.intAt(1), 1);
    ProgramControlBlock* q = h.program("WATCH", {"10 Y=0", "20 Y=5", "30 Z=1"});
    t.curpcb = q;
    ASSERT_EQ(breakDisplayCommand("Y", CMD_CODE_BREAK, &handle), 0);
    h.run(q);
    b = editor.read();
    ASSERT_EQ(b.type, DEBUG_VARIABLE_BREAK);
    EXPECT_EQ(b.body, "Y");
    clearBreakDisplayTable();
}

// ---------------------------------------------------------------------------
// Command mode takes its lines from the debugger

int keyboardClosed(std::string&) { return 10022; }  // the client closes at once
int noScreen(UFCB*, int, float, float) { return 0; }

TEST_F(DebugLinkTest, CommandModeRunsTheDebuggersLinesAndReportsErrorColumns) {
    connect();
    ASSERT_EQ(debug("CONSOLE OFF"), 0);
    // Command mode as a session: the console is held, so every line comes
    // from the editor until it releases the console.
    CommandModeHooks hooks = g_commandHooks;
    resetCommandModeForTest();
    g_commandHooks = hooks;
    setConsoleIoForTest(keyboardClosed, noScreen);
    auto* pcb = new ProgramControlBlock();
    ASSERT_TRUE(allocatePCBTables(50, 100, pcb));
    ProgramControlBlock* savedProgram = t.curpcb;
    t.curpcb = pcb;
    CaptureClient::attach();
    g_runStatus = RUNSTAT_READY;
    g_actionCode = ACTION_COMMAND;
    std::vector<Block> seen;
    std::thread editorThread([&] {
        for (const char* line : {"10 PRINT 1", "20 PRINT (", "DEBUG CONSOLE ON"}) {
            Block b = editor.read();  // the prompt
            seen.push_back(b);
            if (b.type != ENTER_INPUT_MODE) return;
            editor.send(ISSUE_COMMAND, line);
            // The answer, and for the bad line its error column.
            seen.push_back(editor.read());
            if (line[1] == '0' && line[0] == '2') seen.push_back(editor.read());
        }
        seen.push_back(editor.read());  // the prompt after the console was released
    });
    commandMode();
    editorThread.join();
    CaptureClient::detach();
    setConsoleIoForTest(nullptr, nullptr);
    t.curpcb = savedProgram;
    LineTableEntry* entry = nullptr;
    EXPECT_GE(findProgramLine(10, pcb, &entry), 0);
    EXPECT_LT(findProgramLine(20, pcb, &entry), 0);
    delete pcb;
    resetCommandModeForTest();
    g_runStatus = RUNSTAT_INVALID;
    std::vector<int32_t> types;
    for (const Block& b : seen) types.push_back(b.type);
    EXPECT_EQ(types, (std::vector<int32_t>{ENTER_INPUT_MODE, ISSUE_COMMAND_RESPONSE, ENTER_INPUT_MODE,
                                           ISSUE_COMMAND_RESPONSE, SYNTAX_ERROR_INDENT, ENTER_INPUT_MODE,
                                           ISSUE_COMMAND_RESPONSE, ENTER_INPUT_MODE}));
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_GE(seen[4].intAt(0), 3);  // within "20 PRINT (", after the number
    EXPECT_LT(seen[4].intAt(0), 10);
    EXPECT_EQ(seen[5].intAt(0), RUNSTAT_ERROR);  // the prompt after the error shows it
    EXPECT_NE(seen[5].intAt(1), 0);
    EXPECT_FALSE(debuggerConsoleHeldForTest());
}

// ---------------------------------------------------------------------------
// DEBUG STEP

std::vector<std::string> s_goCalls;
std::vector<std::string> s_history;

TEST_F(DebugLinkTest, StepSetsTheStepModeOfAStoppedRunAndGoes) {
    SavedCommandTable savedTable;
    bindCommandHandler(CMD_GO, [](CommandCall& call) {
        s_goCalls.push_back(call.text);
        g_actionCode = ACTION_GO;
        return 1;
    });
    g_commandHooks.logCommandLine = [](const std::string& text, bool noLog) {
        if (!noLog) s_history.push_back(text);
    };
    struct Case {
        const char* text;
        int status;
        bool stopped;  // a program run is interrupted
        int breakMode;
        bool stepping;
    } cases[] = {
        {"STEP INTO CLAUSE", RUNSTAT_STEP, true, 1, true},
        {"step over clause", RUNSTAT_ERROR, true, 2, true},
        {"STEP INTO LINE", RUNSTAT_ATTN, true, 0, true},
        {"STEP OVER LINE", RUNSTAT_RUN, true, 8, true},
        {"STEP OVER LINE", RUNSTAT_READY, true, 0, false},
        // RUN left behind by a statement typed at the prompt: no position.
        {"STEP OVER LINE", RUNSTAT_RUN, false, 0, false},
        {"STEP INTO CLAUSE", RUNSTAT_ERROR, false, 0, false},
    };
    InterruptedRun run;
    run.lineIndex = 0;
    run.lineNumber = 10;
    for (const Case& c : cases) {
        s_goCalls.clear();
        s_history.clear();
        setLastFlowInterrupt(c.stopped ? &run : nullptr);
        g_runStatus = c.status;
        g_actionCode = ACTION_COMMAND;
        t.breakMode = 99;
        g_runSettings.stepping = !c.stepping;
        bool action = false;
        EXPECT_EQ(debugCommand(c.text, &action), 0) << c.text;
        EXPECT_TRUE(action) << c.text;
        EXPECT_EQ(t.breakMode, c.breakMode) << c.text;
        EXPECT_EQ(g_runSettings.stepping, c.stepping) << c.text;
        EXPECT_EQ(g_runStatus, c.stepping ? int(RUNSTAT_STEP) : c.status) << c.text;
        EXPECT_EQ(s_goCalls.size(), 1u) << c.text;
        ASSERT_EQ(s_history.size(), 1u) << c.text;
        EXPECT_EQ(s_history[0], std::string("DEBUG ") + c.text);
    }
    setLastFlowInterrupt(nullptr);
    g_runStatus = RUNSTAT_INVALID;
    g_actionCode = ACTION_COMMAND;
    g_runSettings.stepping = false;
    t.breakMode = 0;
}

// ---------------------------------------------------------------------------
// Log lines

TEST_F(DebugLinkTest, LogLinesPassTheDebuggerLogLevel) {
    connect();
    struct Case {
        int debugLevel;
        int level;
        bool sent;
    } cases[] = {{5, 2, true}, {5, 5, true}, {5, 6, false}, {-1, getLogLevel(), true}, {-1, getLogLevel() + 1, false},
                 {13, 14, false}};
    for (const Case& c : cases) {
        g_logSettings.debugLogLevel = c.debugLevel;
        logMessage(c.level, "line at %i", c.level);
        if (!c.sent) {
            EXPECT_FALSE(editor.readable(50)) << c.debugLevel << " " << c.level;
            continue;
        }
        Block b = editor.read();
        ASSERT_EQ(b.type, DEBUG_MESSAGE_LOG);
        EXPECT_EQ(b.intAt(0), 1);
        EXPECT_EQ(b.intAt(1), c.level);
        EXPECT_EQ(b.body.substr(8), "line at " + std::to_string(c.level));
    }
    // Another thread's lines are not sent on the interpreter's socket.
    g_logSettings.debugLogLevel = 10;
    std::thread([] { logMessage(1, "from elsewhere"); }).join();
    EXPECT_FALSE(editor.readable(50));
}

// ---------------------------------------------------------------------------
// Malformed and ending blocks

TEST_F(DebugLinkTest, MalformedBlocksCloseTheLink) {
    struct Case {
        const char* what;
        std::string bytes;
        bool terminateSent;
    } cases[] = {
        {"unknown type", frame(55, ""), true},
        {"length below the header", ints({7, 1}), true},
        {"huge length", ints({0x7FFFFFFF, 2}), true},
        {"editor terminates", frame(TERMINATE_CONNECTION, ""), false},
    };
    for (const Case& c : cases) {
        resetDebugLinkForTest();
        FakeEditor fresh;
        connectTo(fresh);
        fresh.sendRaw(c.bytes);
        for (int i = 0; i < 200 && debuggerConnected(); ++i) {
            pollDebugSocket();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(debuggerConnected()) << c.what;
        if (c.terminateSent) {
            EXPECT_EQ(fresh.read().type, TERMINATE_CONNECTION) << c.what;
        }
        EXPECT_TRUE(fresh.closedByRuntime()) << c.what;
    }
}

TEST_F(DebugLinkTest, TruncatedBlockClosesTheLink) {
    connect();
    editor.sendRaw(frame(ISSUE_COMMAND, "LIST").substr(0, 9));
    ::shutdown(editor.socket, SHUT_WR);
    for (int i = 0; i < 200 && debuggerConnected(); ++i) {
        pollDebugSocket();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(debuggerConnected());
}

// ---------------------------------------------------------------------------
// The debugger log and the internal words

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(DebugLinkTest, DebuggerLogKeepsProtocolLinesOrCommandsOnly) {
    struct Case {
        const char* option;
        std::string expected;
    } cases[] = {
        {"", "DEBUGGER - ISSUE_COMMAND length=4\nLIST\nLM - ISSUE_COMMAND_RESPONSE result=0\n"},
        {"COMMANDS ", "LIST\n"},
    };
    TempDrive drive;
    drive.setUp();
    std::string path = drive.root + "/debug.log";
    for (const Case& c : cases) {
        resetDebugLinkForTest();
        FakeEditor fresh;
        connectTo(fresh);
        ASSERT_EQ(debug(std::string("LOG ") + c.option + ":" + path), 0);
        sendEnterInputMode(0, 0);
        fresh.read();
        fresh.send(ISSUE_COMMAND, "LIST");
        for (int i = 0; i < 200 && !fresh.readable(5); ++i) pollDebugSocket();
        EXPECT_EQ(debug("LOG OFF"), 0);
        std::string log = readFile(path);
        // Only the lines from the command on are compared.
        size_t at = log.find(c.option[0] ? "LIST" : "DEBUGGER - ISSUE_COMMAND");
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.substr(at), c.expected);
    }
    drive.tearDown();
}

TEST_F(DebugLinkTest, InternalWordsReachTheClientAndTheTrace) {
    // The traffic trace that LOG_MESSAGES starts goes into a scratch folder.
    TempDrive traces;
    traces.setUp();
    testSetTraceFolder(traces.root);
    CaptureClient::attach();
    EXPECT_EQ(debug("INTERNAL log_messages"), 0);
    EXPECT_EQ(g_traceLevel, 3);
    EXPECT_EQ(debug("INTERNAL FORCE_VIOLATION_CLIENT"), 0);
    EXPECT_EQ(debug("INTERNAL NO_SUCH_WORD"), 0);
    std::vector<int32_t> ids = CaptureClient::ids();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], LOG_MESSAGES_ASYNC);
    EXPECT_EQ(CaptureClient::sent[0].args.intValue(0), 3);
    EXPECT_EQ(ids[1], FORCE_VIOLATION_CLIENT_ASYNC);
    CaptureClient::detach();
    g_traceLevel = 0;
    std::ifstream trace(traces.root + "/cs-send.dat");
    EXPECT_TRUE(trace.good());
    testSetTraceFolder("");
    traces.tearDown();
}

TEST_F(DebugLinkTest, MessageStatisticsGoToAFile) {
    TempDrive drive;
    drive.setUp();
    std::string path = drive.root + "/messages.txt";
    EXPECT_EQ(debug("INTERNAL MESSAGES >:" + path), 0);
    EXPECT_EQ(readFile(path).rfind("server sent calls", 0), 0u);
    drive.tearDown();
}

}  // namespace
