// The listener's packets, configuration file, log settings and session
// trackers, tested in-process.
#include "listener.h"
#include "listenerconfig.h"
#include "listenerlog.h"
#include "listenerpackets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {
ListenerId idOf(uint8_t first) {
    ListenerId id{};
    for (int i = 0; i < 16; ++i) id[size_t(i)] = uint8_t(first + i);
    return id;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/lmlistenerXXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string& name, const std::string& text) const {
        std::string path = m_path + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Captures the listener log into a file for one test.
class ListenerLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetListenerLog();
        resetListenerConfig();
        setLogFile((m_folder.path() + "/log").c_str());
    }
    void TearDown() override {
        resetListenerLog();
        resetListenerConfig();
        freeAllSessionTrackers();
    }
    std::string log() const { return readAll(m_folder.path() + "/log"); }
    TempFolder m_folder;
};
}  // namespace

// ---- packets --------------------------------------------------------------------

TEST(ListenerPackets, FindApplicationWithAndWithoutLevelWord) {
    struct Case {
        int level;
        std::string label;
    } cases[] = {{0, "PAYROLL"}, {431, "payroll"}, {21, "x"}};
    for (const Case& c : cases) {
        // Without a level word the first four id bytes must be zero, or they
        // would read as a level.
        ListenerId id = idOf(7);
        if (c.level == 0) id[0] = id[1] = id[2] = id[3] = 0;
        auto packet = buildFindApplication(c.level, id, c.label);
        EXPECT_EQ(packet->getLength(), (c.level ? 28 : 24) + int(c.label.size()));
        FindApplicationRequest request;
        int labelLength = 0;
        ASSERT_EQ(parseFindApplication(*packet, &request, &labelLength), 0);
        EXPECT_EQ(request.clientLevel, c.level);
        EXPECT_EQ(request.sessionId, id);
        EXPECT_EQ(request.label, c.label);
    }
}

TEST(ListenerPackets, FindApplicationWithoutLabelGivesLength) {
    auto packet = buildFindApplication(431, idOf(1), "");
    FindApplicationRequest request;
    int labelLength = 99;
    EXPECT_EQ(parseFindApplication(*packet, &request, &labelLength), -1);
    EXPECT_EQ(labelLength, 0);
    auto tiny = makeListenerPacket(LISTENER_FIND_APPLICATION, "\0\0\0\5abc", 7);
    EXPECT_EQ(parseFindApplication(*tiny, &request, &labelLength), -1);
    EXPECT_EQ(labelLength, 7 - 4 - 16);
}

TEST(ListenerPackets, FailureReplyIsCutTo999WithoutTerminator) {
    auto found = buildFindApplicationReply(true, "ignored");
    EXPECT_EQ(found->getLength(), 9);
    EXPECT_EQ(found->body()[0], 0);
    auto failed = buildFindApplicationReply(false, std::string(1500, 'm'));
    EXPECT_EQ(failed->getLength(), 9 + 999);
    EXPECT_EQ(failed->body()[0], 0xFF);
    EXPECT_EQ(failed->body()[failed->bodyLength() - 1], 'm');
}

TEST(ListenerPackets, PasswordAnswerIsAlways209Bytes) {
    for (const auto& [user, password] : {std::pair<std::string, std::string>{"", ""},
                                         {"alice", "pw"},
                                         {std::string(150, 'u'), std::string(150, 'p')}}) {
        auto packet = buildPasswordAnswer(true, user, password);
        EXPECT_EQ(packet->getLength(), 209);
        PasswordAnswer answer;
        ASSERT_EQ(parsePasswordAnswer(*packet, &answer), 0);
        EXPECT_TRUE(answer.proceed);
        EXPECT_EQ(answer.userName, user.substr(0, 99));
        EXPECT_EQ(answer.password, password.substr(0, 99));
    }
    auto shortBody = makeListenerPacket(LISTENER_PASSWORD_ANSWER, "\1abc", 4);
    PasswordAnswer answer;
    EXPECT_EQ(parsePasswordAnswer(*shortBody, &answer), -1);
}

