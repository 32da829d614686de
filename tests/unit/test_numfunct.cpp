// Numeric built-in functions run through the executor: small programs whose
// variables or errors are checked, and the array joins and splits driven
// with texts set from the test.
#include "numfunct.h"
#include "remote.h"
#include "run_harness.h"
#include "scripted_client.h"
#include "strfunct.h"
#include "stubs.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

class NumericHarness : public RunHarness {
public:
    NumericHarness() {
        bindNumericFunctions();
        bindStringFunctions();
        resetStringFunctionsForTest();
        g_builtinValues = BuiltinValues{};
        g_randomSeed = 0;
    }
    ~NumericHarness() { g_builtinValues = BuiltinValues{}; }

    // Gives a string variable or array a maximum length before the run; a
    // scalar gets its value block apart from the record (freed with the program).
    static void widen(ProgramControlBlock* p, const char* name, int length) {
        DictionaryEntry* e = entry(name, p);
        ASSERT_NE(e, nullptr) << name;
        e->declaredLength = e->maxLength = length;
        if (e->declaredFlags & DECL_ARRAY)
            return;
        ASSERT_FALSE(e->flags & ENTRY_SEPARATE) << name;
        e->dataPointer = std::calloc(size_t(length) + 4, 1);
        e->flags |= ENTRY_SEPARATE;
    }
    // Gives an array its dimensions before the run (stored sizes).
    static void shape(ProgramControlBlock* p, const char* name, const std::vector<int>& dims) {
        DictionaryEntry* e = entry(name, p);
        ASSERT_NE(e, nullptr) << name;
        e->declaredFlags = uint8_t((e->declaredFlags & ~DECL_DIMS_MASK) | DECL_ARRAY | DECL_DIMENSIONED | dims.size());
        for (size_t i = 0; i < dims.size(); ++i)
            e->declaredDims[i] = dims[i];
    }
    static void setText(const char* name, const std::string& text) {
        ASSERT_EQ(assignText(entry(name), text.data(), int(text.size())), 0) << name;
    }
    static void setElements(const char* name, const std::vector<std::string>& texts) {
        DictionaryEntry* e = entry(name);
        ASSERT_TRUE(e && e->isString() && e->dimensionCount() > 0);
        void* data;
        int size, count;
        getEntryStorage(e, data, size, count);
        ASSERT_LE(int(texts.size()), count);
        for (size_t i = 0; i < texts.size(); ++i) {
            auto* cell = static_cast<uint8_t*>(data) + i * size_t(size);
            int32_t n = int32_t(texts[i].size());
            std::memcpy(cell, &n, 4);
            std::memcpy(cell + 4, texts[i].data(), texts[i].size());
        }
    }
    static std::vector<std::string> elements(const char* name) {
        DictionaryEntry* e = entry(name);
        std::vector<std::string> out;
        void* data;
        int size, count;
        getEntryStorage(e, data, size, count);
        for (int i = 0; i < count; ++i) {
            auto* cell = static_cast<uint8_t*>(data) + int64_t(i) * size;
            int32_t n;
            std::memcpy(&n, cell, 4);
            out.emplace_back(reinterpret_cast<char*>(cell + 4), size_t(n));
        }
        return out;
    }
};

using Shapes = std::vector<std::pair<const char*, std::vector<int>>>;

struct NumberCase {
    const char* name;
    std::vector<std::string> lines;
    double expected;  // value of X
    int error;
    Shapes shapes = {};  // array dimensions set before the run
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumericPrograms : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumericPrograms, LeaveXOrTheError) {
    const NumberCase& c = GetParam();
    NumericHarness h;
    auto* p = h.program("MAIN", c.lines);
    for (const auto& [name, dims] : c.shapes)
        NumericHarness::shape(p, name, dims);
    EXPECT_EQ(h.run(p), c.error) << c.name;
    if (!c.error) {
        EXPECT_NEAR(RunHarness::num("X"), c.expected, 1e-12) << c.name;
    }
}

const double kSecondRnd = 100 * std::sqrt(0.131313) + 0.131313 - std::floor(100 * std::sqrt(0.131313) + 0.131313);

