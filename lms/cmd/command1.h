// Commands of command mode: the handlers of RUN, GO, LIST, DEL, MERGE,
// ALERT, CONFIG and the chain continuation (bound into the command table of
// command mode), and resetProgramState. Services of modules built elsewhere
// come through g_commandServices; an unbound one gives error 1001, as a
// command without a handler does.
//
// Result of a handler: a positive value when it has set g_actionCode
// (command mode returns to the main loop); 0 with CommandRequest::next
// holding the continuation (1 process the pending text again, 2 process
// CommandRequest::inputLine, 3 compile the text as an immediate statement,
// 4 done: log and prompt, 5 done, already logged); or a negative Lumora
// error with CommandRequest::position at its offset in the command text.
#pragma once

#include "basic.h"
#include "command.h"

#include <cstdint>
#include <string>

// One command as the executor hands it to the handlers of this module.
struct CommandRequest {
    std::string text;          // the pending command text, comment cut
    int entry = 0;             // entry in g_commandKeywords
    int keywordEnd = 0;        // offset of the argument (after the keyword and its blanks)
    bool fromProcEchoOff = false;  // read from a PROC level with echo off
    bool execText = false;     // an EXECUTE text
    bool typedEmptyGo = false; // the empty line that stands for GO in STEP status
    // Results.
    int position = 0;          // error position (offset into text)
    int next = 0;              // continuation 1..5 when the result is 0
    std::string inputLine;     // text for continuation 2
};

// RUN, GO, LIST, DEL, MERGE, ALERT, CONFIG and the chain continuation:
// positive when the action code is set; 0 with request.next; or a negative
// Lumora error with request.position.
int executeOwnCommand(CommandRequest& request, int code);
// Binds the handlers of this module into the command table, and
// resetProgramState into command mode.
void bindCommands();

// The program name that the chain continuation (RUN of a named program, or
// the program a CHAIN statement names) loads and runs.
void keepRunProgramName(const std::string& name);
// Links a program unless it is linked and unchanged: 0 or the link error
// (9999 when the link was interrupted).
int linkForCommand(ProgramControlBlock* pcb);
// Shows the statement of the last link error (line and clause) in status-line part 3.
void showLinkErrorPosition();

// The run settings that RUN and GO change (RunCommandSettings) are declared
// with the run loop that reads them (run.h).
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
    bool (*procErrorFlag)() = nullptr;
    void (*setProcErrorFlag)(bool on) = nullptr;
    bool (*interruptionInProc)() = nullptr;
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
    // is not a program image), or for MERGE also a source file; frees it.
    int (*loadProgramForList)(const char* name, bool sourceAllowed, ProgramControlBlock** program) = nullptr;
    void (*freeListedProgram)(ProgramControlBlock* program) = nullptr;
    // Handlers of other modules: 0 / negative error (program commands: a
    // positive value means the action code is set).
    int (*programCommand)(int entry, const char* text, int& position) = nullptr;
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
