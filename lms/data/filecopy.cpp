// Copy, rename, drop and delete under the share locks and reservations.
#include "filecopy.h"

#include "btree.h"
#include "bytes.h"
#include "channels.h"
#include "common.h"
#include "names.h"
#include "qdfile.h"
#include "remote.h"
#include "share.h"
#include "text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int CHUNKS_BETWEEN_SERVICE = 1000;
constexpr uint8_t DELETED_BITS = 0x44;  // "D" and the bits a deleted status byte carries

int fail(int error) {
    setLmError(error);
    return -1;
}

int lastError() {
    int error = getLmError();
    return error ? error : 4320;
}

// Keeps the client link alive during long copies.
void serviceClientLink() {
    if (!clientLinkUp()) return;
    serviceConnection(0);
    if (g_checkKeepAlive) g_checkKeepAlive();
}

// Tells the client that a copy runs (its silence rule is suspended meanwhile).
void announceCopy(int active) {
    if (clientLinkUp()) sendRemoteMessage(SET_COPY_SORT_INDEX_ACTIVE_ASYNC, {remoteInt(active)});
}

// Offset of the chain head within the header extension (which starts at
// byte 15), or -1 when the extension does not hold it.
int chainHeadOffset(const CopyHeader& header) {
    int offset = 4 * header.keyPartCount;
    return offset + 4 <= header.headerLength - DATA_HEADER_SIZE ? offset : -1;
}

// Reads the header and its extension at offset 0: false when the file has
// no valid internal header (the handle is rewound in both cases).
bool readHeader(int handle, CopyHeader& header, std::vector<uint8_t>& extension) {
    uint8_t bytes[DATA_HEADER_SIZE];
    if (qdRewindFile(handle) != 0) return false;
    int got = qdReadFile(handle, bytes, DATA_HEADER_SIZE);
    bool valid = got == DATA_HEADER_SIZE && decodeCopyHeader(bytes, header);
    if (valid) {
        extension.assign(size_t(header.headerLength - DATA_HEADER_SIZE), 0);
        if (!extension.empty() &&
            qdReadFile(handle, extension.data(), int(extension.size())) != int(extension.size()))
            valid = false;
    }
    qdRewindFile(handle);
    return valid;
}

// Writes the 15 header bytes and the extension at offset 0.
int writeHeader(int handle, const CopyHeader& header, const std::vector<uint8_t>& extension) {
    uint8_t bytes[DATA_HEADER_SIZE];
    encodeCopyHeader(header, bytes);
    if (qdRewindFile(handle) != 0) return lastError();
    if (qdWriteFile(handle, bytes, DATA_HEADER_SIZE) != DATA_HEADER_SIZE) return lastError();
    if (!extension.empty() &&
        qdWriteFile(handle, extension.data(), int(extension.size())) != int(extension.size()))
        return lastError();
    return 0;
}

// A B-tree key file's record as the index layer needs it to build an empty
// tree: the header fields and the key-part table from the extension.
int recreateEmptyTree(int handle, const CopyHeader& header, std::vector<uint8_t>& extension) {
    int parts = std::clamp(header.keyPartCount, 0, MAX_KEY_PARTS);
    if (4 * parts > int(extension.size())) return 4122;  // damaged header
    KeyPart keyParts[MAX_KEY_PARTS + 1];
    DataFile keyFile;
    for (int i = 0; i < parts; ++i) {
        const uint8_t* entry = extension.data() + 4 * i;
        keyParts[i].position = int16_t(readOrdered16(entry, header.bigEndian));
        keyParts[i].length = entry[2];
        keyParts[i].flags = entry[3];
        keyFile.keyWidth += entry[2];
    }
    keyParts[parts].position = KEY_PART_END;
    keyFile.recordCount = 0;
    keyFile.version = header.version;
    keyFile.kind = header.kind;
    keyFile.recordLength = int16_t(header.recordLength);
    keyFile.headerLength = int16_t(header.headerLength);
    keyFile.keyPartCount = uint8_t(parts);
    keyFile.headerFlags = uint8_t(header.flags);
    keyFile.keyParts = keyParts;
    keyFile.handle = handle;
    keyFile.byteOrder = header.bigEndian ? 1 : 2;
    keyFile.alternateCollation = header.flags & 0x0F;
    keyFile.keyFlagsPresent = header.flags & 0x10;
    keyFile.recover = (header.flags & HEADER_FLAG_CHAIN) ? 4 : 0;
    int created = createBtree(handle, &keyFile);
    // The tree's work area belongs to this temporary record: it goes with it.
    if (keyFile.indexWork && keyFile.freeIndexWork) keyFile.freeIndexWork(&keyFile);
    if (created) return created > 0 ? created : lastError();
    CopyHeader after = header;
    after.recordCount = keyFile.recordCount;
    after.version = keyFile.version;
    return writeHeader(handle, after, extension);
}

