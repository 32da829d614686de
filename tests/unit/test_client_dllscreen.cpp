// Outside screen-manager screens against the test screen manager
// (tests/lmvbmgr), which logs every command with its operands: opening and
// closing library windows, the directory sent once, FIELDS on a library
// window, and the call record's values in the input state.
#include "client_fixture.h"

#include "dllcall.h"
#include "dllscreen.h"
#include "keyboard.h"
#include "screen.h"
#include "termdialogs.h"
#include "termport.h"

#include <fstream>

using namespace lmclient;
using clienttest::ClientCoreTest;

namespace {

ProgramValue texts(std::vector<std::string> items) { return clienttest::stringArray(std::move(items), 20); }

ClientOperand operand(ProgramValue v) {
    ClientOperand o;
    o.value = std::make_unique<ProgramValue>(std::move(v));
    return o;
}

class ClientDllScreenTest : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        resetDllScreensForTest();
        g_client.executableFolder = LM_SCREEN_MANAGER_DIR;
        ::setenv("LM_VB_LOG", path("vb.log").c_str(), 1);
    }
    void TearDown() override {
        stopDllWorker();
        resetDllScreensForTest();
        ::unsetenv("LM_VB_LOG");
        ClientCoreTest::TearDown();
    }
    std::vector<std::string> calls() const {
        std::ifstream in(path("vb.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::unique_ptr<SerializeBuffer> windowRecord(int32_t number) {
        WindowChannel w;
        w.ufnbr = number;
        return serializeRecord(w);
    }
    void open(int32_t number, int32_t expected) {
        auto record = windowRecord(number);
        const char text[] = "FORM=main";
        auto block = newSerializeBufferFromText(text, int32_t(sizeof text - 1));
        deliver(OPENDLLSCREEN_CALL, {remoteBuffer(record.get()), remoteInt(0), remoteBuffer(block.get())});
        EXPECT_EQ(lastSent().id(), OPENDLLSCREEN_RET);
        EXPECT_EQ(lastSent().args.intValue(0), expected);
    }
};

TEST_F(ClientDllScreenTest, WindowsOpenAndCloseAndTheDirectoryGoesOnce) {
    open(5, 0);
    open(7, 0);
    EXPECT_TRUE(isDllScreenOpen());
    EXPECT_EQ(dllScreenCloseWindow(5), 0);
    EXPECT_TRUE(isDllScreenOpen());
    EXPECT_EQ(dllScreenCloseWindow(7), 0);
    EXPECT_FALSE(isDllScreenOpen());
    std::string folder = LM_SCREEN_MANAGER_DIR;
    EXPECT_EQ(calls(), (std::vector<std::string>{" 5 \"--OPEN-WINDOW\" \"FORM=main\"",
                                                  " 0 \"--CUR-DIR\" \"" + folder + "\"", "idle routine given",
                                                  " 7 \"--OPEN-WINDOW\" \"FORM=main\"", " 5 \"--CLOSE-WINDOW\" \"--\"",
                                                  " 7 \"--CLOSE-WINDOW\" \"--\""}));
}

TEST_F(ClientDllScreenTest, AFailedOpenLeavesTheSlotClearAndSendsNoDirectory) {
    open(99, 7100);
    EXPECT_FALSE(isDllScreenOpen());
    EXPECT_EQ(calls(), std::vector<std::string>{" 99 \"--OPEN-WINDOW\" \"FORM=main\""});
}

TEST_F(ClientDllScreenTest, APrintOnlyRequestInMode32SendsButtons) {
    WindowChannel w;
    w.ufnbr = 5;
    InputState state;
    state.mode = 32;
    ProgramValue specs = texts({"1,1,C 5"});
    std::vector<ClientOperand> values;
    values.push_back(operand(texts({"OK"})));
    EXPECT_EQ(dllScreenFields(w, 1, &specs, nullptr, nullptr, values, state), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{" 5 \"--BUTTON-SPEC\" \"1,1,C 5\" \"--BUTTON\" \"OK\""});
}

TEST_F(ClientDllScreenTest, InputRunsSpecsInputWaitAndReadAndTheRecordReachesTheState) {
    WindowChannel w;
    w.ufnbr = 5;
    InputState state;
    state.inputFlags = 1;
    state.cursorField = 1;
    ProgramValue specs = texts({"1,1,C 5", "2,1,C 5"}), highlights = texts({"R"}), helps = texts({"1;help"});
    std::vector<ClientOperand> values;
    values.push_back(operand(texts({"ab"})));
    values.push_back(operand(texts({"cd"})));
    EXPECT_EQ(dllScreenFields(w, 3, &specs, &highlights, &helps, values, state), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           " 5 \"--CURFLD\" 2",
                           " 5 \"--TEXT-SPEC\" \"1,1,C 5\",\"2,1,C 5\" \"--ATTR\" \"R\" \"--TEXT-HELP\" \"1;help\" "
                           "\"--TEXT\" \"ab\" \"cd\"",
                           " 5 \"--INPUT\" \"1,1,C 5\",\"2,1,C 5\"", " 5 \"--WAIT\" 99000", " 5 \"--READ\" \"ab\" \"cd\""}));
    // What the library read comes back in the values; its record in the state.
    EXPECT_EQ(values[0].value->strings[0], "typed2");
    EXPECT_EQ(values[1].value->strings[0], "typed3");
    EXPECT_EQ(state.CNT, 2);
    EXPECT_EQ(state.CURFLD, 2);
    EXPECT_EQ(state.keyValue, 13);
    // The caller's arrays are still its own.
    EXPECT_EQ(specs.strings.size(), 2u);
}

