// The external merge sort of INDEX and SORT, and the INDEX utility.
#include "idxsort.h"

#include "basic.h"
#include "btree.h"
#include "bytes.h"
#include "command.h"
#include "common.h"
#include "file.h"
#include "file_os.h"
#include "names.h"
#include "printio.h"
#include "progcmds.h"
#include "qdfile.h"
#include "remote.h"
#include "run.h"
#include "settings.h"
#include "share.h"
#include "sort.h"
#include "startup.h"
#include "statline.h"
#include "stubs.h"
#include "testhooks.h"
#include "utils.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------
// Comparison and the in-memory sort

namespace {
int s_sortKeyLength = 0;
}

void setSortKeyLength(int length) { s_sortKeyLength = length; }
int sortKeyLength() { return s_sortKeyLength; }

void putRecordNumber(uint8_t* at, uint32_t number) { writeLittleEndian32(at, number); }

uint32_t getRecordNumber(const uint8_t* at) { return readLittleEndian32(at); }

int compareSortKeys(const uint8_t* a, const uint8_t* b) {
    int k = s_sortKeyLength;
    if (k > 0) {
        int c = std::memcmp(a, b, size_t(k));
        if (c != 0) return c < 0 ? -1 : 1;
    }
    uint32_t ra = getRecordNumber(a + k), rb = getRecordNumber(b + k);
    return ra == rb ? 0 : (ra < rb ? -1 : 1);
}

void mergeSortRecords(SortComparison compare, uint8_t* records, uint8_t* target, int64_t count, int recordSize) {
    if (count < 2) return;
    const size_t r = size_t(recordSize);
    uint8_t* source = records;
    uint8_t* destination = target;
    for (int64_t width = 1; width < count; width *= 2) {
        // Merge the pairs of runs [i, i+width) and [i+width, i+2*width).
        for (int64_t i = 0; i < count; i += 2 * width) {
            int64_t left = i, leftEnd = std::min(i + width, count);
            int64_t right = leftEnd, rightEnd = std::min(i + 2 * width, count);
            uint8_t* out = destination + size_t(i) * r;
            while (left < leftEnd && right < rightEnd) {
                const uint8_t* l = source + size_t(left) * r;
                const uint8_t* g = source + size_t(right) * r;
                // Left first while left <= right: equal records keep their order.
                if (compare(l, g) <= 0) {
                    std::memcpy(out, l, r);
                    ++left;
                } else {
                    std::memcpy(out, g, r);
                    ++right;
                }
                out += r;
            }
            if (left < leftEnd) {
                std::memcpy(out, source + size_t(left) * r, size_t(leftEnd - left) * r);
                out += size_t(leftEnd - left) * r;
            }
            if (right < rightEnd) std::memcpy(out, source + size_t(right) * r, size_t(rightEnd - right) * r);
        }
        std::swap(source, destination);
    }
    if (source != records) std::memcpy(records, source, size_t(count) * r);
}

// ---------------------------------------------------------------------------
// Memory

MergePlan planMergeBuffers(int64_t memorySize, int recordSize) {
    MergePlan plan;
    constexpr int64_t TWO_MB = 2097152;
    constexpr int64_t UNIT = 512 * 1024;
    if (memorySize < TWO_MB) {
        plan.outputBytes = memorySize / 5;
        plan.mergers = 4;
        plan.mergerBytes = memorySize / 5;
        plan.mergerCapacity = recordSize > 0 ? plan.mergerBytes / recordSize : 0;
        return plan;
    }
    int64_t units = memorySize / UNIT;
    int64_t d = std::max<int64_t>(1, units / 10);
    plan.outputBytes = d * UNIT;
    if (units - d > 100) {
        plan.mergers = 100;
        plan.mergerBytes = (memorySize - d * UNIT) / 100;
    } else {
        plan.mergers = int32_t(units - d);
        plan.mergerBytes = UNIT;
    }
    plan.mergerCapacity = recordSize > 0 ? plan.mergerBytes / recordSize : 0;
    return plan;
}