// Both names are local files and one file: the copy would replace its own
// source.
bool sameLocalFile(int sourceHandle, const char* target) {
    if (qdIsRegularHandle(sourceHandle) != 1 || isRemotePath(target)) return false;
    int targetHandle = qdOpenFile(target, nullptr, 0, OFW_EXISTING);
    if (targetHandle <= 0) {
        setLmError(0);
        return false;
    }
    FileIdentity a{}, b{};
    bool same = qdIsRegularHandle(targetHandle) == 1 && getFileIdentity(a, sourceHandle) == 0 &&
                getFileIdentity(b, targetHandle) == 0 && a.volumeSerialNumber == b.volumeSerialNumber &&
                a.fileIndexHigh == b.fileIndexHigh && a.fileIndexLow == b.fileIndexLow;
    qdCloseFile(targetHandle);
    return same;
}

int copyBytes(int source, int target) {
    std::vector<uint8_t> buffer(COPY_CHUNK_SIZE);
    for (int chunks = 1;; ++chunks) {
        int got = qdReadFile(source, buffer.data(), COPY_CHUNK_SIZE);
        if (got < 0) return lastError();
        if (got == 0) return 0;
        if (qdWriteFile(target, buffer.data(), got) != got) return lastError();
        if (chunks % CHUNKS_BETWEEN_SERVICE == 0) serviceClientLink();
    }
}

// Record copy of an internal data file whose header was read: the header
// and its extension go first, then every record (deleted ones dropped when
// asked) cut or padded with blanks to the new slot length; the header is
// rewritten with the count of records kept.
int copyRecords(int source, int target, CopyHeader header, std::vector<uint8_t> extension, bool dropDeleted,
                int newRecordLength) {
    int64_t size = qdFileSize(source);
    if (size < 0) return lastError();
    const int r = header.recordLength + 1;
    const int b = newRecordLength > 0 ? newRecordLength + 1 : r;
    int64_t records = size > header.headerLength ? (size - header.headerLength) / r : 0;
    int perChunk = COPY_CHUNK_SIZE / b - (r > b ? r / b : 0);
    if (perChunk <= 0) return 9000;
    if (writeHeader(target, header, extension) != 0) return lastError();
    if (qdSeekFile(source, header.headerLength, LM_SEEK_SET) < 0) return lastError();
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    try {
        in.resize(size_t(perChunk) * size_t(r));
        out.resize(size_t(perChunk) * size_t(b));
    } catch (const std::bad_alloc&) {
        return 9000;
    }
    int64_t kept = 0;
    for (int64_t done = 0, chunks = 1; done < records; ++chunks) {
        int n = int(std::min<int64_t>(perChunk, records - done));
        int want = n * r;
        int got = qdReadFile(source, in.data(), want);
        if (got < 0) return lastError();
        if (got < want) return 4271;  // incomplete record
        size_t used = 0;
        for (int i = 0; i < n; ++i) {
            const uint8_t* record = in.data() + size_t(i) * size_t(r);
            if (dropDeleted && (record[0] & DELETED_BITS)) continue;
            uint8_t* slot = out.data() + used;
            int keep = std::min(r, b);
            std::memcpy(slot, record, size_t(keep));
            std::memset(slot + keep, ' ', size_t(b - keep));
            used += size_t(b);
            ++kept;
        }
        if (used && qdWriteFile(target, out.data(), int(used)) != int(used)) return lastError();
        done += n;
        if (chunks % CHUNKS_BETWEEN_SERVICE == 0) serviceClientLink();
    }
    header.recordCount = int32_t(kept);
    header.recordLength = b - 1;
    if (dropDeleted) {
        if (header.keyPartCount > 0) header.version = 0;
        // The dropped records took the deleted-record chain with them: a
        // chain head left behind would hand out live records as free ones.
        int chain = chainHeadOffset(header);
        if (chain >= 0) std::memset(extension.data() + chain, 0, 4);
    }
    return writeHeader(target, header, extension);
}

