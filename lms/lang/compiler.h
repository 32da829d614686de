// The compiler: source lines into the clause form of the program model,
// line storage in number order, and the program-wide link pass.
//
// Compiler routines return 1 (or a length) or a negated Lumora error; the
// position of an error in the source text is left in g_compile.errorPosition.
//
// Sources: compexpr.cpp (expressions), compstmt.cpp (statements and the
// split of a line), lines.cpp (line storage and program tables), link.cpp (the
// link pass).
#pragma once

#include "basic.h"
#include "keywords.h"

#include <cstdint>
#include <string>
#include <vector>

// A dictionary entry created while a line compiles; installed into the
// program when the line is stored, dropped otherwise.
struct PendingEntry {
    int dictNumber;
    DictName* name;          // length byte and name (null for a literal)
    DictionaryEntry* entry;
};

constexpr int EXPR_BUFFER_SIZE = 500;
constexpr int STMT_BUFFER_SIZE = 500;
constexpr int DISPLAY_BUFFER_SIZE = 4000;
constexpr int LINE_ACCUMULATOR_SIZE = 250;

// The compile work area: one per runtime, reused for every statement.
struct CompileWork {
    // Expression part of the clause being built: count byte, operands, operators.
    uint8_t expr[EXPR_BUFFER_SIZE + 8];
    uint8_t* exprCode;
    uint8_t* exprClause;     // the item whose operands are being written
    // Statement part: statement byte and its items.
    uint8_t stmt[STMT_BUFFER_SIZE + 8];
    uint8_t* stmtCode;
    uint8_t* stmtClause;
    // Operator stack of the expression compiler.
    uint8_t opStack[EXPR_BUFFER_SIZE];
    int opTop;
    // Display tokens of the line.
    std::string display;
    int lastTokenStart;      // start of the last byte-5 token, -1 none
    // Pending dictionary entries.
    std::vector<PendingEntry> pending;
    // Clauses of the line gathered so far.
    uint8_t line[LINE_ACCUMULATOR_SIZE + 16];
    int lineLength;
    uint32_t lineFlags;
    // Per-statement flags.
    bool comparisonContext;  // '=' compiles as a comparison
    bool declarationContext; // DIM and parameter lists
    bool libraryContext;     // LIBRARY: function names compile as references
    bool targetMode;
    bool inPrintList;
    bool conditionSeen;
    bool colonSeen;
    bool unresolved;
    bool trapsAllowed;
    int statementEntry;
    int statementsOnLine;
    // Per-line IF bookkeeping.
    int ifState;             // 0 none, 1 condition, 2 THEN part, 3 ELSE part
    bool multiLineIfOpen;
    int ifPatchOffset;       // line offset of the single-line IF's target operand
    int elsePatchOffset;     // line offset of the internal jump's operand
    bool pendingJumpOwnLine;
    bool lineHasTransfer;
    // Error position within the source line.
    int errorPosition;
    int lineNumber;          // 0 for an immediate line
    bool runTime;            // compiled while a program runs
    int pendingSingleLineDef;        // function of a one-line DEF, 0 none
    bool thenPart;                   // the statement ended at THEN; the rest is its part
    bool formLine;
    DictionaryEntry* scratchEntry;
    bool pendingSingleLineDefString;
    // LIBRARY: the code of the library's name, put behind the functions so
    // that the name lies on top of their (entry, number) pairs.
    std::vector<uint8_t> libraryName;
    int libraryNameClause;   // offset of its last operator item, 0 none
    int libraryNameOperands; // operands in front of its first operator
    bool libraryNameSaved;
};
extern CompileWork g_compile;

// Starts a new statement / a new line in the work area.
void resetCompileLine();
void resetCompileStatement();