const NumberCase kRounding[] = {
    {"ROUND half up", {"10 X=ROUND(2.5,0)"}, 3, 0},
    {"ROUND half away from zero below 0", {"10 X=ROUND(-2.5,0)"}, -3, 0},
    {"ROUND -2.4", {"10 X=ROUND(-2.4,0)"}, -2, 0},
    {"ROUND to hundreds", {"10 X=ROUND(1234,-2)"}, 1200, 0},
    {"ROUND to cents", {"10 X=ROUND(0.125,2)"}, 0.13, 0},
    {"ROUND to more decimals than a number holds", {"10 X=ROUND(5.5,400)"}, 5.5, 0},
    {"ROUND to a scale beyond every number", {"10 X=ROUND(5.5,-400)"}, 0, 0},
    {"REM takes the dividend's sign", {"10 X=REM(-7,2)"}, -1, 0},
    {"MOD takes the divisor's sign", {"10 X=MOD(-7,2)"}, 1, 0},
    {"MOD with a negative divisor", {"10 X=MOD(7,-2)"}, -1, 0},
    {"REM with a negative divisor", {"10 X=REM(7,-2)"}, 1, 0},
    {"REM by zero", {"10 X=REM(5,0)"}, 0, 0},
    {"MOD by zero", {"10 X=MOD(5,0)"}, 0, 0},
    {"CEIL within the tolerance", {"10 X=CEIL(2.0000004)"}, 2, 0},
    {"CEIL beyond the tolerance", {"10 X=CEIL(2.000001)"}, 3, 0},
    {"IP below zero", {"10 X=IP(-2.9999999)"}, -3, 0},
    {"IP within the tolerance", {"10 X=IP(2.9999996)"}, 3, 0},
    {"FP keeps the sign", {"10 X=FP(-2.25)"}, -0.25, 0},
    {"TRUNC toward zero", {"10 X=TRUNC(-2.7)"}, -2, 0},
    {"DEG", {"10 X=DEG(PI)"}, 180, 0},
    {"RAD", {"10 X=RAD(90)"}, 3.14159265358979 / 2, 0},
    {"MIN", {"10 X=MIN(3,-1,2)"}, -1, 0},
    {"MAX", {"10 X=MAX(3,-1,7)"}, 7, 0},
};
INSTANTIATE_TEST_SUITE_P(Rounding, NumericPrograms, ::testing::ValuesIn(kRounding),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

const NumberCase kMath[] = {
    {"LOG of 0 is 402", {"10 X=LOG(0)"}, 0, 402},
    {"SQR of 0", {"10 X=SQR(0)"}, 0, 0},
    {"SQR of -1 is 403", {"10 X=SQR(-1)"}, 0, 403},
    {"EXP overflow is 3", {"10 X=EXP(1000)"}, 0, 3},
    {"RND of a negative number", {"10 X=RND(-1)"}, 0, 0},
    {"RND(0) starts the sequence", {"10 X=RND(0)"}, 0.131313, 0},
    {"X=RND continues from the seed", {"10 Y=RND(0)", "20 X=RND"}, kSecondRnd, 0},
    {"a value before RND survives", {"10 Y=RND(0)", "20 X=1+RND"}, 1 + kSecondRnd, 0},
    {"X=PI+1", {"10 X=PI+1"}, 4.14159265358979, 0},
    {"2*PI", {"10 X=2*PI"}, 6.28318530717958, 0},
    {"INF", {"10 X=INF"}, 1e307, 0},
    {"CMDKEY of 100 or more answers 0", {"10 X=CMDKEY(150)"}, 0, 0},
    {"FKEY then answers the stored key", {"10 Y=CMDKEY(150)", "20 X=FKEY"}, 150, 0},
    {"ERR and LINE after a handled error",
     {"10 ON ERROR GOTO 100", "20 Y=1/0", "30 END", "100 X=ERR*1000+LINE"}, 6020, 0},
    {"LINE without an error", {"10 X=LINE"}, -1, 0},
};
INSTANTIATE_TEST_SUITE_P(Math, NumericPrograms, ::testing::ValuesIn(kMath),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

const NumberCase kStrings[] = {
    {"LEN", {"10 X=LEN(\"abc\")"}, 3, 0},
    {"VAL", {"10 X=VAL(\" -12.5\")"}, -12.5, 0},
    {"VAL of an empty text", {"10 X=VAL(\"\")"}, 0, 0},
    {"VAL with trailing junk is 2", {"10 X=VAL(\"12X\")"}, 0, 2},
    {"VAL with a conversion handler", {"10 ON CONV GOTO 100", "20 X=VAL(\"1.2.3\")", "30 END", "100 X=-1"}, -1, 0},
    {"ORD", {"10 X=ORD(\"AB\")"}, 65, 0},
    {"ORD of an empty text", {"10 X=ORD(\"\")"}, 0, 0},
    {"POS forward", {"10 S$=\"ABCABC\"", "20 X=POS(S$,\"BC\")"}, 2, 0},
    {"POS backward from the end", {"10 S$=\"ABCABC\"", "20 X=POS(S$,\"BC\",-1)"}, 5, 0},
    {"POS backward from inside", {"10 S$=\"ABCABC\"", "20 X=POS(S$,\"BC\",-3)"}, 2, 0},
    {"POS from a start", {"10 S$=\"ABCABC\"", "20 X=POS(S$,\"BC\",3)"}, 5, 0},
    {"POS case-blind with the search character", {"10 S$=\"ABCABC\"", "20 X=POS(S$,\"^bc\")"}, 2, 0},
    {"POS is case-sensitive without it", {"10 S$=\"ABCABC\"", "20 X=POS(S$,\"bc\")"}, 0, 0},
    {"POS of an empty text", {"10 S$=\"ABCABC\"", "20 X=POS(S$,\"\")"}, 0, 0},
    {"POS of a longer text", {"10 S$=\"ABC\"", "20 X=POS(S$,\"ABCD\")"}, 0, 0},
    {"POS past the end", {"10 S$=\"ABC\"", "20 X=POS(S$,\"C\",9)"}, 0, 0},
    {"STR2MAT splits at CR LF by default", {"10 DIM A$(1)", "20 X=STR2MAT(\"a\"&CHR$(13)&CHR$(10)&\"b\",A$)"}, 2, 0},
    {"SETENV stores for ENV$", {"10 X=SETENV(\"LM_TEST\",\"abc\")", "20 X=LEN(ENV$(\"lm_test\"))"}, 3, 0},
    {"SETENV with a bad name is 904", {"10 X=SETENV(\"A B\",\"1\")"}, 0, 904},
    {"SETENV with an unknown action is 903", {"10 X=SETENV(\"SCRN\")"}, 0, 903},
};
INSTANTIATE_TEST_SUITE_P(Strings, NumericPrograms, ::testing::ValuesIn(kStrings),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Array cases: A, A$ and B get their shapes, the run establishes them, the
// test fills A and A$, then the call runs as an immediate statement.
struct ArrayCase {
    const char* name;
    Shapes shapes;
    std::vector<double> numbers;        // A
    std::vector<std::string> texts;     // A$
    const char* call;
    double expected;  // X
    int error;
};
void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }

class ArrayFunctions : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayFunctions, LeaveXOrTheError) {
    const ArrayCase& c = GetParam();
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 DIM A(1),A$(1),B(1)", "20 X=0"});
    for (const auto& [name, dims] : c.shapes)
        NumericHarness::shape(p, name, dims);
    ASSERT_EQ(h.run(p), 0);
    for (size_t i = 0; i < c.numbers.size(); ++i)
        RunHarness::setElement("A", int(i), c.numbers[i]);
    NumericHarness::setElements("A$", c.texts);
    EXPECT_EQ(h.immediate(c.call), c.error) << c.name;
    if (!c.error) {
        EXPECT_DOUBLE_EQ(RunHarness::num("X"), c.expected) << c.name;
    }
}

const Shapes kVectors = {{"A", {5}}, {"A$", {4}}, {"B", {2}}};
const Shapes kMatrix = {{"A", {3, 4}}, {"A$", {2, 2}}, {"B", {2}}};

const ArrayCase kArrays[] = {
    {"UDIM of the first dimension", kMatrix, {}, {}, "X=UDIM(A)", 3, 0},
    {"UDIM of the second dimension", kMatrix, {}, {}, "X=UDIM(A,2)", 4, 0},
    {"UDIM of dimension 0 is 121", kMatrix, {}, {}, "X=UDIM(A,0)", 0, 121},
    {"UDIM past the dimensions is 121", kMatrix, {}, {}, "X=UDIM(A,3)", 0, 121},
    {"UDIM of a scalar is 121", kMatrix, {}, {}, "X=UDIM(Y)", 0, 121},
    {"UDIM with an array as the dimension is 304", kMatrix, {}, {}, "X=UDIM(A,B)", 0, 304},
    {"SRCH within the tolerance", kVectors, {0, 0, 1.0000004, 1}, {}, "X=SRCH(A,1)", 3, 0},
    {"SRCH outside the tolerance", kVectors, {0, 1.000001, 0, 1}, {}, "X=SRCH(A,1)", 4, 0},
    {"SRCH missing under base 1", kVectors, {}, {}, "X=SRCH(A,7)", 0, 0},
    {"SRCH from a start", kVectors, {4, 0, 0, 4}, {}, "X=SRCH(A,4,2)", 4, 0},
    {"SRCH with start 0 from the first", kVectors, {4}, {}, "X=SRCH(A,4,0)", 1, 0},
    {"SRCH of a scalar is 105", kVectors, {}, {}, "X=SRCH(Y,1)", 0, 105},
    {"SRCH of a matrix is 130", kMatrix, {}, {}, "X=SRCH(A,1)", 0, 130},
    {"SRCH of a string", kVectors, {}, {"", "Hello"}, "X=SRCH(A$,\"Hello\")", 2, 0},
    {"SRCH of a string is exact", kVectors, {}, {"", "Hello"}, "X=SRCH(A$,\"hello\")", 0, 0},
    {"SRCH of a string needs the whole text", kVectors, {}, {"", "Hello"}, "X=SRCH(A$,\"Hell\")", 0, 0},
    {"SRCH case-blind part", kVectors, {}, {"", "", "Hello"}, "X=SRCH(A$,\"^ELL\")", 3, 0},
    {"SUM", kVectors, {1.5, 0, 0, 2}, {}, "X=SUM(A)", 3.5, 0},
    {"SUM of a scalar is 105", kVectors, {}, {}, "X=SUM(Y)", 0, 105},
};
INSTANTIATE_TEST_SUITE_P(Arrays, ArrayFunctions, ::testing::ValuesIn(kArrays),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(NumericFunctions, OptionBaseZeroAndOption56) {
    {
        NumericHarness h;
        auto* p = h.program("MAIN", {"10 OPTION BASE 0", "20 DIM A(5)"});
        NumericHarness::shape(p, "A", {6});
        ASSERT_EQ(h.run(p), 0);
        RunHarness::setElement("A", 0, 9);
        ASSERT_EQ(h.immediate("X=SRCH(A,9): Y=SRCH(A,8): Z=UDIM(A)"), 0);
        EXPECT_EQ(RunHarness::num("X"), 0);
        EXPECT_EQ(RunHarness::num("Y"), -1);
        EXPECT_EQ(RunHarness::num("Z"), 5);
    }
    NumericHarness h;
    g_builtinValues.option56 = true;
    auto* p = h.program("MAIN", {"10 DIM A(5)", "20 X=SRCH(A,8)"});
    ASSERT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::num("X"), -1);
}

TEST(NumericFunctions, SearchCharacterCanBeChangedOrSwitchedOff) {
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 X=POS(\"ABC\",\"~b\")", "20 Y=POS(\"A^B\",\"^B\")"});
    g_builtinValues.searchCharacter = '~';
    ASSERT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::num("X"), 2);
    EXPECT_EQ(RunHarness::num("Y"), 2);  // '^' is an ordinary character now
    g_builtinValues.searchCharacter = -1;
    ASSERT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::num("X"), 0);
}

