// Operating-system file layer over POSIX descriptors (invariants in file_os.h).
#include "file_os.h"

#include "common.h"
#include "hugeblock.h"
#include "logger.h"
#include "testhooks.h"
#include "text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// --- records ------------------------------------------------------------------

// Pages of a file that no other process writes while it is open here
// (setFileCaching), so that reading a record again costs no system call
// and no look-up through the file's map.
// It is written through: every write goes to the file first and then to
// the pages it touches (in every slot of the same file), so the pages never
// hold what the file does not, and nothing written is kept only here.
// Pages are direct-mapped by page number, in one block of address space
// (HugeBlock: huge pages once the pages fill more than 2 MiB, so that a
// scattered read of records misses no address translation); each page holds the bytes that the file had from
// its start when it was read (fewer at the end of the file), and a read
// that needs more goes to the file.
class PageCache {
public:
    static constexpr int64_t PAGE = 4096;
    static constexpr size_t SLOTS = 4096;  // 16 MiB at most
    static constexpr int64_t BYTES = PAGE * int64_t(SLOTS);

    // Throws bad_alloc when the block cannot be had.
    PageCache() : entries_(SLOTS) {
        if (!block_.reserve(size_t(BYTES))) throw std::bad_alloc();
    }

    // Copies [at, at + size) when every page of it is held.
    bool read(int64_t at, char* buffer, int64_t size) const {
        for (int64_t done = 0; done < size;) {
            int64_t page = (at + done) / PAGE, offset = (at + done) % PAGE;
            int64_t count = std::min(size - done, PAGE - offset);
            const Entry& e = entry(page);
            if (e.page != page || offset + count > e.valid) return false;
            std::memcpy(buffer + done, bytesOf(page) + offset, size_t(count));
            done += count;
        }
        return true;
    }
    bool holds(int64_t page) const { return entry(page).page == page; }
    // Where the page holds [at, at + size), when it holds all of it.
    const char* keptBytes(int64_t at, int64_t size) const {
        int64_t page = at / PAGE, offset = at % PAGE;
        const Entry& e = entry(page);
        if (e.page != page || offset + size > e.valid) return nullptr;
        return bytesOf(page) + offset;
    }
    // Keeps the first valid bytes of a page as read from the file.
    void keep(int64_t page, const char* data, int64_t valid) {
        Entry& e = entry(page);
        stored(page);  // before the page's memory is touched (huge pages)
        std::memcpy(bytesOf(page), data, size_t(valid));
        e.page = page;
        e.valid = valid;
    }
    // The same with the bytes copied in by fill (a copy that can fail: a
    // page that it leaves half copied is not held).
    template <typename Fill>
    bool keepFilled(int64_t page, int64_t valid, Fill fill) {
        Entry& e = entry(page);
        e.page = -1;
        stored(page);
        if (!fill(bytesOf(page), valid)) return false;
        e.page = page;
        e.valid = valid;
        return true;
    }
    // Bytes written to the file at at: the pages that hold them follow. A
    // write that starts beyond the bytes a page holds drops the page (the
    // file has a gap there that the page does not know).
    void wrote(int64_t at, const char* data, int64_t size) {
        for (int64_t done = 0; done < size;) {
            int64_t page = (at + done) / PAGE, offset = (at + done) % PAGE;
            int64_t count = std::min(size - done, PAGE - offset);
            Entry& e = entry(page);
            if (e.page == page) {
                if (offset > e.valid) {
                    e.page = -1;
                } else {
                    std::memcpy(bytesOf(page) + offset, data + done, size_t(count));
                    e.valid = std::max(e.valid, offset + count);
                }
            }
            done += count;
        }
    }
    void clear() {
        for (Entry& e : entries_) e.page = -1;
    }

private:
    struct Entry {
        int64_t page = -1;
        int64_t valid = 0;
    };
    Entry& entry(int64_t page) { return entries_[size_t(page) % SLOTS]; }
    const Entry& entry(int64_t page) const { return entries_[size_t(page) % SLOTS]; }
    void stored(int64_t page) { block_.usedAt(size_t(page) % SLOTS * size_t(PAGE)); }
    char* bytesOf(int64_t page) const { return reinterpret_cast<char*>(block_.data()) + size_t(page) % SLOTS * size_t(PAGE); }
    std::vector<Entry> entries_;
    HugeBlock block_;
};

// Reads larger than this go to the file: read-ahead buffers and copies
// would only push records out of the pages.
constexpr int64_t LARGEST_CACHED_READ = 16384;

// Address space each mapped file takes (no memory until pages are touched);
// bytes beyond it are read and written with system calls.
constexpr int64_t MAP_RESERVE = int64_t(1) << 34;

struct OpenFile {
    int handle = -1;
    bool regular = false;   // positioned I/O; no system pointer to keep
    bool writable = false;  // opened for reading and writing
    bool stdOut = false;    // the process's standard output: never closed here
    int64_t systemPosition = 0;  // where the system pointer stands (non-regular handles)
    dev_t device = 0;
    ino_t inode = 0;
    // Locks taken through this slot: position -> length. Ranges never overlap.
    std::map<int64_t, int64_t> locks;
    // The entry of the last lock released, kept for the next one: a shared
    // file takes and releases its update locks on every change, and the
    // map then allocates nothing.
    std::map<int64_t, int64_t>::node_type spareLock;
    // Ring of the open records of the same file (itself when alone), so that
    // a lock overlapping one held through another slot is refused at once.
    OpenFile* nextSameFile = this;
    std::string temporaryPath;  // absolute path of a mode-5 file, deleted at close
    std::unique_ptr<PageCache> cache;  // while no other process writes the file
    // The file mapped into memory once its sharing is known (setFileCaching),
    // when the map could be made: reads and writes inside the bytes the
    // file has are copies to and from the kernel's pages of the file.
    char* map = nullptr;
    int64_t mapSize = 0;  // bytes the file has, as this process left it
    // Room for appends (keepGrowthRoom): while no other process or slot has
    // the file, it is allocated ahead up to roomEnd, beyond the mapSize
    // bytes it holds, and an append is a copy into the map instead of a
    // write call. Reads and the file's size end at mapSize; the file is cut
    // back to it when the room is given up (close, another slot of the same
    // file, a lost map). roomEnd is 0 while no room is held. The room is
    // laid out as empty slots of roomSlot bytes from roomOrigin, each
    // beginning with the byte roomMark.
    bool growInRoom = false;
    int64_t roomEnd = 0;
    int64_t roomOrigin = 0;
    int roomSlot = 1;
    uint8_t roomMark = 0;

    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { unmap(); }
    void unmap() {
        if (map) ::munmap(map, size_t(MAP_RESERVE));
        map = nullptr;
        mapSize = 0;
    }
};

struct FileSlot {
    OpenFile file;
    int64_t position = 0;  // the position of the next read or write
    // Locks of this slot are not kept beyond their use before this time
    // (monotonic microseconds): another runtime waited for one lately.
    int64_t keepAfter = 0;
};

FileSlot* s_slots[FILE_SLOT_COUNT];
int s_lastSlot = 1;  // the first slot handed out is 2

constexpr int MAX_ATTEMPTS = 6;
constexpr int64_t RETRY_PAUSES[MAX_ATTEMPTS - 1] = {1000, 10000, 100000, 500000, 1000000};
// The pauses between the tries of a held lock (microseconds).
constexpr int64_t LOCK_PAUSE_FIRST = 1000;
constexpr int64_t LOCK_PAUSE_LONGEST = 50000;

RetryCounters s_retryStatistics[FILE_OP_COUNT];
thread_local SystemError s_lastSystemError = {SYSERR_KIND_OS, 0};
LockFailure s_lastLockFailure;

// errno -> Lumora error. Anything else is 4320.
constexpr struct {
    int osError;
    int lmError;
} ERRNO_TABLE[] = {
    {ENOENT, 4152},     // file not found
    {ENOTDIR, 4203},    // path does not exist or is not a directory
    {EBADF, 4206},      // invalid file descriptor
    {ENOMEM, 4514},     // no memory on OS function
    {EINVAL, 4513},     // bad data on OS function
    {EACCES, 4205},     // access is denied
    {EPERM, 4205},
    {EISDIR, 4205},
    {EROFS, 4205},
    {EEXIST, 4150},     // file already exists
    {ENOSPC, 4239},     // disk is full
    {EDQUOT, 4239},
    {EMFILE, 4204},     // too many file handles open on the system level
    {ENFILE, 4204},
    {ENXIO, 4521},      // device not ready
    {ENODEV, 4521},
    {ENOTEMPTY, 4216},  // cannot remove directory
};

void* handlePointer(int handle) { return reinterpret_cast<void*>(static_cast<intptr_t>(handle)); }

// --- system calls (the seam for fault injection) ------------------------------

#ifdef LM_TEST_HOOKS
OsCallHook s_osCallHook;
PauseHook s_pauseHook;
// The errno a test makes the next call fail with, or 0 to make the call.
int injectedFault(OsCall call, size_t* count) { return s_osCallHook ? s_osCallHook(call, count) : 0; }
#else
constexpr int injectedFault(OsCall, size_t*) { return 0; }
#endif
#define INJECT_FAULT(call, count)                            \
    do {                                                     \
        if (int injected = injectedFault(call, count)) {     \
            errno = injected;                                \
            return -1;                                       \
        }                                                    \
    } while (0)

