// The shared control file qdserver.dat and workstation ids.
#include "qdserver.h"

#include "bytes.h"
#include "common.h"
#include "file_os.h"
#include "logger.h"
#include "names.h"
#include "qdfile.h"
#include "settings.h"
#include "text.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <unistd.h>

int g_largeFileMode = 2;
int g_qdsFD = -1;
int g_lockOffset = -1;
std::string g_qdServerPath;

namespace {

// Caller numbers written to the lock-failure log line.
enum LockCaller {
    CALLER_FIRST_USER = 10001,
    CALLER_PROGRESS = 10002,
    CALLER_HEADER = 10003,
    CALLER_WSID_BLOCK = 10004,
    CALLER_SESSION = 10005,
    CALLER_PROBE = 10006,
};

// The progress byte and the header lock serialise short critical sections
// between processes that start together: they are retried often within the
// same overall wait, so that a burst of start-ups does not run out of tries.
constexpr int QDS_TRIES_PER_SECOND = 20;
constexpr int QDS_PROGRESS_WAIT = 3;  // seconds, assignment
constexpr int QDS_LONG_WAIT = 20;     // seconds, header and release

constexpr int WSIDUSED_OFFSET = 24;
constexpr char WSID_MARK = 'X';

bool s_assigned = false;
int s_wsid = 0;  // 0 until assigned, -1 after release
int s_session = -1;
int64_t s_sessionByte = -1;  // offset of the held session byte
int s_stationsRegistered = 0;
bool s_suppressHighWord = false;
std::string s_qdServerName;  // QD name of qdserver.dat
std::string s_qdServerOsPath;

using Header = std::array<uint8_t, QDS_HEADER_SIZE>;

int32_t headerModeCode(const Header& header) {
    return static_cast<int32_t>(readLittleEndian32(header.data()));
}

void newHeader(Header& header) {
    header.fill(' ');
    uint32_t code = static_cast<uint32_t>(lockModeCode(g_largeFileMode));
    for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(code >> (8 * i));
}

bool isMarked(const Header& header, int wsid) {
    return header[WSIDUSED_OFFSET + wsid] == WSID_MARK;
}
void setMark(Header& header, int wsid, bool used) {
    header[WSIDUSED_OFFSET + wsid] = used ? WSID_MARK : ' ';
}

int64_t sessionByteOffset(int lockSet, int wsid, int session) {
    return QDS_PROGRESS_OFFSET + QDS_LOCKSET_SIZE * lockSet + 9 * wsid + session;
}
int64_t wsidBlockOffset(int lockSet, int wsid) {
    return QDS_LOCKSET_BASE + QDS_LOCKSET_SIZE * lockSet + 9 * wsid;
}

int lockNoWait(int64_t offset, int64_t length, int caller) {
    return qdLockFile(g_qdsFD, offset, length, 0, caller);
}
int lockWaiting(int64_t offset, int64_t length, int seconds, int caller) {
    return qdLockFileTries(g_qdsFD, offset, length, seconds, caller, QDS_TRIES_PER_SECOND);
}
void unlockRange(int64_t offset, int64_t length) {
    qdUnlockFile(g_qdsFD, offset, length);
}

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
    char text[1200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out += text;
}

// Reads the header; 0, 10015 (short or failed read) or 10016 (other mode).
int readHeader(Header& header) {
    if (qdSeekFile(g_qdsFD, 0, LM_SEEK_SET) != 0) return 10015;
    if (qdReadFile(g_qdsFD, header.data(), QDS_HEADER_SIZE) != QDS_HEADER_SIZE) return 10015;
    if (headerModeCode(header) != lockModeCode(g_largeFileMode)) return 10016;
    return 0;
}

int writeHeader(const Header& header) {
    if (qdSeekFile(g_qdsFD, 0, LM_SEEK_SET) != 0) return 10018;
    if (qdWriteFile(g_qdsFD, header.data(), QDS_HEADER_SIZE) != QDS_HEADER_SIZE) return 10018;
    return 0;
}

// A WSID marked in use whose 9 session bytes nobody holds has no live
// session: its mark is stale.
bool wsidIsAlive(int wsid) {
    int64_t block = wsidBlockOffset(g_lockOffset, wsid);
    if (lockNoWait(block, 9, CALLER_WSID_BLOCK) != 0) return true;
    unlockRange(block, 9);
    return false;
}

void clearStaleMarks(Header& header, int ownWsid) {
    for (int wsid = 0; wsid < QDS_WSID_COUNT; ++wsid)
        if (isMarked(header, wsid) && wsid != ownWsid && !wsidIsAlive(wsid)) setMark(header, wsid, false);
}

// The 64 bytes a login name is stored as.
void encodeUserRecord(const char* text, QdServerUserRecord& record) {
    std::memset(record.text, 0, QDS_RECORD_SIZE);
    size_t length = strnlen(text, QDS_RECORD_SIZE);
    std::memcpy(record.text, text, length);
    static const char odbc[] = "ODBC\\";
    bool isOdbc = length >= 5;
    for (int i = 0; i < 5 && isOdbc; ++i) {
        isOdbc = upperChar(text[i]) == odbc[i];
    }
    if (isOdbc) std::memcpy(record.text, "ODBC-", 5);
}

// The text of a user record: at most 64 characters.
std::string userRecordText(const QdServerUserRecord& record) {
    return std::string(record.text, strnlen(record.text, QDS_RECORD_SIZE));
}

std::string executableFolder() {
    char path[LM_MAX_PATH];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string folder(path, static_cast<size_t>(length));
    size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "." : folder.substr(0, slash + 1);
}

// Finds the QD name and the operating-system path of qdserver.dat.
int locateServerFile(std::string& message) {
    if (!s_qdServerName.empty()) return 0;
    // Start-up sets the folder (":" and the executable's folder unless the
    // configuration names one); without start-up the same default applies.
    std::string folder = g_qdServerPath;
    if (folder.empty()) {
        folder = ":";
        folder += executableFolder();
    }
    char separated[LM_MAX_PATH];
    char qdName[LM_MAX_PATH];
    std::string fileName;
    if (folder.size() < static_cast<size_t>(LM_MAX_PATH) &&
        qduserDirSeparate(folder.c_str(), separated, sizeof separated) == 0)
        fileName = std::string(separated) + "qdserver.dat";
    if (fileName.empty() || expandFileName(fileName.c_str(), qdName, sizeof qdName) != 0) {
        appendf(message, "Problem converting %s to a LM path.\nThe qdserver path is %s.",
                fileName.empty() ? folder.c_str() : fileName.c_str(), folder.c_str());
        return 10017;
    }
    char osPath[LM_MAX_PATH];
    if (qdNameToOsPath(qdName, osPath, sizeof osPath) != 0 || checkOsPath(osPath, qdName) != 0) {
        appendf(message,
                "Problem converting the LM path %s to an OS path.  This could be a drive statement problem.",
                qdName);
        return 10017;
    }
    logMessage(6, "The server file is %s", osPath);
    s_qdServerName = qdName;
    s_qdServerOsPath = osPath;
    return 0;
}

int openServerFile(std::string& message) {
    if (g_qdsFD >= 0) return 0;
    int rc = locateServerFile(message);
    if (rc != 0) return rc;
    const char* osPath = s_qdServerOsPath.c_str();
    int slot = openFile(OFW_EXISTING, osPath, 2);
    // Two processes may create it at once: the loser opens the winner's file.
    for (int tries = 0; slot < 0 && getLmError() == 4152 && tries < 2; ++tries) {
        slot = openFile(OFW_NEW, osPath, 2);
        if (slot < 0 && getLmError() == 4150) slot = openFile(OFW_EXISTING, osPath, 2);
    }
    if (slot < 0) {
        appendf(
            message,
            "Couldn't open qdserver at LM Path=%s. \nOS Path=%s \nPlease check if it exists and current user "
            "has write permission.",
            s_qdServerName.c_str(), osPath);
        return 10017;
    }
    g_qdsFD = slot;
    return 0;
}

// First-user test: when nobody holds any range of the file, no session is
// alive and no assignment is under way, so the file is started afresh (a file
// left by crashed sessions or written under another OPTION 33 mode no longer
// stands in the way). It is emptied and rewritten in place under the
// whole-file lock: a process that opened the same file meanwhile waits for
// the progress byte and then reads the fresh header.
int firstUserTest(std::string& message) {
    if (lockNoWait(0, QDS_WHOLE_FILE_LENGTH, CALLER_FIRST_USER) != 0) return 0;
    int rc = 0;
    bool emptied = qdTruncateFile(g_qdsFD) == 0;
    logMessage(8, "Emptying server file %s for first user %s.", s_qdServerOsPath.c_str(),
               emptied ? "succeeded" : "failed");
    if (!emptied) {
        message = "Error: First user couldn't remove or truncate existing qdserver file.";
        rc = 10019;
    } else {
        std::vector<uint8_t> content(QDS_FILE_SIZE);
        Header header;
        newHeader(header);
        std::memcpy(content.data(), header.data(), header.size());
        for (int wsid = 0; wsid < QDS_WSID_COUNT; ++wsid) {
            uint8_t* record = content.data() + QDS_HEADER_SIZE + QDS_RECORD_SIZE * wsid;
            std::memset(record, ' ', QDS_RECORD_SIZE - 1);
            record[QDS_RECORD_SIZE - 1] = 0;
        }
        if (qdSeekFile(g_qdsFD, 0, LM_SEEK_SET) != 0 ||
            qdWriteFile(g_qdsFD, content.data(), QDS_FILE_SIZE) != QDS_FILE_SIZE) {
            appendf(message, "Couldn't open qdserver.\nError Code is %d\n", 10018);
            rc = 10018;
        }
    }
    if (qdUnlockFile(g_qdsFD, 0, QDS_WHOLE_FILE_LENGTH) != 0 && rc == 0) {
        message = "Unlock failure recreating qdserver.";
        rc = 10019;
    }
    return rc;
}

// Step 5: the lock set in use by the other processes of this group, or a
// fresh random one when there are none.
int chooseLockSet() {
    std::array<uint8_t, QDS_NUMOFREGIONS> marks{};
    s_suppressHighWord = true;
    int held = countLockedSlots(marks.data(), QDS_NUMOFREGIONS, g_qdsFD, QDS_LOCKSET_BASE, QDS_LOCKSET_SIZE);
    s_suppressHighWord = false;
    if (held == 0) {
        std::mt19937 generator(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(::getpid()));
        g_lockOffset = static_cast<int>(generator() % QDS_NUMOFREGIONS);
        return 0;
    }
    if (held != 1) return -1;
    for (int set = 0; set < QDS_NUMOFREGIONS; ++set)
        if (marks[set]) g_lockOffset = set;
    return 0;
}

bool tryLockSession(int wsid, int session) {
    int64_t offset = sessionByteOffset(g_lockOffset, wsid, session);
    if (lockNoWait(offset, 1, CALLER_SESSION) != 0) return false;
    s_sessionByte = offset;
    s_session = session;
    return true;
}

// Steps 6-12, under the progress byte. On failure the header lock is
// released; the caller releases the progress byte.
int assignUnderProgressLock(std::string& message, const WsidRequest& request, int* assignedWsid) {
    if (chooseLockSet() != 0) {
        message = "Couldn't get lock offset.\n";
        return 10018;
    }
    if (lockWaiting(0, QDS_HEADER_SIZE, QDS_LONG_WAIT, CALLER_HEADER) != 0) {
        message = "Couldn't lock server header.\n";
        return 10018;
    }
    auto fail = [&](int code) {
        if (s_sessionByte >= 0) unlockRange(s_sessionByte, 1);
        s_sessionByte = -1;
        s_session = -1;
        unlockRange(0, QDS_HEADER_SIZE);
        return code;
    };

    Header header;
    int rc = readHeader(header);
    if (rc == 10016) {
        message = "OPTION 33 mismatch using qdserver.dat\n";
        return fail(rc);
    }
    if (rc != 0) {
        message = "Couldn't read server header.\n";
        return fail(rc);
    }
    clearStaleMarks(header, -1);

    int wsid = request.wsid < 0 ? 1 : request.wsid;
    QdServerUserRecord own;
    encodeUserRecord(request.loginName ? request.loginName : "", own);
    const std::string ownName = userRecordText(own);

    bool found = false;
    if (wsid < QDS_WSID_COUNT) {
        // A WSID in use by the same login name is shared by its sessions.
        bool takenByOther = false;
        if (isMarked(header, wsid)) {
            QdServerUserRecord record;
            takenByOther =
                request.unique || readWsidUserRecord(wsid, &record) != 0 || userRecordText(record) != ownName;
        }
        if (!takenByOther) {
            for (int session = 1; session <= 9 && !found; ++session) {
                if (request.sessionMask & (1u << session)) continue;
                found = tryLockSession(wsid, session);
                if (!found && !request.multipleSessions) break;
            }
        }
    }
    if (!found) {
        if (request.step == 0 && wsid < QDS_WSID_COUNT) {
            QdServerUserRecord record;
            std::string user = readWsidUserRecord(wsid, &record) == 0 ? userRecordText(record) : "----------";
            appendf(message, "The requested Workstation ID (%d) is already in use by %s.\n", wsid,
                    user.c_str());
            return fail(10013);
        }
        int requested = wsid;
        int last = wsid;
        while (!found && request.step != 0) {
            wsid += request.step;
            if (wsid < 0 || wsid >= QDS_WSID_COUNT) break;
            last = wsid;
            if (isMarked(header, wsid)) continue;
            if (tryLockSession(wsid, 1)) {
                found = true;
                break;
            }
            // A session byte held under an unmarked WSID: the file and the
            // locks disagree (the file was changed behind the group's back).
            logMessage(0, "Found a Workstation ID assigned where none was expected.  WSID %d", wsid);
            appendf(message, "Found a Workstation ID assigned where none was expected.\nError Code is %d\n",
                    10018);
            return fail(10018);
        }
        if (!found) {
            appendf(message, "All wsid's tried by %d %d are in use.  Last attempted ID was %d.\n", requested,
                    request.step, last);
            return fail(10013);
        }
    }

    // The user record first, so that nobody sees the mark with an old name.
    if (writeWsidUserRecord(wsid, request.loginName ? request.loginName : "") != 0) {
        appendf(message, "Couldn't open qdserver.\nError Code is %d\n", 10015);
        return fail(10015);
    }
    setMark(header, wsid, true);
    if (writeHeader(header) != 0) {
        appendf(message, "Couldn't open qdserver.\nError Code is %d\n", 10018);
        return fail(10018);
    }
    unlockRange(0, QDS_HEADER_SIZE);
    s_assigned = true;
    s_wsid = wsid;
    s_stationsRegistered = 0;
    for (int i = 0; i < QDS_WSID_COUNT; ++i) s_stationsRegistered += isMarked(header, i);
    *assignedWsid = wsid;
    return 0;
}

}  // namespace

