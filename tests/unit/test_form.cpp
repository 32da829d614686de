// FORM statements: FORM texts compiled to their code, the errors of bad
// texts, FORM lines in programs, PRINT USING layouts on a window and the
// FORM-based string built-ins CNVRT$ and CFORM$.
#include "window_client.h"

#include "form.h"
#include "lmexe.h"
#include "numtext.h"
#include "strfunct.h"
#include "temp_drive.h"

#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Compiles at run time (no clause) in an empty program.
class FormCompile : public ::testing::Test {
protected:
    RunHarness h;
    ProgramControlBlock* p = nullptr;
    void SetUp() override {
        p = h.program("MAIN", {"10 W=4", "20 K=2"});
        t.curpcb = p;
        g_formSettings = FormSettings{};
        g_numberSettings.s36Mode = false;
    }
    void TearDown() override {
        g_formSettings = FormSettings{};
        g_numberSettings.s36Mode = false;
    }
    int compile(const std::string& text, std::string& code) {
        return compileForm(code, text.data(), int(text.size()), nullptr);
    }
};

struct CodeCase {
    const char* text;
    const char* items;  // the item bytes after the "^@" marker, end byte included
};

TEST_F(FormCompile, TextsCompileToTheirItems) {
    const CodeCase cases[] = {
        {"FORM C 10,N 5.2", "49 0A 00 51 05 02 00"},
        {"FORM POS 5,C 3", "81 05 49 03 00 00"},
        {"FORM 3*C 2", "89 03 02 00 00"},
        {"form 300*c 1", "C9 2C 01 01 00 00"},
        {"  FORM X", "42 5F 00"},
        {"FORM X 0,SKIP 2", "82 00 83 02 5F 00"},
        {"FORM 'ab', \"C\",V", "47 02 61 62 47 01 43 48 00 00 00"},
        {"FORM 2*(N 3,X 1),CC 4,CR", "84 02 51 03 00 42 45 4A 04 00 4B 00 00 00"},
        {"FORM PIC(ZZ#.##)", "46 06 02 5A 5A 23 2E 23 23 00"},
        {"FORM PIC(#.##^^^^)", "46 88 12 23 2E 23 23 5E 5E 5E 5E 00"},
        {"FORM PIC(##.#-)", "46 05 01 23 23 2E 23 2D 00"},
        {"FORM PIC(#.--)", "46 04 02 23 2E 2D 2D 00"},
        {"FORM GF 6,GZ 5.1,NZ 4,G 8.3,PD 4.2,ZD 3", "4E 06 00 4F 05 01 50 04 00 52 08 03 53 04 02 54 03 00 00"},
        {"FORM B 2.1,BL 4,BH 1", "55 02 01 56 04 00 57 01 00 00"},
        {"FORM L,L 9,D 8,S,S 4", "58 58 59 5A 5A 00"},
        {"FORM DT,DH 4,DL 3", "5C 03 5D 04 5E 03 00"},
        {"FORM DATE(MM/DD/YY)", "61 08 09 4D 4D 2F 44 44 2F 59 59 00 00"},
        {"FORM 1 0*N 2", "91 0A 02 00 00"},
        {"FORM ", "5F 00"},
    };
    for (const auto& c : cases) {
        std::string code;
        ASSERT_EQ(compile(c.text, code), 0) << c.text;
        ASSERT_GE(code.size(), 3u) << c.text;
        EXPECT_EQ(hex(code.substr(0, 3)), "00 5E 40") << c.text;
        EXPECT_EQ(hex(code.substr(3)), c.items) << c.text;
        EXPECT_EQ(checkFormCode(FormCode{reinterpret_cast<const uint8_t*>(code.data()), int(code.size())}, p), 0)
            << c.text;
    }
}

