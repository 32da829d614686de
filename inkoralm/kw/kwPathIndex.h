// The path index shared by the component library's trees: entries sorted by
// the CRC-32 of a node's path (taken as a signed 32-bit value), so a node is
// found by its path with a binary search and a short walk over equal hashes.
//
// A node path is the separator followed by the node's text, for each node
// from the top-level ancestor down ("/A/B" with "/" as separator).
//
// Invariants:
// 1. Entries are ascending by Hash (signed); equal hashes are adjacent.
// 2. A node's Hashed flag is true exactly while an entry made for it is in
//    the index (AddHash sets it, RemoveHash clears it).
// 3. At most one entry per path: AddHash of a path already indexed does nothing.
//
// The index is a template over the node type, which must offer
//   bool Hashed;  int Count() const;  Node* Item(int index) const;
// and the tree hands it a function that yields a node's current path.
#pragma once

#include "kwLibrary.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

template <class Node>
struct TkwHashData {
    int32_t Hash;
    int32_t PathLength;
    Node* NodeRef;  // not owned
};

template <class Node>
class TkwPathIndex {
public:
    using PathFunction = std::function<std::string(const Node*)>;

    explicit TkwPathIndex(PathFunction pathOf) : m_pathOf(std::move(pathOf)) {}

    static int32_t HashOf(std::string_view path) { return int32_t(StringCRC32(path)); }

    // Index of the entry whose node has exactly this path, or -1.
    int FindHashIndex(std::string_view path) const {
        int32_t hash = HashOf(path);
        int first = FirstOfRun(hash, nullptr);
        if (first < 0) return -1;
        for (int i = first; i < int(m_entries.size()) && m_entries[size_t(i)].Hash == hash; ++i)
            if (m_pathOf(m_entries[size_t(i)].NodeRef) == path) return i;
        return -1;
    }

    Node* FindNode(std::string_view path) const {
        int index = FindHashIndex(path);
        return index < 0 ? nullptr : m_entries[size_t(index)].NodeRef;
    }

    // Enters the node under the path unless the path is indexed already.
    void AddHash(std::string_view path, Node* node) {
        int32_t hash = HashOf(path);
        int insertAt = 0;
        int first = FirstOfRun(hash, &insertAt);
        if (first >= 0) {
            for (int i = first; i < int(m_entries.size()) && m_entries[size_t(i)].Hash == hash; ++i)
                if (m_pathOf(m_entries[size_t(i)].NodeRef) == path) return;
            insertAt = first;
        }
        m_entries.insert(m_entries.begin() + insertAt, TkwHashData<Node>{hash, int32_t(path.size()), node});
        node->Hashed = true;
    }

    // Removes the node's own entry (found under its current path). Another
    // node with the same path keeps its entry.
    void RemoveHash(Node* node) {
        if (node == nullptr || !node->Hashed) return;
        std::string path = m_pathOf(node);
        int32_t hash = HashOf(path);
        int first = FirstOfRun(hash, nullptr);
        for (int i = first; first >= 0 && i < int(m_entries.size()) && m_entries[size_t(i)].Hash == hash; ++i) {
            if (m_entries[size_t(i)].NodeRef == node) {
                m_entries.erase(m_entries.begin() + i);
                break;
            }
        }
        node->Hashed = false;
    }

    void HashSubtree(Node* node) {
        AddHash(m_pathOf(node), node);
        for (int i = 0; i < node->Count(); ++i) HashSubtree(node->Item(i));
    }

    void UnhashSubtree(Node* node) {
        RemoveHash(node);
        for (int i = 0; i < node->Count(); ++i) UnhashSubtree(node->Item(i));
    }

    void Clear() { m_entries.clear(); }
    int Count() const { return int(m_entries.size()); }
    const TkwHashData<Node>& Entry(int index) const { return m_entries[size_t(index)]; }

private:
    // Binary search for the hash: the first index of its run, or -1 with the
    // insertion point in *insertAt.
    int FirstOfRun(int32_t hash, int* insertAt) const {
        int lo = 0, hi = int(m_entries.size()) - 1;
        while (lo <= hi) {
            int sum = lo + hi;
            // The middle rounded to the nearest integer, halves to even.
            int mid = sum % 2 == 0 ? sum / 2 : ((sum / 2) % 2 == 0 ? sum / 2 : sum / 2 + 1);
            int32_t value = m_entries[size_t(mid)].Hash;
            if (value == hash) {
                while (mid > lo && m_entries[size_t(mid) - 1].Hash == hash) --mid;
                return mid;
            }
            if (value > hash) {
                hi = mid - 1;
            } else {
                lo = mid + 1;
            }
        }
        if (insertAt != nullptr) *insertAt = lo;
        return -1;
    }

    PathFunction m_pathOf;
    std::vector<TkwHashData<Node>> m_entries;
};

}  // namespace kw