int osOpen(const char* path, int flags, mode_t mode) {
    INJECT_FAULT(OsCall::open, nullptr);
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}
int osClose(int fd) {
    INJECT_FAULT(OsCall::close, nullptr);
    // Linux releases the descriptor even when close is interrupted.
    return ::close(fd) < 0 && errno != EINTR ? -1 : 0;
}
ssize_t osRead(const OpenFile& f, void* buffer, size_t count, int64_t at) {
    INJECT_FAULT(OsCall::read, &count);
    return f.regular ? ::pread(f.handle, buffer, count, at) : ::read(f.handle, buffer, count);
}
ssize_t osWrite(const OpenFile& f, const void* data, size_t count, int64_t at) {
    INJECT_FAULT(OsCall::write, &count);
    return f.regular ? ::pwrite(f.handle, data, count, at) : ::write(f.handle, data, count);
}
off_t osSeek(int fd, off_t offset, int whence) {
    INJECT_FAULT(OsCall::seek, nullptr);
    return ::lseek(fd, offset, whence);
}
int osStat(int fd, struct stat* st) {
    INJECT_FAULT(OsCall::stat, nullptr);
    return ::fstat(fd, st);
}
int osLock(int fd, int command, struct flock* range) {
    INJECT_FAULT(range->l_type == F_UNLCK ? OsCall::unlock : OsCall::lock, nullptr);
    int r;
    do r = ::fcntl(fd, command, range);
    while (r < 0 && errno == EINTR);
    return r;
}
int osTruncate(int fd, int64_t size = 0) {
    INJECT_FAULT(OsCall::truncate, nullptr);
    int r;
    do r = ::ftruncate(fd, off_t(size));
    while (r < 0 && errno == EINTR);
    return r;
}
// Writes at at lead zero bytes, count copies of a block and the first tail
// bytes of it once more, with as few calls as the system takes (the room
// for appends, see roomFor).
int osAllocate(int fd, int64_t at, size_t lead, const char* block, size_t blockSize, int64_t count, size_t tail) {
    INJECT_FAULT(OsCall::allocate, nullptr);
    static const char zeros[4096] = {};
    std::vector<iovec> pieces;
    for (size_t left = lead; left > 0;) {
        size_t n = std::min(left, sizeof zeros);
        pieces.push_back({const_cast<char*>(zeros), n});
        left -= n;
    }
    for (int64_t i = 0; i < count; ++i) pieces.push_back({const_cast<char*>(block), blockSize});
    if (tail > 0) pieces.push_back({const_cast<char*>(block), tail});
    size_t next = 0;
    while (next < pieces.size()) {
        int n = int(std::min<size_t>(pieces.size() - next, IOV_MAX));
        ssize_t written = ::pwritev(fd, pieces.data() + next, n, off_t(at));
        if (written < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (written == 0) {
            errno = ENOSPC;
            return -1;
        }
        at += written;
        // Past the pieces written whole; a piece written in part goes on from where it stopped.
        while (next < pieces.size() && size_t(written) >= pieces[next].iov_len) written -= ssize_t(pieces[next++].iov_len);
        if (written > 0) {
            pieces[next].iov_base = static_cast<char*>(pieces[next].iov_base) + written;
            pieces[next].iov_len -= size_t(written);
        }
    }
    return 0;
}

int osSync(int fd) {
    INJECT_FAULT(OsCall::sync, nullptr);
    int r;
    do r = ::fdatasync(fd);
    while (r < 0 && errno == EINTR);
    return r;
}

void pauseFor(int64_t microSeconds) {
#ifdef LM_TEST_HOOKS
    if (s_pauseHook) {
        s_pauseHook(microSeconds);
        return;
    }
#endif
    sleepInterruptible(microSeconds);
}

// --- helpers ------------------------------------------------------------------

FileSlot* slotRecord(int slot) {
    if (slot < 1 || slot >= FILE_SLOT_COUNT || !s_slots[slot]) {
        setLmError(4206);  // invalid file descriptor
        return nullptr;
    }
    return s_slots[slot];
}

// After a failed attempt (error in the last-error slot): counts a retryable
// failure (4205 or 4206; only 4206 when onlyInvalidHandle) and pauses before
// the next attempt. False when the operation must give up.
bool retryAfterFailure(FileOperation operation, int attempt, bool onlyInvalidHandle = false) {
    int lmError = getLmError();
    if (lmError != 4206 && (onlyInvalidHandle || lmError != 4205)) return false;
    RetryCounters& counters = s_retryStatistics[operation];
    ++counters[attempt];
    counters[RETRY_COUNTERS - 1] = static_cast<uint32_t>(s_lastSystemError.code);
    if (attempt + 1 >= MAX_ATTEMPTS) return false;
    pauseFor(RETRY_PAUSES[attempt]);
    return true;
}

// The open's access flags, its creation flags and 1 for a temporary file;
// files are always shared for reading and writing (3).
void logOpenFailure(const char* path, int access, int creation, int attributes) {
    logSystemError(10, "Opening file %s failed during CreateFile with access %x, share mode %x, disposition %x, attributes %x",
                   path, access, 3, creation, attributes);
}

bool validSeekMethod(int method) {
    return method == LM_SEEK_SET || method == LM_SEEK_CUR || method == LM_SEEK_END;
}

int toSystemSeekMethod(int method) {
    switch (method) {
    case LM_SEEK_SET: return SEEK_SET;
    case LM_SEEK_CUR: return SEEK_CUR;
    case LM_SEEK_END: return SEEK_END;
    }
    reportAssertion(__LINE__, __FILE__, "non-LM seek method");
    return -1;
}

// Reads or writes until the whole count is moved, the data ends or a call
// fails; EINTR is retried. error is the errno that stopped it: 0 for the end
// of the data or the whole count moved, EIO for a write that moved nothing.
struct Transfer {
    int64_t done = 0;
    int error = 0;
};

Transfer transfer(const OpenFile& f, int64_t at, char* buffer, int64_t size, bool writing) {
    Transfer t;
    while (t.done < size) {
        size_t count = size_t(size - t.done);
        ssize_t n = writing ? osWrite(f, buffer + t.done, count, at + t.done) : osRead(f, buffer + t.done, count, at + t.done);
        if (n > 0) {
            t.done += n;
        } else if (n == 0) {
            if (writing) t.error = EIO;
            break;
        } else if (errno != EINTR) {
            t.error = errno;
            break;
        }
    }
    return t;
}

template <typename Visit>
void forEachCache(OpenFile& file, Visit visit) {
    OpenFile* f = &file;
    do {
        if (f->cache) visit(*f->cache);
        f = f->nextSameFile;
    } while (f != &file);
}

// Maps a regular file whose pages are kept. Without a map (no address
// space, a file system that cannot map) every transfer takes the system
// calls, as it always may.
void mapFile(OpenFile& f) {
    struct stat st;
    if (f.map || !f.regular || osStat(f.handle, &st) < 0) return;
    void* bytes = ::mmap(nullptr, size_t(MAP_RESERVE), PROT_READ | (f.writable ? PROT_WRITE : 0),
                         MAP_SHARED | MAP_NORESERVE, f.handle, 0);
    if (bytes == MAP_FAILED) return;
    ::madvise(bytes, size_t(MAP_RESERVE), MADV_DONTFORK);  // commands started from here do not inherit it
    f.map = static_cast<char*>(bytes);
    f.mapSize = st.st_size;
}

// The maps of a file follow a size this process found or made: what it
// wrote beyond the end (grow) or the size the file reports.
void mappedSizeIs(OpenFile& file, int64_t size, bool grow) {
    OpenFile* f = &file;
    do {
        if (f->map) f->mapSize = grow ? std::max(f->mapSize, size) : size;
        f = f->nextSameFile;
    } while (f != &file);
}

// Appends take room in steps of an eighth of the file's size, within these
// bounds: one allocation call serves thousands of records.
constexpr int64_t ROOM_STEP_LEAST = int64_t(64) << 10;
constexpr int64_t ROOM_STEP_MOST = int64_t(8) << 20;

// Gives up a file's room: the file is cut back to the bytes it holds. A
// file whose size lies outside its room (or the part of it that was
// written) was changed behind this process and is left as it is.
void giveUpRoom(OpenFile& f) {
    if (f.roomEnd == 0) return;
    int64_t room = f.roomEnd;
    f.roomEnd = 0;
    struct stat st;
    if (osStat(f.handle, &st) < 0 || st.st_size <= f.mapSize || st.st_size > room) return;
    if (osTruncate(f.handle, f.mapSize) < 0) {
        // The file keeps its room after its data, as after a process that
        // was killed (the data layer knows it for what it is).
        setSystemError(errno);
        logSystemError(10, "Giving back the room of file %p failed", handlePointer(f.handle));
    }
}

// A map that cannot be used any more: the room goes with it.
void dropMap(OpenFile& f) {
    giveUpRoom(f);
    f.growInRoom = false;
    f.unmap();
}

// The first slot boundary of the room at or after at.
int64_t roomSlotAt(const OpenFile& f, int64_t at) {
    if (at <= f.roomOrigin) return f.roomOrigin;
    return f.roomOrigin + (at - f.roomOrigin + f.roomSlot - 1) / f.roomSlot * f.roomSlot;
}

// Room for a write that ends at end, beyond the bytes the file holds: the
// file grows to a slot boundary by writing the empty slots, so that it
// only ever holds whole empty slots after its data, and a process killed
// while they are written leaves at most the start of one after them. False
// when none can be had (the disk is full): the write then takes the system
// call, with its error, and appends take no more room.
bool roomFor(OpenFile& f, int64_t end) {
    if (end <= f.roomEnd) return true;
    int64_t from = std::max(f.roomEnd, f.mapSize);
    int64_t step = std::clamp(f.mapSize / 8, ROOM_STEP_LEAST, ROOM_STEP_MOST);
    int64_t target = roomSlotAt(f, std::max(end, from) + step);
    int64_t first = roomSlotAt(f, from);
    // A block of empty slots of about 64 KiB, written as often as it fits;
    // the rest of the step is the first slots of one more.
    static thread_local std::vector<char> block;
    int64_t perBlock = std::max<int64_t>(1, 65536 / f.roomSlot);
    int64_t slots = (target - first) / f.roomSlot;
    perBlock = std::min(perBlock, slots);
    try {
        block.assign(size_t(perBlock * f.roomSlot), '\0');
    } catch (const std::bad_alloc&) {
        perBlock = 0;
    }
    for (int64_t i = 0; i < perBlock; ++i) block[size_t(i * f.roomSlot)] = char(f.roomMark);
    bool grown = perBlock > 0 && target <= MAP_RESERVE;
    if (grown) {
        int64_t whole = slots / perBlock, rest = slots % perBlock;
        f.roomEnd = target;  // what giveUpRoom cuts back if the writes fail half way
        grown = osAllocate(f.handle, from, size_t(first - from), block.data(), block.size(), whole,
                           size_t(rest * f.roomSlot)) == 0;
    }
    if (grown) return true;
    f.growInRoom = false;
    giveUpRoom(f);
    return false;
}

// A read or write at the slot position inside the bytes the file has, as
// a copy through the map. What is copied in is in the kernel's pages of the
// file at once, as after pwrite, so a process killed afterwards loses
// nothing of it. False when the transfer must take the system call: no map,
// a range beyond the mapped bytes, a test watching the system calls, or a
// page the file lost behind this process (the map is dropped then).
bool mappedTransfer(FileSlot& s, char* buffer, int size, bool writing) {
    OpenFile& f = s.file;
#ifdef LM_TEST_HOOKS
    if (s_osCallHook) return false;
#endif
    int64_t end;
    if (!f.map || (writing && !f.writable) || size <= 0 || s.position < 0 || __builtin_add_overflow(s.position, int64_t(size), &end) ||
        end > MAP_RESERVE)
        return false;
    bool append = end > f.mapSize;
    if (append && !(writing && end <= f.roomEnd)) return false;
    char* at = f.map + s.position;
    // An append into the room copies its first byte last: a process killed
    // while copying leaves the room's mark there, so a slot's first byte
    // tells whether all of it is in.
    bool copied = !writing                ? copyMappedBytes(buffer, at, size_t(size))
                  : append && size > 1 ? copyMappedBytes(at + 1, buffer + 1, size_t(size - 1)) && copyMappedBytes(at, buffer, 1)
                                       : copyMappedBytes(at, buffer, size_t(size));
    if (!copied) {
        dropMap(f);
        return false;
    }
    if (writing) {
        forEachCache(f, [&](PageCache& c) { c.wrote(s.position, buffer, size); });
        if (end > f.mapSize) f.mapSize = end;  // taken from the room: the file is alone
    }
    return true;
}

// A read served from the slot's pages of a mapped file, taking the pages it
// lacks whole from the map first: the next read of a record near it is a
// copy from the pages. Only while the file fits the pages (beyond that,
// most reads would copy a page in for one record) and the map has the
// bytes. False when the read must go on through the map or to the file.
bool readKept(FileSlot& s, char* buffer, int size) {
    OpenFile& f = s.file;
    PageCache* cache = f.cache.get();
    if (!cache || !f.map || size <= 0 || size > LARGEST_CACHED_READ || s.position < 0) return false;
    if (cache->read(s.position, buffer, size)) return true;
#ifdef LM_TEST_HOOKS
    if (s_osCallHook) return false;
#endif
    if (f.mapSize > PageCache::BYTES || s.position + size > f.mapSize) return false;
    for (int64_t p = s.position / PageCache::PAGE; p <= (s.position + size - 1) / PageCache::PAGE; ++p) {
        if (cache->holds(p)) continue;
        int64_t valid = std::min(PageCache::PAGE, f.mapSize - p * PageCache::PAGE);
        bool copied = cache->keepFilled(p, valid, [&](char* to, int64_t count) {
            return copyMappedBytes(to, f.map + p * PageCache::PAGE, size_t(count));
        });
        if (!copied) {
            dropMap(f);  // the file lost pages behind this process
            return false;
        }
    }
    return cache->read(s.position, buffer, size);
}

// A read served from the slot's pages, reading the pages it lacks whole
// from the file first. False when the read must go to the file as it is
// (no pages, a large read, the end of the file, a failure).
bool readCached(FileSlot& s, char* buffer, int size) {
    PageCache* cache = s.file.cache.get();
    if (!cache || size <= 0 || size > LARGEST_CACHED_READ || s.position < 0) return false;
    if (cache->read(s.position, buffer, size)) return true;
    char page[PageCache::PAGE];
    for (int64_t p = s.position / PageCache::PAGE; p <= (s.position + size - 1) / PageCache::PAGE; ++p) {
        if (cache->holds(p)) continue;
        Transfer t = transfer(s.file, p * PageCache::PAGE, page, PageCache::PAGE, false);
        if (t.error) return false;
        cache->keep(p, page, t.done);
    }
    return cache->read(s.position, buffer, size);
}

// readFile and writeFile: at the slot position, with the retry rule.
int slotTransfer(FileSlot* s, int slot, char* buffer, int size, bool writing) {
    if (size < 0 || (size > 0 && !buffer)) {
        setSystemError(EINVAL);
        return -1;
    }
    if (!s->file.regular && setFilePosition(slot, s->position, LM_SEEK_SET) < 0) return -1;
    if (!writing && s->file.roomEnd > 0 && size > 0 && s->position + size > s->file.mapSize) {
        // The file ends at its bytes, not at its room.
        int within = int(std::clamp<int64_t>(s->file.mapSize - s->position, 0, size));
        int got = within > 0 ? slotTransfer(s, slot, buffer, within, false) : 0;
        if (got == within) setLmError(4270);  // end of file
        return got;
    }
    if (writing && s->file.growInRoom) {
        int64_t end = s->position + size;
        if (s->position >= 0 && end > s->file.mapSize && end <= MAP_RESERVE) roomFor(s->file, end);
    }
    if ((!writing && readKept(*s, buffer, size)) || mappedTransfer(*s, buffer, size, writing) ||
        (!writing && readCached(*s, buffer, size))) {
        s->position += size;
        return size;
    }
    for (int attempt = 0;; ++attempt) {
        // A retry looks the slot up again: the pause may have closed it.
        if (attempt > 0 && !(s = slotRecord(slot))) return -1;
        Transfer t = transfer(s->file, s->position, buffer, size, writing);
        if (writing && t.done > 0) forEachCache(s->file, [&](PageCache& c) { c.wrote(s->position, buffer, t.done); });
        // The file has at least the bytes moved (another process may have
        // grown it since the map's size was taken).
        if (t.done > 0) mappedSizeIs(s->file, s->position + t.done, true);
        if (t.error) {
            setSystemError(t.error);
            logSystemError(10, writing ? "Writing %i bytes to file %p failed" : "Reading %i bytes from file %p failed",
                           size, handlePointer(s->file.handle));
        }
        if (t.done > 0 || !t.error) {
            s->position += t.done;
            if (!s->file.regular) s->file.systemPosition += t.done;
            if (t.done < size && writing) {
                logMessage(10, "A partial write occurred.  %i bytes were written, %i bytes should have been written.",
                           int(t.done), size);
                setLmError(4271);  // incomplete record
            } else if (t.done < size && !t.error) {
                setLmError(4270);  // end of file
            }
            return int(t.done);
        }
        if (!retryAfterFailure(writing ? FILE_OP_WRITE : FILE_OP_READ, attempt)) return -1;
    }
}

// The other open records of one file share a ring (see OpenFile). A file
// with another slot is no longer alone: its room is given up.
void joinSameFileRing(OpenFile& file) {
    for (FileSlot* other : s_slots) {
        if (other && other->file.device == file.device && other->file.inode == file.inode) {
            file.nextSameFile = other->file.nextSameFile;
            other->file.nextSameFile = &file;
            for (OpenFile* f = file.nextSameFile; f != &file; f = f->nextSameFile) {
                giveUpRoom(*f);
                f->growInRoom = false;
            }
            return;
        }
    }
}

void leaveSameFileRing(OpenFile& file) {
    OpenFile* before = &file;
    while (before->nextSameFile != &file) before = before->nextSameFile;
    before->nextSameFile = file.nextSameFile;
    file.nextSameFile = &file;
}

bool overlapsHeld(const std::map<int64_t, int64_t>& locks, int64_t position, int64_t length) {
    auto next = locks.lower_bound(position);
    if (next != locks.end() && next->first - position < length) return true;
    if (next == locks.begin()) return false;
    --next;
    return next->second > position - next->first;
}

bool lockedInProcess(const OpenFile& file, int64_t position, int64_t length) {
    const OpenFile* f = &file;
    do {
        if (overlapsHeld(f->locks, position, length)) return true;
        f = f->nextSameFile;
    } while (f != &file);
    return false;
}

int systemUnlock(const OpenFile& file, int64_t position, int64_t length) {
    struct flock range = {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = position;
    range.l_len = length;
    return osLock(file.handle, F_OFD_SETLK, &range);
}

// One non-blocking attempt. A handle opened for reading only can hold only a
// read lock; it takes one and then probes for any other holder, so that it
// excludes others as a write lock would. A conflict fails with EAGAIN.
int systemLock(const OpenFile& file, int64_t position, int64_t length) {
    struct flock range = {};
    range.l_type = file.writable ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = position;
    range.l_len = length;
    if (osLock(file.handle, F_OFD_SETLK, &range) < 0) {
        if (errno == EACCES) errno = EAGAIN;
        return -1;
    }
    if (file.writable) return 0;
    struct flock probe = range;
    probe.l_type = F_WRLCK;
    int probeError = osLock(file.handle, F_OFD_GETLK, &probe) < 0 ? errno : 0;
    if (probeError == 0 && probe.l_type == F_UNLCK) return 0;
    systemUnlock(file, position, length);
    errno = probeError ? probeError : EAGAIN;
    return -1;
}

// --- locks kept between uses ---------------------------------------------------
//
// A lock taken with lockFileKept and released with unlockFileKept stays held
// in the system after its release, so that the slot's next take of the same
// range costs no system call and its caller knows that nobody else held the
// range in between (the lock was continuous). Such a lock is given up for
// real:
//  - at its release, once another runtime waits for it: the waiter holds a
//    read lock on the lock's waiter byte while it waits, and the keeper
//    thread looks for one every KEEPER_TICK; the slot then keeps no lock
//    for CONTENDED_PAUSE, so that the waiters take turns with it as they
//    would without keeping;
//  - by the keeper thread, when it is not in use and a waiter appeared, or
//    KEPT_IDLE_LIMIT passed since its last use (a program that waits for
//    input or computes holds nothing);
//  - at its release after KEPT_LONGEST, for CONTENDED_PAUSE: a runtime that
//    waits without saying so (an older one) still finds it free within its
//    longest pause;
//  - when the process takes an overlapping range (any slot of the same
//    file), starts waiting for any lock, or closes the slot.
// While in use a kept lock is in the slot's map like every lock; between
// uses it is only in the keeper's table. The table is the one state shared
// with the keeper thread and is guarded by its mutex.
constexpr int64_t KEEPER_TICK = 1000;          // microseconds
constexpr int64_t KEPT_IDLE_LIMIT = 10000;
#ifdef LM_TEST_HOOKS
// Tests that look at a kept lock between two uses lengthen the limit, so
// that a slow moment of the machine does not end the lock in between.
std::atomic<int64_t> s_keptIdleLimit{KEPT_IDLE_LIMIT};
int64_t keptIdleLimit() { return s_keptIdleLimit.load(std::memory_order_relaxed); }
#else
constexpr int64_t keptIdleLimit() { return KEPT_IDLE_LIMIT; }
#endif
constexpr int64_t KEPT_LONGEST = 1000000;
constexpr int64_t CONTENDED_PAUSE = 60000;

int64_t monotonicMicros() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

struct KeptLock {
    int slot;
    int fd;
    int64_t position, length;
    int64_t waiter;       // the waiter byte
    int64_t taken;        // when the system lock was taken
    int64_t lastUse;      // when it was last released by its user
    bool inUse;
    bool waiterSeen;
};

struct Keeper {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<KeptLock> locks;
    bool started = false;
};
// Never destroyed: the keeper thread may still use it while the process ends.
Keeper& keeper() {
    static Keeper* k = new Keeper;
    return *k;
}
std::atomic<int> s_keptLocks{0};  // entries of the keeper's table

// The keeper's own system calls: no fault injection, which belongs to the
// interpreter thread's calls.
int keeperLock(int fd, short type, int command, int64_t position, int64_t length, struct flock* result = nullptr) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = position;
    range.l_len = length;
    int r;
    do r = ::fcntl(fd, command, &range);
    while (r < 0 && errno == EINTR);
    if (result) *result = range;
    return r;
}

// Another open file description (another runtime, or another slot of this
// process) holds a lock on the waiter byte.
bool someoneWaits(const KeptLock& kept) {
    struct flock probe;
    if (keeperLock(kept.fd, F_WRLCK, F_OFD_GETLK, kept.waiter, 1, &probe) < 0) return false;
    return probe.l_type != F_UNLCK;
}

// Takes entry i out of the table (the mutex held), leaving the system lock
// as it is.
void forgetKeptAt(Keeper& k, size_t i) {
    k.locks.erase(k.locks.begin() + ptrdiff_t(i));
    s_keptLocks.fetch_sub(1, std::memory_order_relaxed);
}

// Gives entry i of the table up in the system (the mutex held).
void dropKept(Keeper& k, size_t i) {
    KeptLock& kept = k.locks[i];
    keeperLock(kept.fd, F_UNLCK, F_OFD_SETLK, kept.position, kept.length);
    forgetKeptAt(k, i);
}

bool sameKept(const KeptLock& a, const KeptLock& b) {
    return a.slot == b.slot && a.fd == b.fd && a.position == b.position && a.length == b.length;
}

// Every KEEPER_TICK while locks are kept: looks for waiters (without the
// mutex, so that the interpreter is not held up by the probes) and gives up
// the kept locks between uses that a waiter wants or that lay unused.
void keeperThread() {
    Keeper& k = keeper();
    std::vector<KeptLock> look;
    std::unique_lock<std::mutex> hold(k.mutex);
    for (;;) {
        if (k.locks.empty()) {
            k.wake.wait(hold);
            continue;
        }
        look.assign(k.locks.begin(), k.locks.end());
        hold.unlock();
        // A descriptor closed meanwhile only makes a probe fail or look at
        // another file: at worst a lock is given up early.
        for (KeptLock& kept : look)
            if (!kept.waiterSeen) kept.waiterSeen = someoneWaits(kept);
        hold.lock();
        int64_t now = monotonicMicros();
        for (size_t i = 0; i < k.locks.size();) {
            KeptLock& kept = k.locks[i];
            for (const KeptLock& seen : look)
                if (seen.waiterSeen && sameKept(seen, kept)) kept.waiterSeen = true;
            if (!kept.inUse && (kept.waiterSeen || now - kept.lastUse >= keptIdleLimit())) {
                dropKept(k, i);
                continue;
            }
            ++i;
        }
        k.wake.wait_for(hold, std::chrono::microseconds(KEEPER_TICK));
    }
}

int findKept(const Keeper& k, int slot, int64_t position, int64_t length) {
    for (size_t i = 0; i < k.locks.size(); ++i) {
        const KeptLock& kept = k.locks[i];
        if (kept.slot == slot && kept.position == position && kept.length == length) return int(i);
    }
    return -1;
}

// The keeper's table, locked, with the entry of a slot's range (none when
// nothing is kept: the mutex is then not taken).
struct KeptEntry {
    Keeper* table = nullptr;
    std::unique_lock<std::mutex> hold;
    KeptLock* lock = nullptr;
    size_t index = 0;
};
KeptEntry lookUpKept(int slot, int64_t position, int64_t length) {
    KeptEntry e;
    if (s_keptLocks.load(std::memory_order_relaxed) == 0) return e;
    e.table = &keeper();
    e.hold = std::unique_lock<std::mutex>(e.table->mutex);
    int i = findKept(*e.table, slot, position, length);
    if (i >= 0) {
        e.index = size_t(i);
        e.lock = &e.table->locks[e.index];
    }
    return e;
}

bool sameFile(int a, int b) {
    if (a == b) return true;
    FileSlot* x = slotRecord(a);
    FileSlot* y = slotRecord(b);
    return x && y && x->file.device == y->file.device && x->file.inode == y->file.inode;
}

// Gives up the kept locks between uses that overlap a range about to be
// locked through slot, in any slot of the same file; with position -1 every
// kept lock between uses (before the process waits for a lock).
void dropIdleKept(int slot, int64_t position, int64_t length) {
    if (s_keptLocks.load(std::memory_order_relaxed) == 0) return;
    Keeper& k = keeper();
    std::lock_guard<std::mutex> hold(k.mutex);
    for (size_t i = 0; i < k.locks.size();) {
        const KeptLock& kept = k.locks[i];
        bool overlaps = position < 0 || (kept.position < position + length && position < kept.position + kept.length &&
                                         sameFile(kept.slot, slot));
        if (!kept.inUse && overlaps) {
            dropKept(k, i);
            continue;
        }
        ++i;
    }
}

// The slot's kept locks go with it (the mutex keeps the keeper from using
// the descriptor once it is closed).
void forgetKept(int slot) {
    if (s_keptLocks.load(std::memory_order_relaxed) == 0) return;
    Keeper& k = keeper();
    std::lock_guard<std::mutex> hold(k.mutex);
    for (size_t i = 0; i < k.locks.size();) {
        if (k.locks[i].slot != slot) {
            ++i;
            continue;
        }
        // In use it is in the slot's map, which the close empties.
        if (k.locks[i].inUse) forgetKeptAt(k, i);
        else dropKept(k, i);
    }
}

// Records a lock just taken through slot as kept (in use).
void keepLock(FileSlot& s, int slot, int64_t position, int64_t length, int64_t waiter) {
    int64_t now = monotonicMicros();
    if (!s.file.regular || now < s.keepAfter) return;
    Keeper& k = keeper();
    std::lock_guard<std::mutex> hold(k.mutex);
    try {
        if (!k.started) {
            std::thread(keeperThread).detach();
            k.started = true;
        }
        k.locks.push_back({slot, s.file.handle, position, length, waiter, now, now, true, false});
    } catch (const std::exception&) {
        return;  // not kept: released as any lock
    }
    s_keptLocks.fetch_add(1, std::memory_order_relaxed);
    if (k.locks.size() == 1) k.wake.notify_one();
}

// Enters a lock into the slot's map (the ranges never overlap).
void enterLock(OpenFile& file, int64_t position, int64_t length) {
    if (file.spareLock) {
        file.spareLock.key() = position;
        file.spareLock.mapped() = length;
        file.locks.insert(std::move(file.spareLock));
    } else {
        file.locks.emplace(position, length);
    }
}

// Whether a name fits the 8.3 form: 1 to 8 characters, optionally a point
// and 1 to 3 more, none of them a blank or a character short names refuse.
bool fitsShortForm(const char* name) {
    size_t length = std::strlen(name);
    const char* point = std::strchr(name, '.');
    size_t base = point ? size_t(point - name) : length;
    size_t extension = point ? length - base - 1 : 0;
    if (base < 1 || base > 8 || (point && (extension < 1 || extension > 3))) return false;
    for (const char* c = name; *c; ++c) {
        if (c == point) continue;
        unsigned char u = static_cast<unsigned char>(*c);
        if (u <= ' ' || std::strchr("\"*+,./:;<=>?[\\]|", u)) return false;
    }
    return true;
}

void fillDirectoryEntry(DirectoryEntry& entry, const char* name, const struct stat& st) {
    std::memset(&entry, 0, sizeof entry);
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    if (fitsShortForm(name)) std::strncpy(entry.shortName, name, sizeof entry.shortName - 1);
    bool directory = S_ISDIR(st.st_mode);
    uint64_t size = directory ? 0 : uint64_t(st.st_size);
    entry.sizeLow = uint32_t(size);
    entry.sizeHigh = uint32_t(size >> 32);
    struct tm local = {};
    time_t seconds = st.st_mtim.tv_sec;
    if (localtime_r(&seconds, &local)) {
        entry.year = uint16_t(local.tm_year + 1900);
        entry.month = uint16_t(local.tm_mon + 1);
        entry.day = uint16_t(local.tm_mday);
        entry.hour = uint16_t(local.tm_hour);
        entry.minute = uint16_t(local.tm_min);
    }
    entry.readOnly = (st.st_mode & 0222) == 0 ? DIRENTRY_READONLY : 0;
    entry.flags = directory ? DIRENTRY_DIRECTORY : DIRENTRY_ARCHIVE;
}

// A name is listed when (a) the name pattern does not end in its only point
// ("*." lists names without an extension), or the name has no point, and
// (b) the wildcards match.
bool takeListedName(const char* namePattern, const char* name) {
    const char* point = std::strchr(namePattern, '.');
    bool extensionless = point && point[1] == '\0';
    if (extensionless && std::strchr(name, '.')) return false;
    return matchFileName(namePattern, name);
}

bool entryKindWanted(int kind, const struct stat& st) {
    if (kind == 1) return !S_ISDIR(st.st_mode);
    if (kind == 2) return S_ISDIR(st.st_mode);
    return true;
}

}  // namespace