// --- Expression compiler ---------------------------------------------------
// Both take the normalized text of one expression and return the characters
// consumed or a negative error; the code goes to g_compile.expr. smallInt,
// when given, receives a lone integer literal below 64 (then nothing is
// emitted) and is -1 otherwise.
int compileNumericExpression(const char* text, int* smallInt = nullptr);
int compileStringExpression(const char* text);
// Whether a dictionary number (of the program or pending for the line) is a
// literal constant.
bool isLiteralEntry(int number);
// An array named at text (MAT statements): with argCount < 0 its entry is
// emitted as an operand, otherwise as the redimension operator 36 taking
// argCount sizes. Returns the characters consumed or a negative error.
int compileArrayReference(const char* text, int argCount);
// An immediate code (below 256) as the next operand of the expression part:
// the run loop pushes it as it is. 0 or 1050.
int compileImmediateOperand(int code);
// Closes the current item of the expression part: writes the count byte
// (1080 past 63 operands) or the operator item's operand count.
int closeExpressionItem();
// Position of the parenthesis that closes the one at text[i] (quotes
// skipped), -1 none.
int matchingParen(const char* text, int i);
// Identifier length at text (letter or '_' then letters, digits, '_'), 0 none.
int isIdentifier(const char* text);
bool isFinalCompileError(int error);
// Signature checks of the built-ins (types: 1 string, 2 numeric): 0 or -1.
int checkNumericArguments(int count, int function, const uint8_t* types);
int checkStringArguments(int count, int function, const uint8_t* types);

// Dictionary entries of the current program (t.curpcb) and the pending chain.
int allocateDictEntry(int first, int& number);
bool findDictEntry(bool searchPending, const char* name, int nameLength, bool stringLiteral,
                   const char* literal, int literalLength, int& number, DictionaryEntry*& entry,
                   double numericValue);
DictionaryEntry* newDictEntry(int nameLength, int valueSize, const char* name, int& number);
// The number of a string constant with that text, shared or made new: 0 or 9000.
int stringLiteral(const char* text, int length, int& number);
void removeDictEntry(ProgramControlBlock* pcb, int number);
// Drops the pending entries of a failed line.
void dropPendingEntries();

// --- Statement compiler ----------------------------------------------------
// Compiles one source line (with or without a line number) into the program
// t.curpcb. A numbered line is stored; an unnumbered one becomes an immediate
// line whose index is returned in lineIndex. Returns 0 or a negative error;
// g_compile.errorPosition holds the source offset of an error.
int compileSourceLine(const char* source, int& lineIndex);
// Statements an unnumbered line may not hold (error 1011): OPTION, DIM, DATA,
// LIBRARY, GOSUB, RETURN, DEF, FNEND, GOTO and FORM.
bool illegalImmediateStatement(uint8_t code);
// Compiles a line reference (line number or label) at the normalized word:
// the operand goes to the statement part. Returns the length or an error.
int compileLineReference(const char* word);
// Index of the first line in program order whose own label (the display
// text's leading label token) is the name, compared without regard to case;
// -1 when none.
int findLabel(ProgramControlBlock* pcb, const char* name, int length);
// Statement syntax programs, indexed by statement entry number.
extern const std::vector<uint8_t> g_statementSyntax[STATEMENT_KEYWORD_COUNT + 1];

// --- Line storage ------------------------------------------------------------
ProgramControlBlock* newProgramControlBlock(const char* name, int lineTableSize, int dictSize);
bool allocatePCBTables(int lineTableSize, int dictSize, ProgramControlBlock* pcb);
// Index of the line with that number, or the one's complement of the index
// of the last line below it (-1 when none), with that line's entry.
int findProgramLine(int lineNumber, ProgramControlBlock* pcb, LineTableEntry** entry);
// Index of the line whose next index is the given one, -1 none.
int findLineIndex(ProgramControlBlock* pcb, int lineIndex);
// Deletes a stored line (command-mode DEL and an empty numbered line).
int deleteProgramLine(ProgramControlBlock* pcb, int lineNumber);
// Stores the gathered clauses of the line; returns 0 with the line index or
// a negative error.
int storeCompiledLine(int& lineIndex);
void noteFunctionEnds(ProgramControlBlock* pcb, int lineIndex);

// --- Linking -----------------------------------------------------------------
// Returns 1 when linked, -1 when interrupted, or a negative error; the
// failing line and clause are left in g_linkErrorLine / g_linkErrorClause.
int linkProgram(bool relinkFunctions, bool removeUnused);
int checkLineReplace(int lineIndex, LineTableEntry* entry);
extern int g_linkErrorLine;
extern int g_linkErrorClause;
