// The file operations dispatcher: opening, closing, emptying and deleting data
// and key files, positioning, reading, writing, rewriting and deleting the
// records of internal, external, display and LINKED files, with the key
// entries of every key file that indexes the data file.
//
// Record addressing: record n (1-based) of an internal file starts at header
// length + (n - 1) x (record length + 1) with its status byte (blank live, "D"
// deleted); external files have no header and no status byte. The channel's
// ufbuffer holds a 32-bit length word and then the record; an internal
// record's status byte travels in the byte before the record.
//
// Invariants:
//  1. DataFile::position is the handle's byte position, or -1 when it is not
//     known (after a failed transfer); a transfer on a client handle seeks
//     only when it differs.
//  2. Shared header values (record count, chain head, end of data) change
//     only under the update lock when other runtimes may write the file.
//  3. Every path that takes the update lock or a record lock for its own
//     work releases it on every outcome.
#include "file.h"

#include "btree.h"
#include "common.h"
#include "file_os.h"
#include "isam.h"
#include "names.h"
#include "numtext.h"
#include "qdfile.h"
#include "qdserver.h"
#include "settings.h"
#include "share.h"
#include "channels.h"
#include "process.h"
#include "testhooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

FileDeviceServices g_fileDeviceServices{};

namespace {

constexpr int UPDATE_LOCK_WAIT = 15;  // seconds
enum UpdateCaller {
    CALLER_OPEN_HEADER = 10034,
    CALLER_OPEN_KEYPARTS = 10035,
    CALLER_OPEN_CHAIN = 10036,
    CALLER_CLOSE = 10037,
    CALLER_DELETE_LINKED = 10039,
    CALLER_WRITE_NEW = 10040,
    CALLER_LAST = 10050,
    CALLER_WRITE_KEYED = 10051,
};
constexpr uint8_t STATUS_LIVE = ' ';
constexpr uint8_t STATUS_DELETED = 'D';
constexpr uint8_t CTRL_Z = 26;
constexpr int B_TREE_HEADER_LENGTH = 256;

bool hasStatusByte(const DataFile* f) { return f->kind == FILETYPE_INTERNAL || f->kind == FILETYPE_KEY; }
bool deletedStatus(uint8_t status) { return (status & 0x44) != 0; }

// The count bytes at bytes are (the start of) an empty slot of the room a
// runtime lays out for its appends: "D" and zero bytes.
bool startsEmptySlot(const uint8_t* bytes, int64_t count) {
    return count > 0 && bytes[0] == STATUS_DELETED && std::all_of(bytes + 1, bytes + count, [](uint8_t b) { return b == 0; });
}
bool sequentialRead(int code) { return code == FOP_READ_PRIOR || code == FOP_READ_NEXT; }
int notFound(int code) { return sequentialRead(code) ? 4270 : 57; }

int32_t linkAt(const uint8_t* p) { return getFileInt32(p, BYTE_ORDER_BIG); }
void putLink(uint8_t* p, int32_t value) { putFileInt32(p, value, BYTE_ORDER_BIG); }

int failure() {
    int e = getLmError();
    return e ? e : 4320;
}

// ---- positions and transfers --------------------------------------------------

void resyncPosition(DataFile* f) {
    int64_t p = qdSeekFile(f->handle, 0, LM_SEEK_CUR);
    f->position = p >= 0 ? p : -1;
}

// Client handles are positioned only when the remembered position differs
// (a seek there is a remote call). A seek of an operating-system slot only
// sets the slot's position, so it is always made: other layers (index files,
// utilities) move the slot without telling this record.
bool onOsSlot(const DataFile* f) { return f->handle >= QD_OS_HANDLE_FIRST && f->handle <= QD_OS_HANDLE_LAST; }

int seekTo(DataFile* f, int64_t offset) {
    if (f->position == offset && !onOsSlot(f)) return 0;
    int64_t p = qdSeekFile(f->handle, offset, LM_SEEK_SET);
    if (p < 0) {
        int e = failure();
        f->position = -1;
        return e;
    }
    f->position = p;
    return 0;
}

// An operating-system slot is placed and moves its bytes in one call
// (qdReadFileAt, qdWriteFileAt); -2 there is a position that could not be
// taken, as a failed seekTo.
int placeFailed(DataFile* f) {
    f->position = -1;
    return failure();
}

// Reads up to n bytes at offset: the count, or -1 with the error in *error
// (and *placed false when the handle could not even be positioned there).
int readAt(DataFile* f, int64_t offset, void* buffer, int n, int* error, bool* placed = nullptr) {
    int got;
    if (onOsSlot(f)) {
        got = qdReadFileAt(f->handle, offset, buffer, n);
        if (got == -2) {
            *error = placeFailed(f);
            if (placed) *placed = false;
            return -1;
        }
    } else {
        if (int e = seekTo(f, offset)) {
            *error = e;
            if (placed) *placed = false;
            return -1;
        }
        got = qdReadFile(f->handle, buffer, n);
    }
    if (got < 0) {
        *error = failure();
        resyncPosition(f);
        return -1;
    }
    f->position = offset + got;
    return got;
}

int writeAt(DataFile* f, int64_t offset, const void* data, int n) {
    int wrote;
    if (onOsSlot(f)) {
        wrote = qdWriteFileAt(f->handle, offset, data, n);
        if (wrote == -2) return placeFailed(f);
    } else {
        if (int e = seekTo(f, offset)) return e;
        wrote = qdWriteFile(f->handle, data, n);
    }
    if (wrote != n) {
        int e = failure();
        resyncPosition(f);
        return e;
    }
    f->position = offset + n;
    return 0;
}

int64_t chainHeadOffset(const DataFile* f) { return DATA_HEADER_SIZE + 4 * int64_t{f->keyPartCount}; }

bool chainHeadInHeader(const DataFile* f) { return chainHeadOffset(f) + 4 <= f->headerLength; }

int readChainHead(DataFile* f) {
    if (!chainHeadInHeader(f)) return 0;
    uint8_t b[4];
    int error = 0;
    int got = readAt(f, chainHeadOffset(f), b, 4, &error);
    if (got < 0) return error;
    if (got != 4) return 4126;  // file abnormally truncated
    f->chainHead = linkAt(b);
    return 0;
}

int writeChainHead(DataFile* f) {
    if (!chainHeadInHeader(f)) return 4124;
    uint8_t b[4];
    putLink(b, f->chainHead);
    return writeAt(f, chainHeadOffset(f), b, 4);
}

// Data must end below the lowest record lock of the lock mode.
bool tooLargeForLockMode(int64_t size, int64_t records) {
    if (g_largeFileMode == 4) return false;
    return size > shareLockBase() - records - 4;
}

// ---- channel record buffer ----------------------------------------------------

bool bufferReady(const UFCB* u) {
    if (!u->ufbuffer || u->ufreclen < 1 || u->slotSize < 1) return false;
    if (u->ufbufferSize && u->ufbufferSize < 4 + u->ufreclen) return false;
    return u->slotSize <= u->ufreclen + 1;
}

// 0, 9000 without a record buffer of the record length, 4124 for a LINKED
// channel whose records cannot hold the two links.
int channelReady(const UFCB* u) {
    if (!bufferReady(u)) return 9000;
    if (u->linked && (u->ufreclen < 8 || !hasStatusByte(u->dataFile))) return 4124;
    return 0;
}

uint8_t* recordOf(UFCB* u) { return u->ufbuffer + 4; }
// Where a slot is read to and written from: the status byte before the
// record for internal files.
uint8_t* slotOf(UFCB* u) { return hasStatusByte(u->dataFile) ? u->ufbuffer + 3 : u->ufbuffer + 4; }

int32_t lengthWord(const UFCB* u) {
    int32_t v;
    std::memcpy(&v, u->ufbuffer, 4);
    return v;
}
void setLengthWord(UFCB* u, int32_t v) { std::memcpy(u->ufbuffer, &v, 4); }

int64_t recordStep(const UFCB* u) { return u->byteMode ? u->slotSize : 1; }

// Record numbers travel as int32 in links and key entries; byte positions
// of byte mode stay below 2^62 so offsets cannot overflow.
bool recordNumberInRange(const UFCB* u, int64_t n) { return n <= (u->byteMode ? (int64_t{1} << 62) : INT32_MAX); }

// Steps a chain may take before it must have ended: more links than records
// mean the links of the file form a loop.
int64_t chainStepLimit(const UFCB* u) {
    const DataFile* f = u->dataFile;
    int64_t records = u->slotSize > 0 ? (f->endOfData - f->headerLength) / u->slotSize : 0;
    return (records > f->recordCount ? records : f->recordCount) + 2;
}

int64_t recordOffset(const UFCB* u, int64_t n) {
    if (u->byteMode) return n - 1;
    return u->dataFile->headerLength + (n - 1) * u->slotSize;
}

}  // namespace

