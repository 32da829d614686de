// The client's copy of the file layer: the runtime's files on the client's
// machine (its handles 500-999) and the client path names (clientfile_os.h).
//
// A handle is the client's file slot + 500 (the slots of the file layer,
// file_os.h). Every reply except MAKE_SYNC_PATH_RET starts with an error
// value: the current Lumora error taken after the operation (cleared before
// it), or for the path requests 0 on success and the error on failure.
// 8-byte integers and doubles travel big-endian.
#include "term.h"
#include "session.h"
#include "clientfile_os.h"
#include "handlers.h"

#include "common.h"
#include "file_os.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace lmclient {

namespace {

constexpr int32_t HANDLE_BASE = 500;
constexpr int LOCK_TRIES_PER_SECOND = 1;
constexpr int LOCK_SECONDS = 5;
constexpr int32_t ERROR_OUT_OF_MEMORY = 9000;
constexpr int32_t ERROR_BAD_ARGUMENT = 4513;
// The most a reply may carry: a frame must stay below the largest frame.
constexpr int64_t REPLY_DATA_LIMIT = MAX_SOCKET_PACKET_LENGTH - 4096;

// What the client knows of each slot besides the file layer.
struct SlotInfo {
    bool open = false;
    bool regular = false;
    std::string path;
};
SlotInfo s_slots[FILE_SLOT_COUNT];

// The slot of a handle from the runtime, or -1 (error 4206 set).
int slotOf(int32_t handle) {
    // Counted in 64 bits: any handle the runtime sends, however far off, is refused.
    const int64_t slot = int64_t(handle) - HANDLE_BASE;
    if (slot <= 0 || slot >= FILE_SLOT_COUNT || !s_slots[slot].open) {
        setLmError(4206);  // invalid file handle
        return -1;
    }
    return int(slot);
}

// The mapped path of argument i, or false (error set: 4152 absent, 4129 too long).
bool pathOf(const RemoteArgs& args, int i, std::string& path) {
    if (!args.hasData(i)) {
        setLmError(4152);
        return false;
    }
    int rc = mapClientPath(args.text(i).c_str(), path);
    if (rc != 0) {
        setLmError(rc);
        return false;
    }
    return true;
}

// An 8-byte big-endian block of argument i; false (4513) for any other size.
bool int64Of(const RemoteArgs& args, int i, int64_t& value) {
    if (args.dataLength(i) != 8) {
        setLmError(ERROR_BAD_ARGUMENT);
        return false;
    }
    const uint8_t* p = args.data(i);
    value = int64_t((uint64_t(readBigEndian32(p)) << 32) | readBigEndian32(p + 4));
    return true;
}

struct Int64Block {
    uint8_t bytes[8];
    explicit Int64Block(int64_t value) {
        writeBigEndian32(bytes, uint32_t(uint64_t(value) >> 32));
        writeBigEndian32(bytes + 4, uint32_t(uint64_t(value)));
    }
    RemoteArg arg() const { return remoteBlock(bytes, 8); }
};

int64_t doubleBits(double value) {
    int64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}

double bitsDouble(int64_t bits) {
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// i1 = the error after the operation, i2 = the result.
void replyResult(int32_t replyId, int32_t result) {
    sendClientMessage(replyId, {remoteInt(clientLmError()), remoteInt(result)});
}

// i1 = 0 on success, else the error; i2 = the result.
void replyChecked(int32_t replyId, bool ok, int32_t result) {
    sendClientMessage(replyId, {remoteInt(ok ? 0 : clientLmError()), remoteInt(result)});
}

}  // namespace

void openFileCall(const RemoteArgs& args) {
    setLmError(0);
    std::string path;
    int32_t handle = -1;
    if (pathOf(args, 0, path)) {
        int slot = openFile(args.intValue(2), path.c_str(), args.intValue(1));
        if (slot > 0 && slot < FILE_SLOT_COUNT) {
            struct stat info;
            s_slots[slot] = SlotInfo{true, ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode), path};
            handle = slot + HANDLE_BASE;
        }
    }
    replyResult(OPEN_FILE_RET, handle);
}