// MAT I = AIDX(B) and DIDX, run as the primitive MAT statement with the
// target and the source on the RPN stack.
TEST(NumericFunctions, IndexSortsAscendingAndDescendingStably) {
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 DIM B(5),I(5),J(5)"});
    for (const char* name : {"B", "I", "J"})
        NumericHarness::shape(p, name, {5});
    ASSERT_EQ(h.run(p), 0);
    const double values[] = {3, 1, 2, 1.0000001, 5};
    for (int i = 0; i < 5; ++i)
        RunHarness::setElement("B", i, values[i]);
    for (auto [target, op] : {std::pair{"I", 48}, std::pair{"J", 49}}) {
        clearRpn();
        ASSERT_EQ(pushEntry(RunHarness::entry(target)), 0);
        ASSERT_EQ(pushEntry(RunHarness::entry("B")), 0);
        const uint8_t item = uint8_t(0x40 | op);
        ASSERT_EQ(primitiveOperation0(ST_MAT, &item), 0) << target;
    }
    const double ascending[] = {2, 4, 3, 1, 5}, descending[] = {5, 1, 3, 2, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(RunHarness::element("I", i), ascending[i]) << i;
        EXPECT_EQ(RunHarness::element("J", i), descending[i]) << i;
    }
}

// CURFLD with arguments asks for the next field input's start; the input
// values come from the session's InputState.
TEST(NumericFunctions, CurfldAndTheInputValues) {
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 X=CURFLD(3,27)", "20 Y=CNT*100+CURROW*10+NXTCOL", "30 Z=CURFLD(\"R\")"});
    InputState& s = g_stubSession.inputState;
    s = InputState();
    s.CURFLD = 6;
    s.CNT = 4;
    s.CURROW = 2;
    s.NXTCOL = 9;
    EXPECT_EQ(h.run(p), 302);  // no attribute parser bound: line 30 fails
    EXPECT_EQ(RunHarness::num("X"), 6);
    EXPECT_EQ(RunHarness::num("Y"), 429);
    EXPECT_EQ(s.inputFlags, 1);
    EXPECT_EQ(s.cursorField, 5);  // the attribute alone keeps CURFLD's field
    g_numericFunctionHooks.parseFieldAttributes = [](const char* text, int32_t* leading, int32_t* flags,
                                                     ScreenAttribute*) {
        *leading = int32_t(std::strlen(text));
        *flags = 1;
        return 0;
    };
    s = InputState();
    ASSERT_EQ(h.run(p), 0);
    EXPECT_EQ(s.inputFlags, 3);
    EXPECT_EQ(s.cursorPosition, 1);
    EXPECT_EQ(s.cursorAttributeFlags, 0x801);
    EXPECT_EQ(s.cursorField, 0);
    EXPECT_EQ(s.pendingKey, 27);  // from line 10
    g_numericFunctionHooks = NumericFunctionHooks();
}