void prefetchRecord(const UFCB* u, int64_t n) {
    const DataFile* f = u->dataFile;
    if (!f || n <= 0 || u->slotSize <= 0 || !recordNumberInRange(u, n)) return;
    qdPrefetchFile(f->handle, recordOffset(u, n), u->slotSize);
}

namespace {

bool nullRecord(const uint8_t* record, int length) {
    int n = length < 8 ? length : 8;
    for (int i = 0; i < n; ++i)
        if (record[i]) return false;
    return true;
}

bool nullCheckFails(UFCB* u) {
    return g_optionSettings.nullRecordCheck && hasStatusByte(u->dataFile) && nullRecord(recordOf(u), u->ufreclen);
}

// The record image kept from the last read: REWRITE and DELETE build the
// old key entries from it.
void keepRecordImage(UFCB* u) {
    if (!u->savedRecord) {
        u->savedRecord = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(u->ufreclen)));
        if (!u->savedRecord) return;
    }
    std::memcpy(u->savedRecord, recordOf(u), static_cast<size_t>(u->ufreclen));
}

// Takes the update lock on construction when asked; releases what it took.
class UpdateLock {
  public:
    explicit UpdateLock(DataFile* f) : m_file(f) {}
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    ~UpdateLock() { release(); }
    int take(int caller, int refusal = 4146) {
        if (m_held) return 0;
        if (int e = takeUpdateLock(m_file, caller, refusal)) return e;
        m_held = true;
        return 0;
    }
    // The same for a lock taken again and again (appends): it stays held
    // between operations while no other runtime waits for it.
    int takeKept(int caller, int refusal) {
        if (m_held) return 0;
        if (lockUpdateRegion(m_file->handle, UPDATE_LOCK_WAIT, caller) != 0) return refusal;
        m_held = m_kept = true;
        return 0;
    }
    void release() {
        if (m_held && m_kept) unlockUpdateRegion(m_file->handle);
        else if (m_held) releaseUpdateLock(m_file);
        m_held = m_kept = false;
    }

  private:
    DataFile* m_file;
    bool m_held = false;
    bool m_kept = false;
};

// The end of data and the record count again from the file size.
int refreshEndOfData(UFCB* u, bool refuseShrink) {
    DataFile* f = u->dataFile;
    int64_t size = qdFileSize(f->handle);
    if (size < 0) return failure();
    int64_t data = size - f->headerLength;
    if (data < 0 || data % u->slotSize != 0) return 4271;  // incomplete record
    int64_t count = data / u->slotSize;
    if (refuseShrink && count < f->recordCount) return 4126;
    if (tooLargeForLockMode(size, count)) return 4224;
    if (count > INT32_MAX) return 4224;
    f->recordCount = static_cast<int32_t>(count);
    f->endOfData = size;
    return 0;
}

// ---- reads --------------------------------------------------------------------

int compareLinkKey(UFCB* u, const uint8_t* record) {
    DataFile* f = u->dataFile;
    if (!u->compareBuffer || !f->keyParts) return 0;
    uint8_t key[MAX_KEY_WIDTH];
    int length = buildKeyFromRecord(record, f, key);
    return std::memcmp(key, u->compareBuffer, static_cast<size_t>(length)) == 0 ? 0 : 4282;
}

// A live record arrived in the buffer.
int acceptRecord(UFCB* u, int64_t n, bool locked, bool compare) {
    DataFile* f = u->dataFile;
    uint8_t* record = recordOf(u);
    // The status byte sits where the length word goes: kept for the
    // utilities that read a key file's entries (VERIFY needs its gap bit).
    if (hasStatusByte(f)) u->slotStatus = u->ufbuffer[3];
    setLengthWord(u, u->ufreclen);
    u->printPosition = 0;
    if (u->linked) {
        if (compare) {
            if (int e = compareLinkKey(u, record)) {
                if (locked) unlockRecord(n, u);
                return e;
            }
        }
        u->chainNext = linkAt(record);
        u->chainPrevious = linkAt(record + 4);
        u->chainRecord = static_cast<int32_t>(n);
        if (u->chainPrevious == 0) u->keyPosition = static_cast<int32_t>(n);
    }
    if (g_optionSettings.nullRecordCheck && hasStatusByte(f) && nullRecord(record, u->ufreclen)) {
        if (locked) unlockRecord(n, u);
        return 4195;  // READ check for null bytes failed
    }
    keepRecordImage(u);
    return 0;
}

// Reads the record at the current record number (codes 97, 99, 100, 102);
// deleted records are skipped in the code's direction.
int readCurrent(UFCB* u, int code, bool compare) {
    DataFile* f = u->dataFile;
    if (int e = channelReady(u)) return e;
    if (u->lockingOn && u->lockClause != LOCK_RESERVE) unlockAllRecords(u);
    bool status = hasStatusByte(f);
    uint8_t* slot = slotOf(u);
    for (int64_t steps = 0;; ++steps) {
        int64_t n = u->currentRecord;
        if (n <= 0 || !recordNumberInRange(u, n)) return notFound(code);
        if (u->linked && steps > chainStepLimit(u)) return 4283;
        // A record that cannot be positioned to is not found; with a
        // record lock to take, that is known before the lock.
        bool locked = false;
        if (u->lockingOn && u->lockClause != LOCK_RELEASE) {
            if (seekTo(f, recordOffset(u, n)) != 0) return notFound(code);
            if (int e = lockRecord(u, n, LOCK_CALLER_READ)) return e;
            locked = true;
        }
        int error = 0;
        bool placed = true;
        int got = readAt(f, recordOffset(u, n), slot, u->slotSize, &error, &placed);
        if (got < 0) {
            if (locked) unlockRecord(n, u);
            return error == 4270 || !placed ? notFound(code) : error;
        }
        if (got < u->slotSize) {
            if (locked) unlockRecord(n, u);
            if (got == 0) return notFound(code);
            // The start of an empty slot of the room for appends that a
            // killed runtime left (see endBeforeRoom): the file ends before it.
            if (status && startsEmptySlot(slot, got)) return notFound(code);
            if (!status) {
                std::memset(slot + got, 0, static_cast<size_t>(u->slotSize - got));
                setLengthWord(u, got);
            }
            return 4271;  // incomplete record
        }
        if (status && deletedStatus(slot[0])) {
            if (locked) unlockRecord(n, u);
            if (code == FOP_READ_PRIOR) {
                u->currentRecord = u->linked ? linkAt(slot + 1 + 4) : n - recordStep(u);
                if (u->currentRecord <= 0) return 4270;
                continue;
            }
            if ((code == FOP_READ_NEXT || code == FOP_READ_AT_OR_NEXT) && !u->linked) {
                u->currentRecord = n + recordStep(u);
                continue;
            }
            return 57;
        }
        return acceptRecord(u, n, locked, compare);
    }
}

