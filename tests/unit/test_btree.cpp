// B-tree key files of both versions on real temporary key files: geometry,
// splits and merges, random operation sequences against an ordered model,
// the one-pass build, byte orders, cursors, skipped data records, corrupt
// files and the BTREE_VERIFY list.
#include "btree.h"
#include "file.h"
#include "file_os.h"
#include "qdfile.h"
#include "qdserver.h"
#include "settings.h"
#include "share.h"
#include "startup.h"
#include "temp_drive.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Key = std::vector<uint8_t>;
using Model = std::set<std::pair<Key, int32_t>>;

struct Geometry {
    const char* name;
    int version;
    int keyLength;
    int nodeSize;   // version 1: the key file's record length
    int byteOrder;  // 1 big-endian, 2 native
};

// One key file with its DataFile and a key-only channel on it.
struct KeyFile {
    DataFile file;
    KeyPart parts[MAX_KEY_PARTS + 1] = {};
    UFCB channel;
    std::string path;
    int handle = -1;
    int keyLength = 0;

    ~KeyFile() {
        std::free(channel.ufkw);
        std::free(channel.uflastkey);
        std::free(channel.ufbuffer);
        if (file.freeIndexWork != nullptr) file.freeIndexWork(&file);
        if (handle > 0) qdCloseFile(handle);
    }

    // Entry bytes as the entry builder makes them: key, record number.
    std::vector<uint8_t> entry(const Key& key, int32_t rec) const {
        std::vector<uint8_t> e(key);
        for (int i = 0; i < 4; ++i) {
            int shift = file.byteOrder == 1 ? 24 - 8 * i : 8 * i;
            e.push_back(uint8_t(uint32_t(rec) >> shift));
        }
        return e;
    }
    int insert(const Key& key, int32_t rec) { return btreeInsert(&channel, entry(key, rec).data(), rec); }
    int remove(const Key& key, int32_t rec, bool strict = true) {
        return btreeDelete(&channel, entry(key, rec).data(), rec, strict);
    }
    int rewrite(int32_t rec, const Key& from, const Key& to) {
        return btreeRewrite(&channel, rec, entry(from, rec).data(), entry(to, rec).data());
    }
    int load(const Key& key, int32_t rec) { return btreeLoadEntry(&channel, entry(key, rec).data(), &rec); }
    int finish() { return btreeLoadEntry(&channel, nullptr, nullptr); }
    void forgetPosition() {
        if (channel.ufkw == nullptr) return;
        BtreeCursor c{};
        c.bp_level = -1;
        std::memcpy(channel.ufkw, &c, sizeof c);
    }
    // Keyed read in key-only mode; the entry read comes back.
    int read(int code, std::pair<Key, int32_t>* got, const Key& key = {}) {
        int rc = btreeReadKey(&channel, code, key.data(), int(key.size()));
        if (rc == 0 && got != nullptr) {
            int32_t length;
            std::memcpy(&length, channel.ufbuffer, 4);
            EXPECT_EQ(length, keyLength + 4);
            const uint8_t* p = channel.ufbuffer + 4;
            got->first.assign(p, p + keyLength);
            uint32_t rec = 0;
            for (int i = 0; i < 4; ++i)
                rec |= uint32_t(p[keyLength + i]) << (file.byteOrder == 1 ? 24 - 8 * i : 8 * i);
            got->second = int32_t(rec);
        }
        return rc;
    }
    std::vector<uint8_t> bytes() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void patch(int64_t offset, const std::vector<uint8_t>& data) {
        ASSERT_EQ(qdSeekFile(handle, offset, LM_SEEK_SET), offset);
        ASSERT_EQ(qdWriteFile(handle, data.data(), int(data.size())), int(data.size()));
        file.position = -1;
    }
    // Drops the work area so the next operation opens the file again.
    void reopen() {
        if (file.freeIndexWork != nullptr) file.freeIndexWork(&file);
        forgetPosition();
    }
};

int16_t word16(const std::vector<uint8_t>& b, size_t at, bool big) {
    return big ? int16_t(b[at] << 8 | b[at + 1]) : int16_t(b[at + 1] << 8 | b[at]);
}
int32_t word32(const std::vector<uint8_t>& b, size_t at, bool big) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + size_t(i)]) << (big ? 24 - 8 * i : 8 * i);
    return int32_t(v);
}

Key keyOf(int value, int length) {
    Key k(size_t(length), '0');
    for (int i = length - 1; i >= 0 && value > 0; --i, value /= 10) k[size_t(i)] = uint8_t('0' + value % 10);
    return k;
}

class BtreeTest : public ::testing::Test {
protected:
    TempDrive drive;
    int counter = 0;
    void SetUp() override {
        drive.setUp();
        g_optionSettings.defaultBtreeType = 0;
    }
    void TearDown() override { drive.tearDown(); }

    std::unique_ptr<KeyFile> make(const Geometry& g, bool expectCreated = true) {
        auto kf = std::make_unique<KeyFile>();
        kf->keyLength = g.keyLength;
        kf->parts[0] = {1, uint8_t(g.keyLength), 0};
        kf->parts[1].position = KEY_PART_END;
        DataFile& f = kf->file;
        f.keyParts = kf->parts;
        f.keyPartCount = 1;
        f.keyWidth = g.keyLength;
        f.kind = FILETYPE_KEY;
        f.headerLength = 256;
        f.recordLength = int16_t(g.nodeSize);
        f.byteOrder = g.byteOrder;
        f.btreeVersion = g.version == 2 ? 2 : 0;
        std::string name = "C:\\k" + std::to_string(++counter) + ".key";
        kf->path = drive.root + "/k" + std::to_string(counter) + ".key";
        kf->handle = qdOpenFile(name.c_str(), nullptr, 2, 2);
        EXPECT_GT(kf->handle, 0);
        f.handle = kf->handle;
        std::vector<uint8_t> header(256, 0);
        EXPECT_EQ(qdWriteFile(kf->handle, header.data(), 256), 256);
        int rc = createBtree(kf->handle, &f);
        EXPECT_EQ(rc == 0, expectCreated) << g.name;
        kf->channel.keyFile = &f;
        kf->channel.keyOnly = 1;
        kf->channel.shareMode = SHAREMODE_NOSHR;
        kf->channel.ufbufferSize = 512;
        kf->channel.ufbuffer = static_cast<uint8_t*>(std::calloc(1, 512));
        return kf;
    }

    // A second open of the newest key file with a DataFile record of its
    // own (as another process has it) and a shared key-only channel.
    std::unique_ptr<KeyFile> openAgain(const KeyFile& a) {
        auto b = std::make_unique<KeyFile>();
        b->keyLength = a.keyLength;
        b->parts[0] = a.parts[0];
        b->parts[1] = a.parts[1];
        b->file.keyParts = b->parts;
        b->file.recordLength = a.file.recordLength;
        b->file.byteOrder = a.file.byteOrder;
        b->handle = qdOpenFile(("C:\\k" + std::to_string(counter) + ".key").c_str(), nullptr, 2, 0);
        if (b->handle <= 0) return nullptr;
        b->file.handle = b->handle;
        if (openBtree(&b->file, b->handle) != 0) return nullptr;
        b->channel.keyFile = &b->file;
        b->channel.keyOnly = 1;
        b->channel.shareMode = SHAREMODE_OUTSHR;
        b->channel.ufbufferSize = 512;
        b->channel.ufbuffer = static_cast<uint8_t*>(std::calloc(1, 512));
        return b;
    }

