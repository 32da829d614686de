// The QD file-handle layer: dispatch on handle ranges and name forms.
#include "qdfile.h"

#include "common.h"
#include "file_os.h"
#include "logger.h"
#include "names.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

QdDeviceHooks g_qdDeviceHooks = {};

namespace {

// True while the command-output print channel (handle 11001) is open.
bool s_printChannelOpen = false;

// What the handle layer learns of each slot it opens: whether it is a
// regular file and its last-write time at open (100 ns units since 1601).
struct SlotInfo {
    bool known = false;
    bool regular = false;
    int64_t lastWrite = 0;
};
std::array<SlotInfo, QD_OS_HANDLE_LAST + 1> s_slots;

void recordSlot(int slot, const char* osPath) {
    SlotInfo info;
    info.known = true;
    struct stat st;
    FileIdentity identity;
    // The path must still name the file the slot holds.
    if (isRegularName(osPath) && statPath(osPath, &st) == 0 && getFileIdentity(identity, slot) == 0 &&
        identity.volumeSerialNumber == static_cast<uint64_t>(st.st_dev) &&
        identity.fileIndexHigh == static_cast<uint32_t>(static_cast<uint64_t>(st.st_ino) >> 32) &&
        identity.fileIndexLow == static_cast<uint32_t>(st.st_ino)) {
        info.regular = S_ISREG(st.st_mode);
        info.lastWrite = FILETIME_UNIX_EPOCH + static_cast<int64_t>(st.st_mtim.tv_sec) * 10000000 +
                         st.st_mtim.tv_nsec / 100;
    }
    s_slots[slot] = info;
}

int fail(int error) {
    setLmError(error);
    return -1;
}

enum class HandleKind { Os, Client, Debug, Console, Printer, Unknown };

HandleKind handleKind(int handle) {
    if (handle >= QD_OS_HANDLE_FIRST && handle <= QD_OS_HANDLE_LAST) return HandleKind::Os;
    if (handle >= QD_CLIENT_HANDLE_FIRST && handle <= QD_CLIENT_HANDLE_LAST) return HandleKind::Client;
    if (handle >= QD_DEBUG_HANDLE_FIRST && handle <= QD_DEBUG_HANDLE_LAST) return HandleKind::Debug;
    if (handle == QD_CONSOLE_HANDLE) return HandleKind::Console;
    if (handle == QD_PRINTER_HANDLE) return HandleKind::Printer;
    return HandleKind::Unknown;
}

// The error of a handle operation that the handle's kind cannot take:
// debugger channels have no file behind them (626); the console, the print
// channel and numbers outside every range are no file slot (4206).
int notForHandle(HandleKind kind) {
    return fail(kind == HandleKind::Debug ? 626 : 4206);
}

// A client call whose hook the client link has not bound: the client cannot
// be reached.
int noClient() {
    return fail(4620);
}

template <typename Hook, typename... Args>
auto callClient(Hook hook, Args&&... args) -> decltype(hook(std::forward<Args>(args)...)) {
    return hook ? hook(std::forward<Args>(args)...) : noClient();
}

// A file operation on an OS slot or a client file; debugger channels, the
// console, the print channel and unknown numbers cannot take it.
template <typename Local, typename Remote>
auto fileHandleOperation(int handle, Local local, Remote remote) -> decltype(local()) {
    HandleKind kind = handleKind(handle);
    if (kind == HandleKind::Os) return local();
    if (kind == HandleKind::Client) return remote();
    return notForHandle(kind);
}

// Converts a QD name for a local operation and checks it.
int localPath(const char* name, char* osPath) {
    if (qdNameToOsPath(name, osPath, LM_MAX_PATH) != 0) return -1;
    return checkOsPath(osPath, name);
}

// Logs a failed system call of a name operation at level 10 with both errors
// and leaves the system error in the last-error slot.
int systemFailure(int osError, const char* format, const char* path) {
    setSystemError(osError);
    logSystemError(10, format, path);
    return -1;
}

int openPrintChannel(const char* name) {
    if (s_printChannelOpen && g_qdDeviceHooks.closePrintChannel) {
        g_qdDeviceHooks.closePrintChannel();
        s_printChannelOpen = false;
    }
    if (!g_qdDeviceHooks.openPrintChannel) return fail(626);
    int rc = g_qdDeviceHooks.openPrintChannel(name);
    if (rc != 0) return fail(rc);
    s_printChannelOpen = true;
    return QD_PRINTER_HANDLE;
}

int openClientFile(const char* name, char* resolvedName, int access, int createMode) {
    if (!g_qdClientLink.openFile) return noClient();
    int handle = g_qdClientLink.openFile(name, access, createMode);
    if (handle < 0) return -1;
    if (handleKind(handle) != HandleKind::Client) {
        // The client answered with a number outside its range: a broken reply.
        if (g_qdClientLink.closeFile && handle > 0) g_qdClientLink.closeFile(handle);
        return fail(4620);
    }
    if (resolvedName && std::strlen(name) < static_cast<size_t>(LM_MAX_PATH)) std::strcpy(resolvedName, name);
    return handle;
}

// "DEBUG:" followed by a channel number below 10000, ended by a blank, a comma
// or the end of the name.
int debugHandle(const char* name) {
    const char* p = name + isDebugName(name);
    int number = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        number = number * 10 + (*p - '0');
        if (number >= 10000) return fail(4129);
    }
    if (digits == 0 || (*p != '\0' && *p != ' ' && *p != ',')) return fail(4129);
    return QD_DEBUG_HANDLE_FIRST + number;
}

}  // namespace

