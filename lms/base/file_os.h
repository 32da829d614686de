// Operating-system file layer: every local file the runtime touches (data and
// index files, program files, the log, work files, qdserver.dat, serial ports,
// standard output) is reached through a table of small integer file slots.
//
// Invariants (single thread: only the interpreter's thread uses this layer,
// but for the keeper thread of the locks kept between uses, which only
// releases such locks and reads their waiter bytes, see lockFileKept):
// 1. Slots 1..499 are usable, slot 0 never is. openFile hands out the first
//    free slot after the last one handed out, wrapping to 1 (the first slot
//    given is 2); closeFile empties it.
// 2. Each slot keeps its own 64-bit position. Regular files are read and
//    written at that position (pread/pwrite) and never seeked; other handles
//    (devices, pipes, standard output) move the system pointer only when it
//    does not already stand at the slot position.
// 3. A slot's byte-range locks are tracked in a sorted map per slot. A range
//    that overlaps a lock this process holds on the same file (through any
//    slot) is refused with 4205 before any system call; unlock takes only an
//    exact range the slot holds (else 4276). The system locks are
//    open-file-description locks, so they belong to the slot, not the process.
// 4. Routines return 0 (or a result) on success and -1 on failure with the
//    Lumora error in the last-error slot (getLmError reads it).
// 5. Failures that map to 4205 or 4206 are tried again up to 6 times with
//    pauses of 1, 10, 100, 500 and 1000 ms; the retry statistics count them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes of every path and name buffer (names.h); a longer name is 4129.
constexpr int LM_MAX_PATH = 512;

constexpr int FILE_SLOT_COUNT = 500;  // slots 1..499 usable

// Create modes of openFile.
constexpr int OFW_EXISTING = 0;   // open an existing file
constexpr int OFW_NEW = 1;        // create a new file, fail when it exists
constexpr int OFW_REPLACE = 2;    // create or replace
constexpr int OFW_USE = 3;        // open or create
constexpr int OFW_TRUNCATE = 4;   // open an existing file and empty it
constexpr int OFW_TEMPORARY = 5;  // create or replace; the file is deleted at close

// Seek methods (any other value is refused).
constexpr int LM_SEEK_SET = 0x1BEA7810;
constexpr int LM_SEEK_CUR = 0x1BEA7811;
constexpr int LM_SEEK_END = 0x1BEA7812;

// Name prefix that stands for the process's standard output.
constexpr char STD_OUT_NAME[] = "STD_OUT:";

// --- errors -----------------------------------------------------------------

// The current error as a Lumora number. A system code (errno) in the
// last-error slot is remembered as the last system error and mapped; a code
// without a Lumora meaning becomes 4320, which is then stored as the current
// error.
int getLmError();

// Sources of the last system error (SYSERR$ tells them apart).
constexpr int SYSERR_KIND_OS = 0;        // errno
constexpr int SYSERR_KIND_CLIENT = 1;    // a code reported by the client
constexpr int SYSERR_KIND_CURL = 2;      // libcurl code
constexpr int SYSERR_KIND_DATABASE = 3;  // a database's native error

