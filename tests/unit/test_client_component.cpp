// Hosted components against the test component host (tests/vexhost), which
// logs every call: binding at the first component, creation once per
// control, property and event items, reading back, the runtime's property
// requests, and the load-failure box.
#include "client_fixture.h"

#include "component.h"
#include "screencontrol.h"
#include "termport.h"

#include <fstream>
#include <sstream>

using namespace lmclient;
using clienttest::ClientCoreTest;
using clienttest::stringArray;

namespace {

// A terminal port whose load-failure box answers from a list.
class BoxPort : public TerminalPort {
public:
    std::vector<int> answers;
    int shown = 0;
    std::string caption;
    int abortRetryIgnore(const std::string&, const std::string& title) override {
        caption = title;
        int answer = shown < int(answers.size()) ? answers[size_t(shown)] : 1;
        ++shown;
        if (answer != 1) setComponentLibraryFolderForTest(LM_VEX_HOST_DIR);  // the user put the file in place
        return answer;
    }
};

class ClientComponentTest : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        resetComponentsForTest();
        setComponentLibraryFolderForTest(LM_VEX_HOST_DIR);
        ::setenv("LM_VEX_LOG", path("vex.log").c_str(), 1);
        s_runtime[LMCLIENTCLOSE_CALL] = [] { answer(LMCLIENTCLOSE_RET, {}); };
    }
    void TearDown() override {
        removeAllControls();
        resetComponentsForTest();
        setComponentLibraryFolderForTest("");
        g_terminalPort = nullptr;
        ::unsetenv("LM_VEX_LOG");
        ClientCoreTest::TearDown();
    }

    std::vector<std::string> calls() const {
        std::ifstream in(path("vex.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void clearCalls() const { std::ofstream(path("vex.log"), std::ios::trunc); }

    // A component control at (row, column) shown with the arrays.
    int show(ScreenControl*& control, int row, std::vector<ProgramValue*> arrays, uint32_t use = 0) {
        control = buildFieldControl(0, LMCT_COMPONENT, row, 4, 30, 6);
        MultiDataField field;
        field.use = use;
        field.arrays = std::move(arrays);
        return componentOf(*control)->showData(field);
    }
    int read(ScreenControl& control, std::vector<ProgramValue*> arrays, uint32_t use = 0, uint32_t mode = 0) {
        MultiDataField field;
        field.use = use;
        field.readMode = mode;
        field.arrays = std::move(arrays);
        return componentOf(control)->readInputData(field);
    }
};

TEST_F(ClientComponentTest, TheFirstComponentBindsTheHostAndEachControlIsCreatedOnce) {
    ProgramValue name = stringArray({"Calendar"}), properties = stringArray({"caption=Hello", "", "size=12"}),
                 events = stringArray({"clicked=F5", "closed=-1"});
    ScreenControl* control = nullptr;
    ASSERT_EQ(show(control, 2, {&name, &properties, &events}), 0);
    EXPECT_EQ(componentId(*control), 1);
    ASSERT_EQ(show(control, 2, {&name, &properties}), 0);  // shown again: the same component
    EXPECT_EQ(calls(), (std::vector<std::string>{"init", "create Calendar parent=no at 0,0 size 0x0 colour 000000 id 1",
                                                  "set 1 caption=Hello", "set 1 size=12", "event 1 clicked 500",
                                                  "event 1 closed 0", "set 1 caption=Hello", "set 1 size=12"}));
}

TEST_F(ClientComponentTest, IdsAreNeverReused) {
    ProgramValue name = stringArray({"A"}), properties = stringArray({});
    ScreenControl *first = nullptr, *second = nullptr, *third = nullptr;
    ASSERT_EQ(show(first, 2, {&name, &properties}), 0);
    ASSERT_EQ(show(second, 10, {&name, &properties}), 0);
    EXPECT_EQ(componentId(*first), 1);
    EXPECT_EQ(componentId(*second), 2);
    removeControlsInArea(2, 4, 2, 4);
    EXPECT_EQ(componentId(*second), 2);
    ASSERT_EQ(show(third, 2, {&name, &properties}), 0);
    EXPECT_EQ(componentId(*third), 3);
}

TEST_F(ClientComponentTest, ItemsThatCannotBeAppliedGiveTheirErrors) {
    ProgramValue name = stringArray({"A"}), numbers;
    numbers.flags = 1;
    numbers.dimensions = {1};
    numbers.numbers = {5};
    struct Case {
        const char* what;
        std::vector<std::string> properties, events;
        bool numeric;
        int arrays;
        int error;
    };
    const Case cases[] = {
        {"a property without a value", {"caption"}, {}, false, 2, COMPONENT_NO_VALUE},
        {"an event without a key", {}, {"clicked"}, false, 3, COMPONENT_NO_VALUE},
        {"a key that is none", {}, {"clicked=Q7"}, false, 3, -1},
        {"property items as numbers", {}, {}, true, 2, COMPONENT_NUMERIC_ITEMS},
        {"a fourth array", {}, {}, false, 4, COMPONENT_TOO_MANY_ARRAYS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramValue properties = stringArray(c.properties), events = stringArray(c.events), extra = stringArray({});
        std::vector<ProgramValue*> arrays{&name, c.numeric ? &numbers : &properties};
        if (c.arrays >= 3) arrays.push_back(&events);
        if (c.arrays >= 4) arrays.push_back(&extra);
        ScreenControl* control = nullptr;
        int rc = show(control, 2, arrays);
        if (c.error < 0)
            EXPECT_NE(rc, 0);
        else
            EXPECT_EQ(rc, c.error);
        removeAllControls();
    }
}

TEST_F(ClientComponentTest, ReadingBackGivesEveryPropertyItemItsValueAndTheNameLists) {
    ProgramValue name = stringArray({"A"}), properties = stringArray({"caption=Hello", "size=12"});
    ScreenControl* control = nullptr;
    ASSERT_EQ(show(control, 2, {&name, &properties}), 0);
    ProgramValue asked = stringArray({"size", "caption=old", ""});
    ASSERT_EQ(read(*control, {&name, &asked}), 0);
    EXPECT_EQ(asked.strings, (std::vector<std::string>{"size=12", "caption=Hello", ""}));
    // name + "=" + value + 5 must fit the element.
    ProgramValue narrow = stringArray({"caption"}, 16);
    EXPECT_EQ(read(*control, {&name, &narrow}), COMPONENT_NO_ROOM);
    // PROPERTY_NAMES (24) and METHOD_NAMES (25): array 0 becomes the list.
    ProgramValue names = stringArray({"x", "y", "z", "w"});
    ASSERT_EQ(read(*control, {&names}, 24), 0);
    EXPECT_EQ(names.strings, (std::vector<std::string>{"caption", "size"}));
    EXPECT_EQ(names.dimensions, std::vector<int32_t>{2});
    ASSERT_EQ(read(*control, {&names}, 25), 0);
    EXPECT_EQ(names.strings, (std::vector<std::string>{"count", "first"}));
    EXPECT_EQ(calls().back(), "reflect clear");
}

TEST_F(ClientComponentTest, TheRuntimesPropertyRequestsFindTheComponentByItsCell) {
    ProgramValue name = stringArray({"A"}), properties = stringArray({"caption=Hello"});
    ScreenControl* control = nullptr;
    ASSERT_EQ(show(control, 2, {&name, &properties}), 0);  // cells 3,5 to 8,34 of the screen
    std::string got;
    EXPECT_EQ(vexProperty("3,5", "caption=Changed", false, got), 0);
    EXPECT_EQ(vexProperty("8,34", "caption", true, got), 0);
    EXPECT_EQ(got, "Changed");
    EXPECT_EQ(vexProperty("#0,4,6", "caption", true, got), 0);
    EXPECT_EQ(vexProperty("9,5", "caption", true, got), COMPONENT_NOT_FOUND);
    EXPECT_EQ(vexProperty("#7,3,5", "caption", true, got), COMPONENT_NOT_FOUND);
    EXPECT_EQ(vexProperty("3,5;4,5", "caption", true, got), COMPONENT_NOT_FOUND);
    EXPECT_EQ(vexProperty("3,5", "", true, got), COMPONENT_NO_VALUE);
    EXPECT_EQ(vexProperty("3,5", "caption", false, got), COMPONENT_NO_VALUE);
    EXPECT_EQ(vexProperty("3,5", "missing", true, got), 7001);  // the host's own error passes through

    // Through the dispatcher: the reply carries the result and the text.
    ProgramValue position = stringArray({"3,5"}), property = stringArray({"caption"});
    position.flags = property.flags = ProgramValue::STRING;
    position.dimensions.clear(), property.dimensions.clear();
    auto a = serializeValue(position), b = serializeValue(property);
    deliver(VEX_PROPERTY_CALL, {remoteBuffer(a.get()), remoteBuffer(b.get()), remoteInt(1)});
    EXPECT_EQ(lastSent().id(), VEX_PROPERTY_RET);
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    EXPECT_EQ(lastSent().args.text(1), "Changed");
}

TEST_F(ClientComponentTest, AMethodGetsTheArgumentsElementsAndItsOutcomeTravelsInTheText) {
    ProgramValue name = stringArray({"A"}), properties = stringArray({});
    ScreenControl* control = nullptr;
    ASSERT_EQ(show(control, 2, {&name, &properties}), 0);
    ProgramValue position = stringArray({"3,5"}), method = stringArray({"first"}), argument = stringArray({"abc", "d"});
    position.flags = method.flags = ProgramValue::STRING;
    position.dimensions.clear(), method.dimensions.clear();
    auto a = serializeValue(position), b = serializeValue(method), c = serializeValue(argument);
    deliver(VEX_INVOKE_CALL, {remoteBuffer(a.get()), remoteBuffer(b.get()), remoteBuffer(c.get())});
    EXPECT_EQ(lastSent().id(), VEX_INVOKE_RET);
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    EXPECT_EQ(lastSent().args.text(1), "abc");
    // A method the host does not know: still 0, the text is empty.
    ProgramValue unknown = stringArray({"nothing"});
    unknown.flags = ProgramValue::STRING;
    unknown.dimensions.clear();
    auto d = serializeValue(unknown);
    deliver(VEX_INVOKE_CALL, {remoteBuffer(a.get()), remoteBuffer(d.get()), remoteBuffer(c.get())});
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    EXPECT_EQ(lastSent().args.text(1), "");
    EXPECT_EQ(calls().back(), "invoke 1 nothing 2 x 44");
}

TEST_F(ClientComponentTest, WithoutTheHostTheBoxAsksAndAbortClosesTheSessionWith99) {
    setComponentLibraryFolderForTest(path("empty"));
    BoxPort box;
    g_terminalPort = &box;
    ProgramValue name = stringArray({"A"}), properties = stringArray({"caption=x"});
    ScreenControl* control = nullptr;
    EXPECT_EQ(show(control, 2, {&name, &properties}), COMPONENT_NOT_FOUND);
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(box.caption, "Dll load failure");
    ASSERT_FALSE(s_sent.empty());
    EXPECT_EQ(s_sent.back().id(), LMCLIENTCLOSE_CALL);
    EXPECT_EQ(s_sent.back().args.intValue(0), 99);
    EXPECT_TRUE(calls().empty());
}

TEST_F(ClientComponentTest, RetryAndIgnoreBothTryAgain) {
    for (int answer : {2, 3}) {
        SCOPED_TRACE(answer);
        resetComponentsForTest();
        setComponentLibraryFolderForTest(path("empty"));
        BoxPort box;
        box.answers = {answer};
        g_terminalPort = &box;
        ProgramValue name = stringArray({"A"}), properties = stringArray({});
        ScreenControl* control = nullptr;
        EXPECT_EQ(show(control, 2, {&name, &properties}), 0);
        EXPECT_EQ(box.shown, 1);
        EXPECT_EQ(componentId(*control), 1);
        removeAllControls();
    }
}

}  // namespace
