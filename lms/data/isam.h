// ISAM key files: a sorted part written by INDEX followed by an unsorted
// overflow of entries appended by WRITE. Every operation returns 0 or a
// Lumora error number.
//
// Key file: an internal-file header (kind 4, record length E = key width + 4,
// first count = entries in the file, second count = entries of the sorted
// part), then entry n (n >= 1) at headerLength + (n - 1) x (E + 1):
//
//   offset  width   field
//   0       1       status (below)
//   1       E - 4   key bytes (transformed key parts)
//   E - 3   4       record number, big-endian unless the file is native
//
// In memory an entry keeps its record number in machine order.
//
// Invariants:
//  1. Entries 1 .. sorted count ascend by key bytes (unsigned), then record
//     number; everything after them is overflow in the order written.
//  2. A live sorted entry whose status has ISAM_STATUS_NO_GAP set has no live
//     overflow entry ordering between the previous live sorted entry and
//     itself. isamAddKey clears the bit of the first live sorted entry after
//     a new overflow entry; isamDeleteKey hands a cleared bit on to the next
//     live sorted entry. Past the sorted part the gap is always open.
//  3. The sample table (isamOpen) holds copies of sorted entries 1 and
//     i x s / 15 (i = 1..15); only INDEX changes the sorted part, so the
//     copies stay valid while the file is open (deleted entries keep their
//     key bytes).
//  4. A channel's cursor lives in uflastkey (layout in isam.cpp); its entry
//     number is the channel's keyPosition.
//  5. While a channel shares its key file (share mode other than NOSHR), its
//     reads, deletes and rewrites run under the key file's one-byte update
//     lock; appends run under the lock the caller of isamAddKey holds.
//  6. Crash order: a gap is opened before the entry that needs it is
//     written, and before the entry that closes it is deleted; a rewrite
//     appends the new entry before it deletes the old one. So at every
//     instant each entry that was written can be found by a search.
#pragma once

#include "channels.h"

#include <cstdint>

// Status byte of an entry.
constexpr uint8_t ISAM_STATUS_APPENDED = 0x20;         // written by WRITE (gap bit clear)
constexpr uint8_t ISAM_STATUS_NO_GAP = 0x01;           // no overflow entry orders just before it
constexpr uint8_t ISAM_STATUS_FIRST_KEY = 0x02;        // first entry of its key value
constexpr uint8_t ISAM_STATUS_DELETED = 0x44;          // either bit marks a deleted entry
constexpr uint8_t ISAM_STATUS_SORTED_FIRST = '#';      // INDEX: first entry of a key value
constexpr uint8_t ISAM_STATUS_SORTED_DUPLICATE = '!';  // INDEX: a following equal key

constexpr int ISAM_SAMPLE_COUNT = 16;

// Caller ids of the locks taken here.
constexpr int ISAM_LOCK_CALLER_OPEN = 10031;    // share lock of a sampled entry
constexpr int ISAM_LOCK_CALLER_DELETE = 10052;  // update lock of a delete or rewrite
constexpr int ISAM_LOCK_CALLER_READ = 10053;    // update lock of a keyed read
constexpr int ISAM_UPDATE_LOCK_WAIT = 15;       // seconds

// The channel's key-only flag (UFCB::keyOnly) is set by READ with KEYONLY
// (ATTN) for one request; a keyed read that succeeds puts the entry's key
// bytes and record number (in the key file's byte order) into the record
// buffer instead of reading the data record, and clears the flag (a failed
// request leaves it to the statement, which clears it).

// Builds the sample table of an opened ISAM key file (handle: the file's
// handle, which the DataFile may not hold yet). Each sampled entry is read
// under a share lock of its bytes with the file's lock wait. 0, 4146 (lock
// time-out), 4123 (counts or record length that cannot be right), a read
// error, or 9000. The caller closes the file on failure.
int isamOpen(DataFile* keyFile, int handle);
// Keyed read on a channel: 104 the remembered position again, 105 prior,
// 107 key equal over the given length, 108 key at or after, 109 last, 110
// next. The search key of 107 and 108 is the channel's keyValue. On success
// the channel's current record is the entry's record number and the data
// record is in its buffer (or the key only, see UFCB::keyOnly). 0, 4270,
// 4272, 4123, 61, 715 (104 without a position), 719, or what reading the
// data record returns.
int isamRead(UFCB* channel, int code);
// Appends an entry for WRITE: keyRecord holds the key bytes and the record
// number in the key file's byte order (as buildIndexEntry makes it); flag is
// not used by this key kind. The caller holds the update lock when the file
// is shared (isamTakeUpdateLock). 0, 4271 (file size off the entry grid), or
// a write error.
int isamAddKey(UFCB* channel, const uint8_t* keyRecord, int flag);
// REWRITE: deletes the old entry and appends the new one, under the update
// lock when the channel shares its key file. Key records as for isamAddKey;
// recordNumber is the record both belong to.
int isamRewriteKey(int32_t recordNumber, const uint8_t* oldKeyRecord, const uint8_t* newKeyRecord,
                   UFCB* channel);
// DELETE: marks the entry of keyRecord's key bytes and recordNumber deleted
// (the channel's last keyed read when it is that entry, else found by key and
// record number); an entry that is not there is no error. keyLength is the
// key width of keyRecord (4127 when it is not the key file's). 0, 61, 4271,
// 4123 or a write error.
int isamDeleteKey(int32_t recordNumber, int keyLength, UFCB* channel, const uint8_t* keyRecord);

// The key file's one-byte update lock, counted so that the operations above
// can run inside a caller's hold (WRITE takes it with caller id 10051 before
// isamAddKey). 0, or 61 when the lock is not granted in 15 seconds.
int isamTakeUpdateLock(DataFile* keyFile, int callerId);
void isamReleaseUpdateLock(DataFile* keyFile);
