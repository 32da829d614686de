// ISAM key files: sample table, keyed reads over the sorted part and the
// overflow, and entry maintenance for WRITE, REWRITE and DELETE.
//
// Every count and byte read from a key file is untrusted: the sorted count
// is checked against the file size before it is used, searches only read
// entries inside the file, and every walk moves strictly forward (or
// backward) so that a damaged file ends a request with an error, never a
// loop.
#include "isam.h"

#include "bytes.h"
#include "common.h"
#include "file.h"
#include "file_os.h"
#include "qdfile.h"
#include "qdserver.h"
#include "share.h"
#include "testhooks.h"

#include <cstdlib>
#include <cstring>
#include <new>


namespace {

constexpr int MAX_SLOT = MAX_KEY_WIDTH + 5;  // status + key + record number
constexpr int MIN_HEADER_LENGTH = 15;
constexpr int OVERFLOW_CHUNK = 64;  // entries read per transfer in overflow scans

// Channel cursor in uflastkey (allocated key width + 16 bytes):
//   offset  width   field
//   0       4       size of the buffer (native)
//   4       1       1 when the current entry came from the overflow part
//   5       E + 1   the current entry (status, key, record number native)
//   E + 6   4       sorted index of the position (native)
constexpr int CURSOR_FLAG = 4;
constexpr int CURSOR_ENTRY = 5;

struct IsamSamples {
    int32_t count = 0;
    int32_t sorted = 0;  // sorted count the table was built for
    int32_t slot = 0;    // E + 1
    int32_t numbers[ISAM_SAMPLE_COUNT] = {};
    uint8_t copies[ISAM_SAMPLE_COUNT][MAX_SLOT] = {};
    bool haveLastAdded = false;  // lastAdded/bound hold an append
    bool boundIsHigh = false;    // the bound is past the sorted part
    uint8_t lastAdded[MAX_SLOT] = {};
    uint8_t bound[MAX_SLOT] = {};
    int32_t updateLocks = 0;  // nested holds of the update lock
};

void freeSamples(DataFile* file) {
    delete static_cast<IsamSamples*>(file->indexWork);
    file->indexWork = nullptr;
    file->freeIndexWork = nullptr;
}

IsamSamples* samplesOf(DataFile* file) {
    if (file->freeIndexWork != freeSamples) return nullptr;
    return static_cast<IsamSamples*>(file->indexWork);
}

// ---- services of neighbouring layers --------------------------------------

int readDataRecordDirect(UFCB* channel) {
    return fileOperation(channel, FOP_READ_CURRENT);
}

#ifdef LM_TEST_HOOKS
IsamServices s_services = {readDataRecordDirect, transformKeyParts};
#endif

int readDataRecord(UFCB* channel) {
#ifdef LM_TEST_HOOKS
    return s_services.readDataRecord(channel);
#else
    return readDataRecordDirect(channel);
#endif
}

int transformSearchKey(const DataFile* keyFile, uint8_t* key, int length) {
#ifdef LM_TEST_HOOKS
    return s_services.transformKey(keyFile, key, length);
#else
    return transformKeyParts(keyFile, key, length);
#endif
}

// ---- the key file of one request --------------------------------------------

struct Isam {
    DataFile* file = nullptr;
    int handle = 0;
    int slot = 0;       // E + 1
    int keyLength = 0;  // E - 4
    int64_t header = 0;
    int32_t sorted = 0;
    int32_t entries = 0;  // whole entries in the file
    IsamSamples* samples = nullptr;
};

uint32_t loadNative(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void storeNative(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Record number bytes of the file's order (1 big-endian, else little-endian)
// to and from a number.
uint32_t decodeFileOrder(const DataFile* file, const uint8_t* p) { return readOrdered32(p, file->byteOrder == 1); }

void encodeFileOrder(const DataFile* file, uint32_t v, uint8_t* p) { writeOrdered32(p, v, file->byteOrder == 1); }

bool isDeleted(uint8_t status) {
    return (status & ISAM_STATUS_DELETED) != 0;
}

bool gapClosed(uint8_t status) {
    return (status & ISAM_STATUS_NO_GAP) != 0;
}

uint32_t recordOf(const Isam& f, const uint8_t* entry) {
    return loadNative(entry + f.slot - 4);
}

// Whole-entry order: key bytes (unsigned), then record number.
int compareEntries(const Isam& f, const uint8_t* a, const uint8_t* b) {
    int c = std::memcmp(a + 1, b + 1, size_t(f.keyLength));
    if (c != 0) return c < 0 ? -1 : 1;
    uint32_t ra = recordOf(f, a), rb = recordOf(f, b);
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

// What a search looks for: a key of some length, and when whole is set the
// record number after it (an entry image).
struct Probe {
    const uint8_t* entry;  // status byte, key, record number native
    int length;            // key bytes compared
    bool whole;
};

// Probe against an entry: <0 probe smaller, 0 equal, >0 probe larger.
int compareProbe(const Isam& f, const Probe& p, const uint8_t* entry) {
    if (p.whole) return compareEntries(f, p.entry, entry);
    int c = std::memcmp(p.entry + 1, entry + 1, size_t(p.length));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void highSentinel(const Isam& f, uint8_t* entry) {
    std::memset(entry, 0xFF, size_t(f.slot));
    entry[0] = 0;  // the gap before it is always open
}

int64_t entryOffset(const Isam& f, int64_t n) {
    return f.header + (n - 1) * f.slot;
}

// The remembered position is re-read after a failure, so the next transfer seeks.
int failTransfer(Isam& f, int error) {
    f.file->position = -1;
    return error;
}

int seekTo(Isam& f, int64_t offset) {
    if (f.file->position == offset) return 0;
    if (qdSeekFile(f.handle, offset, LM_SEEK_SET) < 0) return failTransfer(f, getLmError());
    f.file->position = offset;
    return 0;
}

// Reads count entries from entry n on; the record numbers come back in
// machine order. A short transfer: 4270 when nothing came, 4271 when part did.
int readEntries(Isam& f, int64_t n, int count, uint8_t* out) {
    int rc = seekTo(f, entryOffset(f, n));
    if (rc) return rc;
    int want = count * f.slot;
    int got = qdReadFile(f.handle, out, want);
    if (got < 0) return failTransfer(f, getLmError());
    f.file->position += got;
    if (got == 0) return 4270;                     // end of file
    if (got < want) return failTransfer(f, 4271);  // incomplete record
    for (int i = 0; i < count; ++i) {
        uint8_t* number = out + i * f.slot + f.slot - 4;
        storeNative(number, decodeFileOrder(f.file, number));
    }
    return 0;
}

int readEntry(Isam& f, int64_t n, uint8_t* out) {
    return readEntries(f, n, 1, out);
}

int writeBytes(Isam& f, int64_t offset, const uint8_t* data, int count) {
    int rc = seekTo(f, offset);
    if (rc) return rc;
    if (qdWriteFile(f.handle, data, count) != count) return failTransfer(f, getLmError());
    f.file->position += count;
    return 0;
}

int writeEntry(Isam& f, int64_t n, const uint8_t* entry) {
    uint8_t image[MAX_SLOT];
    std::memcpy(image, entry, size_t(f.slot));
    encodeFileOrder(f.file, recordOf(f, entry), image + f.slot - 4);
    return writeBytes(f, entryOffset(f, n), image, f.slot);
}

int writeStatus(Isam& f, int64_t n, uint8_t status) {
    return writeBytes(f, entryOffset(f, n), &status, 1);
}

// Whole entries in the file; with exact, a size off the entry grid is 4271.
int countEntries(Isam& f, bool exact, int32_t* entries) {
    int64_t size = qdFileSize(f.handle);
    if (size < 0) return getLmError();
    if (size < f.header) return 4123;  // invalid or corrupt file
    int64_t data = size - f.header;
    if (exact && data % f.slot != 0) return 4271;  // incomplete record
    int64_t n = data / f.slot;
    if (n > INT32_MAX) return 4123;
    *entries = int32_t(n);
    return 0;
}

// Checks the header values a request depends on and measures the file.
int describe(DataFile* file, int handle, Isam& f) {
    f.file = file;
    f.handle = handle;
    if (!file || handle <= 0 || file->kind != FILETYPE_INTERNAL) return 4122;  // invalid access for file type
    int recordLength = file->recordLength;
    if (recordLength < 5 || recordLength > MAX_KEY_WIDTH + 4) return 4123;
    if (file->keyWidth != 0 && file->keyWidth != recordLength - 4) return 4123;
    if (file->headerLength < MIN_HEADER_LENGTH) return 4123;
    f.slot = recordLength + 1;
    f.keyLength = recordLength - 4;
    f.header = file->headerLength;
    int rc = countEntries(f, false, &f.entries);
    if (rc) return rc;
    f.sorted = file->version;
    if (f.sorted < 0 || f.sorted > f.entries) return 4123;
    return 0;
}

// Builds the sample table into s (entries of f's sorted part).
int buildSamples(Isam& f, IsamSamples* s) {
    s->slot = f.slot;
    s->sorted = f.sorted;
    s->haveLastAdded = false;
    if (f.sorted == 0) {
        // One sample: the high sentinel, so every search ends past the
        // (empty) sorted part.
        s->count = 1;
        s->numbers[0] = 0;
        highSentinel(f, s->copies[0]);
        return 0;
    }
    s->count = ISAM_SAMPLE_COUNT;
    s->numbers[0] = 1;
    for (int i = 1; i < ISAM_SAMPLE_COUNT; ++i) {
        int32_t n = int32_t(int64_t(i) * f.sorted / (ISAM_SAMPLE_COUNT - 1));
        s->numbers[i] = n < 1 ? 1 : n;
    }
    for (int i = 0; i < s->count; ++i) {
        if (i > 0 && s->numbers[i] == s->numbers[i - 1]) {
            std::memcpy(s->copies[i], s->copies[i - 1], size_t(f.slot));
            continue;
        }
        int64_t offset = entryOffset(f, s->numbers[i]);
        if (lockShareRegion(offset, f.slot, f.handle, f.file->wait, ISAM_LOCK_CALLER_OPEN) != 0)
            return 4146;  // OPEN time out
        int rc = readEntry(f, s->numbers[i], s->copies[i]);
        unlockShareRegion(offset, f.slot, f.handle);
        if (rc) return rc;
    }
    return 0;
}

// Opens the request on a key file: header checks, entry count and a sample
// table that fits the sorted part.
int begin(DataFile* file, Isam& f) {
    int rc = describe(file, file ? file->handle : 0, f);  // 4122 without a file
    if (rc) return rc;
    f.samples = samplesOf(file);
    if (f.samples && f.samples->slot == f.slot && f.samples->sorted == f.sorted) return 0;
    int32_t held = f.samples ? f.samples->updateLocks : 0;
    rc = isamOpen(file, f.handle);
    if (rc) return rc;
    f.samples = samplesOf(file);
    f.samples->updateLocks = held;
    return 0;
}

// ---- positions ----------------------------------------------------------------

struct Position {
    int32_t sortedIndex = 0;  // 0 .. sorted + 1
    bool inOverflow = false;
    int32_t entryNumber = 0;
    uint8_t entry[MAX_SLOT] = {};
};

// First sorted entry at or after the probe, by the samples and a binary
// search between two neighbouring samples; sorted + 1 when there is none.
int lowerBound(Isam& f, const Probe& p, int32_t* index) {
    auto atOrAfter = [&](const uint8_t* entry) { return compareProbe(f, p, entry) <= 0; };
    *index = f.sorted + 1;
    if (f.sorted == 0) return 0;
    int j = 0;
    while (j < f.samples->count && !atOrAfter(f.samples->copies[j])) ++j;
    if (j == f.samples->count) return 0;
    int32_t hi = f.samples->numbers[j];
    int32_t lo = j == 0 ? 0 : f.samples->numbers[j - 1];
    uint8_t entry[MAX_SLOT];
    while (hi - lo >= 2) {
        int32_t mid = lo + (hi - lo) / 2;
        int rc = readEntry(f, mid, entry);
        if (rc) return rc == 4270 ? 4123 : rc;
        if (atOrAfter(entry))
            hi = mid;
        else
            lo = mid;
    }
    *index = hi;
    return 0;
}

// The first live sorted entry at index i or later; sorted + 1 and the high
// sentinel when there is none.
int nextLiveSorted(Isam& f, int32_t i, int32_t* index, uint8_t* entry) {
    for (i = i < 1 ? 1 : i; i <= f.sorted; ++i) {
        int rc = readEntry(f, i, entry);
        if (rc) return rc == 4270 ? 4123 : rc;
        if (!isDeleted(entry[0])) {
            *index = i;
            return 0;
        }
    }
    *index = f.sorted + 1;
    highSentinel(f, entry);
    return 0;
}

// The last live sorted entry at index i or before; 0 when there is none.
int priorLiveSorted(Isam& f, int32_t i, int32_t* index, uint8_t* entry) {
    for (i = i > f.sorted ? f.sorted : i; i >= 1; --i) {
        int rc = readEntry(f, i, entry);
        if (rc) return rc == 4270 ? 4123 : rc;
        if (!isDeleted(entry[0])) {
            *index = i;
            return 0;
        }
    }
    *index = 0;
    return 0;
}

// The best live overflow entry above a lower limit (above(entry) true) and
// below an upper one (null: none): the smallest when smallest is set, else
// the largest. found: its entry number, 0 for none.
template <typename Above>
int bestOverflow(Isam& f, Above above, const uint8_t* below, bool smallest, int32_t* found, uint8_t* best) {
    uint8_t chunk[OVERFLOW_CHUNK * MAX_SLOT];
    *found = 0;
    for (int64_t n = int64_t(f.sorted) + 1; n <= f.entries;) {
        int count = int(f.entries - n + 1 < OVERFLOW_CHUNK ? f.entries - n + 1 : OVERFLOW_CHUNK);
        int rc = readEntries(f, n, count, chunk);
        if (rc) return rc == 4270 ? 4123 : rc;
        for (int i = 0; i < count; ++i) {
            const uint8_t* entry = chunk + i * f.slot;
            if (isDeleted(entry[0]) || !above(entry)) continue;
            if (below && compareEntries(f, entry, below) >= 0) continue;
            if (*found) {
                int c = compareEntries(f, entry, best);
                if (smallest ? c >= 0 : c <= 0) continue;
            }
            *found = int32_t(n + i);
            std::memcpy(best, entry, size_t(f.slot));
        }
        n += count;
    }
    return 0;
}

// Settles a step between the overflow winner (bound: the sorted index that
// follows it) and the sorted candidate (none when candidate is outside the
// sorted part); 4270 when there is neither.
int settle(const Isam& f, Position* pos, int32_t overflow, const uint8_t* best, int32_t bound,
           int32_t candidate, const uint8_t* sortedEntry) {
    if (overflow) {
        pos->sortedIndex = bound;
        pos->inOverflow = true;
        pos->entryNumber = overflow;
        std::memcpy(pos->entry, best, size_t(f.slot));
    } else if (candidate >= 1 && candidate <= f.sorted) {
        pos->sortedIndex = candidate;
        pos->inOverflow = false;
        pos->entryNumber = candidate;
        std::memcpy(pos->entry, sortedEntry, size_t(f.slot));
    } else {
        return 4270;  // end of file
    }
    return 0;
}

// The first live entry at or after the probe, from the sorted part or the
// overflow; 4270 when there is none.
int findEntry(Isam& f, const Probe& p, Position* out) {
    int32_t lower, candidate, overflow = 0;
    uint8_t sortedEntry[MAX_SLOT], best[MAX_SLOT];
    int rc = lowerBound(f, p, &lower);
    if (!rc) rc = nextLiveSorted(f, lower, &candidate, sortedEntry);
    if (rc) return rc;
    bool haveSorted = candidate <= f.sorted;
    if (!haveSorted || !gapClosed(sortedEntry[0])) {
        auto above = [&](const uint8_t* e) { return compareProbe(f, p, e) <= 0; };
        rc = bestOverflow(f, above, haveSorted ? sortedEntry : nullptr, true, &overflow, best);
        if (rc) return rc;
    }
    return settle(f, out, overflow, best, candidate, candidate, sortedEntry);
}

// The live entry after the position; 4270 at the end.
int stepNext(Isam& f, Position* pos) {
    int32_t candidate, overflow = 0;
    uint8_t sortedEntry[MAX_SLOT], best[MAX_SLOT];
    int32_t start = pos->inOverflow ? pos->sortedIndex : pos->sortedIndex + 1;
    int rc = nextLiveSorted(f, start, &candidate, sortedEntry);
    if (rc) return rc;
    bool haveSorted = candidate <= f.sorted;
    if (!haveSorted || !gapClosed(sortedEntry[0])) {
        auto above = [&](const uint8_t* e) { return compareEntries(f, e, pos->entry) > 0; };
        rc = bestOverflow(f, above, haveSorted ? sortedEntry : nullptr, true, &overflow, best);
        if (rc) return rc;
    }
    return settle(f, pos, overflow, best, candidate, candidate, sortedEntry);
}

// The live entry before the position; 4270 at the start.
int stepPrior(Isam& f, Position* pos) {
    // Overflow entries between the prior live sorted entry and the current
    // one exist only while the gap that holds the current entry is open: the
    // gap bit of the first live sorted entry at the position tells (an
    // overflow position is inside an open gap by definition).
    bool scan = true;
    uint8_t entry[MAX_SLOT];
    if (!pos->inOverflow && pos->sortedIndex >= 1) {
        int32_t at;
        int rc = nextLiveSorted(f, pos->sortedIndex, &at, entry);
        if (rc) return rc;
        scan = !gapClosed(entry[0]);  // the high sentinel's gap is open
    }
    int32_t candidate, overflow = 0;
    uint8_t sortedEntry[MAX_SLOT], best[MAX_SLOT];
    int rc = priorLiveSorted(f, pos->sortedIndex - 1, &candidate, sortedEntry);
    if (rc) return rc;
    if (scan) {
        bool haveSorted = candidate >= 1;
        auto above = [&](const uint8_t* e) { return !haveSorted || compareEntries(f, e, sortedEntry) > 0; };
        rc = bestOverflow(f, above, pos->entry, false, &overflow, best);
        if (rc) return rc;
    }
    // No live sorted entry lies between the candidate and the position, so an
    // overflow winner keeps the position's sorted index as its bound (a
    // deleted entry there is skipped by the next step).
    return settle(f, pos, overflow, best, pos->sortedIndex, candidate, sortedEntry);
}

// The last live entry of the file: the larger of the last live sorted entry
// and the largest live overflow entry.
int findLast(Isam& f, Position* pos) {
    int32_t candidate, overflow = 0;
    uint8_t sortedEntry[MAX_SLOT], best[MAX_SLOT];
    int rc = priorLiveSorted(f, f.sorted, &candidate, sortedEntry);
    if (rc) return rc;
    bool haveSorted = candidate >= 1;
    auto above = [&](const uint8_t* e) { return !haveSorted || compareEntries(f, e, sortedEntry) > 0; };
    rc = bestOverflow(f, above, nullptr, false, &overflow, best);
    if (rc) return rc;
    // An overflow winner has no live sorted entry after it.
    return settle(f, pos, overflow, best, f.sorted + 1, candidate, sortedEntry);
}

// ---- channel cursor -------------------------------------------------------------

int cursorSize(const Isam& f) {
    return f.slot + 9;
}

int ensureCursor(UFCB* channel, const Isam& f) {
    int32_t size = 0;
    if (channel->uflastkey) std::memcpy(&size, channel->uflastkey, 4);
    if (channel->uflastkey && size >= cursorSize(f)) return 0;
    // Allocated as OPEN does: key width + 16 bytes, the size in the first word.
    int32_t want = f.keyLength + 16;
    auto* buffer = static_cast<uint8_t*>(std::calloc(1, size_t(want)));
    if (!buffer) return 9000;
    std::memcpy(buffer, &want, 4);
    std::free(channel->uflastkey);
    channel->uflastkey = buffer;
    return 0;
}

void loadCursor(const UFCB* channel, const Isam& f, Position* pos) {
    const uint8_t* c = channel->uflastkey;
    pos->inOverflow = c[CURSOR_FLAG] != 0;
    std::memcpy(pos->entry, c + CURSOR_ENTRY, size_t(f.slot));
    std::memcpy(&pos->sortedIndex, c + CURSOR_ENTRY + f.slot, 4);
    if (pos->sortedIndex < 0) pos->sortedIndex = 0;
    if (pos->sortedIndex > f.sorted + 1) pos->sortedIndex = f.sorted + 1;
    pos->entryNumber = channel->keyPosition;
}

void storeCursor(UFCB* channel, const Isam& f, const Position& pos) {
    uint8_t* c = channel->uflastkey;
    c[CURSOR_FLAG] = pos.inOverflow ? 1 : 0;
    std::memcpy(c + CURSOR_ENTRY, pos.entry, size_t(f.slot));
    std::memcpy(c + CURSOR_ENTRY + f.slot, &pos.sortedIndex, 4);
    channel->keyPosition = pos.entryNumber;
}

bool hasPosition(const Isam& f, const Position& pos) {
    return recordOf(f, pos.entry) != 0;
}

// ---- update lock ------------------------------------------------------------------

int64_t updateLockOffset() {
    return shareLockBase() - 3;
}

int takeLock(Isam& f, int callerId) {
    if (f.samples->updateLocks > 0) {
        ++f.samples->updateLocks;
        return 0;
    }
    int rc = lockShareRegion(updateLockOffset(), 1, f.handle, ISAM_UPDATE_LOCK_WAIT, callerId);
    if (rc) return rc;
    f.samples->updateLocks = 1;
    return 0;
}

void releaseLock(Isam& f) {
    if (f.samples->updateLocks <= 0) return;
    if (--f.samples->updateLocks == 0) unlockShareRegion(updateLockOffset(), 1, f.handle);
}

bool sharesKeyFile(const UFCB* channel) {
    return channel->shareMode != SHAREMODE_NOSHR;
}

// Holds the update lock for a scope when the channel shares its key file.
class ScopedLock {
  public:
    ScopedLock(Isam& f, bool wanted) : f_(f), wanted_(wanted) {}
    int take(int callerId) {
        if (!wanted_) return 0;
        int rc = takeLock(f_, callerId);
        held_ = rc == 0;
        return rc;
    }
    ~ScopedLock() {
        if (held_) releaseLock(f_);
    }

  private:
    Isam& f_;
    bool wanted_;
    bool held_ = false;
};

// ---- reads --------------------------------------------------------------------

// The bytes of the channel's key value a search compares: at most the key.
int searchLength(const Isam& f, const UFCB* channel) {
    int length = channel->keyValueLength;
    return length < 0 ? 0 : length > f.keyLength ? f.keyLength : length;
}

// Positions by the request code; 4270 / 4272 when there is nothing.
int position(Isam& f, UFCB* channel, int code, Position* pos) {
    switch (code) {
        case FOP_KEY_REREAD:
            if (!hasPosition(f, *pos)) return 715;  // bad sequence for REREAD
            return 0;
        case FOP_KEY_PRIOR:
            if (!hasPosition(f, *pos)) return findLast(f, pos);
            return stepPrior(f, pos);
        case FOP_KEY_NEXT:
            return stepNext(f, pos);
        case FOP_KEY_LAST:
            return findLast(f, pos);
        case FOP_KEY_EQUAL:
        case FOP_KEY_GE: {
            int length = searchLength(f, channel);
            uint8_t probe[MAX_SLOT] = {};
            std::memcpy(probe + 1, channel->keyValue, size_t(length));
            if (length > 0) {
                int rc = transformSearchKey(f.file, probe + 1, length);
                if (rc) return rc;
            }
            Probe p{probe, length, false};
            int rc = findEntry(f, p, pos);
            if (rc) return rc == 4270 ? 4272 : rc;  // key not found
            if (code == FOP_KEY_EQUAL && compareProbe(f, p, pos->entry) != 0) return 4272;
            return 0;
        }
        default:
            return 719;  // invalid file action code
    }
}

// The key-only answer: the entry's key bytes and record number (file order).
void putKeyInBuffer(UFCB* channel, const Isam& f, const Position& pos) {
    if (!channel->ufbuffer || channel->ufbufferSize < 4) return;
    int room = channel->ufbufferSize - 4;
    uint8_t image[MAX_SLOT];
    std::memcpy(image, pos.entry + 1, size_t(f.keyLength));
    encodeFileOrder(f.file, recordOf(f, pos.entry), image + f.keyLength);
    int32_t length = f.keyLength + 4 < room ? f.keyLength + 4 : room;
    std::memcpy(channel->ufbuffer + 4, image, size_t(length));
    std::memcpy(channel->ufbuffer, &length, 4);
}

int readKeyed(Isam& f, UFCB* channel, int code, Position* pos) {
    bool shared = sharesKeyFile(channel);
    {
        ScopedLock lock(f, shared);
        int rc = lock.take(ISAM_LOCK_CALLER_READ);
        if (rc) return rc;
        rc = position(f, channel, code, pos);
        if (rc) return rc;
    }
    // The key the search was made with, for checking entries moved to after
    // a missing data record.
    uint8_t probe[MAX_SLOT] = {};
    int length = 0;
    if (code == FOP_KEY_EQUAL) {
        length = searchLength(f, channel);
        std::memcpy(probe + 1, pos->entry + 1, size_t(length));
    }
    bool backward = code == FOP_KEY_PRIOR || code == FOP_KEY_LAST;
    for (;;) {
        channel->currentRecord = recordOf(f, pos->entry);
        if (channel->keyOnly) {
            // The flag asks for one answer: it is used up here.
            channel->keyOnly = 0;
            putKeyInBuffer(channel, f, *pos);
            return 0;
        }
        int rc = readDataRecord(channel);
        if (rc != 57) return rc;  // record not found: the entry outlived its record
        ScopedLock lock(f, shared);
        rc = lock.take(ISAM_LOCK_CALLER_READ);
        if (rc) return rc;
        rc = backward ? stepPrior(f, pos) : stepNext(f, pos);
        if (rc) return rc;
        if (code == FOP_KEY_EQUAL && std::memcmp(probe + 1, pos->entry + 1, size_t(length)) != 0) return 4272;
    }
}

// Marks the entry whose gap holds a new overflow entry: the first live sorted
// entry at or after it (an equal live entry, which WRITE never makes, would
// only be marked needlessly) loses its gap bit. Appends in order inside one
// gap find the bound in the cache and neither read nor write.
int markGap(Isam& f, const uint8_t* entry) {
    IsamSamples* s = f.samples;
    if (s->haveLastAdded && compareEntries(f, entry, s->lastAdded) >= 0 &&
        (s->boundIsHigh || compareEntries(f, entry, s->bound) < 0))
        return 0;
    Probe p{entry, f.keyLength, true};
    int32_t lower, candidate;
    uint8_t sortedEntry[MAX_SLOT];
    int rc = lowerBound(f, p, &lower);
    if (rc) return rc;
    rc = nextLiveSorted(f, lower, &candidate, sortedEntry);
    if (rc) return rc;
    if (candidate <= f.sorted && gapClosed(sortedEntry[0])) {
        sortedEntry[0] = uint8_t(sortedEntry[0] & ~ISAM_STATUS_NO_GAP);
        rc = writeStatus(f, candidate, sortedEntry[0]);
        if (rc) return rc;
    }
    s->haveLastAdded = true;
    s->boundIsHigh = candidate > f.sorted;
    std::memcpy(s->lastAdded, entry, size_t(f.slot));
    std::memcpy(s->bound, sortedEntry, size_t(f.slot));
    return 0;
}

// The gap that will hold the entry is opened before the entry is written:
// an open gap only makes searches look at the overflow, so a crash between
// the two leaves no entry that a search cannot find.
int appendEntry(Isam& f, const uint8_t* keyRecord, uint32_t recordNumber) {
    int32_t entries = 0;
    int rc = countEntries(f, true, &entries);
    if (rc) return rc;
    if (entries == INT32_MAX) return 4123;
    uint8_t entry[MAX_SLOT];
    entry[0] = ISAM_STATUS_APPENDED;
    std::memcpy(entry + 1, keyRecord, size_t(f.keyLength));
    storeNative(entry + f.slot - 4, recordNumber);
    rc = markGap(f, entry);
    if (rc) return rc;
    rc = writeEntry(f, int64_t(entries) + 1, entry);
    if (rc) return rc;
    f.entries = entries + 1;
    f.file->recordCount = f.entries;
    f.file->endOfData = entryOffset(f, int64_t(f.entries) + 1);
    return 0;
}

// Recounts the entries from the file size into the header values.
int recount(Isam& f) {
    int32_t entries = 0;
    int rc = countEntries(f, true, &entries);
    if (rc) return rc;
    f.entries = entries;
    f.file->recordCount = entries;
    f.file->endOfData = entryOffset(f, int64_t(entries) + 1);
    return 0;
}

// Deletes one entry (key bytes and record number) without locking.
int deleteEntry(Isam& f, UFCB* channel, const uint8_t* keyBytes, uint32_t recordNumber) {
    uint8_t target[MAX_SLOT] = {};
    std::memcpy(target + 1, keyBytes, size_t(f.keyLength));
    storeNative(target + f.slot - 4, recordNumber);
    Position pos;
    bool found = false;
    // The channel's last keyed read names the entry when it is this one.
    int32_t remembered = channel->keyPosition;
    if (remembered >= 1 && remembered <= f.entries) {
        int rc = readEntry(f, remembered, pos.entry);
        if (rc) return rc;
        if (!isDeleted(pos.entry[0]) && compareEntries(f, pos.entry, target) == 0) {
            found = true;
            pos.entryNumber = remembered;
        }
    }
    if (!found) {
        Probe p{target, f.keyLength, true};
        int rc = findEntry(f, p, &pos);
        if (rc && rc != 4270) return rc;
        found = rc == 0 && compareEntries(f, pos.entry, target) == 0;
    }
    if (!found) return recount(f);
    uint8_t status = pos.entry[0];
    if (pos.entryNumber <= f.sorted && !gapClosed(status)) {
        // The open gap before the deleted entry now runs on to the next live
        // one; it is opened there first, so that no overflow entry of the gap
        // is ever hidden behind a closed one.
        int32_t next;
        uint8_t entry[MAX_SLOT];
        int rc = nextLiveSorted(f, pos.entryNumber + 1, &next, entry);
        if (rc) return rc;
        if (next <= f.sorted && gapClosed(entry[0])) {
            rc = writeStatus(f, next, uint8_t(entry[0] & ~ISAM_STATUS_NO_GAP));
            if (rc) return rc;
        }
    }
    int rc = writeStatus(f, pos.entryNumber, uint8_t(status | ISAM_STATUS_DELETED));
    if (rc) return rc;
    return recount(f);
}

}  // namespace

// ---- entry points ------------------------------------------------------------------

int isamOpen(DataFile* keyFile, int handle) {
    Isam f;
    int rc = describe(keyFile, handle, f);
    if (rc) return rc;
    auto* samples = new (std::nothrow) IsamSamples();
    if (!samples) return 9000;
    f.samples = samples;
    rc = buildSamples(f, samples);
    if (rc) {
        delete samples;
        return rc;
    }
    if (keyFile->indexWork && keyFile->freeIndexWork) keyFile->freeIndexWork(keyFile);
    keyFile->indexWork = samples;
    keyFile->freeIndexWork = freeSamples;
    return 0;
}

int isamRead(UFCB* channel, int code) {
    if (!channel || !channel->keyFile) return 4122;
    Isam f;
    int rc = begin(channel->keyFile, f);
    if (rc) return rc;
    rc = ensureCursor(channel, f);
    if (rc) return rc;
    Position pos;
    loadCursor(channel, f, &pos);
    rc = readKeyed(f, channel, code, &pos);
    if (rc) {
        // The cursor in uflastkey was not touched: the position stays.
        if ((code == FOP_KEY_EQUAL || code == FOP_KEY_GE) && rc == 4270) rc = 4272;
        return rc;
    }
    storeCursor(channel, f, pos);
    return 0;
}

int isamAddKey(UFCB* channel, const uint8_t* keyRecord, int /*flag*/) {
    if (!channel || !channel->keyFile || !keyRecord) return 4122;
    Isam f;
    int rc = begin(channel->keyFile, f);
    if (rc) return rc;
    return appendEntry(f, keyRecord, decodeFileOrder(f.file, keyRecord + f.keyLength));
}

int isamDeleteKey(int32_t recordNumber, int keyLength, UFCB* channel, const uint8_t* keyRecord) {
    if (!channel || !channel->keyFile || !keyRecord) return 4122;
    Isam f;
    int rc = begin(channel->keyFile, f);
    if (rc) return rc;
    if (keyLength != f.keyLength) return 4127;  // BTREE/ISAM related key conflict
    ScopedLock lock(f, sharesKeyFile(channel));
    rc = lock.take(ISAM_LOCK_CALLER_DELETE);
    if (rc) return rc;
    return deleteEntry(f, channel, keyRecord, uint32_t(recordNumber));
}

int isamRewriteKey(int32_t recordNumber, const uint8_t* oldKeyRecord, const uint8_t* newKeyRecord,
                   UFCB* channel) {
    if (!channel || !channel->keyFile || !oldKeyRecord || !newKeyRecord) return 4122;
    Isam f;
    int rc = begin(channel->keyFile, f);
    if (rc) return rc;
    // One hold over both steps, so that no other writer appends between
    // them. The new entry goes in before the old one goes out: a crash in
    // between leaves the record reachable by both keys, never by none.
    ScopedLock lock(f, sharesKeyFile(channel));
    rc = lock.take(ISAM_LOCK_CALLER_DELETE);
    if (rc) return rc;
    if (std::memcmp(oldKeyRecord, newKeyRecord, size_t(f.keyLength)) == 0) return 0;  // nothing moves
    rc = appendEntry(f, newKeyRecord, uint32_t(recordNumber));
    if (rc) return rc;
    testCrashPoint("rewrite-key-inserted");
    return deleteEntry(f, channel, oldKeyRecord, uint32_t(recordNumber));
}

int isamTakeUpdateLock(DataFile* keyFile, int callerId) {
    Isam f;
    int rc = begin(keyFile, f);
    if (rc) return rc;
    return takeLock(f, callerId);
}

void isamReleaseUpdateLock(DataFile* keyFile) {
    IsamSamples* s = keyFile ? samplesOf(keyFile) : nullptr;
    if (!s || s->updateLocks <= 0) return;
    if (--s->updateLocks == 0) unlockShareRegion(updateLockOffset(), 1, keyFile->handle);
}

#ifdef LM_TEST_HOOKS
void setIsamServicesForTest(const IsamServices* services) {
    s_services.readDataRecord =
        services && services->readDataRecord ? services->readDataRecord : readDataRecordDirect;
    s_services.transformKey = services && services->transformKey ? services->transformKey : transformKeyParts;
}
#endif
