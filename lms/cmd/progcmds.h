// Program commands of command mode: LOAD, SAVE, REPLACE and CLEAR with their
// options, the set-up of the SORT and INDEX utilities, RENUM and AUTO, the
// internal program command (the letter Z, byte 1, a blank and a continuation
// letter) that loads and runs a named program or finishes a deferred
// command, and the small routines around program files: the program name in
// the status line, reloading a program's source from its file, work-file
// names and the LIST <file loader.
//
// Program files are found through the suffix lists of the file references
// (cmdout.h): SAVE and REPLACE write "lm"/"qd" images, "lmo"/"qdo" images
// without source (OBJECT, or a program that has none) and "lms"/"qds" source
// listings (SOURCE); LOAD tries "lm", "lmo", "qd", "qdo" (object files first
// with g_preferObjectFiles) and, for SOURCE, "lms", "qds". An explicit
// extension names the kind: ".lms"/".qds" is a source file, ".lmo"/".qdo"
// an image without source.
//
// Invariants:
//  1. SAVE and REPLACE never lose the old file: the new one is written to a
//     temporary file beside it, flushed and renamed into place; REPLACE first
//     copies the old file to the ".bak" name.
//  2. A LOAD that fails before the program was cleared leaves it unchanged;
//     one that fails afterwards leaves it empty and valid.
//  3. Every library record that CLEAR removes is first unlinked from the
//     programs that use it.
#pragma once

#include "basic.h"

#include <string>

// The configured preference for object files: LOAD tries "lmo" before "lm".
extern bool g_preferObjectFiles;

// The command text of the SORT or INDEX utility set up for the main loop.
extern std::string g_utilityCommand;

// LOAD, SAVE, REPLACE, CLEAR, SORT, INDEX and the internal program command
// of the command entry. text holds the command's operands from position on
// (for the internal command the whole "Z\x01 x..." text). Returns 0 when
// done, a positive value when the action code is set (2: a utility is already
// pending), or a negative Lumora error with position at the failing operand.
int programCommand(int entry, const char* text, int& position);

// The program name in status-line part 1, cut to its last 28 characters (a
// name starting with a blank keeps one blank in front); a name of 512
// characters or more is ignored.
void showProgramName(const char* name);

// Reads the source text of a program loaded from an image back from its file
// (stateFlags STATE_RELOAD): 0, 9987 when the program is not so marked, or
// the open or load error.
int reloadProgramFile(ProgramControlBlock* pcb);

// The name of work file number n with the extension in the work path:
// "%sw%s.%d%s" (":.\" when no work path is set).
std::string workFileName(int number, const char* extension);

// Frees a program record: empties its ON-key map, resets its default
// attribute, unlinks its users and deletes it (also from the program list).
void freeProgram(ProgramControlBlock* pcb);

// Set by the module that reads source text into the program (MERGE) while
// it does: SAVE and REPLACE are then refused (2116).
void setSourceReadActive(bool active);

// The last line of a source file that failed to compile during LOAD.
struct SourceLoadFailure {
    int error = 0;          // 0: none since the last LOAD
    int fileLine = 0;       // 1-based line of the file
    std::string text;       // the line as read
};
const SourceLoadFailure& lastSourceLoadFailure();

// Binds LOAD, SAVE, REPLACE, CLEAR, SORT, INDEX, RENUM and AUTO into the
// command table, the program services of the commands (program loading for
// LIST and the internal command, the work-file names) and the reload hook of
// the listing.
void bindProgramCommands();