int lockModeCode(int largeFileMode) {
    switch (largeFileMode) {
        case 1:
            return 2;
        case 2:
            return 4;
        case 3:
            return 5;
        case 4:
            return 6;
        default:
            return 0;
    }
}

int64_t shareLockBase() {
    switch (g_largeFileMode) {
        case 1:
            return 0x3E000000;
        case 3:
            return 0xFE000000;
        default:
            return 0x7E000000;
    }
}

int setLockingMode(int mode) {
    if (mode < 1 || mode > 4) return 1;
    g_largeFileMode = mode;  // shareLockBase() derives the lock base from it
    g_optionSettings.values[33] = mode;
    return 0;
}

int64_t shareRegionHighWord() {
    return (g_largeFileMode == 4 && !s_suppressHighWord) ? int64_t{0x40000000} << 32 : 0;
}

int setQdServerPath(const char* path) {
    if (std::strlen(path) >= static_cast<size_t>(LM_MAX_PATH)) {
        setLmError(4129);
        return 4129;
    }
    freeQdServerPaths();
    g_qdServerPath = path;
    return 0;
}

void freeQdServerPaths() {
    g_qdServerPath.clear();
    g_qdServerPath.shrink_to_fit();
    s_qdServerName.clear();
    s_qdServerOsPath.clear();
}