// Sequential reading of an internal file opened INPUT, through the
// read-ahead buffer and without record locks.
bool usesReadAhead(const UFCB* u) {
    return u->readAhead && u->recordsPerBuffer > 0 && !u->linked && !u->byteMode && !u->lockingOn &&
           hasStatusByte(u->dataFile) && int64_t{u->recordsPerBuffer} * u->slotSize <= u->readAheadSize;
}

int readAheadNext(UFCB* u) {
    DataFile* f = u->dataFile;
    if (int e = channelReady(u)) return e;
    for (;;) {
        int64_t n = u->currentRecord + 1;
        if (n < 1) n = 1;
        if (!(u->lastHeld > 0 && n >= u->firstHeld && n <= u->lastHeld)) {
            int error = 0;
            int got = readAt(f, recordOffset(u, n), u->readAhead, u->recordsPerBuffer * u->slotSize, &error);
            u->firstHeld = u->lastHeld = 0;
            if (got < 0) return error == 4270 ? 4270 : error;
            int held = got / u->slotSize;
            if (held == 0) return got == 0 || startsEmptySlot(u->readAhead, got) ? 4270 : 4271;  // see readCurrent
            if (n + held - 1 > INT32_MAX) return 4224;
            u->firstHeld = static_cast<int32_t>(n);
            u->lastHeld = static_cast<int32_t>(n + held - 1);
        }
        const uint8_t* held = u->readAhead + (n - u->firstHeld) * u->slotSize;
        u->currentRecord = n;
        if (deletedStatus(held[0])) continue;
        std::memcpy(slotOf(u), held, static_cast<size_t>(u->slotSize));
        return acceptRecord(u, n, false, false);
    }
}

int readNext(UFCB* u, bool compare) {
    if (u->linked) {
        if (u->chainNext == 0) return 4270;
        u->currentRecord = u->chainNext;
        return readCurrent(u, FOP_READ_NEXT, compare);
    }
    if (usesReadAhead(u)) return readAheadNext(u);
    u->currentRecord += recordStep(u);
    return readCurrent(u, FOP_READ_NEXT, compare);
}

int readLast(UFCB* u, bool compare);

int readPrior(UFCB* u, bool compare) {
    if (u->linked) {
        if (u->chainPrevious == 0) return 4270;
        u->currentRecord = u->chainPrevious;
        return readCurrent(u, FOP_READ_PRIOR, compare);
    }
    // Without a current record (after OPEN or RESTORE) the record before
    // the end is the last one, as a keyed channel's READ PRIOR finds it.
    if (u->currentRecord <= 0) return readLast(u, compare);
    u->currentRecord -= recordStep(u);
    return readCurrent(u, FOP_READ_PRIOR, compare);
}

struct ChainPosition {
    int64_t current;
    int32_t record, next, previous, first;
};
ChainPosition chainPositionOf(const UFCB* u) {
    return {u->currentRecord, u->chainRecord, u->chainNext, u->chainPrevious, u->keyPosition};
}
void restoreChainPosition(UFCB* u, const ChainPosition& p) {
    u->currentRecord = p.current;
    u->chainRecord = p.record;
    u->chainNext = p.next;
    u->chainPrevious = p.previous;
    u->keyPosition = p.first;
}

int readLast(UFCB* u, bool compare) {
    DataFile* f = u->dataFile;
    if (u->linked) {
        if (u->currentRecord <= 0 && u->chainRecord == 0) return 4270;
        ChainPosition saved = chainPositionOf(u);
        if (u->chainRecord == 0) {
            if (int e = readCurrent(u, FOP_READ_CURRENT, false)) return e;
        }
        for (int64_t steps = 0; u->chainNext != 0; ++steps) {
            if (steps > chainStepLimit(u)) return 4283;  // the links form a loop
            if (int e = readNext(u, false)) return e;
        }
        if (compare) {
            if (int e = compareLinkKey(u, recordOf(u))) {
                unlockRecord(u->currentRecord, u);
                restoreChainPosition(u, saved);
                return e;
            }
        }
        return 0;
    }
    unlockAllRecords(u);
    if (u->lockingOn) {
        UpdateLock lock(f);
        if (int e = lock.take(CALLER_LAST)) return e;
        if (int e = refreshEndOfData(u, false)) return e;
    }
    u->currentRecord = u->byteMode ? int64_t{f->recordCount} * u->slotSize + 1 : int64_t{f->recordCount} + 1;
    return readPrior(u, compare);
}

// After a positioning read of a LINKED channel: the chain stands before the
// record read.
void positionBeforeRecord(UFCB* u) {
    if (!u->linked) return;
    u->chainNext = static_cast<int32_t>(u->currentRecord);
    u->chainRecord = u->chainPrevious;
    if (u->chainPrevious != 0) u->keyPosition = 0;
}

int keyedRead(UFCB* u, int code) {
    DataFile* k = u->keyFile;
    if (!k) return 4122;  // invalid access for file type
    if (k->kind == FILETYPE_INTERNAL) return isamRead(u, code);
    if (k->kind == FILETYPE_KEY) return btreeRead(u, code);
    return 4122;
}

void rewind(UFCB* u) {
    u->currentRecord = 0;
    unlockAllRecords(u);
    if (u->ufbuffer) setLengthWord(u, 1);
    u->firstHeld = u->lastHeld = 0;
    if (u->linked) {
        u->chainRecord = 0;
        u->chainPrevious = 0;
        u->chainNext = u->keyPosition;
    }
}

// ---- display files --------------------------------------------------------------

int readLine(UFCB* u) {
    DataFile* f = u->dataFile;
    if (f->httpKind == HTTP_KIND_SERVER)
        return g_fileDeviceServices.readHttpServer ? g_fileDeviceServices.readHttpServer(u) : MISSING_FILE_SERVICE;
    if (f->httpKind) return g_fileDeviceServices.readHttpLine ? g_fileDeviceServices.readHttpLine(u) : MISSING_FILE_SERVICE;
    if (!u->ufbuffer || u->ufreclen < 1 || (u->ufbufferSize && u->ufbufferSize < 4 + u->ufreclen)) return 9000;
    int error = 0;
    int got = readAt(f, u->currentRecord, recordOf(u), u->ufreclen, &error);
    if (got < 0) return error;
    if (got == 0) return 4270;
    setLengthWord(u, got);
    u->currentRecord += got;
    if (u->translateTable && u->translateSize >= 256)
        for (int i = 0; i < got; ++i) recordOf(u)[i] = u->translateTable[recordOf(u)[i]];
    return 0;
}

bool printerCounterRecord(const uint8_t* b, int length) {
    return length == 5 && b[0] == 27 && b[1] == '&' && b[2] == 'f' && (b[3] == '0' || b[3] == '1') &&
           (b[4] == 's' || b[4] == 'S');
}

