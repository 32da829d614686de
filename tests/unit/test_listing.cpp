#include "listing.h"

#include "compiler.h"
#include "current_program.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A fresh current program; lines are compiled into it and listed back.
class ListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = std::make_unique<CurrentProgram>(40, 200);
        ASSERT_TRUE(program->allocated);
        pcb = program->pcb;
        savedStyle = g_listingStyle;
        g_listingStyle = ListingStyle{};
        resetListingIndent();
    }
    void TearDown() override {
        g_listingStyle = savedStyle;
        resetListingIndent();
        program.reset();
    }
    void add(const char* line) { ASSERT_EQ(program->compile(line), 0) << line; }
    // The listed text of a line without its CR LF.
    std::string list(int number, const ListOptions& options = {}) {
        LineTableEntry* e = nullptr;
        int i = findProgramLine(number, pcb, &e);
        if (i < 0)
            return "missing";
        char out[LIST_LINE_MAX];
        int n = listProgramLine(pcb, i, out, sizeof out, options);
        if (n < 0)
            return "error " + std::to_string(n);
        EXPECT_EQ(std::string(out + n - 3, 2), "\r\n");
        EXPECT_EQ(out[n - 1], 0);
        return std::string(out, size_t(n - 3));
    }
    // Lists the whole program in order, as LIST does.
    std::vector<std::string> listAll() {
        std::vector<std::string> rows;
        resetListingIndent();
        for (int i = pcb->startLine; i >= 0; i = pcb->lineptr[i].next()) {
            char out[LIST_LINE_MAX];
            int n = listProgramLine(pcb, i, out, sizeof out);
            rows.emplace_back(n < 0 ? "error" : std::string(out, size_t(n - 3)));
        }
        return rows;
    }
    std::unique_ptr<CurrentProgram> program;
    ProgramControlBlock* pcb = nullptr;
    ListingStyle savedStyle;
};

// Typed lines come back in their normalized form: upper case outside
// quotes, single blanks, keywords spelled out, the number in five digits.
TEST_F(ListingTest, LinesListInNormalizedForm) {
    struct Case {
        const char* typed;
        int number;
        const char* listed;
    } cases[] = {
        {"10 PRINT \"A\"", 10, "00010 PRINT \"A\""},
        {"20 print  a;b,   tab(5) ! note", 20, "00020 PRINT A;B, TAB(5) ! note"},
        {"30 for i=1 to 10 step 2", 30, "00030 FOR I=1 TO 10 STEP 2"},
        {"40 if x=1 then print 2 else goto 10", 40, "00040 IF X=1 THEN PRINT 2 ELSE GOTO 10"},
        {"50 rem Hello World", 50, "00050 REM Hello World"},
        {"60 read #1, using 150: a$ eof 10", 60, "00060 READ #1, USING 150: A$ EOF 10"},
        {"70 let a = 1 : print a", 70, "00070 LET A = 1: PRINT A"},
        {"80 do while x<3", 80, "00080 DO WHILE X<3"},
        {"90 exit do", 90, "00090 EXIT DO"},
        {"100 end if", 100, "00100 END IF"},
        {"110 print fields \"1,1,c 10\": a$", 110, "00110 PRINT FIELDS \"1,1,c 10\": A$"},
        {"120 open #1: \"name=x\", display, input", 120, "00120 OPEN #1: \"name=x\", DISPLAY, INPUT"},
        {"99999 gosub 10", 99999, "99999 GOSUB 10"},
    };
    for (const auto& c : cases) {
        add(c.typed);
        EXPECT_EQ(list(c.number), c.listed) << c.typed;
    }
}

