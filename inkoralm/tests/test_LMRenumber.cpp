// Line renumbering and identifier refactoring of Lumora source.
#include "LintHarness.h"
#include "lumora/LMRefactor.h"
#include "lumora/LMRenumber.h"

#include <gtest/gtest.h>

#include <string>

using namespace inkora;
using testing_support::LumoraSource;

namespace {

struct RenumberCase {
    const char* name;
    std::string text;
    int selStart, selEnd;  // -1: the whole text
    int start, step;
    bool block;
    std::string after;
    std::string message;
};

TEST(Renumber, LinesAndTheirReferences) {
    const std::string jumps = LumoraSource({"10 PRINT", "20 GOTO 10"});
    const std::string outside = LumoraSource({"10 PRINT", "20 GOTO 500", "500 STOP"});
    const RenumberCase cases[] = {
        {"whole document", jumps, -1, -1, 100, 10, false, LumoraSource({"00100 PRINT", "00110 GOTO 100"}),
         ""},
        {"block with a reference out of it", outside, 0, 20, 100, 10, true,
         LumoraSource({"00100 PRINT", "00110 GOTO 500", "500 STOP"}),
         "1 unreferenced number found in the re-numbered block that could not be resolved"},
        {"two unresolved references", LumoraSource({"10 GOTO 500", "20 GOSUB 600", "500 STOP"}), 0, 22, 100,
         10, true, LumoraSource({"00100 GOTO 500", "00110 GOSUB 600", "500 STOP"}),
         "2 unreferenced numbers found in the re-numbered block that could not be resolved"},
        {"references of a block from outside it", outside, 10, 20, 1000, 10, false,
         LumoraSource({"10 PRINT", "01000 GOTO 500", "500 STOP"}), ""},
        {"a block's lines referenced from outside", LumoraSource({"10 GOTO 500", "500 STOP"}), 13, 19, 900,
         10, false, LumoraSource({"10 GOTO 900", "00900 STOP"}), ""},
        {"ON GOSUB lists, NOKEY, ON ERROR",
         LumoraSource({"00010 ON X GOSUB 100, 200, 300", "00020 READ #1, KEY=K$: A NOKEY 100",
                       "00030 ON ERROR GOTO 100", "00100 STOP", "00200 STOP", "00300 STOP"}),
         -1, -1, 10, 10, false,
         LumoraSource({"00010 ON X GOSUB 40, 50, 60", "00020 READ #1, KEY=K$: A NOKEY 40",
                       "00030 ON ERROR GOTO 40", "00040 STOP", "00050 STOP", "00060 STOP"}),
         ""},
        {"EVENT after DISPLAY only",
         LumoraSource({"00010 DISPLAY MENU: M$ EVENT 100", "00020 PRINT EVENT 100", "00100 STOP"}), -1, -1,
         10, 10, false,
         LumoraSource({"00010 DISPLAY MENU: M$ EVENT 30", "00020 PRINT EVENT 100", "00030 STOP"}), ""},
        {"THEN and ELSE",
         LumoraSource({"00010 IF X THEN 30 ELSE 40", "00020 IF X THEN GOTO 40", "30 STOP", "40 STOP"}), -1,
         -1, 100, 100, false,
         LumoraSource(
             {"00100 IF X THEN 300 ELSE 400", "00200 IF X THEN GOTO 400", "00300 STOP", "00400 STOP"}),
         ""},
        {"strings, comments and arithmetic keep their numbers",
         LumoraSource({"00010 PRINT \"GOTO 10\" ! GOTO 10", "00020 LET X=10+GOTO", "00030 GOTO 10 , 20"}), -1,
         -1, 50, 5, false,
         LumoraSource({"00050 PRINT \"GOTO 10\" ! GOTO 10", "00055 LET X=10+GOTO", "00060 GOTO 50 , 20"}),
         ""},
        {"a number would pass 99999", jumps, -1, -1, 99995, 10, false, jumps, RENUM_REFUSED_MESSAGE},
        {"one line at 99995 fits", LumoraSource({"10 PRINT"}), -1, -1, 99995, 10, false, "99995 PRINT", ""},
        {"negative start", jumps, -1, -1, -10, 10, false, jumps, RENUM_REFUSED_MESSAGE},
        {"no selection", jumps, 3, 3, 100, 10, false, jumps, ""},
        // Five-digit numbers make the block longer: its references are rewritten to its new end.
        {"short numbers in block mode", LumoraSource({"1 GOTO 3", "2 GOTO 3", "3 GOTO 1", "4 STOP"}), 0, 26,
         10, 10, true, LumoraSource({"00010 GOTO 30", "00020 GOTO 30", "00030 GOTO 10", "4 STOP"}), ""},
    };
    for (const RenumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        int selStart = c.selStart < 0 ? 0 : c.selStart;
        int selEnd = c.selEnd < 0 ? int(c.text.size()) : c.selEnd;
        TLMRenumberResult result = RenumberLines(c.text, selStart, selEnd, c.start, c.step, c.block);
        EXPECT_EQ(result.Text, c.after);
        EXPECT_EQ(result.Message, c.message);
        // The editor replays the edits on its own text.
        EXPECT_EQ(ApplyTextEdits(c.text, result.Edits), c.after);
    }
}

TEST(Renumber, SelectionWidensToWholeLines) {
    std::string text = LumoraSource({"00010 PRINT 1", "00020 PRINT 2", "00030 PRINT 3"});
    int start = 9, end = 17;  // inside line 1 to inside line 2
    SelectWholeLines(text, start, end);
    EXPECT_EQ(text.substr(size_t(start), size_t(end - start)), "00010 PRINT 1\r\n00020 PRINT 2");
    start = 0;
    end = 15;  // the whole first line with its break: the second line is not taken
    SelectWholeLines(text, start, end);
    EXPECT_EQ(text.substr(size_t(start), size_t(end - start)), "00010 PRINT 1");
}

struct RefactorCase {
    const char* name;
    std::string text;
    int itemType;
    const char* oldName;
    const char* newName;
    int scope;
    int selStart, selEnd;
    std::string after;
    std::string message;
};

TEST(Refactor, RenamesByKindAndContext) {
    const std::string labels =
        LumoraSource({"00100 START: PRINT 1", "00110 GOTO START", "00120 GOSUB START",
                      "00130 ON X GOTO A, START", "00140 LET START=2", "00150 READ #1: A NOKEY START"});
    const std::string variables = LumoraSource(
        {"00100 LET TOTAL=1", "00110 PRINT total, TOTAL$, \"total\" ! total", "00120 LET TOTAL=TOTAL+TOTAL"});
    const RefactorCase cases[] = {
        {"variable", variables, REFACTOR_VARIABLE, "Total", "amount", SCOPE_CURRENT_DOCUMENT, 0, 0,
         LumoraSource({"00100 LET amount=1", "00110 PRINT amount, TOTAL$, \"total\" ! total",
                       "00120 LET amount=amount+amount"}),
         ""},
        {"longer name, several on a line", variables, REFACTOR_VARIABLE, "total", "grand_total",
         SCOPE_CURRENT_DOCUMENT, 0, 0,
         LumoraSource({"00100 LET grand_total=1", "00110 PRINT grand_total, TOTAL$, \"total\" ! total",
                       "00120 LET grand_total=grand_total+grand_total"}),
         ""},
        {"string variable", variables, REFACTOR_VARIABLE, "total$", "name$", SCOPE_CURRENT_DOCUMENT, 0, 0,
         LumoraSource({"00100 LET TOTAL=1", "00110 PRINT total, name$, \"total\" ! total",
                       "00120 LET TOTAL=TOTAL+TOTAL"}),
         ""},
        {"label", labels, REFACTOR_LABEL, "start", "begin", SCOPE_CURRENT_DOCUMENT, 0, 0,
         LumoraSource({"00100 begin: PRINT 1", "00110 GOTO begin", "00120 GOSUB begin",
                       "00130 ON X GOTO A, begin", "00140 LET START=2", "00150 READ #1: A NOKEY begin"}),
         ""},
        {"form", LumoraSource({"00100 F1: FORM C 10", "00110 READ #1, USING F1: A$", "00120 LET F1=2"}),
         REFACTOR_FORM, "f1", "custform", SCOPE_CURRENT_DOCUMENT, 0, 0,
         LumoraSource({"00100 custform: FORM C 10", "00110 READ #1, USING custform: A$", "00120 LET F1=2"}),
         ""},
        {"selected block only", variables, REFACTOR_VARIABLE, "total", "amount", SCOPE_SELECTED_BLOCK, 20, 25,
         LumoraSource({"00100 LET TOTAL=1", "00110 PRINT amount, TOTAL$, \"total\" ! total",
                       "00120 LET TOTAL=TOTAL+TOTAL"}),
         ""},
        {"block scope without selection is the document", variables, REFACTOR_VARIABLE, "total", "amount",
         SCOPE_SELECTED_BLOCK, 4, 4,
         LumoraSource({"00100 LET amount=1", "00110 PRINT amount, TOTAL$, \"total\" ! total",
                       "00120 LET amount=amount+amount"}),
         ""},
        {"all open documents", variables, REFACTOR_VARIABLE, "total", "amount", SCOPE_ALL_DOCUMENTS, 0, 0,
         variables, ""},
        {"unknown item type", variables, 4, "total", "amount", SCOPE_CURRENT_DOCUMENT, 0, 0, variables,
         "Unknown Refactoring ItemType(4)"},
        {"numeric to string name", variables, REFACTOR_VARIABLE, "total", "sum$", SCOPE_CURRENT_DOCUMENT, 0,
         0, variables, "Invalid Variable Name [sum$]"},
        {"keyword as new name", variables, REFACTOR_VARIABLE, "total", "Print", SCOPE_CURRENT_DOCUMENT, 0, 0,
         variables, "Invalid Variable Name [Print]"},
        {"empty label name", labels, REFACTOR_LABEL, "start", "", SCOPE_CURRENT_DOCUMENT, 0, 0, labels,
         "Invalid FORM or Label Name []"},
    };
    for (const RefactorCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLMRefactorResult result =
            RefactorIdentifier(c.text, c.selStart, c.selEnd, c.itemType, c.oldName, c.newName, c.scope);
        EXPECT_EQ(result.Text, c.after);
        EXPECT_EQ(result.Message, c.message);
        EXPECT_EQ(ApplyTextEdits(c.text, result.Edits), c.after);
    }
}

}  // namespace
