// The client's copies of the common services without a display: dates with
// the runtime's day, the date-format walker of date fields, the font keywords
// of a window (GET_ENV_OPEN), shell commands on the client (CLIENTSHELL), the
// traffic trace (LOG_MESSAGES) and threads.
#include "client_fixture.h"

#include "clientcommon.h"
#include "clientserialize.h"
#include "clientutils.h"
#include "dates.h"
#include "lmshell.h"
#include "lmsync.h"
#include "lmthreads.h"
#include "msgids.h"
#include "testevents.h"
#include "testhooks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace clienttest;
using lmclient::g_client;
using lmclient::g_link;

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The runtime's day for the client's dates.
void runtimeDayIs(int32_t day) {
    ClientCoreTest::s_runtime[GETCURRENTDAYS_CALL] = [day] {
        RemoteArg value = remoteInt(day);
        std::unique_ptr<SocketPacket> reply = buildRemotePacket(GETCURRENTDAYS_RET, &value, 1, true, 0);
        lmclient::setPendingPacket(reply->data());
    };
}

}  // namespace

// ---- dates ---------------------------------------------------------------------

TEST_F(ClientCoreTest, DatesTakeTodayFromTheRuntimeAndCheckTheirFields) {
    double day = 0;
    // The runtime says today is 1 March 2000.
    ASSERT_EQ(toDays(20, 0, 3, 1, -1, -1, -1, 0, &day), 0);
    const int32_t runtimeDay = int32_t(day);
    runtimeDayIs(runtimeDay);

    double result = 0;
    EXPECT_EQ(lmclient::toDaysWithTime(-1, -1, -1, -1, -1, -1, -1, 0, &result), 0);
    EXPECT_EQ(result, runtimeDay);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().id(), GETCURRENTDAYS_CALL);
    // Only the day missing: this year and month of the runtime's date.
    s_sent.clear();
    EXPECT_EQ(lmclient::toDaysWithTime(20, 0, 3, -1, 12, 0, 0, 0, &result), 0);
    EXPECT_DOUBLE_EQ(std::floor(result), runtimeDay);
    EXPECT_NEAR(result - runtimeDay, 0.5, 1e-6);

    struct Case {
        int century, year, month, day;
        int error;
    } cases[] = {
        {20, 23, 2, 29, 724},  // 2023 is no leap year
        {20, 24, 2, 29, 0},
        {20, 0, 2, 29, 0},     // 2000: a century divisible by 4
        {19, 0, 2, 29, 724},   // 1900
        {24, 1, 1, 1, 724},    // century 24
        {16, 99, 1, 1, 724},
        {20, 26, 13, 1, 724},
        {20, 26, 4, 31, 724},
    };
    s_sent.clear();
    for (const Case& c : cases)
        EXPECT_EQ(lmclient::toDaysWithTime(c.century, c.year, c.month, c.day, 0, 0, 0, 0, &result), c.error)
            << c.century << " " << c.year << "/" << c.month << "/" << c.day;
    EXPECT_TRUE(s_sent.empty());  // given dates need no answer of the runtime
    EXPECT_EQ(lmclient::toDaysWithTime(20, 26, 1, 1, 24, 0, 0, 0, &result), 724);
    EXPECT_EQ(lmclient::toDaysWithTime(20, 26, 1, 1, 0, 60, 0, 0, &result), 724);

    // Without an answer of the runtime there is no today.
    s_runtime.clear();
    EXPECT_EQ(lmclient::toDaysWithTime(-1, -1, -1, -1, -1, -1, -1, 0, &result), 724);
}