TEST(ListenerPackets, CountedFieldsAreBoundsChecked) {
    auto good = buildPasswordAnswer2(false, "bob", std::string(32, '\x11'));
    EXPECT_EQ(good->getLength(), 17 + 3 + 32);
    PasswordAnswer answer;
    ASSERT_EQ(parsePasswordAnswer(*good, &answer), 0);
    EXPECT_FALSE(answer.proceed);
    EXPECT_EQ(answer.userName, "bob");
    // A count that runs past the body, and trailing bytes, are refused.
    const uint8_t overrun[] = {1, 0, 0, 0, 50, 'b', 'o', 'b', 0, 0, 0, 0};
    auto bad = makeListenerPacket(LISTENER_PASSWORD_ANSWER2, overrun, sizeof overrun);
    EXPECT_EQ(parsePasswordAnswer(*bad, &answer), -1);
    const uint8_t trailing[] = {1, 0, 0, 0, 1, 'b', 0, 0, 0, 0, 9};
    auto extra = makeListenerPacket(LISTENER_PASSWORD_ANSWER2, trailing, sizeof trailing);
    EXPECT_EQ(parsePasswordAnswer(*extra, &answer), -1);

    MultisessionData data{idOf(1), idOf(40), "carol", std::string(48, '\x22')};
    auto packet = buildMultisessionData(data);
    EXPECT_EQ(packet->getLength(), 8 + 32 + (4 + 5) + (4 + 48));
    MultisessionData back;
    ASSERT_EQ(parseMultisessionData(*packet, &back), 0);
    EXPECT_EQ(back.key, data.key);
    EXPECT_EQ(back.sessionId, data.sessionId);
    EXPECT_EQ(back.userName, "carol");
    EXPECT_EQ(back.password, data.password);
    packet->body()[35] = 0x7F;  // user name count far beyond the body
    EXPECT_EQ(parseMultisessionData(*packet, &back), -1);
}

TEST(ListenerPackets, ServerReconnectCarriesLittleEndianProcessId) {
    auto packet = buildServerReconnect(idOf(3), 0x01020304);
    ASSERT_EQ(packet->getLength(), 28);
    const uint8_t* pid = packet->body() + 16;
    EXPECT_EQ(pid[0], 0x04);
    EXPECT_EQ(pid[3], 0x01);
    EXPECT_EQ(readBigEndian32(packet->data() + 4), uint32_t(LISTENER_SERVER_RECONNECT));
    auto version = buildVersionPacket(23);
    EXPECT_EQ(version->getLength(), 12);
    EXPECT_EQ(readBigEndian32(version->body()), 23u);
    auto caption = buildTextPacket(LISTENER_CAPTION, "Pay");
    EXPECT_EQ(caption->getLength(), 9 + 3);
    EXPECT_EQ(caption->body()[3], 0);
}

// ---- configuration file -----------------------------------------------------------

