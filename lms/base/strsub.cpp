// Substitution tables: the substitution list and StringMap.
#include "strsub.h"
#include "text.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

SubstitutionList g_substitutions;

namespace {

constexpr int GROWTH_STEP = 200;
constexpr int NAME_LIMIT = 512;
// A name is rewritten at most this often by one pair; only a pair whose
// replacements keep recreating its key (without growing the name) gets there.
constexpr int MAX_REPLACEMENTS = 65536;

bstring* newCounted(const char* bytes, int32_t length) {
    auto* s = static_cast<bstring*>(std::malloc(sizeof(bstring) + static_cast<size_t>(length)));
    if (!s) return nullptr;
    s->length = length;
    if (length > 0) std::memcpy(s->text(), bytes, length);
    return s;
}

// Grows the list's block in 200-byte steps until `needed` bytes fit.
bool reserveList(SubstitutionList* list, int64_t needed) {
    if (list->block == nullptr) {
        list->block = static_cast<char*>(std::malloc(GROWTH_STEP));
        if (!list->block) return false;
        list->block[0] = 0;
        list->capacity = GROWTH_STEP;
        list->usedLen = 1;
    }
    if (needed <= list->capacity) return true;
    int64_t capacity = list->capacity;
    while (capacity < needed) capacity += GROWTH_STEP;
    if (capacity > std::numeric_limits<int>::max()) return false;
    char* grown = static_cast<char*>(std::realloc(list->block, static_cast<size_t>(capacity)));
    if (!grown) return false;
    list->block = grown;
    list->capacity = static_cast<int>(capacity);
    return true;
}

// Finds the pair of key: the offset of its key, or -1.
int findPair(const SubstitutionList* list, const char* key) {
    if (list->block == nullptr) return -1;
    int offset = 0;
    while (list->block[offset] != 0) {
        const char* k = list->block + offset;
        size_t keyLength = std::strlen(k);
        const char* v = k + keyLength + 1;
        if (std::strcmp(k, key) == 0) return offset;
        offset = static_cast<int>(v + std::strlen(v) + 1 - list->block);
    }
    return -1;
}

void upperCopy(const char* s, size_t n, char* out) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(upperChar(static_cast<unsigned char>(s[i])));
    out[n] = 0;
}

const char* findBytes(const char* haystack, size_t n, const char* needle, size_t m, size_t from) {
    if (m == 0 || m > n) return nullptr;
    for (size_t i = from; i + m <= n; ++i) {
        if (haystack[i] == needle[0] && std::memcmp(haystack + i, needle, m) == 0) return haystack + i;
    }
    return nullptr;
}

// Applies one pair to the name. Returns false when the name would pass the limit.
bool applyPair(char* name, size_t* length, int limit, const char* key, const char* value) {
    size_t keyLength = std::strlen(key), valueLength = std::strlen(value);
    if (keyLength == 0) return true;
    if (keyLength > *length) return true;
    char upper[NAME_LIMIT + 1];
    // A value that is its own key again (ignoring case) would be found at the
    // same place for ever: its occurrences are replaced once each, left to right.
    bool selfKey = valueLength == keyLength && equalsNoCase(std::string_view(value, keyLength), std::string_view(key, keyLength));
    size_t from = 0;
    for (int round = 0;; ++round) {
        if (round >= MAX_REPLACEMENTS) return false;
        upperCopy(name, *length, upper);
        const char* found = findBytes(upper, *length, key, keyLength, selfKey ? from : 0);
        if (!found) return true;
        size_t at = static_cast<size_t>(found - upper);
        size_t newLength = *length - keyLength + valueLength;
        if (newLength + 1 > static_cast<size_t>(limit)) return false;
        std::memmove(name + at + valueLength, name + at + keyLength, *length - at - keyLength + 1);
        std::memcpy(name + at, value, valueLength);
        *length = newLength;
        from = at + valueLength;
    }
}

// Keys of a StringMap in a trie over case-folded bytes, so that the longest
// key at a position is found in one walk of at most the longest key's length.
class KeyTrie {
public:
    explicit KeyTrie(const StringMap* map) {
        root_.assign(256, -1);
        for (int i = 0; i < map->count; ++i) {
            const bstring* key = map->keys[i];
            if (key->length <= 0) continue;  // an empty key never matches
            const auto* bytes = reinterpret_cast<const unsigned char*>(key->text());
            int node = childOrNew(-1, upperChar(bytes[0]));
            for (int32_t j = 1; j < key->length; ++j) node = childOrNew(node, upperChar(bytes[j]));
            nodes_[node].entry = i;  // the later of equal keys wins
        }
    }