int getAssignedWsid() {
    return s_assigned ? s_wsid : -1;
}
int getAssignedSession() {
    return s_assigned ? s_session : -1;
}
int getStationsRegistered() {
    return s_stationsRegistered;
}
const std::string& getQdServerName() {
    return s_qdServerName;
}

int assignWorkstationId(std::string& message, const WsidRequest& request, int* assignedWsid) {
    *assignedWsid = -1;
    message.clear();
    int rc = openServerFile(message);
    if (rc == 0) rc = firstUserTest(message);
    if (rc != 0) return rc;
    if (s_assigned) {
        *assignedWsid = s_wsid;
        message = "WSID previously assigned.\n";
        return 10013;
    }
    if (lockWaiting(QDS_PROGRESS_OFFSET, 1, QDS_PROGRESS_WAIT, CALLER_PROGRESS) != 0) {
        message =
            "Locking error on qdserver.dat 'progress' byte.  This problem is generally temporary.  Please "
            "try "
            "again.\n";
        return reportSystemError(4179);
    }
    rc = assignUnderProgressLock(message, request, assignedWsid);
    unlockRange(QDS_PROGRESS_OFFSET, 1);
    if (rc != 0) {
        g_lockOffset = -1;
        return rc;
    }
    logMessage(6, "WSID %i session %i successfully assigned to %s.", s_wsid, s_session,
               request.loginName ? request.loginName : "");
    return 0;
}

