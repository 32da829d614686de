// PRINT and the input statements on a display window: programs run through
// the executor harness; the screen calls go through the call stubs to a
// scripted client that keeps the window's lines and answers line input.
#include "window_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// ---- PRINT layout ------------------------------------------------------------

struct LayoutCase {
    const char* name;
    std::vector<std::string> program;
    std::vector<std::string> lines;  // completed lines
    std::string bottom;              // partial line left on the bottom row
};

const std::string kHundred(100, 'X');

std::vector<LayoutCase> layoutCases() {
    return {
        {"number with its blanks", {"10 PRINT 5"}, {" 5"}, ""},
        {"semicolon keeps a trailing blank", {"10 PRINT 5;6"}, {" 5  6"}, ""},
        {"negative numbers", {"10 PRINT -5;2.5;-0.25"}, {" -5  2.5  -.25"}, ""},
        {"comma goes to column 25", {"10 PRINT \"A\",\"B\""}, {"A                       B"}, ""},
        {"23 characters then a comma still reach column 25",
         {"10 PRINT \"ABCDEFGHIJKLMNOPQRSTUVW\",\"B\""}, {"ABCDEFGHIJKLMNOPQRSTUVW B"}, ""},
        {"comma at column 60 ends the line", {"10 PRINT TAB(60);\"Z\",\"Y\""}, {std::string(59, ' ') + "Z", "Y"}, ""},
        {"TAB(0) is column 1", {"10 PRINT TAB(0);\"X\""}, {"X"}, ""},
        {"TAB left of the column ends the line",
         {"10 PRINT \"12345678901234567890\";TAB(10);\"X\""}, {"12345678901234567890", "         X"}, ""},
        {"long string wraps at the width", {"10 PRINT \"" + kHundred + "\""}, {std::string(80, 'X'), std::string(20, 'X')}, ""},
        {"trailing semicolon leaves the line open", {"10 PRINT \"A\";"}, {}, "A"},
        {"following PRINT continues the open line", {"10 PRINT \"A\";", "20 PRINT \"B\""}, {"AB"}, ""},
        {"trailing comma leaves the line at the next zone", {"10 PRINT \"A\",", "20 PRINT \"B\""},
         {"A                       B"}, ""},
        {"bare PRINT gives an empty line", {"10 PRINT", "20 PRINT 1"}, {"", " 1"}, ""},
        {"empty items move by zones", {"10 PRINT ,\"B\""}, {"                        B"}, ""},
        {"channel 0 is the console", {"10 PRINT #0: \"Z\""}, {"Z"}, ""},
    };
}