int writeText(UFCB* u) {
    DataFile* f = u->dataFile;
    if (f->httpKind == HTTP_KIND_SERVER)
        return g_fileDeviceServices.writeHttpServer ? g_fileDeviceServices.writeHttpServer(u) : MISSING_FILE_SERVICE;
    if (f->httpKind) return g_fileDeviceServices.writeHttp ? g_fileDeviceServices.writeHttp(u) : MISSING_FILE_SERVICE;
    if (!u->ufbuffer) return 9000;
    int32_t length = lengthWord(u);
    int capacity = u->ufbufferSize ? u->ufbufferSize - 4 : u->ufreclen;
    if (length < 0 || length > capacity) return 4271;
    const uint8_t* text = recordOf(u);
    uint8_t* mapped = nullptr;
    if (u->translateTable && u->translateSize >= 512 && length > 0) {
        mapped = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
        if (!mapped) return 9000;
        for (int i = 0; i < length; ++i) mapped[i] = u->translateTable[256 + text[i]];
        text = mapped;
    }
    if (isPrinterName(f->name) && printerCounterRecord(text, length)) u->printerCounters[0] += text[3] == '0' ? 1 : -1;
    int rc = seekTo(f, u->currentRecord);
    if (rc != 0 && qdIsRegularHandle(f->handle) != 1) rc = 0;  // devices have no position
    int total = 0;
    for (int tries = 0; rc == 0 && total < length;) {
        int wrote = qdWriteFile(f->handle, text + total, length - total);
        if (wrote <= 0) break;
        total += wrote;
        if (total < length && ++tries > u->retry) break;
    }
    std::free(mapped);
    if (rc) return rc;
    u->currentRecord += total;
    if (total < length) {
        resyncPosition(f);
        return failure();
    }
    f->position += total;
    return 0;
}

int positionAtEnd(UFCB* u) {
    DataFile* f = u->dataFile;
    if (qdIsRegularHandle(f->handle) != 1) {
        u->currentRecord = 0;
        return 0;
    }
    int64_t end = qdFileSize(f->handle);
    if (end < 0) return failure();
    uint8_t chunk[512];
    while (end > 0) {
        int n = end < int64_t{sizeof chunk} ? static_cast<int>(end) : static_cast<int>(sizeof chunk);
        int error = 0;
        int got = readAt(f, end - n, chunk, n, &error);
        if (got != n) return got < 0 ? error : 4271;
        int i = n;
        while (i > 0 && (chunk[i - 1] == 0 || chunk[i - 1] == CTRL_Z)) --i;
        end -= n - i;
        if (i > 0) break;
    }
    u->currentRecord = end;
    return 0;
}

// ---- writes ---------------------------------------------------------------------

int linkNeighbour(DataFile* f, UFCB* u, int32_t record, int linkOffset, int32_t value) {
    int64_t offset = f->headerLength + (int64_t{record} - 1) * u->slotSize;
    uint8_t status = 0;
    int error = 0;
    if (readAt(f, offset, &status, 1, &error) != 1 || deletedStatus(status)) return 4283;
    uint8_t b[4];
    putLink(b, value);
    if (writeAt(f, offset + 1 + linkOffset, b, 4) != 0) return 4283;
    return 0;
}

int writeRecord(UFCB* u, int code) {
    DataFile* f = u->dataFile;
    if (int e = channelReady(u)) return e;
    if (nullCheckFails(u)) return 4196;  // WRITE check for null bytes failed
    bool status = hasStatusByte(f);
    int32_t word = lengthWord(u);
    if (code == FOP_WRITE_BLANK_STATUS && status) u->ufbuffer[3] = STATUS_LIVE;
    uint8_t* record = recordOf(u);
    UpdateLock lock(f);
    int64_t n = u->currentRecord;
    bool fromChain = false;
    int rc = 0;
    if (n <= 0) {
        if (u->lockingOn) {
            rc = lock.takeKept(CALLER_WRITE_NEW, 4146);
            if (rc == 0) rc = refreshEndOfData(u, true);
        }
        if (rc == 0 && u->linked) {
            if (u->lockingOn) rc = readChainHead(f);
            if (rc == 0 && f->chainHead > 0) {
                n = f->chainHead;
                fromChain = true;
            }
        }
        if (!fromChain)
            n = u->byteMode ? f->endOfData - f->headerLength + 1 : int64_t{f->recordCount} + 1;
    }
    int32_t next = u->chainNext, previous = u->chainRecord;
    if (rc == 0 && u->linked) {
        putLink(record, next);
        putLink(record + 4, previous);
    }
    if (rc == 0 && !recordNumberInRange(u, n)) rc = 57;
    int64_t offset = rc == 0 ? recordOffset(u, n) : 0;
    int32_t reusedNext = 0;
    bool locked = false;
    if (rc == 0 && offset > f->endOfData) rc = 57;
    if (rc == 0 && offset < f->endOfData) {
        if (u->lockingOn) {
            rc = lockRecord(u, n, LOCK_CALLER_WRITE);
            locked = rc == 0;
        }
        if (rc == 0 && !status) rc = 53;  // attempt to write to an existing record
        if (rc == 0) {
            uint8_t old[5];
            int error = 0;
            int got = readAt(f, offset, old, 5, &error);
            if (got < 0) rc = error;
            else if (got < 1 || !deletedStatus(old[0])) rc = 53;
            else if (got == 5) reusedNext = linkAt(old + 1);
        }
    } else if (rc == 0 && u->lockingOn && u->lockClause == LOCK_RESERVE) {
        rc = lockRecord(u, n, LOCK_CALLER_APPEND);
        locked = rc == 0;
    }
    if (rc == 0) rc = writeAt(f, offset, slotOf(u), u->slotSize);
    setLengthWord(u, word);
    if (rc != 0) {
        if (locked) unlockRecord(n, u);
        resyncPosition(f);
        return rc;
    }
    u->currentRecord = n;
    if (offset + u->slotSize > f->endOfData) {
        f->endOfData = offset + u->slotSize;
        int64_t count = (f->endOfData - f->headerLength) / u->slotSize;
        if (count > f->recordCount && count <= INT32_MAX) f->recordCount = static_cast<int32_t>(count);
    }
    if (u->lockingOn && u->lockClause != LOCK_RESERVE) unlockAllRecords(u);
    testCrashPoint("record-written");
    if (u->linked) {
        auto self = static_cast<int32_t>(n);
        if (next != 0) rc = linkNeighbour(f, u, next, 4, self);
        if (rc == 0 && previous != 0) rc = linkNeighbour(f, u, previous, 0, self);
        if (previous == 0) u->keyPosition = self;
        u->chainNext = next;
        u->chainPrevious = previous;
        u->chainRecord = self;
        if (fromChain) {
            f->chainHead = reusedNext;
            if (int e = writeChainHead(f); e && rc == 0) rc = e;
        }
    }
    return rc;
}

// ---- key maintenance ------------------------------------------------------------

bool isamKeyFile(const DataFile* k) { return k->kind == FILETYPE_INTERNAL; }

// The old entry of a writer: its own last key for 126/158, else built from
// the record image of the last read.
int oldEntryOf(UFCB* u, UFCB* writer, bool useLastKey, int64_t n, uint8_t* out) {
    DataFile* k = writer->keyFile;
    if (useLastKey && writer == u && !isamKeyFile(k) && u->uflastkey) {
        std::memcpy(out, u->uflastkey + 4, static_cast<size_t>(k->keyWidth) + 4);
        return k->keyWidth + 4;
    }
    const uint8_t* image = u->savedRecord ? u->savedRecord : recordOf(u);
    int length = buildIndexEntry(image, k, static_cast<int32_t>(n), out);
    return length;
}

