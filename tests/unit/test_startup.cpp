// Start-up, main loop and exit: the command line, the CLIENT_SERVER: argument
// and the forwarded password pipe, the client-library names, the built-in
// command step, work files, run stacks, and whole sessions against a scripted
// client (in-process, and over TLS on a socket pair with lmserver itself).
#include "startup.h"
#include "numtext.h"
#include "dates.h"
#include "run.h"

#include "remote.h"
#include "testhooks.h"
#include "tls_test_support.h"
#include "utils.h"
#include "version.h"
#include "wire_client.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <csignal>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

ServerArguments parse(std::vector<const char*> words, int initialStep = 0) {
    words.insert(words.begin(), "lmserver");
    ServerArguments args;
    args.wsidStep = initialStep;
    parseArgumentList(int(words.size()), words.data(), args);
    return args;
}

struct ArgumentCase {
    std::vector<const char*> words;
    int wsid, step;
    const char* configFile;
    const char* command;
};

TEST(StartupArguments, CommandLineForms) {
    const ArgumentCase cases[] = {
        {{"-12", "-myconf.sys", "LOAD", "INVOICE"}, 12, 0, "myconf.sys", "LOAD INVOICE "},
        {{"-5+1"}, 5, 1, "", ""},
        {{"-5+"}, 5, 1, "", ""},
        {{"-0"}, -1, 0, "0", ""},
        {{"-1000"}, -1, 0, "1000", ""},
        {{"-5x"}, -1, 0, "5x", ""},
        {{"-5,"}, 5, 0, "", ""},
        {{"-5+2000"}, 5, 1, "", ""},
        {{"+3", "-5+2"}, -1, 3, "5+2", ""},
        {{"-5CLEAR"}, 5, 0, "", ""},
        {{"-M12", "-sh", "RUN"}, -1, 0, "", "RUN "},
        {{"-M"}, -1, 0, "M", ""},
        {{"  ", "RUN", "X"}, -1, 0, "", "RUN X "},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.words.front());
        ServerArguments a = parse(c.words);
        EXPECT_EQ(a.requestedWsid, c.wsid);
        EXPECT_EQ(a.wsidStep, c.step);
        EXPECT_EQ(a.configFile, c.configFile);
        EXPECT_EQ(a.firstCommand, c.command);
    }
}

TEST(StartupArguments, LoginNameFromEitherForm) {
    ServerArguments a = parse({"-@alice"});
    EXPECT_TRUE(a.hasLoginName);
    EXPECT_EQ(a.loginName, "alice");
    a = parse({"@bob", "RUN"});
    EXPECT_EQ(a.loginName, "bob");
    EXPECT_EQ(a.firstCommand, "RUN ");
    EXPECT_FALSE(parse({"RUN"}).hasLoginName);
}

TEST(StartupArguments, StepAlreadySetKeepsPlusInName) {
    ServerArguments a = parse({"-7+4"}, 2);
    EXPECT_EQ(a.wsidStep, 2);
    EXPECT_EQ(a.configFile, "7+4");
}

TEST(StartupArguments, ClientServerDetectionNeedsTwoArguments) {
    const char* one[] = {"CLIENT_SERVER:5"};
    const char* two[] = {"lmserver", "CLIENT_SERVER:5"};
    const char* lower[] = {"lmserver", "client_server:5"};
    EXPECT_FALSE(isClientServerCommandLine(1, one));
    EXPECT_TRUE(isClientServerCommandLine(2, two));
    EXPECT_FALSE(isClientServerCommandLine(2, lower));
}

struct ClientServerCase {
    const char* text;
    int result, socket, port, pipe;
    bool badPassword;
};