class PrintLayout : public PrintIo, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PrintLayout, LinesAsTheWindowShowsThem) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(run(c.program), 0) << c.name;
    EXPECT_EQ(Client::lines, c.lines) << c.name;
    EXPECT_EQ(Client::bottom, c.bottom) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Print, PrintLayout, ::testing::ValuesIn(layoutCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(PrintIo, OneShowAndOneScrollPerCompletedLine) {
    ASSERT_EQ(run({"10 PRINT 1;2;3,4", "20 PRINT \"" + kHundred + "\""}), 0);
    std::vector<std::string> expected = {"225 r23  1  2  3                 4", "48",
                                         "225 r23 " + std::string(80, 'X'), "48",
                                         "225 r23 " + std::string(20, 'X'), "48"};
    EXPECT_EQ(Client::actions, expected);
}

TEST_F(PrintIo, PartialLineIsShownOnceWithoutScrolling) {
    ASSERT_EQ(run({"10 PRINT \"AB\";"}), 0);
    EXPECT_EQ(Client::actions, std::vector<std::string>{"225 r23 AB"});
}

TEST_F(PrintIo, ChannelErrors) {
    EXPECT_EQ(run({"10 PRINT #7: 1"}), 704);
}

TEST_F(PrintIo, ListWithoutItsLastEntryIsCorruptCode) {
    auto* p = h.program("MAIN", {"10 PRINT 1"});
    // 18 14 then a terminator where the list's last entry should be.
    std::vector<uint8_t> code = {0x00, 0x18, 0x14, 0x40};
    h.rawLine(p, 10, code);
    EXPECT_EQ(h.run(p), 9309);
}

// Channel numbers a program may not print to are 706; free numbers that are
// not open are 704.
TEST_F(PrintIo, ReservedChannelNumbers) {
    const std::pair<const char*, int> cases[] = {
        {"10 PRINT #253: 1", 706},  // for OPEN and CLOSE only
        {"10 PRINT #200: 1", 706}, {"10 PRINT #299: 1", 706}, {"10 PRINT #1000: 1", 706},
        {"10 PRINT #199: 1", 704}, {"10 PRINT #300: 1", 704},
    };
    for (const auto& [line, error] : cases) EXPECT_EQ(run({line}), error) << line;
}

TEST_F(PrintIo, InputOnlyWindow) {
    s_console->ioMode = 1;
    EXPECT_EQ(run({"40 PRINT 1"}), 721);
}

// ---- INPUT, LINPUT, RINPUT ---------------------------------------------------

struct InputCase {
    const char* name;
    std::vector<std::string> program;
    std::vector<Typed> typed;
    int error;
    std::vector<std::pair<const char*, double>> numbers;
    std::vector<std::pair<const char*, std::string>> strings;
};

std::vector<InputCase> inputCases() {
    return {
        {"two numbers", {"10 INPUT A,B"}, {{"1,2"}}, 0, {{"A", 1}, {"B", 2}}, {}},
        {"one value for two variables", {"10 INPUT A,B"}, {{"1"}}, 501, {}, {}},
        {"slash ends the statement", {"10 B=7", "20 C=8", "30 INPUT A,B,C"}, {{"1/"}}, 0,
         {{"A", 1}, {"B", 7}, {"C", 8}}, {}},
        {"quotes bracket commas, doubled quotes", {"10 INPUT A$,B$"}, {{"\"x,y\",'it''s'"}}, 0, {},
         {{"A$", "x,y"}, {"B$", "it's"}}},
        {"not a number", {"10 A=3", "20 INPUT A"}, {{"abc"}}, 726, {{"A", 3}}, {}},
        {"string too long for its variable", {"10 A$=\"keep\"", "20 INPUT A$"}, {{std::string(19, 'x')}}, 58, {},
         {{"A$", "keep"}}},
        {"string of its full length", {"10 INPUT A$"}, {{std::string(18, 'x')}}, 0, {}, {{"A$", std::string(18, 'x')}}},
        {"LINPUT keeps commas and quotes", {"10 LINPUT A$"}, {{"a,\"b\""}}, 0, {}, {{"A$", "a,\"b\""}}},
        {"help key", {"10 INPUT A"}, {{"", 10000}}, 5, {}, {}},
        {"time-out", {"10 INPUT A"}, {{"", 0, 101}}, 4145, {}, {}},
        {"RINPUT replaces the value", {"10 A$=\"old\"", "20 RINPUT A$"}, {{"new"}}, 0, {}, {{"A$", "new"}}},
        {"RINPUT time-out keeps the value", {"10 A$=\"old\"", "20 RINPUT A$"}, {{"", 0, 101}}, 4145, {},
         {{"A$", "old"}}},
    };
}

class InputSplit : public PrintIo, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputSplit, TypedLineGoesIntoTheVariables) {
    const InputCase& c = GetParam();
    for (const Typed& typed : c.typed)
        Client::typed.push_back(typed);
    EXPECT_EQ(run(c.program), c.error) << c.name;
    for (auto& [name, value] : c.numbers)
        EXPECT_DOUBLE_EQ(RunHarness::num(name), value) << c.name << " " << name;
    for (auto& [name, value] : c.strings)
        EXPECT_EQ(RunHarness::str(name), value) << c.name << " " << name;
}

INSTANTIATE_TEST_SUITE_P(Input, InputSplit, ::testing::ValuesIn(inputCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(PrintIo, PromptLineIsSentBeforeTheInputAndTheFieldScrollsAfter) {
    Client::typed.push_back({"42"});
    ASSERT_EQ(run({"10 PRINT \"Amount\";", "20 INPUT A"}), 0);
    EXPECT_EQ(RunHarness::num("A"), 42);
    EXPECT_EQ(ioItemCount(), 1);
    // The prompt is shown, the line sent with one line end, the field read
    // and the window scrolled once after it.
    std::vector<std::string> expected = {"225 r23 Amount", "225 r23 Amount", "48", "48"};
    EXPECT_EQ(Client::actions, expected);
    EXPECT_EQ(Client::inputKinds, std::vector<int32_t>{1});
}

TEST_F(PrintIo, RinputShowsTheValueAndOffersItForEditing) {
    Client::typed.push_back({"edited"});
    ASSERT_EQ(run({"10 A$=\"old\"", "20 RINPUT A$"}), 0);
    EXPECT_EQ(Client::inputFields, std::vector<std::string>{"old"});
    EXPECT_EQ(Client::inputKinds, std::vector<int32_t>{2});
    EXPECT_NE(std::find(Client::actions.begin(), Client::actions.end(), "225 r23 old"), Client::actions.end());
    EXPECT_EQ(RunHarness::str("A$"), "edited");
}

TEST_F(PrintIo, RinputInAWindowTooSmall) {
    s_console->pageLength = 1;
    s_console->rows = 1;
    s_console->ufreclen = 4;
    EXPECT_EQ(run({"20 A$=\"abcdefghij\"", "30 RINPUT A$"}), 8002);
}

}  // namespace