TEST_F(ListenerLogTest, SectionsLabelsAndQuotes) {
    std::string path = m_folder.file("lmlistener.conf",
                                     "# applications\n"
                                     "PORT = 010\n"
                                     "[ label=payroll STARTDIR=/srv/pay EXECUTABLE=\"/opt/lm dir/lmserver\"\n"
                                     "  CONFIG=pay.sys WSID=12 ACTION=\"RUN MENU\"\n"
                                     "  CAPTION = \"Pay roll\"\n MULTISESSION STDERR=\"\"\n"
                                     "  ANONYMOUS=\"guest@pw #1\"\n ]\n"
                                     "[ LABEL = \"PAY ROLL\" EXECUTABLE=a ]\n"
                                     "[ LABEL=second\n STARTDIR=\n /tmp EXECUTABLE=b FORWARD_PW_TO_DB ]\n"
                                     "[ LABEL=payroll STARTDIR=/x EXECUTABLE=dup ]\n"
                                     "[ LOGFILE=x\n LABEL=third STARTDIR=/t EXECUTABLE=c ]\n"
                                     "LABEL=outside\n");
    ASSERT_EQ(readListenerConfig(path.c_str()), 0);
    EXPECT_EQ(configuredPort(), 8);
    std::string message;
    const ApplicationEntry* pay = findApplication("PAYROLL", 7, &message);
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(pay->executable, "\"/opt/lm dir/lmserver\"");
    EXPECT_EQ(pay->caption.value_or(""), "Pay roll");
    EXPECT_EQ(pay->stderrFile.value_or(""), "\"\"");
    EXPECT_EQ(pay->anonymous.value_or(""), "guest@pw #1");
    EXPECT_TRUE(pay->multisession);
    EXPECT_FALSE(pay->forwardPasswordToDb);
    EXPECT_EQ(applicationCommand(*pay), "\"/opt/lm dir/lmserver\" -pay.sys -12 \"RUN MENU\"");
    const ApplicationEntry* second = findApplication("second", 6, &message);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->startDir, "/tmp");
    EXPECT_TRUE(second->forwardPasswordToDb);
    EXPECT_EQ(applicationCommand(*second), "b");
    // The section without STARTDIR is not there; a prefix is not a match.
    EXPECT_EQ(findApplication("PAY ROLL", 8, &message), nullptr);
    EXPECT_EQ(message, "Application 'PAY ROLL' not found in lmlistener.conf.");
    EXPECT_EQ(findApplication("PAYROL", 6, &message), nullptr);
    EXPECT_EQ(findApplication("", 0, &message), nullptr);
    EXPECT_EQ(message, "Bad application name length 0");
    EXPECT_NE(findApplication("third", 5, &message), nullptr);
    EXPECT_EQ(applicationList().size(), 4u);
    std::string text = log();
    EXPECT_NE(text.find("Application PAY ROLL has no startdir."), std::string::npos);
    EXPECT_NE(text.find("Unrecognized input in lmlistener.conf: LOGFILE=x\n"), std::string::npos);
    EXPECT_NE(text.find("Unrecognized input in lmlistener.conf: LABEL=outside"), std::string::npos);
}

TEST_F(ListenerLogTest, MissingFileKeepsTheOldList) {
    std::string path = m_folder.file("a.conf", "[LABEL=one STARTDIR=/ EXECUTABLE=x ]");
    ASSERT_EQ(readListenerConfig(path.c_str()), 0);
    EXPECT_EQ(readListenerConfig((m_folder.path() + "/missing.conf").c_str()), -1);
    EXPECT_EQ(applicationList().size(), 1u);
    EXPECT_NE(log().find("could not open"), std::string::npos);
}

TEST(ListenerConfig, ReleaseConditions) {
    struct Case {
        const char* text;
        int truth;
    } cases[] = {
        {" >= 2.0 PORT=1", 1}, {"< 2", 0},    {"= 2", 1},     {"==2.3", 1},  {"<> 2.3", 0}, {"~=2.4", 1},
        {"> 2.30", 0},         {"< 2.30", 1}, {"=> 2.3", 1},  {"=<2.2", 0},  {"<=2.3,x", 1}, {"> 10", 1},
        {"= ", -1},            {"! 2", -1},   {"", -1},
    };
    for (const Case& c : cases) {
        int consumed = 0;
        EXPECT_EQ(testReleaseCondition(c.text, &consumed), c.truth) << c.text;
    }
}

TEST_F(ListenerLogTest, ReleaseConditionGuardsTheRestOfItsLine) {
    std::string secret = m_folder.file("s.conf", "ANONYMOUS=guest@hidden-test-pw\n");
    ASSERT_EQ(readListenerConfig(secret.c_str()), 0);
    EXPECT_NE(log().find("Unrecognized input in lmlistener.conf: ANONYMOUS=guest@****\n"), std::string::npos);
    EXPECT_EQ(log().find("hidden-test-pw"), std::string::npos);
    std::string path = m_folder.file("r.conf",
                                     "@RELEASE >= 2.0 PORT=1234\n"
                                     "@RELEASE < 2 PORT=99\n"
                                     "@RELEASE ?? 2 PORT=98\n");
    ASSERT_EQ(readListenerConfig(path.c_str()), 0);
    EXPECT_EQ(configuredPort(), 1234);
    EXPECT_NE(log().find("Syntax error processing @RELEASE  ?? 2 PORT=98 in lmlistener.conf"), std::string::npos);
}

