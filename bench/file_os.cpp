// The file layer against bare system calls on the same file:
// - 4 KiB record reads and writes, sequential and random: each run times the
//   layer and raw pread/pwrite over the same records and reports the ratio
//   (goal: "ratio" at most 1.10);
// - lock and unlock pairs through the layer and through bare fcntl;
// - the locked append of a shared file, through the layer and bare;
// - holding many locks on one file: the time per lock must stay flat as the
//   count grows from 1,000 to 100,000 (no quadratic bookkeeping).
#include "file_os.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int RECORD = 4096;
constexpr int RECORDS = 4096;  // a 16 MiB file, in the page cache after the first pass
constexpr int BATCH = 256;     // records per timed batch

struct BenchFile {
    std::string path;
    int slot = -1;
    int fd = -1;
    BenchFile() {
        char name[] = "/tmp/lmbenchXXXXXX";
        int made = ::mkstemp(name);
        ::close(made);
        path = name;
        slot = openFile(OFW_REPLACE, path.c_str(), 1);
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        std::vector<char> record(RECORD, 'r');
        for (int i = 0; i < RECORDS; ++i) (void)!::pwrite(fd, record.data(), RECORD, int64_t(i) * RECORD);
    }
    ~BenchFile() {
        closeFile(slot);
        ::close(fd);
        ::unlink(path.c_str());
    }
};

std::vector<int64_t> recordOffsets(bool random) {
    std::vector<int64_t> offsets(RECORDS);
    std::mt19937 generator(42);
    for (int i = 0; i < RECORDS; ++i) offsets[i] = int64_t(random ? generator() % RECORDS : i) * RECORD;
    return offsets;
}

// Times one batch through the layer and the same batch raw, alternating so
// that both see the same cache state; counters give ns per record and the
// layer's ratio to raw.
void recordIo(benchmark::State& state, bool random, bool write) {
    BenchFile file;
    std::vector<int64_t> offsets = recordOffsets(random);
    std::vector<char> buffer(RECORD, 'w');
    using Clock = std::chrono::steady_clock;
    Clock::duration layer{}, raw{};
    size_t next = 0;
    int64_t records = 0;
    auto layerBatch = [&] {
        for (int i = 0; i < BATCH; ++i) {
            size_t k = (next + i) % RECORDS;
            if (random || k == 0) seekFile(file.slot, offsets[k], LM_SEEK_SET);
            int n = write ? writeFile(file.slot, buffer.data(), RECORD) : readFile(RECORD, file.slot, buffer.data());
            benchmark::DoNotOptimize(n);
        }
    };
    auto rawBatch = [&] {
        for (int i = 0; i < BATCH; ++i) {
            int64_t at = offsets[(next + i) % RECORDS];
            ssize_t n = write ? ::pwrite(file.fd, buffer.data(), RECORD, at) : ::pread(file.fd, buffer.data(), RECORD, at);
            benchmark::DoNotOptimize(n);
        }
    };
    bool layerFirst = true;
    for (auto _ : state) {
        // Each side goes first every other time, so neither gains from the
        // other having just touched the records.
        auto t0 = Clock::now();
        layerFirst ? layerBatch() : rawBatch();
        auto t1 = Clock::now();
        layerFirst ? rawBatch() : layerBatch();
        auto t2 = Clock::now();
        layer += layerFirst ? t1 - t0 : t2 - t1;
        raw += layerFirst ? t2 - t1 : t1 - t0;
        layerFirst = !layerFirst;
        next += BATCH;
        records += BATCH;
    }
    double layerNs = double(std::chrono::duration_cast<std::chrono::nanoseconds>(layer).count());
    double rawNs = double(std::chrono::duration_cast<std::chrono::nanoseconds>(raw).count());
    state.counters["layer_ns"] = layerNs / double(records);
    state.counters["raw_ns"] = rawNs / double(records);
    state.counters["ratio"] = rawNs > 0 ? layerNs / rawNs : 0;
    state.SetBytesProcessed(records * RECORD * 2);
}

