// The QD file-handle layer: one set of operations on integer handles for every
// file access below the channel layer.
//
// Handle ranges:
//   1-499        operating-system file slot of this process (file_os)
//   500-999      file on the client's machine, numbered by the client
//   1000-10999   debugger data channel n = handle - 1000
//   11000        console
//   11001        printer output channel
//
// Files on the client's machine, the client's file dialogs, the debugger's
// data channels, the console and the print channel belong to other layers;
// they are reached through the hook tables below, which those layers bind.
// An unbound client hook behaves as a lost client connection (4620).
//
// Every routine returns its result, or -1 with the Lumora error in the
// last-error slot. Local failures are logged at level 10 with both errors.
#pragma once

#include "file_os.h"
#include "stubs_files.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int QD_OS_HANDLE_FIRST = 1;
constexpr int QD_OS_HANDLE_LAST = 499;
constexpr int QD_CLIENT_HANDLE_FIRST = 500;
constexpr int QD_CLIENT_HANDLE_LAST = 999;
constexpr int QD_DEBUG_HANDLE_FIRST = 1000;
constexpr int QD_DEBUG_HANDLE_LAST = 10999;
constexpr int QD_CONSOLE_HANDLE = 11000;
constexpr int QD_PRINTER_HANDLE = 11001;

// The remote file calls to the client (QdClientLink, g_qdClientLink) are
// declared with the client file calls that bind them (stubs_files.h).

// Devices of other layers: debugger file data, the console window and the
// command-output print channel.
struct QdDeviceHooks {
    // Buffered file data for debugger channel n; the count written or -1.
    int (*writeDebugData)(int channel, const void* data, int size);
    // Text to the console window; the count written, 0 on failure.
    int (*writeConsole)(const char* text, int size);
    // Opens a printer device name as the command-output print channel; 0 or
    // a Lumora error.
    int (*openPrintChannel)(const char* printerName);
    // Text to the print channel; the count written, 0 on failure.
    int (*writePrintChannel)(const char* text, int size);
    // Closes the print channel; 0 or a Lumora error.
    int (*closePrintChannel)();
};
extern QdDeviceHooks g_qdDeviceHooks;

// --- Handle operations ----------------------------------------------------------

// Opens a QD name. access 0 read, 1 or 2 read/write; create mode 0 existing,
// 1 new, 2 replace, 3 use, 4 truncate, 5 temporary. resolvedName (LM_MAX_PATH
// bytes, may be null) receives the operating-system path or the name opened.
int qdOpenFile(const char* name, char* resolvedName, int access, int createMode);
int qdCloseFile(int handle);
// Bytes read (fewer at the end of the file), or -1.
int qdReadFile(int handle, void* buffer, int count);
// Bytes written (a short count is a failure), or -1.
int qdWriteFile(int handle, const void* data, int count);
// qdSeekFile to offset (LM_SEEK_SET) and then qdReadFile or qdWriteFile,
// in one call for a local file. -2 when the handle cannot be placed at
// offset (nothing moved), else what the read or write returns.
int qdReadFileAt(int handle, int64_t offset, void* buffer, int count);
int qdWriteFileAt(int handle, int64_t offset, const void* data, int count);
// LM_SEEK_SET, LM_SEEK_CUR or LM_SEEK_END; the new position or -1.
int64_t qdSeekFile(int handle, int64_t offset, int method);
int qdRewindFile(int handle);
int64_t qdFileSize(int handle);
// The size of a file no other process writes, as this process left it,
// without asking the system (keptFileSize); qdFileSize for any other.
int64_t qdKeptFileSize(int handle);
// Asks the processor for bytes of a local file ahead of a read of them
// (prefetchFileBytes); nothing for other handles.
void qdPrefetchFile(int handle, int64_t at, int size);
int qdTruncateFile(int handle);
// Forces what was written through a handle to storage (a file on the
// client's machine is the client's to keep): 0 or -1.
int qdSyncFile(int handle);
// Keeps the pages read through an operating-system handle in memory while
// no other process may write the file (setFileCaching); other handles
// are left as they are.
void qdSetFileCaching(int handle, bool on);
// Lets appends through an operating-system handle take room allocated
// ahead, laid out as empty slots, while the file is held alone
// (keepGrowthRoom); other handles are left as they are.
void qdKeepGrowthRoom(int handle, int64_t origin, int slotSize, uint8_t mark);
// Cuts an operating-system handle's file to size bytes (setFileEnd): 0 or
// -1. Other handles never take room, and are left as they are (0).
int qdCutFile(int handle, int64_t size);
// 1 regular file, 0 device or console, -1 unknown handle.
int qdIsRegularHandle(int handle);
// The last-write time read at open, in 100 ns units since 1601 (as
// setFileTime takes it). 0 or -1.
int qdGetFileTime(int handle, int64_t* fileTime);
// Byte-range lock, one try per second for waitSeconds (0: one attempt).
int qdLockFile(int handle, int64_t position, int64_t length, int waitSeconds, int callerId);
// The same with a chosen number of tries per second (1-100) for callers
// that serialise short critical sections between processes.
int qdLockFileTries(int handle, int64_t position, int64_t length, int waitSeconds, int callerId,
                    int triesPerSecond);
int qdUnlockFile(int handle, int64_t position, int64_t length);
// A lock taken and released again and again, kept held between its uses
// while nobody waits for it (lockFileKept of the file layer; waiter is the
// byte a refused try read-locks while it waits). A client handle takes and
// releases the lock each time.
int qdLockFileKept(int handle, int64_t position, int64_t length, int waitSeconds, int callerId, int64_t waiter);
int qdUnlockFileKept(int handle, int64_t position, int64_t length);
// qdLockFile that read-locks the byte at waiter while it waits (for a lock
// that other processes may keep, see above); released with qdUnlockFile.
int qdLockFileAnnounced(int handle, int64_t position, int64_t length, int waitSeconds, int callerId, int64_t waiter);

// --- Name operations -----------------------------------------------------------

int qdDeleteFile(const char* name);
int qdMakeDirectory(const char* name);
int qdRemoveDirectory(const char* name);
// 1 directory, 0 other file, -1 when it does not exist (error set).
int qdIsDirectory(const char* name);
// 1 unless the name is STD_OUT: or a device name (":" 4th or 5th character).
int qdIsRegularName(const char* name);
// Renames oldName to newName; replace 1 deletes the target first. A client
// name on one side only gives 4138.
int qdRenameFile(const char* newName, const char* oldName, int replace);
// Lists a pattern (mode 1 files, 2 directories, 3 both).
int qdFindFiles(const char* pattern, int mode, std::vector<DirectoryEntry>& entries);
int qdFileSpace(double* freeBytes, const char* name);
// fileTime in 100 ns units since 1601; the client gets seconds since 1970.
int qdSetFileTime(const char* name, int64_t fileTime);
// attributes bit 0x01: read-only; otherwise the file becomes writable.
int qdSetFileAttributes(const char* name, int attributes);
// Shows an OPEN:, SAVE: or REPLACE: dialog; the chosen name in result. In
// client/server mode (g_clientServerMode) the default path must be a client
// name and the answer is kept as the client gives it.
int qdFileDialog(const char* dialogName, char* result, size_t size);
