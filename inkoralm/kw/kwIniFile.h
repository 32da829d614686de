// Ini files with the semantics of the Windows private-profile functions, and
// the kwLibrary routines that open a file, do one thing and release it.
//
// Profile semantics (what the editor's files were written against):
// - section names and keys compare without regard to case; blanks around
//   names, keys and values are removed; a value enclosed in matching double
//   or single quotes is read without them;
// - lines beginning with ";" and lines without "=" are not values, but every
//   line a writer does not touch is kept as it was (comments, blank lines,
//   junk);
// - reads look in the first section of a name and take the first line of a
//   key; a write replaces that line, or adds the key after the section's last
//   non-blank line, or appends the section at the end of the file;
// - the file keeps its line ends (CR LF when its first line had one, else LF)
//   and is replaced atomically (kwFiles.h); a key or value with a line break
//   is refused, because it would turn into lines of its own.
// Unlike the class library's own ini class, "/" is an ordinary character and
// values are stored as given, without escapes.
#pragma once

#include "kwDateTime.h"

#include <string>
#include <string_view>
#include <vector>

namespace kw {

// The lines of an ini text with the profile lookups and edits.
class IniProfile {
public:
    IniProfile() = default;
    explicit IniProfile(std::string_view text) { Parse(text); }
    void Parse(std::string_view text);
    std::string Text() const;

    bool ReadValue(std::string_view section, std::string_view key, std::string& value) const;
    void WriteValue(std::string_view section, std::string_view key, std::string_view value);
    // Keys of the first section of that name, in order; false when there is no such section.
    bool SectionKeys(std::string_view section, std::vector<std::string>& keys) const;
    // Section names in file order, each once.
    std::vector<std::string> SectionNames() const;
    bool HasSection(std::string_view section) const;
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    int FindSection(std::string_view section) const;  // line index of the header or -1
    size_t SectionEnd(int header) const;              // first line after the section
    int FindKey(int header, std::string_view key) const;

    std::vector<std::string> m_lines;
    bool m_crlf = false;
};

// The abstract ini file: string reads and writes by subclasses, typed values
// on top of them (integers in decimal, "$hex" or "0xhex" accepted on read;
// Booleans as "1" and "0"; date-times in the text form of kwDateTime.h).
class TCustomIniFile {
public:
    virtual ~TCustomIniFile() = default;
    virtual std::string ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) = 0;
    virtual void WriteString(std::string_view section, std::string_view ident, std::string_view value) = 0;
    // The name part of every line of the section.
    virtual void ReadSection(std::string_view section, std::vector<std::string>& strings) = 0;
    virtual void ReadSections(std::vector<std::string>& strings) = 0;
    virtual void ReadSectionValues(std::string_view section, std::vector<std::string>& strings) = 0;
    virtual void EraseSection(std::string_view section) = 0;
    virtual void DeleteKey(std::string_view section, std::string_view ident) = 0;
    virtual void UpdateFile() = 0;

    // A section exists when it holds at least one value line.
    bool SectionExists(std::string_view section);
    virtual bool ValueExists(std::string_view section, std::string_view ident);
    int ReadInteger(std::string_view section, std::string_view ident, int defaultValue);
    void WriteInteger(std::string_view section, std::string_view ident, int value);
    bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue);
    void WriteBool(std::string_view section, std::string_view ident, bool value);
    TDateTime ReadDateTime(std::string_view section, std::string_view ident, TDateTime defaultValue);
    void WriteDateTime(std::string_view section, std::string_view ident, TDateTime value);
};

// An ini file on disk: every operation reads the file and every write
// replaces it; nothing is cached between calls. A missing file reads as
// empty; writes create it. Write failures raise kw::Exception
// "Unable to write to <file>".
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(std::string fileName) : m_fileName(std::move(fileName)) {}
    const std::string& FileName() const { return m_fileName; }

    std::string ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) override;
    void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
    void ReadSection(std::string_view section, std::vector<std::string>& strings) override;
    void ReadSections(std::vector<std::string>& strings) override;
    void ReadSectionValues(std::string_view section, std::vector<std::string>& strings) override;
    void EraseSection(std::string_view section) override;
    void DeleteKey(std::string_view section, std::string_view ident) override;
    void UpdateFile() override {}
    bool ValueExists(std::string_view section, std::string_view ident) override;

private:
    IniProfile Load() const;
    void Save(const IniProfile& profile);

    std::string m_fileName;
};

// --- kwLibrary ini routines: one file open per call ---------------------------

// Values of up to 65536 characters come back whole; longer ones are cut there.
constexpr size_t INI_READ_BUFFER_CHARS = 65536;

std::string IniReadString(const std::string& fileName, std::string_view section, std::string_view ident,
                          std::string_view defaultValue);
void IniWriteString(const std::string& fileName, std::string_view section, std::string_view ident,
                    std::string_view value);
int IniReadInteger(const std::string& fileName, std::string_view section, std::string_view ident, int defaultValue);
void IniWriteInteger(const std::string& fileName, std::string_view section, std::string_view ident, int value);
bool IniReadBool(const std::string& fileName, std::string_view section, std::string_view ident, bool defaultValue);
void IniWriteBool(const std::string& fileName, std::string_view section, std::string_view ident, bool value);
TDateTime IniReadDateTime(const std::string& fileName, std::string_view section, std::string_view ident,
                          TDateTime defaultValue);
void IniWriteDateTime(const std::string& fileName, std::string_view section, std::string_view ident,
                      TDateTime value);
// Writes every Name=Value line into the section, only when the file exists.
void IniWriteSectionValues(const std::string& fileName, std::string_view section,
                           const std::vector<std::string>& values);
// False when the file or the section is missing; else the list holds the section's Name=Value lines.
bool IniReadSectionValues(const std::string& fileName, std::string_view section, std::vector<std::string>& values);
// False when the file is missing; else the list holds the section names.
bool IniReadSections(const std::string& fileName, std::vector<std::string>& sections);
void IniDeleteKey(const std::string& fileName, std::string_view section, std::string_view ident);
void IniEraseSection(const std::string& fileName, std::string_view section);
bool IniSectionExists(const std::string& fileName, std::string_view section);
bool IniValueExists(const std::string& fileName, std::string_view section, std::string_view ident);

// Integer of a text as the class library reads it: optional blanks and sign,
// decimal, or hexadecimal after "$" or "0x"; false for anything else.
bool TryStrToInt(std::string_view text, int& value);

}  // namespace kw