void BM_SequentialRead(benchmark::State& state) { recordIo(state, false, false); }
void BM_RandomRead(benchmark::State& state) { recordIo(state, true, false); }
void BM_SequentialWrite(benchmark::State& state) { recordIo(state, false, true); }
void BM_RandomWrite(benchmark::State& state) { recordIo(state, true, true); }
BENCHMARK(BM_SequentialRead);
BENCHMARK(BM_RandomRead);
BENCHMARK(BM_SequentialWrite);
BENCHMARK(BM_RandomWrite);

void BM_LayerLockUnlock(benchmark::State& state) {
    BenchFile file;
    int64_t position = 0;
    for (auto _ : state) {
        if (lockFile(1, 0, file.slot, position, 10, 0) != 0 || unlockFile(file.slot, position, 10) != 0) {
            state.SkipWithError("lock failed");
            break;
        }
        position = (position + 10) % 100000;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayerLockUnlock);

void BM_FcntlLockUnlock(benchmark::State& state) {
    BenchFile file;
    int64_t position = 0;
    for (auto _ : state) {
        struct flock range = {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = position;
        range.l_len = 10;
        int locked = ::fcntl(file.fd, F_OFD_SETLK, &range);
        range.l_type = F_UNLCK;
        int unlocked = ::fcntl(file.fd, F_OFD_SETLK, &range);
        if (locked != 0 || unlocked != 0) {
            state.SkipWithError("lock failed");
            break;
        }
        position = (position + 10) % 100000;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FcntlLockUnlock);

// The append of a shared file: the update lock, the file's end, an 81-byte
// record written there, the lock released. Through the layer, and bare with
// the end from fstat (Arg 0) or lseek (Arg 1): a stat makes the kernel stamp
// and dirty the inode on the next write.
constexpr int APPENDED = 81;
void BM_LayerLockedAppend(benchmark::State& state) {
    BenchFile file;
    char record[APPENDED] = {'a'};
    for (auto _ : state) {
        int64_t end = -1;
        if (lockFile(1, 0, file.slot, 0x7DFFFFFD, 1, 0) != 0 || (end = getFileSize(file.slot)) < 0 ||
            seekFile(file.slot, end, LM_SEEK_SET) != end || writeFile(file.slot, record, APPENDED) != APPENDED ||
            unlockFile(file.slot, 0x7DFFFFFD, 1) != 0) {
            state.SkipWithError("append failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayerLockedAppend);

void BM_RawLockedAppend(benchmark::State& state) {
    BenchFile file;
    char record[APPENDED] = {'a'};
    for (auto _ : state) {
        struct flock range = {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = 0x7DFFFFFD;
        range.l_len = 1;
        int locked = ::fcntl(file.fd, F_OFD_SETLK, &range);
        struct stat st;
        off_t end = state.range(0) ? ::lseek(file.fd, 0, SEEK_END) : ::fstat(file.fd, &st) == 0 ? st.st_size : -1;
        ssize_t written = ::pwrite(file.fd, record, APPENDED, end);
        range.l_type = F_UNLCK;
        int unlocked = ::fcntl(file.fd, F_OFD_SETLK, &range);
        if (locked != 0 || end < 0 || written != APPENDED || unlocked != 0) {
            state.SkipWithError("append failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawLockedAppend)->Arg(0)->Arg(1);

// Takes n locks on one file and releases them; the kernel joins adjacent
// ranges of one owner, so the ranges touch and the system keeps few records
// while the layer keeps n. Time per lock should not grow with n.
void BM_HoldManyLocks(benchmark::State& state) {
    BenchFile file;
    const int64_t n = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < n; ++i)
            if (lockFile(1, 0, file.slot, i * 8, 8, 0) != 0) state.SkipWithError("lock failed");
        for (int64_t i = 0; i < n; ++i)
            if (unlockFile(file.slot, i * 8, 8) != 0) state.SkipWithError("unlock failed");
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}
BENCHMARK(BM_HoldManyLocks)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity();

}  // namespace