void writeFileCall(const RemoteArgs& args) {
    setLmError(0);
    int32_t written = -1;
    int slot = slotOf(args.intValue(0));
    if (slot > 0) written = args.hasData(1) ? writeFile(slot, args.data(1), args.dataLength(1)) : 0;
    replyResult(WRITE_FILE_RET, written);
}

void closeFileCall(const RemoteArgs& args) {
    setLmError(0);
    int32_t result = -1;
    int slot = slotOf(args.intValue(0));
    if (slot > 0) {
        result = closeFile(slot);
        s_slots[slot] = SlotInfo();
    }
    replyResult(CLOSE_FILE_RET, result);
}

void findFullPathCall(const RemoteArgs& args) {
    setLmError(0);
    std::string path;
    char full[CLIENT_PATH_SIZE];
    full[0] = '\0';
    bool ok = pathOf(args, 0, path);
    if (ok) {
        int rc = findFullPath(full, sizeof full, path.c_str());
        if (rc != 0) setLmError(rc);
        ok = rc == 0;
    }
    sendClientMessage(FIND_FULL_PATH_RET, {remoteInt(ok ? 0 : clientLmError()), ok ? remoteText(full) : remoteNull()});
}

void deleteFileCall(const RemoteArgs& args) {
    setLmError(0);
    std::string path;
    bool ok = pathOf(args, 0, path);
    if (ok && ::unlink(path.c_str()) != 0) {
        setSystemError(errno);
        clientLog(1, "Delete file %s failed", path.c_str());
        ok = false;
    }
    replyChecked(DELETE_FILE_RET, ok, ok ? 0 : -1);
}

void readFileCall(const RemoteArgs& args) {
    setLmError(0);
    int32_t count = args.intValue(1), done = -1;
    std::unique_ptr<uint8_t[]> buffer;
    int slot = slotOf(args.intValue(0));
    if (slot > 0) {
        if (count <= 0) {
            done = 0;
        } else {
            if (count <= REPLY_DATA_LIMIT) buffer.reset(new (std::nothrow) uint8_t[size_t(count)]);
            if (!buffer)
                setLmError(ERROR_OUT_OF_MEMORY);
            else
                done = readFile(count, slot, buffer.get());
        }
    }
    sendClientMessage(READ_FILE_RET, {remoteInt(clientLmError()), remoteInt(done),
                                      done > 0 ? remoteBlock(buffer.get(), done) : remoteNull()});
}

void findFilesCall(const RemoteArgs& args) {
    setLmError(0);
    std::string pattern;
    std::vector<DirectoryEntry> entries;
    std::unique_ptr<SerializeBuffer> list;
    bool ok = pathOf(args, 0, pattern) && listDirectory(pattern.c_str(), args.intValue(1), entries) == 0;
    if (ok) {
        SerializeArray array;
        array.resize(int32_t(entries.size()));
        int64_t total = 0;
        for (size_t i = 0; i < entries.size() && ok; ++i) {
            std::unique_ptr<SerializeBuffer> element = serializeRecord(entries[i]);
            total += element->m_length + 4;
            if (total > REPLY_DATA_LIMIT) {
                setLmError(ERROR_OUT_OF_MEMORY);
                ok = false;
            }
            array.setBuffer(int32_t(i), std::move(element));
        }
        if (ok) list = serializeToBuffer(array);
    }
    sendClientMessage(FIND_FILES_RET, {remoteInt(ok ? 0 : clientLmError()), ok ? remoteBuffer(list.get()) : remoteNull()});
}

void fileSpaceCall(const RemoteArgs& args) {
    setLmError(0);
    std::string path;
    double bytes = 0;
    bool ok = pathOf(args, 0, path) && getDiskFreeSpace(path.c_str(), bytes) == 0;
    Int64Block space(doubleBits(ok ? bytes : 0.0));
    sendClientMessage(FILE_SPACE_RET, {remoteInt(ok ? 0 : clientLmError()), space.arg()});
}

void fileIsDirectoryCall(const RemoteArgs& args) {
    setLmError(0);
    std::string path;
    int32_t result = -1;
    if (pathOf(args, 0, path)) {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0) {
            result = S_ISDIR(info.st_mode) ? 1 : 0;
        } else {
            setSystemError(errno);
            clientLog(1, "Getting file attributes for %s failed", path.c_str());
        }
    }
    replyChecked(FILE_ISDIRECTORY_RET, result >= 0, result);
}