    // Reads the whole tree forwards (110) and backwards (105) from fresh
    // positions and compares both with the model.
    void expectContents(KeyFile& kf, const Model& model, const char* where) {
        std::vector<std::pair<Key, int32_t>> want(model.begin(), model.end());
        std::vector<std::pair<Key, int32_t>> forward, backward;
        std::pair<Key, int32_t> got;
        kf.forgetPosition();
        int rc;
        while ((rc = kf.read(FOP_KEY_NEXT, &got)) == 0 && forward.size() <= want.size()) forward.push_back(got);
        EXPECT_EQ(rc, want.empty() ? 4272 : 4270) << where;
        kf.forgetPosition();
        while ((rc = kf.read(FOP_KEY_PRIOR, &got)) == 0 && backward.size() <= want.size()) backward.push_back(got);
        EXPECT_EQ(rc, want.empty() ? 4272 : 4270) << where;
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, want) << where;
        EXPECT_EQ(backward, want) << where;
    }
};

const Geometry kGeometries[] = {
    {"v1 native 7 per node", 1, 4, 64, 2},
    {"v1 big-endian 3 per node", 1, 6, 38, 1},
    {"v1 native 36 per node", 1, 10, 512, 2},
    {"v2 native 10-byte keys", 2, 10, 1024, 2},
    {"v2 big-endian widest keys", 2, 124, 1024, 1},
    {"v2 big-endian 1-byte keys", 2, 1, 1024, 1},
    {"v1 big-endian 1-byte keys", 1, 1, 64, 1},
    {"v1 native 8-byte keys", 1, 8, 128, 2},
    {"v2 big-endian 8-byte keys", 2, 8, 1024, 1},
};

// ---- geometry of new files ---------------------------------------------------------

TEST_F(BtreeTest, NewFilesHoldTheHeaderRecordAndOneEmptyLeaf) {
    struct Case {
        Geometry g;
        int keyWidth, word246, maxBranch, word250;
        int64_t size;
    };
    const Case cases[] = {
        {{"v2 10", 2, 10, 1024, 2}, 14, 0, 46, 56, 1536},
        {{"v2 widest", 2, 124, 1024, 2}, 128, 0, 7, 7, 1536},
        {{"v2 narrowest", 2, 1, 1024, 1}, 5, 0, 77, 112, 1536},
        {{"v1 512", 1, 10, 512, 2}, 10, 0, 36, 512, 1024},
        {{"v1 100 big-endian", 1, 4, 100, 1}, 4, 412, 11, 100, 612},
    };
    for (const Case& c : cases) {
        auto kf = make(c.g);
        std::vector<uint8_t> b = kf->bytes();
        bool big = c.g.byteOrder == 1;
        ASSERT_EQ(int64_t(b.size()), c.size) << c.g.name;
        EXPECT_EQ(word32(b, 256, big), 1) << c.g.name;
        EXPECT_EQ(word16(b, 500, big), c.keyWidth) << c.g.name;
        EXPECT_EQ(word16(b, 502, big), c.word246) << c.g.name;
        EXPECT_EQ(word16(b, 504, big), c.maxBranch) << c.g.name;
        EXPECT_EQ(word16(b, 506, big), c.word250) << c.g.name;
        EXPECT_EQ(b[508], c.g.version) << c.g.name;
        EXPECT_EQ(word16(b, 514, big), 0) << c.g.name;  // no entries
        if (c.g.version == 2) {
            EXPECT_EQ(word16(b, 516, big), 1) << c.g.name;  // leaf flag
        }
        std::pair<Key, int32_t> got;
        EXPECT_EQ(kf->read(FOP_KEY_NEXT, &got), 4272) << c.g.name;
        EXPECT_EQ(kf->read(FOP_KEY_LAST, &got), 4272) << c.g.name;
        EXPECT_EQ(kf->read(FOP_KEY_GE, &got, Key{'0'}), 4272) << c.g.name;
    }
}

TEST_F(BtreeTest, ImpossibleGeometriesAreRefused) {
    make({"v2 keyWidth 129", 2, 125, 1024, 2}, false);
    make({"v1 two per node", 1, 10, 36, 2}, false);
}

TEST_F(BtreeTest, Option22ChoosesVersion2ForNewFiles) {
    g_optionSettings.defaultBtreeType = BTREE_TYPE_2;
    auto kf = make({"v1 asked, option 22", 1, 10, 512, 2});
    EXPECT_EQ(kf->bytes()[508], 2);
    EXPECT_EQ(kf->file.btreeVersion, 2);
    g_optionSettings.defaultBtreeType = 0;
}

// ---- splits ----------------------------------------------------------------------

TEST_F(BtreeTest, AFullNodeSplitsAtTheVersionsPoint) {
    // (geometry, position of the new entry, entries of old and new node, the
    // node numbers of the two halves, root after the split)
    struct Case {
        Geometry g;
        int capacity, position;
        int leftNode, leftCount, rightNode, rightCount, root;
    };
    const Case cases[] = {
        {{"v1 first", 1, 10, 512, 2}, 36, 0, 1, 18, 2, 19, 3},
        {{"v1 last", 1, 10, 512, 2}, 36, 36, 1, 18, 2, 19, 3},
        {{"v2 first", 2, 10, 1024, 2}, 56, 0, 3, 29, 2, 28, 1},
        {{"v2 last", 2, 10, 1024, 2}, 56, 56, 3, 28, 2, 29, 1},
    };
    for (const Case& c : cases) {
        auto kf = make(c.g);
        for (int i = 0; i < c.capacity; ++i) ASSERT_EQ(kf->insert(keyOf(10 + 2 * i, 10), 1), 0);
        Key fresh = keyOf(c.position == 0 ? 1 : 1000, 10);
        ASSERT_EQ(kf->insert(fresh, 7), 0) << c.g.name;
        std::vector<uint8_t> b = kf->bytes();
        int size = c.g.nodeSize;
        auto count = [&](int node) { return word16(b, size_t(512 + (node - 1) * size + 2), false); };
        EXPECT_EQ(count(c.leftNode), c.leftCount) << c.g.name;
        EXPECT_EQ(count(c.rightNode), c.rightCount) << c.g.name;
        EXPECT_EQ(word32(b, 256, false), c.root) << c.g.name;
        EXPECT_EQ(count(c.root), 1) << c.g.name;
        EXPECT_EQ(int64_t(b.size()), 512 + 3 * size) << c.g.name;
        EXPECT_EQ(btreeVerifyFile(&kf->file), 0) << c.g.name;
        std::pair<Key, int32_t> got;
        kf->forgetPosition();
        ASSERT_EQ(kf->read(c.position == 0 ? FOP_KEY_NEXT : FOP_KEY_LAST, &got), 0);
        EXPECT_EQ(got.first, fresh) << c.g.name;
    }
}

// ---- merges ----------------------------------------------------------------------

