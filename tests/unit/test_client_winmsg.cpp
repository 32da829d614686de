// The window-message command (DLLCALL_CALL sub-code 129) on a fake desktop:
// key texts become key events and typed characters, window titles, order
// and state, and the results written back into the program's values.
#include "client_fixture.h"

#include "clientserialize.h"
#include "dllcall.h"
#include "msgids.h"
#include "winmsg.h"

using namespace clienttest;

namespace {

class FakeDesktop : public lmclient::DesktopPort {
public:
    std::vector<lmclient::DesktopWindow> list{{1, "Terminal Window"}, {2, "Notes"}, {3, "Calc"}};
    uint64_t foreground = 1;
    std::vector<std::string> played;  // "+16e", "-9", "a"
    std::map<uint64_t, lmclient::WindowShow> shows;
    std::vector<std::string> stacked;

    bool foregroundWindow(lmclient::DesktopWindow& window) override {
        for (auto& w : list)
            if (w.id == foreground) return window = w, true;
        return false;
    }
    std::vector<lmclient::DesktopWindow> windows() override { return list; }
    void keyEvent(int key, bool press, bool extended) override {
        played.push_back((press ? "+" : "-") + std::to_string(key) + (extended ? "e" : ""));
    }
    void typeCharacter(unsigned char c) override { played.push_back(std::string(1, char(c))); }
    lmclient::WindowShow windowShow(uint64_t id) override { return shows[id]; }
    void showWindow(uint64_t id, lmclient::WindowShow show) override { shows[id] = show; }
    void restack(uint64_t id, bool top) override { stacked.push_back((top ? "top " : "bottom ") + std::to_string(id)); }
    std::string terminalTitle() override { return "Lumora"; }
};

ProgramValue text(const std::string& value, int32_t capacity = 40) {
    return ProgramValue{ProgramValue::STRING, capacity, {}, {}, {value}};
}
ProgramValue texts(int count, int32_t capacity) {
    return ProgramValue{ProgramValue::STRING | 1, capacity, {count}, {}, std::vector<std::string>(size_t(count))};
}
ProgramValue number(double value) { return ProgramValue{0, 0, {}, {value}, {}}; }

struct Reply {
    int32_t result = -1;
    CallRecord record;
    std::vector<ProgramValue> values;
};

class ClientWindowMessageTest : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        lmclient::setDesktopPort(&m_desktop);
    }
    void TearDown() override {
        lmclient::setDesktopPort(nullptr);
        lmclient::resetWindowMessageState();
        ClientCoreTest::TearDown();
    }
    Reply command(std::vector<ProgramValue> values) {
        std::vector<RpnOperand> operands(values.size());
        for (size_t i = 0; i < values.size(); ++i) operands[i].value = &values[i];
        auto array = serializeToBuffer(*serializeRpnArguments(operands.data(), int(operands.size())));
        CallRecord record;
        record.values[3] = -1;
        auto recordBlock = serializeRecord(record);
        s_sent.clear();
        deliver(DLLCALL_CALL, {remoteBuffer(array.get()), remoteBuffer(recordBlock.get()), remoteInt(129)});
        Reply reply;
        const SentFrame& sent = onlySent();
        reply.result = sent.args.intValue(0);
        EXPECT_EQ(deserializeRecord(sent.args.data(1), sent.args.dataLength(1), reply.record), 0);
        std::vector<lmclient::ClientOperand> back;
        EXPECT_EQ(lmclient::readOperandArray(sent.args.data(2), sent.args.dataLength(2), back), 0);
        for (auto& operand : back) reply.values.push_back(*operand.value);
        return reply;
    }
    FakeDesktop m_desktop;
};

}  // namespace

TEST_F(ClientWindowMessageTest, KeyTextsBecomeKeysAndTypedCharacters) {
    struct Case {
        std::vector<std::string> texts;
        int result;
        std::vector<std::string> played;
    } cases[] = {
        {{"ab|||cd"}, 0, {"a", "b"}},
        {{"x|TAB|", "|tab|y"}, 0, {"x", "+9", "-9", "+9", "-9", "y"}},
        {{"|SHIFTR+|A|SHIFTR-||CTRL+||F12|"}, 0, {"+16e", "A", "-16e", "+17", "+123", "-123"}},
        {{"|NUM#||NUM,|"}, 0, {"+110", "-110", "+108", "-108"}},
        {{"|NOTAKEY|"}, 0, {"|", "N", "O", "T", "A", "K", "E", "Y", "|"}},
        {{"a|TAB"}, 419, {"a"}},
        {{"|ABCDEFGHIJKLMNOPQ|b", "c"}, -1, {}},
        {{"|ABCDEFGHIJKLMNOP|"}, 0, {"|", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "|"}},
    };
    for (const Case& c : cases) {
        m_desktop.played.clear();
        std::vector<ProgramValue> values{text("send")};
        for (const std::string& t : c.texts) values.push_back(text(t));
        Reply reply = command(values);
        EXPECT_EQ(reply.result, c.result) << c.texts[0];
        EXPECT_EQ(reply.record.values[0], c.result) << c.texts[0];
        EXPECT_EQ(m_desktop.played, c.played) << c.texts[0];
    }
    EXPECT_EQ(command({text("send")}).result, 414);
    EXPECT_EQ(command({text("nosuch"), text("x")}).result, 412);
}

