// Record operations of internal files through the file operations:
// - sequential reads (operation 102) of 64-byte records, record by record and
//   through the 102400-byte read-ahead of INPUT channels (goal: the
//   read-ahead at least 3 times faster per record);
// - appending records one by one (operation 134).
// Counters give ns per record.
#include "file.h"
#include "file_os.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int RECL = 64;
constexpr int RECORDS = 100000;
constexpr int READ_AHEAD = 102400;

struct BenchFile {
    std::string path;
    DataFile file;
    UFCB channel;
    std::vector<uint8_t> ahead;

    explicit BenchFile(int records) {
        char name[] = "/tmp/lmbenchopsXXXXXX";
        int made = ::mkstemp(name);
        ::close(made);
        path = name;
        file.handle = openFile(OFW_REPLACE, path.c_str(), 2);
        file.kind = FILETYPE_INTERNAL;
        file.recordLength = RECL;
        file.headerLength = RECL + 1;
        file.byteOrder = 2;
        writeFullHeader(file.handle, &file);
        file.endOfData = file.headerLength;
        channel.dataFile = &file;
        channel.ufreclen = RECL;
        channel.slotSize = RECL + 1;
        channel.ufbufferSize = 4 + RECL;
        channel.ufbuffer = static_cast<uint8_t*>(std::malloc(4 + RECL));
        std::memset(channel.ufbuffer, ' ', 4 + RECL);
        for (int i = 0; i < records; ++i) {
            channel.currentRecord = 0;
            fileOperation(&channel, FOP_WRITE_BLANK_STATUS);
        }
    }
    ~BenchFile() {
        closeFile(file.handle);
        std::free(channel.ufbuffer);
        std::free(channel.savedRecord);
        ::unlink(path.c_str());
    }
    void useReadAhead() {
        ahead.resize(READ_AHEAD);
        channel.readAhead = ahead.data();
        channel.readAheadSize = READ_AHEAD;
        channel.recordsPerBuffer = READ_AHEAD / channel.slotSize;
    }
};

void sequentialRead(benchmark::State& state, bool readAhead) {
    BenchFile bench(RECORDS);
    if (readAhead) bench.useReadAhead();
    int64_t records = 0;
    for (auto _ : state) {
        fileOperation(&bench.channel, FOP_REWIND);
        while (fileOperation(&bench.channel, FOP_READ_NEXT) == 0) ++records;
    }
    if (records != int64_t{RECORDS} * state.iterations()) state.SkipWithError("records missing");
    state.counters["ns_per_record"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}

void BM_SequentialReadRecordByRecord(benchmark::State& state) { sequentialRead(state, false); }
void BM_SequentialReadAhead(benchmark::State& state) { sequentialRead(state, true); }

void BM_AppendRecords(benchmark::State& state) {
    BenchFile bench(0);
    int64_t records = 0;
    for (auto _ : state) {
        bench.channel.currentRecord = 0;
        if (fileOperation(&bench.channel, FOP_WRITE_BLANK_STATUS) != 0) state.SkipWithError("write failed");
        ++records;
    }
    state.counters["ns_per_record"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_SequentialReadRecordByRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialReadAhead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendRecords);
