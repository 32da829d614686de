// Data-file headers, key entries and record locks.
//
// Header of internal data files and key files (offset 0, integers in the
// file's byte order unless stated):
//   0   int32  record count (deleted records included)
//   4   int32  version; sorted-entry count of an ISAM key file
//   8   byte   kind: 4 internal or ISAM key file, 7 B-tree key file, 1 placeholder
//   9   int16  record length (without the status byte)
//   11  int16  header length 15..256 (the byte-order probe)
//   13  byte   key-part count 0..6
//   14  byte   flags: 0x04 alternate collation, 0x10 key flags, 0x20 recovery
//   15+4i      key part i: int16 position, byte length, byte flags
//   15+4n      int32 chain head, always big-endian
// The rest up to the header length is zeros.
#include "file.h"

#include "btree.h"

#include "common.h"
#include "dates.h"
#include "field.h"
#include "file_os.h"
#include "numtext.h"
#include "qdfile.h"
#include "settings.h"
#include "share.h"
#include "channels.h"
#include "text.h"

#include <cstdlib>
#include <cstddef>
#include <cmath>
#include <cstring>

namespace {

constexpr int HEADER_BLOCK = 256;
constexpr uint8_t FLAG_ALTERNATE = 0x04;
constexpr uint8_t FLAG_KEY_FLAGS = 0x10;
constexpr uint8_t FLAG_RECOVERY = 0x20;
constexpr int LOCK_LIST_GROWTH = 4;
constexpr int64_t FREE_LOCK_ENTRY = -1;
constexpr int OPTION_DUPLICATE_LOCKS = 14;
constexpr int OPTION_IGNORE_BAD_YEAR_KEYS = 27;

bool bigEndianOrder(int byteOrder) { return byteOrder != BYTE_ORDER_NATIVE; }

// Character-field year test: a year-2000 character field may hold only
// digits, slashes and blanks.
bool yearCharactersValid(const uint8_t* field, int length) {
    for (int i = 0; i < length; ++i) {
        uint8_t c = field[i];
        if (!((c >= '0' && c <= '9') || c == '/' || c == ' ')) return false;
    }
    return true;
}

int windowYear(int year) {
    int base = g_dateSettings.baseYear % 100;
    return year >= base ? year - base : year - base + 100;
}

void windowCharacterYear(uint8_t* field, int length) {
    if (length < 2) return;
    if (field[0] == ' ' && field[1] == ' ') return;
    if (length >= 6 && std::memcmp(field, "000000", 6) == 0) return;
    if (length >= 8 && std::memcmp(field, "00/00/00", 8) == 0) return;
    if (!yearCharactersValid(field, length)) return;
    // Leading blanks of an all-digit field count as zeros.
    int first = 0;
    while (first < length && field[first] == ' ') ++first;
    bool allDigits = first < length;
    for (int i = first; i < length; ++i)
        if (field[i] < '0' || field[i] > '9') allDigits = false;
    if (allDigits)
        for (int i = 0; i < first; ++i) field[i] = '0';
    if (field[0] < '0' || field[0] > '9' || field[1] < '0' || field[1] > '9') return;
    int year = windowYear((field[0] - '0') * 10 + (field[1] - '0'));
    field[0] = static_cast<uint8_t>('0' + year / 10);
    field[1] = static_cast<uint8_t>('0' + year % 10);
}

// Binary (B) and packed-decimal (PD) fields: the year is the value divided
// by 100 to the power scale; the field is rewritten in its own format.
void windowNumericYear(uint8_t* field, int length, int kind, int scale, int byteOrder) {
    double value = 0;
    char* text = reinterpret_cast<char*>(field);
    if (parseNumber(kind, text, &value, 0, length, nullptr, byteOrder) <= 0) return;
    // Field bytes are untrusted: a value of any size (or none at all) must
    // leave the field as it is, so the arithmetic stays in doubles until the
    // year is known to be small.
    if (!std::isfinite(value) || value <= 0) return;
    double unit = 1;
    for (int i = 0; i < scale; ++i) unit *= 100;
    // Beyond 2^53 a double no longer holds every whole number: such a field
    // (a packed field of more than 15 digits) could not be rewritten exactly.
    constexpr double EXACT_LIMIT = 9007199254740992.0;
    if (value >= EXACT_LIMIT || unit * 100 >= EXACT_LIMIT) return;
    double whole = std::trunc(value);
    double year = std::floor(whole / unit);
    if (year > 99) return;
    double changed = whole + (windowYear(static_cast<int>(year)) - year) * unit;
    uint8_t saved[MAX_KEY_WIDTH];
    std::memcpy(saved, field, static_cast<size_t>(length));
    if (formatNumber(kind, text, 0, length, nullptr, byteOrder, changed) <= 0)
        std::memcpy(field, saved, static_cast<size_t>(length));
}

void transformPart(const DataFile* keyFile, const KeyPart& part, uint8_t* field, int length) {
    if (part.flags & KEYFLAG_UPPER) {
        for (int i = 0; i < length; ++i)
            field[i] = upperChar(field[i]);
    } else if (part.flags & KEYFLAG_Y2K) {
        // Only a whole field can be windowed.
        if (length == part.length) {
            if (part.flags & KEYFLAG_BINARY) {
                int scale = length - 1 < 2 ? length - 1 : 2;
                windowNumericYear(field, length, FORM_B, scale, keyFile->byteOrder);
            } else if (part.flags & KEYFLAG_PACKED) {
                int scale = length - 2 > 0 ? length - 2 : 0;
                windowNumericYear(field, length, FORM_PD, scale, keyFile->byteOrder);
            } else {
                windowCharacterYear(field, length);
            }
        }
    }
    if (keyFile->alternateCollation && !(part.flags & (KEYFLAG_BINARY | KEYFLAG_PACKED)))
        for (int i = 0; i < length; ++i) field[i] = g_alternateCollation[field[i]];
}

// The parts of a key file in order, at most six, ending at the first part
// with position 0 or the end mark.
int keyPartCountOf(const DataFile* keyFile) {
    if (!keyFile->keyParts) return 0;
    int count = 0;
    while (count < MAX_KEY_PARTS && count < keyFile->keyPartCount && keyFile->keyParts[count].position > 0 &&
           keyFile->keyParts[count].position != KEY_PART_END)
        ++count;
    return count;
}

// Every channel of every screen chain of this runtime.
template <typename Visit>
bool anyChannel(Visit visit) {
    for (ScreenChain* chain = g_firstScreenChain; chain; chain = chain->next)
        for (UFCB* u = chain->console; u; u = u->next)
            if (visit(u)) return true;
    if (g_currentScreenChain) {
        bool listed = false;
        for (ScreenChain* chain = g_firstScreenChain; chain && !listed; chain = chain->next)
            listed = chain == g_currentScreenChain;
        if (!listed)
            for (UFCB* u = g_currentScreenChain->console; u; u = u->next)
                if (visit(u)) return true;
    }
    return false;
}

bool holdsRecord(const UFCB* channel, int64_t recordNumber) {
    for (int i = 0; i < channel->lockCount; ++i)
        if (channel->uflocked[i] == recordNumber) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Byte order

void putFileInt16(uint8_t* p, int16_t value, int byteOrder) {
    auto v = static_cast<uint16_t>(value);
    if (bigEndianOrder(byteOrder)) {
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
}

int16_t getFileInt16(const uint8_t* p, int byteOrder) {
    uint16_t v = bigEndianOrder(byteOrder) ? static_cast<uint16_t>(p[0] << 8 | p[1])
                                           : static_cast<uint16_t>(p[1] << 8 | p[0]);
    return static_cast<int16_t>(v);
}

void putFileInt32(uint8_t* p, int32_t value, int byteOrder) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        int shift = bigEndianOrder(byteOrder) ? 24 - 8 * i : 8 * i;
        p[i] = static_cast<uint8_t>(v >> shift);
    }
}

int32_t getFileInt32(const uint8_t* p, int byteOrder) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        int shift = bigEndianOrder(byteOrder) ? 24 - 8 * i : 8 * i;
        v |= static_cast<uint32_t>(p[i]) << shift;
    }
    return static_cast<int32_t>(v);
}

