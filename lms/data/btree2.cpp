// The B-tree engine of key files: node images of both versions, search,
// stepping, keyed reads, insert with splits, delete with merges, the
// one-pass build and verification. The version-2 rules (1024-byte nodes,
// fixed root at node 1, half splits) and the version-1 rules (nodes of the
// key file's record length, a root that moves, seven-eighths builds) differ
// only at the marked decision points.
#include "btree.h"

#include "bytes.h"
#include "common.h"
#include "file.h"
#include "file_os.h"
#include "hugeblock.h"
#include "qdfile.h"
#include "qdserver.h"
#include "share.h"
#include "testhooks.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#ifdef LM_TEST_HOOKS
int (*g_btreeRecordReadHook)(UFCB* channel) = nullptr;
#endif

namespace btree_engine {
namespace {

// Header record at offset 256 (integers in the file's byte order):
//   0    int32       firstRec: node number of the root
//   4    2 x int32   change count of a shared file, high word first (below)
//   12   58 x int32  reserved, zero
//   244  int16       keyWidth (v1: key bytes; v2: key bytes + 4)
//   246  int16       v1: node base 512 - nodeSize; v2: zero
//   248  int16       maxBranchKeys (v1: the one capacity of every node)
//   250  int16       v1: nodeSize; v2: maxKeys
//   252  byte        version
//   253  3 bytes     zero
constexpr int HR_FIRST_REC = 0;
constexpr int HR_CHANGE_COUNT = 4;
constexpr int CHANGE_COUNT_SIZE = 8;
constexpr int HR_KEY_WIDTH = 244;
constexpr int HR_NODE_BASE = 246;
constexpr int HR_MAX_BRANCH = 248;
constexpr int HR_LAST_WORD = 250;
constexpr int HR_VERSION = 252;
constexpr int HEADER_RECORD_SIZE = 256;

// Version-2 node (1024 bytes; cap = maxKeys in a leaf, maxBranchKeys in a
// branch):
//   0                     int16             updateCount
//   2                     int16             nbrKeys
//   4                     int16             leafFlag: 1 leaf, 0 branch
//   6                     int16             zero
//   8                     cap x int32       recNo[i]
//   8 + 4 cap             cap x keyWidth    entries
//   1020 - 4 maxBranch    (maxBranch+1) x int32  child[i], always little-endian
// Version-1 node (nodeSize bytes; cap = (nodeSize - 8) / (keyWidth + 4)):
//   0                     int16             updateCount
//   2                     int16             nbrKeys
//   4                     int32             child[0]; 0 marks a leaf
//   8                     cap x int32       leaf: recNo[i]; branch: child[i + 1]
//   8 + 4 cap             cap x keyWidth    entries (key bytes only)

constexpr int LOCK_CALLER_V1 = 10902;
constexpr int LOCK_CALLER_V2 = 1001;
constexpr int LOCK_WAIT = 15;
constexpr int CACHE_BYTES = 16 * 1024 * 1024;  // node images kept at most per key file
// A search through the kept images that leaves the work to the general way.
constexpr int GENERAL_WAY = -1;

// Words of a node image in the file's byte order (big: big-endian), to and
// from the integers of a node: one copy when the order is the machine's.
void loadWords(const uint8_t* p, int32_t* values, int count, bool big) {
    if (count <= 0) return;
    if (big == (std::endian::native == std::endian::big)) {
        std::memcpy(values, p, sizeof(int32_t) * size_t(count));
        return;
    }
    for (int i = 0; i < count; ++i) values[i] = int32_t(readOrdered32(p + 4 * i, big));
}
void storeWords(uint8_t* p, const int32_t* values, int count, bool big) {
    if (count <= 0) return;
    if (big == (std::endian::native == std::endian::big)) {
        std::memcpy(p, values, sizeof(int32_t) * size_t(count));
        return;
    }
    for (int i = 0; i < count; ++i) writeOrdered32(p + 4 * i, uint32_t(values[i]), big);
}

// One node in memory: entries, record numbers and children decoded from the
// image. It has room for one entry beyond the capacity, so that an insert
// can take place before the node is split.
struct Node {
    int32_t number = 0;
    // The cache stamp of the image this node was decoded from or written
    // to, 0 when it may differ from every kept image (see Tree::readNode).
    // The changing members below set it to 0.
    uint64_t stamp = 0;
    int16_t updateCount = 0;
    int n = 0;
    bool leaf = true;
    int ew = 0;  // bytes per entry
    std::vector<int32_t> rec;
    std::vector<int32_t> child;
    std::vector<uint8_t> keys;

    void setUp(int slots, int entryWidth) {
        ew = entryWidth;
        rec.assign(size_t(slots), 0);
        child.assign(size_t(slots) + 1, 0);
        keys.assign(size_t(slots) * size_t(entryWidth), 0);
    }
    void clear(bool isLeaf) {
        stamp = 0;
        n = 0;
        leaf = isLeaf;
        child[0] = 0;
    }
    uint8_t* entry(int i) { return keys.data() + size_t(i) * size_t(ew); }
    const uint8_t* entry(int i) const { return keys.data() + size_t(i) * size_t(ew); }
    // Inserts entry i; in a branch the new child goes right of it.
    void insertAt(int i, const uint8_t* e, int32_t r, int32_t rightChild) {
        stamp = 0;
        std::memmove(entry(i + 1), entry(i), size_t(n - i) * size_t(ew));
        std::memmove(&rec[size_t(i) + 1], &rec[size_t(i)], sizeof(int32_t) * size_t(n - i));
        std::memcpy(entry(i), e, size_t(ew));
        rec[size_t(i)] = r;
        if (!leaf) {
            std::memmove(&child[size_t(i) + 2], &child[size_t(i) + 1], sizeof(int32_t) * size_t(n - i));
            child[size_t(i) + 1] = rightChild;
        }
        ++n;
    }
    // Removes entry i; in a branch also the child right of it.
    void removeAt(int i) {
        stamp = 0;
        std::memmove(entry(i), entry(i + 1), size_t(n - i - 1) * size_t(ew));
        std::memmove(&rec[size_t(i)], &rec[size_t(i) + 1], sizeof(int32_t) * size_t(n - i - 1));
        if (!leaf) std::memmove(&child[size_t(i) + 1], &child[size_t(i) + 2], sizeof(int32_t) * size_t(n - i - 1));
        --n;
    }
    // Appends count entries of src from index from (branches: with the
    // children right of them).
    void appendFrom(const Node& src, int from, int count) {
        stamp = 0;
        std::memcpy(entry(n), src.entry(from), size_t(count) * size_t(ew));
        std::memcpy(&rec[size_t(n)], &src.rec[size_t(from)], sizeof(int32_t) * size_t(count));
        if (!leaf) std::memcpy(&child[size_t(n) + 1], &src.child[size_t(from) + 1], sizeof(int32_t) * size_t(count));
        n += count;
    }
};

// A search argument: key bytes over len bytes, then the record number.
struct SearchKey {
    const uint8_t* key;
    int len;
    int32_t rec;
};

// The first eight bytes of a search key as one big-endian word (the key's
// bytes at the top, zeros below when it is shorter), with the mask of its
// bytes: a search compares them with an entry's first eight bytes in one
// comparison of words, and the rest (rest bytes after them) only when they
// are equal.
struct KeyWord {
    uint64_t word = 0;
    uint64_t mask = 0;
    int rest = 0;
    explicit KeyWord(const SearchKey& k) {
        int head = std::min(k.len, 8);
        uint8_t bytes[8] = {};
        if (head > 0) std::memcpy(bytes, k.key, size_t(head));
        word = loadBig(bytes);
        mask = head == 0 ? 0 : ~uint64_t(0) << (8 * (8 - head));
        rest = k.len - head;
    }
    static uint64_t loadBig(const uint8_t* p) {
        uint64_t x;
        std::memcpy(&x, p, 8);
        if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
        return x;
    }
};

// A leaf entry and the way to it from the root, as a channel remembers it.
struct Place {
    int level = -1;  // the leaf's level
    int32_t number[BTREE_MAX_LEVELS];
    int index[BTREE_MAX_LEVELS];
    int16_t updateCount[BTREE_MAX_LEVELS];
    uint8_t key[MAX_KEY_WIDTH];
    int32_t rec = 0;
};

// A slot of the node cache: the node number it holds (0 none) and the
// stamp of its image (new whenever the image is stored), the image right
// after them, so that a look-up and the first bytes of the image share a
// cache line.
struct KeptNode {
    int32_t number;
    uint64_t stamp;
    uint8_t* image() { return reinterpret_cast<uint8_t*>(this) + sizeof(KeptNode); }
};
static_assert(sizeof(KeptNode) == 16);

// The slots of a node cache in one block of address space (HugeBlock), a
// power of two of them, direct-mapped by node number: a slot takes memory
// when it is first stored to. A block that cannot be had leaves the cache
// empty: every node is read from the file, as it always may be.
class KeptNodes {
public:
    bool empty() const { return block_.empty(); }
    // count slots (a power of two) for images of nodeSize bytes; false
    // when the block cannot be had.
    bool setUp(size_t count, int nodeSize) {
        // Eight bytes at least beyond each image (see KeyWord).
        stride_ = (sizeof(KeptNode) + size_t(nodeSize) + 8 + LINE - 1) / LINE * LINE;
        mask_ = count - 1;
        return block_.reserve(count * stride_);
    }
    KeptNode& slotOf(int32_t number) const {
        return *reinterpret_cast<KeptNode*>(block_.data() + (size_t(uint32_t(number)) & mask_) * stride_);
    }
    // An image is stored in the slot of node number by an operation of a
    // channel that holds the file alone (the images of a shared file are
    // read again after others' changes: they stay in small pages).
    void stored(int32_t number, bool alone) {
        if (alone) block_.usedAt((size_t(uint32_t(number)) & mask_) * stride_);
    }
    // Asks the processor for the slot of node number ahead of its use.
    void prefetch(int32_t number) const {
        if (block_.empty()) return;
        const uint8_t* p = block_.data() + (size_t(uint32_t(number)) & mask_) * stride_;
        // The stride is whole lines: four at a time, then the rest.
        size_t at = 0;
        for (; at + 4 * LINE <= stride_; at += 4 * LINE) {
            __builtin_prefetch(p + at);
            __builtin_prefetch(p + at + LINE);
            __builtin_prefetch(p + at + 2 * LINE);
            __builtin_prefetch(p + at + 3 * LINE);
        }
        for (; at < stride_; at += LINE) __builtin_prefetch(p + at);
    }

private:
    static constexpr size_t LINE = 64;
    HugeBlock block_;
    size_t mask_ = 0;
    size_t stride_ = 0;
};

struct Tree;
void freeTreeWork(DataFile* file);

struct Tree {
    int version = 0;
    DataFile* file = nullptr;
    int handle = 0;
    bool big = false;     // integers stored big-endian
    int nodeSize = 0;
    int keyLen = 0;       // key bytes compared
    int ew = 0;           // stored entry width
    int leafCap = 0;
    int branchCap = 0;
    int32_t firstRec = 1;
    std::vector<uint8_t> image;
    Node path[BTREE_MAX_LEVELS];
    int idx[BTREE_MAX_LEVELS] = {};
    int depth = -1;  // leaf level of path
    Node sibling, spare;
    std::vector<uint8_t> saved;  // entry copies
    // One-pass build.
    bool building = false;
    bool handedUp = false;
    int top = 0;
    std::vector<Node> levels;
    int32_t levelNo[BTREE_MAX_LEVELS] = {};
    bool levelUsed[BTREE_MAX_LEVELS] = {};
    std::vector<uint8_t> levelFirst[BTREE_MAX_LEVELS];
    int32_t levelFirstRec[BTREE_MAX_LEVELS] = {};
    int64_t visitsLeft = 0;  // verification
    bool useCache = false;
    KeptNodes kept;
    uint64_t lastStamp = 0;