// ---------------------------------------------------------------------------
// STR2MAT and MAT2STR

struct SplitCase {
    const char* name;
    std::string text;
    const char* call;  // statement run after S$ (and P$) are set
    std::vector<std::string> expected;
    int error;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class Splits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splits, FillTheArray) {
    const SplitCase& c = GetParam();
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 DIM A$(2),B$(2,2)", "20 S$=\"\": P$=\"\": X=0"});
    NumericHarness::widen(p, "S$", 200);
    NumericHarness::widen(p, "A$", 8);
    NumericHarness::shape(p, "A$", {2});
    NumericHarness::shape(p, "B$", {2, 2});
    ASSERT_EQ(h.run(p), 0);
    NumericHarness::setText("S$", c.text);
    NumericHarness::setElements("A$", {"keep", "me"});
    EXPECT_EQ(h.immediate(c.call), c.error) << c.name;
    if (c.error) {
        EXPECT_EQ(NumericHarness::elements("A$"), (std::vector<std::string>{"keep", "me"})) << "unchanged";
        return;
    }
    EXPECT_EQ(NumericHarness::elements("A$"), c.expected) << c.name;
    EXPECT_EQ(RunHarness::num("X"), double(c.expected.size()));
}

const SplitCase kSplits[] = {
    {"default separators", "a\r\nb\r\rc", "X=STR2MAT(S$,A$)", {"a", "b", "", "c"}, 0},
    {"a trailing separator adds nothing", "a\nb\n", "X=STR2MAT(S$,A$)", {"a", "b"}, 0},
    {"a leading separator gives an empty element", ",a", "X=STR2MAT(S$,A$,\",\")", {"", "a"}, 0},
    {"an empty text gives no elements", "", "X=STR2MAT(S$,A$)", {}, 0},
    {"longest separator first", "a;;b;c", "X=STR2MAT(S$,A$,\";;\")", {"a", "b;c"}, 0},
    {"trim both sides", "  a  , b", "X=STR2MAT(S$,A$,\",\",\"TRIM\")", {"a", "b"}, 0},
    {"left trim only", "  a  , b", "X=STR2MAT(S$,A$,\",\",\"LTRM\")", {"a  ", "b"}, 0},
    {"double quotes keep separators and doubled quotes", "\"a,\"\"b\"\"\",c", "X=STR2MAT(S$,A$,\",\",'\"')",
     {"a,\"b\"", "c"}, 0},
    {"quoted blanks survive the trim", " ' a ' x ,b", "X=STR2MAT(S$,A$,\",\",\"Q:TRIM\")", {" a  x", "b"}, 0},
    {"single quotes are text under the double-quote item", "'a,b'", "X=STR2MAT(S$,A$,\",\",'\"')", {"'a", "b'"}, 0},
    {"an unclosed quote runs to the end", "\"a,b", "X=STR2MAT(S$,A$,\",\",\"QUOTES\")", {"a,b"}, 0},
    {"an empty separator is ignored", "ab", "X=STR2MAT(S$,A$,\"\")", {"ab"}, 0},
    {"an element longer than the array's length is 58", "abcdefghi,b", "X=STR2MAT(S$,A$,\",\")", {}, 58},
    {"an element is cut when overflow is ignored", "abcdefghi,b", "ON SOFLOW IGNORE: X=STR2MAT(S$,A$,\",\")",
     {"abcdefgh", "b"}, 0},
    {"a flags text ending in a colon is 436", "a", "X=STR2MAT(S$,A$,\",\",\"TRIM:\")", {}, 436},
    {"two trim items are 436", "a", "X=STR2MAT(S$,A$,\",\",\"TRIM:LTRM\")", {}, 436},
    {"two quote items are 436", "a", "X=STR2MAT(S$,A$,\",\",\"Q:'\")", {}, 436},
    {"lower-case trim is 436", "a", "X=STR2MAT(S$,A$,\",\",\"trim\")", {}, 436},
    {"a matrix target is 130", "a", "X=STR2MAT(S$,B$)", {}, 130},
    {"a scalar target is 105", "a", "X=STR2MAT(S$,P$)", {}, 105},
};
INSTANTIATE_TEST_SUITE_P(Str2mat, Splits, ::testing::ValuesIn(kSplits),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(NumericFunctions, SeparatorsFromAStringArray) {
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 DIM A$(2),T$(2)", "20 S$=\"\""});
    NumericHarness::widen(p, "S$", 100);
    NumericHarness::shape(p, "T$", {2});
    ASSERT_EQ(h.run(p), 0);
    NumericHarness::setElements("T$", {";", "|"});
    NumericHarness::setText("S$", "a;b|c");
    ASSERT_EQ(h.immediate("X=STR2MAT(S$,A$,T$)"), 0);
    EXPECT_EQ(NumericHarness::elements("A$"), (std::vector<std::string>{"a", "b", "c"}));
}

