// B-tree key files (versions 1 and 2). The entry points dispatch on the key
// file's B-tree version; the channel's key file is the tree worked on.
// Every operation returns 0 or a Lumora error number unless stated.
#pragma once

#include "channels.h"

#include <cstdint>

// Creates an empty tree in a new key file (version 2 when the file holds
// version 2 already or OPTION 22 is on, else version 1); 0 or -1.
int createBtree(int handle, DataFile* keyFile);
// Opens the tree of an existing key file (reads its root record).
int openBtree(DataFile* keyFile, int handle);
// Keyed read on a channel: 104, 105, 107, 108, 109, 110 (others 719).
int btreeRead(UFCB* channel, int code);
// Entry maintenance for WRITE, DELETE and REWRITE of the channel's key file.
int btreeInsert(UFCB* channel, const uint8_t* entry, int32_t recordNumber);
int btreeDelete(UFCB* channel, const uint8_t* entry, int32_t recordNumber, bool strict);
int btreeRewrite(UFCB* channel, int32_t recordNumber, const uint8_t* oldEntry, const uint8_t* newEntry);
// Appends one entry of an ascending stream; a null entry finishes the tree.
int btreeLoadEntry(UFCB* channel, const uint8_t* entry, int32_t* recordNumber);

int createBtree2(int handle, DataFile* keyFile);
int openBtree2(DataFile* keyFile, int handle);
int btree2Read(UFCB* channel, int code);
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