    int slots() const { return std::max(leafCap, branchCap) + 2; }
    void setUpNode(Node& node) const { node.setUp(slots(), ew); }
    void setUpNodes() {
        // Eight bytes beyond the node: a search reads an entry's first eight
        // bytes as one word (KeyWord), the last entry's too.
        image.assign(size_t(nodeSize) + 8, 0);
        for (Node& node : path) setUpNode(node);
        setUpNode(sibling);
        // Sharing out two neighbours gathers both of them in spare.
        spare.setUp(2 * slots() + 1, ew);
        saved.assign(size_t(ew) * 4, 0);
    }
    int cap(const Node& node) const { return node.leaf ? leafCap : branchCap; }
    int64_t nodeOffset(int32_t number) const {
        return BTREE_NODES_OFFSET + int64_t(number - 1) * nodeSize;
    }

    // ---- node images -------------------------------------------------------

    int entryOffset(bool leaf) const { return version == 1 ? entryOffsetIn<1>(leaf) : entryOffsetIn<2>(leaf); }
    // The same for a version known when compiled.
    template <int V>
    int entryOffsetIn(bool leaf) const {
        if (V == 1) return 8 + 4 * leafCap;
        return 8 + 4 * (leaf ? leafCap : branchCap);
    }
    int childOffset() const { return 1020 - 4 * branchCap; }

    // Decodes a node image; false when it cannot be a node of this tree.
    bool decode(const uint8_t* p, Node& node) {
        node.updateCount = int16_t(readOrdered16(p, big));
        node.n = int16_t(readOrdered16(p + 2, big));
        if (version == 2) {
            int flag = int16_t(readOrdered16(p + 4, big));
            if (flag != 0 && flag != 1) return false;
            node.leaf = flag == 1;
        } else {
            node.child[0] = int32_t(readOrdered32(p + 4, big));
            node.leaf = node.child[0] == 0;
        }
        int c = cap(node);
        if (node.n < 0 || node.n > c) return false;
        int eo = entryOffset(node.leaf);
        std::memcpy(node.keys.data(), p + eo, size_t(node.n) * size_t(ew));
        if (version == 2) {
            loadWords(p + 8, node.rec.data(), node.n, big);
            // In a full node of a big-endian file the converted word after
            // the last slot is the start of entry 0, stored reversed.
            if (big && node.n == c && node.n > 0) std::reverse(node.entry(0), node.entry(0) + 4);
            if (!node.leaf) loadWords(p + childOffset(), node.child.data(), node.n + 1, false);
        } else {
            loadWords(p + 8, node.leaf ? node.rec.data() : node.child.data() + 1, node.n, big);
        }
        return true;
    }

    void encode(const Node& node) {
        uint8_t* p = image.data();
        std::memset(p, 0, size_t(nodeSize));
        writeOrdered16(p, node.updateCount, big);
        writeOrdered16(p + 2, node.n, big);
        int eo = entryOffset(node.leaf);
        std::memcpy(p + eo, node.entry(0), size_t(node.n) * size_t(ew));
        if (version == 2) {
            writeOrdered16(p + 4, node.leaf ? 1 : 0, big);
            storeWords(p + 8, node.rec.data(), node.n, big);
            if (big && node.n == cap(node) && node.n > 0) std::reverse(p + eo, p + eo + 4);
            if (!node.leaf) storeWords(p + childOffset(), node.child.data(), node.n + 1, false);
        } else {
            writeOrdered32(p + 4, node.leaf ? 0 : node.child[0], big);
            storeWords(p + 8, node.leaf ? node.rec.data() : node.child.data() + 1, node.n, big);
        }
    }

    // ---- file access -------------------------------------------------------

    bool transfer(int64_t offset, void* data, int count, bool writing) {
        int done = writing ? qdWriteFileAt(handle, offset, data, count) : qdReadFileAt(handle, offset, data, count);
        file->position = done == count ? offset + count : -1;
        return done == count;
    }

    // ---- node cache --------------------------------------------------------
    // The images of the nodes read or written are kept, direct-mapped by
    // node number, so that a search of a tree in memory goes to the kernel
    // for no node at all. Every write of this process goes through
    // writeNode, which writes the image to the file first and keeps the
    // cached copy current (a failed write drops it), so the cache never
    // holds what this process wrote and the file does not.
    //
    // Writes of other runtimes are seen through the change count. A channel
    // that no other process can write behind (NOSHR; INSHRI in version 1)
    // works without the key file's update lock and trusts the images. Every
    // other operation runs under the update lock, reads the change count
    // there and keeps the images only while the count is the one they were
    // read under; its first change counts one up in the file before any node
    // is written. A runtime killed in the middle of a change has therefore
    // counted it already, and the others read the nodes again. A read by key
    // that finds the count where this runtime left it needs no lock at all
    // when the kept images answer it (trustUnchanged, readByImages).

    // The change count: the two reserved words at HR_CHANGE_COUNT of the
    // header record (zero in files that never counted). A tree created here
    // starts at a random count, so that a file emptied and filled again
    // does not come back to a count that an old image was read under.
    uint64_t changeCount = 0;   // the file's count as last read or written
    bool countPending = false;  // this operation counts its first change
    bool lastLocked = false;    // the last operation ran under the update lock

    // Stamps only grow: dropping every image is a new lowest valid stamp.
    uint64_t firstValidStamp = 1;
    void clearCache() { firstValidStamp = lastStamp + 1; }
    bool holds(const KeptNode& slot, int32_t number) const { return slot.number == number && slot.stamp >= firstValidStamp; }
    bool cacheSetUp = false;

    // Starts an operation: locked tells whether it runs under the update
    // lock (validateCache then decides about the images once the lock is
    // held); an unlocked one after locked ones drops the images, which
    // others may have changed before this process had the file alone.
    void startOperation(bool locked) {
        if (!cacheSetUp) {
            cacheSetUp = true;
            kept.setUp(std::bit_floor(size_t(std::clamp(CACHE_BYTES / nodeSize, 16, 65536))), nodeSize);
        }
        if (!locked && lastLocked) clearCache();
        lastLocked = locked;
        useCache = !locked;
        countPending = false;
    }
    // Under the update lock, with the count the file holds now.
    void validateCache(uint64_t count) {
        if (count != changeCount) clearCache();
        changeCount = count;
        useCache = true;
        countPending = true;
    }
    // A read without the update lock, with the count the file holds now:
    // when no runtime has counted a change since this one last had the
    // lock (or changed the file itself), every kept image is what the file
    // holds, as under the lock. A change counts before it writes a node, so
    // the images serve a read that takes nothing else from the tree's file
    // (see findInImages). False when the count moved.
    bool trustUnchanged(uint64_t count) {
        if (count != changeCount) return false;
        useCache = true;
        countPending = false;
        return true;
    }
    // An operation that reads every node from the file (verification).
    void bypassCache() {
        clearCache();
        useCache = false;
        countPending = false;
        lastLocked = true;  // the next unlocked operation starts empty too
    }

    static void encodeCount(uint8_t* p, uint64_t count, bool big) {
        writeOrdered32(p, uint32_t(count >> 32), big);
        writeOrdered32(p + 4, uint32_t(count), big);
    }
    static uint64_t decodeCount(const uint8_t* p, bool big) {
        return (uint64_t(readOrdered32(p, big)) << 32) | readOrdered32(p + 4, big);
    }
    int readChangeCount(uint64_t* count) {
        uint8_t bytes[CHANGE_COUNT_SIZE];
        if (!transfer(BTREE_HEADER_RECORD_OFFSET + HR_CHANGE_COUNT, bytes, CHANGE_COUNT_SIZE, false)) return 4124;
        *count = decodeCount(bytes, big);
        return 0;
    }
    // Before the first write of a locked operation: the file's count goes
    // one up. A failed write leaves the images to be read again.
    int countChange() {
        if (!countPending) return 0;
        uint8_t bytes[CHANGE_COUNT_SIZE];
        encodeCount(bytes, changeCount + 1, big);
        if (!transfer(BTREE_HEADER_RECORD_OFFSET + HR_CHANGE_COUNT, bytes, CHANGE_COUNT_SIZE, true)) {
            clearCache();
            return writeError();
        }
        ++changeCount;
        countPending = false;
        return 0;
    }
    static uint64_t freshCount() {
        uint64_t count = 0;
        if (getrandom(&count, sizeof count, GRND_NONBLOCK) != ssize_t(sizeof count)) {
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            count = (uint64_t(now.tv_sec) << 30) ^ uint64_t(now.tv_nsec) ^ (uint64_t(getpid()) << 40);
        }
        return count;
    }