struct JoinCase {
    const char* name;
    std::vector<std::string> elements;  // of A$ (3 elements)
    const char* call;
    std::string expected;  // S$
    int error;
};
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class Joins : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Joins, WriteTheText) {
    const JoinCase& c = GetParam();
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 DIM A$(3),M$(2,3)", "20 S$=\"old\": T$=\"\": X=0"});
    NumericHarness::widen(p, "S$", 20);
    NumericHarness::widen(p, "T$", 4);
    NumericHarness::shape(p, "A$", {3});
    NumericHarness::shape(p, "M$", {2, 3});
    ASSERT_EQ(h.run(p), 0);
    NumericHarness::setElements("A$", c.elements);
    NumericHarness::setElements("M$", {"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(h.immediate(c.call), c.error) << c.name;
    EXPECT_EQ(RunHarness::str("S$"), c.error ? std::string("old") : c.expected) << c.name;
}

const JoinCase kJoins[] = {
    {"CR LF between elements, nothing after the last", {"a", "b", "c"}, "X=MAT2STR(A$,S$)", "a\r\nb\r\nc", 0},
    {"a given separator", {"a", "", "c"}, "X=MAT2STR(A$,S$,\",\")", "a,,c", 0},
    {"TRIM", {" a ", "b", "c"}, "X=MAT2STR(A$,S$,\",\",\"TRIM\")", "a,b,c", 0},
    {"RTRM keeps the leading blank", {" a ", "b", "c"}, "X=MAT2STR(A$,S$,\",\",\"RTRM\")", " a,b,c", 0},
    {"double quotes doubled inside", {"x\"y", "b", "c"}, "X=MAT2STR(A$,S$,\",\",'\"')", "\"x\"\"y\",\"b\",\"c\"", 0},
    {"single quotes", {"it's", "b", "c"}, "X=MAT2STR(A$,S$,\";\",\"'\")", "'it''s';'b';'c'", 0},
    {"QUOTES writes double quotes", {"a", "b", "c"}, "X=MAT2STR(A$,S$,\",\",\"QUOTES:TRIM\")", "\"a\",\"b\",\"c\"", 0},
    {"overflow of the target is 58", {"abcdefgh", "abcdefgh", "abcdefgh"}, "X=MAT2STR(A$,S$,\",\")", "", 58},
    {"overflow cut when ignored", {"abcdefgh", "abcdefgh", "abcdefgh"}, "ON SOFLOW IGNORE: X=MAT2STR(A$,S$,\",\")",
     "abcdefgh,abcdefgh,ab", 0},
    {"bad flags are 436", {"a", "b", "c"}, "X=MAT2STR(A$,S$,\",\",\":TRIM\")", "", 436},
    {"one separator serves every dimension", {"a", "b", "c"}, "X=MAT2STR(M$,S$,\",\")", "a,b,c,d,e,f", 0},
};
INSTANTIATE_TEST_SUITE_P(Mat2str, Joins, ::testing::ValuesIn(kJoins),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(NumericFunctions, MatrixJoinPutsTheRowSeparatorAtRowEnds) {
    NumericHarness h;
    // M$ is 2 rows of 3: the row separator after every third element.
    auto* p = h.program("MAIN", {"10 DIM M$(2,3),T$(2)", "20 S$=\"\""});
    NumericHarness::widen(p, "S$", 40);
    NumericHarness::shape(p, "M$", {2, 3});
    NumericHarness::shape(p, "T$", {2});
    ASSERT_EQ(h.run(p), 0);
    NumericHarness::setElements("M$", {"a", "b", "c", "d", "e", "f"});
    NumericHarness::setElements("T$", {",", "/"});
    ASSERT_EQ(h.immediate("X=MAT2STR(M$,S$,T$)"), 0);
    EXPECT_EQ(RunHarness::str("S$"), "a,b,c/d,e,f");
    EXPECT_EQ(RunHarness::num("X"), 6);
}

TEST(NumericFunctions, JoinThenSplitRoundTrips) {
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 DIM A$(3),B$(1)", "20 S$=\"\""});
    NumericHarness::widen(p, "S$", 100);
    NumericHarness::shape(p, "A$", {3});
    NumericHarness::shape(p, "B$", {1});
    ASSERT_EQ(h.run(p), 0);
    const std::vector<std::string> texts = {"x,\"y\"", "", "last one"};
    NumericHarness::setElements("A$", texts);
    ASSERT_EQ(h.immediate("X=MAT2STR(A$,S$,\",\",\"Q\")"), 0);
    ASSERT_EQ(h.immediate("X=STR2MAT(S$,B$,\",\",\"Q\")"), 0);
    EXPECT_EQ(NumericHarness::elements("B$"), texts);
}

TEST(NumericFunctions, FlagsTexts) {
    struct {
        const char* text;
        int error;
        char quote;
        bool left, right;
    } const cases[] = {
        {"", 0, 0, false, false},        {"\"", 0, '"', false, false},   {"'", 0, '\'', false, false},
        {"q", 0, 'Q', false, false},     {"QUOTES:RTRM", 0, 'Q', false, true},
        {"LTRM:'", 0, '\'', true, false}, {"TRIM", 0, 0, true, true},     {"quotes", 436, 0, false, false},
        {"::", 436, 0, false, false},    {"TRIM::Q", 436, 0, false, false}, {"X", 436, 0, false, false},
    };
    for (const auto& c : cases) {
        JoinSplitOptions o;
        EXPECT_EQ(parseJoinSplitFlags(c.text, int(std::strlen(c.text)), o), c.error) << c.text;
        if (c.error)
            continue;
        EXPECT_EQ(o.quote, c.quote) << c.text;
        EXPECT_EQ(o.trimLeft, c.left) << c.text;
        EXPECT_EQ(o.trimRight, c.right) << c.text;
    }
}

