// The lint: the scanner's walk and the cross-reference analysis, source in,
// findings and lists out.
#include "LintHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace inkora;
using testing_support::Lint;
using testing_support::LumoraSource;
using testing_support::Texts;

namespace {

using Options = std::function<void(Lint&)>;

void errorCheck(Lint& lint, int index, bool on) {
    HWERec rec = lint.options.GetError(index);
    rec.Enabled = on;
    lint.options.SetError(index, rec);
}

struct FindingCase {
    const char* name;
    std::string source;
    std::vector<std::string> findings;
    Options options = nullptr;
};

// Every lint rule with the findings it gives: "H|W|E <line reference> <message>".
TEST(LintFindings, SourceInFindingsOut) {
    const std::string longName(31, 'a');
    const FindingCase cases[] = {
        {"first token not a line number",
         LumoraSource({"! header", "00100 PRINT 1"}),
         {"E 00000 Orphaned line [00000]", "E 000000 No starting line number found"}},
        {"line numbers out of order",
         LumoraSource({"00100 PRINT 1", "00200 PRINT 2", "00150 PRINT 3"}),
         {"W 00150 Line number out of order [00150]"}},
        {"a short number repeats a line",
         LumoraSource({"00100 PRINT 1", "100 PRINT 2"}),
         {"W 00100 Duplicate line number [00100]"}},
        {"continuation mark before a numbered line",
         LumoraSource({"00100 LET A=1 !:", "00200 PRINT A"}),
         {"E 00100 Line continuation error [00100]"}},
        {"indented line without a mark before it",
         LumoraSource({"00100 PRINT 1", "      PRINT 2"}),
         {"E 00100 Orphaned line [00100]"}},
        {"a comment-only continuation line ends the continuation",
         LumoraSource({"00100 PRINT 1 !:", "      ! note", "      PRINT 2"}),
         {"E 00100 Orphaned line [00100]"}},
        {"an empty line ends a continuation",
         LumoraSource({"00100 PRINT 1 !:", "", "      PRINT 2"}),
         {"E 00100 Orphaned line [00100]"}},
        {"continued statement is sound", LumoraSource({"00100 PRINT 1 !:", "      ;2 !:", "      ;3"}), {}},
        {"source after a continuation mark",
         LumoraSource({"00100 PRINT 1 !: PRINT 2"}),
         {"H 00100 Source following Line Continuation [00100]"}},
        {"open bracket at the line end",
         LumoraSource({"00100 PRINT (A"}),
         {"W 00100 Bracket count mismatch missing )"}},
        {"bracket closed on the continuation line",
         LumoraSource({"00100 PRINT (A !:", "      +1)"}),
         {"W 00100 Bracket count mismatch missing )", "W 00100 Bracket count mismatch missing ("}},
        {"twelve physical lines",
         LumoraSource({"00100 PRINT 1 !:", "  ;1 !:", "  ;1 !:", "  ;1 !:", "  ;1 !:", "  ;1 !:", "  ;1 !:",
                       "  ;1 !:", "  ;1 !:", "  ;1 !:", "  ;1 !:", "  ;1"}),
         {"E 00100 Exceeded line length limit (800,10) [00100]"}},
        {"twelve physical lines, 10-line check off",
         LumoraSource({"00100 PRINT 1 !:", "  ;1 !:", "  ;1 !:", "  ;1 !:", "  ;1 !:", "  ;1 !:", "  ;1 !:",
                       "  ;1 !:", "  ;1 !:", "  ;1 !:", "  ;1 !:", "  ;1"}),
         {},
         [](Lint& l) { errorCheck(l, ecLength800x10, false); }},
        {"32 physical lines, 10-line check off",
         [] {
             std::string text = "00100 PRINT 1";
             for (int i = 0; i < 31; ++i) text += " !:\r\n  ;1";
             return text;
         }(),
         {"E 00100 Exceeded line length limit (800,31) [00100]"},
         [](Lint& l) { errorCheck(l, ecLength800x10, false); }},
        {"a statement over 800 characters",
         "00100 PRINT \"" + std::string(900, 'x') + "\"",
         {"E 00100 Exceeded line length limit (800,10) [00100]"}},
        {"over 2000 characters with the 800 checks off",
         "00100 PRINT \"" + std::string(2100, 'x') + "\"",
         {"E 00100 Exceeded line length limit (2000,31) [00100]"},
         [](Lint& l) {
             errorCheck(l, ecLength800x10, false);
             errorCheck(l, ecLength800x31, false);
         }},
        {"FNKEY", LumoraSource({"00100 PRINT FNKEY"}), {"W 00100 FNKEY has been deprecated in LMv4.2"}},
        {"label alone on its line",
         LumoraSource({"00100 START: "}),
         {"E 00100 Invalid label declaration [start]", "H 00100 Label not referenced in code [start]"}},
        {"label declared twice",
         LumoraSource({"00100 START: PRINT 1", "00200 START: PRINT 2", "00300 GOTO START"}),
         {"E 00200 Duplicated form or label [start]"}},
        {"colon after a blank at the line end",
         LumoraSource({"00100 PRINT 1 :"}),
         {"E 00100 Invalid line termination [:]"}},
        {"comment right after the line number",
         LumoraSource({"00100 ! comment"}),
         {"E 00100 Invalid line format [00100]"}},
        {"six digits at a line start",
         LumoraSource({"00100 PRINT 1", "123456 PRINT 2"}),
         {"E 00100 Orphaned line [00100]"}},
        {"line number after USING too long",
         LumoraSource({"00100 PRINT USING 123456: X"}),
         {"E 00100 Invalid Line Number [123456] "}},
        {"direct reference after USING reported once",
         LumoraSource({"00010 READ #1, USING 100: A$", "00100 FORM C 10"}),
         {"E 00010 Line number [100] directly referenced on [00010]"},
         [](Lint& l) { errorCheck(l, ecDirectReference, true); }},
        {"direct references are allowed by default", LumoraSource({"00010 GOTO 100", "00100 STOP"}), {}},
        {"label referenced before its declaration",
         LumoraSource({"00100 GOTO DONE", "00200 DONE: PRINT 1"}),
         {}},
        {"GOSUB to a label that does not exist",
         LumoraSource({"00100 GOSUB NOWHERE"}),
         {"E 00100 Invalid FORM or Label reference [NOWHERE]"}},
        {"GOTO a line that does not exist",
         LumoraSource({"00100 GOTO 500"}),
         {"E 00100 Invalid line number reference [00500]"}},
        {"THEN and ELSE jump to lines",
         LumoraSource({"00100 IF X THEN 300 ELSE 400", "00200 STOP"}),
         {"E 00100 Invalid line number reference [00300]", "E 00100 Invalid line number reference [00400]"}},
        {"THEN before a statement references nothing",
         LumoraSource({"00100 IF X THEN PRINT 5 ELSE LET Y=2", "00200 PRINT Y"}),
         {}},
        {"labelled form used by its number",
         LumoraSource({"00100 F1: FORM C 10", "00200 READ #1, USING 100: A$"}),
         {"H 00100 Form not referenced in code [f1]",
          "W 00200 Forms line number [00100] used instead of forms label [f1]"}},
        {"labelled form used by its label",
         LumoraSource({"00100 F1: FORM C 10", "00200 READ #1, USING F1: A$"}),
         {}},
        {"USING a line without FORM",
         LumoraSource({"00100 PRINT USING 500: X", "00500 PRINT 1"}),
         {"E 00100 Referenced Line number [00500] does not point to a form"}},
        {"unlabelled FORM nobody uses",
         LumoraSource({"00100 FORM C 10"}),
         {"H 00100 Unlabeled Form not referenced in code [00100]"}},
        {"unused label",
         LumoraSource({"00100 DONE: PRINT 1"}),
         {"H 00100 Label not referenced in code [done]"}},
        {"unused label excluded in the source",
         LumoraSource({"00100 DONE: PRINT 1 ! #exclude unused-label=done"}),
         {}},
        {"unused label excluded globally",
         LumoraSource({"00100 DONE: PRINT 1"}),
         {},
         [](Lint& l) { l.globalExclusions.Add("#exclude unused-label=Done"); }},
        {"exclusions disabled",
         LumoraSource({"00100 DONE: PRINT 1 ! #exclude unused-label=done"}),
         {"H 00100 Label not referenced in code [done]"},
         [](Lint& l) {
             l.options.ExclusionsEnabled = false;
             l.globalExclusions.Add("#exclude unused-label=done");
         }},
        {"dimmed and never used",
         LumoraSource({"00100 DIM A$*20"}),
         {"H 00100 Dimmed Variable not referenced in code [a$]"}},
        {"31 characters ending in $",
         "00100 DIM " + std::string(30, 'b') + "$, " + longName,
         {"E 00100 Invalid Variable Name Length [" + longName + "]",
          "H 00100 Dimmed Variable not referenced in code [" + longName + "]",
          "H 00100 Dimmed Variable not referenced in code [" + std::string(30, 'b') + "$]"}},
        {"dollar inside a name",
         LumoraSource({"00100 DIM A$B", "00200 PRINT A$B"}),
         {"E 00100 Invalid Variable Name [a$b]"}},
        {"function used and never defined",
         LumoraSource({"00100 PRINT FNFOO(1)"}),
         {"E 00100 Un-Imported function detected [fnfoo]"}},
        {"variable never dimmed, check off", LumoraSource({"00100 PRINT X"}), {}},
        {"variable never dimmed, check on",
         LumoraSource({"00100 PRINT X"}),
         {"E 00100 Un-Dimmed variable detected [x]"},
         [](Lint& l) { errorCheck(l, ecUndimmed, true); }},
        {"value assigned and never used",
         LumoraSource({"00100 LET A=1", "00200 PRINT 2"}),
         {"W 00100 Value assigned to variable not used [a]"}},
        {"value assigned and used", LumoraSource({"00100 LET A=1", "00200 PRINT A"}), {}},
        {"variable assigned as a file number", LumoraSource({"00100 LET F=1", "00200 CLOSE #F:"}), {}},
        {"assignment excluded", LumoraSource({"00100 LET A=1 ! #exclude unused-value-assignment=a"}), {}},
        {"function imported twice",
         LumoraSource({"00100 LIBRARY \"mylib\": FNA, FNA"}),
         {"H 00100 Function imported multiple times [fna]",
          "H 00100 Imported library function not referenced in code [fna]"}},
        {"program function never used",
         LumoraSource({"00100 DEF FNX(A)=A*2"}),
         {"H 00100 Program function not referenced in code [fnx]"}},
        {"program function used", LumoraSource({"00100 DEF FNX(A)=A*2", "00200 PRINT FNX(2)"}), {}},
        {"library function called in its own body without import",
         LumoraSource({"00100 DEF LIBRARY FNX(A)", "00110 LET FNX=1+FNX(A)", "00120 FNEND"}),
         {"E 00110 Unimported Library Function call [fnx]"}},
        {"DATA statements are not examined",
         LumoraSource({"00100 DATA GOTO,500,(", "00200 READ X", "00300 PRINT X"}),
         {}},
    };
    for (const FindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Lint lint;
        if (c.options) c.options(lint);
        std::vector<std::string> expected = c.findings;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lint.FindingsOf(c.source), expected);
    }
}