int releaseWorkstationId() {
    if (g_qdsFD < 0) return -1;
    if (s_assigned && s_sessionByte >= 0) {
        unlockRange(s_sessionByte, 1);
        if (lockWaiting(QDS_PROGRESS_OFFSET, 1, QDS_LONG_WAIT, CALLER_PROGRESS) == 0) {
            int64_t block = wsidBlockOffset(g_lockOffset, s_wsid);
            // Another session of this WSID still alive keeps the mark.
            if (lockNoWait(block, 9, CALLER_WSID_BLOCK) == 0) {
                if (lockWaiting(0, QDS_HEADER_SIZE, QDS_LONG_WAIT, CALLER_HEADER) == 0) {
                    Header header;
                    if (readHeader(header) == 0) {
                        setMark(header, s_wsid, false);
                        writeHeader(header);
                    }
                    unlockRange(0, QDS_HEADER_SIZE);
                }
                unlockRange(block, 9);
            }
            unlockRange(QDS_PROGRESS_OFFSET, 1);
        }
    }
    qdCloseFile(g_qdsFD);
    g_qdsFD = -1;
    g_lockOffset = -1;
    s_assigned = false;
    s_wsid = -1;
    s_session = -1;
    s_sessionByte = -1;
    return -1;
}

int readWsidUserRecord(int wsid, QdServerUserRecord* record) {
    if (g_qdsFD < 0 || wsid < 0 || wsid >= QDS_WSID_COUNT) return 10015;
    if (qdSeekFile(g_qdsFD, QDS_HEADER_SIZE + int64_t{QDS_RECORD_SIZE} * wsid, LM_SEEK_SET) < 0) return 10015;
    if (qdReadFile(g_qdsFD, record->text, QDS_RECORD_SIZE) != QDS_RECORD_SIZE) return 10015;
    return 0;
}

