#include "LMClasses.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwStrings.h"

#include <utility>

namespace inkora {

TLMStringList::~TLMStringList() {
    // No notification while the list is torn down.
    OnChange = nullptr;
    OnChanging = nullptr;
}

void TLMStringList::Changed() {
    if (m_updateCount == 0 && OnChange) OnChange(*this);
}

void TLMStringList::Changing() {
    if (m_updateCount == 0 && OnChanging) OnChanging(*this);
}

void TLMStringList::BeginUpdate() {
    if (m_updateCount++ == 0) Changing();
}

void TLMStringList::EndUpdate() {
    if (m_updateCount > 0 && --m_updateCount == 0) Changed();
}

void TLMStringList::CheckIndex(int index) const {
    if (index < 0 || index >= m_count)
        throw kw::EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TLMStringList::Grow() {
    int delta = m_capacity > 64 ? m_capacity / 4 : m_capacity > 8 ? 16 : 4;
    SetCapacity(m_capacity + delta);
}

void TLMStringList::SetCapacity(int n) {
    if (n < m_count) throw kw::EListError("List capacity out of bounds (" + std::to_string(n) + ")");
    m_items.resize(size_t(n));
    m_capacity = n;
}

int TLMStringList::CompareStrings(std::string_view s1, std::string_view s2) const {
    int result = CaseSensitive ? s1.compare(s2) : kw::compareIgnoreCase(s1, s2);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

bool TLMStringList::Find(std::string_view s, int& index) const {
    return kw::FindSorted(
        m_count, [&](int i) { return CompareStrings(m_items[size_t(i)].FString, s); }, Duplicates == lmDupAccept,
        index);
}

int TLMStringList::IndexOf(std::string_view s) const {
    if (m_sorted) {
        int index = 0;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < m_count; ++i)
        if (CompareStrings(m_items[size_t(i)].FString, s) == 0) return i;
    return -1;
}

int TLMStringList::AddItem(const std::string& s, const std::string& lineRef, const std::string& info) {
    int index = m_count;
    if (m_sorted && Find(s, index)) {
        if (Duplicates == lmDupIgnore) return index;
        if (Duplicates == lmDupError) throw kw::EListError("String list does not allow duplicates");
    }
    InsertItem(index, s, lineRef, info);
    return index;
}

void TLMStringList::AddStrings(const TLMStringList& strings) {
    BeginUpdate();
    for (int i = 0; i < strings.Count(); ++i) AddItem(strings.Get(i), strings.GetLineRef(i), strings.GetInfo(i));
    EndUpdate();
}

void TLMStringList::AddStrings(const std::vector<std::string>& strings) {
    BeginUpdate();
    for (const std::string& s : strings) Add(s);
    EndUpdate();
}

void TLMStringList::InsertItem(int index, const std::string& s, const std::string& lineRef, const std::string& info) {
    if (index < 0 || index > m_count) throw kw::EListError("List index out of bounds (" + std::to_string(index) + ")");
    Changing();
    if (m_count == m_capacity) Grow();
    for (int i = m_count; i > index; --i) m_items[size_t(i)] = std::move(m_items[size_t(i) - 1]);
    m_items[size_t(index)] = {s, lineRef, info};
    ++m_count;
    Changed();
}

const std::string& TLMStringList::Get(int index) const {
    CheckIndex(index);
    return m_items[size_t(index)].FString;
}

const std::string& TLMStringList::GetLineRef(int index) const {
    CheckIndex(index);
    return m_items[size_t(index)].FLineRef;
}

const std::string& TLMStringList::GetInfo(int index) const {
    CheckIndex(index);
    return m_items[size_t(index)].FInfo;
}

void TLMStringList::Put(int index, const std::string& s) {
    if (m_sorted) throw kw::EListError("Operation not allowed on sorted list");
    CheckIndex(index);
    Changing();
    m_items[size_t(index)].FString = s;
    Changed();
}

void TLMStringList::SetLineRef(int index, const std::string& value) {
    CheckIndex(index);
    Changing();
    m_items[size_t(index)].FLineRef = value;
    Changed();
}

void TLMStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    for (int i = index; i + 1 < m_count; ++i) m_items[size_t(i)] = std::move(m_items[size_t(i) + 1]);
    --m_count;
    m_items[size_t(m_count)] = TLMStringItem();
    Changed();
}

void TLMStringList::ExchangeItems(int index1, int index2) { std::swap(m_items[size_t(index1)], m_items[size_t(index2)]); }

void TLMStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    ExchangeItems(index1, index2);
    Changed();
}

void TLMStringList::Clear() {
    if (m_count == 0) return;
    Changing();
    m_items.clear();
    m_count = 0;
    m_capacity = 0;
    Changed();
}

void TLMStringList::QuickSort(int left, int right, const TCompare& compare) {
    // Pivot the middle item and swap whole items, as the class library does.
    while (left < right) {
        int i = left, j = right, pivot = (left + right) / 2;
        do {
            while (compare(*this, i, pivot) < 0) ++i;
            while (compare(*this, j, pivot) > 0) --j;
            if (i <= j) {
                if (i != j) ExchangeItems(i, j);
                if (pivot == i) {
                    pivot = j;
                } else if (pivot == j) {
                    pivot = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j) QuickSort(left, j, compare);
        left = i;
    }
}

void TLMStringList::CustomSort(const TCompare& compare) {
    if (m_sorted || m_count < 2) return;
    Changing();
    QuickSort(0, m_count - 1, compare);
    Changed();
}

void TLMStringList::Sort() {
    CustomSort([](TLMStringList& list, int a, int b) {
        return list.CompareStrings(list.m_items[size_t(a)].FString, list.m_items[size_t(b)].FString);
    });
}

void TLMStringList::SetSorted(bool sorted) {
    if (sorted == m_sorted) return;
    if (sorted) Sort();
    m_sorted = sorted;
}

}  // namespace inkora