TEST_F(BtreeTest, AnUnderfullLeafJoinsOrSharesWithTheVersionsNeighbour) {
    // Ascending keys (i x 10) make three leaves, extra keys (j x 10 + 5, j
    // from 0) fill the first one; one delete takes the middle leaf below its
    // limit. Then the entry counts of two nodes and of the root.
    struct Case {
        Geometry g;
        int inserted, extra, deleted;
        int nodeA, countA, nodeB, countB, root, rootCount;
    };
    const Case cases[] = {
        // version 1 pairs the middle leaf (node 2) with its right neighbour
        {{"v1 middle", 1, 10, 512, 2}, 55, 0, 30, 2, 36, 1, 18, 3, 1},
        // a root left without entries hands the root to its child
        {{"v1 first leaf", 1, 10, 512, 2}, 37, 0, 0, 1, 36, 1, 36, 1, 36},
        // version 2 pairs the middle leaf (node 2) with its left one (node 3)
        {{"v2 middle", 2, 10, 1024, 2}, 85, 0, 40, 3, 55, 4, 29, 1, 1},
        // 46 + 27 entries are shared out 37 / 36
        {{"v2 shared", 2, 10, 1024, 2}, 85, 18, 40, 3, 37, 2, 36, 1, 2},
        // the merged leaf becomes the root, node 1
        {{"v2 first leaf", 2, 10, 1024, 2}, 57, 0, 0, 1, 56, 1, 56, 1, 56},
    };
    for (const Case& c : cases) {
        auto kf = make(c.g);
        Model model;
        auto add = [&](int value, int32_t rec) {
            ASSERT_EQ(kf->insert(keyOf(value, 10), rec), 0);
            model.insert({keyOf(value, 10), rec});
        };
        for (int i = 0; i < c.inserted; ++i) add(i * 10, i + 1);
        for (int j = 0; j < c.extra; ++j) add(j * 10 + 5, 1000 + j);
        ASSERT_EQ(kf->remove(keyOf(c.deleted * 10, 10), c.deleted + 1), 0) << c.g.name;
        model.erase({keyOf(c.deleted * 10, 10), c.deleted + 1});
        std::vector<uint8_t> b = kf->bytes();
        int size = c.g.nodeSize;
        auto count = [&](int node) { return word16(b, size_t(512 + (node - 1) * size + 2), false); };
        EXPECT_EQ(count(c.nodeA), c.countA) << c.g.name;
        EXPECT_EQ(count(c.nodeB), c.countB) << c.g.name;
        EXPECT_EQ(word32(b, 256, false), c.root) << c.g.name;
        EXPECT_EQ(count(c.root), c.rootCount) << c.g.name;
        EXPECT_EQ(btreeVerifyFile(&kf->file), 0) << c.g.name;
        expectContents(*kf, model, c.g.name);
    }
}

// ---- random operation sequences against the model -----------------------------------

TEST_F(BtreeTest, LeavesWrittenByInsertsHoldZerosPastTheirEntries) {
    // Inserts into leaves with room change the leaf's image in place; the
    // image must come out as encoding the node whole makes it.
    for (const Geometry& g : {kGeometries[1], kGeometries[2], kGeometries[3], kGeometries[5]}) {
        auto kf = make(g);
        Model model;
        for (int i = 0; i < 400; ++i) {
            int value = i * 7919 % 400;
            ASSERT_EQ(kf->insert(keyOf(value, g.keyLength), value + 1), 0) << g.name;
            model.insert({keyOf(value, g.keyLength), value + 1});
        }
        ASSERT_EQ(kf->insert(keyOf(5, g.keyLength), 6), 0) << g.name;  // stored already
        expectContents(*kf, model, g.name);
        std::vector<uint8_t> b = kf->bytes();
        bool big = g.byteOrder == 1;
        int width = g.version == 2 ? g.keyLength + 4 : g.keyLength;
        int cap = g.version == 2 ? 1016 / (width + 4) : (g.nodeSize - 8) / (g.keyLength + 4);
        int leaves = 0;
        for (size_t at = 512; at + size_t(g.nodeSize) <= b.size(); at += size_t(g.nodeSize)) {
            bool leaf = g.version == 2 ? word16(b, at + 4, big) == 1 : word32(b, at + 4, big) == 0;
            if (!leaf) continue;
            ++leaves;
            int n = word16(b, at + 2, big);
            ASSERT_TRUE(n >= 0 && n <= cap) << g.name;
            auto zero = [&](size_t from, size_t to) {
                return std::all_of(b.begin() + long(from), b.begin() + long(to), [](uint8_t c) { return c == 0; });
            };
            size_t entries = at + 8 + 4 * size_t(cap);
            EXPECT_TRUE(zero(at + 8 + 4 * size_t(n), entries)) << g.name << " leaf at " << at;
            EXPECT_TRUE(zero(entries + size_t(n) * size_t(width), at + size_t(g.nodeSize))) << g.name << " leaf at " << at;
        }
        EXPECT_GT(leaves, 1) << g.name;
    }
}

TEST_F(BtreeTest, RandomOperationsKeepTheTreeEqualToAnOrderedModel) {
    for (const Geometry& g : kGeometries) {
        auto kf = make(g);
        Model model;
        std::mt19937 random(1234u + unsigned(g.keyLength));
        int distinct = g.keyLength == 1 ? 9 : 400;
        auto randomKey = [&] { return keyOf(int(random() % unsigned(distinct)), g.keyLength); };
        for (int step = 1; step <= 3000; ++step) {
            unsigned op = random() % 10;
            Key key = randomKey();
            int32_t rec = int32_t(1 + random() % 40);
            if (op < 5 || model.size() < 20) {
                ASSERT_EQ(kf->insert(key, rec), 0) << g.name << " step " << step;
                model.insert({key, rec});
            } else if (op < 8 && !model.empty()) {
                auto it = model.begin();
                std::advance(it, long(random() % model.size()));
                ASSERT_EQ(kf->remove(it->first, it->second), 0) << g.name << " step " << step;
                model.erase(it);
            } else if (op < 9 && !model.empty()) {
                auto it = model.begin();
                std::advance(it, long(random() % model.size()));
                auto moved = std::make_pair(key, it->second);
                ASSERT_EQ(kf->rewrite(it->second, it->first, key), 0) << g.name << " step " << step;
                model.erase(it);
                model.insert(moved);
            } else {
                bool present = model.count({key, rec}) != 0;
                int want = present ? 0 : (g.version == 1 ? 0 : 4272);
                ASSERT_EQ(kf->remove(key, rec, false), want) << g.name << " step " << step;
                model.erase({key, rec});
            }
            if (step % 500 == 0) {
                ASSERT_EQ(btreeVerifyFile(&kf->file), 0) << g.name << " step " << step;
                expectContents(*kf, model, g.name);
                for (int probe = 0; probe < 40; ++probe) {
                    Key k = randomKey();
                    std::pair<Key, int32_t> got;
                    auto want = model.lower_bound({k, INT32_MIN});
                    int rc = kf->read(FOP_KEY_GE, &got, k);
                    if (want == model.end()) {
                        EXPECT_EQ(rc, 4272) << g.name;
                    } else {
                        ASSERT_EQ(rc, 0) << g.name;
                        EXPECT_EQ(got, *want) << g.name;
                    }
                    // A shorter key matches the first entry with that prefix.
                    Key prefix(k.begin(), k.begin() + std::max<long>(1, long(k.size()) - 1));
                    rc = kf->read(FOP_KEY_EQUAL, &got, prefix);
                    auto first = model.lower_bound({Key(prefix), INT32_MIN});
                    Key firstPrefix = first == model.end() ? Key{} : Key(first->first.begin(), first->first.begin() + long(prefix.size()));
                    if (first == model.end() || firstPrefix != prefix) {
                        EXPECT_EQ(rc, 4272) << g.name;
                    } else {
                        ASSERT_EQ(rc, 0) << g.name;
                        EXPECT_EQ(got, *first) << g.name;
                        EXPECT_EQ(kf->read(FOP_KEY_REREAD, &got), 0);
                        EXPECT_EQ(got, *first) << g.name;
                    }
                }
            }
        }
        // Deleting everything leaves an empty tree that still takes entries.
        for (auto it = model.begin(); it != model.end(); it = model.erase(it))
            ASSERT_EQ(kf->remove(it->first, it->second), 0) << g.name;
        EXPECT_EQ(btreeVerifyFile(&kf->file), 0) << g.name;
        expectContents(*kf, model, g.name);
        std::vector<uint8_t> b = kf->bytes();
        int32_t root = word32(b, 256, g.byteOrder == 1);
        size_t at = size_t(512 + (root - 1) * g.nodeSize);
        EXPECT_EQ(word16(b, at + 2, g.byteOrder == 1), 0) << g.name;
        if (g.version == 2) {
            EXPECT_EQ(root, 1) << g.name;
        }
        ASSERT_EQ(kf->insert(keyOf(5, g.keyLength), 5), 0);
        model.insert({keyOf(5, g.keyLength), 5});
        expectContents(*kf, model, g.name);
    }
}