void setFileTimeCall(const RemoteArgs& args) {
    setLmError(0);
    std::string path;
    int64_t bits = 0;
    int32_t result = -1;
    if (pathOf(args, 0, path) && int64Of(args, 1, bits)) {
        double seconds = bitsDouble(bits);
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
            setLmError(ERROR_BAD_ARGUMENT);
        else
            result = setFileTime(path.c_str(), int64_t(std::llround(seconds * 1e7)) + FILETIME_UNIX_EPOCH);
    }
    replyResult(SET_FILE_TIME_RET, result);
}

void isRegularNameCall(const RemoteArgs& args) {
    setLmError(0);
    std::string path;
    int32_t result = pathOf(args, 0, path) ? (isRegularName(path.c_str()) ? 1 : 0) : -1;
    replyResult(IS_REGULAR_NAME_RET, result);
}

void renameFileCall(const RemoteArgs& args) {
    setLmError(0);
    std::string from, to;
    int32_t result = -1;
    if (pathOf(args, 0, from) && pathOf(args, 1, to)) result = renameFile(to.c_str(), from.c_str(), args.intValue(2) ? 1 : 0);
    replyResult(RENAME_FILE_RET, result);
}

void removeDirectoryCall(const RemoteArgs& args) {
    setLmError(0);
    std::string path;
    int32_t result = -1;
    if (pathOf(args, 0, path)) {
        if (::rmdir(path.c_str()) == 0) {
            result = 0;
        } else {
            int error = errno;
            // A folder that is not empty or in use: 4216.
            if (error == ENOTEMPTY || error == EEXIST || error == EBUSY)
                setLmError(4216);
            else
                setSystemError(error);
            clientLog(1, "Removing directtory %s failed", path.c_str());
        }
    }
    replyResult(RMDIR_RET, result);
}

void makeDirectoryCall(const RemoteArgs& args) {
    setLmError(0);
    std::string path;
    int32_t result = -1;
    if (pathOf(args, 0, path)) {
        if (::mkdir(path.c_str(), 0777) == 0) {
            result = 0;
        } else {
            setSystemError(errno);
            clientLog(1, "Making directory %s failed", path.c_str());
        }
    }
    replyResult(MKDIR_RET, result);
}

void isRegularFdCall(const RemoteArgs& args) {
    setLmError(0);
    int slot = slotOf(args.intValue(0));
    replyResult(IS_REGULAR_FD_RET, slot > 0 ? (s_slots[slot].regular ? 1 : 0) : -1);
}

void seekFileCall(const RemoteArgs& args) {
    setLmError(0);
    int64_t position = -1, at = 0;
    int slot = slotOf(args.intValue(0));
    if (slot > 0 && int64Of(args, 1, at)) position = seekFile(slot, at, args.intValue(2));
    Int64Block reply(position);
    sendClientMessage(SEEKFILE_RET, {remoteInt(clientLmError()), reply.arg()});
}

void getFileTimeCall(const RemoteArgs& args) {
    setLmError(0);
    int32_t result = -1;
    double seconds = 0;
    int slot = slotOf(args.intValue(0));
    if (slot > 0) {
        struct stat info;
        if (::stat(s_slots[slot].path.c_str(), &info) == 0) {
            result = 0;
            seconds = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
        } else {
            setSystemError(errno);
        }
    }
    Int64Block time(doubleBits(seconds));
    sendClientMessage(GET_FILE_TIME_RET, {remoteInt(clientLmError()), remoteInt(result), time.arg()});
}

void getFileSizeCall(const RemoteArgs& args) {
    setLmError(0);
    int slot = slotOf(args.intValue(0));
    Int64Block size(slot > 0 ? getFileSize(slot) : -1);
    sendClientMessage(GET_FILE_SIZE_RET, {remoteInt(clientLmError()), size.arg()});
}

void truncateFileCall(const RemoteArgs& args) {
    setLmError(0);
    int slot = slotOf(args.intValue(0));
    replyResult(TRUNCATE_FILE_RET, slot > 0 ? truncateFile(slot) : -1);
}