// --- descriptors and paths outside the slots -----------------------------------

int openDescriptor(const char* path, int flags, int mode) { return osOpen(path, flags, mode_t(mode)); }

long readDescriptor(int fd, void* buffer, size_t count) {
    INJECT_FAULT(OsCall::read, &count);
    ssize_t n;
    do n = ::read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return long(n);
}

int closeDescriptor(int fd) { return osClose(fd); }

int statPath(const char* path, struct stat* info) {
    INJECT_FAULT(OsCall::stat, nullptr);
    return ::stat(path, info);
}

int deletePath(const char* path) {
    INJECT_FAULT(OsCall::remove, nullptr);
    return ::unlink(path);
}

// --- errors -------------------------------------------------------------------

int getLmError() {
    uint32_t value = getLastErrorSlot();
    if (value & LM_ERROR_FLAG) return static_cast<int>(value & ~LM_ERROR_FLAG);
    if (value == 0) return 0;
    int code = static_cast<int>(value);
    s_lastSystemError = {SYSERR_KIND_OS, code};
    for (const auto& entry : ERRNO_TABLE)
        if (entry.osError == code) return entry.lmError;
    setLmError(4320);  // unknown system error see SYSERR$ function
    return 4320;
}

SystemError getLastSystemError() { return s_lastSystemError; }

