// TLMStringList, a string list whose items carry a line reference and an info
// text besides their text (lint results, syntax errors, jump lists), and
// TActionStack, a bounded stack that keeps the newest items first.
//
// Invariants of TLMStringList:
// 1. A sorted list stays in CompareStrings order: Put is refused on it and
//    Sort/CustomSort do nothing to it.
// 2. Changing and Changed bracket every change; OnChanging/OnChange fire only
//    while no update (BeginUpdate) is in progress.
// 3. Capacity grows by 4 below 9, by 16 up to 64, by a quarter above.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace inkora {

enum TLMDuplicates { lmDupIgnore, lmDupAccept, lmDupError };

struct TLMStringItem {
    std::string FString;
    std::string FLineRef;
    std::string FInfo;
};

class TLMStringList {
public:
    using TNotifyEvent = std::function<void(TLMStringList& sender)>;
    using TCompare = std::function<int(TLMStringList& list, int index1, int index2)>;

    TLMStringList() = default;
    ~TLMStringList();
    TLMStringList(const TLMStringList&) = delete;
    TLMStringList& operator=(const TLMStringList&) = delete;

    int AddItem(const std::string& s, const std::string& lineRef, const std::string& info);
    int Add(const std::string& s) { return AddItem(s, std::string(), std::string()); }
    void AddStrings(const TLMStringList& strings);
    void AddStrings(const std::vector<std::string>& strings);
    void InsertItem(int index, const std::string& s, const std::string& lineRef, const std::string& info);
    void Insert(int index, const std::string& s) { InsertItem(index, s, std::string(), std::string()); }

    const std::string& Get(int index) const;
    const std::string& GetLineRef(int index) const;
    const std::string& GetInfo(int index) const;
    void Put(int index, const std::string& s);
    void SetLineRef(int index, const std::string& value);
    void Delete(int index);
    void Exchange(int index1, int index2);
    void Clear();

    bool Find(std::string_view s, int& index) const;
    int IndexOf(std::string_view s) const;
    void Sort();
    void CustomSort(const TCompare& compare);
    int CompareStrings(std::string_view s1, std::string_view s2) const;

    // Items carry no objects: AddObject adds nothing and returns -1.
    int AddObject(const std::string&, void*) { return -1; }
    void InsertObject(int, const std::string&, void*) {}
    void PutObject(int, void*) {}
    void* GetObject(int) const { return nullptr; }

    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    // Reallocates to n items; below Count raises kw::EListError.
    void SetCapacity(int n);
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TLMDuplicates Duplicates = lmDupIgnore;
    bool CaseSensitive = false;
    void BeginUpdate();
    void EndUpdate();

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

private:
    void Changed();
    void Changing();
    void CheckIndex(int index) const;
    void Grow();
    void QuickSort(int left, int right, const TCompare& compare);
    void ExchangeItems(int index1, int index2);

    std::vector<TLMStringItem> m_items;  // m_items.size() is the capacity
    int m_count = 0;
    int m_capacity = 0;
    bool m_sorted = false;
    int m_updateCount = 0;
};

// A stack of at most MaxDepth items, newest first; pushing beyond the depth
// drops the oldest.
template <class T>
class TActionStack {
public:
    explicit TActionStack(int maxDepth) : MaxDepth(maxDepth) {}
    void Push(T* item) { PushItem(item); }
    T* Pop() {
        if (m_items.empty()) return nullptr;
        T* item = m_items.front();
        m_items.erase(m_items.begin());
        return item;
    }
    T* Peek() const { return m_items.empty() ? nullptr : m_items.front(); }
    int Count() const { return int(m_items.size()); }
    // The item at index counted from the newest (0); null when index is not below Count.
    T* GetItem(int index) const { return index >= 0 && index < Count() ? m_items[size_t(index)] : nullptr; }

    int MaxDepth;

protected:
    virtual void PushItem(T* item) {
        m_items.insert(m_items.begin(), item);
        while (Count() > MaxDepth && Count() > 0) m_items.erase(m_items.begin() + MaxDepth);
    }

private:
    std::vector<T*> m_items;
};

}  // namespace inkora
