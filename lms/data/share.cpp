// Share locks and file reservations.
#include "share.h"

#include "common.h"
#include "file_os.h"
#include "logger.h"
#include "names.h"
#include "qdfile.h"
#include "qdserver.h"
#include "process.h"
#include "text.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Caller numbers written to the lock-failure log line.
enum ShareCaller {
    CALLER_GUARD = 10044,
    CALLER_VERSION = 10045,
    CALLER_FOREIGN = 10046,
    CALLER_SLOT = 10047,
    CALLER_CONFLICT = 10048,
};

constexpr int64_t LOCKSET_SIZE = 216000;
constexpr int64_t TYPE_BLOCK_SIZE = 36000;
constexpr int64_t WSID_SLOT_SIZE = 36;
constexpr int SLOTS_PER_SESSION = 4;
constexpr int OPEN_GUARD_WAIT = 15;  // seconds
constexpr int64_t OTHER_VERSION_OFFSET = 0x3FFDA800;
constexpr int64_t OTHER_VERSION_LENGTH = 0x23800;
constexpr int64_t UPDATE_LOCK_DISTANCE = 3;    // below the lock base
constexpr int64_t UPDATE_WAITER_DISTANCE = 2;  // the waiter byte above the update lock

// The blocks a new open of each type tests: runs of consecutive type blocks
// (first type, number of types). A conflict between two types is symmetric.
struct TypeRun {
    int8_t first;
    int8_t types;
};
struct ConflictBlocks {
    int count;
    TypeRun runs[4];
};
constexpr ConflictBlocks CONFLICT_BLOCKS[QDS_NUMOFTYPES] = {
    {1, {{0, 5}}},                          // NOSHR: types 0-4
    {3, {{0, 1}, {2, 1}, {4, 1}}},          // INSHRI: 0, 2, 4
    {4, {{1, 1}, {0, 1}, {2, 1}, {4, 1}}},  // OUTSHRI: 1, 0, 2, 4
    {1, {{0, 1}}},                          // INSHR: 0
    {1, {{0, 3}}},                          // OUTSHR: 0, 1, 2
    {0, {}},                                // ODBC: none
};

// Placeholder file: "RESERVE\n", the byte 1 and six zero bytes.
constexpr uint8_t PLACEHOLDER[RESERVE_PLACEHOLDER_SIZE] = {'R', 'E', 'S', 'E', 'R', 'V', 'E', '\n', 1, 0, 0, 0, 0, 0, 0};
constexpr int PLACEHOLDER_SIGNATURE = 9;  // the bytes that identify one

std::array<ReservationEntry, RESERVE_TABLE_SIZE> s_reservations{};
std::array<ReservationOpen*, RESERVE_TABLE_SIZE> s_reservationOpens{};  // by open handle
char s_lastLockErrorFile[LM_MAX_PATH];
char s_errorFileName[LM_MAX_PATH];

void copyName(char* target, const char* name) {
    std::snprintf(target, LM_MAX_PATH, "%s", name ? name : "");
}

// A failure of acquireShareLock: in the last-error slot and, with OPTION 17,
// on the status line.
int shareFailure(int error) {
    setLmError(error);
    return reportSystemError(error);
}

int64_t lockSetStart(int set) {
    return shareLockBase() + LOCKSET_SIZE * set;
}

// Fails an open: detaches it from a reservation, closes it and leaves the
// error in the last-error slot.
int failOpen(int handle, int error) {
    releaseReservationHandle(handle);
    qdCloseFile(handle);
    setLmError(error);
    return -1;
}

// Step of a first open: a runtime of another locking scheme holds its range.
int checkOtherVersion(int handle) {
    if (lockShareRegion(OTHER_VERSION_OFFSET, OTHER_VERSION_LENGTH, handle, 0, CALLER_VERSION) != 0) return 4149;
    unlockShareRegion(OTHER_VERSION_OFFSET, OTHER_VERSION_LENGTH, handle);
    return 0;
}

// The share modes under which no other process may open the file to write.
bool refusesOtherWriters(int type) {
    return type == SHAREMODE_NOSHR || type == SHAREMODE_INSHRI || type == SHAREMODE_OUTSHRI;
}