// Searches through the kept images compare a key's first eight bytes as
// one word: keys of every byte value (bytes above 0x7F order after the
// others), of lengths below, at and above eight, sharing their first eight
// bytes or not, read by KEY= (whole and shorter) and KEY>= as an ordered
// model has them; a second open of the file (no kept images, another
// process as it were) reads the same from the file.
TEST_F(BtreeTest, KeptImageSearchesOrderEveryByteLikeTheModel) {
    for (const Geometry& g : {Geometry{"v1 big-endian 3-byte keys", 1, 3, 64, 1},
                              Geometry{"v1 native 8-byte keys", 1, 8, 256, 2},
                              Geometry{"v1 big-endian 9-byte keys", 1, 9, 256, 1},
                              Geometry{"v2 native 13-byte keys", 2, 13, 1024, 2},
                              Geometry{"v2 native 8-byte keys", 2, 8, 1024, 2}}) {
        auto kf = make(g);
        Model model;
        std::mt19937 random(77u + unsigned(g.keyLength));
        auto randomKey = [&] {
            Key k(size_t(g.keyLength));
            for (uint8_t& b : k) b = uint8_t(random() % 4 == 0 ? 0x80 + random() % 128 : random() % 3);
            if (g.keyLength > 8 && random() % 2 == 0)
                std::fill(k.begin(), k.begin() + 8, uint8_t(0xF0));  // the first eight bytes shared
            return k;
        };
        for (int i = 0; i < 1500; ++i) {
            Key key = randomKey();
            int32_t rec = int32_t(1 + random() % 5);
            ASSERT_EQ(kf->insert(key, rec), 0) << g.name;
            model.insert({key, rec});
        }
        ASSERT_EQ(btreeVerifyFile(&kf->file), 0) << g.name;
        auto again = openAgain(*kf);
        ASSERT_NE(again, nullptr) << g.name;
        for (int probe = 0; probe < 600; ++probe) {
            Key k = randomKey();
            auto want = model.lower_bound({k, INT32_MIN});
            for (KeyFile* f : {kf.get(), again.get()}) {
                std::pair<Key, int32_t> got;
                int rc = f->read(FOP_KEY_GE, &got, k);
                if (want == model.end()) {
                    EXPECT_EQ(rc, 4272) << g.name;
                } else {
                    ASSERT_EQ(rc, 0) << g.name;
                    EXPECT_EQ(got, *want) << g.name;
                    // The read leaves the cursor on that entry (a search
                    // that ended past its leaf went on to the next leaf):
                    // NEXT gives the one after it.
                    auto after = std::next(want);
                    rc = f->read(FOP_KEY_NEXT, &got);
                    if (after == model.end()) {
                        EXPECT_EQ(rc, 4270) << g.name;
                    } else {
                        ASSERT_EQ(rc, 0) << g.name;
                        EXPECT_EQ(got, *after) << g.name;
                    }
                }
                rc = f->read(FOP_KEY_EQUAL, &got, k);
                bool present = want != model.end() && want->first == k;
                ASSERT_EQ(rc, present ? 0 : 4272) << g.name;
                if (present) {
                    EXPECT_EQ(got, *want) << g.name;
                }
                Key prefix(k.begin(), k.begin() + long(1 + random() % size_t(g.keyLength)));
                auto first = model.lower_bound({prefix, INT32_MIN});
                bool match = first != model.end() && std::equal(prefix.begin(), prefix.end(), first->first.begin());
                rc = f->read(FOP_KEY_EQUAL, &got, prefix);
                ASSERT_EQ(rc, match ? 0 : 4272) << g.name;
                if (match) {
                    EXPECT_EQ(got, *first) << g.name;
                }
            }
        }
        expectContents(*again, model, g.name);
    }
}

TEST_F(BtreeTest, TheSameEntryIsStoredOnceAndDuplicateKeysOrderByRecordNumber) {
    for (const Geometry& g : kGeometries) {
        auto kf = make(g);
        Key k = keyOf(42, g.keyLength);
        for (int32_t rec : {9, 3, 7, 3}) ASSERT_EQ(kf->insert(k, rec), 0);
        expectContents(*kf, Model{{k, 3}, {k, 7}, {k, 9}}, g.name);
        std::pair<Key, int32_t> got;
        ASSERT_EQ(kf->read(FOP_KEY_EQUAL, &got, k), 0);
        EXPECT_EQ(got.second, 3) << g.name;
    }
}

// ---- cursors ------------------------------------------------------------------------

TEST_F(BtreeTest, ACursorContinuesCorrectlyAfterAnotherChannelChangedTheTree) {
    for (const Geometry& g : kGeometries) {
        auto kf = make(g);
        Model model;
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(kf->insert(keyOf(i * 3, g.keyLength), i + 1), 0);
            model.insert({keyOf(i * 3, g.keyLength), i + 1});
        }
        UFCB other;
        other.keyFile = &kf->file;
        auto changeElsewhere = [&](const Key& key, int32_t rec, bool add) {
            std::vector<uint8_t> e = kf->entry(key, rec);
            ASSERT_EQ(add ? btreeInsert(&other, e.data(), rec) : btreeDelete(&other, e.data(), rec, true), 0);
            if (add) model.insert({key, rec});
            else model.erase({key, rec});
        };
        std::pair<Key, int32_t> got;
        kf->forgetPosition();
        for (int i = 0; i < 50; ++i) ASSERT_EQ(kf->read(FOP_KEY_NEXT, &got), 0);
        auto at = model.find(got);
        ASSERT_NE(at, model.end());
        // The current entry goes, and many entries arrive right after it.
        auto current = got;
        changeElsewhere(current.first, current.second, false);
        for (int j = 0; j < 60; ++j) changeElsewhere(current.first, 1000 + j, true);
        ASSERT_EQ(kf->read(FOP_KEY_NEXT, &got), 0) << g.name;
        EXPECT_EQ(got, *model.upper_bound(current)) << g.name;
        ASSERT_EQ(kf->read(FOP_KEY_PRIOR, &got), 0) << g.name;
        EXPECT_EQ(got, *std::prev(model.upper_bound(current))) << g.name;
        changeElsewhere(got.first, got.second, false);
        auto before = *std::prev(model.lower_bound(got));
        ASSERT_EQ(kf->read(FOP_KEY_PRIOR, &got), 0) << g.name;
        EXPECT_EQ(got, before) << g.name;
        // The entry read stays while others arrive before it: NEXT goes on
        // from it.
        for (int j = 0; j < 60; ++j) changeElsewhere(keyOf(0, g.keyLength), 2000 + j, true);
        ASSERT_EQ(kf->read(FOP_KEY_NEXT, &got), 0) << g.name;
        EXPECT_EQ(got, *model.upper_bound(before)) << g.name;
        std::free(other.ufkw);
        std::free(other.uflastkey);
    }
}