    // The entry of the longest key at text[0..n) and its length, or -1.
    int longestMatch(const unsigned char* text, size_t n, size_t* length) const {
        int best = -1;
        int node = root_[upperChar(text[0])];
        size_t depth = 1;
        while (node >= 0) {
            if (nodes_[node].entry >= 0) {
                best = nodes_[node].entry;
                *length = depth;
            }
            if (depth >= n) break;
            node = child(node, upperChar(text[depth]));
            ++depth;
        }
        return best;
    }

private:
    struct Node {
        int entry = -1;
        int firstChild = -1;
        int nextSibling = -1;
        unsigned char byte = 0;
    };

    int child(int node, unsigned char byte) const {
        for (int c = nodes_[node].firstChild; c >= 0; c = nodes_[c].nextSibling) {
            if (nodes_[c].byte == byte) return c;
        }
        return -1;
    }

    int childOrNew(int parent, unsigned char byte) {
        int existing = parent < 0 ? root_[byte] : child(parent, byte);
        if (existing >= 0) return existing;
        Node n;
        n.byte = byte;
        int index = static_cast<int>(nodes_.size());
        if (parent < 0) {
            root_[byte] = index;
        } else {
            n.nextSibling = nodes_[parent].firstChild;
            nodes_[parent].firstChild = index;
        }
        nodes_.push_back(n);
        return index;
    }