TEST_F(ClientCoreTest, TwoDigitYearsPivotOnTheRuntimesBaseYear) {
    int savedBase = g_dateSettings.baseYear;
    FieldsConfig config;
    config.values[FCV_BASEYEAR] = 1950;
    std::unique_ptr<SerializeBuffer> record = serializeRecord(config);
    deliver(SETFIELDSCONFIG_ASYNC, {remoteBuffer(record.get())});
    double below = 0, above = 0, expected = 0;
    EXPECT_EQ(lmclient::toDaysWithTime(-1, 49, 1, 1, -1, -1, -1, 0, &below), 0);
    EXPECT_EQ(lmclient::toDaysWithTime(-1, 50, 1, 1, -1, -1, -1, 0, &above), 0);
    g_dateSettings.baseYear = savedBase;
    ASSERT_EQ(toDays(20, 49, 1, 1, -1, -1, -1, 0, &expected), 0);
    EXPECT_EQ(below, expected);  // 2049
    ASSERT_EQ(toDays(19, 50, 1, 1, -1, -1, -1, 0, &expected), 0);
    EXPECT_EQ(above, expected);  // 1950
}

TEST_F(ClientCoreTest, DateFormatWalkerKnowsLiteralsDigitsAndNames) {
    char literal = 0;
    // M/D/Y
    EXPECT_TRUE(lmclient::dateFormatLiteralAt("M/D/Y", 2, &literal));
    EXPECT_EQ(literal, '/');
    EXPECT_FALSE(lmclient::dateFormatLiteralAt("M/D/Y", 0, &literal));
    EXPECT_FALSE(lmclient::dateFormatAccepts("M/D/Y", 0, '4'));
    EXPECT_TRUE(lmclient::dateFormatAccepts("M/D/Y", 1, '4'));
    EXPECT_TRUE(lmclient::dateFormatAccepts("M/D/Y", 3, '3'));
    EXPECT_FALSE(lmclient::dateFormatAccepts("M/D/Y", 3, '4'));
    EXPECT_TRUE(lmclient::dateFormatAccepts("M/D/Y", 2, '/'));
    EXPECT_FALSE(lmclient::dateFormatAccepts("M/D/Y", 2, '-'));
    EXPECT_EQ(lmclient::dateFormatNextPosition("M/D/Y", 0), 2);
    EXPECT_EQ(lmclient::dateFormatNextPosition("M/D/Y", 3), 5);
    EXPECT_EQ(lmclient::dateFormatNextPosition("M/D/Y", 6), 8);  // the formatted length
    EXPECT_EQ(lmclient::dateFormatNextPosition("M/D/Y", 9), 0);  // beyond it

    // MONTH D: nine name positions, then the literal blank.
    for (int position = 0; position <= 8; ++position) {
        EXPECT_TRUE(lmclient::dateFormatAccepts("MONTH D", position, 'x')) << position;
        EXPECT_TRUE(lmclient::dateFormatAccepts("MONTH D", position, '-')) << position;
        EXPECT_FALSE(lmclient::dateFormatLiteralAt("MONTH D", position, &literal)) << position;
    }
    EXPECT_FALSE(lmclient::dateFormatAccepts("MONTH D", 0, '/'));
    EXPECT_TRUE(lmclient::dateFormatLiteralAt("MONTH D", 9, &literal));
    EXPECT_EQ(literal, ' ');
    EXPECT_EQ(lmclient::dateFormatNextPosition("MONTH D", 3), 9);

    // Times: hours up to 2x, minutes and seconds up to 5x, a fraction's
    // point is a literal, AM/PM takes A or P and then M.
    const char* time = "H#:M#:S#.##AM";
    EXPECT_TRUE(lmclient::dateFormatAccepts(time, 0, '2'));
    EXPECT_FALSE(lmclient::dateFormatAccepts(time, 0, '3'));
    EXPECT_FALSE(lmclient::dateFormatAccepts(time, 3, '6'));
    EXPECT_TRUE(lmclient::dateFormatAccepts(time, 6, '5'));
    EXPECT_TRUE(lmclient::dateFormatLiteralAt(time, 8, &literal));
    EXPECT_EQ(literal, '.');
    EXPECT_TRUE(lmclient::dateFormatAccepts(time, 9, '9'));
    EXPECT_TRUE(lmclient::dateFormatAccepts(time, 11, 'p'));
    EXPECT_FALSE(lmclient::dateFormatAccepts(time, 11, 'X'));
    EXPECT_TRUE(lmclient::dateFormatAccepts(time, 12, 'M'));
    EXPECT_EQ(lmclient::dateFormatNextPosition(time, 9), 13);
    // Short names take letters only.
    EXPECT_TRUE(lmclient::dateFormatAccepts("D3 M3", 2, 'N'));
    EXPECT_FALSE(lmclient::dateFormatAccepts("D3 M3", 2, '1'));
    EXPECT_EQ(lmclient::dateFormatNextPosition("D3 M3", 4), 7);
}