TEST_F(ClientDllScreenTest, ACurrentFieldOf0AndAKeyOfMinus1LeaveTheStateAsItWas) {
    InputState state;
    state.CURFLD = 5;
    state.keyValue = 3;
    std::vector<ClientOperand> none;
    EXPECT_EQ(callScreenManager(5, "--NEWPAGE", none, &state), 0);
    EXPECT_EQ(state.CURFLD, 5);
    EXPECT_EQ(state.keyValue, 3);
    EXPECT_EQ(callScreenManager(99, "--NEWPAGE", none, &state), 7100);  // the library's error
}

TEST_F(ClientDllScreenTest, WithoutTheLibraryTheOpenFailsWith331) {
    g_client.executableFolder = path("empty") + "/";
    open(5, 331);
    EXPECT_FALSE(isDllScreenOpen());
}

// ---- the waiting box and the main frame by terminal kind ------------------------

// Records what the frames and the waiting box are asked to do, in order.
class WaitRecorder : public TerminalPort {
public:
    std::vector<std::string> steps;
    void raiseFrame() override { steps.push_back("raise"); }
    void hideFrame() override { steps.push_back("hide"); }
    void startWaitTimer(int milliseconds) override { steps.push_back("timer " + std::to_string(milliseconds)); }
    void stopWaitTimer() override { steps.push_back("stop timer"); }
    void showWaitBox() override { steps.push_back("box"); }
    void destroyWaitBox() override { steps.push_back("destroy box"); }
    std::vector<std::string> take() { return std::exchange(steps, {}); }
};

class ClientWaitingBoxTest : public ClientDllScreenTest {
protected:
    void SetUp() override {
        ClientDllScreenTest::SetUp();
        resetKeyboard();
        m_savedKind = g_client.fieldsConfig.values[FCV_CONSOLE];
        g_terminalPort = &m_port;
    }
    void TearDown() override {
        closeDllTaskBox();
        g_terminalPort = nullptr;
        g_client.fieldsConfig.values[FCV_CONSOLE] = m_savedKind;
        resetKeyboard();
        ClientDllScreenTest::TearDown();
    }
    static void setKind(int kind) { g_client.fieldsConfig.values[FCV_CONSOLE] = kind; }
    WaitRecorder m_port;
    int32_t m_savedKind = 0;
};