TEST(StartupArguments, ClientServerArgument) {
    const ClientServerCase cases[] = {
        {"CLIENT_SERVER:1a", 0, 0x1a, 8555, -1, false},
        {"CLIENT_SERVER:1a:2163", 0, 0x1a, 0x2163, -1, false},
        {"CLIENT_SERVER:1a:2163:NO_DB_PASSWORD", 0, 0x1a, 0x2163, -1, false},
        {"CLIENT_SERVER:1a:2163:FDb", 0, 0x1a, 0x2163, 0xb, false},
        {"CLIENT_SERVER:1a:2163:A1B2C3", 0, 0x1a, 0x2163, -1, true},
        {"CLIENT_SERVER:1a:2163:FDzz", 0, 0x1a, 0x2163, -1, true},
        {"CLIENT_SERVER:0", -1, 0, 8555, -1, false},
        {"CLIENT_SERVER:", -1, 0, 8555, -1, false},
        {"CLIENT_SERVER:xyz", -1, 0, 8555, -1, false},
        {"CLIENT_SERVER:123456789", -1, 0, 8555, -1, false},
    };
    for (const ClientServerCase& c : cases) {
        SCOPED_TRACE(c.text);
        ClientServerArgument a;
        ASSERT_EQ(parseClientServerArgument(c.text, a), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(a.socket, c.socket);
        EXPECT_EQ(a.listenerPort, c.port);
        EXPECT_EQ(a.passwordPipe, c.pipe);
        EXPECT_EQ(a.badPasswordField, c.badPassword);
    }
}

TEST(StartupArguments, ForwardedPasswordThroughPipe) {
    struct Case {
        std::string text;
        int error;
        std::string decoded;
    } cases[] = {{"41420a\n", 0, std::string("AB\n")}, {"414", 410, ""}, {"4G", 410, ""}, {"", 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::write(fds[1], c.text.data(), c.text.size()), ssize_t(c.text.size()));
        ::close(fds[1]);
        bstring* password = nullptr;
        EXPECT_EQ(readForwardedPassword(fds[0], &password), c.error);
        EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);  // the pipe is closed on every path
        if (c.error == 0) {
            ASSERT_NE(password, nullptr);
            EXPECT_EQ(std::string(password->text(), size_t(password->length)), c.decoded);
        }
        std::free(password);
    }
}

