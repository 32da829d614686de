// The shared control file qdserver.dat: workstation ids, sessions, user
// records and the lock set that places every share lock.
//
// qdserver.dat (integers little-endian):
//   offset            length  field
//   0                 4       lock-mode code (int32): 2, 4, 5, 6 for large-file mode 1-4
//   4                 20      unused, blanks when created
//   24                1000    wsidUsed: one byte per WSID 0-999, "X" assigned, blank free
//   1024 + 64 * WSID  64      user record of that WSID (login name, zero-terminated)
// The created file is 65024 bytes long.
//
// Byte ranges locked in qdserver.dat (never written; far beyond its end):
//   progress byte         0x30000000                         1     one assignment or release
//   header                0                                  1024  header read-modify-write
//   session byte (L,w,s)  0x30000000 + 9000 L + 9 w + s      1     life of the session
//   WSID block (L,w)      0x30000001 + 9000 L + 9 w          9     liveness probe of a WSID
//   lock set L            0x30000001 + 9000 L                9000  probed to find the set in use
//   whole file            0                                  0x300DBBA1  first-user test
//
// Invariants:
//  1. A session is alive exactly while its process holds its session byte;
//     nothing about liveness is written to the file.
//  2. The header is changed only under the progress byte and the header lock
//     (assignWorkstationId, releaseWorkstationId).
//  3. The file is emptied and rewritten only under the whole-file lock, which
//     no process can take while any session, assignment or release lives
//     (assignWorkstationId, first-user step). It is rewritten in place, so
//     every process always works on the same file.
//  4. g_lockOffset is chosen once per assignment and fixed until release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int QDS_NUMOFTYPES = 6;
constexpr int QDS_NUMOFREGIONS = 100;
constexpr int QDS_WSID_COUNT = 1000;
constexpr int QDS_HEADER_SIZE = 1024;
constexpr int QDS_RECORD_SIZE = 64;
constexpr int QDS_FILE_SIZE = QDS_HEADER_SIZE + QDS_WSID_COUNT * QDS_RECORD_SIZE;  // 65024

constexpr int64_t QDS_PROGRESS_OFFSET = 0x30000000;
constexpr int64_t QDS_LOCKSET_BASE = 0x30000001;
constexpr int64_t QDS_LOCKSET_SIZE = 9000;
constexpr int64_t QDS_WHOLE_FILE_LENGTH = 0x300DBBA1;

// Large-file mode from OPTION 33 ("30" 1, "31" 2, "32" 3, "64" 4; default 2).
// It selects the lock-mode code of qdserver.dat and the share-lock base.
extern int g_largeFileMode;
int lockModeCode(int largeFileMode);  // 2, 4, 5, 6; 0 for an unknown mode
int64_t shareLockBase();              // 0x3E000000, 0x7E000000, 0xFE000000, 0x7E000000
// Record locking mode of OPTION 33: 1 gives lock base 0x3E000000, 2 and 4
// 0x7E000000, 3 0xFE000000. 0, or 1 for any other mode (nothing changes).
int setLockingMode(int mode);
// The high 32 bits of every share-lock region (mode 4), as a 64-bit offset
// to add; 0 in other modes and while the qdserver.dat probe suppresses it.
int64_t shareRegionHighWord();

// Per-process state.
extern int g_qdsFD;                 // handle of the open qdserver.dat, -1 while closed
extern int g_lockOffset;            // lock set 0-99, -1 until chosen
extern std::string g_qdServerPath;  // QDSERVER/LMSERVER folder (a QD name); empty: executable folder

// QDSERVER/LMSERVER statement: replaces the folder. 0 or 4129.
int setQdServerPath(const char* path);
// Drops the folder and the name derived from it.
void freeQdServerPaths();

struct QdServerUserRecord {
    char text[QDS_RECORD_SIZE];  // zero-terminated unless the name fills all 64 bytes
};

// What start-up asks for.
struct WsidRequest {
    int wsid = 1;              // requested WSID (negative: 1)
    int step = 1;              // search step; 0 tries only the requested WSID
    uint32_t sessionMask = 0;  // bit s: session s not to use
    bool multipleSessions = false;
    bool unique = false;         // WSID=UNIQUE: never share a WSID with the same login name
    const char* loginName = "";  // LOGIN_NAME, at most 79 characters
};

// Assigns a WSID and a session. Returns 0, or 10013-10020 / 4179 with an
// explanation in message. assignedWsid: -1 first, the WSID on success, the
// earlier WSID when one was already assigned. The session's user record is
// written with the login name before other processes can see the WSID.
int assignWorkstationId(std::string& message, const WsidRequest& request, int* assignedWsid);
// Gives up the session and closes the file; always -1.
int releaseWorkstationId();

int getAssignedWsid();     // -1 while none is assigned
int getAssignedSession();  // 1-9, -1 while none
// WSIDs marked in use when this process's assignment finished (itself included).
int getStationsRegistered();
// The QD name of qdserver.dat once located (empty before).
const std::string& getQdServerName();

// 64 bytes at 1024 + 64 * WSID; 0 or 10015.
int readWsidUserRecord(int wsid, QdServerUserRecord* record);
// Stores a login name (a leading "ODBC\" becomes "ODBC-"); 0 or 10015.
int writeWsidUserRecord(int wsid, const char* text);

struct NetworkUser {
    int wsid;
    QdServerUserRecord record;
};
// Every WSID marked in use that still has a live session, in WSID order.
// 0 or an error number.
int listNetworkUsers(std::vector<NetworkUser>& list);

// Verifies that the open qdserver.dat is still the file at its path; any
// difference ends the process through the fatal-error path.
void checkQdServerIdentity(const char* occasion);

// Share-lock slot of (type, WSID, session) in a data file, low 32 bits:
// base + 216000 * lock set + 36000 * type + 36 * WSID + 4 * session - 4.
int64_t shareLockOffset(int type, int wsid, int session);
// Which of count equal slots from start are held by others (or by this
// process through another lock). probeLockedSlots marks held slots and
// returns 1 when any range was held, 0 when none, -1 on failure.
// countLockedSlots zeroes the marks (or uses its own) and returns how many
// slots are marked, or -1. The mode-4 high word is added to every offset.
int probeLockedSlots(int handle, int64_t start, int first, int count, int64_t slotSize, uint8_t* marks);
int countLockedSlots(uint8_t* marks, int count, int handle, int64_t start, int64_t slotSize);