TEST_F(FormCompile, RunTimeVariablesAreReferencedInOrderOfUse) {
    std::string code;
    ASSERT_EQ(compile("FORM K*N W.K,POS W", code), 0);
    int w = RunHarness::dict(p, "W"), k = RunHarness::dict(p, "K");
    auto le = [](int n) { return std::string{char(n & 0xFF), char(n >> 8)}; };
    std::string expected = "\x04"s + le(k) + le(w) + le(k) + le(w) + "\0^@"s + "\x11\xFF\xFF\x01\0"s;
    EXPECT_EQ(hex(code), hex(expected));
}

struct ErrorCase {
    const char* text;
    int result;  // negative: minus the characters accepted
};

TEST_F(FormCompile, BadTextsGiveTheirErrors) {
    const ErrorCase cases[] = {
        {"FRM C 5", -5},
        {"FORM 2*X 3", -5},
        {"FORM 2*POS 3", -5},
        {"FORM C 5,Q", -9},
        {"FORM C 5,", -9},
        {"FORM C 5 Q", -6},
        {"FORM C5", -5},
        {"FORM N 127", -7},
        {"FORM B 5", -7},
        {"FORM GF 5.2", -9},
        {"FORM N 5.X$", -9},
        {"FORM N", -6},
        {"FORM L 8", -7},
        {"FORM DT 5", -7},
        {"FORM PIC(##^^)", -9},
        {"FORM PIC(#^^^.^^^)", -9},
        {"FORM PIC(##", -9},
        {"FORM PIC()", -9},
        {"FORM 'AB", -6},
        {"FORM (C 5,(N 2))", -10},
        {"FORM C 5)", -8},
        {"FORM ()", -6},
        {"FORM (C 5", 1020},
        {"FORM C UNKNOWN", 1070},
        {"FORM UNKNOWN*C 2", 1070},
        {"FORM 12AB*C 2", -5},
    };
    for (const auto& c : cases) {
        std::string code;
        EXPECT_EQ(compile(c.text, code), c.result) << c.text;
    }
}

TEST_F(FormCompile, S36ModeRefusesTheFloatWidth) {
    std::string code;
    g_numberSettings.s36Mode = true;
    EXPECT_LT(compile("FORM S 4", code), 0);
    EXPECT_EQ(compile("FORM S", code), 0);
}

TEST_F(FormCompile, SizeLimits) {
    std::string text = "FORM C W";
    for (int i = 0; i < 63; ++i)
        text += ",C W";
    std::string code;
    EXPECT_EQ(compile(text, code), 1070);  // 64 references
    std::string literals = "FORM ";
    for (int i = 0; i < 500; ++i)
        literals += "'ABCDEFGHIJ',";
    literals += "C";
    EXPECT_EQ(compile(literals, code), 1050);
}

TEST_F(FormCompile, DamagedCodeIsRefused) {
    std::string code;
    ASSERT_EQ(compile("FORM 2*(C W,N 3)", code), 0);
    auto check = [&](const std::string& c) {
        return checkFormCode(FormCode{reinterpret_cast<const uint8_t*>(c.data()), int(c.size())}, p);
    };
    ASSERT_EQ(check(code), 0);
    for (size_t cut = 0; cut < code.size(); ++cut)
        EXPECT_EQ(check(code.substr(0, cut)), 707) << cut;
    std::string badKind = code;
    badKind[badKind.size() - 5] = char(0x4C);  // kind 12 in place of N
    EXPECT_EQ(check(badKind), 707);
    std::string badReference = code;
    badReference[1] = char(0x7F);  // no such dictionary number
    badReference[2] = char(0x7F);
    EXPECT_EQ(check(badReference), 707);
}

// ---- FORM lines in programs -------------------------------------------------------