// --- Handle operations ---------------------------------------------------------

int qdOpenFile(const char* name, char* resolvedName, int access, int createMode) {
    if (isRemotePath(name)) return openClientFile(name, resolvedName, access, createMode);
    if (isDebugName(name)) return debugHandle(name);
    if (isPrinterName(name)) return openPrintChannel(name);
    if (isConsoleName(name)) return QD_CONSOLE_HANDLE;

    char chosen[LM_MAX_PATH];
    if (isFileDialogName(name)) {
        if (qdFileDialog(name, chosen, sizeof chosen) != 0) return -1;
        if (isRemotePath(chosen)) return openClientFile(chosen, resolvedName, access, createMode);
        name = chosen;
    }
    char osPath[LM_MAX_PATH];
    if (localPath(name, osPath) != 0) return -1;
    int slot = openFile(createMode, osPath, access);
    if (slot < 0) return -1;
    recordSlot(slot, osPath);
    if (resolvedName) std::strcpy(resolvedName, osPath);
    return slot;
}

int qdCloseFile(int handle) {
    switch (handleKind(handle)) {
        case HandleKind::Os: {
            int rc = closeFile(handle);
            if (rc == 0) s_slots[handle] = SlotInfo();
            return rc;
        }
        case HandleKind::Client:
            return callClient(g_qdClientLink.closeFile, handle);
        case HandleKind::Debug:
        case HandleKind::Console:
            return 0;
        case HandleKind::Printer: {
            if (!s_printChannelOpen) return fail(9308);  // utility open file channel is not open
            s_printChannelOpen = false;
            int rc = g_qdDeviceHooks.closePrintChannel ? g_qdDeviceHooks.closePrintChannel() : 0;
            return rc == 0 ? 0 : fail(rc);
        }
        case HandleKind::Unknown:
            break;
    }
    return fail(4206);
}

int qdReadFile(int handle, void* buffer, int count) {
    if (count < 0) return fail(4513);
    return fileHandleOperation(
        handle, [&] { return readFile(count, handle, buffer); },
        [&] {
            int got = callClient(g_qdClientLink.readFile, handle, buffer, count);
            // A reply longer than the request cannot have fitted the buffer.
            return got > count ? fail(4620) : got;
        });
}

namespace {

// A write to a local slot: a short count is an incomplete record.
int localWriteOutcome(int written, int count) {
    if (written < 0) return written;
    return written == count ? written : fail(4271);  // incomplete record
}

}  // namespace

