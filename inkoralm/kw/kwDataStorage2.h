// TkwMultiTextDataStorage: a component holding a collection of named
// multi-line texts with descriptions; callers read an item's lines by index.
//
// Stream form: one published collection "MultiTextData" whose items carry
// "Text" (the lines joined by CR LF), "Name" (when one was assigned) and
// "Description"; empty texts are not written.
#pragma once

#include "kwComponent.h"

#include <string>
#include <vector>

namespace kw {

class TkwMTDSCollection;

class TkwMTDSCollectionItem {
public:
    explicit TkwMTDSCollectionItem(TkwMTDSCollection* collection) : m_collection(collection) {}

    // The lines joined with CR LF; setting splits at CR LF, CR or LF.
    std::string GetText() const;
    void SetText(const std::string& text);
    // The assigned name, or the collection's default display name when none was assigned.
    std::string GetName() const;
    // Takes effect only for a non-empty name that differs from the current one
    // and that no item of the collection answers to (without regard to case).
    void SetName(const std::string& name);
    bool HasAssignedName() const { return !m_name.empty(); }
    const std::vector<std::string>& GetData() const { return m_lines; }
    // Copies the lines; no list is ignored.
    void SetData(const std::vector<std::string>* lines);

    std::string Description;

private:
    TkwMTDSCollection* m_collection;
    std::string m_name;
    std::vector<std::string> m_lines;
};

class TkwMTDSCollection {
public:
    static constexpr const char* DefaultDisplayName = "TkwMTDSCollectionItem";
    TkwMTDSCollectionItem& Add();
    int Count() const { return int(m_items.size()); }
    TkwMTDSCollectionItem& Items(int index);
    const TkwMTDSCollectionItem& Items(int index) const;
    int IndexOfName(const std::string& name) const;
    void Clear() { m_items.clear(); }
    // Counts the name changes the collection was told about.
    int ChangeCount() const { return m_changes; }

private:
    friend class TkwMTDSCollectionItem;
    std::vector<std::unique_ptr<TkwMTDSCollectionItem>> m_items;
    int m_changes = 0;
};

class TkwMultiTextDataStorage : public TComponent {
public:
    const char* ClassName() const override { return "TkwMultiTextDataStorage"; }
    void WriteProperties(TWriter& writer) const override;
    bool ReadProperty(TReader& reader, const std::string& name) override;

    // The item at index (0-based); raises kw::EListError for an index outside the collection.
    TkwMTDSCollectionItem& GetItem(int index) { return MultiTextData.Items(index); }
    int IndexOfName(const std::string& name) const { return MultiTextData.IndexOfName(name); }

    TkwMTDSCollection MultiTextData;
};

}  // namespace kw
