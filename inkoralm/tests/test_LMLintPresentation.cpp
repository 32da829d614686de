// What the editor shows of a lint pass (line references to editor lines, the
// hints/warnings/errors rows, marks, jumps) and the tools' edits replayed on
// the editing control's UTF-8 text.
#include "LintHarness.h"
#include "kw/kwCp1252.h"
#include "lumora/LMEditReplay.h"
#include "lumora/LMLintPresentation.h"
#include "lumora/LMRefactor.h"
#include "lumora/LMRenumber.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace inkora;
using testing_support::LumoraSource;

namespace {

void fill(TLMStringList& list, std::initializer_list<std::array<const char*, 3>> items) {
    for (const auto& item : items) list.AddItem(item[0], item[1], item[2]);
}

TEST(LintLineIndex, ReferencesNameTheLineThatStartsWithTheNumber) {
    const std::string text = LumoraSource({"00100 PRINT \\", "   \"A\"", "110 GOTO 100", "  00120 STOP",
                                           "000000130 REM long", "100 PRINT 2", "12A3 X", "", "99999 END"});
    TLMLineIndex index(text);
    struct Case {
        const char* reference;
        int line;
    } cases[] = {{"00100", 0}, {"100", 0}, {"00110", 2}, {"00120", 3}, {"00130", 4},
                 {"99999", 8}, {"00200", -1}, {"", -1}, {"12A3", -1}, {"abc", -1}};
    for (const Case& c : cases) EXPECT_EQ(index.EditorLineOf(c.reference), c.line) << c.reference;
    EXPECT_EQ(index.NumberAt(1), "");
    EXPECT_EQ(index.NumberAt(2), "00110");
    EXPECT_EQ(index.NumberAt(99), "");

    // The caret's Lumora line: continuation lines belong to the line above.
    EXPECT_EQ(LumoraLineNumberAt(text, 0), "100");
    EXPECT_EQ(LumoraLineNumberAt(text, 1), "100");
    EXPECT_EQ(LumoraLineNumberAt(text, 2), "110");
    EXPECT_EQ(LumoraLineNumberAt(text, 7), "100");
    EXPECT_EQ(LumoraLineNumberAt("PRINT\r\n10 X", 0), "-1");
}

TEST(LintHWEList, FiltersReverseOrderAndJumps) {
    TLMStringList hints, warnings, errors, syntax;
    fill(hints, {{"Label not referenced in code [done]", "00300", ""}});
    fill(warnings, {{"Line number out of order [00150]", "00150", ""}});
    fill(errors, {{"Invalid line number reference [00900]", "00110", ""}});
    fill(syntax, {{"Syntax error [00120]", "00120", "PRINT ("}});

    auto kinds = [](const std::vector<THWERow>& rows) {
        std::string out;
        for (const THWERow& row : rows) out += row.Kind;
        return out;
    };
    EXPECT_EQ(kinds(HWERows(hints, warnings, errors, syntax, {})), "HWES");
    EXPECT_EQ(kinds(HWERows(hints, warnings, errors, syntax, {false, true, false, false})), "WS");
    // With every kind off the syntax errors still show.
    EXPECT_EQ(kinds(HWERows(hints, warnings, errors, syntax, {false, false, false, false})), "S");
    EXPECT_EQ(kinds(HWERows(hints, warnings, errors, syntax, {true, true, true, true})), "SEWH");

    std::vector<THWERow> rows = HWERows(hints, warnings, errors, syntax, {});
    TLMGotoTarget hint = GotoTargetOf(rows[0]);
    EXPECT_EQ(hint.Reference, "00300");
    EXPECT_EQ(hint.Label, "done");
    TLMGotoTarget syntaxError = GotoTargetOf(rows[3]);
    EXPECT_EQ(syntaxError.Reference, "00120");
    EXPECT_EQ(syntaxError.Text, "PRINT (");
    TLMGotoTarget bare = GotoTargetOf({'E', "no brackets", "00100", ""});
    EXPECT_EQ(bare.Reference, "00100");
    EXPECT_EQ(bare.Label, "");
}

TEST(LintLineMarks, GravestKindPerLine) {
    const std::string text = LumoraSource({"! no number", "10 GOTO 500", "20 X=1", "30 PRINT (A"});
    testing_support::Lint lint;
    const TLMLintReport& report = lint.Run(text);
    TLMStringList syntax;
    fill(syntax, {{"Syntax error [00020]", "00020", "X=1"}});
    std::vector<TLMLineMark> marks =
        LintLineMarks(TLMLineIndex(text), report.Hints, report.Warnings, report.Errors, syntax);
    // Line 1: no starting line number (reference 000000) and the orphaned
    // line; line 2: a reference to a line that does not exist; line 3 a
    // syntax error; line 4 the bracket warning.
    std::vector<TLMLineMark> expected = {{0, 'E'}, {1, 'E'}, {2, 'E'}, {3, 'W'}};
    EXPECT_EQ(marks, expected);

    TLMStringList none, hints, warnings;
    fill(hints, {{"h", "00010", ""}});
    fill(warnings, {{"w", "00010", ""}, {"elsewhere", "00777", ""}});
    EXPECT_EQ(LintLineMarks(TLMLineIndex(text), hints, warnings, none, none),
              (std::vector<TLMLineMark>{{1, 'W'}}));
}

TEST(LintWords, FindWordInLine) {
    EXPECT_EQ(FindWordInLine("00100 START: PRINT", "start"), 6);
    EXPECT_EQ(FindWordInLine("00100 RESTART: GOTO START", "start"), 20);
    EXPECT_EQ(FindWordInLine("00100 PRINT TOTAL$", "total"), -1);
    EXPECT_EQ(FindWordInLine("00100 PRINT TOTAL$", "total$"), 12);
    EXPECT_EQ(FindWordInLine("x", ""), -1);
}

// ---- edits on the control's text ----------------------------------------------------------

// The edits one by one on a copy: what ApplyTextEdits must agree with.
std::string naiveApply(std::string text, const std::vector<TTextEdit>& edits) {
    for (const TTextEdit& edit : edits) {
        size_t position = std::min(size_t(std::max(edit.Position, 0)), text.size());
        size_t length = std::min(size_t(std::max(edit.Length, 0)), text.size() - position);
        text.replace(position, length, edit.Text);
    }
    return text;
}

std::string utf8Apply(const std::string& text, const std::vector<TTextEdit>& edits) {
    return ApplyTextEdits(kw::cp1252ToUtf8(text), ControlEdits(text, edits));
}

TEST(EditReplay, ControlEditsGiveTheSameDocumentInUtf8) {
    const std::string text = LumoraSource({"10 PRINT \"caf\xE9 \x80\"", "20 GOTO 10", "30 A$=\"\xFC\xFC\""});
    struct Case {
        const char* name;
        std::vector<TTextEdit> edits;
    } cases[] = {
        {"forward edits after wide characters", {{13, 1, "E"}, {40, 2, "Z"}}},
        {"an edit before the previous one", {{40, 1, "x"}, {0, 2, "\xE9\xE9"}, {5, 0, "\x80"}}},
        {"a block rewritten whole", {{0, int(text.size()), "00010 PRINT \"caf\xE9 \x80\"\r\n00020 GOTO 10\r\nX"}}},
        {"an edit past the end", {{int(text.size()) + 5, 3, "!"}}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kw::utf8ToCp1252(utf8Apply(text, c.edits)), ApplyTextEdits(text, c.edits)) << c.name;
    }
}

TEST(EditReplay, RenumberedBlockBecomesOneEditPerNumber) {
    const std::string text = LumoraSource({"10 PRINT", "20 GOTO 10", "30 GOSUB 20"});
    TLMRenumberResult result = RenumberLines(text, 0, int(text.size()), 100, 10, false);
    ASSERT_TRUE(result.Message.empty());
    std::vector<TTextEdit> refined = RefineEdits(text, result.Edits);
    EXPECT_EQ(ApplyTextEdits(text, refined), result.Text);
    // Three line numbers and two references; no edit touches a line's text.
    EXPECT_EQ(refined.size(), 5u);
    for (const TTextEdit& edit : refined) EXPECT_LE(edit.Length, 2) << edit.Text;
    EXPECT_EQ(kw::utf8ToCp1252(utf8Apply(text, result.Edits)), result.Text);
}

TEST(EditReplay, RandomEditsAgreeWithTheSingleByteText) {
    std::mt19937 random(36);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        int length = int(random() % 60);
        for (int i = 0; i < length; ++i) {
            const char pool[] = {'a', 'b', '\r', '\n', ' ', '\xE9', '\x80', '1'};
            text += pool[random() % sizeof pool];
        }
        std::vector<TTextEdit> edits;
        int size = length;
        for (int n = int(random() % 6); n > 0; --n) {
            TTextEdit edit{int(random() % (size + 2)) - (random() % 8 == 0 ? 3 : 0), int(random() % 5),
                           std::string(random() % 4, '\xFC')};
            if (random() % 2) edit.Text += "\r\nq";
            edits.push_back(edit);
            size = int(ApplyTextEdits(text, edits).size());
        }
        ASSERT_EQ(ApplyTextEdits(text, edits), naiveApply(text, edits)) << "round " << round;
        ASSERT_EQ(kw::utf8ToCp1252(utf8Apply(text, edits)), ApplyTextEdits(text, edits)) << "round " << round;
        ASSERT_EQ(ApplyTextEdits(text, RefineEdits(text, edits)), ApplyTextEdits(text, edits)) << "round " << round;
    }
}

TEST(EditReplay, RenameInALargeDocumentStaysLinear) {
    // 100,000 renames: edits applied one at a time (a copy of the text each)
    // would take minutes; this finishes at once.
    std::string text;
    for (int n = 1; n <= 50000; ++n) text += std::to_string(n * 10) + " LET TOTAL=TOTAL+" + std::to_string(n) + "\r\n";
    TLMRefactorResult result =
        RefactorIdentifier(text, 0, 0, REFACTOR_VARIABLE, "total", "grand_total", SCOPE_CURRENT_DOCUMENT);
    ASSERT_EQ(result.Edits.size(), 100000u);
    std::vector<TTextEdit> control = ControlEdits(text, result.Edits);
    EXPECT_EQ(control.size(), 100000u);
    const std::string start = "10 LET grand_total=grand_total+1\r\n20 LET grand_total=grand_total+2\r\n";
    EXPECT_EQ(result.Text.substr(0, start.size()), start);
    EXPECT_EQ(kw::utf8ToCp1252(ApplyTextEdits(kw::cp1252ToUtf8(text), control)), result.Text);
}

}  // namespace