int qdWriteFile(int handle, const void* data, int count) {
    if (count < 0) return fail(4513);
    switch (handleKind(handle)) {
        case HandleKind::Os:
            return localWriteOutcome(writeFile(handle, data, count), count);
        case HandleKind::Client:
            return callClient(g_qdClientLink.writeFile, handle, data, count);
        case HandleKind::Debug:
            if (!g_qdDeviceHooks.writeDebugData) return fail(626);
            return g_qdDeviceHooks.writeDebugData(handle - QD_DEBUG_HANDLE_FIRST, data, count);
        case HandleKind::Console:
            if (!g_qdDeviceHooks.writeConsole) return fail(4206);
            return g_qdDeviceHooks.writeConsole(static_cast<const char*>(data), count);
        case HandleKind::Printer:
            if (!s_printChannelOpen || !g_qdDeviceHooks.writePrintChannel) return fail(9308);
            return g_qdDeviceHooks.writePrintChannel(static_cast<const char*>(data), count);
        case HandleKind::Unknown:
            break;
    }
    return fail(4206);
}

int qdReadFileAt(int handle, int64_t offset, void* buffer, int count) {
    if (handleKind(handle) != HandleKind::Os || count < 0) {
        if (qdSeekFile(handle, offset, LM_SEEK_SET) != offset) return -2;
        return qdReadFile(handle, buffer, count);
    }
    return readFileAt(handle, offset, buffer, count);
}

int qdWriteFileAt(int handle, int64_t offset, const void* data, int count) {
    if (handleKind(handle) != HandleKind::Os || count < 0) {
        if (qdSeekFile(handle, offset, LM_SEEK_SET) != offset) return -2;
        return qdWriteFile(handle, data, count);
    }
    return localWriteOutcome(writeFileAt(handle, offset, data, count), count);
}

int qdIsRegularHandle(int handle) {
    switch (handleKind(handle)) {
        case HandleKind::Os:
            return s_slots[handle].known ? (s_slots[handle].regular ? 1 : 0) : fail(4206);
        case HandleKind::Client:
            return callClient(g_qdClientLink.isRegularHandle, handle);
        case HandleKind::Debug:
        case HandleKind::Console:
        case HandleKind::Printer:
            return 0;
        case HandleKind::Unknown:
            break;
    }
    return fail(4206);
}

int64_t qdSeekFile(int handle, int64_t offset, int method) {
    return fileHandleOperation(
        handle, [&] { return seekFile(handle, offset, method); },
        [&] { return callClient(g_qdClientLink.seekFile, handle, offset, method); });
}

int qdRewindFile(int handle) {
    return fileHandleOperation(
        handle, [&] { return rewindFile(handle); },
        [&] { return callClient(g_qdClientLink.seekFile, handle, int64_t{0}, LM_SEEK_SET) == 0 ? 0 : -1; });
}

int64_t qdFileSize(int handle) {
    return fileHandleOperation(
        handle, [&] { return getFileSize(handle); },
        [&] { return callClient(g_qdClientLink.getFileSize, handle); });
}

int64_t qdKeptFileSize(int handle) {
    if (handleKind(handle) == HandleKind::Os) {
        int64_t size = keptFileSize(handle);
        if (size >= 0) return size;
    }
    return qdFileSize(handle);
}

void qdPrefetchFile(int handle, int64_t at, int size) {
    if (handleKind(handle) == HandleKind::Os) prefetchFileBytes(handle, at, size);
}

int qdTruncateFile(int handle) {
    return fileHandleOperation(
        handle, [&] { return truncateFile(handle); },
        [&] { return callClient(g_qdClientLink.truncateFile, handle); });
}

int qdSyncFile(int handle) {
    return fileHandleOperation(handle, [&] { return syncFile(handle); }, [] { return 0; });
}

void qdSetFileCaching(int handle, bool on) {
    if (handleKind(handle) == HandleKind::Os) setFileCaching(handle, on);
}

void qdKeepGrowthRoom(int handle, int64_t origin, int slotSize, uint8_t mark) {
    if (handleKind(handle) == HandleKind::Os) keepGrowthRoom(handle, origin, slotSize, mark);
}

int qdCutFile(int handle, int64_t size) {
    return handleKind(handle) == HandleKind::Os ? setFileEnd(handle, size) : 0;
}