TEST_F(BtreeTest, RereadNeedsAKeyReadBeforeAndUnknownCodesAreRefused) {
    auto kf = make(kGeometries[3]);
    ASSERT_EQ(kf->insert(keyOf(1, 10), 1), 0);
    EXPECT_EQ(kf->read(FOP_KEY_REREAD, nullptr), 715);
    for (int code : {103, 106, 111, 0})
        EXPECT_EQ(btreeRead(&kf->channel, code), 719) << code;
}

// ---- data records that are gone ----------------------------------------------------------

int readOddRecordsAsDeleted(UFCB* channel) {
    return channel->currentRecord % 2 == 1 ? 57 : 0;
}

TEST_F(BtreeTest, EntriesOfDeletedDataRecordsAreSkipped) {
    g_btreeRecordReadHook = readOddRecordsAsDeleted;
    for (const Geometry& g : kGeometries) {
        auto kf = make(g);
        kf->channel.keyOnly = 0;
        for (int i = 1; i <= 60; ++i) ASSERT_EQ(kf->insert(keyOf(i / 3, g.keyLength), i), 0);
        std::vector<int64_t> forward, backward;
        kf->forgetPosition();
        int rc;
        while ((rc = btreeReadKey(&kf->channel, FOP_KEY_NEXT, nullptr, 0)) == 0)
            forward.push_back(kf->channel.currentRecord);
        EXPECT_EQ(rc, 4270) << g.name;
        kf->forgetPosition();
        while ((rc = btreeReadKey(&kf->channel, FOP_KEY_PRIOR, nullptr, 0)) == 0)
            backward.push_back(kf->channel.currentRecord);
        EXPECT_EQ(rc, 4270) << g.name;
        std::vector<int64_t> even;
        for (int i = 2; i <= 60; i += 2) even.push_back(i);
        std::vector<int64_t> sortedForward = forward;
        EXPECT_EQ(forward.size(), even.size()) << g.name;
        std::sort(sortedForward.begin(), sortedForward.end());
        EXPECT_EQ(sortedForward, even) << g.name;
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, forward) << g.name;
        if (g.keyLength < 2) continue;  // one-digit keys collide
        // Key 1 has records 3, 4, 5: the first live one is 4. Key 20 has
        // only record 60; key 19 records 57-59 and 107 must stay on its key.
        Key one = keyOf(1, g.keyLength);
        EXPECT_EQ(btreeReadKey(&kf->channel, FOP_KEY_EQUAL, one.data(), int(one.size())), 0) << g.name;
        EXPECT_EQ(kf->channel.currentRecord, 4) << g.name;
        ASSERT_EQ(kf->remove(keyOf(19, g.keyLength), 58), 0);
        Key nineteen = keyOf(19, g.keyLength);
        EXPECT_EQ(btreeReadKey(&kf->channel, FOP_KEY_EQUAL, nineteen.data(), int(nineteen.size())), 4272) << g.name;
        EXPECT_EQ(btreeReadKey(&kf->channel, FOP_KEY_GE, nineteen.data(), int(nineteen.size())), 0) << g.name;
        EXPECT_EQ(kf->channel.currentRecord, 60) << g.name;
    }
    g_btreeRecordReadHook = nullptr;
}

// ---- the one-pass build ---------------------------------------------------------------------

// Entry counts of every leaf in file order (nodes of a build are never abandoned).
std::vector<int> leafCounts(const KeyFile& kf, int version, int nodeSize) {
    std::vector<uint8_t> b = kf.bytes();
    bool big = kf.file.byteOrder == 1;
    std::vector<int> counts;
    for (size_t at = 512; at + size_t(nodeSize) <= b.size(); at += size_t(nodeSize)) {
        bool leaf = version == 2 ? word16(b, at + 4, big) == 1 : word32(b, at + 4, big) == 0;
        if (leaf) counts.push_back(word16(b, at + 2, big));
    }
    return counts;
}

TEST_F(BtreeTest, TheOnePassBuildFillsNodesByTheVersionsRule) {
    struct Case {
        Geometry g;
        int entries, fullLeaf, leaves, lastLeaf;
    };
    const Case cases[] = {
        {{"v1 seven eighths", 1, 10, 512, 2}, 1000, 31, 33, 8},
        {{"v2 full leaves", 2, 10, 1024, 2}, 1000, 56, 18, 48},
        {{"v2 big-endian, four levels", 2, 124, 1024, 1}, 2000, 7, 286, 5},
        {{"v1 big-endian, many levels", 1, 6, 38, 1}, 2000, 2, 0, 0},
    };
    for (const Case& c : cases) {
        auto kf = make(c.g);
        Model model;
        for (int i = 0; i < c.entries; ++i) {
            Key k = keyOf(i / 2, c.g.keyLength);
            ASSERT_EQ(kf->load(k, i + 1), 0) << c.g.name;
            model.insert({k, i + 1});
        }
        ASSERT_EQ(kf->finish(), 0) << c.g.name;
        EXPECT_EQ(btreeVerifyFile(&kf->file), 0) << c.g.name;
        expectContents(*kf, model, c.g.name);
        if (c.leaves > 0) {
            std::vector<int> counts = leafCounts(*kf, c.g.version, c.g.nodeSize);
            ASSERT_EQ(int(counts.size()), c.leaves) << c.g.name;
            int full = int(std::count(counts.begin(), counts.end(), c.fullLeaf));
            EXPECT_EQ(full, c.leaves - 1) << c.g.name;
            EXPECT_EQ(std::count(counts.begin(), counts.end(), c.lastLeaf), 1) << c.g.name;
        }
        // The built tree goes on taking and losing entries.
        for (int i = 0; i < 300; ++i) {
            Key k = keyOf(i * 7 % (c.entries / 2), c.g.keyLength);
            int32_t rec = 100000 + i;
            ASSERT_EQ(kf->insert(k, rec), 0);
            model.insert({k, rec});
            auto victim = model.begin();
            std::advance(victim, long(i * 13 % model.size()));
            ASSERT_EQ(kf->remove(victim->first, victim->second), 0) << c.g.name;
            model.erase(victim);
        }
        EXPECT_EQ(btreeVerifyFile(&kf->file), 0) << c.g.name;
        expectContents(*kf, model, c.g.name);
    }
}

TEST_F(BtreeTest, BuildingNothingOrOneLeafKeepsTheRootAtItsPlace) {
    for (int count : {0, 1, 56}) {
        auto kf = make(kGeometries[3]);
        Model model;
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(kf->load(keyOf(i, 10), i + 1), 0);
            model.insert({keyOf(i, 10), i + 1});
        }
        ASSERT_EQ(kf->finish(), 0);
        EXPECT_EQ(kf->bytes().size(), 1536u) << count;
        expectContents(*kf, model, "small build");
    }
}