// A call without arguments takes nothing off the stack; a failing call
// pushes nothing.
TEST(NumericFunctions, DispatcherStackDiscipline) {
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 DIM A(3)"});
    ASSERT_EQ(h.run(p), 0);
    resetRunStacks();
    DictionaryEntry* marker = newNumberTemp(42);
    ASSERT_EQ(pushEntry(marker), 0);
    ASSERT_EQ(callNumericFunction(11, 0), 0);  // PI
    ASSERT_EQ(rpnDepth(), 2);
    EXPECT_EQ(slotNumber(g_stacks.rpnNext[-2]), 42);
    ASSERT_EQ(pushEntry(newNumberTemp(0)), 0);
    EXPECT_EQ(callNumericFunction(53, 1), 402);  // LOG(0): the argument is taken, nothing pushed
    EXPECT_EQ(rpnDepth(), 2);
    EXPECT_EQ(callNumericFunction(105, 0), 302);  // CALL computes nothing
    EXPECT_EQ(callNumericFunction(200, 0), 302);
    EXPECT_EQ(rpnDepth(), 2);
    clearRpn();
    EXPECT_EQ(callNumericFunction(98, 2), 9301);  // ROUND without its arguments
    // SRCH of a text in a numeric array (the compiler refuses the form).
    ASSERT_EQ(pushEntry(RunHarness::entry("A")), 0);
    ASSERT_EQ(pushEntry(newStringTemp("a", 1)), 0);
    EXPECT_EQ(callNumericFunction(113, 2), 304);
}

// ---------------------------------------------------------------------------
// Functions that ask the client, against a scripted in-process client.

using ClientFunctions = ScriptedClientTest;

TEST_F(ClientFunctions, PrinterListGrowsTheArrayWhenTheClientAsks) {
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 DIM P$(4)", "20 X=PRINTER_LIST(P$)"});
    NumericHarness::shape(p, "P$", {4});
    ScriptedClient::script = [](const ScriptedClient::Call& call, int n) -> std::vector<RemoteArg> {
        EXPECT_EQ(call.id, GET_PRINTER_LIST_CALL);
        EXPECT_EQ(call.ints, (std::vector<int32_t>{-1}));
        if (n == 0) {
            EXPECT_EQ(call.array.strings.size(), 1u);  // sent with one element
            return {remoteInt(-3), remoteNull()};
        }
        EXPECT_EQ(call.array.strings.size(), 3u);
        // The client fills the array it was sent: same element size (18).
        ProgramValue names{ProgramValue::STRING | ProgramValue::STORED_APART | 1, 18, {3}, {}, {"LPT1", "PDF:", "a printer name too"}};
        ScriptedClient::keep.push_back(serializeValue(names));
        return {remoteInt(3), remoteBuffer(ScriptedClient::keep.back().get())};
    };
    ASSERT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::num("X"), 3);
    EXPECT_EQ(NumericHarness::elements("P$"),
              (std::vector<std::string>{"LPT1", "PDF:", "a printer name too"}));
    EXPECT_EQ(ids().size(), 2u);
}

TEST_F(ClientFunctions, PrinterListErrors) {
    struct {
        int32_t first, second;
        int error;
    } const cases[] = {{-256, 0, 4}, {-4152, 0, 4152}, {-2, -7, 7}};
    for (const auto& c : cases) {
        NumericHarness h;
        auto* p = h.program("MAIN", {"10 DIM P$(4)", "20 X=PRINTER_LIST(P$)"});
        ScriptedClient::calls.clear();
        ScriptedClient::script = [&](const ScriptedClient::Call&, int n) -> std::vector<RemoteArg> {
            return {remoteInt(n == 0 ? c.first : c.second), remoteNull()};
        };
        EXPECT_EQ(h.run(p), c.error) << c.first;
    }
}

TEST_F(ClientFunctions, MenuCurwindowAndFreezeSendTheirMessages) {
    NumericHarness h;
    // One-way messages leave with the next call.
    auto* p = h.program("MAIN", {"10 W=SCR_FREEZE+SCR_THAW", "20 X=MENU", "30 Y=MENU(4)", "40 Z=CURWINDOW(7)"});
    ScriptedClient::script = [](const ScriptedClient::Call& call, int) -> std::vector<RemoteArg> {
        if (call.id == MENUGETOPTION_CALL)
            return {remoteInt(2)};
        EXPECT_EQ(call.ints, (std::vector<int32_t>{1, 7}));
        return {remoteInt(0), remoteInt(12)};
    };
    ASSERT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::num("X"), 3);
    EXPECT_EQ(RunHarness::num("Y"), 4);
    EXPECT_EQ(RunHarness::num("Z"), 12);
    EXPECT_EQ(ids(), (std::vector<int32_t>{FREEZE_ASYNC, THAW_ASYNC, MENUGETOPTION_CALL, MENUSETOPTION_ASYNC, CURWINDOW_CALL}));
    EXPECT_EQ(ScriptedClient::calls[3].ints, (std::vector<int32_t>{3}));
}

TEST_F(ClientFunctions, CurwindowErrorAndALostLink) {
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 Z=CURWINDOW"});
    ScriptedClient::script = [](const ScriptedClient::Call& call, int) -> std::vector<RemoteArg> {
        if (call.id == CURWINDOW_CALL) {
            EXPECT_EQ(call.ints, (std::vector<int32_t>{0, 0}));
        }
        return {remoteInt(416), remoteInt(0)};
    };
    EXPECT_EQ(h.run(p), 416);
    // A lost link is 4620. With the client library in this process it is
    // lost for good: whatever the program's handlers, the run loop leaves
    // and the session ends through its clean-up with exit code -1.
    g_connectionState = 2;
    auto* q = h.program("MAIN2", {"10 ON ERROR GOTO 10", "20 Z=MENU", "30 GOTO 20"});
    EXPECT_EQ(h.run(q), 4620);
    EXPECT_EQ(h.exitCode, -1);
    EXPECT_EQ(h.actionCode, ACTION_END_SESSION);
    g_connectionState = 0;
}

TEST_F(ClientFunctions, SetenvScreenSizeAsksTheClient) {
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 X=SETENV(\"scrn_size_posn\")"});
    ScriptedClient::script = [](const ScriptedClient::Call&, int) -> std::vector<RemoteArg> { return {remoteInt(0)}; };
    EXPECT_EQ(h.run(p), 0);
    ScriptedClient::script = [](const ScriptedClient::Call&, int) -> std::vector<RemoteArg> { return {remoteInt(905)}; };
    EXPECT_EQ(h.run(p), 905);
    EXPECT_EQ(ids(), (std::vector<int32_t>{FONT_SIZE_POSN_CALL, FONT_SIZE_POSN_CALL}));
}

// ---------------------------------------------------------------------------
// Window information and the client library calls