TEST_F(ClientWaitingBoxTest, TheBoxShowsOnceAfterItsTimerAndCancelQueuesTheBreakKey) {
    startDllTimer();
    startDllTimer();  // one timer at a time
    EXPECT_TRUE(dllTimerRunning());
    EXPECT_EQ(m_port.take(), (std::vector<std::string>{"timer 3000"}));
    dllTimerFired();
    EXPECT_FALSE(dllTimerRunning());
    EXPECT_TRUE(dllTaskBoxShown());
    // A second timer that ends while the box shows adds no box.
    startDllTimer();
    dllTimerFired();
    EXPECT_EQ(m_port.take(), (std::vector<std::string>{"box", "timer 3000"}));
    EXPECT_EQ(keyboardBufferCount(), 0);
    dllTaskBoxCancelled();
    EXPECT_FALSE(dllTaskBoxShown());
    EXPECT_EQ(m_port.take(), (std::vector<std::string>{"destroy box"}));
    EXPECT_EQ(keyboardBufferCount(), 1);
    EXPECT_EQ(readKeyboardBuffer(true), 1);
}

TEST_F(ClientWaitingBoxTest, ClosingBeforeTheTimerEndsShowsNoBox) {
    startDllTimer();
    closeDllTaskBox();
    EXPECT_FALSE(dllTimerRunning());
    EXPECT_FALSE(dllTaskBoxShown());
    closeDllTaskBox();  // nothing left to close
    EXPECT_EQ(m_port.take(), (std::vector<std::string>{"timer 3000", "stop timer"}));
}

TEST_F(ClientWaitingBoxTest, TheMainFrameFollowsTheTerminalKind) {
    newScreenChain(1);
    struct Case {
        int kind;
        std::vector<std::string> opened, raisedOpen, closedLast, raisedClosed;
    };
    // Each kind: a library window opens, screen action 1792 runs with it
    // open, the last library window closes, 1792 runs again.
    const Case cases[] = {
        {CONSOLE_ON, {}, {"raise", "raise"}, {"raise"}, {"raise"}},
        {CONSOLE_OFF, {}, {"raise"}, {"raise"}, {}},
        {CONSOLE_DATA_ONLY, {}, {"raise"}, {"raise"}, {}},
        {CONSOLE_OFF_WHEN_SHELLED, {"hide"}, {"hide"}, {"raise"}, {"raise"}},
        {CONSOLE_OFF_WHEN_SHELLED_ALWAYS, {}, {"hide"}, {"timer 3000"}, {"hide"}},
    };
    for (const Case& c : cases) {
        setKind(c.kind);
        closeDllTaskBox();
        m_port.take();
        open(5, 0);
        EXPECT_EQ(m_port.take(), c.opened) << c.kind;
        doScreenAction(nullptr, SCR_RAISE_FRAME, 0, 0, 0, 0, nullptr, nullptr, 0);
        EXPECT_EQ(m_port.take(), c.raisedOpen) << c.kind;
        EXPECT_EQ(dllScreenCloseWindow(5), 0);
        EXPECT_EQ(m_port.take(), c.closedLast) << c.kind;
        doScreenAction(nullptr, SCR_RAISE_FRAME, 0, 0, 0, 0, nullptr, nullptr, 0);
        EXPECT_EQ(m_port.take(), c.raisedClosed) << c.kind;
    }
    // Kind 5: a library window that opens takes the waiting box away.
    setKind(CONSOLE_OFF_WHEN_SHELLED_ALWAYS);
    startDllTimer();
    dllTimerFired();
    m_port.take();
    open(6, 0);
    EXPECT_EQ(m_port.take(), (std::vector<std::string>{"destroy box"}));
    EXPECT_FALSE(dllTaskBoxShown());
    // Kinds 1-4 close the box at screen action 1792.
    startDllTimer();
    dllTimerFired();
    setKind(CONSOLE_OFF);
    m_port.take();
    doScreenAction(nullptr, SCR_RAISE_FRAME, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(m_port.take(), (std::vector<std::string>{"raise", "destroy box"}));
    dllScreenCloseWindow(6);
}

}  // namespace