int checkWriters(UFCB* u) {
    for (UFCB* w = u->dataFile->keyedWriters; w; w = w->nextKeyedWriter) {
        if (!w->keyFile) return 602;
        if (!keyPartsFitRecord(w->keyFile, u->ufreclen)) return 4124;
    }
    return 0;
}

int deleteEntries(UFCB* u, int64_t n, bool useLastKey) {
    int first = 0;
    for (UFCB* w = u->dataFile->keyedWriters; w; w = w->nextKeyedWriter) {
        uint8_t entry[MAX_KEY_WIDTH + 4];
        int length = oldEntryOf(u, w, useLastKey, n, entry);
        int rc;
        if (length < 0) rc = -length;
        else if (isamKeyFile(w->keyFile)) rc = isamDeleteKey(static_cast<int32_t>(n), length - 4, w, entry);
        else rc = btreeDelete(w, entry, static_cast<int32_t>(n), false);
        if (rc && !first) first = rc;
    }
    return first;
}

int deleteRecord(UFCB* u, int code) {
    DataFile* f = u->dataFile;
    if (int e = channelReady(u)) return e;
    if (!hasStatusByte(f)) return 4122;  // only internal files mark records deleted
    int64_t n = u->currentRecord;
    if (n <= 0 || n > INT32_MAX) return 57;
    if (u->lockingOn && !channelHoldsRecord(u, n)) return 62;
    if (int e = checkWriters(u)) return e;
    UpdateLock lock(f);
    if (u->linked && u->lockingOn) {
        if (int e = lock.take(CALLER_DELETE_LINKED)) return e;
        if (int e = readChainHead(f)) return e;
    }
    int64_t offset = f->headerLength + (n - 1) * (int64_t{f->recordLength} + 1);
    uint8_t head[9];
    int error = 0;
    int got = readAt(f, offset, head, u->linked ? 9 : 1, &error);
    if (got < 0) return error;
    if (got < 1 || deletedStatus(head[0])) return 57;
    if (u->linked && got < 9) return 4271;
    uint8_t mark = STATUS_DELETED;
    if (int e = writeAt(f, offset, &mark, 1)) return e;
    int rc = 0;
    if (u->linked) {
        int32_t next = linkAt(head + 1), previous = linkAt(head + 5);
        uint8_t b[4];
        putLink(b, f->chainHead);
        rc = writeAt(f, offset + 1, b, 4);
        if (rc == 0) {
            f->chainHead = static_cast<int32_t>(n);
            rc = writeChainHead(f);
        }
        if (rc == 0 && next != 0) rc = linkNeighbour(f, u, next, 4, previous);
        if (rc == 0 && previous != 0) rc = linkNeighbour(f, u, previous, 0, next);
        if (previous == 0) u->keyPosition = next;
        u->chainRecord = previous;
        u->chainNext = next;
        u->chainPrevious = 0;
    }
    lock.release();
    int keys = deleteEntries(u, n, code == FOP_DELETE_RECORD_KEYED);
    if (u->lockingOn && u->lockClause != LOCK_RESERVE) unlockAllRecords(u);
    return rc ? rc : keys;
}

int writeKeyed(UFCB* u) {
    DataFile* f = u->dataFile;
    if (int e = channelReady(u)) return e;
    if (int e = checkWriters(u)) return e;
    UFCB* locked[64];
    int lockedCount = 0;
    auto releaseAll = [&] {
        for (int i = 0; i < lockedCount; ++i) releaseUpdateLock(locked[i]->keyFile);
        lockedCount = 0;
    };
    for (UFCB* w = f->keyedWriters; w; w = w->nextKeyedWriter) {
        if (!w->lockingOn || !isamKeyFile(w->keyFile) || lockedCount == 64) continue;
        if (takeUpdateLock(w->keyFile, CALLER_WRITE_KEYED, 61) != 0) {
            releaseAll();
            return 61;
        }
        locked[lockedCount++] = w;
    }
    // The record goes first, its keys after it: a crash in between leaves a
    // record that no key finds, which INDEX VERIFY reports and INDEX REPLACE
    // repairs; never a key that leads to a record not written.
    int rc = writeRecord(u, FOP_WRITE_BLANK_STATUS);
    if (rc) {
        releaseAll();
        return rc;
    }
    testCrashPoint("write-record-written");
    int64_t n = u->currentRecord;
    for (UFCB* w = f->keyedWriters; w && rc == 0; w = w->nextKeyedWriter) {
        uint8_t entry[MAX_KEY_WIDTH + 4];
        int length = buildIndexEntry(recordOf(u), w->keyFile, static_cast<int32_t>(n), entry);
        if (length < 0) rc = -length;
        else if (isamKeyFile(w->keyFile)) rc = isamAddKey(w, entry, 0);
        else rc = btreeInsert(w, entry, static_cast<int32_t>(n));
    }
    releaseAll();
    if (rc) {
        // Take the record out again: the keys already added go with it.
        keepRecordImage(u);
        u->lockClause = 0;
        u->currentRecord = n;
        if (readCurrent(u, FOP_READ_CURRENT, false) == 0) deleteRecord(u, FOP_DELETE_RECORD);
        u->currentRecord = n;
    }
    return rc;
}

// Crash order of a REWRITE that changes keys: the record is written first,
// then each key file takes the new entry before it drops the old one (the
// key layers' rewrite), so that at every instant the record is reachable by
// its old or its new key. A key file that refuses the new entry undoes the
// key files rewritten before it and puts the old record back.
int rewriteRecord(UFCB* u, int code) {
    DataFile* f = u->dataFile;
    if (int e = channelReady(u)) return e;
    if (nullCheckFails(u)) return 4194;  // REWRITE check for null bytes failed
    int64_t n = u->currentRecord;
    if (n <= 0 || !recordNumberInRange(u, n)) return 57;
    if (u->lockingOn && !channelHoldsRecord(u, n)) return 62;
    int64_t offset = recordOffset(u, n);
    if (offset + u->slotSize > f->endOfData) {
        if (int e = refreshEndOfData(u, false); e && e != 4271) return e;
        if (offset + u->slotSize > f->endOfData) return 57;
    }
    if (int e = checkWriters(u)) return e;
    struct KeyChange {
        UFCB* writer;
        uint8_t oldEntry[MAX_KEY_WIDTH + 4];
        uint8_t newEntry[MAX_KEY_WIDTH + 4];
    };
    std::vector<KeyChange> changes;
    for (UFCB* w = f->keyedWriters; w; w = w->nextKeyedWriter) {
        KeyChange c{w, {}, {}};
        int oldLength = oldEntryOf(u, w, code == FOP_REWRITE_KEYED, n, c.oldEntry);
        if (oldLength < 0) return -oldLength;
        int newLength = buildIndexEntry(recordOf(u), w->keyFile, static_cast<int32_t>(n), c.newEntry);
        if (newLength < 0) return -newLength;
        if (oldLength == newLength && compareKeys(c.oldEntry, c.newEntry, newLength, false) == 0) continue;
        changes.push_back(c);
    }
    auto rewriteKey = [n](UFCB* w, const uint8_t* from, const uint8_t* to) {
        return isamKeyFile(w->keyFile) ? isamRewriteKey(static_cast<int32_t>(n), from, to, w)
                                       : btreeRewrite(w, static_cast<int32_t>(n), from, to);
    };

    int32_t word = lengthWord(u);
    if (hasStatusByte(f)) u->ufbuffer[3] = STATUS_LIVE;
    int rc = writeAt(f, offset, slotOf(u), u->slotSize);
    setLengthWord(u, word);
    if (rc) return rc;
    testCrashPoint("rewrite-record-written");
    for (size_t i = 0; i < changes.size(); ++i) {
        rc = rewriteKey(changes[i].writer, changes[i].oldEntry, changes[i].newEntry);
        if (rc == 0) continue;
        while (i-- > 0) rewriteKey(changes[i].writer, changes[i].newEntry, changes[i].oldEntry);
        if (u->savedRecord) {
            std::vector<uint8_t> old(slotOf(u), slotOf(u) + u->slotSize);
            std::memcpy(old.data() + (hasStatusByte(f) ? 1 : 0), u->savedRecord, static_cast<size_t>(u->ufreclen));
            writeAt(f, offset, old.data(), u->slotSize);
        }
        return rc;
    }
    keepRecordImage(u);
    if (u->lockingOn && u->lockClause != LOCK_RESERVE) unlockAllRecords(u);
    return 0;
}

