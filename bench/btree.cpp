// B-tree key files of both versions with 1,000,000 keys:
// - Insert: 1,000,000 entries (10-byte keys in a scattered order) one by one
//   into an empty tree;
// - Lookup: 1,000,000 key-equal reads (key only) of keys in the same order;
// - Build: the one-pass build of 1,000,000 ascending entries;
// - Scan: reading the whole tree with NEXT.
// Reported per entry (items_per_second); "nodes" is the file's node count.
#include "btree.h"
#include "file.h"
#include "names.h"
#include "qdfile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ENTRIES = 1000000;
constexpr int KEY_LENGTH = 10;

// One key file with its key-only channel, in a temporary folder.
struct BenchTree {
    std::string folder;
    DataFile file;
    KeyPart parts[2] = {};
    UFCB channel;
    int handle = -1;

    explicit BenchTree(int version) {
        char pattern[] = "/tmp/lmbtreeXXXXXX";
        folder = ::mkdtemp(pattern);
        std::string name = ":" + folder + "/bench.key";
        handle = qdOpenFile(name.c_str(), nullptr, 2, 2);
        std::vector<uint8_t> header(256, 0);
        qdWriteFile(handle, header.data(), 256);
        parts[0] = {1, KEY_LENGTH, 0};
        parts[1].position = KEY_PART_END;
        file.keyParts = parts;
        file.keyPartCount = 1;
        file.kind = FILETYPE_KEY;
        file.recordLength = 1024;
        file.byteOrder = 2;
        file.btreeVersion = version == 2 ? 2 : 0;
        file.handle = handle;
        createBtree(handle, &file);
        channel.keyFile = &file;
        channel.keyOnly = 1;
        channel.ufbufferSize = 64;
        channel.ufbuffer = static_cast<uint8_t*>(std::calloc(1, 64));
    }
    ~BenchTree() {
        std::free(channel.ufkw);
        std::free(channel.uflastkey);
        std::free(channel.ufbuffer);
        if (file.freeIndexWork != nullptr) file.freeIndexWork(&file);
        qdCloseFile(handle);
        std::filesystem::remove_all(folder);
    }
    int64_t nodes() const { return (qdFileSize(handle) - 512) / 1024; }  // both versions: 1024-byte nodes
};

// Entry i of the scattered order: the key of (i x a large odd number) mod n.
void entryOf(int i, bool scattered, uint8_t* entry, int32_t* rec) {
    uint32_t value = scattered ? uint32_t((uint64_t(i) * 2654435761u) % ENTRIES) : uint32_t(i);
    for (int d = KEY_LENGTH - 1; d >= 0; --d, value /= 10) entry[d] = uint8_t('0' + value % 10);
    *rec = i + 1;
    std::memcpy(entry + KEY_LENGTH, rec, 4);
}

void fill(BenchTree& tree, bool scattered) {
    uint8_t entry[KEY_LENGTH + 4];
    int32_t rec;
    for (int i = 0; i < ENTRIES; ++i) {
        entryOf(i, scattered, entry, &rec);
        if (btreeInsert(&tree.channel, entry, rec) != 0) std::abort();
    }
}

void Insert(benchmark::State& state) {
    int version = int(state.range(0));
    int64_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchTree tree(version);
        state.ResumeTiming();
        fill(tree, true);
        nodes = tree.nodes();
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
    state.counters["nodes"] = double(nodes);
}

void Lookup(benchmark::State& state) {
    BenchTree tree(int(state.range(0)));
    fill(tree, true);
    uint8_t entry[KEY_LENGTH + 4];
    int32_t rec;
    for (auto _ : state) {
        for (int i = 0; i < ENTRIES; ++i) {
            entryOf(i, true, entry, &rec);
            if (btreeReadKey(&tree.channel, FOP_KEY_EQUAL, entry, KEY_LENGTH) != 0) std::abort();
        }
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}

void Build(benchmark::State& state) {
    int version = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BenchTree tree(version);
        state.ResumeTiming();
        uint8_t entry[KEY_LENGTH + 4];
        int32_t rec;
        for (int i = 0; i < ENTRIES; ++i) {
            entryOf(i, false, entry, &rec);
            if (btreeLoadEntry(&tree.channel, entry, &rec) != 0) std::abort();
        }
        if (btreeLoadEntry(&tree.channel, nullptr, nullptr) != 0) std::abort();
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}

void Scan(benchmark::State& state) {
    BenchTree tree(int(state.range(0)));
    fill(tree, true);
    for (auto _ : state) {
        BtreeCursor none{};
        none.bp_level = -1;
        if (tree.channel.ufkw != nullptr) std::memcpy(tree.channel.ufkw, &none, sizeof none);
        int count = 0;
        while (btreeReadKey(&tree.channel, FOP_KEY_NEXT, nullptr, 0) == 0) ++count;
        if (count != ENTRIES) std::abort();
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}

}  // namespace

BENCHMARK(Insert)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Lookup)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Build)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