// ---- byte orders ---------------------------------------------------------------------------------

// Converts the integers of a big-endian key file the way they are stored,
// leaving key bytes alone; the result must equal the native file.
std::vector<uint8_t> toNative(std::vector<uint8_t> b, int version, int nodeSize) {
    auto swap = [&](size_t at, int width) { std::reverse(b.begin() + long(at), b.begin() + long(at) + width); };
    for (size_t at = 256; at < 500; at += 4) swap(at, 4);
    for (size_t at = 500; at < 508; at += 2) swap(at, 2);
    for (size_t node = 512; node + size_t(nodeSize) <= b.size(); node += size_t(nodeSize)) {
        int words = version == 2 ? 4 : 2;
        for (int i = 0; i < words; ++i) swap(node + size_t(2 * i), 2);
        int n = word16(b, node + 2, false);
        size_t first = node + (version == 2 ? 8 : 4);
        for (int i = 0; i <= n; ++i) swap(first + size_t(4 * i), 4);
    }
    return b;
}

TEST_F(BtreeTest, BigEndianAndNativeFilesDifferOnlyInTheConvertedIntegers) {
    const Geometry pairs[][2] = {
        {{"v2 native", 2, 10, 1024, 2}, {"v2 big", 2, 10, 1024, 1}},
        {{"v2 native full nodes", 2, 124, 1024, 2}, {"v2 big full nodes", 2, 124, 1024, 1}},
        {{"v1 native", 1, 4, 64, 2}, {"v1 big", 1, 4, 64, 1}},
    };
    for (const auto& pair : pairs) {
        auto native = make(pair[0]);
        auto big = make(pair[1]);
        std::mt19937 random(99);
        for (int i = 0; i < 600; ++i) {
            Key k = keyOf(int(random() % 300), pair[0].keyLength);
            int32_t rec = int32_t(random() % 70000);  // record numbers above 65535
            // The entry's own record-number bytes differ by byte order: use
            // the same bytes in both files.
            std::vector<uint8_t> e = native->entry(k, rec);
            ASSERT_EQ(btreeInsert(&native->channel, e.data(), rec), 0);
            ASSERT_EQ(btreeInsert(&big->channel, e.data(), rec), 0);
            if (i % 3 == 0) {
                Key gone = keyOf(int(random() % 300), pair[0].keyLength);
                std::vector<uint8_t> g = native->entry(gone, rec);
                int a = btreeDelete(&native->channel, g.data(), rec, false);
                int b = btreeDelete(&big->channel, g.data(), rec, false);
                ASSERT_EQ(a, b);
            }
        }
        std::vector<uint8_t> n = native->bytes();
        std::vector<uint8_t> converted = toNative(big->bytes(), pair[0].version, pair[0].nodeSize);
        ASSERT_EQ(n.size(), converted.size()) << pair[0].name;
        // Each new file starts its change count at a value of its own.
        std::fill(n.begin() + 260, n.begin() + 268, 0);
        std::fill(converted.begin() + 260, converted.begin() + 268, 0);
        EXPECT_TRUE(n == converted) << pair[0].name;
    }
}

// ---- corrupt files ------------------------------------------------------------------------------

TEST_F(BtreeTest, CorruptKeyFilesGiveErrorsAndNeverCrash) {
    for (const Geometry& g : kGeometries) {
        auto kf = make(g);
        for (int i = 0; i < 400; ++i) ASSERT_EQ(kf->insert(keyOf(i, g.keyLength), i + 1), 0);
        std::vector<uint8_t> pristine = kf->bytes();
        std::mt19937 random(7);
        for (int round = 0; round < 60; ++round) {
            kf->patch(0, pristine);
            // A few random bytes of the nodes get random values.
            for (int flips = 0; flips < 1 + round % 4; ++flips) {
                int64_t at = 512 + int64_t(random() % (pristine.size() - 512));
                kf->patch(at, {uint8_t(random())});
            }
            kf->reopen();
            std::pair<Key, int32_t> got;
            int steps = 0;
            int rc;
            while ((rc = kf->read(FOP_KEY_NEXT, &got)) == 0 && ++steps < 3000) {
            }
            EXPECT_TRUE(rc == 0 || rc == 4270 || rc == 4272 || rc == 4123) << rc;
            for (int i = 0; i < 20; ++i) {
                Key k = keyOf(int(random() % 500), g.keyLength);
                rc = kf->read(FOP_KEY_GE, &got, k);
                EXPECT_TRUE(rc == 0 || rc == 4272 || rc == 4123) << rc;
                rc = kf->insert(k, 9999);
                EXPECT_TRUE(rc == 0 || rc == 4123) << rc;
                rc = kf->remove(keyOf(int(random() % 400), g.keyLength), int32_t(1 + random() % 400));
                EXPECT_TRUE(rc == 0 || rc == 4272 || rc == 4123 || rc == 717 || rc == 9401) << rc;
            }
            rc = btreeVerifyFile(&kf->file);
            EXPECT_TRUE(rc == 0 || rc == 4123) << rc;
        }
    }
}

TEST_F(BtreeTest, BrokenHeaderRecordsAndNodesHaveTheirErrors) {
    struct Case {
        const char* name;
        int64_t offset;
        std::vector<uint8_t> bytes;
        int openError, readError;
    };
    const Case cases[] = {
        {"version 3", 508, {3}, 4124, 4124},
        {"version 0", 508, {0}, 4124, 4124},
        {"key width", 500, {99, 0}, 4124, 4124},
        {"root entry count beyond capacity", 514, {0xFF, 0x7F}, 0, 4123},
        {"negative entry count", 514, {0xFF, 0xFF}, 0, 4123},
        {"leaf flag 7", 516, {7, 0}, 0, 4123},
        {"child beyond the file", 512 + 1020 - 4 * 46, {0xFF, 0xFF, 0, 0}, 0, 4123},
    };
    for (const Case& c : cases) {
        auto kf = make(kGeometries[3]);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(kf->insert(keyOf(i, 10), i + 1), 0);
        kf->patch(c.offset, c.bytes);
        kf->reopen();
        EXPECT_EQ(openBtree(&kf->file, kf->handle), c.openError) << c.name;
        std::pair<Key, int32_t> got;
        EXPECT_EQ(kf->read(FOP_KEY_GE, &got, keyOf(0, 10)), c.readError) << c.name;
    }
    // A file cut inside a node.
    auto kf = make(kGeometries[0]);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(kf->insert(keyOf(i, 4), i + 1), 0);
    std::filesystem::resize_file(kf->path, kf->bytes().size() - 30);
    kf->reopen();
    EXPECT_EQ(btreeVerifyFile(&kf->file), 4123);
}

TEST_F(BtreeTest, AChannelOnTheVerifyListChecksTheTreeAfterEveryChange) {
    auto kf = make(kGeometries[3]);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(kf->insert(keyOf(i, 10), i + 1), 0);
    // Two keys of a leaf far from the next insert change places.
    std::vector<uint8_t> b = kf->bytes();
    size_t leaf = 512 + 1024 * 2;
    ASSERT_EQ(word16(b, leaf + 4, false), 1);
    size_t entries = leaf + 8 + 4 * 56;
    std::vector<uint8_t> swapped(b.begin() + long(entries), b.begin() + long(entries + 28));
    std::rotate(swapped.begin(), swapped.begin() + 14, swapped.end());
    kf->patch(int64_t(entries), swapped);
    kf->reopen();
    EXPECT_EQ(kf->insert(keyOf(999, 10), 1), 0);
    kf->channel.verify = 1;
    EXPECT_EQ(kf->insert(keyOf(998, 10), 1), 4123);
    EXPECT_EQ(btreeVerifyFile(&kf->file), 4123);
}