int writeWsidUserRecord(int wsid, const char* text) {
    if (g_qdsFD < 0 || wsid < 0 || wsid >= QDS_WSID_COUNT) return 10015;
    QdServerUserRecord record;
    encodeUserRecord(text, record);
    if (qdSeekFile(g_qdsFD, QDS_HEADER_SIZE + int64_t{QDS_RECORD_SIZE} * wsid, LM_SEEK_SET) < 0) return 10015;
    if (qdWriteFile(g_qdsFD, record.text, QDS_RECORD_SIZE) != QDS_RECORD_SIZE) return 10015;
    return 0;
}

int listNetworkUsers(std::vector<NetworkUser>& list) {
    if (g_qdsFD < 0) return 10017;
    checkQdServerIdentity("a listing of network users");
    Header header;
    int rc = readHeader(header);
    if (rc != 0) return rc;
    std::vector<uint8_t> records(QDS_WSID_COUNT * QDS_RECORD_SIZE);
    if (qdReadFile(g_qdsFD, records.data(), static_cast<int>(records.size())) !=
        static_cast<int>(records.size()))
        return 10015;
    clearStaleMarks(header, s_assigned ? s_wsid : -1);
    for (int wsid = 0; wsid < QDS_WSID_COUNT; ++wsid) {
        if (!isMarked(header, wsid)) continue;
        NetworkUser user;
        user.wsid = wsid;
        std::memcpy(user.record.text, records.data() + QDS_RECORD_SIZE * wsid, QDS_RECORD_SIZE);
        list.push_back(user);
    }
    return 0;
}