// A comma or semicolon between elements lists with a blank after it only
// when the typed line had one there (a run of blanks lists as one).
TEST_F(ListingTest, SeparatorsKeepTheBlankAsTyped) {
    struct Case {
        const char* typed;
        const char* listed;
    } cases[] = {
        {"10 on x goto 10,30", "00010 ON X GOTO 10,30"},
        {"10 on x goto 10,   30", "00010 ON X GOTO 10, 30"},
        {"10 on x gosub 10,20 none 30", "00010 ON X GOSUB 10,20 NONE 30"},
        {"10 print a;b,c", "00010 PRINT A;B,C"},
        {"10 print a; b, c", "00010 PRINT A; B, C"},
        {"10 dim a(3),b(4)", "00010 DIM A(3),B(4)"},
        {"10 dim a(3), b(4)", "00010 DIM A(3), B(4)"},
        {"10 open #1: \"x\",internal,input,eof 100", "00010 OPEN #1: \"x\",INTERNAL,INPUT,EOF 100"},
        {"10 open #1: \"x\", internal, input, eof 100", "00010 OPEN #1: \"x\", INTERNAL, INPUT, EOF 100"},
        {"10 read #1,same: a", "00010 READ #1,SAME: A"},
        {"10 close #1,free:", "00010 CLOSE #1,FREE:"},
        {"10 option base 1,prtzo 30", "00010 OPTION BASE 1,PRTZO 30"},
        {"10 option base 1, prtzo 30", "00010 OPTION BASE 1, PRTZO 30"},
        {"10 data 1,2, 3", "00010 DATA 1,2, 3"},
        {"10 library \"lib\": fna,fnb", "00010 LIBRARY \"lib\": FNA,FNB"},
        {"10 input #1: a$ eof 20,ioerr 30", "00010 INPUT #1: A$ EOF 20,IOERR 30"},
        {"10 input #1: a$ eof 20, ioerr 30", "00010 INPUT #1: A$ EOF 20, IOERR 30"},
        // Blanks before the comma of an error condition: the comma stays.
        {"10 input #1: a$ eof 20 , ioerr 30", "00010 INPUT #1: A$ EOF 20, IOERR 30"},
    };
    for (const auto& c : cases) {
        add(c.typed);
        std::string listed = list(10);
        EXPECT_EQ(listed, c.listed) << c.typed;
        // The listing is source: it compiles to the same listing again.
        add(listed.c_str());
        EXPECT_EQ(list(10), listed) << c.typed;
    }
}

// Every listed line compiles back to the same code: the listing is source.
TEST_F(ListingTest, ListedLineRecompilesToTheSameCode) {
    const char* lines[] = {"10 for i=1 to 10 step 2", "20 if x=1 then print 2 else goto 10",
                           "30 read #1, using 40: a$, b eof 10", "40 print a;b, tab(5) ! c",
                           "50 def fna(x)=x*2", "60 on error goto 10"};
    for (const char* l : lines) {
        add(l);
        int number = std::atoi(l);
        LineTableEntry* e = nullptr;
        std::string before = dumpCompiledLine(pcb, findProgramLine(number, pcb, &e));
        std::string text = list(number);
        add(text.c_str());
        EXPECT_EQ(dumpCompiledLine(pcb, findProgramLine(number, pcb, &e)), before) << text;
        EXPECT_EQ(list(number), text);
    }
}

TEST_F(ListingTest, CaseStyles) {
    add("10 print \"Name\"; a$ ! Ask It");
    add("15 linput a$");
    struct Case {
        char keywords, expressions, comments;
        const char* listed;
    } cases[] = {
        {'C', 'C', 'C', "00010 PRINT \"Name\"; A$ ! Ask It"},
        {'L', 'L', 'L', "00010 print \"Name\"; a$ ! ask it"},
        {'M', 'M', 'U', "00010 Print \"Name\"; A$ ! ASK IT"},
        {'S', 'U', 'S', "00010 Print \"Name\"; A$ ! Ask it"},
        {'X', 'L', 'M', "00010 PRINT \"Name\"; a$ ! Ask It"},
    };
    for (const auto& c : cases) {
        g_listingStyle.keywords = c.keywords;
        g_listingStyle.expressions = c.expressions;
        g_listingStyle.comments = c.comments;
        EXPECT_EQ(list(10), c.listed) << c.keywords << c.expressions << c.comments;
    }
    g_listingStyle = ListingStyle{};
    g_listingStyle.keywords = 'M';
    EXPECT_EQ(list(15), "00015 Linput A$");
    // A comment beginning with "." keeps its letters.
    add("20 print !.Keep THIS");
    g_listingStyle = ListingStyle{};
    g_listingStyle.comments = 'L';
    EXPECT_EQ(list(20), "00020 PRINT !.Keep THIS");
}

TEST_F(ListingTest, StructureIndentation) {
    g_listingStyle.indenting = true;
    g_listingStyle.indentStep = 2;
    add("10 for i=1 to 3");
    add("20 do");
    add("30 if i=2 then");
    add("40 print i");
    add("50 else");
    add("60 print 0");
    add("70 end if");
    add("80 loop");
    add("90 if i then print 1");
    add("100 next i");
    std::vector<std::string> expected = {
        "00010 FOR I=1 TO 3",   "00020   DO",       "00030     IF I=2 THEN", "00040       PRINT I",
        "00050     ELSE",       "00060       PRINT 0", "00070     END IF",  "00080   LOOP",
        "00090   IF I THEN PRINT 1", "00100 NEXT I"};
    EXPECT_EQ(listAll(), expected);
    // Without STYLE INDENT nothing is indented.
    g_listingStyle.indenting = false;
    for (const auto& row : listAll())
        EXPECT_EQ(row.substr(6, 1) == " ", false) << row;
}

