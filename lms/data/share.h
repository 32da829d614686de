// Share locks and file reservations: how runtime processes that work on the
// same data files keep out of each other's way without exchanging messages.
//
// Every rule between processes is a byte-range lock on the data file itself,
// far beyond any real data (B = lock base of the large-file mode, L = the lock
// set g_lockOffset, w = WSID, s = session 1-9, t = share type):
//   share slot (L,t,w,s)   B + 216000 L + 36000 t + 36 w + 4 s - 4   4 slots of 1 byte
//   block of type t in L   B + 216000 L + 36000 t                    36000
//   lock set L             B + 216000 L                              216000
//   update-lock waiters    B - 1                                     1
//   open guard             B - 2                                     1
//   update lock            B - 3                                     1
//   record lock n          B - n - 4 (mode 4: 0x41000000'n)          1
//   other-version range    0x3FFDA800                                0x23800
// Every range but the record locks carries the mode-4 high word
// (shareRegionHighWord).
//
// Invariants (only the interpreter thread uses this module):
//  1. An open of a regular file holds exactly one share slot of its type for
//     the life of its handle (acquireShareLock; the slot is released with the
//     handle by closeSharedFile or re-typed by acquireShareLock).
//  2. The decision of an open is serialised between processes by the open
//     guard, which acquireShareLock holds only for the decision and releases
//     on every outcome.
//  3. A new open is refused when any open of a conflicting type exists in any
//     process; opens in one process conflict too, because each handle holds
//     its own locks and the file layer refuses overlaps between handles.
//  4. A reservation holds a NOSHR slot through its own handle (an index of
//     the RESERVE table) until releaseReservation; while it lives, the
//     session's own opens of the name are admitted by attachToReservation
//     and linked to the entry, and releaseReservation refuses (4148) while
//     any is linked.
//  5. A reservation of a missing name keeps a 15-byte placeholder file
//     (state 2) that releaseReservation deletes; an unreserved placeholder is
//     treated as a missing file.
#pragma once

#include <cstdint>

constexpr int SHAREMODE_NOSHR = 0;    // exclusive
constexpr int SHAREMODE_INSHRI = 1;   // input, others may only read
constexpr int SHAREMODE_OUTSHRI = 2;  // output, others may only read
constexpr int SHAREMODE_INSHR = 3;    // input, fully shared
constexpr int SHAREMODE_OUTSHR = 4;   // output, fully shared
constexpr int SHAREMODE_ODBC = 5;     // no sharing test at all

constexpr int RESERVE_TABLE_SIZE = 500;      // indexed by the reservation's own handle
constexpr int RESERVATION_EXISTING = 1;      // reserved existing file
constexpr int RESERVATION_PLACEHOLDER = 2;   // reserved through a placeholder file
constexpr int RESERVE_ALREADY_HELD = -9999;  // reserveFileName: this session holds it already
constexpr int RESERVE_PLACEHOLDER_SIZE = 15;

// One open of a reserved name admitted by attachToReservation.
struct ReservationOpen {
    int shareType;
    int handle;
    ReservationOpen* previous;
    ReservationOpen* next;
};

struct ReservationEntry {
    char* fileName;  // null when the entry is free; compared without regard to case
    int state;       // RESERVATION_EXISTING or RESERVATION_PLACEHOLDER
    int handle;      // the reservation's own handle (its index)
    ReservationOpen* opens;  // attached opens, newest first
};
// Entry i of the RESERVE table (0 <= i < RESERVE_TABLE_SIZE).
const ReservationEntry& reservationEntry(int index);

// --- Lock map -------------------------------------------------------------------

// qdLockFile / qdUnlockFile with the mode-4 high word added: 0 or 61.
int lockShareRegion(int64_t offset, int64_t length, int handle, int waitSeconds, int caller);
int unlockShareRegion(int64_t offset, int64_t length, int handle);
// The update lock of a data or key file, kept held between its uses while no
// other runtime waits for it: a runtime waiting for it read-locks the
// update-lock waiter byte meanwhile, and the holder then gives it up (see
// qdLockFileKept). lockShareRegion announces its waits for the update lock
// the same way. 0 or 61.
int lockUpdateRegion(int handle, int waitSeconds, int caller);
int unlockUpdateRegion(int handle);
// The offset of the lock of record n (n >= 0).
int64_t recordLockPosition(int64_t recnum);
// Whether an open of type a and an open of type b exclude each other.
bool shareTypesConflict(int a, int b);

// Takes (slot 0: first open of the handle) or changes the share lock of one
// open. *slot receives the low offset of the byte held. 0 or 4146, 4147,
// 4148, 4149, 4175; 10017 when this process holds no workstation id (no
// qdserver.dat session, so no lock set).
int acquireShareLock(int handle, int64_t* slot, int type);
// Diagnoses sets first..end-1 held by processes of another qdserver.dat:
// 0 or 4175 (the log names one of their WSIDs).
int checkForeignLockSets(int firstSet, int handle, int endSet);

// --- Opens ----------------------------------------------------------------------

// Opens a name with create mode 0-5 (as qdOpenFile), access and share type:
// takes its share lock, admits the session's own opens of a reserved name,
// treats RESERVE placeholders as missing files. A handle, or -1 with the
// error in the last-error slot.
int openSharedFile(int createMode, const char* name, char* resolvedName, int access, int shareType);
// Detaches the handle from a reservation and closes it (its locks go with
// it). 0 or -1.
int closeSharedFile(int handle);

// --- Reservations ---------------------------------------------------------------

// Reserves a name for this session: 0, RESERVE_ALREADY_HELD, or an error
// number (the lock error, 4129, 4174, 9000, a file error).
int reserveFileName(const char* name);
// Gives a reservation up: 0 (also when the name is not reserved) or 4148
// while opens are attached.
int releaseReservation(const char* name);
// Releases every reservation without attached opens (the others stay and
// 4148 is left in the last-error slot).
void releaseAllReservations();
// Releases the reservations still held through a placeholder file: each
// placeholder is deleted and its handle closed (the first clean-up step at
// exit, so that no empty placeholder outlives the session).
void releaseReservePlaceholders();
// Detaches a handle's open from its reservation, if any.
void releaseReservationHandle(int handle);
// Admits an open of the session's reserved name: 0, 4152 (placeholder opened
// as existing), 4148 (type conflicts with an attached open), 4174, 9000.
int attachToReservation(const char* name, int handle, int type, int createMode);
// 0 not reserved, 1 existing file, 2 placeholder.
int getReservationState(const char* name);
// The index of a reserved name, -1 when it is not reserved.
int findReservation(const char* name);
// Sets the state of reserved entry index (RESERVATION_EXISTING or
// RESERVATION_PLACEHOLDER), as a delete that cut the file down to a
// placeholder leaves it.
void setReservationState(int index, int state);
// True when a regular handle's file begins with a placeholder header.
bool isReservePlaceholder(int handle);
// Writes the 15-byte placeholder at the start of the file: 0 or an error.
int writeReservePlaceholder(int handle);

// --- Names kept for messages ----------------------------------------------------

// The QD name of the file of the last record-lock time-out (61) or sharing
// conflict (4148), empty when none.
const char* lastLockErrorFile();
void setLastLockErrorFile(const char* name);
// The name of the file of the last failed PROTECT or file command, for its
// error message.
const char* errorFileName();
void setErrorFileName(const char* name);

// Binds the reservation clean-up into the runtime's services (the PROTECT
// command is the file commands', filecmd.h).
void bindShareCommands();
