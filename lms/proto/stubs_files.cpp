// File access of the call stubs (see stubs_files.h).
#include "stubs_files.h"

#include "file_os.h"
#include "stubs.h"

#include <algorithm>
#include <cstring>
#include <new>

int readWholeFileForClient(const char* path, int64_t maxLength, std::unique_ptr<uint8_t[]>* bytes, int32_t* length) {
    *length = 0;
    BlockFileReader file;
    int rc = file.open(path);
    if (rc != 0) return rc;
    int64_t size = file.size(&rc);
    if (size < 0) return rc;
    if (size > maxLength) return 4129;  // cannot travel in one message
    if (size == 0) return 0;
    bytes->reset(new (std::nothrow) uint8_t[size_t(size)]);
    if (!*bytes) return 9000;
    rc = file.read(bytes->get(), int(size));
    if (rc == 0) *length = int32_t(size);
    return rc;
}

BlockFileReader::~BlockFileReader() {
    if (m_slot >= 0) closeFile(m_slot);
}

int BlockFileReader::open(const char* path) {
    m_slot = openFile(0, path, 0);
    return m_slot < 0 ? getLmError() : 0;
}

int64_t BlockFileReader::size(int* error) {
    int64_t size = getFileSize(m_slot);
    if (size < 0) *error = getLmError();
    return size;
}

int BlockFileReader::read(void* buffer, int n) {
    if (readFile(n, m_slot, buffer) == n) return 0;
    int rc = getLmError();
    return rc != 0 ? rc : 4270;
}

// ---- client files ----------------------------------------------------------