    KeptNode& slotOf(int32_t number) { return kept.slotOf(number); }
    void keepImage(int32_t number) { keepImage(number, image.data()); }
    void keepImage(int32_t number, const uint8_t* bytes) {
        if (kept.empty()) return;
        KeptNode& slot = slotOf(number);
        if (!holds(slot, number) && !useCache) return;
        kept.stored(number, !lastLocked);  // before the slot's page is touched (huge pages)
        if (slot.image() != bytes) std::memcpy(slot.image(), bytes, size_t(nodeSize));
        slot.number = number;
        slot.stamp = ++lastStamp;
    }

    // A change works on the nodes in memory before it writes them. Each
    // node it changes loses its stamp and takes the stamp of the image
    // when it is written; a change that fails halfway may leave nodes
    // changed in memory that no image holds, so none counts as a copy then.
    void forgetStamps() {
        for (Node& node : path) node.stamp = 0;
        sibling.stamp = spare.stamp = 0;
        for (Node& node : levels) node.stamp = 0;
    }

    // Reads node number into node: from the kept image when there is one,
    // else from the file. A node that was decoded from the kept image as it
    // still is, or written to it, and not changed since (same stamp) is not
    // decoded again.
    int readNode(int32_t number, Node& node) {
        if (number < 1) return 4123;
        KeptNode* slot = useCache && !kept.empty() ? &slotOf(number) : nullptr;
        bool hit = slot != nullptr && holds(*slot, number);
        if (hit && node.number == number && node.stamp == slot->stamp) return 0;
        node.stamp = 0;
        if (!hit && !transfer(nodeOffset(number), image.data(), nodeSize, false)) return 4123;
        if (!decode(hit ? slot->image() : image.data(), node)) {
            if (hit) slot->number = 0;
            return 4123;
        }
        if (!hit) keepImage(number);
        node.number = number;
        if (slot != nullptr && holds(*slot, number)) node.stamp = slot->stamp;
        return 0;
    }

    int writeError() const {
        if (version == 2) return 50;
        int error = getLmError();
        return error != 0 ? error : 50;
    }

    int writeNode(Node& node) {
        node.stamp = 0;
        if (int rc = countChange()) return rc;
        ++node.updateCount;
        encode(node);
        if (!transfer(nodeOffset(node.number), image.data(), nodeSize, true)) {
            if (!kept.empty()) slotOf(node.number).number = 0;
            return writeError();
        }
        keepImage(node.number);
        // The node is what the image holds now.
        if (useCache && !kept.empty() && holds(slotOf(node.number), node.number)) node.stamp = slotOf(node.number).stamp;
        return 0;
    }

    // Appends a node at the end of the file; its number goes to node.number.
    int appendNode(Node& node) {
        // A file held alone grows only by this process: its size is known.
        int64_t size = qdKeptFileSize(handle);
        if (size < BTREE_NODES_OFFSET || (size - BTREE_NODES_OFFSET) % nodeSize != 0) return 4123;
        int64_t number = (size - BTREE_NODES_OFFSET) / nodeSize + 1;
        if (number > INT32_MAX) return 4123;
        node.number = int32_t(number);
        if (version == 1) file->recordCount = int32_t(number);
        return writeNode(node);
    }

    void encodeHeaderRecord(uint8_t* p) const {
        std::memset(p, 0, HEADER_RECORD_SIZE);
        writeOrdered32(p + HR_FIRST_REC, firstRec, big);
        encodeCount(p + HR_CHANGE_COUNT, changeCount, big);
        writeOrdered16(p + HR_KEY_WIDTH, version == 2 ? ew : keyLen, big);
        writeOrdered16(p + HR_NODE_BASE, version == 2 ? 0 : BTREE_NODES_OFFSET - nodeSize, big);
        writeOrdered16(p + HR_MAX_BRANCH, branchCap, big);
        writeOrdered16(p + HR_LAST_WORD, version == 2 ? leafCap : nodeSize, big);
        p[HR_VERSION] = uint8_t(version);
    }

    // Writes the header record; the change it makes is counted in it.
    int writeHeaderRecord() {
        uint8_t record[HEADER_RECORD_SIZE];
        uint64_t keep = changeCount;
        if (countPending) ++changeCount;
        encodeHeaderRecord(record);
        if (!transfer(BTREE_HEADER_RECORD_OFFSET, record, HEADER_RECORD_SIZE, true)) {
            changeCount = keep;
            clearCache();
            return writeError();
        }
        countPending = false;
        return 0;
    }

    // Reads and checks the header record against this tree's geometry;
    // *count receives the change count it holds.
    int readHeaderRecord(uint64_t* count) {
        uint8_t record[HEADER_RECORD_SIZE];
        if (!transfer(BTREE_HEADER_RECORD_OFFSET, record, HEADER_RECORD_SIZE, false)) return 4124;
        *count = decodeCount(record + HR_CHANGE_COUNT, big);
        uint8_t expected[HEADER_RECORD_SIZE];
        int32_t root = int32_t(readOrdered32(record + HR_FIRST_REC, big));
        // Only the root may differ from what the geometry gives (version 1).
        int32_t keep = firstRec;
        firstRec = root;
        encodeHeaderRecord(expected);
        if (std::memcmp(record + HR_KEY_WIDTH, expected + HR_KEY_WIDTH, 9) != 0 || root < 1 ||
            (version == 2 && root != 1)) {
            firstRec = keep;
            return 4124;
        }
        return 0;
    }

    // ---- comparisons -------------------------------------------------------