// Opens the copy's source: client names and unshared copies without the
// share test, other names INSHRI (INSHR for sharing 0) through the share
// layer (reservations admitted, placeholders refused).
int openCopySource(int sourceSharing, const char* source) {
    if (sourceSharing == COPY_SOURCE_UNSHARED || isRemotePath(source))
        return qdOpenFile(source, nullptr, 0, OFW_EXISTING);
    int type = sourceSharing ? SHAREMODE_INSHRI : SHAREMODE_INSHR;
    return openSharedFile(OFW_EXISTING, source, nullptr, 0, type);
}

}  // namespace

// ---------------------------------------------------------------------------
// Headers

bool decodeCopyHeader(const uint8_t* bytes, CopyHeader& header) {
    int big = int16_t(readOrdered16(bytes + 11, true));
    int little = int16_t(readOrdered16(bytes + 11, false));
    if (big >= DATA_HEADER_SIZE && big <= 256)
        header.bigEndian = true;
    else if (little >= DATA_HEADER_SIZE && little <= 256)
        header.bigEndian = false;
    else
        return false;
    bool be = header.bigEndian;
    header.recordCount = int32_t(readOrdered32(bytes, be));
    header.version = int32_t(readOrdered32(bytes + 4, be));
    header.kind = bytes[8];
    header.recordLength = int16_t(readOrdered16(bytes + 9, be));
    header.headerLength = be ? big : little;
    header.keyPartCount = bytes[13];
    header.flags = bytes[14];
    return (header.kind == FILETYPE_INTERNAL || header.kind == 7) && header.recordLength >= 0;
}

void encodeCopyHeader(const CopyHeader& header, uint8_t* bytes) {
    bool be = header.bigEndian;
    writeOrdered32(bytes, header.recordCount, be);
    writeOrdered32(bytes + 4, header.version, be);
    bytes[8] = uint8_t(header.kind);
    writeOrdered16(bytes + 9, header.recordLength, be);
    writeOrdered16(bytes + 11, header.headerLength, be);
    bytes[13] = uint8_t(header.keyPartCount);
    bytes[14] = uint8_t(header.flags);
}

// ---------------------------------------------------------------------------
// Share tests, delete, drop, rename

int checkNotInUse(const char* name) {
    // The open admits the session's reserved names and removes stale
    // placeholders; only a sharing violation counts.
    int handle = openSharedFile(OFW_EXISTING, name, nullptr, 2, SHAREMODE_NOSHR);
    if (handle > 0) {
        closeSharedFile(handle);
        return 0;
    }
    int error = getLmError();
    if (error == 4148) return fail(4148);
    setLmError(0);
    return 0;
}

int deleteSharedFile(const char* name) {
    if (checkNotInUse(name) != 0) return -1;
    int index = findReservation(name);
    if (index < 0) return qdDeleteFile(name) == 0 ? 0 : -1;
    const ReservationEntry& entry = reservationEntry(index);
    if (entry.state == RESERVATION_PLACEHOLDER) return 0;
    // The reservation's own handle holds the file exclusively: it is cut
    // down to a placeholder there, so no other session can slip in.
    if (qdTruncateFile(entry.handle) != 0) return -1;
    if (int e = writeReservePlaceholder(entry.handle)) return fail(e);
    setReservationState(index, RESERVATION_PLACEHOLDER);
    return 0;
}

int emptyDataFile(int handle) {
    CopyHeader header;
    std::vector<uint8_t> extension;
    bool internal = readHeader(handle, header, extension);
    if (qdRewindFile(handle) != 0 || qdTruncateFile(handle) != 0) return -1;
    if (!internal) return 0;
    header.recordCount = 0;
    int chain = chainHeadOffset(header);
    if (header.flags & HEADER_FLAG_CHAIN) {
        if (chain >= 0) std::memset(extension.data() + chain, 0, 4);
    } else if (header.keyPartCount > 0) {
        header.version = 0;
    }
    if (int e = writeHeader(handle, header, extension)) return fail(e);
    if (header.kind == 7)
        if (int e = recreateEmptyTree(handle, header, extension)) return fail(e);
    return 0;
}