// ---- log settings -------------------------------------------------------------------

TEST(ListenerLog, EntryLayout) {
    EXPECT_EQ(formatListenerEntry(6, "hello", 3, 7, 2026, 9, 5, 1), "(6) - 03/07/2026 09:05:01 \nhello\n");
    EXPECT_EQ(formatListenerEntry(0, std::string(6000, 'x').c_str(), 1, 1, 2026, 0, 0, 0).size(), 5000u);
}

// Control characters are written as \xNN, except a line end that ends the
// message; bytes of 128 and above (UTF-8 names) stay.
TEST(ListenerLog, ControlCharactersAreEscaped) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\nb", "a\\x0ab"},
        {"line end\n", "line end\n"},
        {"two\n\n", "two\\x0a\n"},
        {"cr\r\n", "cr\\x0d\n"},
        {"\x1b[2Jtab\there\x7f", "\\x1b[2Jtab\\x09here\\x7f"},
        {"J\xc3\xbcrgen", "J\xc3\xbcrgen"},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeControlCharacters(c.text), c.escaped) << c.text;
}

TEST_F(ListenerLogTest, LoweredLevelIsAnnouncedAtTheOldLevel) {
    setLogLevel("8");
    setLogLevel("0");
    setLogLevel("5");
    setLogLevel("0");
    std::string text = log();
    EXPECT_NE(text.find("Log level set to 0."), std::string::npos);
    // 5 to 0 is announced at level 6, above both levels: not written.
    size_t first = text.find("Log level set to 0.");
    EXPECT_EQ(text.find("Log level set to 0.", first + 1), std::string::npos);
    EXPECT_EQ(listenerLogLevel(), 0);
    setLogLevel("0x9");
    EXPECT_EQ(listenerLogLevel(), 9);
    setLogLevel("010");
    EXPECT_EQ(listenerLogLevel(), 8);
}

TEST_F(ListenerLogTest, SameLogFileIsNotReopened) {
    setLogLevel("6");
    std::string name = m_folder.path() + "/log";
    setLogFile(name.c_str());
    EXPECT_EQ(log().find("Changing log file"), std::string::npos);
    setLogFile("/nonexistent-folder/x.log");
    EXPECT_STREQ(listenerLogFile(), name.c_str());
    EXPECT_NE(log().find("failed open of log file /nonexistent-folder/x.log"), std::string::npos);
}

// ---- session trackers -------------------------------------------------------------------

TEST_F(ListenerLogTest, TrackersByIdAndAddress) {
    setLogLevel("8");
    uint32_t here = 0x0100007F, there = 0x0200007F;
    SessionTracker* a = getSessionTracker(idOf(1), here);
    ListenerId key = a->key;
    EXPECT_EQ(getSessionTracker(idOf(1), here), a);
    // A different address gets a new tracker with a new key.
    SessionTracker* b = getSessionTracker(idOf(1), there);
    EXPECT_NE(b, a);
    EXPECT_NE(b->key, key);
    EXPECT_EQ(sessionTrackerCount(), 2u);
    // Data under an unknown key changes nothing.
    storeMultisessionData({idOf(99), idOf(50), "u", "p"});
    EXPECT_FALSE(a->hasUser);
    storeMultisessionData({key, idOf(50), "dave", std::string(32, '\x01')});
    SessionTracker* found = findPriorSession(idOf(50), here);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->userName, "dave");
    EXPECT_TRUE(found->hasPassword);
    logOffSession(idOf(50));
    EXPECT_EQ(findSessionTracker(idOf(50)), nullptr);
    EXPECT_EQ(sessionTrackerCount(), 1u);
    logOffSession(idOf(50));
    EXPECT_NE(log().find("Session has not been found to log off."), std::string::npos);
}

