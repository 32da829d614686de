// Command mode: the interactive face of the runtime. Whenever the main loop's
// action code is 0 or 47 it calls commandMode, which reads one line after
// another and decides for each whether it is a numbered program line
// (compiled and stored in the current program), a command (dispatched through
// the command table) or an unnumbered statement (compiled into an immediate
// line and run at once with action code 2).
//
// Lines come from, in this order: text already pending (the first command,
// an EXECUTE text, a follow-up that a command produced), the open PROC level
// or source file being loaded (procHooks), and the console (linputCall).
//
// Command mode also owns the run status (g_runStatus) that the status line,
// the client and the debugger see, the main loop's action code, exit code and
// pending program.
//
// Invariants:
//  1. g_runStatus is always within RUNSTAT_INVALID..RUNSTAT_READY; it changes
//     only through setRunStatus, which tells the client whenever the busy
//     state passes between 2 and not 2 (SETCANCLOSE_ASYNC).
//  2. commandMode returns only after some line set an action code other than
//     0 (or the session must end); an error never leaves command mode.
//  3. Status-line part 0 is rewritten only when the shown run status changes
//     (s_statusLineMode); a free text (setStatusLineMode) marks it 15.
//  4. The pending command text is consumed by the line that processes it; a
//     command that wants another line run puts it back (results 1 and 2).
#pragma once

#include "basic.h"
#include "run.h"
#include "keywords.h"

#include <cstdint>
#include <string>

struct UFCB;

// ---------------------------------------------------------------------------
// Run status

// The values are the RunStatus enum of the run loop (run.h).
// The value of the status-line mode while part 0 holds a free text.
constexpr int STATUS_LINE_MODE_TEXT = 15;

extern int g_runStatus;
// Main-loop action code (ActionCode in run.h), exit code of the session and
// the program that becomes current when code 3 or 4 is handled (or null).
extern int32_t g_actionCode;
extern int32_t g_exitCode;
extern ProgramControlBlock* g_pendingProgram;

// The text status-line part 0 shows for a run status ("READY" for 0).
const char* runStatusText(int status);
// Sets g_runStatus (0..14, else an assertion) and reports the busy state of
// before to notifyCanClose.
void setRunStatus(int status);
// 2 while a run is interrupted or the status is 2, 3, 4, 7 or 13; 1 in
// READY; else 0.
int getBusyState();
// Sends SETCANCLOSE_ASYNC (1: the client may close) when the busy state now
// differs from the previous one in being 2.
void notifyCanClose(int previousBusy);
// Writes the run status's text into status-line part 0 unless it shows it
// already.
void showRunStatus(int status);
// Writes a free text into status-line part 0 (status-line mode 15).
void setStatusLineMode(const char* text);

// ---------------------------------------------------------------------------
// The interrupted run

// The flow-stack frame of a program run that command mode has interrupted,
// as the run loop describes it when it leaves (setLastFlowInterrupt).
struct InterruptedRun {
    ProgramControlBlock* program = nullptr;
    int lineIndex = -1;         // negative: no line
    int lineNumber = 0;         // 0 when no line
    int clause = 0;             // clause number
    int savedStatus = 0;        // run status at the interruption
    int32_t* screen = nullptr;  // the frame's saved-screen id (0 none), or null
};
// Records the interruption (null: none) and tells the client the busy state
// of before.
void setLastFlowInterrupt(const InterruptedRun* run);
// The recorded interruption, null when no run is interrupted.
const InterruptedRun* lastFlowInterrupt();
// Makes the pending program current and clears it.
void takePendingProgram();

// ---------------------------------------------------------------------------
// Command table
//
// One row per command of the command vocabulary, in vocabulary order (the
// entry number is the row's index + 1). The handler is bound by the module
// that implements the command (bindCommandHandler); a command without a
// handler fails with error 1001.

// Row flags.
constexpr uint16_t CMD_FULL_KEYWORD = 0x01;  // only the full keyword counts; a prefix is a statement
constexpr uint16_t CMD_SHOW_KEYWORD = 0x02;  // status-line part 0 shows the keyword while it runs
constexpr uint16_t CMD_INTERNAL = 0x04;      // cannot be typed (the Z entries)