int conflictTest(int handle, int type) {
    const ConflictBlocks& blocks = CONFLICT_BLOCKS[type];
    int64_t setStart = lockSetStart(g_lockOffset);
    for (int i = 0; i < blocks.count; ++i) {
        int64_t start = setStart + TYPE_BLOCK_SIZE * blocks.runs[i].first;
        int64_t length = TYPE_BLOCK_SIZE * blocks.runs[i].types;
        if (lockShareRegion(start, length, handle, 0, CALLER_CONFLICT) != 0) return 4148;
        unlockShareRegion(start, length, handle);
    }
    return 0;
}

int takeSlot(int handle, int type, int64_t* slot) {
    int64_t first = shareLockOffset(type, getAssignedWsid(), getAssignedSession());
    for (int i = 0; i < SLOTS_PER_SESSION; ++i) {
        if (lockShareRegion(first + i, 1, handle, 0, CALLER_SLOT) == 0) {
            *slot = first + i;
            return 0;
        }
    }
    return 4147;
}

ReservationEntry* entryOf(const char* name) {
    int index = findReservation(name);
    return index < 0 ? nullptr : &s_reservations[index];
}

void freeEntry(ReservationEntry& entry) {
    delete[] entry.fileName;
    entry = ReservationEntry{};
}

// Closes a reservation's handle; a placeholder is deleted while its lock is
// still held, so that no other session can take it for a reserved name.
void dropReservation(ReservationEntry& entry) {
    if (entry.state == RESERVATION_PLACEHOLDER) qdDeleteFile(entry.fileName);
    qdCloseFile(entry.handle);
    freeEntry(entry);
}

// Gives up a handle that reserveFileName opened; a file it created goes too.
int abandonReservation(int handle, const char* name, bool created, int error) {
    if (created) qdDeleteFile(name);
    qdCloseFile(handle);
    setLmError(error);
    return error;
}

// Opening an existing file (step 2 and 3 of openSharedFile).
int openExisting(int handle, int createMode, const char* name, int shareType) {
    int regular = qdIsRegularHandle(handle);
    if (regular < 0) return failOpen(handle, getLmError());
    if (regular == 0) return createMode == OFW_NEW ? failOpen(handle, 4150) : handle;
    bool reserved = findReservation(name) >= 0;
    int64_t slot = 0;
    if (int e = acquireShareLock(handle, &slot, shareType)) {
        if (!reserved) return failOpen(handle, e);
        if (int refused = attachToReservation(name, handle, shareType, createMode)) return failOpen(handle, refused);
    }
    int mode = createMode;
    if (isReservePlaceholder(handle)) {
        if (mode == OFW_EXISTING) {
            // A placeholder nobody reserves is left over from a session that
            // ended without releasing it: it stands for a missing file.
            if (!reserved) qdDeleteFile(name);
            return failOpen(handle, 4152);
        }
        mode = OFW_REPLACE;
    }
    switch (mode) {
        case OFW_NEW:
            return failOpen(handle, 4150);
        case OFW_REPLACE:
        case OFW_TRUNCATE:
            if (!reserved) {
                // Nobody else may have the file open while it is emptied.
                if (int e = acquireShareLock(handle, &slot, SHAREMODE_NOSHR)) return failOpen(handle, e);
                if (qdTruncateFile(handle) != 0) return failOpen(handle, getLmError());
                if (int e = acquireShareLock(handle, &slot, shareType)) return failOpen(handle, e);
            } else if (qdTruncateFile(handle) != 0) {
                return failOpen(handle, getLmError());
            }
            return handle;
        default:
            return handle;
    }
}

bool createsFile(int createMode) {
    return createMode == OFW_NEW || createMode == OFW_REPLACE || createMode == OFW_USE;
}

}  // namespace

const ReservationEntry& reservationEntry(int index) {
    lmassert(0 <= index && index < RESERVE_TABLE_SIZE);
    return s_reservations[(0 <= index && index < RESERVE_TABLE_SIZE) ? index : 0];
}

// ---------------------------------------------------------------------------
// Lock map