TEST(FormLine, StoresTheCodeAsAConstantAndReferencesItsVariables) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 FORM N*C W, N 5.2", "20 PRINT 1"});
    t.curpcb = p;
    int n = RunHarness::dict(p, "N"), w = RunHarness::dict(p, "W");
    ASSERT_GT(n, 0);
    ASSERT_GT(w, 0);
    LineTableEntry* e = nullptr;
    int index = findProgramLine(10, p, &e);
    ASSERT_GE(index, 0);
    const uint8_t* code = e->codePointer;
    ASSERT_EQ(code[0], 3);
    EXPECT_EQ(readInt16(code + 3), n);
    EXPECT_EQ(readInt16(code + 5), w);
    EXPECT_EQ(code[7], 0);
    EXPECT_EQ(code[8], 0x5E);
    EXPECT_EQ(code[9], 0x40);
    FormCode form = getFormLineCode(e, p);
    ASSERT_NE(form.data, nullptr);
    std::string bytes(reinterpret_cast<const char*>(form.data), size_t(form.length));
    EXPECT_EQ(bytes.substr(0, 1), "\x02");
    EXPECT_EQ(hex(bytes.substr(6)), "5E 40 09 FF FF 51 05 02 00");
    int other = findProgramLine(20, p, &e);
    EXPECT_EQ(getFormLineCode(&p->lineptr[other], p).data, nullptr);
}

TEST(FormLine, CodeSurvivesSaveAndLoad) {
    TempDrive drive;
    drive.setUp();
    {
        RunHarness h;
        auto* p = h.program("MAIN", {"10 FORM K*C W,\"A\",PIC(#.##^^^)", "20 PRINT 1"});
        t.curpcb = p;
        int index = findProgramLine(10, p, nullptr);
        FormCode saved = getFormLineCode(&p->lineptr[index], p);
        ASSERT_NE(saved.data, nullptr);
        ASSERT_EQ(saveProgramFile("C:\\FORM.LM", false, false), 0);
        auto* loaded = new ProgramControlBlock();
        std::strcpy(loaded->progname, "C:\\FORM.LM");
        ASSERT_EQ(loadProgramFile("C:\\FORM.LM", loaded, 0), 0);
        FormCode back = getFormLineCode(&loaded->lineptr[findProgramLine(10, loaded, nullptr)], loaded);
        ASSERT_NE(back.data, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data), size_t(back.length)),
                  std::string(reinterpret_cast<const char*>(saved.data), size_t(saved.length)));
        t.curpcb = p;
        delete loaded;
    }
    drive.tearDown();
}

// USING a FORM line checks its code once; the line's code found again is
// the same, a code changed under the line (a damaged constant, a line
// stored anew) is checked again.
TEST(FormLine, ACodeIsCheckedAgainWhenItChanged) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 FORM C 5,N 3", "20 PRINT 1"});
    t.curpcb = p;
    int index = findProgramLine(10, p, nullptr);
    FormCode first;
    ASSERT_EQ(formCodeOfLine(index, first), 0);
    FormCode again;
    ASSERT_EQ(formCodeOfLine(index, again), 0);
    EXPECT_EQ(again.data, first.data);
    EXPECT_EQ(again.length, first.length);
    std::string firstBytes(reinterpret_cast<const char*>(first.data), size_t(first.length));
    uint8_t* bytes = const_cast<uint8_t*>(first.data);
    uint8_t kept = bytes[first.length - 1];
    bytes[first.length - 1] = 1;  // the end byte of the items is gone
    FormCode damaged;
    EXPECT_EQ(formCodeOfLine(index, damaged), 707);
    bytes[first.length - 1] = kept;
    ASSERT_EQ(formCodeOfLine(index, again), 0);
    int stored = -1;
    ASSERT_EQ(compileSourceLine("10 FORM C 6,C 2", stored), 0);
    FormCode replaced;
    ASSERT_EQ(formCodeOfLine(findProgramLine(10, p, nullptr), replaced), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(replaced.data), size_t(replaced.length)),
              std::string(reinterpret_cast<const char*>(getFormLineCode(&p->lineptr[findProgramLine(10, p, nullptr)], p).data),
                          size_t(replaced.length)));
    EXPECT_NE(std::string(reinterpret_cast<const char*>(replaced.data), size_t(replaced.length)), firstBytes);
}