void unlockFileCall(const RemoteArgs& args) {
    setLmError(0);
    int64_t start = 0, length = 0;
    int32_t result = -1;
    int slot = slotOf(args.intValue(0));
    if (slot > 0 && int64Of(args, 1, start) && int64Of(args, 2, length)) result = unlockFile(slot, start, length);
    replyResult(UNLOCK_FILE_RET, result);
}

void lockFileCall(const RemoteArgs& args) {
    setLmError(0);
    int64_t start = 0, length = 0;
    int32_t result = -1;
    int slot = slotOf(args.intValue(0));
    if (slot > 0 && int64Of(args, 1, start) && int64Of(args, 2, length))
        result = lockFile(LOCK_TRIES_PER_SECOND, LOCK_SECONDS, slot, start, length, 0);
    replyResult(LOCK_FILE_RET, result);
}

// Closes every client file (the end of the session).
void closeClientFiles() {
    for (int slot = 1; slot < FILE_SLOT_COUNT; ++slot) {
        if (!s_slots[slot].open) continue;
        closeFile(slot);
        s_slots[slot] = SlotInfo();
    }
}

// ---- client path names ---------------------------------------------------------

namespace {

std::string s_clientDirectory;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string withTrailingBackslash(std::string path) {
    if (path.empty() || !isSeparator(path.back())) path += '\\';
    return path;
}

std::string toOsPath(const std::string& name) {
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

const std::string& clientDirectory() { return s_clientDirectory; }

void setClientDirectory(const std::string& directory) { s_clientDirectory = directory; }

bool isRemotePath(const char* name) { return name != nullptr && name[0] == '@' && name[1] == ':'; }

bool isAbsoluteClientPath(const std::string& name) {
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return true;
    if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') return true;
    return !name.empty() && name[0] == '/';
}

int mapClientPath(const char* name, std::string& out) {
    out.clear();
    std::string rest = name ? name : "";
    std::string mapped;
    if (rest.rfind("@::", 0) == 0) {
        mapped = rest.substr(3);
    } else {
        if (rest.rfind("@:", 0) == 0) {
            rest.erase(0, 2);
            if (!rest.empty() && rest[0] == '\\' && !(rest.size() >= 2 && rest[1] == '\\')) rest.erase(0, 1);
        }
        mapped = !s_clientDirectory.empty() && !isAbsoluteClientPath(rest) ? s_clientDirectory + rest : rest;
    }
    if (mapped.empty()) mapped = ".";
    if (mapped.size() >= CLIENT_PATH_SIZE) return 4129;
    out = toOsPath(mapped);
    return 0;
}

int makeClientPath(const char* name, std::string& out) {
    out = (s_clientDirectory.empty() ? "@:" : "@::") + std::string(name ? name : "");
    if (out.size() >= CLIENT_PATH_SIZE) {
        out.clear();
        return 4129;
    }
    return 0;
}

// SET_DIRECTORY_CALL: d2 followed by d1 from its fourth character on (d1
// alone without d2), with a trailing backslash.
void setDirectoryCall(const RemoteArgs& args) {
    s_clientDirectory.clear();
    if (args.hasData(0)) {
        std::string directory = args.text(0);
        std::string path = args.hasData(1) ? args.text(1) + (directory.size() > 3 ? directory.substr(3) : "") : directory;
        path = withTrailingBackslash(path);
        if (path.size() < CLIENT_PATH_SIZE) s_clientDirectory = path;
    }
    sendClientMessage(SET_DIRECTORY_RET, {remoteInt(0)});
}

// MAKE_SYNC_PATH_CALL: an absolute path with its slashes as backslashes and
// a trailing backslash; otherwise no text.
void makeSyncPathCall(const RemoteArgs& args) {
    std::string path = args.text(0);
    if (!args.hasData(0) || !isAbsoluteClientPath(path)) {
        sendClientMessage(MAKE_SYNC_PATH_RET, {remoteNull()});
        return;
    }
    for (char& c : path)
        if (c == '/') c = '\\';
    path = withTrailingBackslash(path);
    if (path.size() >= CLIENT_PATH_SIZE) {
        sendClientMessage(MAKE_SYNC_PATH_RET, {remoteNull()});
        return;
    }
    sendClientMessage(MAKE_SYNC_PATH_RET, {remoteText(path.c_str())});
}

}  // namespace lmclient