// FILE(ch, type$, MAT values) asks the client for a window's geometry; the
// channel must be an open window and the target a numeric array.
TEST_F(ClientFunctions, FileWindowInformation) {
    TestChannels channels{{5, FILETYPE_WINDOW_DISPLAY}, {7, FILETYPE_EXTERNAL}};
    struct {
        const char* call;
        int error;
        std::vector<int32_t> sent;  // window and item; empty: nothing sent
        int elements;               // elements of R afterwards
        double x;
    } const cases[] = {
        {"FILE(5,\"WINDOW_RECT\",R)", 0, {5, 1}, 4, 0},
        {"FILE(5,\"USABLE_RECT and more\",R)", 0, {5, 2}, 4, 0},
        {"FILE(0,\"FONTSIZE\",R)", 0, {0, 3}, 2, 0},
        {"FILE(210,\"WINDOW_RECT\",R)", 0, {}, 3, -1},
        {"FILE(9,\"WINDOW_RECT\",R)", 704, {}, 3, 0},
        {"FILE(5,\"window_rect\",R)", 415, {}, 3, 0},
        {"FILE(7,\"WINDOW_RECT\",R)", 416, {}, 3, 0},
        {"FILE(5,\"WINDOW_RECT\")", 414, {}, 3, 0},
        {"FILE(5)", 0, {}, 3, 0},  // the status byte, nothing asked of the client
    };
    for (const auto& c : cases) {
        NumericHarness h;
        auto* p = h.program("MAIN", {"10 DIM R(3)", std::string("20 X=") + c.call});
        ScriptedClient::calls.clear();
        ScriptedClient::script = [](const ScriptedClient::Call& call, int) -> std::vector<RemoteArg> {
            const double values[4] = {10, 20, 640, 480};
            return {ScriptedClient::block(newDoubleArrayBuffer(values, call.ints[1] == 3 ? 2 : 4))};
        };
        EXPECT_EQ(h.run(p), c.error) << c.call;
        if (c.sent.empty()) {
            EXPECT_TRUE(ScriptedClient::calls.empty()) << c.call;
        } else {
            ASSERT_EQ(ids(), (std::vector<int32_t>{GET_WINDOW_INFO_CALL})) << c.call;
            EXPECT_EQ(ScriptedClient::calls[0].ints, c.sent) << c.call;
        }
        DictionaryEntry* r = RunHarness::entry("R");
        EXPECT_EQ(r->dims[0], c.elements) << c.call;
        if (c.error == 0) {
            EXPECT_EQ(RunHarness::num("X"), c.x) << c.call;
        }
        if (!c.sent.empty()) {
            EXPECT_EQ(RunHarness::element("R", 0), 10) << c.call;
            EXPECT_EQ(RunHarness::element("R", 1), 20) << c.call;
        }
    }
}

TEST_F(ClientFunctions, FileWindowInformationOnALostLink) {
    TestChannels channels{{5, FILETYPE_WINDOW_DISPLAY}};
    NumericHarness h;
    g_runHooks.exitProcess = [](int) {};
    auto* p = h.program("MAIN", {"10 DIM R(3)", "20 X=FILE(5,\"WINDOW_RECT\",R)"});
    EXPECT_EQ(h.run(p), 4620);  // the client does not answer
    EXPECT_EQ(ids(), (std::vector<int32_t>{GET_WINDOW_INFO_CALL}));
}

// CURTAB asks for the tab of a window channel only.
TEST_F(ClientFunctions, CurtabOfAWindowChannel) {
    TestChannels channels{{5, FILETYPE_WINDOW_DISPLAY}, {7, FILETYPE_EXTERNAL}};
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 X=CURTAB(5,2)", "20 Y=CURTAB(7)", "30 Z=CURTAB(8)"});
    ScriptedClient::script = [](const ScriptedClient::Call&, int) -> std::vector<RemoteArg> { return {remoteInt(3)}; };
    ASSERT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::num("X"), 3);
    EXPECT_EQ(RunHarness::num("Y"), 0);
    EXPECT_EQ(RunHarness::num("Z"), 0);
    ASSERT_EQ(ids(), (std::vector<int32_t>{CURTAB_CALL}));
    EXPECT_EQ(ScriptedClient::calls[0].ints, (std::vector<int32_t>{5, 2}));
}

// The values a client call carried (its operand array, first block).
std::vector<ProgramValue> sentValues(const ScriptedClient::Call& call) {
    std::vector<ProgramValue> values;
    SerializeArray array;
    if (call.args.empty() || array.readInPlace(call.args[0].bytes.data(), int32_t(call.args[0].bytes.size())) != 0)
        return values;
    for (int i = 0; i < array.count(); ++i) {
        ProgramValue v;
        EXPECT_EQ(deserializeValue(array.element(i).m_data, array.element(i).m_length, v), 0);
        values.push_back(std::move(v));
    }
    return values;
}
RemoteArg valuesBlock(std::vector<ProgramValue> values) {
    std::vector<RpnOperand> operands;
    for (ProgramValue& v : values)
        operands.push_back({0, &v});
    auto array = serializeRpnArguments(operands.data(), int(operands.size()));
    return ScriptedClient::block(serializeToBuffer(*array));
}
RemoteArg callRecordBlock(CallRecord record) { return ScriptedClient::block(serializeRecord(record)); }

