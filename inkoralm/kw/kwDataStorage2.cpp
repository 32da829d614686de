#include "kwDataStorage2.h"

namespace kw {

std::string TkwMTDSCollectionItem::GetText() const {
    std::string text;
    for (size_t i = 0; i < m_lines.size(); ++i) text += (i ? "\r\n" : "") + m_lines[i];
    return text;
}

void TkwMTDSCollectionItem::SetText(const std::string& text) {
    m_lines.clear();
    if (text.empty()) return;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            if (start < text.size()) m_lines.push_back(text.substr(start));
            break;
        }
        m_lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
}

std::string TkwMTDSCollectionItem::GetName() const {
    return m_name.empty() ? std::string(TkwMTDSCollection::DefaultDisplayName) : m_name;
}

void TkwMTDSCollectionItem::SetName(const std::string& name) {
    if (name.empty() || name == GetName()) return;
    if (m_collection != nullptr && m_collection->IndexOfName(name) >= 0) return;
    m_name = name;
    if (m_collection != nullptr) ++m_collection->m_changes;
}

void TkwMTDSCollectionItem::SetData(const std::vector<std::string>* lines) {
    if (lines != nullptr) m_lines = *lines;
}

TkwMTDSCollectionItem& TkwMTDSCollection::Add() {
    m_items.push_back(std::make_unique<TkwMTDSCollectionItem>(this));
    return *m_items.back();
}

TkwMTDSCollectionItem& TkwMTDSCollection::Items(int index) {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *m_items[size_t(index)];
}

const TkwMTDSCollectionItem& TkwMTDSCollection::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *m_items[size_t(index)];
}

int TkwMTDSCollection::IndexOfName(const std::string& name) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (sameTextIgnoreCase(m_items[i]->GetName(), name)) return int(i);
    return -1;
}

void TkwMultiTextDataStorage::WriteProperties(TWriter& writer) const {
    if (MultiTextData.Count() == 0) return;
    writer.WritePropName("MultiTextData");
    writer.WriteValue(vaCollection);
    for (int i = 0; i < MultiTextData.Count(); ++i) {
        const TkwMTDSCollectionItem& item = MultiTextData.Items(i);
        writer.WriteListBegin();
        if (!item.GetData().empty()) {
            writer.WritePropName("Text");
            writer.WriteString(item.GetText());
        }
        if (item.HasAssignedName()) {
            writer.WritePropName("Name");
            writer.WriteString(item.GetName());
        }
        if (!item.Description.empty()) {
            writer.WritePropName("Description");
            writer.WriteString(item.Description);
        }
        writer.WriteListEnd();
    }
    writer.WriteListEnd();
}

bool TkwMultiTextDataStorage::ReadProperty(TReader& reader, const std::string& name) {
    if (!sameTextIgnoreCase(name, "MultiTextData")) return false;
    reader.CheckValue(vaCollection);
    MultiTextData.Clear();
    while (!reader.EndOfList()) {
        TValueType next = reader.NextValue();
        if (next == vaInt8 || next == vaInt16 || next == vaInt32) reader.ReadInteger();
        reader.ReadListBegin();
        TkwMTDSCollectionItem& item = MultiTextData.Add();
        while (!reader.EndOfList()) {
            std::string property = reader.ReadStr();
            if (sameTextIgnoreCase(property, "Text")) {
                item.SetText(reader.ReadString());
            } else if (sameTextIgnoreCase(property, "Name")) {
                item.SetName(reader.ReadString());
            } else if (sameTextIgnoreCase(property, "Description")) {
                item.Description = reader.ReadString();
            } else {
                throw EStreamError("Error reading TkwMTDSCollectionItem." + property + ": Property " + property +
                                   " does not exist");
            }
        }
        reader.ReadListEnd();
    }
    reader.ReadListEnd();
    return true;
}

}  // namespace kw