// ---- font keywords of a window ------------------------------------------------------

TEST_F(ClientCoreTest, WindowFontKeywordsNeedAWindowAndAGroup) {
    deliver(GET_ENV_OPEN_CALL, {remoteInt(3), remoteInt(1), remoteInt(100)});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().id(), GET_ENV_OPEN_RET);
    EXPECT_EQ(lastSent().args.intValue(0), 10005);  // no screen window is known
    EXPECT_FALSE(lastSent().args.hasData(1));

    lmclient::g_windowFontLookup = [](int32_t window, int group, FontFlags& flags, std::string& face) {
        if (window != 3) return false;
        flags = FontFlags{7, uint16_t(group == 2 ? 0x400 | 0x8 : 0x100)};
        face = "DejaVu Sans Mono";
        return true;
    };
    struct Case {
        int32_t window, group, result;
        const char* text;
    } cases[] = {
        {3, 2, 0, "DejaVu Sans Mono:SMALL:BOLD"},
        {3, 1, 0, "DejaVu Sans Mono:ITAL"},
        {3, 4, 10005, nullptr},
        {3, 0, 10005, nullptr},
        {9, 1, 10005, nullptr},
    };
    for (const Case& c : cases) {
        s_sent.clear();
        deliver(GET_ENV_OPEN_CALL, {remoteInt(c.window), remoteInt(c.group), remoteInt(100)});
        ASSERT_EQ(s_sent.size(), 1u);
        EXPECT_EQ(lastSent().args.intValue(0), c.result) << c.window << " " << c.group;
        EXPECT_EQ(lastSent().args.hasData(1), c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(lastSent().args.text(1), c.text);
        }
    }
    lmclient::g_windowFontLookup = nullptr;
}

// ---- shell commands ------------------------------------------------------------------

TEST_F(ClientCoreTest, ShellCommandsRunInTheClientDirectory) {
    std::filesystem::create_directories(path("home"));
    lmclient::setClientDirectory(path("home") + "/");
    deliver(CLIENTSHELL_CALL, {remoteInt(0), remoteText("echo made > out.txt"), remoteInt(0), remoteInt(-1)});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().id(), CLIENTSHELL_RET);
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    EXPECT_EQ(fileText(path("home/out.txt")), "made\n");

    // With the exit-code flag a failing command is reported first, then 4300.
    s_sent.clear();
    deliver(CLIENTSHELL_CALL, {remoteInt(0), remoteText("exit 3"), remoteInt(0x1000), remoteInt(-1)});
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[0].id(), SET_UKNOWN_ERR_ASYNC);
    EXPECT_EQ(s_sent[0].args.intValue(0), 3);
    EXPECT_EQ(s_sent[1].args.intValue(0), 4300);

    // A time limit ends the command.
    s_sent.clear();
    deliver(CLIENTSHELL_CALL, {remoteInt(0), remoteText("sleep 5"), remoteInt(0), remoteInt(0)});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().args.intValue(0), 4591);
}

TEST_F(ClientCoreTest, ClosingTheClientEndsARunningShellCommand) {
    g_client.loopFlags = lmclient::LOOP_END | lmclient::LOOP_TELL_RUNTIME;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lmclient::runShellCommand(0, "sleep 5", 0, -1), 10010);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    g_client.loopFlags = 0;
}