void checkQdServerIdentity(const char* occasion) {
    const char* problem = nullptr;
    FileIdentity inUse{};
    FileIdentity onServer{};
    char osPath[LM_MAX_PATH];
    if (g_qdsFD < 0 || getFileIdentity(inUse, g_qdsFD) != 0) {
        problem = "Failed getting device and inode information about qdserver.dat file in use.";
    } else if (qdNameToOsPath(s_qdServerName.c_str(), osPath, sizeof osPath) != 0 ||
               checkOsPath(osPath, s_qdServerName.c_str()) != 0) {
        problem = "Failed getting os file name for qdserver.dat during consistency check.";
    } else {
        int slot = openFile(OFW_EXISTING, osPath, 0);
        bool known = slot >= 0 && getFileIdentity(onServer, slot) == 0;
        if (slot >= 0) closeFile(slot);
        if (!known)
            problem = "Failed getting device and inode information about qdserver.dat file on server.";
        else if (inUse.volumeSerialNumber != onServer.volumeSerialNumber ||
                 inUse.fileIndexHigh != onServer.fileIndexHigh || inUse.fileIndexLow != onServer.fileIndexLow)
            problem =
                "The device or system file number for the qdserver.dat file has changed since startup.  This "
                "indicates that it may have been deleted.";
    }
    if (!problem) return;
    char text[600];
    std::snprintf(text, sizeof text, "%s This was detected during %s.", problem, occasion);
    fatalError(text, -1, false);
}

int64_t shareLockOffset(int type, int wsid, int session) {
    lmassert(0 <= type && type < QDS_NUMOFTYPES);
    lmassert(g_lockOffset < QDS_NUMOFREGIONS);
    return shareLockBase() + int64_t{216000} * g_lockOffset + int64_t{36000} * type + int64_t{36} * wsid +
           int64_t{4} * session - 4;
}

int probeLockedSlots(int handle, int64_t start, int first, int count, int64_t slotSize, uint8_t* marks) {
    if (count <= 0) return 0;
    int64_t offset = start + slotSize * first + shareRegionHighWord();
    int64_t length = slotSize * count;
    if (qdLockFile(handle, offset, length, 0, CALLER_PROBE) == 0) {
        if (qdUnlockFile(handle, offset, length) != 0) return -1;
        return 0;
    }
    int error = getLmError();
    if (error == 4206 || error == 4513 || error == 626) return -1;  // no lockable file behind the handle
    if (count == 1) {
        marks[first] = 1;
        return 1;
    }
    int half = count / 2;
    if (probeLockedSlots(handle, start, first, half, slotSize, marks) < 0) return -1;
    if (probeLockedSlots(handle, start, first + half, count - half, slotSize, marks) < 0) return -1;
    return 1;
}

int countLockedSlots(uint8_t* marks, int count, int handle, int64_t start, int64_t slotSize) {
    if (count <= 0) return 0;
    std::unique_ptr<uint8_t[]> own;
    if (!marks) {
        own = std::make_unique<uint8_t[]>(static_cast<size_t>(count));
        marks = own.get();
    }
    std::memset(marks, 0, static_cast<size_t>(count));
    int found = probeLockedSlots(handle, start, 0, count, slotSize, marks);
    if (found <= 0) return found;
    int held = 0;
    for (int i = 0; i < count; ++i) held += marks[i] ? 1 : 0;
    return held;
}