int lockShareRegion(int64_t offset, int64_t length, int handle, int waitSeconds, int caller) {
    int64_t at = offset + shareRegionHighWord();
    // A wait for the update lock is announced, as lockUpdateRegion's is: the
    // lock may be kept by another runtime that gives it up when asked so.
    int rc = offset == shareLockBase() - UPDATE_LOCK_DISTANCE && length == 1
                 ? qdLockFileAnnounced(handle, at, 1, waitSeconds, caller, at + UPDATE_WAITER_DISTANCE)
                 : qdLockFile(handle, at, length, waitSeconds, caller);
    if (rc != 0) {
        setLmError(61);  // time out on locked record
        return 61;
    }
    return 0;
}

int unlockShareRegion(int64_t offset, int64_t length, int handle) {
    return qdUnlockFile(handle, offset + shareRegionHighWord(), length);
}

int lockUpdateRegion(int handle, int waitSeconds, int caller) {
    int64_t at = shareLockBase() - UPDATE_LOCK_DISTANCE + shareRegionHighWord();
    if (qdLockFileKept(handle, at, 1, waitSeconds, caller, at + UPDATE_WAITER_DISTANCE) != 0) {
        setLmError(61);  // time out on locked record
        return 61;
    }
    return 0;
}

int unlockUpdateRegion(int handle) {
    return qdUnlockFileKept(handle, shareLockBase() - UPDATE_LOCK_DISTANCE + shareRegionHighWord(), 1);
}

int64_t recordLockPosition(int64_t recnum) {
    lmassert(recnum >= 0);
    if (g_largeFileMode == 4) return (int64_t{0x41000000} << 32) + recnum;
    return shareLockBase() - recnum - 4;
}

bool shareTypesConflict(int a, int b) {
    if (a < 0 || a >= QDS_NUMOFTYPES || b < 0 || b >= QDS_NUMOFTYPES) return false;
    const ConflictBlocks& blocks = CONFLICT_BLOCKS[a];
    for (int i = 0; i < blocks.count; ++i)
        if (blocks.runs[i].first <= b && b < blocks.runs[i].first + blocks.runs[i].types) return true;
    return false;
}

int acquireShareLock(int handle, int64_t* slot, int type) {
    lmassert(0 <= type && type < QDS_NUMOFTYPES);
    if (type < 0 || type >= QDS_NUMOFTYPES) return shareFailure(4148);
    // Without a session in qdserver.dat there is no lock set to place the
    // locks in: opens would not see each other.
    if (getAssignedWsid() < 0 || getAssignedSession() < 1 || g_lockOffset < 0 || g_lockOffset >= QDS_NUMOFREGIONS)
        return shareFailure(10017);
    int64_t guard = shareLockBase() - 2;
    if (qdLockFile(handle, guard + shareRegionHighWord(), 1, OPEN_GUARD_WAIT, CALLER_GUARD) != 0)
        return shareFailure(4146);
    int64_t former = *slot;
    int rc = 0;
    if (former) {
        unlockShareRegion(former, 1, handle);
    } else {
        rc = checkOtherVersion(handle);
        if (rc == 0) rc = checkForeignLockSets(0, handle, g_lockOffset);
        if (rc == 0) rc = checkForeignLockSets(g_lockOffset + 1, handle, QDS_NUMOFREGIONS);
    }
    if (rc == 0) rc = conflictTest(handle, type);
    if (rc == 0) rc = takeSlot(handle, type, slot);
    if (rc != 0 && former) lockShareRegion(former, 1, handle, 0, CALLER_SLOT);
    // While the share lock refuses every other writer, what this process
    // read of the file stays what the file holds.
    if (rc == 0) qdSetFileCaching(handle, refusesOtherWriters(type));
    unlockShareRegion(guard, 1, handle);
    return rc ? shareFailure(rc) : 0;
}

