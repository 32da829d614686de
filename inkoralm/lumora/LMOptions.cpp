#include "LMOptions.h"

#include "shell/InkoraGeneral.h"


namespace inkora {

namespace {

template <size_t N>
THWEArray defaultTable(const LintCheckDefault (&checks)[N]) {
    THWEArray table;
    for (const LintCheckDefault& check : checks) table.push_back({check.enabled, check.name});
    return table;
}

const HWERec& entryAt(const THWEArray& table, int index) {
    if (index < 0 || index >= int(table.size())) throw kw::ERangeError("Range check error");
    return table[size_t(index)];
}

void storeAt(THWEArray& table, int index, const HWERec& rec) {
    if (index < 0 || index >= int(table.size())) throw kw::ERangeError("Range check error");
    table[size_t(index)] = rec;
}

void writeTable(kw::TWriter& writer, const char* name, const THWEArray& table) {
    writer.WritePropName(name);
    writer.WriteInteger(int64_t(table.size()));
    for (const HWERec& rec : table) {
        writer.WriteBoolean(rec.Enabled);
        writer.WriteString(rec.Name);
    }
}

// Stored entries update the built-in entry of the same name (case ignored);
// the first in index order wins and unknown names are skipped.
void readTable(kw::TReader& reader, THWEArray& table) {
    int64_t count = reader.ReadInteger();
    if (count < 0) throw kw::EStreamError("Invalid property value");
    for (int64_t i = 0; i < count; ++i) {
        bool enabled = reader.ReadBoolean();
        std::string name = reader.ReadString();
        for (HWERec& rec : table) {
            if (kw::sameTextIgnoreCase(rec.Name, name)) {
                rec = {enabled, name};
                break;
            }
        }
    }
}

}  // namespace

using kw::Published;

const std::vector<kw::TPublished<TLMOptions>>& TLMOptions::PublishedProperties() {
    static const std::vector<kw::TPublished<TLMOptions>> table = {
        Published<&TLMOptions::ACLineNum>("ACLineNum"),
        Published<&TLMOptions::SaveErrorWarning>("SaveErrorWarning"),
        Published<&TLMOptions::ExclusionsEnabled>("ExclusionsEnabled"),
        Published<&TLMOptions::AutoStartDebugger>("AutoStartDebugger"),
        Published<&TLMOptions::DebuggerPort>("DebuggerPort"),
        Published<&TLMOptions::LMToolTipEval>("LMToolTipEval"),
        Published<&TLMOptions::LMSupport>("LMSupport"),
        Published<&TLMOptions::LMSupportPort>("LMSupportPort"),
        Published<&TLMOptions::LogLMSupport>("LogLMSupport"),
        Published<&TLMOptions::LogSupportLevel>("LogSupportLevel"),
        Published<&TLMOptions::LogLMDebugger>("LogLMDebugger"),
        Published<&TLMOptions::LogDebuggerLevel>("LogDebuggerLevel"),
    };
    return table;
}

void TLMOptions::SetDefaults() {
    SetPublishedDefaults();
    SetDefaultTables();
}

void TLMOptions::SetDefaultTables() {
    m_hints = defaultTable(LINT_HINTS);
    m_warnings = defaultTable(LINT_WARNINGS);
    m_errors = defaultTable(LINT_ERRORS);
}

HWERec TLMOptions::GetHint(int index) const { return entryAt(m_hints, index); }
HWERec TLMOptions::GetWarning(int index) const { return entryAt(m_warnings, index); }
HWERec TLMOptions::GetError(int index) const { return entryAt(m_errors, index); }
void TLMOptions::SetHint(int index, const HWERec& rec) { storeAt(m_hints, index, rec); }
void TLMOptions::SetWarning(int index, const HWERec& rec) { storeAt(m_warnings, index, rec); }
void TLMOptions::SetError(int index, const HWERec& rec) { storeAt(m_errors, index, rec); }

void TLMOptions::Assign(const TLMOptions& source) {
    // Entries are copied by index; both tables have their built-in lengths.
    for (size_t i = 0; i < m_hints.size() && i < source.m_hints.size(); ++i) m_hints[i] = source.m_hints[i];
    for (size_t i = 0; i < m_warnings.size() && i < source.m_warnings.size(); ++i) m_warnings[i] = source.m_warnings[i];
    for (size_t i = 0; i < m_errors.size() && i < source.m_errors.size(); ++i) m_errors[i] = source.m_errors[i];
    AssignPublished(source);
}

void TLMOptions::WriteDefinedProperties(kw::TWriter& writer) const {
    writeTable(writer, "Hints", m_hints);
    writeTable(writer, "Warnings", m_warnings);
    writeTable(writer, "Errors", m_errors);
}

bool TLMOptions::ReadDefinedProperty(kw::TReader& reader, const std::string& name) {
    if (kw::sameTextIgnoreCase(name, "Hints")) {
        readTable(reader, m_hints);
    } else if (kw::sameTextIgnoreCase(name, "Warnings")) {
        readTable(reader, m_warnings);
    } else if (kw::sameTextIgnoreCase(name, "Errors")) {
        readTable(reader, m_errors);
    } else {
        return false;
    }
    return true;
}

void TLMOptions::LoadFromFile(const std::string& fileName) {
    std::string path = fileName.empty() ? DataFilePath(DataFile::LMOptions) : fileName;
    TLMOptions fresh;
    kw::LoadComponentFromFile(path, fresh);
    Assign(fresh);
}

void TLMOptions::SaveToFile(const std::string& fileName) {
    std::string path = fileName.empty() ? DataFilePath(DataFile::LMOptions) : fileName;
    kw::SaveComponentToFile(*this, path);
}

}  // namespace inkora