    // Unsigned byte order, eight bytes at a time as big-endian words: keys
    // are short, and a call of memcmp costs more than the comparison.
    static int compareBytes(const uint8_t* a, const uint8_t* b, int len) {
        int i = 0;
        for (; i + 8 <= len; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) {
                if constexpr (std::endian::native == std::endian::little) {
                    x = __builtin_bswap64(x);
                    y = __builtin_bswap64(y);
                }
                return x < y ? -1 : 1;
            }
        }
        for (; i < len; ++i)
            if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        return 0;
    }
    static int compareRec(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

    // The record number that goes with separator i of a branch: version 2
    // stores it, version 1 takes the first entry of the leftmost leaf under
    // child i + 1.
    int separatorRec(const Node& branch, int i, int32_t* rec) {
        if (version == 2) {
            *rec = branch.rec[size_t(i)];
            return 0;
        }
        int32_t number = branch.child[size_t(i) + 1];
        for (int level = 0; level < BTREE_MAX_LEVELS; ++level) {
            int rc = readNode(number, spare);
            if (rc != 0) return rc;
            if (spare.leaf) {
                if (spare.n == 0) return 4123;
                *rec = spare.rec[0];
                return 0;
            }
            number = spare.child[0];
        }
        return 4123;
    }

    // Search key against entry i of a node: -1, 0, 1 (or an error + 2 << 8
    // through *error).
    int compareAt(const SearchKey& k, const Node& node, int i, int* error) {
        int c = compareBytes(k.key, node.entry(i), k.len);
        if (c != 0) return c;
        int32_t rec = 0;
        if (node.leaf) rec = node.rec[size_t(i)];
        else if ((*error = separatorRec(node, i, &rec)) != 0) return 0;
        return compareRec(k.rec, rec);
    }

    // Descends from the root to the leaf where the search key belongs;
    // idx[depth] is the first leaf entry at or after it (may be n).
    int descend(const SearchKey& k) {
        int32_t number = firstRec;
        for (int level = 0;; ++level) {
            if (level >= BTREE_MAX_LEVELS) return 4123;
            Node& node = path[level];
            int rc = readNode(number, node);
            if (rc != 0) return rc;
            int lo = 0, hi = node.n;
            while (lo < hi) {
                int mid = lo + (hi - lo) / 2;
                int error = 0;
                int c = compareAt(k, node, mid, &error);
                if (error != 0) return error;
                // A branch sends an equal key right: it is the first entry there.
                if (c < 0 || (c == 0 && node.leaf)) hi = mid;
                else lo = mid + 1;
            }
            idx[level] = lo;
            if (node.leaf) {
                depth = level;
                return 0;
            }
            number = node.child[size_t(lo)];
        }
    }

    // ---- searches on the kept images ---------------------------------------
    // A read by key searches the node images as they
    // are, without decoding them into path: a search looks at the few
    // entries of each node that its halving touches instead of copying every
    // node on the way. It goes the way descend goes (a first entry at or
    // after the key beyond the end of its leaf is the first of the next
    // leaf, as settleForward finds it), and gives up (false) wherever that
    // way takes more: an empty tree or leaf, the end of the tree, a
    // version-1 separator equal to the key of an entry (its record number is
    // in a leaf below), an image that is no node (the general way reports
    // it), a full version-2 node of a big-endian file (entry 0 is stored
    // turned there), a node that is not kept when mayRead is false.

    // The image of node number: the kept one, else read from the file (and
    // kept when the cache takes it). Null when the general way must read it.
    [[gnu::always_inline]] const uint8_t* imageOf(int32_t number, bool mayRead) {
        if (number < 1 || !useCache || kept.empty()) return nullptr;
        KeptNode& slot = slotOf(number);
        if (holds(slot, number)) [[likely]] return slot.image();
        return readImage(number, mayRead);
    }
    // imageOf for a node that is not kept.
    [[gnu::noinline]] const uint8_t* readImage(int32_t number, bool mayRead) {
        KeptNode& slot = slotOf(number);
        if (!mayRead || !transfer(nodeOffset(number), image.data(), nodeSize, false)) return nullptr;
        keepImage(number);
        return holds(slot, number) ? slot.image() : image.data();
    }

    // The kind and entry count of node image p; false when it cannot be a
    // node the images answer for (see above).
    template <int V, bool Big>
    bool nodeHeader(const uint8_t* p, bool* leaf, int* count) const {
        int n = int16_t(readOrdered16(p + 2, Big));
        // Version 2 flags a leaf; version 1 has no first child there.
        int flag = V == 2 ? int16_t(readOrdered16(p + 4, Big)) : readOrdered32(p + 4, Big) == 0 ? 1 : 0;
        *leaf = flag == 1;
        *count = n;
        int c = *leaf ? leafCap : branchCap;
        return (flag == 0 || flag == 1) && n >= 0 && n <= c && !(V == 2 && Big && n == c);
    }

    // Searches node image p for k as descend searches a node: *at is the
    // first entry at or after k (a branch: the child to go on to). False
    // when the image cannot answer (see above). V is the tree's version and
    // Big its byte order, so that the layout costs no tests on the way.
    template <int V, bool Big>
    bool searchImage(const uint8_t* p, const SearchKey& k, const KeyWord& kw, bool* isLeaf, int* count, int* at) const {
        bool leaf = false;
        int n = 0;
        if (!nodeHeader<V, Big>(p, &leaf, &n)) return false;
        const uint8_t* entries = p + entryOffsetIn<V>(leaf);
        const uint8_t* words = p + 8;  // record numbers (version 1 branch: children 1..n)
        const size_t width = size_t(ew);
        // The halving keeps [lo, lo + len) as the entries still in question;
        // its steps are choices of values, not jumps, but for an entry whose
        // first eight bytes equal the key's.
        int lo = 0, len = n;
        while (len > 0) {
            int half = len / 2;
            int mid = lo + half;
            const uint8_t* e = entries + size_t(mid) * width;
            uint64_t w = KeyWord::loadBig(e) & kw.mask;
            bool after;  // the key orders after entry mid (a leaf: strictly)
            if (w != kw.word) [[likely]] {
                after = w < kw.word;
            } else {
                int order = kw.rest > 0 ? compareBytes(k.key + 8, e + 8, kw.rest) : 0;
                if (order == 0 && V == 1 && !leaf) {
                    // A version-1 separator takes its record number from a
                    // leaf below it: the general way looks it up, but for a
                    // search by key bytes alone (record number 0), which
                    // orders before it as before every entry with those bytes.
                    if (k.rec != 0) return false;
                    order = -1;
                }
                if (order == 0) order = compareRec(k.rec, int32_t(readOrdered32(words + 4 * mid, Big)));
                // A branch sends an equal key right: it is the first entry there.
                after = order > 0 || (order == 0 && !leaf);
            }
            lo = after ? mid + 1 : lo;
            len = after ? len - half - 1 : half;
        }
        *isLeaf = leaf;
        *count = n;
        *at = lo;
        return true;
    }
    // Child i of branch image p.
    template <int V, bool Big>
    int32_t childInImage(const uint8_t* p, int i) const {
        if (V == 2) return int32_t(readOrdered32(p + childOffset() + 4 * i, false));
        return int32_t(readOrdered32(i == 0 ? p + 4 : p + 8 + 4 * (i - 1), Big));
    }

    // Goes from the root to the leaf where k belongs through the images:
    // the way goes to place (numbers, indexes, update counts), the leaf's
    // image and entry count come back. Null when the images cannot answer.
    const uint8_t* leafInImages(const SearchKey& k, bool mayRead, Place& place, int* n) {
        if (!useCache || kept.empty()) return nullptr;
        if (version == 2) return big ? walkImages<2, true>(k, mayRead, place, n) : walkImages<2, false>(k, mayRead, place, n);
        return big ? walkImages<1, true>(k, mayRead, place, n) : walkImages<1, false>(k, mayRead, place, n);
    }
    template <int V, bool Big>
    const uint8_t* walkImages(const SearchKey& k, bool mayRead, Place& place, int* n) {
        int32_t number = firstRec;
        const KeyWord kw(k);
        for (int level = 0; level < BTREE_MAX_LEVELS; ++level) {
            const uint8_t* p = imageOf(number, mayRead);
            bool leaf = false;
            int at = 0;
            if (p == nullptr || !searchImage<V, Big>(p, k, kw, &leaf, n, &at)) return nullptr;
            place.number[level] = number;
            place.index[level] = at;
            place.updateCount[level] = int16_t(readOrdered16(p, Big));
            if (leaf) {
                place.level = level;
                return p;
            }
            number = childInImage<V, Big>(p, at);
            // The lines of the next image come in together, not one
            // after another as the halving asks for them.
            kept.prefetch(number);
        }
        return nullptr;
    }

    // From a way that ends past the last entry of its leaf to the first
    // entry of the next leaf, as settleForward steps: up to the lowest
    // branch with a child right of the way, then down the first children
    // to a leaf of the same level. Null when the images cannot go there (a
    // node that cannot be had, the end of the tree, an empty leaf: the
    // general way answers).
    const uint8_t* nextLeafInImages(Place& place, bool mayRead, int* n) {
        if (version == 2) return big ? stepImages<2, true>(place, mayRead, n) : stepImages<2, false>(place, mayRead, n);
        return big ? stepImages<1, true>(place, mayRead, n) : stepImages<1, false>(place, mayRead, n);
    }
    template <int V, bool Big>
    const uint8_t* stepImages(Place& place, bool mayRead, int* n) {
        int level = place.level - 1;
        const uint8_t* p = nullptr;
        for (; level >= 0; --level) {
            p = imageOf(place.number[level], mayRead);
            bool leaf = true;
            int count = 0;
            if (p == nullptr || !nodeHeader<V, Big>(p, &leaf, &count) || leaf) return nullptr;
            if (place.index[level] < count) break;
        }
        if (level < 0) return nullptr;
        int32_t number = childInImage<V, Big>(p, ++place.index[level]);
        for (++level; level <= place.level; ++level) {
            p = imageOf(number, mayRead);
            bool leaf = false;
            int count = 0;
            if (p == nullptr || !nodeHeader<V, Big>(p, &leaf, &count) || leaf != (level == place.level)) return nullptr;
            place.number[level] = number;
            place.index[level] = 0;
            place.updateCount[level] = int16_t(readOrdered16(p, Big));
            if (leaf) {
                if (count == 0) return nullptr;
                *n = count;
                return p;
            }
            number = childInImage<V, Big>(p, 0);
        }
        return nullptr;
    }

    // The first leaf entry at or after key (length bytes), with the way to it.
    bool findInImages(const uint8_t* key, int length, bool mayRead, Place& place) {
        int n = 0;
        const uint8_t* p = leafInImages(SearchKey{key, length, 0}, mayRead, place, &n);
        if (p == nullptr) return false;
        int at = place.index[place.level];
        if (at >= n) {
            // The entry is the first of the next leaf.
            if ((p = nextLeafInImages(place, mayRead, &n)) == nullptr) return false;
            at = 0;
        }
        std::memcpy(place.key, p + entryOffset(true) + size_t(at) * size_t(ew), size_t(keyLen));
        place.rec = int32_t(readOrdered32(p + 8 + 4 * at, big));
        return true;
    }

    // An insert into a leaf that has room for the entry, made in the leaf's
    // image as insertAt and encode would make it (the bytes past
    // the entries stay as they are; encode leaves them zero), without
    // decoding the leaf or the branches above it. The image is written as
    // writeNode writes it. GENERAL_WAY when insert must do it: a full leaf
    // splits, and the split needs the branches decoded; a version-2
    // big-endian file stores entry 0 of a full node turned.
    int insertIntoImage(const SearchKey& k, const uint8_t* entry, int32_t rec) {
        if (version == 2 && big) return GENERAL_WAY;
        Place place;
        int n = 0;
        const uint8_t* p = leafInImages(k, true, place, &n);
        if (p == nullptr || n >= leafCap) return GENERAL_WAY;
        int level = place.level, at = place.index[level];
        int eo = entryOffset(true);
        const size_t width = size_t(ew);
        if (at < n && compareBytes(k.key, p + eo + size_t(at) * width, keyLen) == 0 &&
            int32_t(readOrdered32(p + 8 + 4 * at, big)) == rec)
            return 0;  // stored once
        if (int rc = countChange()) return rc;
        // The entry goes into the image where it is (the kept one, else the
        // one just read), which is then written; a failed write drops the
        // kept image, which no longer is what the file holds.
        uint8_t* q = const_cast<uint8_t*>(p);
        uint8_t* entries = q + eo;
        std::memmove(entries + size_t(at + 1) * width, entries + size_t(at) * width, size_t(n - at) * width);
        std::memcpy(entries + size_t(at) * width, entry, width);
        uint8_t* recs = q + 8;
        std::memmove(recs + 4 * (at + 1), recs + 4 * at, 4 * size_t(n - at));
        writeOrdered32(recs + 4 * at, uint32_t(rec), big);
        writeOrdered16(q + 2, uint16_t(n + 1), big);
        writeOrdered16(q, uint16_t(readOrdered16(q, big) + 1), big);
        int32_t number = place.number[level];
        if (!transfer(nodeOffset(number), q, nodeSize, true)) {
            slotOf(number).number = 0;
            return writeError();
        }
        keepImage(number, q);
        depth = level;
        std::copy(place.index, place.index + level + 1, idx);
        return 0;
    }

    // The place of the current entry of path.
    void placeOfPath(Place& place) const {
        place.level = depth;
        for (int level = 0; level <= depth; ++level) {
            place.number[level] = path[level].number;
            place.index[level] = idx[level];
            place.updateCount[level] = path[level].updateCount;
        }
        const Node& leaf = path[depth];
        std::memcpy(place.key, leaf.entry(idx[depth]), size_t(keyLen));
        place.rec = leaf.rec[size_t(idx[depth])];
    }

    bool matchesAt(const SearchKey& k, int level, int i) const {
        const Node& node = path[level];
        return i < node.n && compareBytes(k.key, node.entry(i), keyLen) == 0 && node.rec[size_t(i)] == k.rec;
    }

    // ---- stepping ----------------------------------------------------------

    // Goes down from path level `from` along the first or last children.
    int descendEdge(int from, bool first) {
        int32_t number = path[from].child[size_t(idx[from])];
        for (int level = from + 1;; ++level) {
            if (level >= BTREE_MAX_LEVELS) return 4123;
            Node& node = path[level];
            int rc = readNode(number, node);
            if (rc != 0) return rc;
            if (node.leaf) {
                idx[level] = first ? 0 : node.n - 1;
                depth = level;
                return 0;
            }
            idx[level] = first ? 0 : node.n;
            number = node.child[size_t(idx[level])];
        }
    }

    // From the root to the first or last entry; 4272 for an empty tree.
    int edge(bool first) {
        int rc = readNode(firstRec, path[0]);
        if (rc != 0) return rc;
        if (path[0].leaf) {
            depth = 0;
            idx[0] = first ? 0 : path[0].n - 1;
        } else {
            idx[0] = first ? 0 : path[0].n;
            rc = descendEdge(0, first);
            if (rc != 0) return rc;
        }
        if (path[depth].n == 0) return 4272;
        return 0;
    }

    // Makes the leaf position a real entry, moving right over ends of leaves;
    // `end` at the end of the tree.
    int settleForward(int end) {
        while (idx[depth] >= path[depth].n) {
            int level = depth - 1;
            while (level >= 0 && idx[level] >= path[level].n) --level;
            if (level < 0) return end;
            ++idx[level];
            int rc = descendEdge(level, true);
            if (rc != 0) return rc;
        }
        return 0;
    }

    int stepNext() {
        ++idx[depth];
        return settleForward(4270);
    }

    int stepPrior() {
        --idx[depth];
        while (idx[depth] < 0) {
            int level = depth - 1;
            while (level >= 0 && idx[level] == 0) --level;
            if (level < 0) return 4270;
            --idx[level];
            int rc = descendEdge(level, false);
            if (rc != 0) return rc;
        }
        return 0;
    }

    // ---- cursor ------------------------------------------------------------

    // Loads the channel's path; *same is false when any node on it changed.
    int loadCursor(const BtreeCursor& c, bool* same) {
        *same = false;
        if (c.bp_level < 0 || c.bp_level >= BTREE_MAX_LEVELS || c.bp_rec[0] != firstRec) return 0;
        for (int level = 0; level <= c.bp_level; ++level) {
            Node& node = path[level];
            int rc = readNode(c.bp_rec[level], node);
            if (rc != 0) return rc;
            int i = c.bp_keyIndex[level];
            if (node.updateCount != c.bp_updateCount[level] || node.leaf != (level == c.bp_level)) return 0;
            if (node.leaf ? (i < 0 || i >= node.n) : (i < 0 || i > node.n)) return 0;
            if (!node.leaf && node.child[size_t(i)] != c.bp_rec[level + 1]) return 0;
            idx[level] = i;
        }
        depth = c.bp_level;
        *same = true;
        return 0;
    }

    // ---- insert ------------------------------------------------------------

    // How many of the m + 1 entries of an overfull node stay left; c is
    // where the new entry went.
    int splitPoint(int m, int c) const {
        if (version == 1) return (m + 1) / 2;
        int h = m / 2;
        return c > h ? h : h + 1;
    }

    int insert(const uint8_t* entry, int32_t rec) {
        SearchKey k{entry, keyLen, rec};
        int rc = insertIntoImage(k, entry, rec);
        if (rc != GENERAL_WAY) return rc;
        if ((rc = descend(k)) != 0) return rc;
        int level = depth;
        int c = idx[level];
        if (matchesAt(k, level, c)) return 0;  // stored once
        path[level].insertAt(c, entry, rec, 0);
        uint8_t* sep = saved.data();
        const int leafLevel = level;
        for (;;) {
            Node& node = path[level];
            if (node.n <= cap(node)) {
                rc = writeNode(node);
                break;
            }
            int left = splitPoint(node.n - 1, c);
            Node& right = sibling;
            right.clear(node.leaf);
            int32_t sepRec;
            if (node.leaf) {
                right.appendFrom(node, left, node.n - left);
                std::memcpy(sep, right.entry(0), size_t(ew));
                sepRec = right.rec[0];
            } else {
                std::memcpy(sep, node.entry(left), size_t(ew));
                sepRec = node.rec[size_t(left)];
                right.child[0] = node.child[size_t(left) + 1];
                right.appendFrom(node, left + 1, node.n - left - 1);
            }
            node.n = left;
            if ((rc = appendNode(right)) != 0) return rc;
            if (level == 0) {
                rc = growRoot(node, sep, sepRec, right.number);
                break;
            }
            --level;
            c = idx[level];
            path[level].insertAt(c, sep, sepRec, right.number);
        }
        return rc != 0 ? rc : writeSplitHalves(level + 1, leafLevel);
    }

    // Crash order of a split: the new right half is appended and its parent
    // points to it before the node it came from is cut down to its left
    // half, so that a runtime killed in between leaves the moved entries in
    // both nodes (found through the parent's new separator), never in a node
    // that nothing points to. The left halves of levels first..last are
    // written here, from the top down, once the level above them is written.
    int writeSplitHalves(int first, int last) {
        for (int level = first; level <= last; ++level) {
            testCrashPoint("key-split");
            if (int rc = writeNode(path[level])) return rc;
        }
        return 0;
    }

    // The root split in two (left half in root, right half appended).
    int growRoot(Node& root, const uint8_t* sep, int32_t sepRec, int32_t rightNo) {
        if (depth + 1 >= BTREE_MAX_LEVELS) return 4123;
        int rc;
        Node& top = spare;
        top.clear(false);
        if (version == 1) {
            // The old root keeps its number; a new root is appended and
            // takes over before the old one is cut down to its left half.
            top.child[0] = root.number;
            top.insertAt(0, sep, 0, rightNo);
            if ((rc = appendNode(top)) != 0) return rc;
            firstRec = top.number;
            if ((rc = writeHeaderRecord()) != 0) return rc;
            testCrashPoint("key-split");
            return writeNode(root);
        }
        // The root stays node 1: its left half moves to a new node.
        int32_t rootNo = root.number;
        if ((rc = appendNode(root)) != 0) return rc;
        top.child[0] = root.number;
        top.insertAt(0, sep, sepRec, rightNo);
        top.number = rootNo;
        top.updateCount = root.updateCount;
        return writeNode(top);
    }

    // ---- delete ------------------------------------------------------------

    bool underflow(const Node& node) const {
        if (version == 1) return node.n <= (leafCap + 1) / 2;
        return node.leaf ? node.n < leafCap / 2 : node.n + 1 < branchCap / 2;
    }

    // How many entries the left of two neighbours keeps when they share.
    int shareKeep(const Node& left, const Node& right) const {
        int k = left.n + right.n;
        if (left.leaf) return version == 2 ? k - k / 2 : k / 2;
        if (version == 1) return (k + 1) / 2 - 1;
        return left.n < k - k / 2 ? k - k / 2 : k - k / 2 - 1;
    }

    // Replaces the separator that equals a removed first entry by the new
    // first entry of the leaf at `level`.
    int replaceSeparator(int level, const uint8_t* old, int32_t oldRec, const uint8_t* now, int32_t nowRec) {
        for (int l = level - 1; l >= 0; --l) {
            if (idx[l] == 0) continue;
            Node& node = path[l];
            int j = idx[l] - 1;
            bool equal = compareBytes(node.entry(j), old, keyLen) == 0 && (version == 1 || node.rec[size_t(j)] == oldRec);
            if (!equal) return version == 1 ? 9401 : 717;
            std::memcpy(node.entry(j), now, size_t(ew));
            node.rec[size_t(j)] = version == 1 ? 0 : nowRec;
            return writeNode(node);
        }
        return 0;
    }

    int remove(const uint8_t* entry, int32_t rec, bool strict) {
        SearchKey k{entry, keyLen, rec};
        int rc = descend(k);
        if (rc != 0) return rc;
        int level = depth;
        int i = idx[level];
        if (!matchesAt(k, level, i)) return strict ? 4272 : 0;
        Node& leaf = path[level];
        uint8_t* old = saved.data() + ew;
        std::memcpy(old, leaf.entry(i), size_t(ew));
        leaf.removeAt(i);
        bool firstGone = i == 0 && level > 0;
        if (firstGone && leaf.n > 0) {
            if ((rc = replaceSeparator(level, old, rec, leaf.entry(0), leaf.rec[0])) != 0) return rc;
            firstGone = false;
        }
        for (;;) {
            Node& node = path[level];
            if (level == 0) {
                if (version == 1 && !node.leaf && node.n == 0) {
                    // The tree shrinks: the only child becomes the root.
                    firstRec = node.child[0];
                    return writeHeaderRecord();
                }
                return writeNode(node);
            }
            if (!underflow(node)) return writeNode(node);
            Node& parent = path[level - 1];
            int p = idx[level - 1];
            if (parent.n == 0) return writeNode(node);
            // Version 2 pairs with the left neighbour unless the node is
            // child 0; version 1 with the right one unless it is the last.
            bool takeLeft = version == 2 ? p != 0 : p == parent.n;
            int sepIndex = takeLeft ? p - 1 : p;
            if ((rc = readNode(parent.child[size_t(takeLeft ? p - 1 : p + 1)], sibling)) != 0) return rc;
            if (sibling.leaf != node.leaf) return 4123;
            Node& left = takeLeft ? sibling : node;
            Node& right = takeLeft ? node : sibling;
            // Entries of both, with the separator between them at branch
            // levels; more than a node holds are shared out, else merged.
            int total = left.n + right.n + (node.leaf ? 0 : 1);
            if (total > cap(node)) return share(left, right, parent, sepIndex, shareKeep(left, right));
            // Merge right into left; the separator leaves the parent.
            if (!node.leaf) {
                left.insertAt(left.n, parent.entry(sepIndex), parent.rec[size_t(sepIndex)], right.child[0]);
            }
            left.appendFrom(right, 0, right.n);
            parent.removeAt(sepIndex);
            if (firstGone && !takeLeft && left.n > 0) {
                if ((rc = replaceSeparator(level, old, rec, left.entry(0), left.rec[0])) != 0) return rc;
            }
            firstGone = false;
            if (version == 2 && level - 1 == 0 && parent.n == 0) {
                // The merged node becomes the root (node 1): one level less.
                left.number = parent.number;
                left.updateCount = parent.updateCount;
                return writeNode(left);
            }
            if ((rc = writeNode(left)) != 0) return rc;
            --level;
        }
    }

    // Shares the entries of two neighbours: `keep` entries stay left, the
    // separator between them is renewed and both are written.
    int share(Node& left, Node& right, Node& parent, int sepIndex, int keep) {
        Node& all = spare;
        all.clear(left.leaf);
        if (left.leaf) {
            all.appendFrom(left, 0, left.n);
            all.appendFrom(right, 0, right.n);
            left.n = 0;
            left.appendFrom(all, 0, keep);
            right.n = 0;
            right.appendFrom(all, keep, all.n - keep);
            std::memcpy(parent.entry(sepIndex), right.entry(0), size_t(ew));
            parent.rec[size_t(sepIndex)] = version == 1 ? 0 : right.rec[0];
        } else {
            all.child[0] = left.child[0];
            all.appendFrom(left, 0, left.n);
            all.insertAt(all.n, parent.entry(sepIndex), parent.rec[size_t(sepIndex)], right.child[0]);
            all.appendFrom(right, 0, right.n);
            left.n = 0;
            left.child[0] = all.child[0];
            left.appendFrom(all, 0, keep);
            std::memcpy(parent.entry(sepIndex), all.entry(keep), size_t(ew));
            parent.rec[size_t(sepIndex)] = all.rec[size_t(keep)];
            right.n = 0;
            right.child[0] = all.child[size_t(keep) + 1];
            right.appendFrom(all, keep + 1, all.n - keep - 1);
        }
        int rc = writeNode(left);
        if (rc == 0) rc = writeNode(right);
        if (rc == 0) rc = writeNode(parent);
        return rc;
    }

    // ---- one-pass build ----------------------------------------------------

    int startBuild() {
        if (levels.empty()) {
            levels.resize(BTREE_MAX_LEVELS);
            for (Node& node : levels) setUpNode(node);
            for (auto& first : levelFirst) first.assign(size_t(ew), 0);
        }
        std::fill(std::begin(levelUsed), std::end(levelUsed), false);
        top = 0;
        handedUp = false;
        building = true;
        if (version == 1) {
            // The build starts from the empty root of a new file.
            levelNo[0] = firstRec;
            int rc = readNode(firstRec, levels[0]);
            return rc != 0 ? rc : levels[0].leaf ? 0 : 4123;
        }
        levels[0].clear(true);
        return 0;
    }

    // Version 1: moves the last eighth of a full right-edge node to a new
    // node and hands the new node up.
    int buildSplit1(int level) {
        Node& node = levels[size_t(level)];
        int e = node.n;
        int keep = e - ((e + 1) / 8 + 1);
        Node& right = sibling;
        right.clear(node.leaf);
        uint8_t* sep = levelFirst[level].data();
        if (node.leaf) {
            right.appendFrom(node, keep, e - keep);
            std::memcpy(sep, right.entry(0), size_t(ew));
        } else {
            std::memcpy(sep, node.entry(keep), size_t(ew));
            right.child[0] = node.child[size_t(keep) + 1];
            right.appendFrom(node, keep + 1, e - keep - 1);
        }
        node.n = keep;
        node.number = levelNo[level];
        int rc = writeNode(node);
        if (rc == 0) rc = appendNode(right);
        if (rc != 0) return rc;
        int32_t leftNo = levelNo[level];
        std::swap(levels[size_t(level)], right);
        levelNo[level] = levels[size_t(level)].number;
        if (level == top) {
            if (top + 1 >= BTREE_MAX_LEVELS) return 4123;
            Node& root = levels[size_t(top) + 1];
            root.clear(false);
            root.child[0] = leftNo;
            root.insertAt(0, sep, 0, levelNo[level]);
            if ((rc = appendNode(root)) != 0) return rc;
            ++top;
            levelNo[top] = root.number;
            firstRec = root.number;
            return writeHeaderRecord();
        }
        Node* parent = &levels[size_t(level) + 1];
        if (parent->n == branchCap) {
            if ((rc = buildSplit1(level + 1)) != 0) return rc;
            parent = &levels[size_t(level) + 1];
        }
        parent->insertAt(parent->n, sep, 0, levelNo[level]);
        return 0;
    }

    // Version 2: a level node takes (node number, its first entry).
    int handUp(int level, int32_t number, const uint8_t* first, int32_t firstRecNo) {
        if (level >= BTREE_MAX_LEVELS) return 4123;
        Node& node = levels[size_t(level)];
        if (levelUsed[level] && node.n == branchCap) {
            int rc = appendNode(node);
            if (rc == 0) rc = handUp(level + 1, node.number, levelFirst[level].data(), levelFirstRec[level]);
            if (rc != 0) return rc;
            levelUsed[level] = false;
        }
        if (!levelUsed[level]) {
            node.clear(false);
            node.child[0] = number;
            std::memcpy(levelFirst[level].data(), first, size_t(ew));
            levelFirstRec[level] = firstRecNo;
            levelUsed[level] = true;
            top = std::max(top, level);
            return 0;
        }
        node.insertAt(node.n, first, firstRecNo, number);
        return 0;
    }

    int buildAdd(const uint8_t* entry, int32_t rec) {
        int rc;
        if (!building && (rc = startBuild()) != 0) return rc;
        Node& leaf = levels[0];
        if (leaf.n == leafCap) {
            if (version == 1) {
                if ((rc = buildSplit1(0)) != 0) return rc;
            } else {
                if ((rc = appendNode(leaf)) != 0) return rc;
                if ((rc = handUp(1, leaf.number, leaf.entry(0), leaf.rec[0])) != 0) return rc;
                leaf.clear(true);
                handedUp = true;
            }
        }
        Node& now = levels[0];
        now.insertAt(now.n, entry, rec, 0);
        return 0;
    }

    int buildFinish() {
        int rc = 0;
        if (!building && (rc = startBuild()) != 0) return rc;
        building = false;
        if (version == 1) {
            for (int level = 0; level <= top && rc == 0; ++level) {
                levels[size_t(level)].number = levelNo[level];
                rc = writeNode(levels[size_t(level)]);
            }
            return rc;
        }
        Node& leaf = levels[0];
        if (!handedUp) {
            if (leaf.n == 0) return 0;
            leaf.number = firstRec;
            leaf.updateCount = 0;
            return writeNode(leaf);
        }
        if (leaf.n > 0) {
            if ((rc = appendNode(leaf)) != 0) return rc;
            if ((rc = handUp(1, leaf.number, leaf.entry(0), leaf.rec[0])) != 0) return rc;
        }
        for (int level = 1; level < top; ++level) {
            if (!levelUsed[level]) continue;
            Node& node = levels[size_t(level)];
            if ((rc = appendNode(node)) != 0) return rc;
            if ((rc = handUp(level + 1, node.number, levelFirst[level].data(), levelFirstRec[level])) != 0) return rc;
        }
        Node& root = levels[size_t(top)];
        root.number = firstRec;
        return writeNode(root);
    }

    // ---- verification ------------------------------------------------------

    // Orders entries for the checks: version 1 separators carry no record
    // number, so only key bytes count there.
    int order(const Node& a, int i, const Node& b, int j) const {
        int c = compareBytes(a.entry(i), b.entry(j), keyLen);
        if (c != 0 || version == 1) return c;
        return compareRec(a.rec[size_t(i)], b.rec[size_t(j)]);
    }

    int verifyNode(std::vector<Node>& nodes, int level, int32_t number, int* leafDepth, int64_t* count) {
        // A node reached more often than the file has nodes means a cycle
        // or shared children: the walk stops there.
        if (level >= BTREE_MAX_LEVELS || --visitsLeft < 0) return 4123;
        Node& node = nodes[size_t(level)];
        if (readNode(number, node) != 0) return 4123;
        for (int i = 1; i < node.n; ++i)
            if (compareBytes(node.entry(i - 1), node.entry(i), keyLen) > 0) return 4123;
        if (node.leaf) {
            if (*leafDepth >= 0 && *leafDepth != level) return 4123;
            *leafDepth = level;
            *count += node.n;
            return 0;
        }
        for (int i = 0; i <= node.n; ++i) {
            int32_t childNo = node.child[size_t(i)];
            if (childNo == 0) return 4123;
            if (level + 1 >= BTREE_MAX_LEVELS) return 4123;
            Node& child = nodes[size_t(level) + 1];
            if (readNode(childNo, child) != 0 || child.n == 0) return 4123;
            if (i == 0) {
                if (node.n > 0 && order(node, 0, child, 0) < (version == 1 ? 0 : 1)) return 4123;
            } else if (child.leaf) {
                if (order(node, i - 1, child, 0) != 0) return 4123;
            } else if (order(node, i - 1, child, 0) > (version == 1 ? 0 : -1)) {
                return 4123;
            }
            int rc = verifyNode(nodes, level + 1, childNo, leafDepth, count);
            if (rc != 0) return rc;
        }
        return 0;
    }

    int verify() {
        std::vector<Node> nodes(BTREE_MAX_LEVELS);
        for (Node& node : nodes) setUpNode(node);
        int leafDepth = -1;
        int64_t count = 0;
        int64_t size = qdFileSize(handle);
        visitsLeft = size > BTREE_NODES_OFFSET ? (size - BTREE_NODES_OFFSET) / nodeSize + 1 : 1;
        return verifyNode(nodes, 0, firstRec, &leafDepth, &count);
    }
};

void freeTreeWork(DataFile* file) {
    delete static_cast<Tree*>(file->indexWork);
    file->indexWork = nullptr;
    file->freeIndexWork = nullptr;
}

bool bigEndian(const DataFile* file) {
    return file->byteOrder == 1;
}

// A tree description for a key file; null when its geometry is impossible.
Tree* describe(int version, DataFile* file, int handle) {
    int keyLen = keyPartsLength(file);
    if (keyLen < 1) return nullptr;
    Tree* t = new Tree;
    t->version = version;
    t->file = file;
    t->handle = handle;
    t->big = bigEndian(file);
    t->keyLen = keyLen;
    if (version == 2) {
        t->ew = keyLen + 4;
        if (t->ew > MAX_KEY_WIDTH) {
            delete t;
            return nullptr;
        }
        t->nodeSize = BTREE2_NODE_SIZE;
        t->leafCap = 1016 / (t->ew + 4);
        t->branchCap = 1012 / (t->ew + 8);
    } else {
        t->ew = keyLen;
        t->nodeSize = file->recordLength;
        int capacity = t->nodeSize > 8 ? (t->nodeSize - 8) / (keyLen + 4) : 0;
        // Fewer than three entries per node cannot be split and merged.
        if (keyLen > MAX_KEY_WIDTH || capacity < 3) {
            delete t;
            return nullptr;
        }
        t->leafCap = t->branchCap = capacity;
    }
    t->setUpNodes();
    return t;
}

void attach(DataFile* file, Tree* t) {
    if (file->indexWork != nullptr && file->freeIndexWork != nullptr) file->freeIndexWork(file);
    file->indexWork = t;
    file->freeIndexWork = freeTreeWork;
    file->btreeVersion = t->version;
}

// The work area of the channel's key file, opened on first use.
int treeOf(UFCB* channel, Tree** tree) {
    if (channel == nullptr || channel->keyFile == nullptr) return 4122;
    DataFile* file = channel->keyFile;
    if (file->indexWork == nullptr || file->freeIndexWork != freeTreeWork) {
        int rc = openBtree(file, file->handle);
        if (rc != 0) return rc;
    }
    *tree = static_cast<Tree*>(file->indexWork);
    return 0;
}

// Buffers of a keyed channel: the cursor and the last key.
int channelBuffers(UFCB* channel, const Tree& t) {
    if (channel->ufkw == nullptr) {
        channel->ufkw = static_cast<uint8_t*>(std::calloc(1, BTREE_CURSOR_SIZE));
        if (channel->ufkw == nullptr) return 9000;
        BtreeCursor c{};
        c.bp_level = -1;
        std::memcpy(channel->ufkw, &c, sizeof c);
    }
    int32_t size = t.keyLen + 16;
    int32_t have = 0;
    if (channel->uflastkey != nullptr) std::memcpy(&have, channel->uflastkey, 4);
    if (channel->uflastkey == nullptr || have < size) {
        std::free(channel->uflastkey);
        channel->uflastkey = static_cast<uint8_t*>(std::calloc(1, size_t(size)));
        if (channel->uflastkey == nullptr) return 9000;
        std::memcpy(channel->uflastkey, &size, 4);
    }
    return 0;
}

BtreeCursor cursorOf(const UFCB* channel) {
    BtreeCursor c;
    std::memcpy(&c, channel->ufkw, sizeof c);
    return c;
}

// uflastkey: int32 size, the key bytes, the record number (int32).
int32_t lastKeyRec(const UFCB* channel, const Tree& t) {
    int32_t rec;
    std::memcpy(&rec, channel->uflastkey + 4 + t.keyLen, 4);
    return rec;
}

// The update lock of a shared key file (and, for version 1, the root that
// another process may have moved).
bool needsLock(const UFCB* channel, const Tree& t) {
    return t.version == 1 ? channel->shareMode > SHAREMODE_INSHRI : channel->shareMode != SHAREMODE_NOSHR;
}

class TreeLock {
public:
    TreeLock(UFCB* channel, Tree& t) : t_(t), needed_(needsLock(channel, t)) {}
    int take() {
        if (!needed_ || held_) return 0;
        // Kept between operations while no other runtime waits for it; the
        // change count below is read all the same (a copy from the map).
        if (lockUpdateRegion(t_.handle, LOCK_WAIT, t_.version == 1 ? LOCK_CALLER_V1 : LOCK_CALLER_V2) != 0)
            return 61;
        held_ = true;
        // Version 1: another process may have moved the root.
        uint64_t count = 0;
        if ((t_.version == 1 ? t_.readHeaderRecord(&count) : t_.readChangeCount(&count)) != 0) {
            release();
            return 4124;
        }
        t_.validateCache(count);
        return 0;
    }
    // A read of a file that no runtime changed since this one last held
    // the lock needs none: true when the tree's kept images serve
    // it without the lock.
    bool unchanged() {
        uint64_t count = 0;
        return needed_ && !held_ && t_.readChangeCount(&count) == 0 && t_.trustUnchanged(count);
    }
    void release() {
        if (held_) unlockUpdateRegion(t_.handle);
        held_ = false;
    }
    ~TreeLock() { release(); }

private:
    Tree& t_;
    bool needed_;
    bool held_ = false;
};

// Steps from the channel's last entry read. When the tree changed under
// the cursor, the place of the last key read is searched again (the entry
// may have been deleted meanwhile) and the step taken from there.
int moveOn(UFCB* channel, Tree& t, bool backwards) {
    bool same = false;
    int rc = t.loadCursor(cursorOf(channel), &same);
    if (rc != 0) return rc;
    if (same) return backwards ? t.stepPrior() : t.stepNext();
    SearchKey k{channel->uflastkey + 4, t.keyLen, lastKeyRec(channel, t)};
    if ((rc = t.descend(k)) != 0) return rc;
    if (backwards) return t.stepPrior();
    return t.matchesAt(k, t.depth, t.idx[t.depth]) ? t.stepNext() : t.settleForward(4270);
}

// Positions the tree for a keyed read code (under the lock).
int position(UFCB* channel, Tree& t, int code, const uint8_t* key, int keyLength) {
    const uint8_t* lastKey = channel->uflastkey + 4;
    int32_t lastRec = lastKeyRec(channel, t);
    int rc;
    switch (code) {
        case FOP_KEY_REREAD: {
            if (lastRec == 0) return 715;
            SearchKey k{lastKey, t.keyLen, lastRec};
            if ((rc = t.descend(k)) != 0) return rc;
            return t.matchesAt(k, t.depth, t.idx[t.depth]) ? 0 : 4272;
        }
        case FOP_KEY_LAST: return t.edge(false);
        case FOP_KEY_PRIOR:
        case FOP_KEY_NEXT:
            if (cursorOf(channel).bp_level < 0) return t.edge(code == FOP_KEY_NEXT);
            return moveOn(channel, t, code == FOP_KEY_PRIOR);
        default: {
            int length = std::clamp(keyLength, 0, t.keyLen);
            SearchKey k{key, length, 0};
            if ((rc = t.descend(k)) != 0) return rc;
            if (t.path[t.depth].n == 0) return 4272;
            if ((rc = t.settleForward(4272)) != 0) return rc;
            if (code == FOP_KEY_EQUAL && Tree::compareBytes(key, t.path[t.depth].entry(t.idx[t.depth]), length) != 0)
                return 4272;
            return 0;
        }
    }
}

// Moves on from an entry whose data record is missing.
int stepOver(UFCB* channel, Tree& t, int code) {
    return moveOn(channel, t, code == FOP_KEY_PRIOR || code == FOP_KEY_LAST);
}

// The channel's cursor, last key and current record become the place's.
void rememberPlace(UFCB* channel, const Tree& t, const Place& place) {
    BtreeCursor c;
    std::memset(&c, 0, sizeof c);
    c.bp_level = place.level;
    for (int level = 0; level <= place.level; ++level) {
        c.bp_rec[level] = place.number[level];
        c.bp_keyIndex[level] = place.index[level];
        c.bp_updateCount[level] = place.updateCount[level];
    }
    std::memcpy(channel->ufkw, &c, sizeof c);
    std::memcpy(channel->uflastkey + 4, place.key, size_t(t.keyLen));
    std::memcpy(channel->uflastkey + 4 + t.keyLen, &place.rec, 4);
    channel->currentRecord = place.rec;
}

void remember(UFCB* channel, const Tree& t) {
    Place place;
    t.placeOfPath(place);
    rememberPlace(channel, t, place);
}

// An entry's key bytes and record number in the record buffer.
void placeKeyOnly(UFCB* channel, const Tree& t, const uint8_t* key, int32_t rec) {
    if (channel->ufbuffer == nullptr || channel->ufbufferSize <= 4) return;
    uint8_t bytes[MAX_KEY_WIDTH + 4];
    std::memcpy(bytes, key, size_t(t.keyLen));
    writeOrdered32(bytes + t.keyLen, uint32_t(rec), t.big);
    int32_t length = std::min(t.keyLen + 4, channel->ufbufferSize - 4);
    std::memcpy(channel->ufbuffer + 4, bytes, size_t(length));
    std::memcpy(channel->ufbuffer, &length, 4);
}

int readRecord(UFCB* channel) {
#ifdef LM_TEST_HOOKS
    if (g_btreeRecordReadHook != nullptr) return g_btreeRecordReadHook(channel);
#endif
    return fileOperation(channel, FOP_READ_CURRENT);
}

bool validReadCode(int code) {
    switch (code) {
        case FOP_KEY_REREAD:
        case FOP_KEY_PRIOR:
        case FOP_KEY_EQUAL:
        case FOP_KEY_GE:
        case FOP_KEY_LAST:
        case FOP_KEY_NEXT: return true;
        default: return false;
    }
}

// A read of the first entry equal to (FOP_KEY_EQUAL) or at or after the key
// through the kept images (findInImages), with the lock only when the file
// may have changed since the images were kept. Whatever the images cannot
// answer, and a missing data record (which the general way steps over),
// goes the general way, which holds the lock if one was taken here.
int readByImages(UFCB* channel, Tree& t, TreeLock& lock, int code, const uint8_t* key, int keyLength) {
    bool unlocked = lock.unchanged();
    if (!unlocked) {
        if (int rc = lock.take()) return rc;
    }
    int length = std::clamp(keyLength, 0, t.keyLen);
    Place place;
    if (!t.findInImages(key, length, !unlocked, place)) return GENERAL_WAY;
    // The record's bytes come in while the way to its read is taken.
    if (!channel->keyOnly) prefetchRecord(channel, place.rec);
    lock.release();
    if (code == FOP_KEY_EQUAL && Tree::compareBytes(key, place.key, length) != 0) return 4272;
    if (place.rec == 0) return 4272;
    int rc = 0;
    if (channel->keyOnly) {
        placeKeyOnly(channel, t, place.key, place.rec);
    } else {
        channel->currentRecord = place.rec;
        rc = readRecord(channel);
        if (rc == 57) return GENERAL_WAY;
    }
    if (rc == 0) rememberPlace(channel, t, place);
    return rc;
}

// Ends an operation that changed the tree: a channel on the verify list
// checks the whole tree.
int afterChange(UFCB* channel, Tree& t, int rc) {
    if (rc == 0 && channel->verify) rc = t.verify();
    return rc;
}

template <typename Body>
int guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return 9000;
    }
}