struct SystemError {
    int kind;
    int code;
};
// The last system error (getLmError sets kind SYSERR_KIND_OS).
SystemError getLastSystemError();
void rememberSystemError(int kind, int code);
// The text of an operating-system error code (locale-independent); when
// there is none, the "FormatMessage failed" text. Cut to the buffer.
void systemErrorText(int code, char* buffer, size_t size);
// "FormatMessage failed syserr=%i." with the last system error, cut to size.
void formatMessageFailedText(size_t size, char* buffer);
// Logs the formatted text followed by " with LM error %i and system error %i"
// and the system error's text.
void logSystemError(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// --- slots ------------------------------------------------------------------

// Opens path with create mode 0..5 and access 0 (read) or 1, 2 (read and
// write). A path beginning with "STD_OUT:" (any case) is standard output.
// Returns the slot or -1.
int openFile(int create, const char* path, int access);
// The slot the next open would take, remembered as handed out; -1 with 4160
// when all 499 are in use.
int allocateFileSlot();
int closeFile(int slot);
// Reads up to size bytes at the slot position; fewer than asked sets 4270
// but still returns the count. Returns the count or -1.
int readFile(int size, int slot, void* buffer);
// Writes size bytes at the slot position; a partial write sets 4271 and
// returns the count. Returns the count or -1.
int writeFile(int slot, const void* data, int size);
// readFile and writeFile at position, as after seekFile(slot, position,
// LM_SEEK_SET): the slot stays after the bytes moved. -2 when the slot
// cannot be placed there (4206 no such slot, 731 a position before the
// start), -1 when the transfer fails.
int readFileAt(int slot, int64_t position, void* buffer, int size);
int writeFileAt(int slot, int64_t position, const void* data, int size);
// LM_SEEK_SET / LM_SEEK_CUR only set the slot position; LM_SEEK_END takes
// the end of the file. A position before the start is 731. Returns the new
// position or -1.
int64_t seekFile(int slot, int64_t position, int method);
// LM_SEEK_SET or LM_SEEK_END: places the slot (and, for handles without
// positioned I/O, the system pointer). Returns the new position or -1.
int64_t setFilePosition(int slot, int64_t position, int method);
int rewindFile(int slot);
// The size of the file; the slot position does not change.
int64_t getFileSize(int slot);
// Asks the processor for [at, at + size) of the file ahead of a read of it,
// when the slot's pages or its map hold the bytes (no system call, no
// effect on what is read).
void prefetchFileBytes(int slot, int64_t at, int size);
// The size of a file whose pages the slot keeps (no other process writes
// it: setFileCaching) as this process left it, without a system call; -1
// when the slot keeps no pages or has no map (getFileSize tells then).
int64_t keptFileSize(int slot);
// Empties the file and puts the slot at 0; 0 only when the file is then empty.
int truncateFile(int slot);
// Forces the slot's written data to the storage device (fdatasync).
int syncFile(int slot);

// Keeps the pages read through the slot in memory (on) or drops them (off),
// for a file that no other process writes while it is open here (opened
// with a share mode that refuses other writers). Writes go through to the
// file. Either way a regular file is also mapped into memory (the kernel's
// pages of the file, shared with every other process), so that reads and
// writes inside the file's bytes are copies instead of system calls, and
// the size the map covers is taken from the file again. No effect on
// handles that are not regular files. 0 or -1.
int setFileCaching(int slot, bool on);
bool fileCaching(int slot);
// Lets appends to a mapped file that this slot alone has open (no other
// process may open it, no other slot has it) take room allocated ahead:
// the file grows in steps, laid out as empty slots of slotSize bytes from
// origin, each beginning with the byte mark (the rest zero bytes), and an
// append is a copy into the map, in the kernel's pages of the file at once
// as after a write call. Reads, getFileSize and the end of the file stay
// at the bytes written; the file is cut back to them at close, when another
// slot opens the file, when the map is lost or caching is turned off. A
// process killed meanwhile leaves the empty slots after the data (and, when
// it was writing a step, the start of one more); an append it was copying
// shows its first byte only once the rest is in. The test builds' fault
// injection sees the writing of a step as OsCall::allocate. No effect on
// other slots; 0 or -1.
int keepGrowthRoom(int slot, int64_t origin, int slotSize, uint8_t mark);
bool holdsGrowthRoom(int slot);
// Cuts or extends the file to size bytes (extending with zero bytes). 0 or -1.
int setFileEnd(int slot, int64_t size);

struct FileIdentity {
    uint64_t volumeSerialNumber;  // the device of the file system
    uint32_t fileIndexHigh;       // the inode number, high and low halves
    uint32_t fileIndexLow;
};
int getFileIdentity(FileIdentity& identity, int slot);

// Locks [position, position + length) through the slot without blocking,
// trying again after pauses that grow from 1 ms to 50 ms (at most
// 1/tries_per_sec, 1..100) until they add up to the given seconds; one try
// when seconds is 0. caller only identifies the caller in diagnostics. 0 or -1.
int lockFile(int triesPerSecond, int seconds, int slot, int64_t position, int64_t length, int caller);
// Releases a range exactly as the slot locked it; 4276 otherwise.
int unlockFile(int slot, int64_t position, int64_t length);
// lockFile for a lock that is taken and released again and again (an
// update lock): after unlockFileKept it stays held in the system while no
// other runtime waits for it, and *continuous tells whether this take found
// it still held, so that nobody else can have held it since the slot's last
// release. A refused try read-locks the byte at waiter through the slot
// while it waits, which makes the holder of a kept lock give it up; the
// holder gives it up at its next release, or at once when it is not in use
// (a thread of this layer watches the waiter bytes and ends kept locks that
// are not used for a few milliseconds). Every lock of the process that
// overlaps a kept one, a wait for any lock and the close of the slot end it
// too. 0 or -1 as lockFile.
int lockFileKept(int triesPerSecond, int seconds, int slot, int64_t position, int64_t length, int caller,
                 int64_t waiter, bool* continuous);
// Releases a lock taken with lockFileKept (kept or given up, see there); a
// range taken otherwise is released as unlockFile releases it.
int unlockFileKept(int slot, int64_t position, int64_t length);
// lockFile that read-locks the byte at waiter while it waits, as a refused
// lockFileKept does, for a lock that others may keep; released as any lock.
int lockFileAnnounced(int triesPerSecond, int seconds, int slot, int64_t position, int64_t length, int caller,
                      int64_t waiter);

struct LockFailure {
    int caller;
    int lmError;
    int64_t position;
    int64_t length;
};
// The last lockFile that failed after all its rounds.
LockFailure getLastLockFailure();

// Retry statistics per operation: entries 0..5 count the retryable failures
// of attempts 1..6 (entry 5: the attempt after which the operation gave up),
// entry 6 the last system error code. STATUS FILES reports them.
enum FileOperation { FILE_OP_OPEN, FILE_OP_CLOSE, FILE_OP_READ, FILE_OP_WRITE, FILE_OP_SEEK,
                     FILE_OP_LOCK, FILE_OP_UNLOCK, FILE_OP_COUNT };
constexpr int RETRY_COUNTERS = 7;
using RetryCounters = std::array<uint32_t, RETRY_COUNTERS>;
const RetryCounters& getRetryStatistics(FileOperation operation);

// Sets up a serial port open in a slot: baud rate, parity 'E' even, 'O' odd,
// else none; 7 data bits when asked for 7, else 8; one stop bit when asked
// for 1, else two. Reads return after 100 ms without data.
int setupComPort(int slot, int bufferSize, int baud, char parity, int dataBits, int stopBits);

// --- paths ------------------------------------------------------------------

// Sets the last-write time of an existing file. lastWrite counts 100 ns
// units since 1 January 1601 UTC.
int setFileTime(const char* path, int64_t lastWrite);
constexpr int64_t FILETIME_UNIX_EPOCH = 116444736000000000LL;  // 1970-01-01 as such a count

// Renames oldPath to newPath. Without replace an existing target is kept and
// the result is 4150; with replace (1) the target is replaced atomically.
int renameFile(const char* newPath, const char* oldPath, int replace);

// Free bytes that the user may write on the volume holding path.
int getDiskFreeSpace(const char* path, double& bytes);
// The absolute, normalized form of name (it need not exist); 4129 when it
// does not fit the buffer.
int findFullPath(char* buffer, size_t size, const char* name);
// Copies path into buffer and adds "\" unless it ends in one; 4129 when it
// does not fit.
int appendBackslash(const char* path, char* buffer, size_t size);

bool isStdOutName(const char* name);
// False for "STD_OUT:" and for device-style names (":" as 4th or 5th character).
bool isRegularName(const char* name);

// --- descriptors and paths outside the slots ---------------------------------
//
// open(2), read(2), close(2), stat(2) and unlink(2) for the modules that keep
// a descriptor of their own (log and trace files, certificates, probes) or
// delete a file by its path (work and temporary files). Each returns what the
// system call returns, with errno set on failure (an interrupted open or
// read is repeated); the last-error slot is left alone. The test build's
// fault injection reaches them as OsCall::open, read, close, stat and
// remove.
int openDescriptor(const char* path, int flags, int mode = 0);
long readDescriptor(int fd, void* buffer, size_t count);
int closeDescriptor(int fd);
struct stat;
int statPath(const char* path, struct stat* info);
int deletePath(const char* path);

// --- directory listings -----------------------------------------------------

constexpr int DIRENTRY_READONLY = 0x01;
constexpr int DIRENTRY_DIRECTORY = 0x02;
constexpr int DIRENTRY_ARCHIVE = 0x08;

// One listed file (the 560-byte directory entry).
struct alignas(8) DirectoryEntry {
    char name[512];       // NUL-terminated, at most 511 characters
    char shortName[16];   // the name when it fits the 8.3 form, else empty
    uint32_t sizeLow;
    uint32_t sizeHigh;
    uint16_t year, month, day, hour, minute;  // last write, local time
    int32_t readOnly;     // 1 when no write permission bit is set
    int32_t flags;        // DIRENTRY_DIRECTORY or DIRENTRY_ARCHIVE
    uint64_t size() const { return (uint64_t(sizeHigh) << 32) | sizeLow; }
};
static_assert(sizeof(DirectoryEntry) == 560);

// Lists the files matching pattern ("folder/name", where the name may hold
// "*" and "?", matched without regard to case); kind 1 files only, 2
// directories only, other values both. Entries come sorted by name. 0, or -1
// (4152 when nothing matches, 4129 for a pattern of 512 characters or more).
int listDirectory(const char* pattern, int kind, std::vector<DirectoryEntry>& entries);
// The wildcard match of listDirectory on one name.
bool matchFileName(const char* pattern, const char* name);

// The system calls of this layer, as the test builds' fault-injection hook
// sees them.
enum class OsCall { open, close, read, write, seek, lock, unlock, stat, truncate, rename,
                    setTime, list, diskSpace, terminal, sync, remove, allocate };