// ---------------------------------------------------------------------------
// Headers

int readDataFileHeader(DataFile* file, int handle) {
    uint8_t h[DATA_HEADER_SIZE];
    int got = qdReadFile(handle, h, DATA_HEADER_SIZE);
    if (got != DATA_HEADER_SIZE) return 4122;  // invalid access for file type
    int order;
    int16_t length = getFileInt16(h + 11, BYTE_ORDER_BIG);
    if (length >= DATA_HEADER_SIZE && length <= HEADER_BLOCK) {
        order = BYTE_ORDER_BIG;
    } else {
        length = getFileInt16(h + 11, BYTE_ORDER_NATIVE);
        if (length < DATA_HEADER_SIZE || length > HEADER_BLOCK) return 4122;
        order = BYTE_ORDER_NATIVE;
    }
    int32_t count = getFileInt32(h, order);
    int32_t version = getFileInt32(h + 4, order);
    uint8_t kind = h[8];
    int16_t recordLength = getFileInt16(h + 9, order);
    uint8_t parts = h[13];
    uint8_t flags = h[14];
    if (kind != FILETYPE_INTERNAL && kind != FILETYPE_KEY) return 4122;
    // Values that would make record addressing meaningless.
    if (recordLength < 1 || count < 0 || parts > MAX_KEY_PARTS) return 4122;
    if (parts > 0 && (flags & 0x0F) != 0 && (flags & 0x0F) != FLAG_ALTERNATE) return 632;
    file->byteOrder = order;
    file->recordCount = count;
    file->version = version;
    file->kind = kind;
    file->recordLength = recordLength;
    file->headerLength = length;
    file->keyPartCount = parts;
    file->headerFlags = flags;
    file->alternateCollation = flags & 0x0F;
    file->keyFlagsPresent = flags & FLAG_KEY_FLAGS;
    if (flags & FLAG_RECOVERY) file->recover = 4;
    return 0;
}