// A change that does not end in success (an error or an exception) leaves
// no node counting as a copy of a kept image.
class ChangeScope {
public:
    explicit ChangeScope(Tree& t) : t_(t) {}
    ~ChangeScope() {
        if (!succeeded_) t_.forgetStamps();
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
    int done(int rc) {
        succeeded_ = rc == 0;
        return rc;
    }

private:
    Tree& t_;
    bool succeeded_ = false;
};

// Runs a change of the channel's tree under the key file's lock.
template <typename Change>
int changeTree(UFCB* channel, Change change) {
    return guarded([&] {
        Tree* t = nullptr;
        int rc = treeOf(channel, &t);
        if (rc != 0) return rc;
        t->startOperation(needsLock(channel, *t));
        TreeLock lock(channel, *t);
        if ((rc = lock.take()) != 0) return rc;
        ChangeScope scope(*t);
        return scope.done(afterChange(channel, *t, change(*t)));
    });
}

}  // namespace

int keyPartsLength(const DataFile* keyFile) {
    if (keyFile->keyParts == nullptr) return keyFile->keyWidth;
    int sum = 0;
    for (int i = 0; i < MAX_KEY_PARTS; ++i) {
        const KeyPart& part = keyFile->keyParts[i];
        if (part.position == 0 || part.position == KEY_PART_END) break;
        sum += part.length;
    }
    return sum;
}

