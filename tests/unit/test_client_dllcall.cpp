// Outside library calls on the client: the request's values become argument
// descriptors, the function runs on the worker thread of the library
// lmoutside (tests/outsidelib), and the values come back as it left them.
#include "client_fixture.h"

#include "clientserialize.h"
#include "dllcall.h"
#include "msgids.h"
#include "screen.h"
#include "winmsg.h"

#include <fstream>
#include <sstream>

using namespace clienttest;

namespace {

ProgramValue text(const std::string& value, int32_t capacity = 20) {
    return ProgramValue{ProgramValue::STRING, capacity, {}, {}, {value}};
}
ProgramValue number(double value) { return ProgramValue{0, 0, {}, {value}, {}}; }
ProgramValue numbers(int count) { return ProgramValue{1, 0, {count}, std::vector<double>(size_t(count)), {}}; }
ProgramValue texts(std::vector<std::string> values, int32_t capacity) {
    int32_t count = int32_t(values.size());
    return ProgramValue{ProgramValue::STRING | 1, capacity, {count}, {}, std::move(values)};
}

struct Reply {
    int32_t result = -1;
    CallRecord record;
    std::vector<ProgramValue> values;
};

class ClientDllCallTest : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        lmclient::g_client.runtimeVersion = 500;
        m_log = path("hooks.log");
        ::setenv("LM_OUTSIDELIB_LOG", m_log.c_str(), 1);
    }
    void TearDown() override {
        lmclient::stopDllWorker();
        lmclient::resetWindowMessageState();
        ::unsetenv("LM_OUTSIDELIB_LOG");
        ClientCoreTest::TearDown();
    }

    // One DLLCALL_CALL with these values; the DLLCALL_RET read back.
    Reply call(std::vector<ProgramValue> values, int32_t subCode = 128, int32_t fourth = -1) {
        std::vector<RpnOperand> operands(values.size());
        for (size_t i = 0; i < values.size(); ++i) operands[i].value = &values[i];
        auto array = serializeToBuffer(*serializeRpnArguments(operands.data(), int(operands.size())));
        CallRecord record;
        record.values[3] = fourth;
        auto recordBlock = serializeRecord(record);
        s_sent.clear();
        deliver(DLLCALL_CALL, {remoteBuffer(array.get()), remoteBuffer(recordBlock.get()), remoteInt(subCode)});
        Reply reply;
        const SentFrame& sent = onlySent();
        EXPECT_EQ(sent.id(), DLLCALL_RET);
        reply.result = sent.args.intValue(0);
        EXPECT_EQ(deserializeRecord(sent.args.data(1), sent.args.dataLength(1), reply.record), 0);
        std::vector<lmclient::ClientOperand> back;
        if (sent.args.hasData(2)) {
            EXPECT_EQ(lmclient::readOperandArray(sent.args.data(2), sent.args.dataLength(2), back), 0);
        }
        for (auto& operand : back) reply.values.push_back(operand.value ? *operand.value : ProgramValue{});
        return reply;
    }
    Reply callLibrary(const std::string& library, const std::string& entry, std::vector<ProgramValue> values) {
        values.insert(values.begin(), {text(library, 300), text(entry)});
        return call(std::move(values));
    }

    std::vector<std::string> hookLines() const {
        std::ifstream in(m_log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string m_log;
    const std::string m_library = LM_OUTSIDE_LIBRARY;
};

}  // namespace

TEST_F(ClientDllCallTest, NumbersAndStringsComeBackAsTheFunctionLeftThem) {
    Reply sum = callLibrary(m_library, "add", {number(2), number(3), number(0)});
    EXPECT_EQ(sum.result, 0);
    ASSERT_EQ(sum.values.size(), 5u);
    EXPECT_EQ(sum.values[4].numbers, std::vector<double>{5});
    EXPECT_EQ(sum.record.values[3], -1);  // the record travels back as the function left it

    Reply upper = callLibrary(m_library, "upper", {text("abc"), texts({"x1", "", "yz"}, 4)});
    EXPECT_EQ(upper.result, 0);
    ASSERT_EQ(upper.values.size(), 4u);
    EXPECT_EQ(upper.values[2].strings, std::vector<std::string>{"ABC"});
    EXPECT_EQ(upper.values[3].strings, (std::vector<std::string>{"X1", "", "YZ"}));
    // The function's own result is the reply's result.
    EXPECT_EQ(callLibrary(m_library, "add", {number(40), number(2)}).result, 42);
}

