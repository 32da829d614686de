// The file operations dispatcher, data-file headers, key entries and record
// locks: the one entry (fileOperation) through which OPEN, CLOSE, the I/O
// statements, the utilities and the index layers reach the records of a
// file.
//
// Every operation returns 0 or a Lumora error number.
//
// Sources: file.cpp (the dispatcher and the file operations), file2.cpp
// (data-file headers, key entries and record locks).
//
// Crash order of keyed files (a process may die between any two writes):
//  1. WRITE writes the record, then its keys: a record without its key can
//     be left behind, which INDEX VERIFY reports and INDEX REPLACE repairs;
//     never a key that leads to a record not written.
//  2. REWRITE writes the record, then each key file takes the new entry and
//     only then drops the old one: the record is always reachable by its old
//     or its new key.
//  3. An open recounts the records of an internal data file from its size
//     when the header counts fewer (the writer ended without closing it), so
//     that new records never overwrite records written before a crash.
#pragma once

#include "channels.h"

#include <cstdint>

// Operation codes. Codes 80-160 and 164 take a channel, codes below 80 and
// 161 a data file, 162 a name.
enum FileOperationCode {
    FOP_OPEN = 16,            // + create mode: 16 existing, 17 NEW, 18 REPLACE, 19 USE
    FOP_OPEN_KEY = 24,        // + create mode, then the index is opened
    FCLOSE = 32,
    KCLOSE = 40,
    FOP_EMPTY = 48,
    FOP_EMPTY_KEY = 56,
    FOP_DELETE = 64,
    FOP_DELETE_KEY = 72,
    FOP_REWIND = 80,
    FOP_POSITION_PRIOR = 81,
    FOP_POSITION_CURRENT = 83,
    FOP_POSITION_AT_OR_NEXT = 84,
    FOP_POSITION_LAST = 85,
    FOP_POSITION_END = 86,
    FOP_REWIND_KEYED = 88,
    FOP_POSITION_KEY_PRIOR = 89,
    FOP_POSITION_KEY_EQUAL = 91,
    FOP_POSITION_KEY_GE = 92,
    FOP_POSITION_KEY_LAST = 93,
    FOP_READ_PRIOR = 97,
    FOP_READ_CURRENT = 99,
    FOP_READ_AT_OR_NEXT = 100,
    FOP_READ_LAST = 101,
    FOP_READ_NEXT = 102,
    FOP_READ_LINE = 103,
    FOP_KEY_REREAD = 104,
    FOP_KEY_PRIOR = 105,
    FOP_KEY_EQUAL = 107,
    FOP_KEY_GE = 108,
    FOP_KEY_LAST = 109,
    FOP_KEY_NEXT = 110,
    FOP_DELETE_RECORD = 118,
    FOP_DELETE_RECORD_KEYED = 126,
    FOP_WRITE_BLANK_STATUS = 134,
    FOP_WRITE_TEXT = 135,
    FOP_WRITE = 136,
    FOP_WRITE_KEYED = 142,
    FOP_REWRITE = 150,
    FOP_REWRITE_KEYED = 158,
    FOP_RELEASE_LOCKS = 160,
    FOP_RECOUNT = 161,
    FOP_NAME_TEST = 162,
    FOP_RELOCK = 164,
};

// One request on a channel (codes 80-160, 164).
int fileOperation(UFCB* channel, int code, int extra = 0);
// One request on a data file (codes below 80, 161). extra: the share mode
// for the opens, the take-the-update-lock flag for 32 and 40.
int fileOperation(DataFile* file, int code, int extra = 0);
// Operation 162 on a name: 1 directory; 2 an existing file that opens and is
// not a RESERVE placeholder; 0 otherwise.
int fileNameTest(const char* name);

// Services of the printer, HTTP client and HTTP server layers, bound by them.
// An unbound service fails its operation with MISSING_FILE_SERVICE.
constexpr int MISSING_FILE_SERVICE = 9302;
struct FileDeviceServices {
    int (*openPrinter)(DataFile* file);   // opens a printer device name (print job)
    int (*closePrinter)(DataFile* file);  // ends its print job (print copies included)
    int (*openHttp)(DataFile* file);      // HTTP=CLIENT: its buffer list
    int (*readHttpLine)(UFCB* channel);   // next line of an HTTP client file into the record buffer
    int (*writeHttp)(UFCB* channel);      // the pending text of an HTTP client file
    void (*closeHttp)(DataFile* file);    // releases an HTTP client file's objects when the file is released
    // HTTP=SERVER files: open starts the server, read takes the next request
    // or more of its content, write adds to the response, close completes
    // the current request.
    int (*openHttpServer)(DataFile* file);
    int (*readHttpServer)(UFCB* channel);
    int (*writeHttpServer)(UFCB* channel);
    int (*closeHttpServer)(DataFile* file);
};
extern FileDeviceServices g_fileDeviceServices;

