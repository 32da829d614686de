// QD file names, the drive table and the per-drive current directories.
//
// Lumora programs name files in the runtime's own notation:
//   X:\dir\name        a name on logical drive X (A-Z), rooted by a DRIVE statement
//   :path              an operating-system path taken as it is
//   @:path, @::path    a file on the client's machine, passed unchanged
//   STD_OUT:           the runtime's standard output
//   PRN:/.. WIN:/.. PREVIEW:/.. DIRECT:/.. PDF:/..   printer devices
//   OPEN:, SAVE:, REPLACE:   client file dialogs; DEBUG:n debugger channels
//   CON:, :CON:        the console
//   name/dir/n         the older form (drive by number), name//10 printer, name//11 AUX:
// Only this layer turns a QD name into an operating-system path (with "/").
//
// Invariants:
//  1. A drive root is stored with backslashes and a trailing "\"; a current
//     directory always begins and ends with "\" (setDriveCurrentDir).
//  2. Expansion and conversion never leave a drive root: a ".." component at
//     the root is dropped (normalizeDots, qdNameToOsPath).
//  3. Every name buffer is LM_MAX_PATH bytes; a name that does not fit is 4129.
//  4. Routines that fail return -1 and leave the Lumora error in the
//     last-error slot, unless their comment says they return the error.
#pragma once

#include "file_os.h"  // LM_MAX_PATH

#include <cstddef>

constexpr int QD_DRIVE_COUNT = 26;

// FILENAMES setting: the case QD names are given when expanded or reported.
constexpr int FILENAMES_LOWER_CASE = -1;
constexpr int FILENAMES_MIXED_CASE = 0;
constexpr int FILENAMES_UPPER_CASE = 1;
extern int g_fileNameCase;  // default FILENAMES_LOWER_CASE

// OPTION 61: don't auto map drives when DRIVE statements don't exist (default off).
extern bool g_noAutoMapDrives;
// OPTION 17: show "System Error %5d" in the status line (default off).
extern bool g_showSystemErrorStatus;

// Services of other layers that the name layer calls. Null members mean the
// service is not there: no SUBSTITUTE table, no status line.
struct NameServiceHooks {
    // Applies the SUBSTITUTE table to a name in place; 0, or -1 when the
    // result would reach maxLength.
    int (*applySubstitutions)(char* name, int maxLength);
    // Shows a text in the message part of the status line.
    void (*showStatusMessage)(const char* text);
};
extern NameServiceHooks g_nameHooks;

// --- Drive table -----------------------------------------------------------

// DRIVE statement: stores the operating-system root (slashes become "\", a
// trailing "\" is added) and asks the client for its path of the drive.
// 4184 already assigned, 4215 bad drive, 4129 root too long. 0 or -1.
int assignDrive(const char* osRoot, const char* clientPath, int drive);
// Marks an unassigned drive as excluded (after a failed DRIVE statement).
void excludeUnassignedDrive(int drive);
// 0 usable; -1 with 4215 for an excluded drive, a bad drive, or an unassigned
// drive while OPTION 61 is on. There are no operating-system drive letters,
// so the probe of an unassigned drive answers 0 (not a directory).
int isDriveUsable(int drive, bool probe);
void clearDrive(int drive);
void freeDriveTable();
// The stored root (with "\" separators) and the client's path of a drive,
// or null when the drive has none.
const char* getDriveRoot(int drive);
const char* getDriveClientPath(int drive);

// Drive letters of the numbered drives 1-9 of the older name form
// (S/23-DRIVES; default A, B, C, C, C, C, C, C, C). 0 or -1 with 4215.
int setNumberedDrive(int number, int drive);

int setDefaultDrive(int drive);  // 0 or -1 with 4215
int getDefaultDrive();           // 0-25, or -1 while none is set
// CHDIR: "X:" + path must be a directory; stored with a trailing "\". The
// path may carry the drive's own "X:" in front. 4129, 4203, 4215.
int setDriveCurrentDir(int drive, const char* path);
// The drive's current directory ("\" by default) in the FILENAMES case.
int getDriveCurrentDir(int drive, char* buffer, size_t size);
// The default drive's letter, ":" and its current directory.
int getDefaultDriveAndDir(char* buffer, size_t size);

// --- Expansion ---------------------------------------------------------------

// Expands a program's name with the default drive, its current directory and
// the SUBSTITUTE table into a full QD name (or a raw, client or device name).
int expandFileName(const char* name, char* result, size_t size);
// The same without the SUBSTITUTE table.
int expandFileNameRaw(const char* name, char* result, size_t size);
// The same from a given drive and current directory.
int expandFileNameFrom(const char* name, char* result, size_t size, int drive, const char* directory);
// The expansion proper, after substitution and trimming.
int expandQdName(const char* name, char* result, size_t size, int drive, const char* directory);

// Removes "." and ".." components after the first character; ".." never
// climbs above the first component boundary (the drive root).
void normalizeDots(char* name);
// normalizeDots, then "X:" becomes "X:\" and longer names lose a trailing "\".
void normalizePath(char* name);
// Copies a name without its trailing blanks and control characters.
int trimNameCopy(const char* name, char* result, size_t size);
// Converts a name in place to the FILENAMES case.
void applyFileNameCase(char* name);

// --- Conversion ----------------------------------------------------------------

// QD name -> operating-system path. 600, 626, 4129, 4152, 4215.
int qdNameToOsPath(const char* qdName, char* buffer, size_t size);
// Checks a converted path: wildcards give 600; one trailing "." is removed
// unless it follows "." or a separator. Raw ":" names are not checked.
int checkOsPath(char* osPath, const char* qdName);
// Operating-system path -> QD name under the first drive whose root holds it,
// else ":" + the path. 4215 when the result does not fit.
int osPathToQdName(const char* osPath, char* buffer, size_t size);
// Expands a name and, when it names a directory, returns a heap copy
// (release with free()) of its operating-system path ending in "/". Null with
// the error set otherwise (4203 when it is no directory).
char* resolveDirectoryPath(const char* name);

// --- Tests on names ----------------------------------------------------------

bool isPrinterName(const char* name);     // PRN:, WIN:, PREVIEW:, DIRECT:, PDF: (any case)
bool isFileDialogName(const char* name);  // OPEN:, SAVE:, REPLACE: (any case)
bool isRemotePath(const char* name);      // "@:"
int isDebugName(const char* name);        // 6 for "DEBUG:" (any case), else 0
bool isConsoleName(const char* name);     // CON: or :CON: (any case)
bool isStdOutQdName(const char* name);    // STD_OUT: (any case)
// The last component of a name (after its last "\" or "/").
const char* fileNamePart(const char* name);
// True when the last component holds a ".".
bool hasExtension(const char* name);
// A directory name with a trailing separator: "\" for QD names, "/" for raw
// ":" operating-system paths. 4129 when it does not fit.
int qduserDirSeparate(const char* path, char* result, size_t size);

// One file-name token: ends at a blank, a control character or a comma;
// parts in single or double quotes are taken literally and joined. Leading
// blanks are skipped. Returns the characters consumed, or -1 (4129, 1003).
int parseQuotedName(const char* text, int* consumed, char* buffer, size_t size);

// COPY and RENAME targets: applies a pattern's last component ("*", "?", ".")
// to the source's last component; the pattern's directory is kept. 4129.
int applyWildcardPattern(const char* source, const char* pattern, char* result, size_t size);

// Returns the error; with OPTION 17 on the status line first shows it.
int reportSystemError(int error);

// Gives the client the current directory of the current drive with the
// client path of that drive's assignment.
void syncClientDirectory();