int qdGetFileTime(int handle, int64_t* fileTime) {
    return fileHandleOperation(
        handle,
        [&] {
            if (!s_slots[handle].known) return fail(4206);
            *fileTime = s_slots[handle].lastWrite;
            return 0;
        },
        [&] { return callClient(g_qdClientLink.getFileTime, handle, fileTime); });
}

int qdLockFileTries(int handle, int64_t position, int64_t length, int waitSeconds, int callerId,
                    int triesPerSecond) {
    if (position < 0 || length <= 0 || waitSeconds < 0 || triesPerSecond < 1 || triesPerSecond > 100)
        return fail(4513);
    return fileHandleOperation(
        handle, [&] { return lockFile(triesPerSecond, waitSeconds, handle, position, length, callerId); },
        [&] { return callClient(g_qdClientLink.lockFile, handle, position, length); });
}

int qdLockFile(int handle, int64_t position, int64_t length, int waitSeconds, int callerId) {
    return qdLockFileTries(handle, position, length, waitSeconds, callerId, 1);
}

int qdLockFileKept(int handle, int64_t position, int64_t length, int waitSeconds, int callerId, int64_t waiter) {
    if (position < 0 || length <= 0 || waitSeconds < 0) return fail(4513);
    bool continuous = false;
    return fileHandleOperation(
        handle, [&] { return lockFileKept(1, waitSeconds, handle, position, length, callerId, waiter, &continuous); },
        [&] { return callClient(g_qdClientLink.lockFile, handle, position, length); });
}

int qdLockFileAnnounced(int handle, int64_t position, int64_t length, int waitSeconds, int callerId, int64_t waiter) {
    if (position < 0 || length <= 0 || waitSeconds < 0) return fail(4513);
    return fileHandleOperation(
        handle, [&] { return lockFileAnnounced(1, waitSeconds, handle, position, length, callerId, waiter); },
        [&] { return callClient(g_qdClientLink.lockFile, handle, position, length); });
}

int qdUnlockFileKept(int handle, int64_t position, int64_t length) {
    return fileHandleOperation(
        handle, [&] { return unlockFileKept(handle, position, length); },
        [&] { return callClient(g_qdClientLink.unlockFile, handle, position, length); });
}

int qdUnlockFile(int handle, int64_t position, int64_t length) {
    return fileHandleOperation(
        handle, [&] { return unlockFile(handle, position, length); },
        [&] { return callClient(g_qdClientLink.unlockFile, handle, position, length); });
}

// --- Name operations ---------------------------------------------------------------

int qdDeleteFile(const char* name) {
    if (isRemotePath(name)) return callClient(g_qdClientLink.deleteFile, name);
    char osPath[LM_MAX_PATH];
    if (localPath(name, osPath) != 0) return -1;
    if (deletePath(osPath) != 0) return systemFailure(errno, "Delete file %s failed", osPath);
    return 0;
}

int qdMakeDirectory(const char* name) {
    if (isRemotePath(name)) return callClient(g_qdClientLink.makeDirectory, name);
    char osPath[LM_MAX_PATH];
    if (localPath(name, osPath) != 0) return -1;
    if (::mkdir(osPath, 0777) != 0) return systemFailure(errno, "Making directory %s failed", osPath);
    return 0;
}

int qdRemoveDirectory(const char* name) {
    if (isRemotePath(name)) return callClient(g_qdClientLink.removeDirectory, name);
    char osPath[LM_MAX_PATH];
    if (localPath(name, osPath) != 0) return -1;
    if (::rmdir(osPath) != 0) {
        int osError = errno;
        systemFailure(osError, "Removing directtory %s failed", osPath);
        // A directory that still holds files, or is in use, cannot be removed.
        if (osError == ENOTEMPTY || osError == EEXIST || osError == EBUSY) setLmError(4216);
        return -1;
    }
    return 0;
}

int qdIsDirectory(const char* name) {
    if (isRemotePath(name)) return callClient(g_qdClientLink.isDirectory, name);
    char osPath[LM_MAX_PATH];
    if (localPath(name, osPath) != 0) return -1;
    struct stat info;
    if (statPath(osPath, &info) != 0)
        return systemFailure(errno, "Getting file attributes for %s failed", osPath);
    return S_ISDIR(info.st_mode) ? 1 : 0;
}