// For display output: the channel prints through printer substitution (a
// printer device name unless PRINTDIR's RAW option is on, or a printer
// table chosen at OPEN).
bool usesPrinterSubstitution(const UFCB* channel);

// Update lock of a data or key file (one byte below the share-lock area),
// waited for up to 15 seconds. 0, or refusal when it cannot be had.
int takeUpdateLock(DataFile* file, int callerId, int refusal);
void releaseUpdateLock(DataFile* file);

// The file operations of the sharing layer that empty and delete files
// (defined with the file commands): emptyDataFile truncates an open file to
// its header; dropSharedFile empties a closed file; deleteSharedFile deletes
// a file nobody uses. 0, or -1 with the error in the last-error slot.
int emptyDataFile(int handle);
int dropSharedFile(const char* name);
int deleteSharedFile(const char* name);

// ---- headers of internal data files and key files ---------------------------

constexpr int DATA_HEADER_SIZE = 15;  // the short header every internal and key file starts with
// Integers in a file's byte order (1 big-endian, 2 native little-endian).
void putFileInt16(uint8_t* p, int16_t value, int byteOrder);
int16_t getFileInt16(const uint8_t* p, int byteOrder);
void putFileInt32(uint8_t* p, int32_t value, int byteOrder);
int32_t getFileInt32(const uint8_t* p, int byteOrder);

// Reads the 15-byte header at the handle's current position into the data
// file; 0, 4122 or 632.
int readDataFileHeader(DataFile* file, int handle);
// Rewrites the first 15 bytes at offset 0; 0, or 1 when the write is short.
int writeDataFileHeader(int handle, DataFile* file);
// Writes the whole header (15 bytes, key-part table, chain head, padding).
int writeFullHeader(int handle, DataFile* file);
constexpr int KEYPARTS_WRITE = 6;
constexpr int KEYPARTS_READ = 9;
// Writes (direction 6) or reads (direction 9) count four-byte key-part
// entries at cursor, positions in the given byte order.
void packKeyParts(int count, KeyPart* parts, uint8_t* cursor, int direction, int byteOrder);

// ---- key entries ------------------------------------------------------------

// The key parts of a record (record bytes from position 1) concatenated
// without transformation; the key length (at most MAX_KEY_WIDTH).
int buildKeyFromRecord(const uint8_t* record, const DataFile* keyFile, uint8_t* out);
// True when every key part lies inside a record of recordLength bytes and
// the parts together fit a key.
bool keyPartsFitRecord(const DataFile* keyFile, int recordLength);
// Applies the key-part flags (upper case, year-2000 key, binary and packed
// fields) and the collating sequence to a key of length bytes built from
// the key file's parts; 0 or an error (4120 invalid data for a year key).
int transformKeyParts(const DataFile* keyFile, uint8_t* key, int length);
// The index entry of a record: the transformed key followed by the record
// number in 4 bytes (big-endian unless the key file is native). The entry
// length, or a negated error.
int buildIndexEntry(const uint8_t* record, const DataFile* keyFile, int32_t recordNumber, uint8_t* out);
// Compares the first length bytes as unsigned bytes; when they are equal
// and withRecordNumber, the four bytes after them as one unsigned 32-bit
// value in machine order. -1, 0 or 1.
int compareKeys(const uint8_t* a, const uint8_t* b, int length, bool withRecordNumber);

// ---- record locks -----------------------------------------------------------

constexpr int LOCK_CALLER_APPEND = 12001;
constexpr int LOCK_CALLER_WRITE = 12002;
constexpr int LOCK_CALLER_READ = 12004;
// Locks a record for the channel: 0, 61 (time-out) or 9000.
int lockRecord(UFCB* channel, int64_t recordNumber, int callerId);
void unlockAllRecords(UFCB* channel);
void unlockRecord(int64_t recordNumber, UFCB* channel);
// Record locks the channel holds, and whether it holds one record.
int heldRecordLocks(const UFCB* channel);
bool channelHoldsRecord(const UFCB* channel, int64_t recordNumber);

// Clears a keyed channel's last key: the ISAM cursor in uflastkey (its size
// word kept), or marks the B-tree cursor ufkw as having no position.
void resetChannelLastKey(UFCB* channel);
// Asks the processor for the bytes of the channel's record recordNumber
// ahead of reading it (a key layer that found the record number calls it
// before the work that leads to the read); no effect on what is read.
void prefetchRecord(const UFCB* channel, int64_t recordNumber);
constexpr int LAST_KEY_EXTRA = 16;             // uflastkey holds the key width + 16 bytes