// The FORM line withVariable names W: with W gone from the dictionary it
// is no valid FORM (the line without stays one), with W back it is again.
void expectVariableLookedUp(ProgramControlBlock* p, int withVariable, int without) {
    int w = RunHarness::dict(p, "W");
    ASSERT_GT(w, 0);
    FormCode code;
    DictionaryEntry* kept = p->dictEntryPointer[w];
    p->dictEntryPointer[w] = nullptr;
    EXPECT_EQ(formCodeOfLine(withVariable, code), 707);
    EXPECT_EQ(formCodeOfLine(without, code), 0);
    p->dictEntryPointer[w] = kept;
    EXPECT_EQ(formCodeOfLine(withVariable, code), 0);
}

// A code found again the same is not walked again, but the variables it
// names are looked up in the dictionary at every use: one that is gone
// makes the line no valid FORM until it is back.
TEST(FormLine, AKeptCodeLooksUpItsVariablesAtEveryUse) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 FORM C W,C 2", "20 FORM C 3", "30 PRINT 1"});
    t.curpcb = p;
    int withVariable = findProgramLine(10, p, nullptr), without = findProgramLine(20, p, nullptr);
    FormCode code;
    ASSERT_EQ(formCodeOfLine(withVariable, code), 0);
    ASSERT_EQ(formCodeOfLine(without, code), 0);
    expectVariableLookedUp(p, withVariable, without);
}

// Inside a run a FORM line's code found in a code period is taken as it
// is for the rest of the period (lines and their constants change only
// between periods); a new period, and any use outside a run, reads and
// checks the line again. A code that names variables looks them up at
// every use all the same.
TEST(FormLine, ARunTakesALineCodeOncePerCodePeriod) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 FORM C 5,N 3", "20 FORM C W,C 2", "30 PRINT 1"});
    t.curpcb = p;
    int index = findProgramLine(10, p, nullptr), withVariable = findProgramLine(20, p, nullptr);
    t.running = true;
    noteCodeChanged();
    FormCode first;
    ASSERT_EQ(formCodeOfLine(index, first), 0);
    uint8_t* bytes = const_cast<uint8_t*>(first.data);
    uint8_t kept = bytes[first.length - 1];
    bytes[first.length - 1] = 1;  // the end byte of the items is gone
    FormCode same;
    EXPECT_EQ(formCodeOfLine(index, same), 0);
    EXPECT_EQ(same.data, first.data);
    EXPECT_EQ(same.plan, first.plan);
    noteCodeChanged();
    FormCode damaged;
    EXPECT_EQ(formCodeOfLine(index, damaged), 707);
    bytes[first.length - 1] = kept;
    ASSERT_EQ(formCodeOfLine(index, same), 0);
    // Outside a run every use reads the line.
    t.running = false;
    bytes[first.length - 1] = 1;
    EXPECT_EQ(formCodeOfLine(index, damaged), 707);
    bytes[first.length - 1] = kept;
    t.running = true;
    noteCodeChanged();
    // A code with a variable: the variable gone is found at once.
    FormCode code;
    ASSERT_EQ(formCodeOfLine(withVariable, code), 0);
    ASSERT_EQ(formCodeOfLine(index, code), 0);
    expectVariableLookedUp(p, withVariable, index);
    t.running = false;
}