TEST(StartupClientLibrary, FileNameFromClientTextsIsChecked) {
    std::string name;
    ASSERT_TRUE(clientLibraryFileName("Release", "Linux64", "gui", name));
    EXPECT_EQ(name, "lmclientdll" LM_VERSION_TAG "-Linux64-Release-gui.so");
    ASSERT_TRUE(clientLibraryFileName("Release", "x64", "gui", name));
    EXPECT_EQ(name, "lmclientdll" LM_VERSION_TAG "-x64-Release-gui.dll");
    for (const char* bad : {"../x", "a/b", "", "..", "a b", "a\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(clientLibraryFileName(bad, "Linux64", "gui", name));
        EXPECT_FALSE(clientLibraryFileName("Release", bad, "gui", name));
        EXPECT_FALSE(clientLibraryFileName("Release", "Linux64", bad, name));
    }
}

TEST(StartupRunStacks, AllocatedFilledAndFreed) {
    setClockOffset(55);
    std::strcpy(g_dateSettings.defaultFormat, "M/D/Y");
    g_numberSettings.picCurrency = '#';
    auto savedLineInUseHook = g_lineInUseHook;  // the stacks bind it
    ASSERT_EQ(allocateRunStacks(), 1);
    EXPECT_EQ(getClockOffset(), 0);
    EXPECT_EQ(g_stacks.flowEnd - g_stacks.flowBase, 100);
    EXPECT_EQ(g_stacks.rpnEnd - g_stacks.rpnAlloc, 1000);
    EXPECT_EQ(g_stacks.forEnd - g_stacks.forAlloc, 100);
    EXPECT_EQ(g_stacks.workEnd - g_stacks.workAlloc, 500000);
    EXPECT_EQ(g_stacks.workAlloc[0], 0xCC);
    EXPECT_EQ(g_stacks.workEnd[-2], 0xCC);
    EXPECT_STREQ(g_dateSettings.defaultFormat, "Y/M/D");
    EXPECT_EQ(g_numberSettings.picCurrency, '$');
    freeRunStacks();
    g_lineInUseHook = savedLineInUseHook;
    EXPECT_EQ(g_stacks.flowBase, nullptr);
}

TEST(StartupWorkFiles, OnlyTheSessionsConsecutiveFilesAreDeleted) {
    fs::path folder = fs::temp_directory_path() / ("lmwork" + std::to_string(::getpid()));
    fs::create_directories(folder);
    g_workPath = folder.string() + "/";
    setSessionWsid(12, 3);
    for (const char* name : {"w123.1.wrk", "w123.2.wrk", "w123.4.wrk", "w124.1.wrk", "w123.1.tmp"})
        std::ofstream(folder / name) << "x";
    deleteWorkFiles();
    EXPECT_FALSE(fs::exists(folder / "w123.1.wrk"));
    EXPECT_FALSE(fs::exists(folder / "w123.2.wrk"));
    EXPECT_TRUE(fs::exists(folder / "w123.4.wrk"));  // after the first missing number
    EXPECT_TRUE(fs::exists(folder / "w124.1.wrk"));  // another session's
    EXPECT_TRUE(fs::exists(folder / "w123.1.tmp"));
    fs::remove_all(folder);
    g_workPath.clear();
    setSessionWsid(0, 0);
}

// ---------------------------------------------------------------------------
// Whole sessions against a scripted client

WireClient* s_localClient = nullptr;
std::string s_traceFile;

void writeTrace() {
    std::ofstream out(s_traceFile);
    for (int32_t id : s_localClient->received) out << id << "\n";
    out << "fatal:" << s_localClient->fatalText << "\n";
}

void localTransfer(const uint8_t* frame) {
    SocketPacket packet;
    int32_t length = int32_t(readBigEndian32(frame));
    packet.allocatePacketBuffer(length);
    std::memcpy(packet.data(), frame, size_t(length));
    auto reply = s_localClient->take(packet);
    writeTrace();
    if (reply) receiveFromLocalClient(reply->data());
}
int localReceive() { return 0; }
int loadWireClient() {
    useLocalClientTransport(localTransfer, localReceive);
    return 0;
}

std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string idText(int32_t id) { return std::to_string(id); }

class StartupSession : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The same folder in the death test's child, which runs this again.
        folder = fs::temp_directory_path() /
                 (std::string("lmsession_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        s_traceFile = (folder / "trace").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs a stand-alone session in this (child) process.
    [[noreturn]] void runLocal(std::vector<const char*> words, const char* clientRelease,
                               std::vector<std::pair<int32_t, std::string>> typed = {}) {
        static WireClient client;
        client.release = clientRelease;
        client.typed = std::move(typed);
        s_localClient = &client;
        fs::current_path(folder);
        bindFatalPath();
        initProcessPaths();
        testSetLocalClientLoader(loadWireClient);
        bindCommandMode();
        words.insert(words.begin(), "lmserver");
        std::exit(lmEntryPoint(const_cast<char**>(words.data()), int(words.size())) & 255);
    }
    fs::path folder;
};

TEST_F(StartupSession, SystemSevenExitsSevenAfterTheStartupMessagesInOrder) {
    for (const char* name : {"w8721.1.wrk", "w8721.2.wrk", "w8722.1.wrk"}) std::ofstream(folder / name) << "x";
    EXPECT_EXIT(runLocal({"-872", "SYSTEM", "7"}, LM_RELEASE_TEXT), ::testing::ExitedWithCode(7), "");
    std::vector<std::string> expected;
    for (int32_t id : {CHECK_VERSION_CALL, TERM_INIT_ASYNC, INIT_CONFIG_GUI_CALL, SCREEN_CHAIN_ASYNC, SCREEN_CALL,
                       KEYBOARD_CALL, GETFIELDSCONFIG_CALL, SLUPDATE_ALL_ASYNC, MAKE_SYNC_PATH_CALL, SETFIELDSCONFIG_ASYNC,
                       SESSIONID_CALL,
                       SETFIELDSCONFIG_ASYNC, CONFIGWAIT_CALL, GETFIELDSCONFIG_CALL, MAINWINDOW_CALL, SCREEN_CALL,
                       SLUPDATE_PART_ASYNC, SLUPDATE_PART_ASYNC, SLUPDATE_ALL_ASYNC, GET_CLIENT_PLATFORM_CALL,
                       SCREEN_CALL, LMMAINEXITTING_CALL})
        expected.push_back(idText(id));
    expected.push_back("fatal:");
    EXPECT_EQ(readLines(folder / "trace"), expected);
    // The session's work files went; another session's stayed.
    EXPECT_FALSE(fs::exists(folder / "w8721.1.wrk"));
    EXPECT_FALSE(fs::exists(folder / "w8721.2.wrk"));
    EXPECT_TRUE(fs::exists(folder / "w8722.1.wrk"));
}

// The built-in command step reads typed lines: input the user abandoned is
// asked again, other commands are passed over, SYSTEM ends the session.
TEST_F(StartupSession, TypedLinesReachTheCommandStep) {
    EXPECT_EXIT(runLocal({"-876"}, LM_RELEASE_TEXT, {{9999, ""}, {10010, ""}, {0, "LIST  "}, {0, "SYSTEM 5  "}}),
                ::testing::ExitedWithCode(5), "");
    std::vector<std::string> lines = readLines(folder / "trace");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), idText(LINPUT_CALL)), 4);
    // Input that ends (the client shutting down) ends the session.
    EXPECT_EXIT(runLocal({"-877"}, LM_RELEASE_TEXT), ::testing::ExitedWithCode(0), "");
    lines = readLines(folder / "trace");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), idText(LINPUT_CALL)), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), idText(LMMAINEXITTING_CALL)), 1);
}