    std::vector<int> root_;
    std::vector<Node> nodes_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The substitution list

int setSubstitution(SubstitutionList* list, const char* key, const char* value) {
    size_t keyLength = std::strlen(key), valueLength = std::strlen(value);
    if (keyLength == 0) return -1;
    if (!reserveList(list, 1)) return -1;
    int offset = findPair(list, key);
    if (offset >= 0) {
        size_t oldLength = std::strlen(list->block + offset + keyLength + 1);
        int64_t needed = static_cast<int64_t>(list->usedLen) + static_cast<int64_t>(valueLength) -
                         static_cast<int64_t>(oldLength);
        if (!reserveList(list, needed)) return -1;
        char* v = list->block + offset + keyLength + 1;
        char* tail = v + oldLength + 1;
        size_t tailLength = static_cast<size_t>(list->block + list->usedLen - tail);
        std::memmove(v + valueLength + 1, tail, tailLength);
        std::memcpy(v, value, valueLength + 1);
        list->usedLen = static_cast<int>(needed);
        return 0;
    }
    int64_t needed = static_cast<int64_t>(list->usedLen) + static_cast<int64_t>(keyLength) + 1 +
                     static_cast<int64_t>(valueLength) + 1;
    if (!reserveList(list, needed)) return -1;
    char* p = list->block + list->usedLen - 1;  // over the final NUL
    std::memcpy(p, key, keyLength + 1);
    std::memcpy(p + keyLength + 1, value, valueLength + 1);
    p[keyLength + 1 + valueLength + 1] = 0;
    list->usedLen = static_cast<int>(needed);
    return 0;
}

int removeSubstitution(SubstitutionList* list, const char* key) {
    int offset = findPair(list, key);
    if (offset < 0) return -1;
    char* k = list->block + offset;
    size_t keyLength = std::strlen(k);
    size_t valueLength = std::strlen(k + keyLength + 1);
    int len = static_cast<int>(keyLength + 1 + valueLength + 1);
    lmassert(list->usedLen > len);
    std::memmove(k, k + len, static_cast<size_t>(list->usedLen - offset - len));
    list->usedLen -= len;
    return 0;
}

void clearSubstitutions(SubstitutionList* list) {
    std::free(list->block);
    list->block = nullptr;
    list->capacity = 0;
    list->usedLen = 0;
}

const char* lookupSubstitution(const char* key) {
    int offset = findPair(&g_substitutions, key);
    if (offset < 0) return "";
    const char* k = g_substitutions.block + offset;
    return k + std::strlen(k) + 1;
}

int applySubstitutions(char* name, int maxLength) {
    if (name[0] == '~') {
        std::memmove(name, name + 1, std::strlen(name));
        return 0;
    }
    int limit = maxLength < NAME_LIMIT ? maxLength : NAME_LIMIT;
    size_t length = std::strlen(name);
    if (length >= static_cast<size_t>(limit < 0 ? 0 : limit)) return -1;
    if (g_substitutions.block == nullptr) return 0;
    // Walk the pairs by offset: the list itself does not change meanwhile.
    const char* p = g_substitutions.block;
    while (*p) {
        const char* key = p;
        const char* value = key + std::strlen(key) + 1;
        if (!applyPair(name, &length, limit, key, value)) return -1;
        p = value + std::strlen(value) + 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// StringMap

StringMap::~StringMap() {
    for (int i = 0; i < count; ++i) {
        std::free(keys[i]);
        std::free(values[i]);
    }
    std::free(keys);
    std::free(values);
}

void StringMap::set(bool exact, const bstring* key, const bstring* value) {
    int index = findStringMapEntry(this, key, exact);
    bstring* valueCopy = newCounted(value->text(), value->length);
    lmassert(valueCopy);
    if (index >= 0) {
        std::free(values[index]);
        values[index] = valueCopy;
        return;
    }
    bstring* keyCopy = newCounted(key->text(), key->length);
    lmassert(keyCopy);
    if (count == capacity_) {
        int grown = capacity_ == 0 ? 4 : capacity_ * 2;
        auto** fromArray = static_cast<bstring**>(std::realloc(keys, sizeof(bstring*) * grown));
        if (fromArray) keys = fromArray;
        auto** toArray = static_cast<bstring**>(std::realloc(values, sizeof(bstring*) * grown));
        if (toArray) values = toArray;
        lmassert(fromArray && toArray);
        capacity_ = grown;
    }
    keys[count] = keyCopy;
    values[count] = valueCopy;
    ++count;
}

void setStringMapText(const char* key, const char* value, StringMap* map) {
    bstring* f = newCounted(key, static_cast<int32_t>(std::strlen(key)));
    bstring* t = newCounted(value, static_cast<int32_t>(std::strlen(value)));
    lmassert(f && t);
    map->set(false, f, t);
    std::free(f);
    std::free(t);
}

bstring* applyStringMap(const StringMap* map, const bstring* text) {
    try {
        KeyTrie trie(map);
        const auto* bytes = reinterpret_cast<const unsigned char*>(text->text());
        size_t n = text->length > 0 ? static_cast<size_t>(text->length) : 0;
        std::string out;
        out.reserve(n);
        size_t i = 0;
        while (i < n) {
            size_t keyLength = 0;
            int entry = trie.longestMatch(bytes + i, n - i, &keyLength);
            if (entry >= 0) {
                out.append(map->values[entry]->text(), static_cast<size_t>(map->values[entry]->length));
                i += keyLength;
            } else {
                out.push_back(static_cast<char>(bytes[i]));
                ++i;
            }
        }
        if (out.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
        return newCounted(out.data(), static_cast<int32_t>(out.size()));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool stringMapKeyEquals(const char* text, const bstring* key, int n, bool exact) {
    if (n < 0 || n > key->length) return false;
    return exact ? std::memcmp(text, key->text(), static_cast<size_t>(n)) == 0
                 : equalsNoCase(std::string_view(text, size_t(n)), std::string_view(key->text(), size_t(n)));
}

int findStringMapEntry(const StringMap* map, const bstring* key, bool exact) {
    for (int i = 0; i < map->count; ++i) {
        if (map->keys[i]->length == key->length && stringMapKeyEquals(key->text(), map->keys[i], key->length, exact)) {
            return i;
        }
    }
    return -1;
}

bool matchStringMapPrefix(const StringMap* map, const char* text, int length, int* entry, const bstring** value,
                          bool exact) {
    for (int i = 0; i < map->count; ++i) {
        int keyLength = map->keys[i]->length;
        if (keyLength == 0 || keyLength > length) continue;
        if (stringMapKeyEquals(text, map->keys[i], keyLength, exact)) {
            *entry = i;
            *value = map->values[i];
            return true;
        }
    }
    return false;
}