// A FORM line of data fields only walks from its plan: the fields, counts
// and ends come out as the walk of the code gives them, pass after pass;
// a FORM with anything else (literals, POS, X, SKIP, groups, counts,
// variable widths) has no plan.
TEST(FormLine, APlannedWalkGivesTheFieldsTheCodeGives) {
    RunHarness h;
    auto* p = h.program("MAIN", {"5 W=4",
                                 "10 FORM C 8,C 72",
                                 "20 FORM N 5.2,PIC(ZZ#.##),G 6,GF 6,GZ 5.1,NZ 4,V 10,CR 5,CC 4,B 2.1,BH 1,BL 4,PD 4.2,ZD 3,DT,DH 4,DL 3,DATE(MM/DD/YY),PIC(#.##^^^^)",
                                 "30 FORM C 3,\"LIT\",C 2",
                                 "40 FORM POS 3,C 2,X 2,N 3",
                                 "50 FORM 2*C 4,N 2",
                                 "60 FORM C W,N 3",
                                 "70 FORM 2*(C 2,N 1)",
                                 "80 FORM SKIP 1,C 3"});
    t.curpcb = p;
    struct Case {
        int line;
        bool planned;
    } cases[] = {{10, true}, {20, true}, {30, false}, {40, false}, {50, false}, {60, false}, {70, false}, {80, false}};
    for (const Case& c : cases) {
        int index = findProgramLine(c.line, p, nullptr);
        ASSERT_GE(index, 0) << c.line;
        FormCode code;
        ASSERT_EQ(formCodeOfLine(index, code), 0) << c.line;
        EXPECT_EQ(code.plan != nullptr, c.planned) << c.line;
        FormCode again;
        ASSERT_EQ(formCodeOfLine(index, again), 0) << c.line;
        EXPECT_EQ(again.plan, code.plan) << c.line;
        FormCode plain{code.data, code.length};
        int planPos = 1, plainPos = 1;
        FormWalk planned(code, p, &planPos), walked(plain, p, &plainPos);
        for (int step = 0; step < 60; ++step) {
            EXPECT_EQ(planned.atEnd(), walked.atEnd()) << c.line << " step " << step;
            ASSERT_EQ(planned.nextFormItem(), walked.nextFormItem()) << c.line;
            EXPECT_EQ(planned.item.kind, walked.item.kind) << c.line << " step " << step;
            EXPECT_EQ(planned.item.width, walked.item.width) << c.line << " step " << step;
            EXPECT_EQ(planned.item.decimals, walked.item.decimals) << c.line << " step " << step;
            EXPECT_EQ(planned.item.text, walked.item.text) << c.line << " step " << step;
            EXPECT_EQ(planned.count, walked.count) << c.line << " step " << step;
            EXPECT_EQ(planPos, plainPos) << c.line << " step " << step;
        }
        int a = 1, b = 1;
        FormWalk plannedEnd(code, p, &a), walkedEnd(plain, p, &b);
        plannedEnd.nextFormItem();
        walkedEnd.nextFormItem();
        EXPECT_EQ(plannedEnd.nextTrailingItem(), walkedEnd.nextTrailingItem()) << c.line;
    }
}

TEST(FormLine, SyntaxErrorIsACompileError) {
    RunHarness h;
    auto* p = newProgramControlBlock("MAIN", 200, 200);
    t.curpcb = p;
    int index = -1;
    EXPECT_EQ(compileSourceLine("10 FORM C 5,Q 2", index), -1006);
    EXPECT_EQ(compileSourceLine("10 FORM (C 5", index), -1020);
}

// ---- PRINT USING ----------------------------------------------------------------

struct UsingCase {
    const char* name;
    std::vector<std::string> program;
    std::vector<std::string> lines;  // completed lines
    std::string bottom;              // partial line left on the bottom row
    int error;
};