namespace {

// 100 ns steps from 1601-01-01 to 1970-01-01.
constexpr int64_t FILE_TIME_UNIX_EPOCH = 116444736000000000LL;

int exchangeFailed() {
    setLmError(CLIENT_CONNECTION_FAILURE);
    return -1;
}

// The client's error becomes the last error; the result passes through.
template <typename Result>
Result withClientError(int32_t error, Result result) {
    if (error != 0) setLmError(error);
    return result;
}

// Replies of (error, result).
int resultCall(int32_t callId, std::initializer_list<RemoteArg> args) {
    int32_t error = 0, result = -1;
    int state = stubExchange(callId, args, [&](const RemoteArgs& r) {
        error = r.intValue(0);
        result = r.intValue(1);
        return 0;
    });
    return state == 0 ? withClientError(error, result) : exchangeFailed();
}

// Replies of (error, result) where an error makes the result -1.
int checkedResultCall(int32_t callId, std::initializer_list<RemoteArg> args) {
    int32_t error = 0, result = -1;
    int state = stubExchange(callId, args, [&](const RemoteArgs& r) {
        error = r.intValue(0);
        result = error != 0 ? -1 : r.intValue(1);
        return 0;
    });
    return state == 0 ? withClientError(error, result) : exchangeFailed();
}

// An 8-byte big-endian number from a block of exactly that size.
int readInt64(const RemoteArgs& r, int i, int64_t* value) {
    if (r.dataLength(i) != 8) return DAMAGED_MESSAGE;
    *value = int64_t((uint64_t(readBigEndian32(r.data(i))) << 32) | readBigEndian32(r.data(i) + 4));
    return 0;
}

struct Int64Block {
    uint8_t bytes[8];
    explicit Int64Block(int64_t value) {
        writeBigEndian32(bytes, uint32_t(uint64_t(value) >> 32));
        writeBigEndian32(bytes + 4, uint32_t(uint64_t(value)));
    }
    RemoteArg arg() const { return remoteBlock(bytes, 8); }
};

// Replies of (error, int64).
int64_t int64Call(int32_t callId, std::initializer_list<RemoteArg> args) {
    int32_t error = 0;
    int64_t value = -1;
    int state = stubExchange(callId, args, [&](const RemoteArgs& r) {
        error = r.intValue(0);
        return readInt64(r, 1, &value);
    });
    return state == 0 ? withClientError(error, value) : int64_t(exchangeFailed());
}

// A reply text copied into a caller's buffer: false when it does not fit.
bool copyText(const std::string& text, char* out, size_t size) {
    if (size == 0 || text.size() >= size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

int clientOpenFile(const char* name, int access, int createMode) {
    return resultCall(OPEN_FILE_CALL, {remoteText(name), remoteInt(access), remoteInt(createMode)});
}

int clientWriteFile(int handle, const void* data, int size) {
    return resultCall(WRITE_FILE_CALL, {remoteInt(handle), size > 0 ? remoteBlock(data, size) : remoteNull()});
}

int clientCloseFile(int handle) { return resultCall(CLOSE_FILE_CALL, {remoteInt(handle)}); }

int clientFindFullPath(const char* name, char* path, size_t size) {
    int32_t error = 0;
    int state = stubExchange(FIND_FULL_PATH_CALL, {remoteText(name)}, [&](const RemoteArgs& r) {
        error = r.intValue(0);
        if (error == 0 && !copyText(r.text(1), path, size)) error = 4129;  // file name is too long
        return 0;
    });
    if (state != 0) return exchangeFailed();
    return withClientError(error, error == 0 ? 0 : -1);
}

int clientDeleteFile(const char* name) { return checkedResultCall(DELETE_FILE_CALL, {remoteText(name)}); }

int clientReadFile(int handle, void* buffer, int size) {
    int32_t error = 0, count = -1;
    int state = stubExchange(READ_FILE_CALL, {remoteInt(handle), remoteInt(size)}, [&](const RemoteArgs& r) {
        error = r.intValue(0);
        count = r.intValue(1);
        if (count == -1) return 0;
        // The count must match the bytes delivered and the room asked for.
        if (count < 0 || count > size || count > r.dataLength(2)) return DAMAGED_MESSAGE;
        if (count > 0) std::memcpy(buffer, r.data(2), size_t(count));
        return 0;
    });
    return state == 0 ? withClientError(error, count) : exchangeFailed();
}

int clientFileDialog(const char* dialogName, const char* defaultPath, char* chosen, size_t size) {
    int32_t result = 0;
    if (size > 0) chosen[0] = '\0';
    int state = stubExchange(FILEDIALOG_CALL, {remoteText(dialogName), remoteText(defaultPath)}, [&](const RemoteArgs& r) {
        result = r.intValue(0);
        std::string text = r.text(1);
        if (size > 0) {
            size_t n = std::min(text.size(), size - 1);
            std::memcpy(chosen, text.data(), n);
            chosen[n] = '\0';
        }
        return 0;
    });
    return state == 0 ? result : CLIENT_CONNECTION_FAILURE;
}

int clientFindFiles(const char* pattern, int mode, std::vector<DirectoryEntry>& entries) {
    int32_t error = 0;
    std::vector<DirectoryEntry> found;
    int state = stubExchange(FIND_FILES_CALL, {remoteText(pattern), remoteInt(mode)}, [&](const RemoteArgs& r) {
        error = r.intValue(0);
        if (error != 0 || !r.hasData(1)) return 0;
        SerializeArray array;
        if (array.readInPlace(r.data(1), r.dataLength(1)) != 0) return DAMAGED_MESSAGE;
        found.assign(size_t(array.count()), DirectoryEntry());
        for (int32_t i = 0; i < array.count(); ++i) {
            const SerializeObject& element = array.element(i);
            if (element.m_length == 0) continue;
            if (deserializeRecord(element.m_data, element.m_length, found[size_t(i)]) != 0)
                return DAMAGED_MESSAGE;
        }
        return 0;
    });
    if (state != 0) return exchangeFailed();
    entries = std::move(found);
    return withClientError(error, error == 0 ? 0 : -1);
}

int clientFileSpace(const char* name, double* freeBytes) {
    int32_t error = 0;
    int64_t space = 0;
    *freeBytes = 0;
    int state = stubExchange(FILE_SPACE_CALL, {remoteText(name)}, [&](const RemoteArgs& r) {
        error = r.intValue(0);
        return error == 0 ? readInt64(r, 1, &space) : 0;
    });
    if (state != 0) return exchangeFailed();
    if (error == 0) *freeBytes = double(space);
    return withClientError(error, error == 0 ? 0 : -1);
}

int clientIsDirectory(const char* name) { return checkedResultCall(FILE_ISDIRECTORY_CALL, {remoteText(name)}); }

int clientSetFileTime(const char* name, double unixSeconds) {
    auto time = newDoubleArrayBuffer(&unixSeconds, 1);
    return resultCall(SET_FILE_TIME_CALL, {remoteText(name), remoteBuffer(time.get())});
}

int clientIsRegularName(const char* name) { return resultCall(IS_REGULAR_NAME_CALL, {remoteText(name)}); }

int clientRenameFile(const char* oldName, const char* newName, int replace) {
    return resultCall(RENAME_FILE_CALL, {remoteText(oldName), remoteText(newName), remoteInt(replace)});
}

int clientRemoveDirectory(const char* name) { return resultCall(RMDIR_CALL, {remoteText(name)}); }

int clientMakeDirectory(const char* name) { return resultCall(MKDIR_CALL, {remoteText(name)}); }

int clientIsRegularHandle(int handle) { return resultCall(IS_REGULAR_FD_CALL, {remoteInt(handle)}); }

int64_t clientSeekFile(int handle, int64_t offset, int method) {
    Int64Block at(offset);
    return int64Call(SEEKFILE_CALL, {remoteInt(handle), at.arg(), remoteInt(method)});
}

int clientGetFileTime(int handle, int64_t* fileTime) {
    int32_t error = 0, result = -1;
    double seconds = 0;
    int state = stubExchange(GET_FILE_TIME_CALL, {remoteInt(handle)}, [&](const RemoteArgs& r) {
        error = r.intValue(0);
        result = r.intValue(1);
        if (result != 0) return 0;
        // Seconds since 1970 as a double; a value that no file time can hold is damage.
        if (readDoubleArray(r.data(2), r.dataLength(2), &seconds, 1) != 0 || !(seconds > -1.1e10 && seconds < 1.0e11))
            return DAMAGED_MESSAGE;
        return 0;
    });
    if (state != 0) return exchangeFailed();
    if (result == 0) *fileTime = int64_t(seconds * 1.0e7) + FILE_TIME_UNIX_EPOCH;
    return withClientError(error, result);
}

int64_t clientGetFileSize(int handle) { return int64Call(GET_FILE_SIZE_CALL, {remoteInt(handle)}); }

int clientTruncateFile(int handle) { return resultCall(TRUNCATE_FILE_CALL, {remoteInt(handle)}); }

int clientUnlockFile(int handle, int64_t position, int64_t length) {
    Int64Block at(position), count(length);
    return resultCall(UNLOCK_FILE_CALL, {remoteInt(handle), at.arg(), count.arg()});
}

int clientLockFile(int handle, int64_t position, int64_t length) {
    Int64Block at(position), count(length);
    return resultCall(LOCK_FILE_CALL, {remoteInt(handle), at.arg(), count.arg()});
}

int clientMakeSyncPath(const char* clientPath, char* result, size_t size) {
    bool fits = true;
    int state = stubExchange(MAKE_SYNC_PATH_CALL, {remoteText(clientPath)}, [&](const RemoteArgs& r) {
        fits = copyText(r.text(0), result, size);
        return 0;
    });
    if (state != 0) return exchangeFailed();
    if (!fits) {
        setLmError(4129);  // file name is too long
        return -1;
    }
    return 0;
}

QdClientLink g_qdClientLink = {};

void bindClientFileCalls() {
    QdClientLink& link = g_qdClientLink;
    link.openFile = clientOpenFile;
    link.writeFile = clientWriteFile;
    link.closeFile = clientCloseFile;
    link.findFullPath = clientFindFullPath;
    link.deleteFile = clientDeleteFile;
    link.readFile = clientReadFile;
    link.fileDialog = clientFileDialog;
    link.findFiles = clientFindFiles;
    link.fileSpace = clientFileSpace;
    link.isDirectory = clientIsDirectory;
    link.setFileTime = clientSetFileTime;
    link.isRegularName = clientIsRegularName;
    link.renameFile = clientRenameFile;
    link.removeDirectory = clientRemoveDirectory;
    link.makeDirectory = clientMakeDirectory;
    link.isRegularHandle = clientIsRegularHandle;
    link.seekFile = clientSeekFile;
    link.getFileTime = clientGetFileTime;
    link.getFileSize = clientGetFileSize;
    link.truncateFile = clientTruncateFile;
    link.unlockFile = clientUnlockFile;
    link.lockFile = clientLockFile;
    link.makeSyncPath = clientMakeSyncPath;
}

// ---- client printers -------------------------------------------------------

int printerOpenCall(const char* device, int32_t mode, int32_t copies, const char* documentName, ClientPrinter* printer) {
    int32_t result = 0;
    int state = stubExchange(PRINTER_OPEN_CALL, {remoteText(device), remoteInt(mode), remoteInt(copies), remoteText(documentName)},
                             [&](const RemoteArgs& r) {
                                 result = r.intValue(0);
                                 if (result != 0) return 0;
                                 printer->handle = r.intValue(1);
                                 printer->printerName = r.text(2);
                                 printer->paperBin = r.intValue(3);
                                 printer->media = r.intValue(4);
                                 return 0;
                             });
    return state == 0 ? result : CLIENT_CONNECTION_FAILURE;
}

int printerCloseCall(const char* clientFile, const char* pdfName, int32_t handle, bool cancel) {
    int32_t result = 0;
    int state = stubExchange(PRINTER_CLOSE_CALL,
                             {remoteText(clientFile), remoteText(pdfName), remoteInt(handle), remoteInt(cancel ? 1 : 0)},
                             [&](const RemoteArgs& r) {
                                 result = r.intValue(0);
                                 return 0;
                             });
    return state == 0 ? result : CLIENT_CONNECTION_FAILURE;
}

int printerSpoolCall(const char* folder, std::string* clientFile) {
    int32_t result = 0;
    int state = stubExchange(PRINTER_SPOOL_CALL, {remoteText(folder)}, [&](const RemoteArgs& r) {
        result = r.intValue(0);
        *clientFile = r.text(1);
        return 0;
    });
    return state == 0 ? result : CLIENT_CONNECTION_FAILURE;
}