void rememberSystemError(int kind, int code) { s_lastSystemError = {kind, code}; }

void formatMessageFailedText(size_t size, char* buffer) {
    if (size == 0) return;
    std::snprintf(buffer, size, "FormatMessage failed syserr=%i.", s_lastSystemError.code);
}

void systemErrorText(int code, char* buffer, size_t size) {
    if (size == 0) return;
    // strerrordesc_np is the English text whatever the locale.
    const char* text = strerrordesc_np(code);
    if (text) {
        std::snprintf(buffer, size, "%s", text);
    } else {
        std::snprintf(buffer, size, "FormatMessage failed syserr=%i.", code);
    }
}

void logSystemError(int level, const char* format, ...) {
    char text[5000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    int lmError = getLmError();
    SystemError system = s_lastSystemError;
    char systemText[200] = "";
    if (system.kind == SYSERR_KIND_OS && system.code != 0)
        systemErrorText(system.code, systemText, sizeof systemText);
    logMessage(level, "%s with LM error %i and system error %i%s%s%s", text, lmError, system.code,
               *systemText ? " (" : "", systemText, *systemText ? ")" : "");
}

// --- slots --------------------------------------------------------------------

int allocateFileSlot() {
    for (int step = 1; step < FILE_SLOT_COUNT; ++step) {
        int slot = (s_lastSlot - 1 + step) % (FILE_SLOT_COUNT - 1) + 1;
        if (!s_slots[slot]) {
            s_lastSlot = slot;
            return slot;
        }
    }
    setLmError(4160);  // out of internal file handles
    return -1;
}

int openFile(int create, const char* path, int access) {
    if (access < 0 || access > 2) {
        setLmError(9201);  // invalid access for opening a file
        return -1;
    }
    if (create < OFW_EXISTING || create > OFW_TEMPORARY) {
        setLmError(9203);  // invalid create for opening a file
        return -1;
    }
    lmassert(!(create == OFW_USE || create == OFW_NEW || create == OFW_REPLACE) || access != 0);
    if (access == 0 && create >= OFW_NEW && create <= OFW_USE) {
        setLmError(9203);
        return -1;
    }
    if (!path) path = "";
    // Emptying a file needs write access, as on the system it came from.
    if (access == 0 && create == OFW_TRUNCATE) {
        setSystemError(EACCES);
        logOpenFailure(path, O_RDONLY, O_TRUNC, 0);
        return -1;
    }

    int handle = -1;
    struct stat st = {};
    bool stdOut = isStdOutName(path);
    if (stdOut) {
        handle = STDOUT_FILENO;
        if (osStat(handle, &st) < 0) {
            setSystemError(errno);
            logSystemError(10, "Testing standard out file type failed");
            setLmError(4614);  // invalid standard handle
            return -1;
        }
    } else {
        static constexpr int CREATE_FLAGS[] = {0, O_CREAT | O_EXCL, O_CREAT | O_TRUNC, O_CREAT, O_TRUNC,
                                               O_CREAT | O_TRUNC};
        // Non-blocking while opening, so that a FIFO or a serial line without
        // carrier cannot hang the open; cleared again below.
        int flags = (access == 0 ? O_RDONLY : O_RDWR) | CREATE_FLAGS[create] | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        for (int attempt = 0;; ++attempt) {
            handle = osOpen(path, flags, 0666);
            if (handle >= 0) {
                if (osStat(handle, &st) < 0) {
                    int error = errno;
                    ::close(handle);
                    setSystemError(error);
                    logSystemError(10, "Opening file %s failed during GetFileTime %p", path, handlePointer(handle));
                    return -1;
                }
                if (!S_ISDIR(st.st_mode)) break;
                ::close(handle);  // a folder is not a file to read or write
                errno = EISDIR;
            }
            setSystemError(errno);
            logOpenFailure(path, flags & O_ACCMODE, CREATE_FLAGS[create], create == OFW_TEMPORARY ? 1 : 0);
            if (!retryAfterFailure(FILE_OP_OPEN, attempt)) return -1;
        }
        if (!S_ISREG(st.st_mode)) ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    }

    auto closeAfterFailure = [&](int lmError) {
        if (!stdOut && osClose(handle) < 0) {
            setSystemError(errno);
            logSystemError(3, "Opening file %s failed during CloseHandle %p", path, handlePointer(handle));
        }
        setLmError(lmError);
        return -1;
    };
    int slot = allocateFileSlot();
    if (slot < 0) return closeAfterFailure(4160);
    FileSlot* record = new (std::nothrow) FileSlot;
    if (!record) return closeAfterFailure(9000);
    OpenFile& file = record->file;
    if (create == OFW_TEMPORARY) {
        try {
            if (path[0] != '/') {
                char cwd[PATH_MAX];
                if (::getcwd(cwd, sizeof cwd)) file.temporaryPath = std::string(cwd) + "/";
            }
            file.temporaryPath += path;
        } catch (const std::bad_alloc&) {
            delete record;
            return closeAfterFailure(9000);
        }
    }
    file.handle = handle;
    file.stdOut = stdOut;
    file.writable = access != 0;
    file.regular = !stdOut && isRegularName(path) && S_ISREG(st.st_mode);
    file.device = st.st_dev;
    file.inode = st.st_ino;
    joinSameFileRing(file);
    s_slots[slot] = record;
    return slot;
}

int closeFile(int slot) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    forgetKept(slot);
    while (!s->file.locks.empty()) {
        auto first = s->file.locks.begin();
        if (unlockFile(slot, first->first, first->second) < 0) return -1;
        if (!(s = slotRecord(slot))) return -1;
    }
    OpenFile& file = s->file;
    // A temporary file goes with its slot, unless its name no longer refers
    // to it (renamed or replaced meanwhile).
    if (!file.temporaryPath.empty()) {
        struct stat st;
        if (::stat(file.temporaryPath.c_str(), &st) == 0 && st.st_dev == file.device && st.st_ino == file.inode)
            ::unlink(file.temporaryPath.c_str());
    }
    giveUpRoom(file);
    int result = 0;
    if (!file.stdOut && osClose(file.handle) < 0) {
        // The descriptor is released even so; a close is never repeated.
        setSystemError(errno);
        logSystemError(3, "Closing handle %p failed", handlePointer(file.handle));
        retryAfterFailure(FILE_OP_CLOSE, MAX_ATTEMPTS - 1);
        result = -1;
    }
    leaveSameFileRing(file);
    s_slots[slot] = nullptr;
    delete s;
    return result;
}