std::vector<UsingCase> usingCases() {
    return {
        {"number and text fields", {"10 PRINT USING 20: 1.5, \"AB\"", "20 FORM N 6.2,X 2,C 4"}, {"  1.50  AB"}, "", 0},
        {"POS places the field", {"10 PRINT USING 20: \"X\"", "20 FORM POS 5,C 3"}, {"    X"}, "", 0},
        {"repeat count", {"10 PRINT USING 20: \"A\",\"B\",\"C\"", "20 FORM 3*C 2"}, {"A B C"}, "", 0},
        {"short FORM is reused from its start",
         {"10 PRINT USING 20: 1,2,3,4,5,6,7", "20 FORM N 2,N 3,X 1"}, {" 1  2  3  4  5  6  7"}, "", 0},
        {"fewer values than fields end the line", {"10 PRINT USING 20: \"A\",\"B\"", "20 FORM C 2,C 2,C 2"},
         {"A B"}, "", 0},
        {"trailing literals are printed", {"10 PRINT USING 20: \"AB\"", "20 FORM C 3,\"!\",\"?\",C 2"}, {"AB !?"}, "", 0},
        {"SKIP sends lines", {"10 PRINT USING 20: \"A\",\"B\"", "20 FORM C 2,SKIP 1,C 2"}, {"A", "B"}, "", 0},
        {"trailing SKIP leaves no extra line",
         {"10 PRINT USING 20: \"A\"", "20 FORM C 2,SKIP 1", "30 PRINT \"X\""}, {"A", "X"}, "", 0},
        {"trailing POS 1 at the FORM's end keeps the line open",
         {"10 PRINT USING 20: \"A\"", "20 FORM C 2,POS 1", "30 PRINT \"X\""}, {"X"}, "", 0},
        {"group repeats", {"10 PRINT USING 20: 1,\"A\",2,\"B\",\"Z\"", "20 FORM 2*(N 2,C 2),C 1"}, {" 1A  2B Z"}, "", 0},
        {"free and fixed numbers", {"10 PRINT USING 20: 3.14159,2.5,0,7", "20 FORM G 8.3,GF 6,NZ 3,ZD 2"},
         {"   3.142   2.5   07"}, "", 0},
        {"picture", {"10 PRINT USING 20: 3.5", "20 FORM PIC(ZZ#.##)"}, {"  3.50"}, "", 0},
        {"strings in number-or-text fields", {"10 PRINT USING 20: \"AB\",\"CD\"", "20 FORM G 4,PIC(###)"}, {"AB  CD"}, "", 0},
        {"centred and right-aligned", {"10 PRINT USING 20: \" AB\",\"CD\"", "20 FORM CC 6,CR 6"}, {"  AB      CD"}, "", 0},
        {"width 0 takes the value's length", {"10 PRINT USING 20: \"ABC\",\"D\"", "20 FORM C,C 2"}, {"ABCD"}, "", 0},
        {"count variable 0 skips the item", {"10 N=0", "20 PRINT USING 30: \"A\",\"B\"", "30 FORM N*C 3,C 2"},
         {"A B"}, "", 0},
        {"variable widths", {"10 W=5", "20 D=1", "30 PRINT USING 40: 2,\"AB\"", "40 FORM N W.D,C W"},
         {"  2.0AB"}, "", 0},
        {"a field that does not fit starts a new line",
         {"10 PRINT USING 20: \"A\",\"B\"", "20 FORM C 70,C 20"}, {"A", "B"}, "", 0},
        {"USING a text", {"10 PRINT USING \"FORM C 5,N 3\": \"A\",7"}, {"A      7"}, "", 0},
        {"text field too short is 58", {"10 PRINT USING 20: \"ABCDE\"", "20 FORM C 3"}, {}, "", 58},
        {"number in a text field is 726", {"10 PRINT USING 20: 5", "20 FORM C 3"}, {}, "", 726},
        {"text in a number field is 726", {"10 PRINT USING 20: \"A\"", "20 FORM N 3"}, {}, "", 726},
        {"number that does not fit is 726", {"10 PRINT USING 20: 12345", "20 FORM N 3"}, {}, "", 726},
        {"FORM of only literals is 803", {"10 PRINT USING 20: 1", "20 FORM \"AB\""}, {}, "", 803},
        {"record-only kind is 816", {"10 PRINT USING 20: 1", "20 FORM PD 3"}, {}, "", 816},
        {"USING a line that is no FORM is 707", {"10 PRINT USING 20: 1", "20 REM"}, {}, "", 707},
        {"USING a bad text is 801", {"10 PRINT USING \"FORM Q\": 1"}, {}, "", 801},
        {"USING a text without its variable is 1070", {"10 PRINT USING \"FORM C NOPE\": \"A\""}, {}, "", 1070},
        {"USING a damaged ready code is 707", {"10 PRINT USING CHR$(0)&\"XY\": 1"}, {}, "", 707},
        {"ready code without items is 803", {"10 PRINT USING CHR$(0)&CHR$(0)&\"^@\"&CHR$(0): 1"}, {}, "", 803},
        {"CR field beyond the line is 720", {"10 PRINT USING 20: \"A\"", "20 FORM CR 90"}, {}, "", 720},
    };
}