int createTree(int version, int handle, DataFile* keyFile) {
    return guarded([&] {
        Tree* t = describe(version, keyFile, handle);
        if (t == nullptr) return -1;
        t->firstRec = 1;
        t->changeCount = Tree::freshCount();
        int rc = t->writeHeaderRecord();
        if (rc != 0) {
            delete t;
            return -1;
        }
        Node& root = t->path[0];
        root.clear(true);
        root.number = 1;
        root.updateCount = -1;  // written as 0
        rc = t->writeNode(root);
        if (rc != 0) {
            delete t;
            return version == 2 ? -1 : rc;
        }
        attach(keyFile, t);
        return 0;
    });
}

int openTree(int version, DataFile* keyFile, int handle) {
    return guarded([&] {
        Tree* t = describe(version, keyFile, handle);
        if (t == nullptr) return 4124;
        int rc = t->readHeaderRecord(&t->changeCount);
        if (rc != 0) {
            delete t;
            return rc;
        }
        attach(keyFile, t);
        return 0;
    });
}

int readEntry(UFCB* channel, int code, const uint8_t* key, int keyLength) {
    if (!validReadCode(code)) return 719;
    return guarded([&] {
        Tree* t = nullptr;
        int rc = treeOf(channel, &t);
        if (rc == 0) rc = channelBuffers(channel, *t);
        if (rc != 0) return rc;
        t->startOperation(needsLock(channel, *t));
        TreeLock lock(channel, *t);
        if (code == FOP_KEY_EQUAL || code == FOP_KEY_GE) {
            rc = readByImages(channel, *t, lock, code, key, keyLength);
            if (rc != GENERAL_WAY) return rc;
        }
        if ((rc = lock.take()) != 0) return rc;
        rc = position(channel, *t, code, key, keyLength);
        lock.release();
        bool endOfFile = code == FOP_KEY_PRIOR || code == FOP_KEY_LAST || code == FOP_KEY_NEXT;
        for (;;) {
            if (rc != 0) return rc;
            const Node& leaf = t->path[t->depth];
            int32_t rec = leaf.rec[size_t(t->idx[t->depth])];
            if (rec == 0) return endOfFile ? 4270 : 4272;
            if (channel->keyOnly) {
                placeKeyOnly(channel, *t, leaf.entry(t->idx[t->depth]), rec);
                break;
            }
            channel->currentRecord = rec;
            rc = readRecord(channel);
            if (rc == 0) break;
            if (rc != 57) return rc;
            // A missing data record: keep the place and move on.
            remember(channel, *t);
            if ((rc = lock.take()) != 0) return rc;
            rc = stepOver(channel, *t, code);
            lock.release();
            if (code == FOP_KEY_EQUAL) {
                if (rc != 0 && rc != 61 && rc != 4123) rc = 4272;
                if (rc == 0 && Tree::compareBytes(key, t->path[t->depth].entry(t->idx[t->depth]),
                                                  std::clamp(keyLength, 0, t->keyLen)) != 0)
                    rc = 4272;
            }
        }
        remember(channel, *t);
        return 0;
    });
}