TEST_F(StartupSession, VersionMismatchStandAloneIsFatal) {
    EXPECT_EXIT(runLocal({"-873", "SYSTEM", "7"}, "Release 9.9Z"), ::testing::ExitedWithCode(255),
                "Client-Server dll version mismatch.");
    std::vector<std::string> lines = readLines(folder / "trace");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], idText(CHECK_VERSION_CALL));
    EXPECT_EQ(lines[1], idText(GET_PLATFORM_CONFIG_CALL));
    EXPECT_EQ(lines[2], idText(FATALERROR_CALL));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), idText(LMMAINEXITTING_CALL)), 1);
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    EXPECT_NE(all.find("fatal:Client-Server dll version mismatch.\nClient version Release 9.9Z\nServer version " LM_RELEASE_TEXT),
              std::string::npos);
}

#ifdef LM_TEST_HOOKS
TEST_F(StartupSession, ForcedCrashTakesTheCrashPath) {
    auto crash = [this] {
        fs::current_path(folder);
        bindFatalPath();
        installCrashHandlers();
        // A store into a page without access: a real fault, not undefined behaviour.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    };
    EXPECT_EXIT(crash(), ::testing::ExitedWithCode(255), "c0000005");
}
#endif

// lmserver itself in client/server mode, its TLS end on a socket pair.
TEST_F(StartupSession, ClientServerRuntimeReachesVersionCheckAndEnds) {
    fs::path server = fs::read_symlink("/proc/self/exe").parent_path() / "lmserver";
    ASSERT_TRUE(fs::exists(server));
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const TestCertificates& certs = testCertificates();
    char argument[64];
    std::snprintf(argument, sizeof argument, "CLIENT_SERVER:%x:2163:NO_DB_PASSWORD", fds[1]);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("LM_SERVER_CERTIFICATE", certs.certificate.c_str(), 1);
        ::setenv("LM_SERVER_PRIVATE_KEY", certs.key.c_str(), 1);
        if (::chdir(folder.c_str()) != 0) ::_exit(120);
        ::execl(server.c_str(), "lmserver", "-874", "SYSTEM", "9", argument, static_cast<char*>(nullptr));
        ::_exit(121);
    }
    ::close(fds[1]);
    // A runtime that ends early must fail the test, not kill it by SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    TlsPeer peer;
    ASSERT_TRUE(peer.start(fds[0], true));
    WireClient client;
    for (;;) {
        auto frame = peer.readFrame();
        if (!frame) break;
        auto reply = client.take(*frame);
        if (reply) {
            ASSERT_TRUE(peer.writeFrame(*reply));
        }
        if (frame->getMessageId() == LMMAINEXITTING_CALL) break;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9);
    // The reconnect id goes first, right after the handshake.
    ASSERT_GE(client.received.size(), 2u);
    EXPECT_EQ(client.received[0], SET_RECONNECT_ID_CALL);
    EXPECT_EQ(client.received[1], CHECK_VERSION_CALL);
    EXPECT_EQ(std::count(client.received.begin(), client.received.end(), LMMAINEXITTING_CALL), 1);
}

TEST_F(StartupSession, SocketZeroCannotBeStartedDirectly) {
    fs::path server = fs::read_symlink("/proc/self/exe").parent_path() / "lmserver";
    std::string command = server.string() + " CLIENT_SERVER:0 2>" + (folder / "err").string();
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    std::ifstream in(folder / "err");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("LMServer cannot be started directly."), std::string::npos);
}

}  // namespace