namespace {

uint8_t headerFlagsOf(const DataFile* file) {
    uint8_t flags = 0;
    if (file->alternateCollation) flags |= FLAG_ALTERNATE;
    if (file->keyFlagsPresent) flags |= FLAG_KEY_FLAGS;
    if (file->recover) flags |= FLAG_RECOVERY;
    return flags;
}

void encodeHeader(DataFile* file, uint8_t* h) {
    int order = file->byteOrder;
    file->headerFlags = headerFlagsOf(file);
    putFileInt32(h, file->recordCount, order);
    putFileInt32(h + 4, file->version, order);
    h[8] = static_cast<uint8_t>(file->kind);
    putFileInt16(h + 9, file->recordLength, order);
    putFileInt16(h + 11, file->headerLength, order);
    h[13] = file->keyPartCount;
    h[14] = file->headerFlags;
}

}  // namespace

int writeDataFileHeader(int handle, DataFile* file) {
    lmassert(file->byteOrder);
    uint8_t h[DATA_HEADER_SIZE];
    encodeHeader(file, h);
    if (qdRewindFile(handle) != 0) return 1;
    int wrote = qdWriteFile(handle, h, DATA_HEADER_SIZE);
    if (wrote != DATA_HEADER_SIZE) return 1;
    file->position = DATA_HEADER_SIZE;
    return 0;
}

int writeFullHeader(int handle, DataFile* file) {
    lmassert(file->byteOrder);
    uint8_t block[HEADER_BLOCK] = {};
    encodeHeader(file, block);
    int parts = file->keyPartCount <= MAX_KEY_PARTS ? file->keyPartCount : MAX_KEY_PARTS;
    if (parts > 0 && file->keyParts) packKeyParts(parts, file->keyParts, block + DATA_HEADER_SIZE, KEYPARTS_WRITE,
                                                  file->byteOrder);
    putFileInt32(block + DATA_HEADER_SIZE + 4 * parts, file->chainHead, BYTE_ORDER_BIG);
    if (qdRewindFile(handle) != 0) return 1;
    int remaining = file->headerLength > DATA_HEADER_SIZE ? file->headerLength : DATA_HEADER_SIZE;
    bool first = true;
    while (remaining > 0) {
        int size = remaining > HEADER_BLOCK ? HEADER_BLOCK : remaining;
        if (qdWriteFile(handle, block, size) != size) return 1;
        if (first) {
            std::memset(block, 0, sizeof block);
            first = false;
        }
        remaining -= size;
    }
    file->position = file->headerLength > DATA_HEADER_SIZE ? file->headerLength : DATA_HEADER_SIZE;
    return 0;
}