// DLL and MSG send every argument with a call record and write the values
// the library left back into the variables; the result and the record
// decide the error and the input state.
TEST_F(ClientFunctions, LibraryCallSendsAndWritesBack) {
    NumericHarness h;
    auto* p = h.program("MAIN", {"10 DIM A$*12, V(2)", "20 A$=\"in\"", "30 N=4", "40 X=DLL(\"lib\",\"fn\",A$,N,V,7)",
                                 "50 Y=MSG(\"title\")"});
    NumericHarness::shape(p, "V", {2});
    ScriptedClient::script = [](const ScriptedClient::Call& call, int n) -> std::vector<RemoteArg> {
        EXPECT_EQ(call.id, DLLCALL_CALL);
        std::vector<ProgramValue> v = sentValues(call);
        CallRecord sent;
        EXPECT_EQ(deserializeRecord(call.args[1].bytes.data(), int32_t(call.args[1].bytes.size()), sent), 0);
        EXPECT_EQ(std::vector<int32_t>(sent.values, sent.values + 4), (std::vector<int32_t>{0, 0, 0, -1}));
        if (n == 1) {
            EXPECT_EQ(call.ints, (std::vector<int32_t>{129}));
            EXPECT_EQ(v.size(), 1u);
            return {remoteInt(0), callRecordBlock({{0, 0, 0, -1}}), valuesBlock(v)};
        }
        EXPECT_EQ(call.ints, (std::vector<int32_t>{128}));
        EXPECT_EQ(v.size(), 6u);
        if (v.size() != 6)
            return {remoteInt(0), remoteNull(), remoteNull()};
        EXPECT_EQ(v[2].strings, (std::vector<std::string>{"in"}));
        EXPECT_EQ(v[2].maxLength, 12);
        EXPECT_EQ(v[3].numbers, (std::vector<double>{4}));
        EXPECT_EQ(v[4].dimensions, (std::vector<int32_t>{2}));
        EXPECT_TRUE(v[5].flags & ProgramValue::CONSTANT);
        // The library changes the text, the number and grows the array; a
        // constant keeps its value whatever comes back.
        v[2].strings = {"from the lib"};
        v[3].numbers = {9};
        v[4].dimensions = {3};
        v[4].numbers = {1, 2, 3};
        v[5].numbers = {99};
        return {remoteInt(0), callRecordBlock({{0, 0, 6, 2}}), valuesBlock(v)};
    };
    ASSERT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::num("X"), 0);
    EXPECT_EQ(RunHarness::str("A$"), "from the lib");
    EXPECT_EQ(RunHarness::num("N"), 9);
    EXPECT_EQ(RunHarness::entry("V")->dims[0], 3);
    EXPECT_EQ(RunHarness::element("V", 2), 3);
    EXPECT_EQ(g_stubSession.inputState.CURFLD, 6);
    EXPECT_EQ(g_stubSession.inputState.keyValue, 2);
    EXPECT_EQ(ids(), (std::vector<int32_t>{DLLCALL_CALL, DLLCALL_CALL}));
}

TEST_F(ClientFunctions, LibraryCallResults) {
    struct {
        const char* name;
        int32_t result;
        CallRecord record;
        int error;
        int32_t cnt, curfld, keyValue;  // InputState afterwards (set before: 1, 2, 3)
    } const cases[] = {
        {"plain success", 7, {{0, 0, 0, -1}}, 0, 1, 2, 3},
        {"a result from 320 to 449 is the error", 320, {{0, 0, 5, 1}}, 320, 1, 2, 3},
        {"449 too", 449, {{0, 0, 0, -1}}, 449, 1, 2, 3},
        {"450 is no error", 450, {{0, 0, 0, -1}}, 0, 1, 2, 3},
        {"a status code is the error, CNT the position + 3", 0, {{100, 4, 5, 1}}, 100, 7, 2, 3},
        {"a file error from the library", 0, {{4152, 0, 0, -1}}, 4152, 3, 2, 3},
        {"10000 is no error", 0, {{10000, 4, 5, 0}}, 0, 1, 5, 0},
        {"field and type", 0, {{99, 4, 8, 12}}, 0, 1, 8, 12},
    };
    for (const auto& c : cases) {
        NumericHarness h;
        auto* p = h.program("MAIN", {"10 X=DLL(\"lib\",\"fn\")"});
        g_stubSession.inputState.CNT = 1;
        g_stubSession.inputState.CURFLD = 2;
        g_stubSession.inputState.keyValue = 3;
        ScriptedClient::script = [&](const ScriptedClient::Call& call, int) -> std::vector<RemoteArg> {
            return {remoteInt(c.result), callRecordBlock(c.record), valuesBlock(sentValues(call))};
        };
        EXPECT_EQ(h.run(p), c.error) << c.name;
        EXPECT_EQ(g_stubSession.inputState.CNT, c.cnt) << c.name;
        EXPECT_EQ(g_stubSession.inputState.CURFLD, c.curfld) << c.name;
        EXPECT_EQ(g_stubSession.inputState.keyValue, c.keyValue) << c.name;
    }
}

// A reply that does not fit the variables is a damaged message (4620, the
// link fails); a lost link is 4620 with nothing sent.
TEST_F(ClientFunctions, LibraryCallDamagedRepliesAndALostLink) {
    struct {
        const char* name;
        std::function<void(std::vector<ProgramValue>&)> change;
    } const cases[] = {
        {"a longer text than the variable holds", [](auto& v) { v[2].maxLength = 40; }},
        {"a number for a text", [](auto& v) { v[2] = ProgramValue{0, 0, {}, {1}, {}}; }},
        {"a scalar made an array", [](auto& v) { v[3] = ProgramValue{1, 0, {2}, {1, 2}, {}}; }},
    };
    for (const auto& c : cases) {
        NumericHarness h;
        g_runHooks.exitProcess = [](int) {};
        g_connectionState = 0;
        auto* p = h.program("MAIN", {"10 A$=\"in\"", "20 N=4", "30 X=DLL(\"lib\",\"fn\",A$,N)"});
        ScriptedClient::script = [&](const ScriptedClient::Call& call, int) -> std::vector<RemoteArg> {
            std::vector<ProgramValue> v = sentValues(call);
            c.change(v);
            return {remoteInt(0), callRecordBlock({}), valuesBlock(v)};
        };
        EXPECT_EQ(h.run(p), 4620) << c.name;
        EXPECT_NE(g_connectionState, 0) << c.name;
        EXPECT_EQ(RunHarness::str("A$"), "in") << c.name;
    }
    // A client that does not answer.
    NumericHarness h;
    g_runHooks.exitProcess = [](int) {};
    g_connectionState = 0;
    ScriptedClient::script = nullptr;
    auto* p = h.program("MAIN", {"10 X=MSG(\"x\")"});
    EXPECT_EQ(h.run(p), 4620);
    EXPECT_NE(g_connectionState, 0);
}

}  // namespace