int checkForeignLockSets(int firstSet, int handle, int endSet) {
    if (firstSet >= endSet) return 0;
    int64_t start = lockSetStart(firstSet);
    int64_t length = LOCKSET_SIZE * (endSet - firstSet);
    if (lockShareRegion(start, length, handle, 0, CALLER_FOREIGN) == 0) {
        unlockShareRegion(start, length, handle);
        return 0;
    }
    checkQdServerIdentity("a test to see why a 4175 error condition (multiple qdserver.dat files detected) occurred");
    std::vector<uint8_t> sets(static_cast<size_t>(endSet - firstSet));
    int held = countLockedSlots(sets.data(), endSet - firstSet, handle, start, LOCKSET_SIZE);
    if (held == 0) return 0;
    if (held > 1) {
        logMessage(0, "More than two qdserver.dat files detected.");
        return 4175;
    }
    if (held == 1) {
        int set = 0;
        while (!sets[set]) ++set;
        int64_t setStart = lockSetStart(firstSet + set);
        uint8_t types[QDS_NUMOFTYPES];
        int typesHeld = countLockedSlots(types, QDS_NUMOFTYPES, handle, setStart, TYPE_BLOCK_SIZE);
        if (typesHeld == 0) return 0;
        std::vector<uint8_t> wsids(QDS_WSID_COUNT);
        for (int type = 0; typesHeld > 0 && type < QDS_NUMOFTYPES; ++type) {
            if (!types[type]) continue;
            int64_t block = setStart + TYPE_BLOCK_SIZE * type;
            if (countLockedSlots(wsids.data(), QDS_WSID_COUNT, handle, block, WSID_SLOT_SIZE) <= 0) continue;
            int wsid = 0;
            while (!wsids[wsid]) ++wsid;
            logMessage(0,
                       "Multiple qdserver.dat files were detected.  One of the users on the alternate qdserver.dat "
                       "file has WSID %i",
                       wsid);
            return 4175;
        }
    }
    logMessage(0,
               "Multiple qdserver.dat files were detected, but searching for specific WSID's in use on the "
               "alternate qdserver.dat file failed.");
    return 4175;
}

// ---------------------------------------------------------------------------
// Opens

int openSharedFile(int createMode, const char* name, char* resolvedName, int access, int shareType) {
    if (createMode != OFW_TEMPORARY) {
        int handle = qdOpenFile(name, resolvedName, access, OFW_EXISTING);
        if (handle > 0) return openExisting(handle, createMode, name, shareType);
        int error = getLmError();
        if (error != 4152 || !createsFile(createMode)) {
            setLmError(error);
            return -1;
        }
    }
    int handle = qdOpenFile(name, resolvedName, access, createMode);
    if (handle <= 0) return -1;
    if (qdIsRegularHandle(handle) == 1) {
        int64_t slot = 0;
        if (int e = acquireShareLock(handle, &slot, shareType)) return failOpen(handle, e);
    }
    return handle;
}

int closeSharedFile(int handle) {
    releaseReservationHandle(handle);
    return qdCloseFile(handle);
}

// ---------------------------------------------------------------------------
// Reservations

int findReservation(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < RESERVE_TABLE_SIZE; ++i)
        if (s_reservations[i].fileName && equalsNoCase(s_reservations[i].fileName, name)) return i;
    return -1;
}

int getReservationState(const char* name) {
    const ReservationEntry* entry = entryOf(name);
    return entry ? entry->state : 0;
}

int reserveFileName(const char* name) {
    if (findReservation(name) >= 0) return RESERVE_ALREADY_HELD;
    if (std::strlen(name) >= static_cast<size_t>(LM_MAX_PATH)) {
        setLmError(4129);  // file name is too long
        return 4129;
    }
    int state = RESERVATION_EXISTING;
    int handle = qdOpenFile(name, nullptr, 2, OFW_EXISTING);
    if (handle > 0) {
        if (qdIsRegularHandle(handle) == 1) {
            int64_t slot = 0;
            if (int e = acquireShareLock(handle, &slot, SHAREMODE_NOSHR))
                return abandonReservation(handle, name, false, e);
            if (isReservePlaceholder(handle)) {
                // Left by a session that ended without releasing it.
                qdDeleteFile(name);
                qdCloseFile(handle);
                handle = -1;
            }
        }
    } else if (int error = getLmError(); error != 4152) {
        setLmError(error);
        return error;
    }
    if (handle <= 0) {
        handle = qdOpenFile(name, nullptr, 2, OFW_NEW);
        if (handle <= 0) return getLmError();
        int64_t slot = 0;
        if (int e = acquireShareLock(handle, &slot, SHAREMODE_NOSHR)) return abandonReservation(handle, name, true, e);
        if (int e = writeReservePlaceholder(handle)) return abandonReservation(handle, name, true, e);
        state = RESERVATION_PLACEHOLDER;
    }
    bool created = state == RESERVATION_PLACEHOLDER;
    if (handle >= RESERVE_TABLE_SIZE) return abandonReservation(handle, name, created, 4174);
    size_t length = std::strlen(name);
    char* copy = new (std::nothrow) char[length + 1];
    if (!copy) return abandonReservation(handle, name, created, 9000);
    std::memcpy(copy, name, length + 1);
    ReservationEntry& entry = s_reservations[handle];
    lmassert(entry.fileName == nullptr);
    delete[] entry.fileName;
    entry = ReservationEntry{copy, state, handle, nullptr};
    return 0;
}