void packKeyParts(int count, KeyPart* parts, uint8_t* cursor, int direction, int byteOrder) {
    lmassert(direction == KEYPARTS_WRITE || direction == KEYPARTS_READ);
    for (int i = 0; i < count; ++i, cursor += 4) {
        if (direction == KEYPARTS_WRITE) {
            putFileInt16(cursor, parts[i].position, byteOrder);
            cursor[2] = parts[i].length;
            cursor[3] = parts[i].flags;
        } else {
            parts[i].position = getFileInt16(cursor, byteOrder);
            parts[i].length = cursor[2];
            parts[i].flags = cursor[3];
        }
    }
}

// ---------------------------------------------------------------------------
// Key entries

int buildKeyFromRecord(const uint8_t* record, const DataFile* keyFile, uint8_t* out) {
    int count = keyPartCountOf(keyFile);
    int length = 0;
    for (int i = 0; i < count; ++i) {
        const KeyPart& part = keyFile->keyParts[i];
        if (length + part.length > MAX_KEY_WIDTH) break;
        std::memcpy(out + length, record + part.position - 1, part.length);
        length += part.length;
    }
    return length;
}

bool keyPartsFitRecord(const DataFile* keyFile, int recordLength) {
    int count = keyPartCountOf(keyFile);
    int total = 0;
    for (int i = 0; i < count; ++i) {
        const KeyPart& part = keyFile->keyParts[i];
        if (part.position < 1 || part.length < 1 || part.position + part.length - 1 > recordLength) return false;
        total += part.length;
    }
    return total <= MAX_KEY_WIDTH;
}

int transformKeyParts(const DataFile* keyFile, uint8_t* key, int length) {
    int count = keyPartCountOf(keyFile);
    bool anyFlags = keyFile->alternateCollation != 0;
    for (int i = 0; i < count; ++i) anyFlags = anyFlags || keyFile->keyParts[i].flags != 0;
    if (!anyFlags) return 0;
    // A character year field with other characters refuses the key, or with
    // OPTION 27 leaves the whole key as it is.
    int offset = 0;
    for (int i = 0; i < count && offset < length; ++i) {
        const KeyPart& part = keyFile->keyParts[i];
        int size = part.length < length - offset ? part.length : length - offset;
        bool characterYear = (part.flags & KEYFLAG_Y2K) && !(part.flags & (KEYFLAG_UPPER | KEYFLAG_BINARY | KEYFLAG_PACKED));
        if (characterYear && !yearCharactersValid(key + offset, size)) {
            if (optionOn(OPTION_IGNORE_BAD_YEAR_KEYS)) return 0;
            return 4120;  // invalid data for year 2000 key
        }
        offset += part.length;
    }
    offset = 0;
    for (int i = 0; i < count && offset < length; ++i) {
        const KeyPart& part = keyFile->keyParts[i];
        int size = part.length < length - offset ? part.length : length - offset;
        transformPart(keyFile, part, key + offset, size);
        offset += part.length;
    }
    return 0;
}

int buildIndexEntry(const uint8_t* record, const DataFile* keyFile, int32_t recordNumber, uint8_t* out) {
    int length = buildKeyFromRecord(record, keyFile, out);
    if (int e = transformKeyParts(keyFile, out, length)) return -e;
    putFileInt32(out + length, recordNumber,
                 keyFile->byteOrder == BYTE_ORDER_NATIVE ? BYTE_ORDER_NATIVE : BYTE_ORDER_BIG);
    return length + 4;
}