TEST_F(ClientWindowMessageTest, KbTypesOnlyIntoTheClientsOwnWindow) {
    EXPECT_EQ(command({text("KB"), text("q")}).result, 0);
    EXPECT_EQ(m_desktop.played, std::vector<std::string>{"q"});
    m_desktop.foreground = 2;
    EXPECT_EQ(command({text("kb"), text("q")}).result, 413);
    EXPECT_EQ(m_desktop.played.size(), 1u);
}

TEST_F(ClientWindowMessageTest, TitlesAreReadListedAndFound) {
    Reply title = command({text("gettext"), text("")});
    EXPECT_EQ(title.result, 0);
    EXPECT_EQ(title.values[1].strings[0], "Terminal Window");
    EXPECT_EQ(command({text("gettext"), text("", 5)}).result, 417);
    EXPECT_EQ(command({text("gettext"), number(1)}).result, 418);

    Reply all = command({text("wlist"), texts(3, 20)});
    EXPECT_EQ(all.result, 0);
    EXPECT_EQ(all.values[1].strings, (std::vector<std::string>{"Terminal Window", "Notes", "Calc"}));
    Reply few = command({text("wlist"), texts(2, 20)});
    EXPECT_EQ(few.result, 0);
    EXPECT_EQ(few.record.values[0], 416);

    EXPECT_EQ(command({text("wlist"), text("-EXACT"), text("notes")}).result, 0);
    Reply missing = command({text("wlist"), text("-exact"), text("Nothing")});
    EXPECT_EQ(missing.result, 415);
    EXPECT_EQ(missing.values[2].strings[0], "No such window exists.");
    EXPECT_EQ(command({text("wlist"), text("exact"), text("Notes")}).result, 414);
}

TEST_F(ClientWindowMessageTest, WindowsAreRestackedAndTheirStateShown) {
    EXPECT_EQ(command({text("top"), text("calc")}).result, 0);
    EXPECT_EQ(command({text("bottom"), text("-exact"), text("Notes")}).result, 0);
    EXPECT_EQ(m_desktop.stacked, (std::vector<std::string>{"top 3", "bottom 2"}));
    EXPECT_EQ(command({text("bottom"), text("Nothing")}).result, 418);
    Reply bottom = command({text("bottom"), text("-exact"), text("Nothing")});
    EXPECT_EQ(bottom.result, 415);
    EXPECT_EQ(bottom.values[2].strings[0], "ERROR: No such window exists.!");
    EXPECT_EQ(command({text("bottom"), text("-exact"), text("Nothing", 20)}).result, 417);
    EXPECT_EQ(command({text("top"), text("-exact"), text("Nothing")}).values[2].strings[0], "No such window exists.");

    EXPECT_EQ(command({text("minimize")}).result, 0);
    Reply state = command({text("state"), text("terminal window"), text("")});
    EXPECT_EQ(state.result, 0);
    EXPECT_EQ(state.values[2].strings[0], "Minimized");
    EXPECT_EQ(command({text("state"), text("-exact"), text("Calc"), text("")}).values[3].strings[0], "Normal");
    EXPECT_EQ(command({text("state"), text("exact"), text("Calc"), text("")}).result, 418);
    EXPECT_EQ(command({text("state"), text("Nothing"), text("")}).result, 415);
}

TEST_F(ClientWindowMessageTest, ClipboardCopiesAndPauseAreArgumentCommands) {
    EXPECT_EQ(command({text("putcb"), text("copied")}).result, 0);
    EXPECT_EQ(m_ui.clipboard, "copied");
    EXPECT_EQ(command({text("getcb"), text("")}).values[1].strings[0], "copied");
    m_ui.clipboard.clear();
    EXPECT_EQ(command({text("getcb"), text("")}).result, 415);
    EXPECT_EQ(command({text("putcb")}).values[0].strings[0], "string?");

    ProgramValue source = texts(2, 10), target = texts(2, 10);
    source.strings = {"one", "two"};
    EXPECT_EQ(command({text("loop"), source, target}).values[2].strings, (std::vector<std::string>{"one", "two"}));
    ProgramValue small = texts(2, 2);
    EXPECT_EQ(command({text("loop"), source, small}).result, 1);

    EXPECT_EQ(command({text("sleeptime"), number(0)}).result, 0);
    EXPECT_EQ(command({text("sleeptime"), text("x")}).result, 417);
    EXPECT_EQ(command({text("sleeptime")}).result, 414);
}
