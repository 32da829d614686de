// Commands of command mode: the command and option vocabularies, the
// command executor and the handlers of RUN, GO, LIST, DEL, MERGE, LINK, TIME,
// DATE, ALERT, CONFIG, FRE, HELP and the chain continuation. Commands whose
// work lies in other modules reach it through g_commandServices; an unbound
// service gives error 1001 (no handler), as the internal command 55 does.
//
// Result of a handler (executeCommand): a positive value when it has set
// g_actionCode (command mode returns to the main loop); 0 with
// CommandCall::next holding the continuation (1 process the pending text
// again, 2 process CommandCall::inputLine, 3 compile the text as an
// immediate statement, 4 done: log and prompt, 5 done, already logged); or
// a negative Lumora error with CommandCall::position at the offset of the
// error in the command text.
#pragma once

#include "basic.h"
#include "keywords.h"

#include <cstdint>
#include <string>

// Command codes (g_commandCodes).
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

// Option codes (g_commandOptionCodes).
enum CommandOption : uint8_t {
    OPT_SOURCE = 60, OPT_OBJECT = 61, OPT_DATA = 62, OPT_ALL = 63, OPT_RESIDENT = 64, OPT_STATUS = 65,
    OPT_CLAUSES = 66, OPT_TRACE = 70, OPT_NOTRACE = 71, OPT_NODATA = 72, OPT_COUNT = 74,
    OPT_NOCOUNT = 75, OPT_STEP = 77, OPT_RUN = 78, OPT_NOSTEP = 79, OPT_PRINT = 80, OPT_XREF = 81,
    OPT_LOAD = 82, OPT_REPLACE = 83, OPT_PROC = 90, OPT_STOP = 91, OPT_RETURN = 92, OPT_ECHO = 93,
    OPT_NOECHO = 94, OPT_ONLY = 95, OPT_REM = 96, OPT_RESERVE = 101, OPT_RELEASE = 102,
    OPT_READ = 103, OPT_WRITE = 104, OPT_NOEJECT = 110, OPT_RESTORE = 111, OPT_NORESTORE = 112,
    OPT_SKIP = 35
};

extern const char* const g_commandKeywords[];
extern const uint8_t g_commandCodes[];
extern const KeywordIndex g_commandIndex;
constexpr int COMMAND_KEYWORD_COUNT = 43;   // 41 typed commands and two internal entries
extern const char* const g_commandOptions[];
extern const uint8_t g_commandOptionCodes[];
extern const KeywordIndex g_commandOptionIndex;
constexpr int COMMAND_OPTION_COUNT = 34;

// Command entry of a word (prefix mode), 0 when none or ambiguous; the typed
// length is written.
int lookupCommand(const char* word, int* typedLength);
// Option code of a word (prefix mode), 0 when none.
int lookupCommandOption(const char* word);

// One command as command mode hands it over.
struct CommandCall {
    std::string text;          // the pending command text, comment cut
    int entry = 0;             // entry in g_commandKeywords
    int keywordEnd = 0;        // offset just past the keyword as typed
    bool fromProcEchoOff = false;  // read from a PROC level with echo off
    bool execText = false;     // an EXECUTE text
    bool typedEmptyGo = false; // the empty line that stands for GO in STEP status
    // Results.
    int position = 0;          // error position (offset into text)
    int next = 0;              // continuation 1..5 when the result is 0
    std::string inputLine;     // text for continuation 2
};

int executeCommand(CommandCall& call);
// RUN, GO, LIST and DEL: 1 (action set) or 0 with call.next, or a negative error.
int runListCommand(CommandCall& call, int code);

// Run settings that RUN and GO change; the run loop reads them.
struct RunCommandSettings {
    bool trace = false;
    bool sourceTrace = false;
    bool tracePrint = false;
    bool count = false;
    bool step = false;
    bool proc = false;
    bool dataTrace = false;
    bool restoreScreen = false;   // read by saveScreenForBreak
};
extern RunCommandSettings g_runCommandSettings;
// Where RUN starts or GO continues: a line index, -1 from the start / where
// the run was interrupted.
extern int g_runCommandStartLine;

// Output of LIST: one listed line (without line end) at a time.
struct ListOutput {
    virtual ~ListOutput() = default;
    virtual int writeLine(const char* text, int length) = 0;
};

// Services of other modules. Each member is bound by its owner.
struct CommandServices {
    // Command mode.
    void (*setRunStatus)(int status) = nullptr;              // unbound: g_runStatus is set
    bool (*runInterrupted)() = nullptr;                      // a run is interrupted (busy 2)
    int (*interruptedStatus)() = nullptr;                    // its saved run status
    int (*procDepth)() = nullptr;                            // open PROC levels
    bool (*procErrorFlag)() = nullptr;
    void (*setProcErrorFlag)(bool on) = nullptr;
    bool (*interruptionInProc)() = nullptr;
    void (*takePendingProgram)() = nullptr;
    void (*consoleNewLine)() = nullptr;                      // screen action 48
    void (*beep)() = nullptr;                                // screen action 80
    void (*writeAtCursor)(const char* text) = nullptr;       // screen action 241
    void (*addHistory)(const char* text) = nullptr;
    void (*resetListingPosition)() = nullptr;
    void (*setListingPosition)(int lineNumber) = nullptr;
    // Console lines of LIST (screen action 225); unbound: LIST to the console is 1001.
    int (*writeConsoleLine)(const char* text, int length) = nullptr;
    // Keys: a key the client signals while listing (KEYBOARD_CALL mode 9;
    // -1 none) and the key read at a pause.
    int (*pollKey)() = nullptr;
    int (*getKeystroke)() = nullptr;
    // Command output channel to a file or printer: 0 and a handle, or an error.
    int (*openCommandOutput)(const char* name, const char* printerType, bool replace, void** handle) = nullptr;
    int (*writeCommandOutput)(void* handle, const char* text, int length) = nullptr;
    void (*closeCommandOutput)(void* handle) = nullptr;
    // Program files: loads a program image for LIST <file (4122 when the file
    // is not a program image); frees it.
    int (*loadProgramForList)(const char* name, ProgramControlBlock** program) = nullptr;
    void (*freeListedProgram)(ProgramControlBlock* program) = nullptr;
    // Handlers of other modules: 0 / negative error (program commands: a
    // positive value means the action code is set).
    int (*programCommand)(int entry, const char* text, int& position) = nullptr;
    int (*programLineCommand)(int entry, const char* text, int& position) = nullptr;
    int (*breakDisplayCommand)(const char* text) = nullptr;
    int (*editCommand)(const char* text) = nullptr;
    int (*fileCommand)(int code, const char* text) = nullptr;
    int (*debugCommand)(const char* text, bool* actionSet) = nullptr;
    int (*processConfigStatement)(const char* text) = nullptr;
    // RUN and GO: output redirection, temporary break points, step notice.
    int (*redirectOutput)(const char* fileReference) = nullptr;
    int (*addTemporaryBreak)(int lineIndex) = nullptr;
    void (*programControl)(bool step) = nullptr;
    // Resets the run stacks of the current program (the run loop's).
    void (*resetRunStacks)() = nullptr;
    // The name of the work file number n with the extension (".$$$").
    std::string (*workFileName)(int number, const char* extension) = nullptr;
};
extern CommandServices g_commandServices;

// Prepares a program for a run: 0 or a negative error.
int resetProgramState(ProgramControlBlock* program);