// What a handler receives. `text` is the pending command text with its
// comment cut and the blanks and commas after the keyword settled; the
// handler may leave a follow-up line in `followUp` (result 2 of
// g_lastCommandError) or rewrite `text` (result 1).
struct CommandCall {
    std::string& text;
    int entry;              // entry number in g_commandKeywords
    int code;               // command code
    int keywordLength;      // the keyword as typed
    int argument;           // offset of the first argument within text
    int errorPosition;      // set by the handler with a negative result: offset into text
    std::string& followUp;  // the command state's input line
};

// A handler returns non-zero when it has set g_actionCode (command mode then
// returns to the main loop); 0 leaves the next step in g_lastCommandError:
// a negative Lumora error (errorPosition marks it), 1 process `text` again
// from its start, 2 process `followUp`, 3 compile the text as an immediate
// statement, 4 done (log and prompt again), 5 done and already logged.
using CommandHandler = int (*)(CommandCall& call);

struct CommandEntry {
    const char* keyword;      // as in g_commandKeywords
    uint8_t code;
    uint16_t flags;
    CommandHandler handler;   // null until bound
};
constexpr int COMMAND_COUNT = 43;
extern CommandEntry g_commandTable[COMMAND_COUNT];

// Command codes of the command table.
enum CommandCode : uint8_t {
    CMD_LOAD = 1, CMD_RUN = 2, CMD_GO = 3, CMD_PROC = 5, CMD_SUBPROC = 6, CMD_LINK = 7, CMD_SORT = 8,
    CMD_INDEX = 9, CMD_COPY = 10, CMD_DIR = 11, CMD_CHDIR = 12, CMD_MKDIR = 13, CMD_RMDIR = 14,
    CMD_EDIT = 15, CMD_DROP = 19, CMD_FREE = 20, CMD_RENAME = 21, CMD_PROTECT = 22, CMD_SAVE = 23,
    CMD_REPLACE = 24, CMD_MERGE = 27, CMD_DEL = 28, CMD_CLEAR = 29, CMD_RENUM = 30, CMD_AUTO = 31,
    CMD_LIST = 32, CMD_TYPE = 33, CMD_SKIP = 35, CMD_ALERT = 36, CMD_PROCERR = 37, CMD_HELP = 40,
    CMD_TIME = 41, CMD_DATE = 42, CMD_STATUS = 43, CMD_CONFIG = 45, CMD_CHAIN_CONTINUE = 48,
    CMD_SYSTEM = 50, CMD_VERIFY = 52, CMD_INTERNAL_55 = 55, CMD_BREAK = 56, CMD_DISPLAY = 57,
    CMD_DEBUG = 58, CMD_FRE = 59
};

// The command vocabulary (KeywordTable, prefix mode with the typed length)
// and its code table, both derived from g_commandTable.
extern const KeywordTable g_commandKeywords;
extern const uint8_t* const g_commandCodes;
extern const KeywordIndex g_commandIndex;

// The command option vocabulary (prefix mode) and its codes.
enum CommandOption : uint8_t {
    OPT_ALL = 63, OPT_CLAUSES = 66, OPT_COUNT = 74, OPT_DATA = 62, OPT_ECHO = 93, OPT_LOAD = 82,
    OPT_NOCOUNT = 75, OPT_NODATA = 72, OPT_NOECHO = 94, OPT_NOEJECT = 110, OPT_NORESTORE = 112,
    OPT_NOSTEP = 79, OPT_NOTRACE = 71, OPT_OBJECT = 61, OPT_ONLY = 95, OPT_PRINT = 80, OPT_PROC = 90,
    OPT_READ = 103, OPT_RELEASE = 102, OPT_REM = 96, OPT_REPLACE = 83, OPT_RESERVE = 101,
    OPT_RESIDENT = 64, OPT_RESTORE = 111, OPT_RETURN = 92, OPT_RUN = 78, OPT_SKIP = 35,
    OPT_SOURCE = 60, OPT_STATUS = 65, OPT_STEP = 77, OPT_STOP = 91, OPT_TRACE = 70, OPT_WRITE = 104,
    OPT_XREF = 81
};
extern const char* const g_commandOptions[];
extern const uint8_t g_commandOptionCodes[];
extern const KeywordIndex g_commandOptionIndex;
// The code of an option word (upper case, ends at NUL or a blank), 0 none.
int lookupCommandOption(const char* word);

