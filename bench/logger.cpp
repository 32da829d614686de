// Cost of a log call. A call at a level above the log level is the common
// case (detail and trace lines with logging at its default): it is still
// formatted, kept as the last message and offered to a debugger, and must
// allocate nothing. The allocator of this program counts every allocation.
#include "logger.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<long> s_allocations{0};
}

extern "C" {
void* malloc(size_t size) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
void free(void* block) {
    __libc_free(block);
}
}

namespace {

// Runs the loop and reports the allocations per call; any allocation at all
// fails the benchmark.
template <typename Call>
void measure(benchmark::State& state, Call call) {
    long before = s_allocations.load();
    for (auto _ : state) call();
    long allocations = s_allocations.load() - before;
    state.counters["allocations_per_call"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    if (allocations != 0) state.SkipWithError("log calls allocated memory");
}

void BM_LogDisabledLevel(benchmark::State& state) {
    int line = 100;
    measure(state, [&line] { logMessage(8, "Reading record %d of file %s", ++line, "CUSTOMER.INT"); });
}
BENCHMARK(BM_LogDisabledLevel);

void BM_LogAboveLastMessageLevel(benchmark::State& state) {
    // Levels from 14 up with no debugger attached are not even formatted.
    measure(state, [] { logMessage(15, "raw trace %d", 1); });
}
BENCHMARK(BM_LogAboveLastMessageLevel);

void BM_LogWrittenEntry(benchmark::State& state) {
    char path[] = "/tmp/lm_bench_log_XXXXXX";
    int fd = ::mkstemp(path);
    if (fd >= 0) ::close(fd);
    setLogging(8, path);
    logMessage(6, "warm up");  // the time zone is read once
    measure(state, [] { logMessage(6, "Loaded program %s with %d lines", "INVOICE", 1234); });
    setLogging(0, path);
    closeLogFile();
    ::unlink(path);
}
BENCHMARK(BM_LogWrittenEntry);

}  // namespace
