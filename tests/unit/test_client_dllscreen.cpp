// Outside screen-manager screens against the test screen manager
// (tests/lmvbmgr), which logs every command with its operands: opening and
// closing library windows, the directory sent once, FIELDS on a library
// window, and the call record's values in the input state.
#include "client_fixture.h"

#include "dllcall.h"
#include "dllscreen.h"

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

}  // namespace