// ---- sharing -----------------------------------------------------------------------------------

TEST_F(BtreeTest, SharedChannelsReleaseTheUpdateLockAfterEveryOperation) {
    for (const Geometry& g : {kGeometries[0], kGeometries[3]}) {
        auto kf = make(g);
        kf->channel.shareMode = SHAREMODE_OUTSHR;
        std::string name = "C:\\k" + std::to_string(counter) + ".key";
        int second = qdOpenFile(name.c_str(), nullptr, 2, 0);
        ASSERT_GT(second, 0);
        int64_t lock = shareLockBase() - 3;
        for (int i = 0; i < 30; ++i) ASSERT_EQ(kf->insert(keyOf(i, g.keyLength), i + 1), 0);
        std::pair<Key, int32_t> got;
        ASSERT_EQ(kf->read(FOP_KEY_LAST, &got), 0);
        EXPECT_EQ(lockShareRegion(lock, 1, second, 0, 1), 0) << g.name;
        EXPECT_EQ(unlockShareRegion(lock, 1, second), 0);
        qdCloseFile(second);
    }
}

// The change count: the two reserved words at 260 of the header record, in
// the file's byte order, high word first.
uint64_t changeCountOf(const KeyFile& kf) {
    std::vector<uint8_t> b = kf.bytes();
    bool big = kf.file.byteOrder == 1;
    return uint64_t(uint32_t(word32(b, 260, big))) << 32 | uint32_t(word32(b, 264, big));
}

TEST_F(BtreeTest, ChangesOfSharedChannelsAreCountedOncePerOperation) {
    for (const Geometry& g : {kGeometries[1], kGeometries[3]}) {
        auto kf = make(g);
        std::vector<uint8_t> fresh = kf->bytes();
        uint64_t count = changeCountOf(*kf);
        // Without sharing nobody else keeps nodes: nothing is counted.
        for (int i = 0; i < 5; ++i) ASSERT_EQ(kf->insert(keyOf(i, g.keyLength), i + 1), 0);
        EXPECT_EQ(changeCountOf(*kf), count) << g.name;
        kf->channel.shareMode = SHAREMODE_OUTSHR;
        std::pair<Key, int32_t> got;
        ASSERT_EQ(kf->read(FOP_KEY_LAST, &got), 0);
        int rc = kf->remove(keyOf(99, g.keyLength), 1, false);  // absent: nothing written
        EXPECT_EQ(rc, g.version == 2 ? 4272 : 0) << g.name;
        EXPECT_EQ(changeCountOf(*kf), count) << g.name;
        // Many inserts split nodes (several writes each): one count each.
        for (int i = 5; i < 205; ++i) ASSERT_EQ(kf->insert(keyOf(i, g.keyLength), i + 1), 0);
        EXPECT_EQ(changeCountOf(*kf), count + 200) << g.name;
        ASSERT_EQ(kf->remove(keyOf(3, g.keyLength), 4), 0);
        ASSERT_EQ(kf->rewrite(5, keyOf(4, g.keyLength), keyOf(500, g.keyLength)), 0);
        EXPECT_EQ(changeCountOf(*kf), count + 202) << g.name;
        // The geometry words around it are as the file was created.
        std::vector<uint8_t> now = kf->bytes();
        EXPECT_TRUE(std::equal(now.begin() + 500, now.begin() + 512, fresh.begin() + 500)) << g.name;
        if (g.version == 2) {
            EXPECT_TRUE(std::equal(now.begin() + 256, now.begin() + 260, fresh.begin() + 256));
        }
        EXPECT_TRUE(std::all_of(now.begin() + 268, now.begin() + 500, [](uint8_t c) { return c == 0; })) << g.name;
    }
}

TEST_F(BtreeTest, SharedChannelsSeeWhatAnotherOpenOfTheFileChanged) {
    // Two opens of one key file with their own DataFile records stand for
    // two processes: the nodes one keeps in memory must follow what the
    // other changed.
    for (const Geometry& g : {kGeometries[0], kGeometries[4]}) {
        auto a = make(g);
        a->channel.shareMode = SHAREMODE_OUTSHR;
        auto other = openAgain(*a);
        ASSERT_TRUE(other) << g.name;
        KeyFile& b = *other;
        Model model;
        for (int round = 0; round < 6; ++round) {
            KeyFile& writer = round % 2 == 0 ? *a : b;
            for (int i = 0; i < 40; ++i) {
                int value = round * 40 + i;
                ASSERT_EQ(writer.insert(keyOf(value * 7 % 240, g.keyLength), value + 1), 0) << g.name;
                model.insert({keyOf(value * 7 % 240, g.keyLength), value + 1});
            }
            for (int i = 0; i < 10; ++i) {
                auto victim = std::next(model.begin(), long((round * 31 + i * 17) % model.size()));
                ASSERT_EQ(writer.remove(victim->first, victim->second), 0) << g.name;
                model.erase(victim);
            }
            expectContents(*a, model, g.name);
            expectContents(b, model, g.name);
        }
    }
}