TEST_F(ClientDllCallTest, DescriptorsGiveKindSlotSizeCountAndConstantFlag) {
    struct Case {
        ProgramValue value;
        std::vector<double> expected;  // kind, size, count, flag
    } cases[] = {
        {number(1), {1, 8, 1, 0}},
        {numbers(7), {1, 8, 7, 0}},
        {text("abc", 20), {2, 22, 1, 0}},
        {texts({"a", "b"}, 30), {2, 32, 2, 0}},
        {ProgramValue{ProgramValue::STRING | ProgramValue::CONSTANT, 5, {}, {}, {"k"}}, {2, 7, 1, 32}},
    };
    for (Case& c : cases) {
        Reply reply = callLibrary(m_library, "describe", {c.value, numbers(5)});
        ASSERT_EQ(reply.result, 0);
        std::vector<double> got = reply.values.back().numbers;
        EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + 4), c.expected);
        EXPECT_EQ(got[4], 2);  // the names are not passed
    }
}

TEST_F(ClientDllCallTest, WrittenLengthsAreClampedToTheCapacity) {
    struct Case {
        double written;
        std::string expected;
    } cases[] = {{2, "ab"}, {0, ""}, {10, "abcdefghij"}, {11, "abcdefghij"}, {30000, "abcdefghij"}, {-1, ""}};
    for (const Case& c : cases) {
        Reply reply = callLibrary(m_library, "setlength", {text("abcdefghij", 10), number(c.written)});
        ASSERT_EQ(reply.result, 0);
        EXPECT_EQ(reply.values[2].strings.front(), c.expected) << c.written;
    }
}

TEST_F(ClientDllCallTest, RefusedRequestsGiveTheirErrors) {
    EXPECT_EQ(callLibrary(path("absent.so"), "add", {}).result, 331);
    EXPECT_EQ(callLibrary(m_library, "no_such_entry", {}).result, 332);
    EXPECT_EQ(callLibrary(m_library, "upper", {text(std::string(40000, 'a'), 40000)}).result, 370);
    EXPECT_EQ(call({text("x"), text("y")}, 130).result, 320);
    EXPECT_EQ(call({}, 128).result, 320);
    // Names that are not strings are refused, not asserted.
    EXPECT_EQ(call({number(1), text("add")}, 128).result, 320);
    EXPECT_EQ(call({text(m_library, 300)}, 128).result, 320);
}

TEST_F(ClientDllCallTest, AChainThatSkipsTheScreenManagerPassesItsCallsOver) {
    lmclient::newScreenChain(1);
    // Without the chain's flag the call is made (no such library here).
    EXPECT_EQ(callLibrary("lmvb_mgr.dll", "LM_VB", {text("kept")}).result, 331);
    lmclient::currentScreenChain()->configGuiMode |= lmclient::CONFIG_GUI_SKIP_SCREEN_MANAGER;
    for (const char* name : {"lmvb_mgr.dll", "LMVB_MGR.DLL", "lmvb_mgr.so"}) {
        Reply reply = callLibrary(name, "LM_VB", {text("kept")});
        EXPECT_EQ(reply.result, 0) << name;
        ASSERT_EQ(reply.values.size(), 3u) << name;
        EXPECT_EQ(reply.values[2].strings, std::vector<std::string>{"kept"}) << name;
    }
    // Other libraries are still called.
    EXPECT_EQ(callLibrary(m_library, "upper", {text("abc")}).values[2].strings, std::vector<std::string>{"ABC"});
    EXPECT_EQ(callLibrary("lmvb_mgr.dll.old", "LM_VB", {}).result, 331);
}

TEST_F(ClientDllCallTest, AFunctionThatMarksTheRecordFailedGets9999) {
    Reply reply = callLibrary(m_library, "fail", {});
    EXPECT_EQ(reply.result, 7);
    EXPECT_EQ(reply.record.values[0], 9999);
    EXPECT_EQ(reply.record.values[3], -2);
}