int qdIsRegularName(const char* name) {
    if (isRemotePath(name)) return callClient(g_qdClientLink.isRegularName, name);
    return isRegularName(name) ? 1 : 0;
}

int qdRenameFile(const char* newName, const char* oldName, int replace) {
    bool newRemote = isRemotePath(newName);
    if (newRemote != isRemotePath(oldName)) return fail(4138);  // can't rename between client and server
    if (newRemote) return callClient(g_qdClientLink.renameFile, oldName, newName, replace);
    char newPath[LM_MAX_PATH];
    char oldPath[LM_MAX_PATH];
    if (localPath(newName, newPath) != 0 || localPath(oldName, oldPath) != 0) return -1;
    return renameFile(newPath, oldPath, replace);
}

int qdFindFiles(const char* pattern, int mode, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    if (isRemotePath(pattern)) return callClient(g_qdClientLink.findFiles, pattern, mode, entries);
    // Wildcards belong to the pattern: it is converted but not checked.
    char osPattern[LM_MAX_PATH];
    if (qdNameToOsPath(pattern, osPattern, sizeof osPattern) != 0) return -1;
    return listDirectory(osPattern, mode, entries);
}

int qdFileSpace(double* freeBytes, const char* name) {
    *freeBytes = 0;
    if (isRemotePath(name)) return callClient(g_qdClientLink.fileSpace, name, freeBytes);
    char osPath[LM_MAX_PATH];
    if (localPath(name, osPath) != 0) return -1;
    return getDiskFreeSpace(osPath, *freeBytes);
}

int qdSetFileTime(const char* name, int64_t fileTime) {
    if (isRemotePath(name)) {
        if (!g_qdClientLink.setFileTime) return noClient();
        return g_qdClientLink.setFileTime(name, static_cast<double>(fileTime - FILETIME_UNIX_EPOCH) / 1.0e7);
    }
    char osPath[LM_MAX_PATH];
    if (localPath(name, osPath) != 0) return -1;
    return setFileTime(osPath, fileTime);
}

int qdSetFileAttributes(const char* name, int attributes) {
    if (isRemotePath(name)) return fail(626);
    char osPath[LM_MAX_PATH];
    if (localPath(name, osPath) != 0) return -1;
    struct stat info;
    if (statPath(osPath, &info) != 0)
        return systemFailure(errno, "Getting file attributes for %s failed", osPath);
    // Read-only takes every write permission away; writable gives the owner
    // write permission back.
    mode_t mode = info.st_mode & 07777;
    mode = (attributes & 0x01) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    if (::chmod(osPath, mode) != 0) {
        int osError = errno;
        setSystemError(osError);
        logSystemError(10, "Setting file attributes for %s to %x failed", osPath, attributes);
        return -1;
    }
    return 0;
}

int qdFileDialog(const char* dialogName, char* result, size_t size) {
    const char* defaultPath = std::strchr(dialogName, ':');
    defaultPath = defaultPath ? defaultPath + 1 : "";
    char defaultOsPath[LM_MAX_PATH];
    if (g_clientServerMode) {
        if (!isRemotePath(defaultPath)) return fail(626);  // path type not supported for given use
        if (std::strlen(defaultPath) >= sizeof defaultOsPath) return fail(4129);
        std::strcpy(defaultOsPath, defaultPath);
    } else {
        char qdName[LM_MAX_PATH];
        if (expandFileName(defaultPath, qdName, sizeof qdName) != 0) return -1;
        if (qdNameToOsPath(qdName, defaultOsPath, sizeof defaultOsPath) != 0) return -1;
    }
    if (!g_qdClientLink.fileDialog) return noClient();
    char chosen[LM_MAX_PATH];
    int rc = g_qdClientLink.fileDialog(dialogName, defaultOsPath, chosen, sizeof chosen);
    if (rc != 0) return rc > 0 ? fail(rc) : -1;
    chosen[LM_MAX_PATH - 1] = '\0';
    if (g_clientServerMode) {
        if (std::strlen(chosen) >= size) return fail(4129);
        std::strcpy(result, chosen);
        return 0;
    }
    return osPathToQdName(chosen, result, size);
}
