// Copy, rename, drop and delete of files that other sessions may share.
//
// A file that another session has open is neither deleted nor replaced; a
// name this session reserved keeps its reservation through a delete or a
// rename; RESERVE placeholder files never show up as files. Every routine
// here goes through the share locks and reservations of share.h.
//
// Invariants:
//  1. A test open made only to probe the share locks is closed again before
//     the routine returns (checkNotInUse).
//  2. A copy that fails removes only a target it opened itself: a target that
//     could not be opened (held by another session, missing folder) is left
//     as it was (copyFileChangingRecords).
//  3. A source and a target that are one file are refused (4299) before the
//     target is opened, so that replacing the target can never empty the
//     source.
//  4. Every routine returns 0, or -1 with the Lumora error in the last-error
//     slot.
#pragma once

#include "file_os.h"

#include <cstdint>
#include <vector>

// Source sharing of copyFileChangingRecords: 0 the source is opened INSHR,
// any other value but COPY_SOURCE_UNSHARED INSHRI; COPY_SOURCE_UNSHARED
// reads it without the share test (COPY -S).
constexpr int COPY_SOURCE_UNSHARED = 6;

// Byte copies and record copies move data through a buffer of this size.
constexpr int COPY_CHUNK_SIZE = 51200;

// -1 (4148 in the last-error slot) when another session has the file open;
// 0 otherwise, also for a missing or unopenable file. A reserved name is
// tested through the reservation; a stale placeholder is deleted.
int checkNotInUse(const char* name);
// FREE: deletes a file nobody else uses. A name this session reserved is cut
// down to a placeholder through the reservation's own handle instead, and
// the reservation stays.
int deleteSharedFile(const char* name);
// DROP: empties a file exclusively, keeping the header of internal data and
// key files.
int dropSharedFile(const char* name);
// Empties the file of an open handle: internal data files and key files keep
// their header (record count 0, deleted-record chain or sorted part reset)
// and a B-tree key file gets an empty tree; other files are truncated.
int emptyDataFile(int handle);
// RENAME: both names must be free of other sessions; reservations of either
// name are carried over (the old name then as a placeholder), 4139 when that
// fails.
int renameSharedFile(const char* oldName, const char* newName, int replace);
// COPY: copies source to target (replaced). With dropDeleted or a new record
// length (> 0) an internal data file is copied record by record: deleted
// records dropped, records cut or padded with blanks. Client names ("@:")
// are copied as bytes.
int copyFileChangingRecords(int sourceSharing, const char* source, const char* target,
                            bool dropDeleted = false, int newRecordLength = 0);
// Removes RESERVE placeholders (and 15-byte entries that cannot be read)
// from a listing of pattern. -1 with 4152 when no entry remains.
int hidePlaceholderEntries(const char* pattern, std::vector<DirectoryEntry>& entries);
// Listing order: names compared without regard to case.
bool compareNamesNoCase(const DirectoryEntry& a, const DirectoryEntry& b);

// The fields of a data-file or key-file header that copies and empties use,
// decoded from the first 15 bytes in the file's own byte order.
//   offset width field
//    0     4    record count
//    4     4    version, or the sorted-part count of an ISAM key file
//    8     1    kind: 4 internal data or ISAM key file, 7 B-tree key file
//    9     2    record length (without the status byte)
//   11     2    header length 15..256 (tells the byte order)
//   13     1    key-part count
//   14     1    flags (0x20: the deleted-record chain head is in the header)
//   15+4n  4    chain head, always big-endian (n = key-part count)
struct CopyHeader {
    int32_t recordCount = 0;
    int32_t version = 0;
    int kind = 0;
    int recordLength = 0;
    int headerLength = 0;
    int keyPartCount = 0;
    int flags = 0;
    bool bigEndian = false;
};
constexpr int DATA_HEADER_SIZE = 15;
constexpr int HEADER_FLAG_CHAIN = 0x20;
// Decodes 15 header bytes: false when the header length fits neither byte
// order, or the kind is neither 4 nor 7.
bool decodeCopyHeader(const uint8_t* bytes, CopyHeader& header);
// Encodes the header into 15 bytes in its byte order.
void encodeCopyHeader(const CopyHeader& header, uint8_t* bytes);
