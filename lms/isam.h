// ISAM key files: a sorted part written by INDEX followed by an unsorted
// overflow of entries appended by WRITE. Every operation returns 0 or a
// Lumora error number.
#pragma once

#include "channels.h"

#include <cstdint>

// Builds the sample table of an opened ISAM key file.
int isamOpen(DataFile* keyFile, int handle);
// Keyed read on a channel: 104, 105, 107, 108, 109, 110.
int isamRead(UFCB* channel, int code);
// Appends an entry (key record) for WRITE.
int isamAddKey(UFCB* channel, const uint8_t* keyRecord, int flag);
int isamRewriteKey(int32_t recordNumber, const uint8_t* oldKeyRecord, const uint8_t* newKeyRecord, UFCB* channel);
int isamDeleteKey(int32_t recordNumber, int keyLength, UFCB* channel, const uint8_t* keyRecord);