int insertEntry(UFCB* channel, const uint8_t* entry, int32_t recordNumber) {
    return changeTree(channel, [&](Tree& t) { return t.insert(entry, recordNumber); });
}

int deleteEntry(UFCB* channel, const uint8_t* entry, int32_t recordNumber, bool strict) {
    return changeTree(channel, [&](Tree& t) { return t.remove(entry, recordNumber, strict); });
}

// The new entry goes in before the old one goes out: a crash in between
// leaves the record reachable by both keys, never by none. An old entry
// that is missing already is no error: the tree ends as it should.
int rewriteEntry(UFCB* channel, int32_t recordNumber, const uint8_t* oldEntry, const uint8_t* newEntry) {
    return changeTree(channel, [&](Tree& t) {
        if (Tree::compareBytes(oldEntry, newEntry, t.keyLen) == 0) return 0;  // nothing moves
        int rc = t.insert(newEntry, recordNumber);
        if (rc == 0) testCrashPoint("rewrite-key-inserted");
        return rc != 0 ? rc : t.remove(oldEntry, recordNumber, false);
    });
}

int loadEntry(UFCB* channel, const uint8_t* entry, const int32_t* recordNumber) {
    return guarded([&] {
        Tree* t = nullptr;
        int rc = treeOf(channel, &t);
        if (rc != 0) return rc;
        t->startOperation(needsLock(channel, *t));
        ChangeScope scope(*t);
        if (entry != nullptr) return scope.done(t->buildAdd(entry, recordNumber != nullptr ? *recordNumber : 0));
        rc = t->buildFinish();
        t->levels.clear();
        return scope.done(afterChange(channel, *t, rc));
    });
}