int readFile(int size, int slot, void* buffer) {
    FileSlot* s = slotRecord(slot);
    return s ? slotTransfer(s, slot, static_cast<char*>(buffer), size, false) : -1;
}

int writeFile(int slot, const void* data, int size) {
    FileSlot* s = slotRecord(slot);
    // Writing only reads from the buffer.
    return s ? slotTransfer(s, slot, const_cast<char*>(static_cast<const char*>(data)), size, true) : -1;
}

namespace {

// The slot placed at position (seekFile with LM_SEEK_SET) and the transfer
// made there, with one look-up of the slot.
int transferAt(int slot, int64_t position, char* buffer, int size, bool writing) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -2;
    if (position < 0) {
        setLmError(731);  // position before beginning of file
        return -2;
    }
    s->position = position;
    return slotTransfer(s, slot, buffer, size, writing);
}

}  // namespace

int readFileAt(int slot, int64_t position, void* buffer, int size) {
    return transferAt(slot, position, static_cast<char*>(buffer), size, false);
}

int writeFileAt(int slot, int64_t position, const void* data, int size) {
    return transferAt(slot, position, const_cast<char*>(static_cast<const char*>(data)), size, true);
}

int64_t seekFile(int slot, int64_t position, int method) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    int64_t target = -1;
    if (method == LM_SEEK_END) return setFilePosition(slot, position, LM_SEEK_END);
    if (method == LM_SEEK_SET) {
        target = position;
    } else if (method != LM_SEEK_CUR || __builtin_add_overflow(s->position, position, &target)) {
        target = -1;
    }
    if (target < 0) {
        setLmError(731);  // invalid seek method or position before beginning of file
        return -1;
    }
    s->position = target;
    return target;
}