// ---- open and close ---------------------------------------------------------------

int createMinimumHeader(const DataFile* f) {
    int minimum = DATA_HEADER_SIZE;
    if (f->keyPartCount) minimum += 2 + 4 * f->keyPartCount;
    if (f->recover) minimum += 4;
    return minimum;
}

int openIndex(DataFile* f) {
    if (f->kind == FILETYPE_INTERNAL) return isamOpen(f, f->handle);
    int rc = openBtree(f, f->handle);
    if (rc == 0 && f->btreeVersion != 1 && f->btreeVersion != 2) rc = 4124;
    return rc;
}

int createFile(DataFile* f, int shareMode, bool keyOpen) {
    int mode = (f->temporary == 1 || f->temporary == 137) ? OFW_TEMPORARY : OFW_REPLACE;
    if (f->temporary == 137) f->temporary = 0;
    int handle = openSharedFile(mode, f->name, nullptr, 2, shareMode);
    if (handle <= 0) return failure();
    f->handle = handle;
    f->position = 0;
    f->created = 1;
    f->byteOrder = BYTE_ORDER_NATIVE;
    f->recordCount = 0;
    f->endOfData = 0;
    f->chainHead = 0;
    if (f->kind != FILETYPE_INTERNAL && f->kind != FILETYPE_KEY) return 0;
    if (f->recordLength < 1) return 4124;
    if (f->kind == FILETYPE_KEY) {
        f->headerLength = B_TREE_HEADER_LENGTH;
    } else {
        int slot = f->recordLength + 1;
        int length = slot < B_TREE_HEADER_LENGTH ? slot : B_TREE_HEADER_LENGTH;
        int minimum = createMinimumHeader(f);
        if (length < minimum) length = (minimum + slot - 1) / slot * slot;
        f->headerLength = static_cast<int16_t>(length);
    }
    f->alternateCollation = (g_services.programCollate ? g_services.programCollate() : g_defaultCollate) ? 4 : 0;
    f->keyWidth = 0;
    for (int i = 0; i < f->keyPartCount && f->keyParts; ++i) f->keyWidth += f->keyParts[i].length;
    if (writeFullHeader(handle, f) != 0) return failure();
    f->endOfData = f->headerLength;
    if (keyOpen && f->kind == FILETYPE_KEY) {
        // 0, -1 with the error in the last-error slot, or an error number.
        int rc = createBtree(handle, f);
        if (rc) return rc > 0 ? rc : failure();
    }
    if (keyOpen) return openIndex(f);
    return 0;
}

// The key-part table of an existing file; for USE opens it must equal the
// parts OPEN gave.
int readKeyParts(DataFile* f, const KeyPart* given, int givenCount, bool use) {
    int n = f->keyPartCount;
    if (DATA_HEADER_SIZE + 4 * n > f->headerLength) return 4124;
    uint8_t table[4 * MAX_KEY_PARTS];
    int error = 0;
    if (readAt(f, DATA_HEADER_SIZE, table, 4 * n, &error) != 4 * n) return error ? error : 4124;
    // malloc'd like every key-part table (OPEN allocates them the same way).
    auto* parts = static_cast<KeyPart*>(std::calloc(MAX_KEY_PARTS + 1, sizeof(KeyPart)));
    if (!parts) return 9000;
    packKeyParts(n, parts, table, KEYPARTS_READ, f->byteOrder);
    parts[n].position = KEY_PART_END;
    int width = 0;
    for (int i = 0; i < n; ++i) {
        if (parts[i].position < 1 || parts[i].length < 1 || parts[i].position + parts[i].length - 1 > f->recordLength) {
            std::free(parts);
            return 4124;
        }
        width += parts[i].length;
    }
    if (width > MAX_KEY_WIDTH) {
        std::free(parts);
        return 4124;
    }
    if (use) {
        bool same = givenCount == n;
        for (int i = 0; same && i < n; ++i)
            same = given[i].position == parts[i].position && given[i].length == parts[i].length;
        if (!same) {
            std::free(parts);
            return 4124;
        }
    }
    std::free(f->keyParts);
    f->keyParts = parts;
    f->keyWidth = width;
    return 0;
}

// Room for appends that a runtime holding an internal file alone had laid
// out ahead, as deleted records of zero bytes, and was killed before it
// could give back: whole such slots, and the start of one more when it was
// killed while it wrote them. Such slots are deleted records to every
// reader; a writable open cuts them from the end of a file that keeps no
// deleted-record chain (the chain could name a slot). Returns where the
// data ends: after the last slot beyond the header's count that is not such
// a slot (a record the runtime was copying in when killed keeps the mark of
// a deleted record and stays). The size itself when nothing is to be cut;
// -1 when the file cannot be read.
int64_t endBeforeRoom(DataFile* f, int64_t size) {
    const int64_t slot = int64_t{f->recordLength} + 1;
    const int64_t kept = f->headerLength + slot * f->recordCount;
    if (f->recover || size <= kept) return size;
    std::vector<uint8_t> block;
    auto readBlock = [&](int64_t from, int64_t to) {
        block.resize(size_t(to - from));
        int error = 0;
        int got = readAt(f, from, block.data(), static_cast<int>(block.size()), &error);
        if (got < 0) setLmError(error);
        return got < 0 ? -1 : got == static_cast<int>(block.size()) ? 1 : 0;
    };
    int64_t end = size;
    if (int64_t part = (size - kept) % slot) {
        int r = readBlock(size - part, size);
        if (r <= 0) return r < 0 ? -1 : size;
        if (!startsEmptySlot(block.data(), part)) return size;
        end = size - part;
    }
    // Blocks of slots from the end, a few first (a file that was closed has
    // none to cut), growing to 64 KiB.
    int64_t slots = 2;
    while (end > kept) {
        int64_t from = std::max(kept, end - slots * slot);
        int r = readBlock(from, end);
        if (r <= 0) return r < 0 ? -1 : size;
        for (int64_t at = end - slot; at >= from; at -= slot)
            if (!startsEmptySlot(block.data() + (at - from), slot)) return at + slot;
        end = from;
        slots = std::min(slots * 4, std::max<int64_t>(1, 65536 / slot));
    }
    return kept;
}