int verifyFile(DataFile* keyFile) {
    return guarded([&] {
        if (keyFile->indexWork == nullptr || keyFile->freeIndexWork != freeTreeWork) {
            int rc = openBtree(keyFile, keyFile->handle);
            if (rc != 0) return 4123;
        }
        Tree* t = static_cast<Tree*>(keyFile->indexWork);
        t->bypassCache();
        return t->verify();
    });
}

}  // namespace btree_engine

// ---- version 2 entry points ---------------------------------------------------

int createBtree2(int handle, DataFile* keyFile) {
    return btree_engine::createTree(2, handle, keyFile);
}

int openBtree2(DataFile* keyFile, int handle) {
    return btree_engine::openTree(2, keyFile, handle);
}

int btree2Insert(UFCB* channel, const uint8_t* entry, int32_t recordNumber) {
    return btree_engine::insertEntry(channel, entry, recordNumber);
}

int btree2Delete(UFCB* channel, const uint8_t* entry, int32_t recordNumber) {
    return btree_engine::deleteEntry(channel, entry, recordNumber, true);
}

int btree2Rewrite(UFCB* channel, int32_t recordNumber, const uint8_t* oldEntry, const uint8_t* newEntry) {
    return btree_engine::rewriteEntry(channel, recordNumber, oldEntry, newEntry);
}

int btree2LoadEntry(UFCB* channel, const uint8_t* entry, int32_t* recordNumber) {
    return btree_engine::loadEntry(channel, entry, recordNumber);
}

int btree2VerifyFile(DataFile* keyFile) {
    return btree_engine::verifyFile(keyFile);
}