// Binds the handler of a command code (every row with that code).
void bindCommandHandler(uint8_t code, CommandHandler handler);
// The row of an entry number (1-based), null when out of range.
const CommandEntry* commandEntry(int entry);

// ---------------------------------------------------------------------------
// Command mode

// Set to 0 on every entry of commandMode; then the result a handler leaves
// (see CommandHandler).
extern int g_lastCommandError;

// Runs the command-mode cycle: 1 after it started an immediate statement
// (action code 2), else 0; the caller looks at g_actionCode.
int commandMode();
// Dispatches a command text whose first word is the keyword of the entry,
// typed with keywordLength characters: cuts the comment, settles the blanks
// and commas after the keyword and calls the handler. The result and
// g_lastCommandError as for CommandHandler; errorPosition is an offset into
// text.
int executeCommand(std::string& text, int entry, int keywordLength, int& errorPosition);
// The AUTO numbering: the next number offered and the increment (0: off).
void setAutoNumbering(int nextLine, int increment);
// Runs a command text as if it were typed, without logging it into the
// command history: the error number (positive) or 0.
int executeCommandText(const char* text);
// Whether the command being processed was read from a PROC file.
bool commandFromProcFile();
// Leaves a line for command mode to process next (the first command,
// CHAIN and EXECUTE texts).
void setPendingCommand(const char* text);

// The last error shown (0 none) and the column of the last line's error
// within its text (the debugger's syntax-error column), -1 none.
int lastErrorShown();
int lastErrorColumn();

// Binds commandMode and notifyCanClose into the runtime's services.
void bindCommandMode();

// ---------------------------------------------------------------------------
// Services of other modules. An unbound member means the service is not in
// this build; the comment says what command mode does instead.

struct CommandModeHooks {
    // Run loop: pushes the boundary frame that starts the immediate line
    // (line index, clause 0, program, run status, no saved screen) and makes
    // it the interruption point; 0 or an error (9003). Unbound: the line
    // cannot be started and error 9003 is shown.
    int (*pushImmediateFrame)(ProgramControlBlock* program, int lineIndex, int runStatus) = nullptr;
    // Run loop: whether the flow stack is empty (asserted after a reset).
    bool (*flowStackEmpty)() = nullptr;
    // Commands: prepares a program for a run; 0 or a negative error.
    int (*resetProgramState)(ProgramControlBlock* program) = nullptr;
    // PROC files: the next line of the innermost PROC level or of the source
    // file being loaded. 1 with the line (echo: show it on the console;
    // loading: it comes from a source file), 0 when none is open.
    int (*readProcLine)(std::string& line, bool& echo, bool& loading) = nullptr;
    // PROC files: open depth (0 none).
    int (*procDepth)() = nullptr;
    // PROC files: ends the levels opened since the interruption (or all).
    void (*endProcLevels)() = nullptr;
    // Command history: logs a processed line (noLog: only free it).
    void (*logCommandLine)(const std::string& text, bool noLog) = nullptr;
    // Command history: the next older entry (older) or the newest one; false
    // when the history is empty.
    bool (*recallCommand)(bool older, std::string& text) = nullptr;
    // PROC files: what an error of a line does (0 stop the PROC, 1 go on
    // with the next line, 2 process the replacement text instead).
    int (*procErrorAction)(int error, const std::string& text, bool fromProc, std::string& replacement) = nullptr;
    // An empty line ended with Enter at the keyboard: true when it was
    // taken (the pending EDIT reload ran).
    bool (*emptyEnter)() = nullptr;
    // Help viewer: shows "*" topic "," file; 0 or an error number.
    int (*showHelp)(const char* reference) = nullptr;
    // Debugger: the column of an error in the line it sent.
    void (*reportErrorColumn)(int column) = nullptr;
    // Debugger: the runtime waits for input (run status, last error shown).
    void (*enterInputMode)(int runStatus, int lastError) = nullptr;
    // Debugger: true when the keyboard is to be read, false when the
    // debugger has a command waiting.
    bool (*waitWhileDebuggerHolds)() = nullptr;
    // Debugger: after an input, a command it queued replaces the line (true).
    bool (*takeDebuggerCommand)(std::string& line) = nullptr;
};
extern CommandModeHooks g_commandHooks;