bool allocateSortMemory(std::vector<uint8_t>& memory, int64_t bytes) {
    try {
        memory.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int64_t sortMemoryBytes() {
    int64_t bytes = int64_t(std::max(1, g_fileSettings.maxSortMemoryMB)) * 1024 * 1024;
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) bytes = std::min<int64_t>(bytes, int64_t(pages) * pageSize);
    return bytes;
}

// ---------------------------------------------------------------------------
// Work file runs

namespace {

constexpr int ERR_DISK_FULL = 4239;
constexpr int ERR_INCOMPLETE = 4271;

// Writes bytes at the handle's position; a short write is a full disk.
int writeBytes(int handle, const uint8_t* data, int64_t length) {
    while (length > 0) {
        int chunk = int(std::min<int64_t>(length, 1 << 30));
        int written = qdWriteFile(handle, data, chunk);
        if (written < 0) {
            int error = getLmError();
            return error ? error : ERR_DISK_FULL;
        }
        if (written != chunk) return ERR_DISK_FULL;
        data += chunk;
        length -= chunk;
    }
    return 0;
}

int seekTo(int handle, int64_t position) {
    if (qdSeekFile(handle, position, LM_SEEK_SET) < 0) return getLmError();
    return 0;
}

// Reads exactly length bytes at position: 0 or an error (4271 when short).
int readAt(int handle, int64_t position, uint8_t* buffer, int64_t length) {
    if (int e = seekTo(handle, position)) return e;
    while (length > 0) {
        int chunk = int(std::min<int64_t>(length, 1 << 30));
        int got = qdReadFile(handle, buffer, chunk);
        if (got < 0) return getLmError();
        if (got != chunk) return ERR_INCOMPLETE;
        buffer += chunk;
        length -= chunk;
    }
    return 0;
}

void keepAlive() {
    if (g_checkKeepAlive) g_checkKeepAlive();
}

// One run being merged.
struct Merger {
    int64_t position = 0;            // next unread record in the work file
    int64_t recordsNotInBuffer = 0;
    int64_t recordsInBuffer = 0;
    int64_t capacity = 0;            // records its buffer holds
    uint8_t* buffer = nullptr;
    uint8_t* current = nullptr;
};

// The mergers with a current record, ascending by that record.
struct MergerSorter {
    std::vector<Merger*> mergers;
    int sortedMergersCount = 0;
    int64_t remainingRecords = 0;
    int recordSize = 0;
};

struct BufferWrite {
    int64_t position = 0;
    int64_t capacity = 0;
    int64_t writeCount = 0;
    uint8_t* memory = nullptr;
};

int fillMerger(int handle, Merger* merger, int recordSize) {
    lmassert(merger->recordsNotInBuffer >= 0);
    int64_t n = std::min(merger->capacity, merger->recordsNotInBuffer);
    if (int e = readAt(handle, merger->position, merger->buffer, n * recordSize)) return e;
    merger->position += n * recordSize;
    merger->recordsNotInBuffer -= n;
    merger->recordsInBuffer = n;
    merger->current = merger->buffer;
    return 0;
}

// Binary insertion after the mergers whose current record orders at or
// before this one's.
void insertMerger(MergerSorter& sorter, Merger* merger) {
    int low = 0, high = sorter.sortedMergersCount;
    while (low < high) {
        int middle = (low + high) / 2;
        if (compareSortKeys(sorter.mergers[size_t(middle)]->current, merger->current) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    sorter.mergers.insert(sorter.mergers.begin() + low, merger);
    ++sorter.sortedMergersCount;
}

int flushOutput(int handle, BufferWrite& out) {
    if (out.writeCount == 0) return 0;
    if (int e = seekTo(handle, out.position)) return e;
    if (int e = writeBytes(handle, out.memory, out.writeCount)) return e;
    out.position += out.writeCount;
    out.writeCount = 0;
    return 0;
}

int appendOutput(int handle, BufferWrite& out, const uint8_t* data, int64_t length) {
    while (length > 0) {
        int64_t room = out.capacity - out.writeCount;
        if (room == 0) {
            if (int e = flushOutput(handle, out)) return e;
            room = out.capacity;
        }
        int64_t n = std::min(room, length);
        std::memcpy(out.memory + out.writeCount, data, size_t(n));
        out.writeCount += n;
        data += n;
        length -= n;
    }
    return 0;
}

int failWith(int error) {
    setLmError(error);
    return -1;
}

}  // namespace

int writeSortRun(int handle, const uint8_t* records, int64_t count, int recordSize) {
    if (count <= 0) return 0;
    if (count > INT32_MAX) return ERR_DISK_FULL;
    uint8_t header[4];
    writeLittleEndian32(header, uint32_t(count));
    if (int e = writeBytes(handle, header, 4)) return e;
    return writeBytes(handle, records, count * recordSize);
}

int endSortRuns(int handle) {
    uint8_t header[4] = {};
    return writeBytes(handle, header, 4);
}

int mergeRuns(uint8_t* memory, int handle, int64_t endOfRuns, int64_t memorySize, int64_t totalRecords,
              int recordSize, const SortConsumer& consumer) {
    MergePlan plan = planMergeBuffers(memorySize, recordSize);
    const int64_t mergerCapacity = plan.mergerCapacity;
    if (plan.mergers < 2 || mergerCapacity < 1 || plan.outputBytes < recordSize) return failWith(9000);
    std::vector<Merger> mergers(size_t(plan.mergers));
    for (int i = 0; i < plan.mergers; ++i) {
        mergers[size_t(i)].capacity = mergerCapacity;
        mergers[size_t(i)].buffer = memory + plan.outputBytes + int64_t(i) * plan.mergerBytes;
    }
    BufferWrite out;
    out.capacity = plan.outputBytes;
    out.memory = memory;
    MergerSorter sorter;
    sorter.recordSize = recordSize;
    sorter.mergers.reserve(size_t(plan.mergers));

    const int64_t secondRegion = endOfRuns + 4;
    int64_t readStart = 0, writeStart = secondRegion;
    for (;;) {
        int64_t readPosition = readStart;
        out.position = writeStart;
        out.writeCount = 0;
        int groups = 0;
        bool endReached = false;
        while (!endReached) {
            // Between groups the client link and the debugger are served.
            pollEvents();
            lmassert(sorter.sortedMergersCount == 0);
            int used = 0;
            int64_t groupRecords = 0;
            while (used < plan.mergers) {
                uint8_t header[4];
                if (int e = readAt(handle, readPosition, header, 4)) return failWith(e);
                int32_t count = int32_t(readLittleEndian32(header));
                if (count == 0) {
                    endReached = true;
                    break;
                }
                Merger* merger = &mergers[size_t(used)];
                merger->recordsNotInBuffer = count;
                lmassert(merger->recordsNotInBuffer >= 0);
                if (count < 0 || groupRecords + count > totalRecords) return failWith(ERR_INCOMPLETE);
                merger->position = readPosition + 4;
                readPosition += 4 + int64_t(count) * recordSize;
                if (int e = fillMerger(handle, merger, recordSize)) return failWith(e);
                insertMerger(sorter, merger);
                groupRecords += count;
                ++used;
            }
            if (used == 0) break;
            ++groups;
            const bool finalMerge = groupRecords == totalRecords;
            if (!finalMerge && endReached && groups == 1) return failWith(ERR_INCOMPLETE);  // counts do not add up
            sorter.remainingRecords = groupRecords;
            if (!finalMerge) {
                uint8_t header[4];
                writeLittleEndian32(header, uint32_t(groupRecords));
                if (int e = appendOutput(handle, out, header, 4)) return failWith(e);
            }
            while (sorter.sortedMergersCount > 0) {
                Merger* merger = sorter.mergers.front();
                sorter.mergers.erase(sorter.mergers.begin());
                --sorter.sortedMergersCount;
                lmassert(merger->recordsInBuffer > 0);
                if (finalMerge) {
                    if (int e = consumer(merger->current)) return failWith(e);
                } else if (int e = appendOutput(handle, out, merger->current, recordSize)) {
                    return failWith(e);
                }
                keepAlive();
                --sorter.remainingRecords;
                merger->current += recordSize;
                if (--merger->recordsInBuffer == 0) {
                    if (merger->recordsNotInBuffer == 0) continue;  // run exhausted
                    if (int e = fillMerger(handle, merger, recordSize)) return failWith(e);
                }
                insertMerger(sorter, merger);
            }
            lmassert(sorter.remainingRecords == 0);
            if (finalMerge) return 0;
        }
        if (groups == 0) return failWith(ERR_INCOMPLETE);
        uint8_t end[4] = {};
        if (int e = appendOutput(handle, out, end, 4)) return failWith(e);
        if (int e = flushOutput(handle, out)) return failWith(e);
        lmassert(out.writeCount == 0);
        readStart = writeStart;
        writeStart = writeStart == 0 ? secondRegion : 0;
    }
}

// ---------------------------------------------------------------------------
// SortRunStore

SortRunStore::SortRunStore(uint8_t* memory, int64_t memorySize, int recordSize, std::string workFileName)
    : m_memory(memory), m_memorySize(memorySize), m_recordSize(recordSize),
      m_capacity(memorySize / 2 / recordSize), m_workFileName(std::move(workFileName)) {}

SortRunStore::~SortRunStore() { close(); }

void SortRunStore::close() {
    if (m_handle > 0) {
        qdCloseFile(m_handle);  // a temporary file: closing deletes it
    }
    m_handle = 0;
}

int SortRunStore::flushRun() {
    if (m_handle <= 0) {
        // Read-write, created new; the file layer deletes it when it closes.
        int handle = qdOpenFile(m_workFileName.c_str(), nullptr, 2, 5);
        if (handle < 0) return getLmError();
        m_handle = handle;
        m_endOfRuns = 0;
    }
    const size_t half = size_t(m_capacity) * size_t(m_recordSize);
    mergeSortRecords(compareSortKeys, m_memory, m_memory + half, m_held, m_recordSize);
    if (int e = seekTo(m_handle, m_endOfRuns)) return e;
    if (int e = writeSortRun(m_handle, m_memory, m_held, m_recordSize)) return e;
    m_endOfRuns += 4 + m_held * m_recordSize;
    m_held = 0;
    return 0;
}

uint8_t* SortRunStore::nextSlot(int* error) {
    *error = 0;
    if (m_capacity < 1) {
        *error = 9000;
        return nullptr;
    }
    if (m_held == m_capacity) {
        if (int e = flushRun()) {
            *error = e;
            return nullptr;
        }
    }
    ++m_total;
    return m_memory + size_t(m_held++) * size_t(m_recordSize);
}

int SortRunStore::finish(const SortConsumer& consumer) {
    if (m_handle > 0) {
        if (m_held > 0)
            if (int e = flushRun()) return e;
        if (int e = seekTo(m_handle, m_endOfRuns)) return e;
        if (int e = endSortRuns(m_handle)) return e;
        if (mergeRuns(m_memory, m_handle, m_endOfRuns, m_memorySize, m_total, m_recordSize, consumer) != 0)
            return getLmError();
        return 0;
    }
    const size_t half = size_t(m_capacity) * size_t(m_recordSize);
    mergeSortRecords(compareSortKeys, m_memory, m_memory + half, m_held, m_recordSize);
    for (int64_t i = 0; i < m_held; ++i) {
        if (int e = consumer(m_memory + size_t(i) * size_t(m_recordSize))) return e;
        keepAlive();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Drive names

char driveLetterOf(char driveCharacter) {
    if (driveCharacter >= '1' && driveCharacter <= '9') {
        char letter = g_programSettings.s23Drives[driveCharacter - '1'];
        return letter ? letter : 'C';
    }
    return driveCharacter;
}

std::string buildDriveName(char driveCharacter, const std::string& directory, const std::string& name) {
    std::string result;
    if (driveCharacter) {
        result += driveLetterOf(driveCharacter);
        result += ':';
    }
    if (!directory.empty()) {
        result += directory;
        result += '\\';
    }
    result += name;
    return result;
}

// ---------------------------------------------------------------------------
// The INDEX command line

namespace {

constexpr int ERR_KEY_POSITION = 7600;
constexpr int ERR_KEY_LENGTH = 7601;
constexpr int ERR_MISSING_PARAMETERS = 7604;
constexpr int ERR_INDEX_PARAMETER = 7605;
constexpr int ERR_INDEX_FILE_NAME = 7610;
constexpr int ERR_INDEX_FILE_EXISTS = 7611;
constexpr int ERR_INDEX_WORK_PATH = 7612;
constexpr int ERR_SYNTAX = 1006;
constexpr size_t NAME_LIMIT = 511;

// Tokens at blanks and commas: a comma and the blanks around it make one
// separator, so two commas in a row leave an empty token between them.
std::vector<std::string> splitIndexTokens(const char* text) {
    std::string line(text, strnlen(text, INDEX_TEXT_LIMIT));
    toUpperText(line.data());
    std::vector<std::string> tokens;
    size_t i = 0, n = line.size();
    auto skipBlanks = [&] {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    skipBlanks();
    while (i < n) {
        size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != ',') ++i;
        tokens.push_back(line.substr(start, i - start));
        skipBlanks();
        if (i < n && line[i] == ',') {
            ++i;
            skipBlanks();
            if (i == n) tokens.emplace_back();
        }
    }
    return tokens;
}

// A list of up to six decimal numbers separated by slashes, each followed by
// any of the flag letters B, P, U, Y. An empty list is the single number 0.
// The count, or -1 when the list is not of that form.
int parseKeyList(const std::string& token, int16_t* numbers, uint8_t* flags) {
    if (token.empty()) {
        numbers[0] = 0;
        return 1;
    }
    int count = 0;
    size_t i = 0;
    for (;;) {
        if (count == MAX_KEY_PARTS) return -1;
        int value = 0, digits = 0;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
            value = value * 10 + (token[i] - '0');
            if (value > 32767) return -1;
            ++i;
            ++digits;
        }
        if (digits == 0) return -1;
        numbers[count] = int16_t(value);
        for (; i < token.size() && token[i] != '/'; ++i) {
            switch (token[i]) {
            case 'B': flags[count] |= KEYFLAG_BINARY; break;
            case 'P': flags[count] |= KEYFLAG_PACKED; break;
            case 'U': flags[count] |= KEYFLAG_UPPER; break;
            case 'Y': flags[count] |= KEYFLAG_Y2K; break;
            default: return -1;
            }
        }
        ++count;
        if (i == token.size()) return count;
        ++i;  // the slash
    }
}

// Options in matching order; the first match wins.
enum IndexOption {
    IOPT_REPLACE, IOPT_DUPKEYS, IOPT_LISTDUPKEYS, IOPT_BADKEYS, IOPT_LISTBADKEYS, IOPT_REORG, IOPT_VERIFY,
    IOPT_NATIVE, IOPT_SHR, IOPT_SHRI, IOPT_BTREE, IOPT_ISAM, IOPT_NO_PROGRESS, IOPT_TEMPORARY, IOPT_NONE
};
constexpr const char* INDEX_OPTIONS[] = {"REPLACE", "DUPKEYS", "LISTDUPKEYS", "BADKEYS", "LISTBADKEYS", "REORG",
                                         "VERIFY", "NATIVE", "SHR", "SHRI", "BTREE", "ISAM", "-N", "-M"};

// An option matches on the token's length but at least 3 characters: the
// token is a prefix of it of 3 characters or more, or the whole option.
IndexOption matchIndexOption(const std::string& token) {
    size_t n = std::max<size_t>(3, token.size());
    for (int i = 0; i < IOPT_NONE; ++i)
        if (std::strncmp(token.c_str(), INDEX_OPTIONS[i], n) == 0) return IndexOption(i);
    return IOPT_NONE;
}

}  // namespace

int parseIndexCommand(const char* text, IndexCommand& c) {
    std::vector<std::string> tokens = splitIndexTokens(text ? text : "");
    size_t count = tokens.size();
    if (count >= 1) {
        if (tokens[0].size() > NAME_LIMIT) return ERR_INDEX_FILE_NAME;
        c.masterName = tokens[0];
    }
    if (count < 2 || tokens[1].size() > NAME_LIMIT) return ERR_INDEX_FILE_EXISTS;
    c.keyName = tokens[1];
    if (count < 4) return ERR_MISSING_PARAMETERS;
    std::fill(std::begin(c.flags), std::end(c.flags), uint8_t(0));
    int16_t lengths[MAX_KEY_PARTS] = {};
    int positionCount = parseKeyList(tokens[2], c.positions, c.flags);
    if (positionCount < 0) return ERR_KEY_POSITION;
    int lengthCount = parseKeyList(tokens[3], lengths, c.flags);
    if (lengthCount < 0) return ERR_KEY_LENGTH;
    if (positionCount != lengthCount) return ERR_MISSING_PARAMETERS;
    c.keyPartCount = positionCount;
    std::copy(lengths, lengths + MAX_KEY_PARTS, c.lengths);

    size_t next = 4;
    if (count > 4 && tokens[4].size() > 1 && tokens[4][0] == '-' && tokens[4] != "-N" && tokens[4] != "-M") {
        // -[/]directory[/drive]: the work directory and its drive number.
        std::string path = tokens[4].substr(1);
        if (!path.empty() && path[0] == '/') path.erase(0, 1);
        if (path.size() > NAME_LIMIT) return ERR_INDEX_WORK_PATH;
        size_t slash = path.find('/');
        if (slash != std::string::npos) {
            c.workDrive = slash + 1 < path.size() ? path[slash + 1] : 0;
            path.resize(slash);
        }
        c.workDirectory = path;
        next = 5;
    }
    bool listGiven = false;
    for (size_t i = next; i < count; ++i) {
        const std::string& token = tokens[i];
        if (token.empty()) continue;
        if (token[0] == '>') {
            if (listGiven) return ERR_INDEX_PARAMETER;
            listGiven = true;
            c.listAppend = token.size() > 1 && token[1] == '>';
            c.listFile = token.substr(c.listAppend ? 2 : 1);
            if (c.listFile.empty() || c.listFile.size() > NAME_LIMIT) return ERR_INDEX_PARAMETER;
            continue;
        }
        switch (matchIndexOption(token)) {
        case IOPT_REPLACE: c.replace = true; break;
        case IOPT_DUPKEYS: c.dupKeys = true; break;
        case IOPT_LISTDUPKEYS: c.listDupKeys = true; break;
        case IOPT_BADKEYS: c.badKeys = true; break;
        case IOPT_LISTBADKEYS: c.listBadKeys = true; break;
        case IOPT_REORG: c.reorg = c.replace = true; break;
        case IOPT_VERIFY: c.verify = true; break;
        case IOPT_NATIVE: c.nativeCollation = true; break;
        case IOPT_SHR: c.shareMode = SHAREMODE_INSHR; break;
        case IOPT_SHRI: c.shareMode = SHAREMODE_INSHRI; break;
        case IOPT_BTREE: c.kind = FILETYPE_KEY; break;
        case IOPT_ISAM: c.kind = FILETYPE_INTERNAL; break;
        case IOPT_NO_PROGRESS: c.noProgress = true; break;
        case IOPT_TEMPORARY: c.temporaryKey = true; break;
        case IOPT_NONE: return ERR_INDEX_PARAMETER;
        }
    }
    if (c.verify && (c.reorg || c.replace)) return ERR_INDEX_PARAMETER;
    return 0;
}

// ---------------------------------------------------------------------------
// Control blocks

namespace {

enum ControlKeyword {
    CK_CHOICE, CK_MASFILE, CK_MASVOLID, CK_MASDRVNO, CK_KEYLGTH, CK_KEYSTART, CK_IDXFILE, CK_IDXVOLID,
    CK_IDXDRVNO, CK_DUPKEY, CK_REPLIDXFILE, CK_WRKVOLID, CK_WRKDRVNO, CK_MESSAGES, CK_PRINTER,
    CK_LISTDUPKEYS, CK_ENDLINK, CK_CONT, CK_MODE, CK_DISPLAY, CK_COMMENT, CK_ISAM, CK_BTREE, CK_BADKEY,
    CK_LISTBADKEYS, CK_COUNT
};
// In matching order: the first keyword the line begins with wins.
constexpr const char* CONTROL_KEYWORDS[CK_COUNT] = {
    "CHOICE=", "MASFILE=", "MASVOLID=", "MASDRVNO=", "KEYLGTH=", "KEYSTART=", "IDXFILE=", "IDXVOLID=",
    "IDXDRVNO=", "DUPKEY=", "REPLIDXFILE=", "WRKVOLID=", "WRKDRVNO=", "MESSAGES=", "PRINTER=",
    "LISTDUPKEYS=", "ENDLINK", "CONT", "MODE=", "DISPLAY=", "!", "ISAM", "BTREE", "BADKEY", "LISTBADKEYS"};

// The value after a keyword: text from "!" on, and the blanks before it,
// is a comment.
std::string controlValue(const std::string& line, size_t from) {
    std::string value = line.substr(from);
    size_t bang = value.find('!');
    if (bang != std::string::npos) {
        value.resize(bang);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    }
    return value;
}

// A control line as read: control characters dropped, upper-cased.
std::string cleanControlLine(const std::string& raw) {
    std::string line;
    line.reserve(raw.size());
    for (char c : raw)
        if (uint8_t(c) >= 32) line += c;
    toUpperText(line.data());
    return line;
}

int controlNumber(const std::string& value) {
    int n = 0;
    for (char c : value) {
        if (c == ' ') continue;
        if (c < '0' || c > '9') break;
        n = std::min(n * 10 + (c - '0'), 32767);
    }
    return n;
}

}  // namespace

int parseIndexControlBlock(const LineSource& next, IndexCommand& c, std::string& badLine) {
    std::string masterName, masterDirectory, keyName, keyDirectory;
    char masterDrive = 0, keyDrive = 0;
    c.keyPartCount = 1;
    std::string raw;
    while (next(raw)) {
        if (raw.size() > INDEX_TEXT_LIMIT) break;  // ends the block as the end of the file does
        std::string line = cleanControlLine(raw);
        if (line.empty()) continue;
        int keyword = CK_COUNT;
        for (int k = 0; k < CK_COUNT; ++k)
            if (line.compare(0, std::strlen(CONTROL_KEYWORDS[k]), CONTROL_KEYWORDS[k]) == 0) {
                keyword = k;
                break;
            }
        if (keyword == CK_COUNT) {
            badLine = line;
            return ERR_SYNTAX;
        }
        size_t after = std::strlen(CONTROL_KEYWORDS[keyword]);
        std::string value = controlValue(line, after);
        bool yes = !value.empty() && value[0] == 'Y';
        char first = value.empty() ? 0 : value[0];
        bool done = false;
        switch (keyword) {
        case CK_MASFILE: masterName = value; break;
        case CK_MASVOLID: masterDirectory = value; break;
        case CK_MASDRVNO: masterDrive = first; break;
        case CK_KEYLGTH: c.lengths[0] = int16_t(controlNumber(value)); break;
        case CK_KEYSTART: c.positions[0] = int16_t(controlNumber(value)); break;
        case CK_IDXFILE: keyName = value; break;
        case CK_IDXVOLID: keyDirectory = value; break;
        case CK_IDXDRVNO: keyDrive = first; break;
        case CK_DUPKEY: c.dupKeys = yes; break;
        case CK_REPLIDXFILE: c.replace = yes; break;
        case CK_WRKVOLID: c.workDirectory = value; break;
        case CK_WRKDRVNO: c.workDrive = first; break;
        case CK_LISTDUPKEYS: c.listDupKeys = yes; break;
        case CK_ENDLINK: done = true; break;
        case CK_CONT: c.more = done = true; break;
        case CK_ISAM: c.kind = FILETYPE_INTERNAL; break;
        case CK_BTREE: c.kind = FILETYPE_KEY; break;
        // The Y/N character stands right after the word.
        case CK_BADKEY: c.badKeys = after < line.size() && line[after] == 'Y'; break;
        case CK_LISTBADKEYS: c.listBadKeys = after < line.size() && line[after] == 'Y'; break;
        default: break;  // CHOICE=, MESSAGES=, PRINTER=, MODE=, DISPLAY= and comments
        }
        if (done) break;
    }
    if (masterName.size() > NAME_LIMIT || keyName.size() > NAME_LIMIT) return ERR_INDEX_FILE_NAME;
    c.masterName = masterName.empty() ? std::string() : buildDriveName(masterDrive, masterDirectory, masterName);
    c.keyName = keyName.empty() ? std::string() : buildDriveName(keyDrive, keyDirectory, keyName);
    return 0;
}

// ---------------------------------------------------------------------------
// The file layer of the utilities

namespace {

int holdKeyFile(const char* name) {
    int handle = openSharedFile(OFW_EXISTING, name, nullptr, 2, SHAREMODE_NOSHR);
    if (handle > 0) return handle;
    int error = getLmError();
    return error == 4152 ? 0 : -(error ? error : 4148);
}

void releaseKeyFile(int handle) {
    if (handle > 0) closeSharedFile(handle);
}

int syncKeyFile(const char* name) {
    int handle = qdOpenFile(name, nullptr, 0, OFW_EXISTING);
    if (handle <= 0) return getLmError();
    int rc = qdSyncFile(handle) != 0 ? getLmError() : 0;
    qdCloseFile(handle);
    return rc;
}

int renameKeyFile(const char* newName, const char* oldName, int replace) {
    return qdRenameFile(newName, oldName, replace) != 0 ? getLmError() : 0;
}

int deleteKeyFile(const char* name) {
    return qdDeleteFile(name) != 0 ? getLmError() : 0;
}

const UtilityFileServices REAL_FILE_SERVICES = {
    openChannel,
    closeChannel,
    findChannel,
    [](UFCB* channel, int code, int extra) { return fileOperation(channel, code, extra); },
    buildKeyFromRecord,
    transformKeyParts,
    writeFullHeader,
    btreeLoadEntry,
    btree2VerifyFile,
    holdKeyFile,
    releaseKeyFile,
    syncKeyFile,
    renameKeyFile,
    deleteKeyFile,
};
const UtilityFileServices* s_fileServices = &REAL_FILE_SERVICES;
}  // namespace

const UtilityFileServices& utilityFiles() { return *s_fileServices; }

#ifdef LM_TEST_HOOKS
void setUtilityFilesForTest(const UtilityFileServices* services) {
    s_fileServices = services ? services : &REAL_FILE_SERVICES;
}
#endif

// ---------------------------------------------------------------------------
// Screen, keys and channels of the utilities

namespace {

constexpr int SCREEN_CLEAR_HOME = 145;
constexpr int SCREEN_PRINT = 241;
constexpr int SCREEN_NEW_LINE = 48;
constexpr int KEYBOARD_WAIT = 3;
constexpr int KEYBOARD_PENDING = 9;

UFCB* console() { return g_currentScreenChain ? g_currentScreenChain->console : nullptr; }

void consoleAction(int action, float row, float column, const char* text) {
    UFCB* window = console();
    if (!window || !clientLinkUp()) return;
    WindowChannel record = windowChannelOf(*window);
    screenCall(&record, action, ScreenPosition{row, column}, 0, 0, text,
               text ? int32_t(std::strlen(text)) + 1 : 0, 0, nullptr);
    updateFromWindowChannel(*window, record);
}

}  // namespace

void utilityClearScreen() { consoleAction(SCREEN_CLEAR_HOME, 0, 0, nullptr); }

void utilityShowText(int row, int column, const char* text) { consoleAction(SCREEN_PRINT, float(row), float(column), text); }

void utilityShowLine(const char* text) {
    utilityShowText(23, 0, text);
    consoleAction(SCREEN_NEW_LINE, -1, 0, nullptr);
}

void utilityStatus(const char* text) { updateStatusLinePart(STATUS_PART_NAME, statusLineAttribute(), text); }

int utilityWaitKey() {
    if (!clientLinkUp()) return -2;
    return keyboardCallRepeat(KEYBOARD_WAIT, -1);
}

void finishUtility(int error) {
    if (error != 0) {
        if (t.curpcb) t.curpcb->lastError = int16_t(error);
        setRunStatus(RUNSTAT_ERROR);
    }
    g_actionCode = ACTION_UTILITY_DONE;
}

UFCB* openUtilityChannel(int channelNumber, const PreparsedOpen& preparsed, int* error) {
    OpenRequest request;
    request.channelNumber = channelNumber;
    request.fileType = preparsed.fileType;
    request.ioMode = preparsed.ioMode;
    request.access = preparsed.access;
    request.silent = 1;
    request.createMode = preparsed.createMode;
    *error = utilityFiles().openChannel(nullptr, 0, &preparsed, request);
    if (*error != 0) return nullptr;
    UFCB* channel = utilityFiles().findChannel(channelNumber);
    if (!channel) *error = 9302;
    return channel;
}

void closeUtilityChannel(UFCB* channel) {
    if (channel) utilityFiles().closeChannel(channel, nullptr, nullptr);
}

UFCB* openUtilityInput(int channelNumber, const std::string& name, int shareMode, int notInternalError, int* error) {
    PreparsedOpen p;
    std::snprintf(p.name, sizeof p.name, "%s", name.c_str());
    p.fileType = FILETYPE_INTERNAL;
    p.ioMode = IOMODE_INPUT;
    p.shareMode = shareMode;
    p.createMode = CREATE_EXISTING;
    UFCB* channel = openUtilityChannel(channelNumber, p, error);
    // OPEN refuses a file of another kind (an external or key file) as internal.
    if (!channel && *error == 4122) *error = notInternalError;
    if (channel && channel->uftype != FILETYPE_INTERNAL) {
        closeUtilityChannel(channel);
        *error = notInternalError;
        return nullptr;
    }
    return channel;
}

// ---------------------------------------------------------------------------
// The INDEX run

namespace {

constexpr int ERR_BAD_KEY = 7602;
constexpr int ERR_DUPLICATE_KEYS = 7603;
constexpr int ERR_RECORDS_MISMATCH = 7606;
constexpr int ERR_INDEX_MEMORY = 7607;
constexpr int ERR_NOT_INTERNAL = 7609;
constexpr int ERR_INTERRUPTED = 7636;
constexpr int ERR_ENTRY_SIZE = 7699;
constexpr int ERR_DAMAGED_INDEX = 4123;  // "invalid or corrupt BTREE file"
constexpr int ERR_WRONG_KIND = 4122;
constexpr int ERR_NOT_FOUND = 4152;
constexpr int ERR_END_OF_FILE = 4270;
constexpr int ERR_BAD_YEAR_KEY = 4120;
constexpr int FILE_BYTE_ORDER_NATIVE = 2;  // DataFile::byteOrder of a native file
constexpr int MASTER_CHANNEL = 201;
constexpr int KEY_CHANNEL = 202;
constexpr int OLD_KEY_CHANNEL = 203;

struct IndexRun {
    IndexCommand& c;
    int kind = FILETYPE_KEY;
    int keyLength = 0;
    UFCB* master = nullptr;
    UFCB* key = nullptr;
    int listHandle = 0;
    int64_t recordsRead = 0, written = 0, badKeys = 0, duplicates = 0;
    bool badKeySeen = false;
    std::vector<uint8_t> previous;
    bool havePrevious = false, groupListed = false;
    bool btreeStarted = false;
    std::string workFile;         // the sort's work file (expanded)
    std::string sortedIndexFile;  // VERIFY: the key file's entries in order
    std::string buildSuffix;      // appended to a key file's name to build beside it
    // Where the key file is built: beside the old one (buildName), which is
    // held (guard) until the new one replaces it; or in place (buildName ==
    // name) for a temporary key file of OPEN.
    struct {
        std::string name, buildName;
        int guard = 0;
    } target;

    explicit IndexRun(IndexCommand& command) : c(command) {}
};

void openListFile(IndexRun& run, int* error) {
    *error = 0;
    if (run.c.listFile.empty()) return;
    char name[LM_MAX_PATH];
    if (expandFileName(run.c.listFile.c_str(), name, sizeof name) != 0) {
        *error = getLmError();
    } else {
        int handle = qdOpenFile(name, nullptr, 2, run.c.listAppend ? 3 : 2);
        if (handle < 0) *error = getLmError();
        else {
            run.listHandle = handle;
            if (run.c.listAppend) qdSeekFile(handle, 0, LM_SEEK_END);
        }
    }
    if (*error) utilityStatus((" " + run.c.listFile).c_str());
}

// A listing line: the bytes (below 32 as blanks) and "    %i".
void listLine(IndexRun& run, const uint8_t* bytes, int length, int64_t number) {
    std::string line;
    for (int i = 0; i < length; ++i) line += bytes[i] < 32 ? ' ' : char(bytes[i]);
    line += "    " + std::to_string(number);
    if (run.listHandle > 0) {
        line += "\r\n";
        qdWriteFile(run.listHandle, line.data(), int(line.size()));
    } else {
        utilityShowLine(line.c_str());
    }
}

// The key parts of a key file's DataFile as a command's key definition.
void takeKeyParts(const DataFile* file, IndexCommand& c) {
    c.keyPartCount = 0;
    for (int i = 0; file->keyParts && i < MAX_KEY_PARTS && file->keyParts[i].position != KEY_PART_END; ++i) {
        c.positions[i] = file->keyParts[i].position;
        c.lengths[i] = int16_t(file->keyParts[i].length);
        c.flags[i] = file->keyParts[i].flags;
        ++c.keyPartCount;
    }
}

bool sameKeyParts(const DataFile* file, const IndexCommand& c) {
    IndexCommand existing;
    takeKeyParts(file, existing);
    if (existing.keyPartCount != c.keyPartCount) return false;
    for (int i = 0; i < c.keyPartCount; ++i)
        if (existing.positions[i] != c.positions[i] || existing.lengths[i] != c.lengths[i] ||
            existing.flags[i] != c.flags[i])
            return false;
    return true;
}

// Opens the existing key file for input as kind, and on 4122 as the other kind.
UFCB* openExistingKeyFile(IndexRun& run, int* error) {
    PreparsedOpen p;
    std::snprintf(p.name, sizeof p.name, "%s", run.c.keyName.c_str());
    std::snprintf(p.keyName, sizeof p.keyName, "%s", run.c.keyName.c_str());
    p.ioMode = IOMODE_INPUT;
    p.shareMode = SHAREMODE_NOSHR;
    p.createMode = CREATE_EXISTING;
    for (int kind : {run.kind, run.kind == FILETYPE_KEY ? FILETYPE_INTERNAL : FILETYPE_KEY}) {
        p.fileType = kind;
        UFCB* channel = openUtilityChannel(KEY_CHANNEL, p, error);
        if (channel) {
            run.kind = kind;
            return channel;
        }
        if (*error != ERR_WRONG_KIND) return nullptr;
    }
    return nullptr;
}

// The key parts given must lie within the master's records: 0, 7600, 7601.
int checkKeyDefinition(IndexRun& run, int recordLength) {
    int total = 0;
    for (int i = 0; i < run.c.keyPartCount; ++i) {
        int position = run.c.positions[i], length = run.c.lengths[i];
        if (length < 1) return ERR_KEY_LENGTH;
        if (position < 1 || position + length - 1 > recordLength) return ERR_KEY_POSITION;
        total += length;
    }
    if (run.c.keyPartCount < 1) return ERR_KEY_POSITION;
    if (total > MAX_KEY_WIDTH) return ERR_KEY_LENGTH;
    run.keyLength = total;
    return 0;
}

int createKeyFile(IndexRun& run, int recordLength) {
    PreparsedOpen p;
    std::snprintf(p.name, sizeof p.name, "%s", run.target.buildName.c_str());
    std::snprintf(p.keyName, sizeof p.keyName, "%s", run.target.buildName.c_str());
    p.recl = recordLength;
    for (int i = 0; i < run.c.keyPartCount; ++i) {
        p.keyPositions[i] = run.c.positions[i];
        p.keyLengths[i] = run.c.lengths[i];
        p.keyFlags[i] = run.c.flags[i];
    }
    p.fileType = run.kind;
    p.access = ACCESS_SEQUENTIAL;
    p.shareMode = SHAREMODE_NOSHR;
    p.ioMode = IOMODE_OUTPUT;
    // A build name of its own may hold what a crashed build left.
    p.createMode = run.c.temporaryKey ? CREATE_TEMPORARY_KEY : CREATE_REPLACE;
    int error = 0;
    run.key = openUtilityChannel(KEY_CHANNEL, p, &error);
    if (!run.key) return error;
    DataFile* file = run.key->dataFile;
    // The keys follow COLLATE ALTERNATE unless NATIVE was given.
    int alternate = run.c.nativeCollation ? 0 : (g_defaultCollate == 1 ? 1 : 0);
    if (file && file->alternateCollation != alternate) {
        file->alternateCollation = alternate;
        if (utilityFiles().writeFullHeader(file->handle, file) != 0) return getLmError();
    }
    return 0;
}

// Starts a new key file. It is built under a name of its own in the key
// file's folder and renamed over the old one only when it is complete
// (finishKeyBuild): a crash leaves the old index, or none, never an empty or
// partial one that opens without error. Meanwhile the old key file is held
// exclusively, as a rebuild in place held it, so that no session adds keys
// to it that the new one would miss. OPEN's temporary key files (-M) are
// fresh files of its own and are built in place.
int startKeyBuild(IndexRun& run, int recordLength) {
    auto& t = run.target;
    const IndexCommand& c = run.c;
    if (c.temporaryKey) {
        t.name = t.buildName = c.keyName;
        return createKeyFile(run, recordLength);
    }
    char expanded[LM_MAX_PATH];
    if (expandFileName(c.keyName.c_str(), expanded, sizeof expanded) != 0) return getLmError();
    t.name = expanded;
    if (isRemotePath(expanded)) {
        t.buildName = t.name;  // the client's file system: built in place
    } else {
        int held = utilityFiles().holdKeyFile(expanded);
        if (held < 0) return -held;
        t.guard = held;
        if (held > 0 && !c.replace) return 4150;  // file already exists
        t.buildName = t.name + run.buildSuffix;
        if (t.buildName.size() >= LM_MAX_PATH) return 4129;  // file name is too long
    }
    return createKeyFile(run, recordLength);
}

// Ends a key file build: closes it and, when it is complete (also with
// duplicate keys or a record count that does not match, which leave a whole
// index), flushes it and renames it over the old key file; a build given up
// is deleted and the old key file stays as it was.
int finishKeyBuild(IndexRun& run, int error) {
    closeUtilityChannel(run.key);
    run.key = nullptr;
    auto& t = run.target;
    const UtilityFileServices& files = utilityFiles();
    int result = error;
    if (!t.buildName.empty() && t.buildName != t.name) {
        bool complete = error == 0 || error == ERR_DUPLICATE_KEYS || error == ERR_RECORDS_MISMATCH;
        int e = complete ? files.syncKeyFile(t.buildName.c_str()) : 0;
        if (complete && e == 0) {
            testCrashPoint("index-built");
            e = files.renameKeyFile(t.name.c_str(), t.buildName.c_str(), t.guard > 0 ? 1 : 0);
        }
        if (!complete || e) files.deleteKeyFile(t.buildName.c_str());
        if (result == 0) result = e;
    }
    files.releaseKeyFile(t.guard);
    t.name.clear();
    t.buildName.clear();
    t.guard = 0;
    return result;
}

// Writes one sorted entry: ISAM as a key-file record, B-tree through the
// one-pass build.
int addIndexKey(IndexRun& run, const uint8_t* entry) {
    const int k = run.keyLength;
    bool duplicate = run.havePrevious && std::memcmp(run.previous.data(), entry, size_t(k)) == 0;
    if (!duplicate) {
        run.groupListed = false;
    } else if (run.c.listDupKeys || !run.c.dupKeys) {
        ++run.duplicates;
        if (run.c.listDupKeys) {
            if (!run.groupListed) listLine(run, run.previous.data(), k, getRecordNumber(run.previous.data() + k));
            listLine(run, entry, k, getRecordNumber(entry + k));
            run.groupListed = true;
        }
    }
    std::memcpy(run.previous.data(), entry, size_t(k) + 4);
    run.havePrevious = true;
    int32_t recordNumber = int32_t(getRecordNumber(entry + k));
    int error = 0;
    if (run.kind == FILETYPE_INTERNAL) {
        UFCB* channel = run.key;
        if (!channel->ufbuffer || channel->ufbufferSize < 4 + k + 4) return ERR_ENTRY_SIZE;
        uint8_t* record = channel->ufbuffer + 4;
        record[-1] = duplicate ? '!' : '#';
        std::memcpy(record, entry, size_t(k));
        uint32_t n = uint32_t(recordNumber);
        bool native = channel->dataFile && channel->dataFile->byteOrder == FILE_BYTE_ORDER_NATIVE;
        for (int i = 0; i < 4; ++i) record[k + i] = native ? uint8_t(n >> (8 * i)) : uint8_t(n >> (8 * (3 - i)));
        channel->currentRecord = 0;
        error = utilityFiles().fileOperation(channel, FOP_WRITE, 0);
    } else {
        run.btreeStarted = true;
        error = utilityFiles().btreeLoadEntry(run.key, entry, &recordNumber);
    }
    if (error) return error;
    ++run.written;
    testCrashPoint("index-entry");
    return 0;
}

// Every 500 records: progress, keep-alive and the user's interruption.
int indexProgress(IndexRun& run) {
    if (run.recordsRead % 500 != 0) return 0;
    if (run.recordsRead % 1000 == 0)
        utilityStatus(" indexing ..");
    else if (run.recordsRead % 1500 == 0)
        utilityStatus(" indexing ....");
    keepAlive();
    if (!clientLinkUp()) return 0;
    int key = keyboardCallRepeat(KEYBOARD_PENDING, -1);
    if (key == 1 || key == 4097 || key == -2) {
        utilityStatus(" print GO to proceed");
        return ERR_INTERRUPTED;
    }
    return 0;
}

// The record number of a key-file entry, in the file's byte order.
uint32_t entryRecordNumber(const DataFile* keyFile, const uint8_t* n) {
    bool native = keyFile && keyFile->byteOrder == FILE_BYTE_ORDER_NATIVE;
    return readOrdered32(n, !native);
}

// The sort entry of a master record: its key as the key file builds keys,
// then the record number. A bad year-2000 key part is noted (and listed with
// LISTBADKEYS) and the key kept as the builder left it.
int masterEntry(IndexRun& run, const DataFile* keyFile, const uint8_t* record, int64_t number, uint8_t* slot) {
    const int k = run.keyLength;
    uint8_t key[MAX_KEY_WIDTH];
    int length = utilityFiles().buildKeyFromRecord(record, keyFile, key);
    int status = length == k ? utilityFiles().transformKeyParts(keyFile, key, k) : ERR_ENTRY_SIZE;
    if (status == ERR_BAD_YEAR_KEY) {
        run.badKeySeen = true;
        if (run.c.listBadKeys) {
            ++run.badKeys;
            listLine(run, record, k, run.recordsRead);
        }
    } else if (status != 0) {
        return status;
    }
    std::memcpy(slot, key, size_t(k));
    putRecordNumber(slot + k, uint32_t(number));
    return 0;
}

// Reads the input channel to its end, building one entry per record (from
// the master) or copying the key file's own entries (reorganisation).
int collectEntries(IndexRun& run, UFCB* input, bool ownEntries, SortRunStore& store) {
    const int k = run.keyLength;
    for (;;) {
        int e = utilityFiles().fileOperation(input, FOP_READ_NEXT, 0);
        if (e == ERR_END_OF_FILE) return 0;
        if (e) return e;
        ++run.recordsRead;
        if (int p = indexProgress(run)) return p;
        uint8_t* slot = store.nextSlot(&e);
        if (!slot) return e;
        const uint8_t* record = input->ufbuffer + 4;
        if (ownEntries) {
            std::memcpy(slot, record, size_t(k));
            putRecordNumber(slot + k, entryRecordNumber(input->dataFile, record + k));
            continue;
        }
        if (int e2 = masterEntry(run, run.key->dataFile, record, input->currentRecord, slot)) return e2;
    }
}

int sortAndWrite(IndexRun& run, UFCB* input, const std::string& workFile) {
    int64_t memorySize = sortMemoryBytes();
    const int entrySize = run.keyLength + 4;
    if (memorySize / entrySize < 20) return ERR_INDEX_MEMORY;
    std::vector<uint8_t> memory;
    if (!allocateSortMemory(memory, memorySize)) return 9000;
    setSortKeyLength(run.keyLength);
    run.previous.assign(size_t(entrySize), 0);
    SortRunStore store(memory.data(), memorySize, entrySize, workFile);
    if (int e = collectEntries(run, input, false, store)) return e;
    return store.finish([&](const uint8_t* entry) { return addIndexKey(run, entry); });
}

// ---- VERIFY: the key file against its master, both ways ----
//
// Every live master record must have its entry (key and record number) in
// the key file, and every entry must lead to a live record with that key.
// Both sides are sorted into one order (the key file's entries first, kept
// in a work file of their own, then the master's) and walked side by side.
//
// Sort record of the walk (k = key length):
//   offset  width  field
//   0       k      key bytes
//   k       4      record number, little-endian
//   k + 4   1      key file entries: 1 in an ISAM file's sorted part,
//                  + 2 when that entry closes the gap before it

constexpr uint8_t VERIFY_SORTED = 1, VERIFY_GAP_CLOSED = 2;
constexpr int ISAM_GAP_BIT = 0x01;
constexpr int VERIFY_CHUNK = 65536;

struct VerifyCounts {
    int64_t missing = 0;       // live records without their entry
    int64_t noRecord = 0;      // entries of no live record
    int64_t otherKey = 0;      // entries of a live record with another key
    int64_t unreachable = 0;   // ISAM overflow entries behind a closed gap
    int64_t outOfOrder = 0;    // ISAM sorted entries out of order
    bool any() const { return missing || noRecord || otherKey || unreachable || outOfOrder; }
};

// Fixed-size records written to, then read back from, a work file.
class SortedFile {
  public:
    SortedFile(std::string name, int recordSize) : m_name(std::move(name)), m_size(recordSize) {}
    ~SortedFile() {
        if (m_handle > 0) qdCloseFile(m_handle);  // a temporary file: closing deletes it
    }
    int append(const uint8_t* record) {
        if (m_handle <= 0) {
            m_handle = qdOpenFile(m_name.c_str(), nullptr, 2, OFW_TEMPORARY);
            if (m_handle <= 0) return getLmError();
        }
        m_buffer.insert(m_buffer.end(), record, record + m_size);
        ++m_count;
        return m_buffer.size() >= VERIFY_CHUNK ? flush() : 0;
    }
    int flush() {
        if (m_buffer.empty()) return 0;
        int rc = qdWriteFile(m_handle, m_buffer.data(), int(m_buffer.size())) < 0 ? getLmError() : 0;
        m_buffer.clear();
        return rc;
    }
    int rewind() {
        if (int e = flush()) return e;
        m_left = m_count;
        m_at = 0;
        m_buffer.clear();
        return m_handle > 0 && qdSeekFile(m_handle, 0, LM_SEEK_SET) < 0 ? getLmError() : 0;
    }
    // The next record, or null at the end (*error set on a failure).
    const uint8_t* next(int* error) {
        *error = 0;
        if (m_at + size_t(m_size) > m_buffer.size()) {
            if (m_left == 0) return nullptr;
            int64_t records = std::min<int64_t>(m_left, VERIFY_CHUNK / m_size + 1);
            m_buffer.resize(size_t(records) * size_t(m_size));
            int got = qdReadFile(m_handle, m_buffer.data(), int(m_buffer.size()));
            if (got != int(m_buffer.size())) {
                *error = got < 0 ? getLmError() : 4271;
                return nullptr;
            }
            m_left -= records;
            m_at = 0;
        }
        const uint8_t* record = m_buffer.data() + m_at;
        m_at += size_t(m_size);
        return record;
    }

  private:
    std::string m_name;
    int m_size;
    int m_handle = 0;
    int64_t m_count = 0, m_left = 0;
    size_t m_at = 0;
    std::vector<uint8_t> m_buffer;
};

// The key file's live entries into the sort, with the ISAM facts the walk
// needs. An ISAM file is read as a file of entries; a B-tree through keyed
// reads that return only the entries.
int collectIndexEntries(IndexRun& run, UFCB* key, SortRunStore& store, VerifyCounts& counts) {
    const int k = run.keyLength;
    DataFile* file = key->dataFile;
    bool isam = run.kind == FILETYPE_INTERNAL;
    std::vector<uint8_t> lastSorted;
    for (;;) {
        if (!isam) key->keyOnly = 1;
        int e = utilityFiles().fileOperation(key, isam ? FOP_READ_NEXT : FOP_KEY_NEXT, 0);
        key->keyOnly = 0;
        if (e == ERR_END_OF_FILE) return 0;
        if (e) return e;
        uint8_t* slot = store.nextSlot(&e);
        if (!slot) return e;
        const uint8_t* entry = key->ufbuffer + 4;
        std::memcpy(slot, entry, size_t(k));
        putRecordNumber(slot + k, entryRecordNumber(file, entry + k));
        slot[k + 4] = 0;
        if (isam && key->currentRecord <= file->version) {
            slot[k + 4] = VERIFY_SORTED | ((key->slotStatus & ISAM_GAP_BIT) ? VERIFY_GAP_CLOSED : 0);
            // The sorted part must ascend, or searches go astray in it.
            if (!lastSorted.empty() && compareSortKeys(lastSorted.data(), slot) > 0) ++counts.outOfOrder;
            lastSorted.assign(slot, slot + k + 4);
        }
    }
}

// Reports the disagreements found, one line each (list file or screen).
void reportVerify(IndexRun& run, const VerifyCounts& counts) {
    const std::pair<int64_t, const char*> lines[] = {
        {counts.missing, "Records missing from the index: "},
        {counts.noRecord, "Index entries without their record: "},
        {counts.otherKey, "Index entries whose record has another key: "},
        {counts.unreachable, "Index entries that key searches cannot reach: "},
        {counts.outOfOrder, "Sorted index entries out of order: "},
    };
    for (const auto& [count, text] : lines) {
        if (count == 0) continue;
        std::string line = text + std::to_string(count);
        if (run.listHandle > 0) {
            line += "\r\n";
            qdWriteFile(run.listHandle, line.data(), int(line.size()));
        } else {
            utilityShowLine(line.c_str());
        }
    }
}

// VERIFY of an existing key file whose structure holds: 0 when index and
// master agree both ways, else 4123 after the counts were reported.
int verifyAgainstMaster(IndexRun& run, UFCB* key) {
    const IndexCommand& c = run.c;
    int keyLength = 0;
    for (int i = 0; i < c.keyPartCount; ++i) keyLength += c.lengths[i];
    run.keyLength = keyLength;
    const int recordSize = keyLength + 5;
    VerifyCounts counts;
    SortedFile indexEntries(run.sortedIndexFile, recordSize);
    int64_t memorySize = sortMemoryBytes();
    if (memorySize / recordSize < 20) return ERR_INDEX_MEMORY;
    setSortKeyLength(keyLength);
    {
        std::vector<uint8_t> memory;
        if (!allocateSortMemory(memory, memorySize)) return 9000;
        SortRunStore store(memory.data(), memorySize, recordSize, run.workFile);
        if (int e = collectIndexEntries(run, key, store, counts)) return e;
        int64_t pendingOverflow = 0;
        int e = store.finish([&](const uint8_t* entry) {
            // An overflow entry is found only through an open gap: the next
            // live sorted entry after it must not close it.
            uint8_t flags = entry[keyLength + 4];
            if (!(flags & VERIFY_SORTED)) {
                ++pendingOverflow;
            } else {
                if (flags & VERIFY_GAP_CLOSED) counts.unreachable += pendingOverflow;
                pendingOverflow = 0;
            }
            return indexEntries.append(entry);
        });
        if (e) return e;
    }
    if (int e = indexEntries.rewind()) return e;

    int error = 0;
    run.master = openUtilityInput(MASTER_CHANNEL, c.masterName, c.shareMode, ERR_NOT_INTERNAL, &error);
    if (error) return error;
    if (int e = checkKeyDefinition(run, run.master->ufreclen)) return e;
    run.master->lockClause = LOCK_RELEASE;
    std::vector<bool> live;
    std::vector<uint8_t> memory;
    if (!allocateSortMemory(memory, memorySize)) return 9000;
    SortRunStore store(memory.data(), memorySize, recordSize, run.workFile);
    for (;;) {
        int e = utilityFiles().fileOperation(run.master, FOP_READ_NEXT, 0);
        if (e == ERR_END_OF_FILE) break;
        if (e) return e;
        ++run.recordsRead;
        if (int p = indexProgress(run)) return p;
        uint8_t* slot = store.nextSlot(&e);
        if (!slot) return e;
        int64_t n = run.master->currentRecord;
        if (int m = masterEntry(run, key->dataFile, run.master->ufbuffer + 4, n, slot)) return m;
        slot[keyLength + 4] = 0;
        if (n >= 0 && n <= INT32_MAX) {
            if (live.size() <= size_t(n)) live.resize(size_t(n) + 1);
            live[size_t(n)] = true;
        }
    }
    auto stray = [&](const uint8_t* entry) {
        uint32_t n = getRecordNumber(entry + keyLength);
        if (n < live.size() && live[n]) ++counts.otherKey;
        else ++counts.noRecord;
    };
    int readError = 0;
    const uint8_t* indexed = indexEntries.next(&readError);
    int e = store.finish([&](const uint8_t* record) {
        while (indexed && compareSortKeys(indexed, record) < 0) {
            stray(indexed);
            indexed = indexEntries.next(&readError);
        }
        if (indexed && compareSortKeys(indexed, record) == 0) indexed = indexEntries.next(&readError);
        else ++counts.missing;
        return readError;
    });
    if (e) return e;
    for (; indexed; indexed = indexEntries.next(&readError)) stray(indexed);
    if (readError) return readError;
    if (!counts.any()) return 0;
    reportVerify(run, counts);
    return ERR_DAMAGED_INDEX;
}

// Steps 3 and 4: the existing key file. 1 when INDEX is done (VERIFY, or
// nothing to rebuild), 2 when an ISAM file was rebuilt from its own
// entries, 0 to go on building from the master, or an error (negated).
int existingKeyFile(IndexRun& run) {
    IndexCommand& c = run.c;
    bool definitionFromFile = c.keyPartCount == 1 && c.positions[0] == 0 && c.lengths[0] == 0;
    if (!definitionFromFile && !c.reorg && !c.verify) return 0;
    int error = 0;
    UFCB* existing = openExistingKeyFile(run, &error);
    if (!existing) {
        if (definitionFromFile) return -error;
        return 0;  // not there, or neither kind: built as new
    }
    DataFile* file = existing->dataFile;
    if (definitionFromFile) {
        takeKeyParts(file, c);
        c.replace = !c.verify;
        if (!c.reorg && !c.verify) {
            closeUtilityChannel(existing);
            return 0;
        }
    }
    if (!sameKeyParts(file, c)) {
        closeUtilityChannel(existing);
        return 0;
    }
    if (run.kind == FILETYPE_KEY) {
        // The tree's own structure (either version) first.
        int verified = utilityFiles().btree2VerifyFile(file);
        if (verified == 0 && c.verify) verified = verifyAgainstMaster(run, existing);
        closeUtilityChannel(existing);
        if (verified != 0) return c.verify ? -verified : 0;
        return 1;
    }
    if (c.verify) {
        int verified = verifyAgainstMaster(run, existing);
        closeUtilityChannel(existing);
        return verified ? -verified : 1;
    }
    if (file->version == file->recordCount) {
        closeUtilityChannel(existing);
        return 1;
    }
    // An ISAM file with overflow entries: its own entries are sorted again.
    int keyLength = 0;
    for (int i = 0; i < c.keyPartCount; ++i) keyLength += c.lengths[i];
    if (file->recordLength != keyLength + 4) {
        closeUtilityChannel(existing);
        return -ERR_ENTRY_SIZE;
    }
    run.keyLength = keyLength;
    // The entries are read into the sort first, then the file is replaced.
    int64_t memorySize = sortMemoryBytes();
    if (memorySize / (keyLength + 4) < 20) {
        closeUtilityChannel(existing);
        return -ERR_INDEX_MEMORY;
    }
    std::vector<uint8_t> memory;
    if (!allocateSortMemory(memory, memorySize)) {
        closeUtilityChannel(existing);
        return -9000;
    }
    setSortKeyLength(keyLength);
    run.previous.assign(size_t(keyLength) + 4, 0);
    SortRunStore store(memory.data(), memorySize, keyLength + 4, run.workFile);
    int e = collectEntries(run, existing, true, store);
    int recordLength = file->recordLength;
    closeUtilityChannel(existing);
    if (e) return -e;
    c.replace = true;
    if (int k = startKeyBuild(run, recordLength)) return -k;
    e = store.finish([&](const uint8_t* entry) { return addIndexKey(run, entry); });
    if (e == 0 && run.key->dataFile) run.key->dataFile->version = run.key->dataFile->recordCount;
    return e ? -e : 2;
}

int runIndex(IndexCommand& c) {
    IndexRun run(c);
    char id[128];
    if (formatWorkFileId(id, sizeof id) == 0) return 4129;
    std::string work = buildDriveName(c.workDrive, c.workDirectory, std::string("INDEX") + id + ".WRK");
    char workFile[LM_MAX_PATH];
    if (expandFileName(work.c_str(), workFile, sizeof workFile) != 0) return getLmError();
    run.workFile = workFile;
    run.sortedIndexFile = run.workFile.substr(0, run.workFile.size() - 4) + ".VFY";
    run.buildSuffix = std::string(".$") + id;
    if (c.masterName.empty() || c.keyName.empty()) return ERR_MISSING_PARAMETERS;
    run.kind = c.kind ? c.kind : (g_optionSettings.defaultIndexType == INDEX_TYPE_ISAM ? FILETYPE_INTERNAL : FILETYPE_KEY);

    int error = 0;
    openListFile(run, &error);
    if (error) return error;
    int state = existingKeyFile(run);
    if (state < 0) error = -state;
    if (state == 0) {
        run.master = openUtilityInput(MASTER_CHANNEL, c.masterName, c.shareMode, ERR_NOT_INTERNAL, &error);
        if (!error) error = checkKeyDefinition(run, run.master->ufreclen);
        if (!error) {
            run.master->lockClause = LOCK_RELEASE;
            error = startKeyBuild(run, run.master->ufreclen);
        }
        if (!error) {
            if (!c.noProgress) {
                utilityClearScreen();
                utilityShowText(12, 25, "Create Index File in progress");
            }
            error = sortAndWrite(run, run.master, run.workFile);
        }
        if (!error && run.kind == FILETYPE_INTERNAL && run.key->dataFile)
            run.key->dataFile->version = run.key->dataFile->recordCount;
        if (!error && run.recordsRead != run.written) error = ERR_RECORDS_MISMATCH;
        if (!error && run.badKeySeen && !c.badKeys) error = ERR_BAD_KEY;
        if (!error && run.duplicates > 0 && !c.dupKeys) error = ERR_DUPLICATE_KEYS;
    } else if (state == 2 && run.recordsRead != run.written) {
        error = ERR_RECORDS_MISMATCH;
    }

    // Clean-up.
    closeUtilityChannel(run.master);
    if (run.kind == FILETYPE_KEY && run.key &&
        (error == 0 || error == ERR_DUPLICATE_KEYS || error == ERR_RECORDS_MISMATCH)) {
        int32_t none = 0;
        if (int e = utilityFiles().btreeLoadEntry(run.key, nullptr, &none)) error = e;
    }
    error = finishKeyBuild(run, error);
    if (run.listHandle > 0) {
        const uint8_t end = 0x1A;
        qdWriteFile(run.listHandle, &end, 1);
        qdCloseFile(run.listHandle);
    }
    if (error == 0 && !c.noProgress) {
        utilityClearScreen();
        utilityShowText(22, 0, c.verify ? "Index File verify successful." : "Create Index File successful.");
    }
    return error;
}

// The words after the command word.
const char* commandOperands(const std::string& command) {
    const char* p = command.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    while (*p && *p != ' ' && *p != '\t' && *p != ',') ++p;
    return p;
}

bool blankText(const char* text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != ',') return false;
    return true;
}

}  // namespace

int runIndexCommand(const char* text) {
    IndexCommand c;
    if (int e = parseIndexCommand(text, c)) return e;
    return runIndex(c);
}

void indexUtility() {
    setCopySortIndexActive(1);
    const char* operands = commandOperands(g_utilityCommand);
    int error = 0;
    if (blankText(operands) && g_commandHooks.procDepth && g_commandHooks.procDepth() > 0 &&
        g_commandHooks.readProcLine) {
        LineSource next = [](std::string& line) {
            bool echo = false, loading = false;
            return g_commandHooks.readProcLine(line, echo, loading) == 1;
        };
        for (;;) {
            IndexCommand c;
            std::string badLine;
            error = parseIndexControlBlock(next, c, badLine);
            if (error == ERR_SYNTAX) utilityShowLine(badLine.c_str());
            if (error == 0) error = runIndex(c);
            if (error || !c.more) break;
        }
    } else {
        error = runIndexCommand(operands);
    }
    setCopySortIndexActive(0);
    finishUtility(error);
}

void bindSortUtilities() {
    g_services.indexUtility = indexUtility;
    g_services.sortUtility = sortUtility;
}