// ---- the lists of the walk ----------------------------------------------------------------

struct ListCase {
    const char* source;
    std::vector<std::string> references;
    std::vector<std::string> usingRefs;
};

TEST(LintWalk, ReferencesOfJumpsAndConditions) {
    const ListCase cases[] = {
        {"00100 GOSUB 100, START, 200", {"00100", "00200", "start:"}, {}},
        {"00100 ON X GOTO 10, 20 ,30", {"00010", "00020"}, {}},
        {"00100 ON ERROR GOTO 500", {"00500"}, {}},
        {"00100 EXIT DO", {}, {}},
        {"00100 READ #1, USING 100: A$", {"00100"}, {"00100"}},
        {"00100 READ #1, USING F1: A$", {"f1:"}, {}},
        {"00100 READ #1,KEY=K$: A NOKEY 300", {"00300"}, {}},
        {"00100 INPUT FIELDS \"1,1,C 1\": A$ HELP 500", {"00500"}, {}},
        {"00100 INPUT X, HELP 500", {}, {}},
        {"00100 DISPLAY MENU: M$ EVENT 700", {"00700"}, {}},
        {"00100 PRINT EVENT 700", {}, {}},
        {"00100 GOTO DONE !:", {"done:"}, {}},
        {"00100 IF A THEN 200 ELSE 300", {"00200", "00300"}, {}},
        {"00100 IF A THEN GOTO 200", {"00200"}, {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.source);
        Lint lint;
        TLMScanResults& scan = lint.Walk(c.source);
        EXPECT_EQ(Texts(scan.References), c.references);
        EXPECT_EQ(Texts(scan.UsingLineRefs), c.usingRefs);
    }
}

TEST(LintWalk, DeclarationsAndTheirInfo) {
    Lint lint;
    TLMScanResults& scan = lint.Walk(LumoraSource({
        "00100 DIM A$(10)*20, M(3,4), N",
        "00110 DEF FNX(A$, B; C)=1",
        "00120 LIBRARY \"tools\": FNPAD$",
        "00130 START: PRINT 1 ! todo: fix this",
        "00140 F1: FORM C 10 ! TODO: Fix",
        "00150 FORM C 20",
        "10 PRINT 1",
        "00170 PRINT #CHAN: 1 ! #exclude unused-label=start,done",
        "00180 REM #exclude unused-form=f1",
        "00190 PRINT 1 ! #exclude unused-label=other",
    }));
    ASSERT_EQ(scan.DimmedVars.Count(), 3);
    EXPECT_EQ(scan.DimmedVars.Get(0), "a$");
    EXPECT_EQ(scan.DimmedVars.GetInfo(0), "array|Size:10|length:20");
    EXPECT_EQ(scan.DimmedVars.GetInfo(1), "array|Size:3,4|");
    EXPECT_EQ(scan.DimmedVars.GetInfo(2), "");
    ASSERT_EQ(scan.FuncSignatures.Count(), 1);
    EXPECT_EQ(scan.FuncSignatures[0], "fnx=a$, b,|, c");
    EXPECT_EQ(Texts(scan.ProgFuncDefs), std::vector<std::string>{"fnx"});
    ASSERT_EQ(scan.ImportedFuncs.Count(), 1);
    EXPECT_EQ(scan.ImportedFuncs.Get(0), "fnpad$");
    EXPECT_EQ(scan.ImportedFuncs.GetInfo(0), "tools");
    EXPECT_EQ(Texts(scan.LabelDecls), (std::vector<std::string>{"f1:", "start:"}));
    EXPECT_EQ(scan.LabelDecls.GetInfo(0), "form|");
    EXPECT_EQ(scan.JumpLabels.GetInfo(0), "00130 start:");
    EXPECT_EQ(scan.JumpLabels.GetLineRef(0), "00130");
    EXPECT_EQ(scan.JumpFuncs.GetInfo(0), "def fnx");
    EXPECT_EQ(Texts(scan.ToDoItems), (std::vector<std::string>{"fix this", "Fix"}));
    EXPECT_EQ(Texts(scan.UnlabeledForms), std::vector<std::string>{"00150"});
    ASSERT_EQ(scan.ShortLineNumbers.Count(), 1);
    EXPECT_EQ(scan.ShortLineNumbers[0], "10");
    EXPECT_EQ(Texts(scan.FileIds), std::vector<std::string>{"#chan"});
    EXPECT_GE(scan.UsedNames.IndexOf("chan"), 0);  // a variable used as a file number
    // A REM comment holds no directive; the two label directives share one entry.
    ASSERT_EQ(scan.ExcludeDirectives.Count(), 1);
    EXPECT_EQ(scan.ExcludeDirectives[0], "#exclude unused-label=start,done,other");
}

TEST(LintWalk, ExcludeDirectivesMerge) {
    kw::TStringList directives;
    ProcessExcludeDirective(directives, "#exclude unused-label=a");
    ProcessExcludeDirective(directives, "#exclude unused-label=b,");
    ProcessExcludeDirective(directives, "#exclude unused-label=c");
    ProcessExcludeDirective(directives, "#exclude unused-form=");
    ProcessExcludeDirective(directives, "#exclude unused-form=f");
    ProcessExcludeDirective(directives, "not a directive");
    ASSERT_EQ(directives.Count(), 2);
    EXPECT_EQ(directives[0], "#exclude unused-label=a,b,c");
    EXPECT_EQ(directives[1], "#exclude unused-form=f");
}

// Statements as the support engine receives them: lower case, blanks
// collapsed, continuation lines joined, strings kept as written.
TEST(LintWalk, StatementsTrackedForTheSupportEngine) {
    std::vector<std::pair<std::string, std::string>> statements;
    TLMScanResults scan;
    TLMOptions options;
    TLMLintWalk::Run(
        LumoraSource({"00100 LET   A=1 !:", "      PRINT \"Two  Blanks\"", "00200 GOTO 100", ""}), options,
        scan, nullptr,
        [&](const std::string& line, const std::string& text) { statements.emplace_back(line, text); });
    EXPECT_EQ(statements,
              (std::vector<std::pair<std::string, std::string>>{
                  {"00100", "00100 let a=1 !: print \"two  blanks\""}, {"00200", "00200 goto 100"}}));
}

// Malformed input ends in findings, never in a crash or a hang.
TEST(LintWalk, MalformedInputGivesFindings) {
    std::string deep = "00100 PRINT " + std::string(5000, '(') + "\r\n";
    std::string garbage;
    for (int i = 0; i < 2000; ++i) garbage += "  )(:!: \"open ' #x# !:: 00001x\r\n";
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += char(i * 37 % 256);
    for (const std::string& source : {deep, garbage, binary, std::string()}) {
        Lint lint;
        lint.Run(source);
        EXPECT_GT(lint.report.Errors.Count() + lint.report.Warnings.Count(), 0);
    }
}

// The sizes of real programs and worse: every one of 50,000 lines faulty,
// 10,000 numbers running backwards, 10,000 labels referenced across the program.
TEST(LintWalk, LargeSources) {
    std::string malformed, backwards, labels;
    for (int n = 1; n <= 50000; ++n) {
        std::string k = std::to_string(n);
        malformed += n % 2 ? "  )(: !: #x" + k + " 1x\r\n" : "0" + k + " ! c" + k + "\r\n";
        if (n <= 10000)
            backwards += std::to_string(99999 - n) + " GOTO " + std::to_string(99999 - n) + "\r\n";
        if (n <= 10000) labels += k + " L" + k + ": GOSUB L" + std::to_string(10001 - n) + "\r\n";
    }
    Lint lint;
    lint.Run(malformed);
    // Below 10,000 every even line is a numbered comment (4,999 format errors)
    // and every odd line orphaned (5,000 line references); above, the numbers
    // have six digits: the lines are orphaned after 09998, one statement of
    // far more than 9 continuation marks. And no first line number.
    EXPECT_EQ(lint.report.Errors.Count(), 4999 + 5000 + 1 + 1);
    EXPECT_EQ(lint.report.Hints.Count(), 5000);  // source after the marks, per line number
    lint.Run(backwards);
    EXPECT_EQ(lint.report.Warnings.Count(), 9999);
    EXPECT_EQ(lint.report.Errors.Count(), 0);
    lint.Run(labels);
    EXPECT_EQ(lint.scan.LabelDecls.Count(), 10000);
    EXPECT_EQ(lint.report.Labels.Count(), 10000);
    EXPECT_EQ(lint.report.Errors.Count() + lint.report.Hints.Count() + lint.report.Warnings.Count(), 0);
}

TEST(LintPresentation, FunctionHintAndCountText) {
    EXPECT_EQ(FormatFunctionHint("F ", "a$, b,|, c"),
              "F \\style{+B}(\\style{-B}a$,b,\\style{+I}c\\style{-I}\\style{+B})\\style{-B}");
    EXPECT_EQ(FormatFunctionHint("F ", ""), "F \\style{+B}(\\style{-B}\\style{+B})\\style{-B}");
    Lint lint;
    lint.Run(LumoraSource({"00100 LET A=1 ! todo: later", "00200 DONE: GOTO 900", "00300 PRINT (1"}));
    EXPECT_EQ(LintCountText(lint.report, 2), "H:1 W:2 E:3 T:1");
}

TEST(LintPresentation, CompletionNamesAndJumpTargets) {
    Lint lint;
    lint.builtIns.SetSorted(true);
    lint.builtIns.AddItem("LEN", "s$", "");
    lint.lookUps.SetSorted(true);
    lint.lookUps.AddItem("FNPAD$", "s$, n", "");
    lint.lookUps.AddItem("FNOTHER", "x", "");
    lint.Run(
        LumoraSource({"00100 DIM TOTALS(5)", "00110 LIBRARY \"t\": FNPAD$", "00120 START: PRINT FNPAD$(X$,2)",
                      "00130 F1: FORM C 10", "00140 DEF FNY(A; B)=A", "00150 GOTO START",
                      "00160 READ #1,USING F1: TOTALS(1)", "00170 PRINT FNY(1), LEN(X$)"}));
    const TLMLintReport& r = lint.report;
    ASSERT_TRUE(r.CompletionUpdated);
    // Dimmed first, then the undeclared (C of the FORM statement among them).
    EXPECT_EQ(r.Variables.Text(), "totals\r\nc\r\nx$\r\n");
    EXPECT_EQ(r.Labels[0], "start");
    EXPECT_EQ(r.Forms[0], "f1");
    EXPECT_EQ(r.ParamHints.Count(), 3);  // LEN, FNPAD$ (imported), fny; not FNOTHER
    EXPECT_EQ(r.ParamHints.Values("fny"), "a,|, b");
    std::vector<std::string> displays;
    for (const TLMCompletionItem& item : r.Completion) displays.push_back(item.Display);
    EXPECT_EQ(displays.front(), "Dimmed Array  \\column{}\\style{+B}totals\\style{-B}");
    EXPECT_EQ(std::count_if(displays.begin(), displays.end(),
                            [](const std::string& d) { return d.find("Function") == 0; }),
              3);
    ASSERT_EQ(r.Imports.size(), 1u);
    EXPECT_EQ(r.Imports[0].Library, "t");
    EXPECT_EQ(r.Imports[0].Function, "fnpad$");
    std::vector<std::string> targets;
    for (const TLMJumpTarget& t : r.JumpTargets) targets.push_back(t.Kind + " " + t.Name + " " + t.LineRef);
    EXPECT_EQ(targets, (std::vector<std::string>{"label start 00120", "form f1 00130", "func fny 00140"}));
    // An open completion list keeps its items.
    lint.Run(LumoraSource({"00100 PRINT 1"}));
    TLMLintReport kept;
    kept.Completion.push_back({"old", "old"});
    AnalyseCrossReferences(lint.scan, lint.options, lint.globalExclusions, lint.builtIns, lint.lookUps, true,
                           kept);
    EXPECT_FALSE(kept.CompletionUpdated);
    EXPECT_EQ(kept.Completion.size(), 1u);
}

// ACLineNum: short line numbers become five digits once the caret has left them.
TEST(LintPresentation, ZeroFillOfShortLineNumbers) {
    std::string text = LumoraSource({"10 PRINT 1", "00020 GOTO 10", "10 PRINT 2", "300 STOP"});
    struct Case {
        bool on;
        int caretLine, caretColumn;
        std::string after;
        int columnAfter;
    } cases[] = {
        {true, 0, 8, LumoraSource({"00010 PRINT 1", "00020 GOTO 10", "10 PRINT 2", "00300 STOP"}), 11},
        {true, 3, 7, LumoraSource({"00010 PRINT 1", "00020 GOTO 10", "10 PRINT 2", "00300 STOP"}), 9},
        {true, 0, 6, text, 6},
        {false, 0, 8, text, 8},
    };
    for (const Case& c : cases) {
        int column = c.caretColumn;
        std::vector<TTextEdit> edits =
            ZeroFillShortLineNumbers(text, {"10", "300"}, c.on, c.caretLine, column);
        EXPECT_EQ(ApplyTextEdits(text, edits), c.after);
        EXPECT_EQ(column, c.columnAfter);
    }
}

TEST(LintPresentation, SyntaxErrorListKeepsTheLatestErrorOfEachLine) {
    TLMStringList errors;
    std::string mark;
    EXPECT_TRUE(SyntaxLineChecked(errors, "Syntax error [00120]", "print b", "120", mark));
    EXPECT_EQ(mark, "120");  // not the table's five digits: the line is checked again next pass
    EXPECT_FALSE(SyntaxLineChecked(errors, "Syntax error [00120]", "print b", "120", mark) &&
                 errors.Count() != 1);
    EXPECT_EQ(errors.Count(), 1);
    EXPECT_TRUE(SyntaxLineChecked(errors, "", "00120", "00120", mark));
    EXPECT_EQ(errors.Count(), 0);
    EXPECT_EQ(mark, "00120");
}

TEST(LintPresentation, TokenClicks) {
    std::vector<TLMJumpTarget> targets = {{"label", "start", "00100", ""}};
    struct Case {
        const char* token;
        bool debugging;
        TLMTokenClickAction action;
        const char* argument;
    } cases[] = {
        {"1250", false, TLMTokenClickAction::GotoLine, "1250"},
        {"123456", false, TLMTokenClickAction::None, ""},
        {"START", false, TLMTokenClickAction::JumpTo, "start"},
        {"\"prog\"", true, TLMTokenClickAction::ListClause, "prog"},
        {"other", false, TLMTokenClickAction::None, ""},
    };
    for (const Case& c : cases) {
        TLMTokenClick click = ClassifyTokenClick(c.token, targets, c.debugging);
        EXPECT_EQ(click.Action, c.action) << c.token;
        EXPECT_EQ(click.Argument, c.argument) << c.token;
    }
}

}  // namespace