int dropSharedFile(const char* name) {
    int handle = openSharedFile(OFW_EXISTING, name, nullptr, 2, SHAREMODE_NOSHR);
    if (handle <= 0) return -1;
    int rc = emptyDataFile(handle);
    int error = rc ? getLmError() : 0;
    int closed = closeSharedFile(handle);
    if (rc) return fail(error);
    return closed == 0 ? 0 : -1;
}

int renameSharedFile(const char* oldName, const char* newName, int replace) {
    if (checkNotInUse(oldName) != 0 || checkNotInUse(newName) != 0) return -1;
    bool oldReserved = findReservation(oldName) >= 0;
    bool newReserved = findReservation(newName) >= 0;
    if (oldReserved && releaseReservation(oldName) != 0) return -1;
    if (newReserved && releaseReservation(newName) != 0) return -1;
    int rc = qdRenameFile(newName, oldName, replace);
    int error = rc ? getLmError() : 0;
    // The old name becomes a placeholder when the rename went through.
    bool lost =
        (oldReserved && reserveFileName(oldName) != 0) || (newReserved && reserveFileName(newName) != 0);
    if (lost) return fail(4139);  // could not re - reserve file after rename
    return rc ? fail(error) : 0;
}

// ---------------------------------------------------------------------------
// Copy

int copyFileChangingRecords(int sourceSharing, const char* source, const char* target, bool dropDeleted,
                            int newRecordLength) {
    bool remote = isRemotePath(source) || isRemotePath(target);
    int in = openCopySource(sourceSharing, source);
    if (in <= 0) return -1;
    int64_t fileTime = 0;
    bool regularSource = qdIsRegularHandle(in) == 1;
    if (regularSource && qdGetFileTime(in, &fileTime) != 0) {
        int error = lastError();
        closeSharedFile(in);
        return fail(error);
    }
    if (sameLocalFile(in, target)) {
        closeSharedFile(in);
        return fail(4299);  // cannot copy to itself
    }
    int out = isRemotePath(target) ? qdOpenFile(target, nullptr, 1, OFW_REPLACE)
                                   : openSharedFile(OFW_REPLACE, target, nullptr, 2, SHAREMODE_NOSHR);
    if (out <= 0) {
        int error = lastError();
        closeSharedFile(in);
        return fail(error);
    }
    announceCopy(1);
    int rc = 0;
    CopyHeader header;
    std::vector<uint8_t> extension;
    bool records = !remote && (dropDeleted || newRecordLength > 0) && readHeader(in, header, extension) &&
                   header.kind == FILETYPE_INTERNAL;
    if (records)
        rc = copyRecords(in, out, header, extension, dropDeleted, newRecordLength);
    else
        rc = qdRewindFile(in) == 0 ? copyBytes(in, out) : lastError();
    bool regularTarget = qdIsRegularHandle(out) == 1;
    int closeOut = closeSharedFile(out);
    if (rc == 0 && closeOut != 0) rc = lastError();
    closeSharedFile(in);
    serviceClientLink();
    announceCopy(0);
    if (rc) {
        deleteSharedFile(target);
        return fail(rc);
    }
    if (regularSource && regularTarget && qdSetFileTime(target, fileTime) != 0 && getLmError() != 4205)
        return -1;
    setLmError(0);
    return 0;
}

// ---------------------------------------------------------------------------
// Listings

int hidePlaceholderEntries(const char* pattern, std::vector<DirectoryEntry>& entries) {
    if (!isRemotePath(pattern)) {
        std::string directory(pattern, size_t(fileNamePart(pattern) - pattern));
        std::erase_if(entries, [&](const DirectoryEntry& entry) {
            if (entry.size() != RESERVE_PLACEHOLDER_SIZE || (entry.flags & DIRENTRY_DIRECTORY)) return false;
            std::string name = directory + entry.name;
            int handle = qdOpenFile(name.c_str(), nullptr, 0, OFW_EXISTING);
            if (handle <= 0) return true;
            bool placeholder = isReservePlaceholder(handle);
            qdCloseFile(handle);
            return placeholder;
        });
    }
    if (entries.empty()) {
        std::vector<DirectoryEntry>().swap(entries);
        return fail(4152);  // file not found
    }
    return 0;
}

bool compareNamesNoCase(const DirectoryEntry& a, const DirectoryEntry& b) {
    return compareNoCase(std::string_view(a.name, strnlen(a.name, sizeof a.name)),
                         std::string_view(b.name, strnlen(b.name, sizeof b.name))) < 0;
}