// ---- start-up record and command line ---------------------------------------------

#include "security.h"
#include "testhooks.h"

namespace {
// Writes bytes into a pipe and reads a record back from it.
int readBack(const std::string& bytes, StartupRecord* out) {
    int fds[2];
    if (::pipe(fds) != 0) return -2;
    ssize_t written = ::write(fds[1], bytes.data(), bytes.size());
    ::close(fds[1]);
    int rc = written == ssize_t(bytes.size()) ? readStartupRecord(fds[0], out) : -2;
    ::close(fds[0]);
    return rc;
}
}  // namespace

TEST_F(ListenerLogTest, StartupRecordRoundTripAndLimits) {
    StartupRecord r;
    r.logFile = "/var/log/lm.log";
    r.logLevel = "9";
    r.socket = 0x1c;
    r.multisessionFlag = 1;
    r.clientLevel = 431;
    r.forwardFlag = 1;
    r.port = 8555;
    r.command = "\"/opt/lm/lmserver\" -cfg -3 RUN";
    r.startDir = "/srv";
    r.anonymous = "guest@x";
    r.trackerUser = "bob";
    r.trackerPassword = std::string("\0\1\2", 3);
    r.multisessionKey = idOf(9);
    std::string bytes = encodeStartupRecord(r);
    // Absent items are a length of -1 and nothing else.
    EXPECT_EQ(bytes.substr(4 + 16 + 4 + 2 + 5 * 8, 4), std::string(4, '\xFF'));
    StartupRecord back;
    ASSERT_EQ(readBack(bytes, &back), 0);
    EXPECT_EQ(back.logFile, r.logFile);
    EXPECT_EQ(back.logLevel, "9");
    EXPECT_EQ(back.socket, 0x1c);
    EXPECT_EQ(back.clientLevel, 431);
    EXPECT_EQ(back.port, 8555);
    EXPECT_FALSE(back.caption);
    EXPECT_EQ(back.command, r.command);
    EXPECT_FALSE(back.stderrFile);
    EXPECT_EQ(back.anonymous, r.anonymous);
    EXPECT_EQ(back.trackerPassword, r.trackerPassword);
    EXPECT_EQ(back.multisessionKey, r.multisessionKey);

    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    } bad[] = {
        {"cut in the middle", bytes.substr(0, bytes.size() - 5), "Half a string was passed through a pipe."},
        {"no length word", bytes.substr(0, 2), "Failed reading piped parameter."},
        {"item beyond the buffer", std::string("\xE8\x03\0\0", 4) + std::string(1000, 'x'),
         "Piped argument exceeds pipe buffer length."},
    };
    for (const Case& c : bad) {
        StartupRecord ignored;
        EXPECT_EQ(readBack(c.bytes, &ignored), -1) << c.what;
        EXPECT_NE(log().find(c.logged), std::string::npos) << c.what;
    }
}