class PrintUsing : public PrintIo, public ::testing::WithParamInterface<UsingCase> {
protected:
    void SetUp() override {
        PrintIo::SetUp();
        g_formSettings = FormSettings{};
        bindStringFunctions();
    }
    void TearDown() override {
        g_formSettings = FormSettings{};
        PrintIo::TearDown();
    }
};

TEST_P(PrintUsing, LinesAsTheWindowShowsThem) {
    const UsingCase& c = GetParam();
    EXPECT_EQ(run(c.program), c.error) << c.name;
    if (c.error == 0) {
        EXPECT_EQ(Client::lines, c.lines) << c.name;
        EXPECT_EQ(Client::bottom, c.bottom) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Using, PrintUsing, ::testing::ValuesIn(usingCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

class PrintUsingRun : public PrintIo {};

TEST_F(PrintUsingRun, DefaultCountOptionCountsAZeroCountOnce) {
    g_formSettings.defaultCountOne = true;
    EXPECT_EQ(run({"10 N=0", "20 PRINT USING 30: \"A\",\"B\"", "30 FORM N*C 3,C 2"}), 0);
    g_formSettings = FormSettings{};
    EXPECT_EQ(Client::lines, std::vector<std::string>{"A  B"});
}

TEST_F(PrintUsingRun, ItemsWithZeroCountsOnlyEndWithAnError) {
    EXPECT_EQ(run({"10 N=0", "20 PRINT USING 30: \"A\"", "30 FORM N*C 3"}), 803);
}

TEST_F(PrintUsingRun, CformResultIsReadyCodeForUsing) {
    bindStringFunctions();
    EXPECT_EQ(run({"10 F$=CFORM$(\"FORM C 3,N 2\")", "20 PRINT USING F$: \"AB\",5"}), 0);
    EXPECT_EQ(Client::lines, std::vector<std::string>{"AB  5"});
}

// ---- CNVRT$ and CFORM$ -----------------------------------------------------------------

struct BuiltinCase {
    const char* name;
    std::vector<std::string> lines;
    std::string expected;  // A$
    int error;
};

TEST(FormBuiltins, ConvertAndCompile) {
    const BuiltinCase cases[] = {
        {"CNVRT$ N", {"10 A$=CNVRT$(\"N 6.2\",3.14159)"}, "  3.14", 0},
        {"CNVRT$ PIC", {"10 A$=CNVRT$(\"PIC(ZZ#.##)\",2)"}, "  2.00", 0},
        {"CNVRT$ first field after a literal", {"10 A$=CNVRT$(\"'X',G 4\",12)"}, "  12", 0},
        {"CNVRT$ binary field", {"10 A$=CNVRT$(\"BH 2\",258)"}, "\x01\x02"s, 0},
        {"CNVRT$ number that does not fit is 2", {"10 A$=CNVRT$(\"N 2\",123)"}, "", 2},
        {"CNVRT$ bad spec is 801", {"10 A$=CNVRT$(\"Q 2\",1)"}, "", 801},
        {"CNVRT$ spec over 100 characters is 801", {"10 A$=CNVRT$(RPT$(\" \",101)&\"N 2\",1)"}, "", 801},
        {"CNVRT$ open group is 1020", {"10 A$=CNVRT$(\"(N 2\",1)"}, "", 1020},
        {"CFORM$ code", {"20 A$=CFORM$(\"FORM C 2\")"}, "\0\0^@\x49\x02\0\0"s, 0},
        {"CFORM$ bad text is 801", {"10 A$=CFORM$(\"FORM 2*X\")"}, "", 801},
    };
    for (const auto& c : cases) {
        RunHarness h;
        bindStringFunctions();
        auto* p = h.program("MAIN", c.lines);
        EXPECT_EQ(h.run(p), c.error) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(hex(RunHarness::str("A$")), hex(c.expected)) << c.name;
        }
    }
}

}  // namespace