// Reading the header of an existing internal or key file (step 5 and 6).
int openExistingHeader(DataFile* f, int code) {
    bool use = code == FOP_OPEN + CREATE_USE || code == FOP_OPEN_KEY + CREATE_USE;
    bool keyOpen = code >= FOP_OPEN_KEY;
    int givenKind = f->kind;
    int givenLength = f->recordLength;
    int givenCount = f->keyPartCount;
    int32_t givenVersion = f->version;
    KeyPart given[MAX_KEY_PARTS] = {};
    for (int i = 0; i < givenCount && i < MAX_KEY_PARTS && f->keyParts; ++i) given[i] = f->keyParts[i];
    int64_t dataEnd = -1;  // room left after the last record starts here
    UpdateLock lock(f);
    if (int e = lock.take(CALLER_OPEN_HEADER)) return e;
    if (int e = seekTo(f, 0)) return e;
    int rc = readDataFileHeader(f, f->handle);
    resyncPosition(f);
    lock.release();
    if (rc) return rc;
    if (use && f->kind == givenKind && f->recordLength != givenLength) return 4124;
    if (use && f->keyPartCount != givenCount) return 4124;
    f->endOfData = f->headerLength + (int64_t{f->recordLength} + 1) * f->recordCount;
    if (f->keyPartCount) {
        if (int e = lock.take(CALLER_OPEN_KEYPARTS)) return e;
        rc = readKeyParts(f, given, givenCount, use);
        lock.release();
        if (rc) return rc;
    } else {
        if (keyOpen) return 602;  // key file name conflict
        if (givenVersion != 0 && givenVersion != f->version) return 4125;
    }
    // An ISAM key file is an internal file of entries: a file shorter than
    // its header's entry count lost entries and must not open as if whole.
    if (!keyOpen || f->kind == FILETYPE_INTERNAL) {
        int64_t size = qdFileSize(f->handle);
        if (size < 0) return failure();
        if (size < f->endOfData) return 4126;  // file abnormally truncated
        // Records beyond the header's count were written by a runtime that
        // ended without closing the file: they count, so that the next new
        // record goes after them instead of over them. The room for appends
        // it may have left after them goes.
        int64_t whole = (size - f->headerLength) / (int64_t{f->recordLength} + 1);
        if (!keyOpen && f->writable && size > f->endOfData) {
            int64_t end = endBeforeRoom(f, size);
            if (end < 0) return failure();
            if (end < size) dataEnd = end;
            size = end;
            whole = (size - f->headerLength) / (int64_t{f->recordLength} + 1);
        }
        if (!keyOpen && whole > f->recordCount && whole <= INT32_MAX) {
            f->recordCount = static_cast<int32_t>(whole);
            f->endOfData = f->headerLength + (int64_t{f->recordLength} + 1) * f->recordCount;
        }
        if (tooLargeForLockMode(size, f->recordCount)) return 4224;
    }
    if (f->writable) {
        if (int e = lock.take(CALLER_OPEN_CHAIN)) return e;
        if (dataEnd >= 0) {
            // Found again under the lock: a runtime sharing the file may have
            // cut the room and appended since.
            int64_t now = qdFileSize(f->handle);
            int64_t end = now < 0 ? -1 : endBeforeRoom(f, now);
            if (end < 0 || (end < now && qdCutFile(f->handle, end) != 0)) return failure();
        }
        if (writeDataFileHeader(f->handle, f) != 0) return failure();
        if (f->recover) {
            if (int e = readChainHead(f)) return e;
        }
        lock.release();
    }
    if (!f->keyPartCount && f->kind != FILETYPE_INTERNAL) return 4122;
    if (keyOpen) return openIndex(f);
    return 0;
}

int openDevice(DataFile* f) {
    if (f->kind != FILETYPE_ASYNC) return 0;
    // An async device keeps BUFSIZE in its position until it is set up.
    auto bufferSize = static_cast<int>(f->position);
    if (setupComPort(f->handle, bufferSize, f->closeAction, static_cast<char>(f->recover), f->dataBits, f->wait) != 0)
        return 611;  // bad baud rate or other ASYNC file initialization error
    f->position = 0;
    return 0;
}

int openFile(DataFile* f, int code, int shareMode) {
    if (f->handle) return 4148;
    bool keyOpen = code >= FOP_OPEN_KEY;
    int createMode = code - (keyOpen ? FOP_OPEN_KEY : FOP_OPEN);
    if (isPrinterName(f->name))
        return g_fileDeviceServices.openPrinter ? g_fileDeviceServices.openPrinter(f) : MISSING_FILE_SERVICE;
    if (f->httpKind == HTTP_KIND_SERVER)
        return g_fileDeviceServices.openHttpServer ? g_fileDeviceServices.openHttpServer(f) : MISSING_FILE_SERVICE;
    if (f->httpKind) return g_fileDeviceServices.openHttp ? g_fileDeviceServices.openHttp(f) : MISSING_FILE_SERVICE;
    if (f->kind == FILETYPE_SQL) return 0;
    int access = f->writable ? 2 : 0;
    int asyncBufferSize = f->kind == FILETYPE_ASYNC ? static_cast<int>(f->position) : 0;
    f->position = 0;
    bool create = createMode == CREATE_REPLACE;
    if (!create) {
        int handle = openSharedFile(OFW_EXISTING, f->name, nullptr, access, shareMode);
        if (handle > 0 && createMode == CREATE_NEW) {
            closeSharedFile(handle);
            return 4150;  // file already exists
        }
        if (handle <= 0) {
            int e = failure();
            if (e != 4152 || createMode == CREATE_EXISTING) return e;
            create = true;
        } else {
            f->handle = handle;
        }
    }
    int rc = 0;
    if (create) {
        rc = createFile(f, shareMode, keyOpen);
    } else if (qdIsRegularHandle(f->handle) != 1) {
        f->recordCount = 0;
        f->endOfData = 0;
        if (f->kind == FILETYPE_ASYNC) f->position = asyncBufferSize;
        rc = openDevice(f);
    } else if (f->kind == FILETYPE_EXTERNAL || f->kind == FILETYPE_DISPLAY) {
        int64_t size = qdFileSize(f->handle);
        if (size < 0) rc = failure();
        int64_t records = f->kind == FILETYPE_EXTERNAL && f->recordLength > 0 ? size / f->recordLength : 0;
        if (rc == 0 && tooLargeForLockMode(size, records)) rc = 4224;
        if (rc == 0) {
            f->endOfData = size;
            f->recordCount = records > INT32_MAX ? INT32_MAX : static_cast<int32_t>(records);
        }
    } else if (f->kind == FILETYPE_INTERNAL || f->kind == FILETYPE_KEY) {
        rc = openExistingHeader(f, code);
    }
    if (rc == 0 && f->handle && qdIsRegularHandle(f->handle) == 1) {
        if (qdRewindFile(f->handle) != 0) rc = failure();
        f->position = 0;
    }
    // A data file held alone for writing lets its appends take room, laid
    // out as deleted records: what a reader finds there after a crash. Not
    // a file with a deleted-record chain, whose room could not be told from
    // records deleted onto the chain.
    if (rc == 0 && !keyOpen && f->kind == FILETYPE_INTERNAL && f->writable && !f->recover &&
        shareMode == SHAREMODE_NOSHR && f->handle && qdIsRegularHandle(f->handle) == 1)
        qdKeepGrowthRoom(f->handle, f->headerLength, f->recordLength + 1, STATUS_DELETED);
    if (rc != 0 && f->handle) {
        closeSharedFile(f->handle);
        f->handle = 0;
    }
    return rc;
}

void freeIndexWork(DataFile* f) {
    if (f->indexWork && f->freeIndexWork) {
        f->freeIndexWork(f);
        f->indexWork = nullptr;
    }
}