TEST_F(ListingTest, RenumberedNumbersAndReferences) {
    add("150 goto 150");
    add("160 gosub 300");
    ListOptions o;
    o.renumberOffset = 10;
    o.low = 100;
    o.high = 200;
    EXPECT_EQ(list(150, o), "00160 GOTO 160");
    EXPECT_EQ(list(160, o), "00170 GOSUB 300");
    o.renumberOffset = 99990;
    EXPECT_EQ(list(150, o), "99999 GOTO 99999");
    EXPECT_EQ(renumberValue(50, -100, 1, 100), 1);
    EXPECT_EQ(renumberValue(300, 10, 100, 200), 300);
}

// Tokens as command mode and renumbering write them: the five digits, the
// line's own label, the typed indentation.
TEST_F(ListingTest, LabelAndTypedIndentationTokens) {
    const uint8_t labelled[] = {'0', '0', '0', '1', '0', 4, 5, 'S', 'T', 'A', 'R', 'T', ':', ' ', 7, 2,
                                1, ST_PRINT, ' ', 5, 1, 'X', 0};
    char out[100];
    int n = listLineText(labelled, sizeof labelled, 0, out, sizeof out);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(out, size_t(n - 3)), "00010 START:   PRINT X");
    const uint8_t indented[] = {7, 3, 1, ST_STOP, 0};
    n = listLineText(indented, sizeof indented, 20, out, sizeof out);
    EXPECT_EQ(std::string(out, size_t(n - 3)), "00020    STOP");
    g_listingStyle.labels = 'L';
    n = listLineText(labelled, sizeof labelled, 0, out, sizeof out);
    EXPECT_EQ(std::string(out, size_t(n - 3)), "00010 start:   PRINT X");
}

TEST_F(ListingTest, SmallBufferAndDamagedTokens) {
    add("10 print \"a long literal text\"");
    char out[12];
    LineTableEntry* e = nullptr;
    int i = findProgramLine(10, pcb, &e);
    EXPECT_EQ(listProgramLine(pcb, i, out, sizeof out), -1060);
    // Lengths running past the tokens, truncated marks, unknown codes.
    const uint8_t damaged[][6] = {{5, 200, 'A', 'B', 0, 0}, {1, 63, 2, 127, 3, 9}, {6, 250, 0, 0, 0, 0},
                                  {2, 0, 1, 0, 4, 255}, {7, 255, 1, 9, 1, 0}};
    char big[LIST_LINE_MAX];
    for (const auto& d : damaged) {
        int n = listLineText(d, sizeof d, 5, big, sizeof big);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(big, 5), "00005");
    }
}

TEST_F(ListingTest, MeasureModeCountsContinuationRows) {
    const uint8_t comment[] = {1, ST_REM, ' ', 6, 7, 'a', '\n', 'b', 'c', 'd', 'e', 'f', 0};
    char out[100];
    int written = listLineText(comment, sizeof comment, 10, out, sizeof out);
    ASSERT_GT(written, 0);
    EXPECT_NE(std::string(out).find("\r\n     bcdef"), std::string::npos) << out;
    int saved = g_screenWidth;
    g_screenWidth = 80;
    ListOptions m;
    m.measure = true;
    int measured = listLineText(comment, sizeof comment, 10, nullptr, 0, m);
    g_screenWidth = saved;
    // The first row is padded to the screen width.
    EXPECT_EQ(measured / 80 + 1, 2);
    EXPECT_GT(measured, written);
}

TEST_F(ListingTest, LabelsAndTextSearch) {
    const uint8_t first[] = {4, 4, 'L', 'O', 'O', 'P', ':', ' ', 1, ST_STOP};
    pcb->linkFlags = 0;
    int index = -1;
    add("10 print 1");
    add("20 print 2");
    LineTableEntry* e = nullptr;
    index = findProgramLine(20, pcb, &e);
    // Give line 20 a label the way command mode stores one.
    CompiledLine* block = newCompiledLine(int16_t(index), e->codePointer, e->codeLength(), first, sizeof first, 1);
    ASSERT_NE(block, nullptr);
    cacheLineSource(block, index, false, pcb);
    e->codePointer = block->code;
    EXPECT_EQ(findLabel(pcb, 4, 0, 0, "loop"), index);
    EXPECT_EQ(findLabel(pcb, 3, 0, 0, "LOO"), -1);
    EXPECT_EQ(findLabel(pcb, 0, 1, index, ""), 0);
    EXPECT_EQ(findLabel(pcb, 0, 1, findProgramLine(10, pcb, nullptr), ""), -1);
    EXPECT_EQ(checkDuplicateLabels(pcb), 0);

    const char* text = "Print Abc";
    EXPECT_EQ(findTextNoCase(text, "aBC"), text + 6);
    EXPECT_EQ(findTextNoCase(text, ""), text);
    EXPECT_EQ(findTextNoCase(text, "abd"), nullptr);
    EXPECT_EQ(findBytes(text, 3, text + 8, "abc"), nullptr);  // the end bounds the search
}

}  // namespace