TEST_F(BtreeTest, SharedReadsByKeyOfAnUnchangedFileTakeNoLock) {
    for (const Geometry& g : {kGeometries[0], kGeometries[3], kGeometries[4]}) {
        auto a = make(g);
        a->channel.shareMode = SHAREMODE_OUTSHR;
        auto b = openAgain(*a);
        ASSERT_TRUE(b) << g.name;
        for (int i = 0; i < 120; ++i) ASSERT_EQ(a->insert(keyOf(i * 3, g.keyLength), i + 1), 0) << g.name;
        std::pair<Key, int32_t> got;
        ASSERT_EQ(a->read(FOP_KEY_EQUAL, &got, keyOf(30, g.keyLength)), 0) << g.name;
        int locks = 0;
        setOsCallHook([&](OsCall call, size_t*) {
            if (call == OsCall::lock) ++locks;
            return 0;
        });
        // Every node is kept and nobody counted a change: no lock, but for
        // the searches that go on to the next leaf (or, in version 1, meet
        // a separator equal to the key) and so take the general way.
        for (int i = 0; i < 120; ++i) {
            ASSERT_EQ(a->read(FOP_KEY_EQUAL, &got, keyOf(i * 3, g.keyLength)), 0) << g.name;
            EXPECT_EQ(got, std::make_pair(keyOf(i * 3, g.keyLength), i + 1)) << g.name;
        }
        EXPECT_LT(locks, 2 * 40) << g.name;
        for (int i = 0; i < 120; ++i) {
            ASSERT_EQ(a->read(FOP_KEY_GE, &got, keyOf(i * 3 - 1, g.keyLength)), 0) << g.name;
            EXPECT_EQ(got.second, i + 1) << g.name;
        }
        EXPECT_EQ(a->read(FOP_KEY_EQUAL, &got, keyOf(31, g.keyLength)), 4272) << g.name;
        locks = 0;
        ASSERT_EQ(a->read(FOP_KEY_EQUAL, &got, keyOf(31 * 3, g.keyLength)), 0) << g.name;
        ASSERT_EQ(a->read(FOP_KEY_EQUAL, &got, keyOf(31 * 3 + 1, g.keyLength)), 4272) << g.name;
        if (g.version == 2) {
            EXPECT_EQ(locks, 0) << g.name;  // both inside one leaf of these trees
        }
        // Another open changes the file: the next read locks and sees it.
        ASSERT_EQ(b->insert(keyOf(31, g.keyLength), 500), 0) << g.name;
        ASSERT_EQ(b->remove(keyOf(30, g.keyLength), 11), 0) << g.name;
        ASSERT_EQ(a->read(FOP_KEY_EQUAL, &got, keyOf(31, g.keyLength)), 0) << g.name;
        EXPECT_EQ(got.second, 500) << g.name;
        EXPECT_GT(locks, 0) << g.name;
        ASSERT_EQ(a->read(FOP_KEY_GE, &got, keyOf(30, g.keyLength)), 0) << g.name;
        EXPECT_EQ(got.second, 500) << g.name;
        setOsCallHook(nullptr);
        // A holder of the update lock that has counted no change yet does
        // not hold the reads up; once a change is counted they wait for it.
        int64_t lock = shareLockBase() - 3;
        ASSERT_EQ(lockShareRegion(lock, 1, b->handle, 0, 1), 0);
        setPauseHook([](int64_t) {});
        EXPECT_EQ(a->read(FOP_KEY_EQUAL, &got, keyOf(33, g.keyLength)), 0) << g.name;
        std::vector<uint8_t> bytes = a->bytes();
        bool big = g.byteOrder == 1;
        std::vector<uint8_t> count(bytes.begin() + 260, bytes.begin() + 268);
        count[big ? 7 : 4] ^= 1;
        a->patch(260, count);
        EXPECT_EQ(a->read(FOP_KEY_EQUAL, &got, keyOf(33, g.keyLength)), 61) << g.name;
        setPauseHook(nullptr);
        unlockShareRegion(lock, 1, b->handle);
        EXPECT_EQ(a->read(FOP_KEY_EQUAL, &got, keyOf(33, g.keyLength)), 0) << g.name;
        EXPECT_EQ(got.second, 12) << g.name;
    }
}

TEST_F(BtreeTest, FailedWritesAndHeldLocksHaveTheirErrors) {
    // A full disk: version 2 answers 50, version 1 the write's own error.
    for (const Geometry& g : {kGeometries[0], kGeometries[3]}) {
        auto kf = make(g);
        Model model;
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(kf->insert(keyOf(i, g.keyLength), i + 1), 0);
            model.insert({keyOf(i, g.keyLength), i + 1});
        }
        setOsCallHook([](OsCall call, size_t*) { return call == OsCall::write ? ENOSPC : 0; });
        int rc = kf->insert(keyOf(5, g.keyLength), 100);  // into a leaf the tree holds in memory
        setOsCallHook(nullptr);
        if (g.version == 2) {
            EXPECT_EQ(rc, 50);
        } else {
            EXPECT_NE(rc, 0);
            EXPECT_NE(rc, 50);
        }
        // The entry that was not written is not found either: the kept
        // images hold what the file holds.
        expectContents(*kf, model, "after a failed write");
        ASSERT_EQ(kf->insert(keyOf(7, g.keyLength), 101), 0);
        model.insert({keyOf(7, g.keyLength), 101});
        expectContents(*kf, model, "after the next write");
    }
    // Another open holds the update lock: shared channels wait and give 61,
    // an exclusive channel does not lock, and opening the tree gives 4146.
    auto kf = make(kGeometries[3]);
    ASSERT_EQ(kf->insert(keyOf(1, 10), 1), 0);
    int other = qdOpenFile(("C:\\k" + std::to_string(counter) + ".key").c_str(), nullptr, 2, 0);
    ASSERT_GT(other, 0);
    int64_t lock = shareLockBase() - 3;
    ASSERT_EQ(lockShareRegion(lock, 1, other, 0, 1), 0);
    setPauseHook([](int64_t) {});  // no real waiting for the lock
    std::pair<Key, int32_t> got;
    EXPECT_EQ(kf->read(FOP_KEY_LAST, &got), 0);
    kf->channel.shareMode = SHAREMODE_INSHR;
    EXPECT_EQ(kf->read(FOP_KEY_LAST, &got), 61);
    kf->channel.shareMode = SHAREMODE_OUTSHR;
    EXPECT_EQ(kf->insert(keyOf(2, 10), 2), 61);
    EXPECT_EQ(kf->remove(keyOf(1, 10), 1), 61);
    kf->reopen();
    EXPECT_EQ(openBtree(&kf->file, kf->handle), 4146);
    setPauseHook(nullptr);
    unlockShareRegion(lock, 1, other);
    qdCloseFile(other);
    EXPECT_EQ(kf->insert(keyOf(2, 10), 2), 0);
    expectContents(*kf, Model{{keyOf(1, 10), 1}, {keyOf(2, 10), 2}}, "after the lock");
}

// ---- the BTREE_VERIFY list ----------------------------------------------------------------------

TEST_F(BtreeTest, TheVerifyListHoldsExpandedNamesAndFlagsOpenChannels) {
    g_fileSettings.btreeVerifyNames.clear();
    g_fileSettings.btreeVerifyExpanded.clear();
    char expanded[LM_MAX_PATH];
    ASSERT_EQ(expandFileName("C:\\orders.dat", expanded, sizeof expanded), 0);
    DataFile data;
    std::snprintf(data.name, sizeof data.name, "%s", expanded);
    UFCB console, channel, unrelated;
    DataFile other;
    console.next = &channel;
    channel.next = &unrelated;
    channel.dataFile = &data;
    unrelated.dataFile = &other;
    ScreenChain chain;
    chain.console = &console;
    ScreenChain* saved = g_firstScreenChain;
    g_firstScreenChain = &chain;

    EXPECT_EQ(addBtreeVerifyFile("C:\\orders.dat"), 0);
    EXPECT_TRUE(isBtreeVerifyFile(expanded));
    EXPECT_EQ(channel.verify, 1);
    EXPECT_EQ(unrelated.verify, 0);
    EXPECT_EQ(addBtreeVerifyFile("C:\\orders.dat"), 1);  // listed already
    EXPECT_EQ(removeBtreeVerifyFile("C:\\orders.dat"), 0);
    EXPECT_EQ(channel.verify, 0);
    EXPECT_FALSE(isBtreeVerifyFile(expanded));
    EXPECT_EQ(removeBtreeVerifyFile("C:\\orders.dat"), 1);
    for (int i = 0; i < BTREE_VERIFY_LIMIT; ++i)
        ASSERT_EQ(addBtreeVerifyFile(("C:\\f" + std::to_string(i) + ".dat").c_str()), 0);
    EXPECT_EQ(addBtreeVerifyFile("C:\\one-more.dat"), 1);
    remapBtreeVerifyFiles();
    EXPECT_EQ(g_fileSettings.btreeVerifyExpanded.size(), size_t(BTREE_VERIFY_LIMIT));
    g_firstScreenChain = saved;
    g_fileSettings.btreeVerifyNames.clear();
    g_fileSettings.btreeVerifyExpanded.clear();
}

}  // namespace