int64_t setFilePosition(int slot, int64_t position, int method) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    if (!validSeekMethod(method)) toSystemSeekMethod(method);
    if (method != LM_SEEK_SET && method != LM_SEEK_END) {
        setLmError(731);
        return -1;
    }
    if (method == LM_SEEK_SET) {
        if (position < 0) {
            setLmError(731);
            return -1;
        }
        if (s->file.regular || position == s->file.systemPosition) return s->position = position;
    }
    for (int attempt = 0;; ++attempt) {
        if (!(s = slotRecord(slot))) return -1;
        OpenFile& file = s->file;
        int64_t target;
        if (file.regular) {
            // The end of a regular file: its size, from lseek rather than
            // fstat. A stat reads the change times, and the kernel then
            // stamps the next write with a fine-grained time and dirties the
            // inode again: a size taken before every append doubled the cost
            // of the append. Network file systems fetch the size from the
            // server for a seek to the end as for a stat. Reads and writes go
            // by position, so the moved system pointer is never used.
            // A file with room ends at the bytes it holds.
            off_t end = file.roomEnd > 0 ? off_t(file.mapSize) : osSeek(file.handle, 0, SEEK_END);
            if (end >= 0) {
                if (file.roomEnd == 0) mappedSizeIs(file, end, false);
                if (__builtin_add_overflow(int64_t(end), position, &target) || target < 0) {
                    setLmError(731);
                    return -1;
                }
                return s->position = target;
            }
        } else if ((target = osSeek(file.handle, position, toSystemSeekMethod(method))) >= 0) {
            file.systemPosition = target;
            return s->position = target;
        }
        setSystemError(errno);
        logSystemError(10, "Seeking file %p failed during seek to %lli method %i", handlePointer(file.handle),
                       static_cast<long long>(position), method);
        if (!retryAfterFailure(FILE_OP_SEEK, attempt)) return -1;
    }
}

int rewindFile(int slot) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    s->position = 0;
    return 0;
}

int64_t getFileSize(int slot) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    if (s->position < 0) {
        setLmError(731);
        return -1;
    }
    int64_t kept = s->position;
    int64_t size = setFilePosition(slot, 0, LM_SEEK_END);
    if (size < 0) return -1;
    if ((s = slotRecord(slot))) s->position = kept;
    return size;
}

void prefetchFileBytes(int slot, int64_t at, int size) {
    FileSlot* s = slotRecord(slot);
    if (!s || at < 0 || size <= 0) return;
    const char* bytes = s->file.cache ? s->file.cache->keptBytes(at, size) : nullptr;
    if (!bytes && s->file.map && at + size <= s->file.mapSize) bytes = s->file.map + at;
    if (!bytes) return;
    for (int64_t line = 0; line < size; line += 64) __builtin_prefetch(bytes + line);
    __builtin_prefetch(bytes + size - 1);
}

int64_t keptFileSize(int slot) {
    FileSlot* s = slotRecord(slot);
    if (!s || !s->file.cache || !s->file.map) return -1;
    return s->file.mapSize;
}

int syncFile(int slot) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    if (s->file.stdOut || !s->file.regular) return 0;
    if (osSync(s->file.handle) < 0) {
        setSystemError(errno);
        logSystemError(10, "Flushing file failed");
        return -1;
    }
    return 0;
}

int truncateFile(int slot) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    OpenFile& file = s->file;
    forEachCache(file, [](PageCache& c) { c.clear(); });
    mappedSizeIs(file, 0, false);
    file.roomEnd = 0;  // cut with the rest
    if (osTruncate(file.handle) < 0) {
        setSystemError(errno);
        logSystemError(10, "Truncating file failed during SetEndOfFile");
        return -1;
    }
    s->position = 0;
    struct stat st;
    if (osStat(file.handle, &st) < 0) {
        setSystemError(errno);
        return -1;
    }
    if (st.st_size != 0) {  // written again by someone else meanwhile
        setSystemError(EIO);
        return -1;
    }
    return 0;
}

int setFileCaching(int slot, bool on) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    if (!on || !s->file.regular) {
        s->file.cache.reset();
        giveUpRoom(s->file);  // other processes may write the file
        s->file.growInRoom = false;
    } else if (!s->file.cache) {
        try {
            s->file.cache = std::make_unique<PageCache>();
        } catch (const std::bad_alloc&) {
            // Without pages every read goes to the file, as it always may.
        }
    }
    // The map is the kernel's pages of the file, which every process shares,
    // so it serves shared files too; its size is taken from the file anew.
    struct stat st;
    if (s->file.map && s->file.roomEnd == 0 && osStat(s->file.handle, &st) == 0) mappedSizeIs(s->file, st.st_size, false);
    else if (!s->file.map) mapFile(s->file);
    return 0;
}

int keepGrowthRoom(int slot, int64_t origin, int slotSize, uint8_t mark) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    OpenFile& f = s->file;
    if (origin < 0 || slotSize < 1) {
        setLmError(731);
        return -1;
    }
    giveUpRoom(f);
    f.roomOrigin = origin;
    f.roomSlot = slotSize;
    f.roomMark = mark;
    f.growInRoom = f.map && f.writable && f.regular && !f.stdOut && f.nextSameFile == &f;
    return 0;
}

bool holdsGrowthRoom(int slot) {
    FileSlot* s = slotRecord(slot);
    return s && s->file.growInRoom;
}

int setFileEnd(int slot, int64_t size) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    OpenFile& file = s->file;
    if (size < 0 || !file.regular || file.stdOut) {
        setLmError(731);
        return -1;
    }
    giveUpRoom(file);
    forEachCache(file, [](PageCache& c) { c.clear(); });
    mappedSizeIs(file, size, false);
    if (osTruncate(file.handle, size) < 0) {
        setSystemError(errno);
        logSystemError(10, "Cutting file %p to %lli bytes failed", handlePointer(file.handle), static_cast<long long>(size));
        return -1;
    }
    return 0;
}

bool fileCaching(int slot) {
    FileSlot* s = slotRecord(slot);
    return s && s->file.cache != nullptr;
}

int getFileIdentity(FileIdentity& identity, int slot) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    struct stat st;
    if (osStat(s->file.handle, &st) < 0) {
        setSystemError(errno);
        return -1;
    }
    identity.volumeSerialNumber = uint64_t(st.st_dev);
    identity.fileIndexHigh = uint32_t(uint64_t(st.st_ino) >> 32);
    identity.fileIndexLow = uint32_t(st.st_ino);
    return 0;
}