// ---- traffic trace -------------------------------------------------------------------

TEST_F(ClientCoreTest, TrafficTraceOfAClientOfARemoteRuntime) {
    testSetTraceFolder(m_folder.string());
    // In-process the runtime's own trace holds both directions: the client writes none.
    deliver(LOG_MESSAGES_ASYNC, {remoteInt(3)});
    deliver(INIT_CONFIG_GUI_CALL, {});
    EXPECT_FALSE(std::filesystem::exists(path("cs-send.dat")));

    g_client.mode = lmclient::CLIENT_MODE_SOCKET;
    deliver(INIT_CONFIG_GUI_CALL, {});
    deliver(KEEP_ALIVE_ASYNC, {});  // droppable: never traced
    testSetTraceFolder("");         // closes the files
    EXPECT_EQ(fileText(path("cs-receive.dat")), "# 3\tINIT_CONFIG_GUI_CALL[10041]\t16 bytes\n");
    EXPECT_EQ(fileText(path("cs-send.dat")), "# 2\tINIT_CONFIG_GUI_RET[9959]\t20 bytes\n");
    EXPECT_EQ(fileText(path("cs-combined.dat")),
              "received\n# 3\tINIT_CONFIG_GUI_CALL[10041]\t16 bytes\n"
              "sent\n# 2\tINIT_CONFIG_GUI_RET[9959]\t20 bytes\n");
}

// ---- threads ------------------------------------------------------------------------

TEST_F(ClientCoreTest, AStartedThreadRunsItsRoutine) {
    static lmSemaphore done;
    static int value = 0;
    static int given = 42;
    ASSERT_EQ(lmclient::startThread(
                  [](void* parameter) {
                      value = *static_cast<int*>(parameter);
                      done.post();
                  },
                  &given),
              0);
    ASSERT_TRUE(done.waitFor(5000000));
    EXPECT_EQ(value, 42);
}

// ---- the dump request of test builds --------------------------------------------------

