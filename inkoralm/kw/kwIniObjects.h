// TkwIniStream: an ini file held entirely in memory, loaded from and saved to
// a stream. The options dialog keeps its settings in one.
//
// Unlike the profile files of kwIniFile.h, the stream is parsed once into
// sections of lines: blanks and control characters are trimmed from each line,
// empty lines and ";" comments are dropped, "name = value" is stored as
// "name=value", lines before the first section are ignored, and a repeated
// section is kept as a second entry (lookups find the first). Names compare
// without regard to case.
#pragma once

#include "kwIniFile.h"
#include "kwStreams.h"

#include <string>
#include <string_view>
#include <vector>

namespace kw {

class TkwIniStream : public TCustomIniFile {
public:
    TkwIniStream() = default;
    // Parses the stream from its current position to its end.
    explicit TkwIniStream(Stream* stream);

    // Replaces the content with the stream's lines, or empties it for no stream.
    void LoadFromStream(Stream* stream);
    // Writes "[section]", its lines and an empty line per section, each line
    // ended by CR LF; raises kw::Exception "Nil Pointer Reference Encountered"
    // for no stream.
    void SaveToStream(Stream* stream) const;
    void Clear() { m_sections.clear(); }

    std::string ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) override;
    void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
    void ReadSection(std::string_view section, std::vector<std::string>& strings) override;
    void ReadSections(std::vector<std::string>& strings) override;
    void ReadSectionValues(std::string_view section, std::vector<std::string>& strings) override;
    void EraseSection(std::string_view section) override;
    void DeleteKey(std::string_view section, std::string_view ident) override;
    void UpdateFile() override {}

private:
    struct Section {
        std::string name;
        std::vector<std::string> lines;
    };
    Section* FindSection(std::string_view name);
    static int FindLine(const Section& section, std::string_view ident);

    std::vector<Section> m_sections;
};

}  // namespace kw