namespace {

// lockFile, and with waiter >= 0 the waiter byte read-locked through the
// slot from the first refusal on until the lock is taken or given up, so
// that a holder that keeps the lock (lockFileKept) gives it up.
int lockWaiting(int tries_per_sec, int seconds, int slot, int64_t position, int64_t len, int caller, int64_t waiter) {
    lmassert(0 < tries_per_sec && tries_per_sec <= 100);
    lmassert(0 <= seconds);
    lmassert(len);
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    // Reached only when the assertions above return (fatal errors suppressed)
    // or with a range outside the file's 64-bit positions.
    if (!(0 < tries_per_sec && tries_per_sec <= 100) || seconds < 0 || len <= 0 || position < 0 ||
        position > INT64_MAX - len) {
        setSystemError(EINVAL);
        return -1;
    }
    dropIdleKept(slot, position, len);
    // Tries without blocking, pausing between tries for 1 ms at first and
    // twice as long each time, up to 50 ms (no more than the caller's
    // 1/tries_per_sec), until the pauses add up to the given seconds: a
    // lock released by its holder is taken within a few milliseconds, not
    // at the next whole second.
    const int64_t budget = int64_t(seconds) * 1000000;
    const int64_t longest = std::min<int64_t>(LOCK_PAUSE_LONGEST, 1000000 / tries_per_sec);
    int64_t waited = 0, pause = LOCK_PAUSE_FIRST;
    int waiterFd = -1;  // the descriptor that read-locks the waiter byte
    auto result = [&](int rc) {
        if (waiterFd >= 0) keeperLock(waiterFd, F_UNLCK, F_OFD_SETLK, waiter, 1);
        return rc;
    };
    for (bool first = true;; first = false) {
        if (!first) {
            if (waited >= budget) break;
            if (waited == 0) {
                // Nothing kept is held while this process waits: two
                // runtimes that each keep what the other waits for would
                // otherwise stand still until the keepers let go.
                dropIdleKept(slot, -1, 0);
                if (waiter >= 0 && (s = slotRecord(slot)) &&
                    keeperLock(s->file.handle, F_RDLCK, F_OFD_SETLK, waiter, 1) == 0)
                    waiterFd = s->file.handle;
            }
            int64_t step = std::min({pause, longest, budget - waited});
            pauseFor(step);
            waited += step;
            pause = std::min(pause * 2, longest);
        }
        if (!(s = slotRecord(slot))) return result(-1);
        OpenFile& file = s->file;
        if (lockedInProcess(file, position, len)) {
            logMessage(13, "Locking file at position %lli, length %lli failed because it was already locked internally",
                       static_cast<long long>(position), static_cast<long long>(len));
            setLmError(4205);  // access is denied
            return result(-1);
        }
        for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
            if (systemLock(file, position, len) == 0) {
                try {
                    enterLock(file, position, len);
                } catch (const std::bad_alloc&) {
                    systemUnlock(file, position, len);
                    setLmError(9000);
                    return result(-1);
                }
                return result(0);
            }
            setSystemError(errno);
            logSystemError(14, "Locking file %p at position %lli, length %lli, by caller %i failed",
                           handlePointer(file.handle), static_cast<long long>(position),
                           static_cast<long long>(len), caller);
            if (!retryAfterFailure(FILE_OP_LOCK, attempt, true)) break;
        }
    }
    s_lastLockFailure = {caller, getLmError(), position, len};
    return result(-1);
}

}  // namespace

int lockFile(int tries_per_sec, int seconds, int slot, int64_t position, int64_t len, int caller) {
    return lockWaiting(tries_per_sec, seconds, slot, position, len, caller, -1);
}

int lockFileAnnounced(int triesPerSecond, int seconds, int slot, int64_t position, int64_t length, int caller,
                      int64_t waiter) {
    return lockWaiting(triesPerSecond, seconds, slot, position, length, caller, waiter);
}

int lockFileKept(int triesPerSecond, int seconds, int slot, int64_t position, int64_t length, int caller,
                 int64_t waiter, bool* continuous) {
    *continuous = false;
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    if (KeptEntry e = lookUpKept(slot, position, length); e.lock && !e.lock->inUse) {
        try {
            enterLock(s->file, position, length);
        } catch (const std::bad_alloc&) {
            dropKept(*e.table, e.index);
            setLmError(9000);
            return -1;
        }
        e.lock->inUse = true;
        *continuous = true;
        return 0;
    }
    if (lockWaiting(triesPerSecond, seconds, slot, position, length, caller, waiter) != 0) return -1;
    if ((s = slotRecord(slot))) keepLock(*s, slot, position, length, waiter);
    return 0;
}

int unlockFileKept(int slot, int64_t position, int64_t length) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    if (KeptEntry e = lookUpKept(slot, position, length); e.lock && e.lock->inUse) {
        auto held = s->file.locks.find(position);
        int64_t now = monotonicMicros();
        if (held != s->file.locks.end() && held->second == length && !e.lock->waiterSeen &&
            now - e.lock->taken < KEPT_LONGEST) {
            e.lock->inUse = false;
            e.lock->lastUse = now;
            auto entry = s->file.locks.extract(held);
            if (!s->file.spareLock) s->file.spareLock = std::move(entry);
            return 0;
        }
        s->keepAfter = now + CONTENDED_PAUSE;  // given up below, as any lock
    }
    return unlockFile(slot, position, length);
}

int unlockFile(int slot, int64_t position, int64_t length) {
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    // A kept lock in use released this way is not kept any more.
    if (KeptEntry e = lookUpKept(slot, position, length); e.lock && e.lock->inUse) forgetKeptAt(*e.table, e.index);
    auto held = s->file.locks.find(position);
    if (held == s->file.locks.end() || held->second != length) {
        logMessage(13, "Unlocking file at position %lli, length %lli failed because it was not locked",
                   static_cast<long long>(position), static_cast<long long>(length));
        setLmError(4276);  // lock does not exist
        return -1;
    }
    auto entry = s->file.locks.extract(held);
    if (!s->file.spareLock) s->file.spareLock = std::move(entry);
    for (int attempt = 0;; ++attempt) {
        if (!(s = slotRecord(slot))) return -1;
        if (systemUnlock(s->file, position, length) == 0) return 0;
        setSystemError(errno);
        logSystemError(10, "Unlocking file %p at position %lli, length %lli failed", handlePointer(s->file.handle),
                       static_cast<long long>(position), static_cast<long long>(length));
        if (!retryAfterFailure(FILE_OP_UNLOCK, attempt)) return -1;
    }
}

LockFailure getLastLockFailure() { return s_lastLockFailure; }

const RetryCounters& getRetryStatistics(FileOperation operation) {
    lmassert(operation >= 0 && operation < FILE_OP_COUNT);
    return s_retryStatistics[operation < FILE_OP_COUNT ? operation : 0];
}