TEST_F(ClientCoreTest, DumpRequestWritesTheCellsWithTheirAttributes) {
    std::string requests = path("requests"), events = path("events");
    ASSERT_EQ(::mkfifo(requests.c_str(), 0600), 0);
    { std::ofstream(events.c_str()); }
    ::setenv("LMCLIENT_REQUESTS", requests.c_str(), 1);
    ::setenv("LMCLIENT_EVENTS", events.c_str(), 1);
    lmclient::closeTestEvents();

    // No character screen yet.
    lmclient::processPendingEvents();  // opens the requests FIFO
    int writer = ::open(requests.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::string request = "dump " + path("none.txt") + "\n";
    ASSERT_TRUE(writeFully(writer, request.data(), request.size()));
    lmclient::processPendingEvents();
    EXPECT_EQ(fileText(path("none.txt")), "screen none\n");

    // A 2 x 4 screen: "AB  " over "\xB0xyz", attributes in runs.
    lmclient::ScreenDumpSource source;
    source.rows = [] { return 2; };
    source.columns = [] { return 4; };
    source.cell = [](int row, int column, uint8_t& character, uint32_t& attribute) {
        static const char* const text[2] = {"AB  ", "\xB0xyz"};
        character = uint8_t(text[row][column]);
        attribute = row == 0 ? (column < 2 ? 0x70u : 0x07u) : 0x100007u;
    };
    lmclient::setScreenDumpSource(source);
    // A request may come in pieces: it is served once its line is whole.
    request = "dump " + path("screen.txt");
    ASSERT_TRUE(writeFully(writer, request.data(), request.size()));
    lmclient::processPendingEvents();
    EXPECT_FALSE(std::filesystem::exists(path("screen.txt")));
    ASSERT_TRUE(writeFully(writer, "\nbogus\n", 7));
    lmclient::processPendingEvents();
    EXPECT_EQ(fileText(path("screen.txt")),
              "screen 2 4\ntext 0: AB  \nattr 0: 0-1=70 2-3=7\ntext 1: \xB0xyz\nattr 1: 0-3=100007\n");
    EXPECT_EQ(fileText(events), "dump written " + path("none.txt") + "\ndump written " + path("screen.txt") +
                                    "\nrequest unknown bogus\n");

    ::close(writer);
    lmclient::setScreenDumpSource(lmclient::ScreenDumpSource());
    ::unsetenv("LMCLIENT_REQUESTS");
    ::unsetenv("LMCLIENT_EVENTS");
    lmclient::closeTestEvents();
}

// ---- record serializers ---------------------------------------------------------------

TEST_F(ClientCoreTest, ClientObjectsTakeTheLowestFreeNumber) {
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(lmclient::registerClientObject(nullptr), 0);
    EXPECT_EQ(lmclient::registerClientObject(&a), 1);
    EXPECT_EQ(lmclient::registerClientObject(&b), 2);
    EXPECT_EQ(lmclient::takeClientObject(1, false), &a);
    EXPECT_EQ(lmclient::takeClientObject(1, true), &a);
    EXPECT_EQ(lmclient::takeClientObject(1, false), nullptr);
    EXPECT_EQ(lmclient::registerClientObject(&c), 1);  // the freed number again
    EXPECT_EQ(lmclient::takeClientObject(0, true), nullptr);
    EXPECT_EQ(lmclient::takeClientObject(99, true), nullptr);
    EXPECT_EQ(lmclient::takeClientObject(-1, true), nullptr);
    lmclient::clearClientObjects();
}

// An operand array holding the immediate code 3 and a program value comes
// back as a 1-byte element 3 and the value's serialized form.
TEST_F(ClientCoreTest, OperandArraysRoundTripCodesAndValues) {
    ProgramValue number;
    number.numbers = {2.5};
    RpnOperand sent[2] = {{3, nullptr}, {0, &number}};
    std::unique_ptr<SerializeArray> array = serializeRpnArguments(sent, 2);
    std::unique_ptr<SerializeBuffer> wire = serializeToBuffer(*array);

    std::vector<lmclient::ClientOperand> operands;
    ASSERT_EQ(lmclient::readOperandArray(wire->m_data, wire->m_length, operands), 0);
    ASSERT_EQ(operands.size(), 2u);
    EXPECT_EQ(operands[0].code, 3);
    EXPECT_EQ(operands[0].value, nullptr);
    ASSERT_NE(operands[1].value, nullptr);
    EXPECT_EQ(operands[1].value->numbers, std::vector<double>{2.5});
    operands[1].value->numbers[0] = 7;
    std::unique_ptr<SerializeBuffer> back = lmclient::writeOperandArray(operands);
    ProgramValue returned;
    RpnOperand target[2] = {{3, nullptr}, {0, &returned}};
    returned.numbers = {0};
    SerializeArray received;
    ASSERT_EQ(received.readInPlace(back->m_data, back->m_length), 0);
    ASSERT_EQ(deserializeRpnArguments(received, target, 2), 0);
    EXPECT_EQ(returned.numbers, std::vector<double>{7});
    EXPECT_EQ(received.element(0).m_length, 1);
    EXPECT_EQ(received.element(0).m_data[0], 3);

    // Damaged arrays: a count beyond the bytes, a value cut short.
    uint8_t tooMany[] = {0x7f, 0xff, 0xff, 0xff};
    EXPECT_EQ(lmclient::readOperandArray(tooMany, 4, operands), DAMAGED_MESSAGE);
    EXPECT_TRUE(operands.empty());
    std::vector<uint8_t> cut(wire->m_data, wire->m_data + wire->m_length);
    cut.resize(cut.size() - 3);
    EXPECT_EQ(lmclient::readOperandArray(cut.data(), int32_t(cut.size()), operands), DAMAGED_MESSAGE);
}