int closeFile(DataFile* f, bool takeLock) {
    if (f->httpKind == HTTP_KIND_SERVER && g_fileDeviceServices.closeHttpServer) {
        freeIndexWork(f);
        return g_fileDeviceServices.closeHttpServer(f);
    }
    if (!f->handle) {
        freeIndexWork(f);
        return 0;
    }
    int rc = 0;
    if (f->writable && (f->kind == FILETYPE_INTERNAL || f->kind == FILETYPE_KEY) && f->headerLength >= DATA_HEADER_SIZE &&
        f->recordLength > 0) {
        UpdateLock lock(f);
        if (takeLock) rc = lock.take(CALLER_CLOSE);
        if (rc == 0 && chainHeadInHeader(f)) rc = readChainHead(f);
        int64_t size = rc == 0 ? qdFileSize(f->handle) : -1;
        if (rc == 0 && size < 0) rc = failure();
        if (rc == 0 && size >= f->headerLength) {
            int64_t count = (size - f->headerLength) / (f->recordLength + 1);
            if (count <= INT32_MAX) f->recordCount = static_cast<int32_t>(count);
        }
        if (rc == 0 && writeFullHeader(f->handle, f) != 0) rc = failure();
    }
    if (isPrinterName(f->name)) {
        int e = g_fileDeviceServices.closePrinter ? g_fileDeviceServices.closePrinter(f) : MISSING_FILE_SERVICE;
        if (!rc) rc = e;
    } else if (closeSharedFile(f->handle) != 0 && !rc) {
        rc = failure();
    }
    f->handle = 0;
    f->position = 0;
    freeIndexWork(f);
    return rc;
}

int emptyFile(DataFile* f) {
    int regular = qdIsRegularName(f->name);
    if (regular == 0) return 0;
    if (regular < 0) return failure();
    if (f->handle) {
        if (emptyDataFile(f->handle) != 0) return failure();
        resyncPosition(f);
    } else if (dropSharedFile(f->name) != 0) {
        return failure();
    }
    f->endOfData = f->headerLength;
    f->recordCount = 0;
    if (!f->handle) f->position = 0;
    if (f->keyPartCount) f->version = 0;
    return 0;
}

int deleteFile(DataFile* f) {
    int regular = qdIsRegularName(f->name);
    if (regular == 0) return 0;
    if (regular < 0) return failure();
    if (f->handle) return 4148;  // file sharing violation
    if (deleteSharedFile(f->name) != 0) return failure();
    f->recordCount = 0;
    f->endOfData = 0;
    return 0;
}

int recount(DataFile* f) {
    if (!f->handle) return 4206;
    int64_t size = qdSeekFile(f->handle, 0, LM_SEEK_END);
    if (size < 0) return failure();
    int slot = hasStatusByte(f) ? f->recordLength + 1 : f->recordLength;
    int64_t data = size - f->headerLength;
    int64_t count = slot > 0 && data > 0 ? data / slot : 0;
    f->recordCount = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    f->endOfData = size;
    f->position = size;
    return 0;
}

}  // namespace

int takeUpdateLock(DataFile* file, int callerId, int refusal) {
    if (lockShareRegion(shareLockBase() - 3, 1, file->handle, UPDATE_LOCK_WAIT, callerId) != 0) return refusal;
    return 0;
}

void releaseUpdateLock(DataFile* file) { unlockShareRegion(shareLockBase() - 3, 1, file->handle); }

bool usesPrinterSubstitution(const UFCB* channel) {
    const DataFile* f = channel->dataFile;
    if (f && isPrinterName(f->displayName ? f->displayName : f->name))
        return !(g_printerSettings.printDirFlags & PRINTDIR_RAW);
    return channel->ufprn_table != 0;
}

int fileOperation(DataFile* file, int code, int extra) {
    if (!file) return 719;
    switch (code) {
        case 16: case 17: case 18: case 19:
        case 24: case 25: case 26: case 27:
            return openFile(file, code, extra);
        case FCLOSE:
        case KCLOSE:
            return closeFile(file, extra != 0);
        case FOP_EMPTY:
        case FOP_EMPTY_KEY:
            return emptyFile(file);
        case FOP_DELETE:
        case FOP_DELETE_KEY:
            return deleteFile(file);
        case FOP_RECOUNT:
            return recount(file);
        default:
            return 719;  // invalid file action code
    }
}

int fileOperation(UFCB* u, int code, int extra) {
    if (!u || !u->dataFile) return 719;
    bool compare = extra != 0;
    int rc;
    switch (code) {
        case FOP_REWIND:
            rewind(u);
            return 0;
        case FOP_POSITION_CURRENT:
            if (u->linked && u->currentRecord <= 0) {
                rewind(u);
                return 0;
            }
            [[fallthrough]];
        case FOP_POSITION_PRIOR:
        case FOP_POSITION_AT_OR_NEXT:
        case FOP_POSITION_KEY_PRIOR:
            rc = fileOperation(u, code + 16, extra);
            if (rc == 0) positionBeforeRecord(u);
            return rc;
        case FOP_POSITION_LAST:
            rc = readLast(u, compare);
            if (rc == 0) positionBeforeRecord(u);
            return rc;
        case FOP_POSITION_END:
            return positionAtEnd(u);
        case FOP_REWIND_KEYED:
            unlockAllRecords(u);
            u->keyPosition = 0;
            u->currentRecord = 0;
            resetChannelLastKey(u);
            return 0;
        case FOP_POSITION_KEY_EQUAL:
        case FOP_POSITION_KEY_GE:
        case FOP_POSITION_KEY_LAST:
            return keyedRead(u, code + 16);
        case FOP_READ_PRIOR:
            return readPrior(u, compare);
        case FOP_READ_CURRENT:
        case FOP_READ_AT_OR_NEXT:
            return readCurrent(u, code, compare);
        case FOP_READ_LAST:
            return readLast(u, compare);
        case FOP_READ_NEXT:
            return readNext(u, compare);
        case FOP_READ_LINE:
            return readLine(u);
        case FOP_KEY_REREAD:
        case FOP_KEY_PRIOR:
        case FOP_KEY_EQUAL:
        case FOP_KEY_GE:
        case FOP_KEY_LAST:
        case FOP_KEY_NEXT:
            return keyedRead(u, code);
        case FOP_DELETE_RECORD:
        case FOP_DELETE_RECORD_KEYED:
            return deleteRecord(u, code);
        case FOP_WRITE_BLANK_STATUS:
        case FOP_WRITE:
            return writeRecord(u, code);
        case FOP_WRITE_TEXT:
            return writeText(u);
        case FOP_WRITE_KEYED:
            return writeKeyed(u);
        case FOP_REWRITE:
        case FOP_REWRITE_KEYED:
            return rewriteRecord(u, code);
        case FOP_RELEASE_LOCKS:
            unlockAllRecords(u);
            return 0;
        case FOP_RELOCK:
            u->lockingOn = u->lockingRequested;
            unlockAllRecords(u);
            return 0;
        default:
            return 719;  // invalid file action code
    }
}

int fileNameTest(const char* name) {
    if (!name || !*name) return 0;
    char expanded[LM_MAX_PATH];
    if (expandFileName(name, expanded, sizeof expanded) != 0) return 0;
    if (qdIsDirectory(expanded) == 1) return 1;
    int handle = qdOpenFile(expanded, nullptr, 0, OFW_EXISTING);
    if (handle <= 0) return 0;
    bool placeholder = qdIsRegularHandle(handle) == 1 && isReservePlaceholder(handle);
    qdCloseFile(handle);
    return placeholder ? 0 : 2;
}