int setupComPort(int slot, int bufferSize, int baud, char parity, int dataBits, int stopBits) {
    static constexpr struct {
        int baud;
        speed_t speed;
    } SPEEDS[] = {{50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
                  {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
                  {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
                  {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
    FileSlot* s = slotRecord(slot);
    if (!s) return -1;
    int fd = s->file.handle;
    // The terminal driver sizes its own queues; a size is only checked.
    if (bufferSize <= 0) {
        setSystemError(EINVAL);
        logSystemError(10, "SetupComm failed with buffer size %i failed", bufferSize);
        return -1;
    }
    struct termios settings;
    auto getState = [&]() -> int {
        INJECT_FAULT(OsCall::terminal, nullptr);
        return ::tcgetattr(fd, &settings);
    };
    if (getState() < 0) {
        setSystemError(errno);
        logSystemError(10, "GetCommState failed");
        return -1;
    }
    const auto* speed = std::find_if(std::begin(SPEEDS), std::end(SPEEDS), [&](const auto& e) { return e.baud == baud; });
    auto setState = [&]() -> int {
        INJECT_FAULT(OsCall::terminal, nullptr);
        if (speed == std::end(SPEEDS)) {
            errno = EINVAL;
            return -1;
        }
        // Raw bytes as a serial port delivers them; a read returns what came
        // in before 100 ms passed without data.
        settings.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
        settings.c_iflag |= INPCK;
        settings.c_oflag &= ~tcflag_t(OPOST);
        settings.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        settings.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
        settings.c_cflag |= CREAD | CLOCAL | (dataBits == 7 ? CS7 : CS8) | (stopBits == 1 ? 0 : CSTOPB);
        if (parity == 'E') settings.c_cflag |= PARENB;
        if (parity == 'O') settings.c_cflag |= PARENB | PARODD;
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 1;
        if (::cfsetispeed(&settings, speed->speed) < 0 || ::cfsetospeed(&settings, speed->speed) < 0) return -1;
        return ::tcsetattr(fd, TCSANOW, &settings);
    };
    if (setState() < 0) {
        setSystemError(errno);
        logSystemError(10, "SetCommState failed");
        return -1;
    }
    return 0;
}

// --- paths --------------------------------------------------------------------

int setFileTime(const char* path, int64_t lastWrite) {
    if (!path || lastWrite < 0) {
        setSystemError(EINVAL);
        return -1;
    }
    int fd = osOpen(path, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (fd < 0) {
        setSystemError(errno);
        logOpenFailure(path, O_RDWR, 0, 0);
        return -1;
    }
    int64_t sinceUnix = lastWrite - FILETIME_UNIX_EPOCH;
    int64_t seconds = sinceUnix / 10000000, rest = sinceUnix % 10000000;
    if (rest < 0) {
        --seconds;
        rest += 10000000;
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), long(rest * 100)}};
    auto setTime = [&]() -> int {
        INJECT_FAULT(OsCall::setTime, nullptr);
        return ::futimens(fd, times);
    };
    int result = 0;
    if (setTime() < 0) {
        setSystemError(errno);
        logSystemError(10, "Setting file time failed during SetFileTime");
        result = -1;
    }
    if (osClose(fd) < 0) {
        setSystemError(errno);
        logSystemError(3, "Closing handle %p failed", handlePointer(fd));
        result = -1;
    }
    return result;
}

int renameFile(const char* newPath, const char* oldPath, int replace) {
    if (!newPath || !oldPath) {
        setSystemError(EINVAL);
        return -1;
    }
    auto move = [&]() -> int {
        INJECT_FAULT(OsCall::rename, nullptr);
        if (replace == 1) return ::rename(oldPath, newPath);  // atomic replacement
        if (::renameat2(AT_FDCWD, oldPath, AT_FDCWD, newPath, RENAME_NOREPLACE) == 0) return 0;
        struct stat st;
        if ((errno != EINVAL && errno != ENOSYS) || ::lstat(oldPath, &st) < 0 || S_ISDIR(st.st_mode)) return -1;
        // A file system without the no-replace rename: a new link cannot
        // replace a file either.
        if (::link(oldPath, newPath) < 0) return -1;
        if (::unlink(oldPath) == 0) return 0;
        int error = errno;
        ::unlink(newPath);
        errno = error;
        return -1;
    };
    if (move() < 0) {
        setSystemError(errno);
        logSystemError(10, "Renaming file from %s to %s failed ", oldPath, newPath);
        return -1;
    }
    return 0;
}

int getDiskFreeSpace(const char* path, double& bytes) {
    if (!path || std::strlen(path) >= 512) {
        setLmError(4129);  // file name is too long
        return -1;
    }
    char full[PATH_MAX];
    if (findFullPath(full, sizeof full, path) < 0) return -1;
    // The volume of the path, or of its nearest folder that exists.
    for (;;) {
        struct statvfs volume;
        auto query = [&]() -> int {
            INJECT_FAULT(OsCall::diskSpace, nullptr);
            return ::statvfs(full, &volume);
        };
        if (query() == 0) {
            bytes = double(volume.f_bavail) * double(volume.f_frsize);
            return 0;
        }
        char* slash = std::strrchr(full, '/');
        if ((errno != ENOENT && errno != ENOTDIR) || !slash || (slash == full && full[1] == '\0')) {
            setSystemError(errno);
            logSystemError(10, "Checking disk space available for %s failed ", path);
            return -1;
        }
        slash[slash == full ? 1 : 0] = '\0';
    }
}

int findFullPath(char* buffer, size_t size, const char* name) {
    if (!name || !*name) {
        setSystemError(ENOENT);
        logSystemError(10, "GetFullPathName for %s failed", name ? name : "");
        return -1;
    }
    std::string path;
    if (name[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) {
            if (errno) {
                setSystemError(errno);
            } else {
                setLmError(4203);
            }
            logSystemError(10, "GetFullPathName for %s failed", name);
            return -1;
        }
        path = cwd;
    }
    // Lexical, as the name need not exist: "." goes, ".." takes the folder
    // before it, repeated slashes are one.
    std::string full;
    auto addParts = [&](const char* text) {
        while (*text) {
            while (*text == '/') ++text;
            const char* end = std::strchr(text, '/');
            if (!end) end = text + std::strlen(text);
            size_t length = size_t(end - text);
            if (length == 2 && text[0] == '.' && text[1] == '.') {
                size_t cut = full.rfind('/');
                full.erase(cut == std::string::npos ? 0 : cut);
            } else if (length > 0 && !(length == 1 && text[0] == '.')) {
                full.push_back('/');
                full.append(text, length);
            }
            text = end;
        }
    };
    addParts(path.c_str());
    addParts(name);
    // The root, or a name that ends in "/", keeps its final slash.
    if (full.empty() || name[std::strlen(name) - 1] == '/') full.push_back('/');
    if (full.size() + 1 > size) {
        setLmError(4129);
        return -1;
    }
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    return 0;
}

int appendBackslash(const char* path, char* buffer, size_t size) {
    if (!path) path = "";
    size_t length = std::strlen(path);
    bool add = length == 0 || path[length - 1] != '\\';
    if (length + (add ? 1 : 0) + 1 > size) {
        setLmError(4129);
        return -1;
    }
    std::memmove(buffer, path, length);
    if (add) buffer[length++] = '\\';
    buffer[length] = '\0';
    return 0;
}

bool isStdOutName(const char* name) { return name && startsWithNoCase(name, STD_OUT_NAME); }

bool isRegularName(const char* name) {
    if (!name || isStdOutName(name)) return false;
    size_t length = ::strnlen(name, 5);
    return length < 4 || !(name[3] == ':' || (length > 4 && name[4] == ':'));
}

// --- directory listings -------------------------------------------------------

// "?" takes one character, "*" any run, other characters match without
// regard to case; once the name is used up the rest of the pattern may hold
// only "*" and ".". A mismatch goes back to the latest "*" and lets it take
// one more character: the earliest place the rest matches leaves the
// shortest remainder, so no other choice can do better.
bool matchFileName(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            starName = name;
        } else if (*pattern && (*pattern == '?' || upperChar(*pattern) == upperChar(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*' || *pattern == '.') ++pattern;
    return *pattern == '\0';
}

int listDirectory(const char* pattern, int kind, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    if (!pattern) pattern = "";
    if (std::strlen(pattern) >= 512) {
        setLmError(4129);
        return -1;
    }
    const char* slash = std::strrchr(pattern, '/');
    std::string folder = slash ? std::string(pattern, size_t(slash - pattern) + 1) : std::string("./");
    const char* namePattern = slash ? slash + 1 : pattern;
    DIR* dir = nullptr;
    try {
        if (!std::strpbrk(namePattern, "*?")) {
            auto lookUp = [&](struct stat& st) -> int {
                INJECT_FAULT(OsCall::list, nullptr);
                if (*namePattern) return ::stat(pattern, &st) == 0 || ::lstat(pattern, &st) == 0 ? 0 : -1;
                errno = ENOENT;
                return -1;
            };
            struct stat st;
            if (lookUp(st) < 0) {
                setSystemError(errno);
                logSystemError(10, "Processing directory listing with FindFirstFile for %s failed", pattern);
                return -1;
            }
            if (!takeListedName(namePattern, namePattern) || !entryKindWanted(kind, st)) {
                setLmError(4152);  // file not found
                return -1;
            }
            entries.emplace_back();
            fillDirectoryEntry(entries.back(), namePattern, st);
            return 0;
        }
        auto openFolder = [&]() -> DIR* {
            if (int injected = injectedFault(OsCall::list, nullptr)) {
                errno = injected;
                return nullptr;
            }
            return ::opendir(folder.c_str());
        };
        dir = openFolder();
        if (!dir) {
            setSystemError(errno);
            logSystemError(10, "Processing directory listing with FindFirstFile for %s", pattern);
            return -1;
        }
        for (;;) {
            errno = 0;
            struct dirent* found = ::readdir(dir);
            if (!found) {
                if (errno) {
                    setSystemError(errno);
                    logSystemError(10, "Processing directory listing with FindNextFile for %s failed", pattern);
                }
                break;
            }
            if (!takeListedName(namePattern, found->d_name)) continue;
            struct stat st;
            if (::fstatat(dirfd(dir), found->d_name, &st, 0) < 0 &&
                ::fstatat(dirfd(dir), found->d_name, &st, AT_SYMLINK_NOFOLLOW) < 0)
                continue;  // gone meanwhile
            if (!entryKindWanted(kind, st)) continue;
            entries.emplace_back();
            fillDirectoryEntry(entries.back(), found->d_name, st);
        }
        int closed = ::closedir(dir);
        dir = nullptr;
        if (closed < 0) {
            setSystemError(errno);
            logSystemError(10, "Closing directory listing with FindClose failed");
        }
    } catch (const std::bad_alloc&) {
        if (dir) ::closedir(dir);
        reportAssertion(__LINE__, __FILE__, "*info");
        entries.clear();
        setLmError(9000);
        return -1;
    }
    if (entries.empty()) {
        setLmError(4152);
        return -1;
    }
    // Sorted by name without regard to case, as the listing programs show it.
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        for (size_t i = 0;; ++i) {
            unsigned char x = static_cast<unsigned char>(upperChar(a.name[i]));
            unsigned char y = static_cast<unsigned char>(upperChar(b.name[i]));
            if (x != y) return x < y;
            if (!x) return std::strcmp(a.name, b.name) < 0;
        }
    });
    return 0;
}

#ifdef LM_TEST_HOOKS
void setOsCallHook(OsCallHook hook) { s_osCallHook = std::move(hook); }
void setPauseHook(PauseHook hook) { s_pauseHook = std::move(hook); }
int64_t setKeptIdleLimitForTest(int64_t micros) { return s_keptIdleLimit.exchange(micros); }

bool resetFileLayerForTest() {
    for (FileSlot* s : s_slots)
        if (s) return false;
    s_lastSlot = 1;
    {
        Keeper& k = keeper();
        std::lock_guard<std::mutex> hold(k.mutex);
        if (!k.locks.empty()) return false;
    }
    for (RetryCounters& counters : s_retryStatistics) counters.fill(0);
    s_lastSystemError = {SYSERR_KIND_OS, 0};
    s_lastLockFailure = {};
    return true;
}

int fileDescriptorForTest(int slot) {
    return slot >= 1 && slot < FILE_SLOT_COUNT && s_slots[slot] ? s_slots[slot]->file.handle : -1;
}
#endif