TEST(ListenerSecurity, CommandLineWords) {
    EXPECT_EQ(buildServerCommandLine("lmserver", 0x1c, 8555, "NO_DB_PASSWORD"),
              "lmserver CLIENT_SERVER:1c:216b:NO_DB_PASSWORD");
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"\"/opt/lm dir/lmserver\" -cfg  RUN \"MENU X\"", {"/opt/lm dir/lmserver", "-cfg", "RUN", "MENU X"}},
        {"lmserver", {"lmserver"}},
        {"a \"\" b", {"a", "", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
    EXPECT_EQ(hexBytes(std::string("\x00\xab\x10", 3)), "00ab10");
    EXPECT_EQ(getListenerVersionNumber(), 23);
}

// ---- wait registry ------------------------------------------------------------------

// More ready sockets than a 64-socket wait holds are all served in one wait;
// a socket registered twice is handed out once and its second registration
// stays; a socket closed during the pass is not handed out.
TEST(ListenerSelect, EveryReadySocketIsServedInOneWait) {
    std::vector<std::array<int, 2>> pipes(70);
    SelectArgs args;
    for (auto& p : pipes) {
        ASSERT_EQ(::pipe(p.data()), 0);
        ASSERT_EQ(::write(p[1], "x", 1), 1);
        args.registerSocket(p[0], 0);
    }
    args.registerSocket(pipes[0][0], 0);  // registered twice: handed out once
    bool woken = false;
    ASSERT_EQ(args.selectReadySockets(-1, &woken, 0), 70);
    EXPECT_EQ(args.nextReadySocket(), pipes[0][0]);
    EXPECT_EQ(args.unregisterSocket(pipes[1][0]), -1);  // closed during the pass
    std::vector<int> served;
    for (int s; (s = args.nextReadySocket()) != -1;) served.push_back(s);
    ASSERT_EQ(served.size(), 68u);
    EXPECT_EQ(served.front(), pipes[2][0]);
    EXPECT_EQ(served.back(), pipes[69][0]);
    EXPECT_EQ(args.registrationCount(), 1u);  // the second registration of the first pipe
    ASSERT_EQ(args.selectReadySockets(-1, &woken, 0), 1);
    EXPECT_EQ(args.nextReadySocket(), pipes[0][0]);
    // Nothing registered and nothing ready: the wait ends at its time-out.
    ASSERT_EQ(::read(pipes[3][0], served.data(), 1), 1);
    args.registerSocket(pipes[3][0], 0);
    EXPECT_EQ(args.selectReadySockets(-1, &woken, 10), 0);
    EXPECT_EQ(args.nextReadySocket(), -1);
    EXPECT_EQ(args.registrationCount(), 1u);
    // A closed descriptor is found and taken off.
    args.unregisterSocket(pipes[3][0]);
    int bad = pipes[2][0];
    args.registerSocket(bad, 0);
    ::close(bad);
    EXPECT_EQ(args.selectReadySockets(-1, &woken, 0), -1);
    EXPECT_EQ(args.findBadSocket(), bad);
    EXPECT_EQ(args.registrationCount(), 0u);
    for (auto& p : pipes) {
        if (p[0] != bad) ::close(p[0]);
        ::close(p[1]);
    }
}

// ---- records ------------------------------------------------------------------------

#ifdef LM_TEST_HOOKS
TEST(ListenerRecords, IdleSweepAndReconnectPairing) {
    auto newSocket = [] {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ::close(fds[1]);
        return fds[0];
    };
    ActiveSocket* listening = addActiveSocket(newSocket(), nullptr, LS_LISTENING);
    ActiveSocket* runtimeOld = addActiveSocket(newSocket(), nullptr, LS_AWAIT_REQUEST);
    ActiveSocket* runtimeNew = addActiveSocket(newSocket(), nullptr, LS_AWAIT_REQUEST);
    ActiveSocket* client = addActiveSocket(newSocket(), nullptr, LS_AWAIT_REQUEST);
    for (ActiveSocket* r : {runtimeOld, runtimeNew, client}) {
        r->reconnecting = true;
        r->reconnectId = idOf(5);
    }
    runtimeOld->role = runtimeNew->role = 1;
    // The newer runtime half replaces the older one and waits alone.
    EXPECT_EQ(findReconnectPartner(runtimeNew), nullptr);
    EXPECT_EQ(activeSockets().size(), 3u);
    EXPECT_EQ(findReconnectPartner(client), runtimeNew);
    EXPECT_EQ(findReconnectPartner(runtimeNew), client);
    client->reconnectId = idOf(6);
    EXPECT_EQ(findReconnectPartner(runtimeNew), nullptr);

    setListenerClockOffsetForTest(LISTENER_IDLE_SECONDS - 1);
    removeIdleConnections();  // before the deadline: kept
    EXPECT_EQ(activeSockets().size(), 3u);
    setListenerClockOffsetForTest(LISTENER_IDLE_SECONDS + 1);
    removeIdleConnections();
    ASSERT_EQ(activeSockets().size(), 1u);  // only the listening socket stays
    EXPECT_EQ(activeSockets().front().get(), listening);
    setListenerClockOffsetForTest(0);
    removeAllActiveSockets();
}
#endif