int compareKeys(const uint8_t* a, const uint8_t* b, int length, bool withRecordNumber) {
    for (int i = 0; i < length; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!withRecordNumber) return 0;
    uint32_t ra, rb;
    std::memcpy(&ra, a + length, 4);
    std::memcpy(&rb, b + length, 4);
    return ra == rb ? 0 : (ra < rb ? -1 : 1);
}

// ---------------------------------------------------------------------------
// Record locks

int lockRecord(UFCB* channel, int64_t recordNumber, int callerId) {
    lmassert((callerId / 1000) == 12);
    lmassert(recordNumber >= 0);
    if (!channel->lockingOn) return 0;
    if (recordNumber < 0) return 57;
    if (holdsRecord(channel, recordNumber)) return 0;
    int free = -1;
    for (int i = 0; i < channel->lockCount && free < 0; ++i)
        if (channel->uflocked[i] == FREE_LOCK_ENTRY) free = i;
    if (free < 0) {
        int grown = channel->lockCount + LOCK_LIST_GROWTH;
        auto* list = static_cast<int64_t*>(std::realloc(channel->uflocked, sizeof(int64_t) * static_cast<size_t>(grown)));
        if (!list) return 9000;
        for (int i = channel->lockCount; i < grown; ++i) list[i] = FREE_LOCK_ENTRY;
        free = channel->lockCount;
        channel->uflocked = list;
        channel->lockCount = grown;
    }
    DataFile* file = channel->dataFile;
    if (optionOn(OPTION_DUPLICATE_LOCKS)) {
        bool heldHere = anyChannel([&](const UFCB* other) {
            return other != channel && other->dataFile == file && holdsRecord(other, recordNumber);
        });
        if (heldHere) {
            channel->uflocked[free] = recordNumber;
            return 0;
        }
    }
    if (qdLockFile(file->handle, recordLockPosition(recordNumber), 1, channel->wait, callerId) != 0) {
        setLmError(61);
        return 61;  // time out on locked record
    }
    channel->uflocked[free] = recordNumber;
    return 0;
}

void unlockAllRecords(UFCB* channel) {
    for (int i = 0; i < channel->lockCount; ++i) {
        if (channel->uflocked[i] == FREE_LOCK_ENTRY) continue;
        lmassert(channel->uflocked[i] != -2);
        if (channel->dataFile && channel->dataFile->handle)
            qdUnlockFile(channel->dataFile->handle, recordLockPosition(channel->uflocked[i]), 1);
        channel->uflocked[i] = FREE_LOCK_ENTRY;
    }
}

void unlockRecord(int64_t recordNumber, UFCB* channel) {
    if (!channel->lockingOn) return;
    for (int i = 0; i < channel->lockCount; ++i) {
        if (channel->uflocked[i] != recordNumber) continue;
        if (channel->dataFile && channel->dataFile->handle)
            qdUnlockFile(channel->dataFile->handle, recordLockPosition(recordNumber), 1);
        channel->uflocked[i] = FREE_LOCK_ENTRY;
        return;
    }
}

int heldRecordLocks(const UFCB* channel) {
    int held = 0;
    for (int i = 0; i < channel->lockCount; ++i)
        if (channel->uflocked[i] != FREE_LOCK_ENTRY) ++held;
    return held;
}

bool channelHoldsRecord(const UFCB* channel, int64_t recordNumber) { return holdsRecord(channel, recordNumber); }

// ---------------------------------------------------------------------------
// Keyed channels

void resetChannelLastKey(UFCB* channel) {
    if (!channel->keyFile) return;
    if (channel->keyFile->kind == FILETYPE_INTERNAL) {
        if (!channel->uflastkey) return;
        int32_t size = 0;
        std::memcpy(&size, channel->uflastkey, 4);
        int limit = channel->keyFile->keyWidth + LAST_KEY_EXTRA;
        if (size > limit) size = limit;
        if (size > 4) std::memset(channel->uflastkey + 4, 0, static_cast<size_t>(size - 4));
    } else if (channel->ufkw) {
        int32_t noPosition = -1;
        std::memcpy(channel->ufkw + offsetof(BtreeCursor, bp_level), &noPosition, 4);
    }
}
