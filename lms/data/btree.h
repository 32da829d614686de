// B-tree key files (versions 1 and 2). The entry points dispatch on the key
// file's B-tree version; the channel's key file is the tree worked on.
// Every operation returns 0 or a Lumora error number unless stated.
//
// Key-file layout shared by both versions:
//   offset 0     256 bytes  key-file header (kind 7)
//   offset 256   256 bytes  header record: root node number, key width,
//                           capacities, version byte at 252 (file offset 508)
//   offset 512   nodes      node n at 512 + (n - 1) x node size
// Version 1: node size = the key file's record length, entries hold key
// bytes only, the root moves when it splits or shrinks. Version 2: 1024-byte
// nodes, entries hold key bytes and the record number, the root is node 1.
//
// Invariants (both versions):
//  1. Entries ascend by (key bytes unsigned, record number signed) within a
//     node and across the leaves; an identical entry is stored once.
//  2. In a branch, separator i is a copy of the first entry of the leftmost
//     leaf under child i + 1: everything under child i orders before it,
//     everything under child i + 1 at or after it (version 1 stores no record
//     number with a separator: it is that first leaf entry's).
//  3. Nodes are only appended; a node emptied by a merge is abandoned.
//  4. A channel's cursor (ufkw) names the path of its last entry read with
//     the update count of every node on it; any count that changed makes the
//     next step search again from the last key read (uflastkey).
//  5. Channels of a shared file (version 1: above INSHRI, version 2: all but
//     NOSHR) hold the key file's one-byte update lock for every operation.
//
// Sources: btree.cpp (the entry points of both versions and the verify list),
// btree2.cpp (the tree engine: node images, search, insert and delete).
#pragma once

#include "channels.h"

#include <cstdint>

constexpr int BTREE_MAX_LEVELS = 12;
constexpr int BTREE_HEADER_RECORD_OFFSET = 256;
constexpr int BTREE_NODES_OFFSET = 512;
constexpr int BTREE2_NODE_SIZE = 1024;
constexpr int BTREE_VERSION_OFFSET = 508;  // version byte of the header record
constexpr int BTREE_CURSOR_SIZE = 124;

// The 124-byte key work area ufkw of a keyed channel (kept in memory only).
struct BtreeCursor {
    int32_t bp_rec[BTREE_MAX_LEVELS];          // node numbers of the path, root first
    int32_t bp_level;                          // leaf level in the path; -1 no position
    int32_t bp_keyIndex[BTREE_MAX_LEVELS];     // entry (leaf) or child (branch) index
    int16_t bp_updateCount[BTREE_MAX_LEVELS];  // update count of each node when read
};
static_assert(sizeof(BtreeCursor) == BTREE_CURSOR_SIZE);

// Creates an empty tree in a new key file (version 2 when the file holds
// version 2 already or OPTION 22 is on, else version 1); 0 or -1.
int createBtree(int handle, DataFile* keyFile);
// Opens the tree of an existing key file (reads its root record).
int openBtree(DataFile* keyFile, int handle);
// Keyed read on a channel: 104, 105, 107, 108, 109, 110 (others 719).
int btreeRead(UFCB* channel, int code);
// The keyed read with the search key of 107 and 108 already transformed
// like the entries (btreeRead transforms the channel's keyValue).
int btreeReadKey(UFCB* channel, int code, const uint8_t* key, int keyLength);
// Entry maintenance for WRITE, DELETE and REWRITE of the channel's key file.
int btreeInsert(UFCB* channel, const uint8_t* entry, int32_t recordNumber);
int btreeDelete(UFCB* channel, const uint8_t* entry, int32_t recordNumber, bool strict);
int btreeRewrite(UFCB* channel, int32_t recordNumber, const uint8_t* oldEntry, const uint8_t* newEntry);
// Appends one entry of an ascending stream; a null entry finishes the tree.
int btreeLoadEntry(UFCB* channel, const uint8_t* entry, int32_t* recordNumber);
// Verifies the whole tree of either version: 0 or 4123.
int btreeVerifyFile(DataFile* keyFile);

int createBtree2(int handle, DataFile* keyFile);
int openBtree2(DataFile* keyFile, int handle);
int btree2Insert(UFCB* channel, const uint8_t* entry, int32_t recordNumber);
int btree2Delete(UFCB* channel, const uint8_t* entry, int32_t recordNumber);
int btree2Rewrite(UFCB* channel, int32_t recordNumber, const uint8_t* oldEntry, const uint8_t* newEntry);
int btree2LoadEntry(UFCB* channel, const uint8_t* entry, int32_t* recordNumber);
int btree2VerifyFile(DataFile* keyFile);

// The BTREE_VERIFY list of 100 names.
int addBtreeVerifyFile(const char* name);
int removeBtreeVerifyFile(const char* name);
bool isBtreeVerifyFile(const char* name);
void remapBtreeVerifyFiles();

// ---- shared by the two versions (btree.cpp, btree2.cpp) ----------------------
namespace btree_engine {
// Creates version 1 or 2 in an empty key file: 0 or -1 (-2: no memory).
int createTree(int version, int handle, DataFile* keyFile);
// Reads the header record of an open key file of the given version.
int openTree(int version, DataFile* keyFile, int handle);
int readEntry(UFCB* channel, int code, const uint8_t* key, int keyLength);
int insertEntry(UFCB* channel, const uint8_t* entry, int32_t recordNumber);
int deleteEntry(UFCB* channel, const uint8_t* entry, int32_t recordNumber, bool strict);
int rewriteEntry(UFCB* channel, int32_t recordNumber, const uint8_t* oldEntry, const uint8_t* newEntry);
int loadEntry(UFCB* channel, const uint8_t* entry, const int32_t* recordNumber);
int verifyFile(DataFile* keyFile);
// The sum of the key-part lengths of a key file (up to six parts).
int keyPartsLength(const DataFile* keyFile);
}  // namespace btree_engine