TEST_F(ClientDllCallTest, LibrariesStayLoadedWithTheirHooksAndTheTenthIsNotRecorded) {
    // Ten copies of the library, each its own file with the same base name.
    std::vector<std::string> copies;
    for (int i = 0; i < 10; ++i) {
        std::filesystem::create_directories(path("c" + std::to_string(i)));
        copies.push_back(path("c" + std::to_string(i) + "/liblmoutside.so"));
        std::filesystem::copy_file(m_library, copies.back());
    }
    for (const std::string& copy : copies) ASSERT_EQ(callLibrary(copy, "nothing", {}).result, 0);
    EXPECT_EQ(lmclient::recordedDllCount(), 9);
    // Calls again: no new start hooks, the tenth is loaded again each time.
    ASSERT_EQ(callLibrary(copies[0], "nothing", {}).result, 0);
    ASSERT_EQ(callLibrary(copies[9], "nothing", {}).result, 0);
    std::vector<std::string> lines = hookLines();
    ASSERT_EQ(lines.size(), 9u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(lines[size_t(i)], "start " + copies[size_t(i)]);

    lmclient::stopDllWorker();
    EXPECT_EQ(lmclient::recordedDllCount(), 0);
    lines = hookLines();
    ASSERT_EQ(lines.size(), 18u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(lines[size_t(9 + i)], "end " + copies[size_t(i)]);
}

TEST_F(ClientDllCallTest, ClosingTheTerminalWindowsReleasesTheLibraries) {
    // The program's end (and the hand-over to an updated client) tears the
    // windows down: every library leaves with its end hook.
    ASSERT_EQ(callLibrary(m_library, "nothing", {}).result, 0);
    EXPECT_EQ(lmclient::recordedDllCount(), 1);
    lmclient::closeTerminalWindows();
    EXPECT_EQ(lmclient::recordedDllCount(), 0);
    EXPECT_EQ(hookLines(), (std::vector<std::string>{"start " + m_library, "end " + m_library}));
}

TEST_F(ClientDllCallTest, HooksWaitForARuntimeAbove409) {
    lmclient::g_client.runtimeVersion = 409;
    ASSERT_EQ(callLibrary(m_library, "nothing", {}).result, 0);
    lmclient::stopDllWorker();
    EXPECT_TRUE(hookLines().empty());
}

// A front end that hands the client a second library call while the first
// one runs, as a request arriving in the served events would.
class NestingUi : public FakeUi {
public:
    std::function<void()> onEvents;
    void dispatchPendingMessages() override {
        FakeUi::dispatchPendingMessages();
        if (onEvents) {
            auto run = std::move(onEvents);
            onEvents = nullptr;
            run();
        }
    }
};

TEST_F(ClientDllCallTest, EventsAreServedDuringACallAndANestedCallIsRefused) {
    NestingUi ui;
    lmclient::g_client.ui = &ui;
    int nested = -1;
    ui.onEvents = [&] { nested = lmclient::callDllFunction(m_library.c_str(), "nothing", 0, nullptr, nullptr); };
    Reply reply = callLibrary(m_library, "pause", {number(300)});
    lmclient::g_client.ui = &m_ui;
    EXPECT_EQ(reply.result, 0);
    EXPECT_GT(ui.pendingDispatches, 0);
    EXPECT_EQ(nested, 9000);
    // The worker is free again afterwards.
    EXPECT_EQ(callLibrary(m_library, "add", {number(1), number(1)}).result, 2);
}

namespace {
int failingStarter(void (*)(void*), void*) { return -1; }
}  // namespace

// Runs in a fresh process (the worker thread lives as long as the process):
// a failed start gives 9000, the next call starts the thread and works.
TEST_F(ClientDllCallTest, AWorkerThreadThatCannotStartGives9000AndIsTriedAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            lmclient::setDllThreadStarter(failingStarter);
            int failed = callLibrary(m_library, "add", {number(1), number(2)}).result;
            lmclient::setDllThreadStarter(nullptr);
            int worked = callLibrary(m_library, "add", {number(1), number(2)}).result;
            std::exit(failed == 9000 && worked == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
