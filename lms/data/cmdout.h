// Command output and file references: the one output channel through which
// listings and reports go (the console, or internal display channel 254 on a
// file or printer), the file-reference syntax with its mode prefix, and the
// program-file suffix search.
#pragma once

#include "channels.h"

#include <string>

constexpr int COMMAND_OUTPUT_CHANNEL = 254;

// File-reference modes.
constexpr int FILEREF_READ = 1;
constexpr int FILEREF_CREATE = 2;
constexpr int FILEREF_APPEND = 3;
constexpr int FILEREF_DELETE = 4;

// Program-file suffix types: 0 none, 1 "qds", 2 "qdo", 3 "qd", 4 "lms",
// 5 "lmo", 6 "lm" (source, compiled object and image of the older and of
// the current family).
constexpr int SUFFIX_NONE = 0;
constexpr int SUFFIX_LAST = 6;

// Display channels are opened and written by the statement-level I/O; bound
// by that module.
struct CommandOutputHooks {
    // Opens internal display channel 254 with the option text; 0 with the
    // channel, or a Lumora error.
    int (*openDisplayChannel)(const char* optionText, UFCB** channel) = nullptr;
    // Writes one display line on a channel (the console or 254); 0 or an error.
    int (*writeDisplayLine)(UFCB* channel, const char* text, int length) = nullptr;
    // Closes channel 254.
    void (*closeDisplayChannel)(UFCB* channel) = nullptr;
};
extern CommandOutputHooks g_commandOutputHooks;

// OPTION 29: new program files take the older family's suffixes.
extern bool g_olderProgramSuffixes;

// The option text of the output file: "name=<file>[,PRINTER_TYPE=<type>][,replace]".
std::string commandOutputOptionText(const char* printerType, const char* fileName, bool replace);
// With a file name: opens channel 254 on it (an open error is returned
// negated); without one the console (channel 0 of the current screen chain).
// 0 with the channel.
int openCommandOutputFile(UFCB** channel, const char* printerType, const char* fileName, bool replace);
// Collects the text into records of the channel's record length: a newline
// writes the record, a carriage return is dropped, a full record is written
// before the next character; with flush the partial last record is written
// too (else it is dropped). 0 or the first write error.
int writeCommandOutput(UFCB* channel, const char* text, int length, bool flush);
// Closes channel 254; the console is left alone.
void closeCommandOutputFile(UFCB* channel);

// A file reference at text: an optional mode prefix ("<" read, the default;
// ">" create or replace; ">>" append; "~" delete) and a file name, quoted or
// ending at a blank or comma. The file is opened (the handle in *handle, -1
// for delete) and the characters used in *consumed. 0 or a Lumora error.
int openRedirection(int* consumed, int* handle, const char* text);
// The same with the mode already known and a bare name.
int openFileReference(const char* name, int mode, int* handle);

// The suffix of a type ("" for 0).
const char* programFileSuffix(int type);
// Opens a program file: a name beginning with ":" or with an extension is
// opened as it is; otherwise each suffix of the list is tried in turn until a
// result other than 4152 (not found). Mode FILEREF_READ or FILEREF_CREATE;
// when creating with g_olderProgramSuffixes, types 4..6 become 1..3. The name
// as finally tried is left in name. 0 with the handle, or a Lumora error.
int openWithSuffixes(std::string& name, int mode, int* handle, int count, const int* types);
// Whether the last part of a name (after "\\", "/" or ":") has a dot.
bool hasExtension(const std::string& name);
// The name openWithSuffixes tries for a suffix type: the name itself when it
// begins with ":" or has an extension, else name + "." + suffix (creating:
// with the older family's suffixes under OPTION 29).
std::string programFileName(const std::string& base, int type, bool creating);
// Removes an extension of at most three characters whose first two letters
// are LM or QD (any case) and whose third, if any, is S or O, unless a
// backslash follows the dot.
void stripProgramExtension(std::string& name);