int releaseReservation(const char* name) {
    ReservationEntry* entry = entryOf(name);
    if (!entry) return 0;
    if (entry->opens) {
        setLmError(4148);  // file sharing violation
        return 4148;
    }
    dropReservation(*entry);
    return 0;
}

void releaseAllReservations() {
    for (ReservationEntry& entry : s_reservations) {
        if (!entry.fileName) continue;
        if (entry.opens)
            setLmError(4148);
        else
            dropReservation(entry);
    }
}

void releaseReservePlaceholders() {
    for (ReservationEntry& entry : s_reservations)
        if (entry.fileName && entry.state == RESERVATION_PLACEHOLDER && !entry.opens) dropReservation(entry);
}

void releaseReservationHandle(int handle) {
    if (handle < 0 || handle >= RESERVE_TABLE_SIZE || !s_reservationOpens[handle]) return;
    ReservationOpen* open = s_reservationOpens[handle];
    if (open->next) open->next->previous = open->previous;
    if (open->previous) {
        open->previous->next = open->next;
    } else {
        for (ReservationEntry& entry : s_reservations)
            if (entry.opens == open) entry.opens = open->next;
    }
    s_reservationOpens[handle] = nullptr;
    delete open;
}

int attachToReservation(const char* name, int handle, int type, int createMode) {
    ReservationEntry* entry = entryOf(name);
    if (!entry) return 4148;  // the share lock that failed was not the session's own
    if (handle < 0 || handle >= RESERVE_TABLE_SIZE) return 4174;
    if (entry->state == RESERVATION_PLACEHOLDER && createMode == OFW_EXISTING) return 4152;
    for (ReservationOpen* open = entry->opens; open; open = open->next)
        if (shareTypesConflict(open->shareType, type)) return 4148;
    releaseReservationHandle(handle);
    ReservationOpen* open = new (std::nothrow) ReservationOpen{type, handle, nullptr, entry->opens};
    if (!open) return 9000;
    if (entry->opens) entry->opens->previous = open;
    entry->opens = open;
    s_reservationOpens[handle] = open;
    entry->state = RESERVATION_EXISTING;
    return 0;
}

void setReservationState(int index, int state) {
    lmassert(0 <= index && index < RESERVE_TABLE_SIZE);
    if (index < 0 || index >= RESERVE_TABLE_SIZE || !s_reservations[index].fileName) return;
    s_reservations[index].state = state;
}

bool isReservePlaceholder(int handle) {
    if (qdIsRegularHandle(handle) != 1) return false;
    uint8_t bytes[RESERVE_PLACEHOLDER_SIZE];
    if (qdRewindFile(handle) != 0) return false;
    int got = qdReadFile(handle, bytes, RESERVE_PLACEHOLDER_SIZE);
    qdRewindFile(handle);
    return got >= PLACEHOLDER_SIGNATURE && std::memcmp(bytes, PLACEHOLDER, PLACEHOLDER_SIGNATURE) == 0;
}

int writeReservePlaceholder(int handle) {
    if (qdRewindFile(handle) != 0) return getLmError();
    if (qdWriteFile(handle, PLACEHOLDER, RESERVE_PLACEHOLDER_SIZE) != RESERVE_PLACEHOLDER_SIZE) return getLmError();
    return 0;
}

// ---------------------------------------------------------------------------
// Names kept for messages

const char* lastLockErrorFile() {
    return s_lastLockErrorFile;
}

void setLastLockErrorFile(const char* name) {
    copyName(s_lastLockErrorFile, name);
}

const char* errorFileName() {
    return s_errorFileName;
}

void setErrorFileName(const char* name) {
    copyName(s_errorFileName, name);
}

void bindShareCommands() {
    g_services.releaseAllReservations = releaseAllReservations;
    g_services.releaseReservePlaceholder = releaseReservePlaceholders;
}
