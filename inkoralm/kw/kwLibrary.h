// kwLibrary: the stateless helper routines of the editor's component library
// (text and fields, masks, hex and CRC-32, small values, the command line,
// paths and file lists, the registry Boolean and the list-view sort helpers).
// The ini-file routines are in kwIniFile.h, the window-state routines in
// kwFormState.h and the colour helpers in kwColors.h.
//
// Texts are single-byte strings. Nothing here keeps state except the program
// arguments that the program hands over once at start-up and the CRC-32 table,
// which is built at compile time.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// A set of single-byte characters.
using CharSet = std::bitset<256>;
CharSet makeCharSet(std::string_view characters);

// --- text and fields ---------------------------------------------------------

// Number of fields: 0 for an empty text, else 1 + the delimiters outside quotes
// (quote 0 means quoting is off).
int FieldCount(std::string_view text, char delimiter, char quote = 0);
// The index-th field (from 1), unquoted when it begins with the quote; an index
// out of range gives the last field.
std::string GetField(std::string_view text, int index, char delimiter, char quote = 0);
// The text with the index-th field replaced (no quote handling); an index out
// of range replaces the last field; an empty text stays empty.
std::string ReplaceField(std::string_view text, std::string_view newField, int index, char delimiter);
// The text prefixed with fill until it is at least length long.
std::string PadLeft(std::string_view text, int length, char fill);
std::string ReplaceCharsInSet(std::string_view text, const CharSet& set, char newChar);
std::string KeepCharsInSet(std::string_view text, const CharSet& set);
// True when text equals one element exactly (case counts).
bool StrInArray(std::string_view text, const std::vector<std::string>& array);

// The class library's file-mask match: '*', '?' and '[...]' sets (ranges a-z,
// '!' first to negate), letters compared without regard to case. A malformed
// mask raises kw::EMaskException "'<mask>' is an invalid mask at (<n>)".
bool MatchesMask(std::string_view name, std::string_view mask);
// True when fileName matches one of the delimited masks (blanks around each
// mask removed); False for an empty or blank list.
bool MatchesMaskList(std::string_view fileName, std::string_view maskList, char delimiter);

// The class library's Trim: the text without blanks and control characters at both ends.
std::string Trim(std::string_view text);

// Every byte as two upper-case hexadecimal digits, and back. HexToStr raises
// kw::EConvertError for a pair that is not hexadecimal; an odd last digit is
// converted alone.
std::string StrToHex(std::string_view text);
std::string HexToStr(std::string_view hex);

// --- CRC-32 (reflected polynomial 0xEDB88320, the one zlib computes) ---------

using CRC32Table = std::array<uint32_t, 256>;
// Fills the 256 entries of the standard reflected table.
void MakeCRC32Table(CRC32Table& table);
// The table built once, before anything runs.
const CRC32Table& crc32Table();
// CRC-32 of the text's bytes (0 for an empty text).
uint32_t StringCRC32(std::string_view text);
// Running form: state starts at CRC32_INITIAL, the CRC is ~state at the end.
constexpr uint32_t CRC32_INITIAL = 0xFFFFFFFFu;
uint32_t CRC32Update(uint32_t state, const void* data, size_t length);

// --- small values ------------------------------------------------------------

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};

inline bool IfThenBool(bool condition, bool whenTrue, bool whenFalse) { return condition ? whenTrue : whenFalse; }
inline int RectWidth(const TRect& r) { return r.Right - r.Left; }
inline int RectHeight(const TRect& r) { return r.Bottom - r.Top; }
inline bool IsBetween(int value, int low, int high) { return low <= value && value <= high; }
inline int MaxOf(int a, int b) { return a > b ? a : b; }
inline int MinOf(int a, int b) { return a < b ? a : b; }
// Value clamped to min..max; raises kw::ERangeError
// "<min> is not less than or equal to <max>" when max < min.
int EnsureInRange(int value, int min, int max);

// --- command line, paths and files ---------------------------------------------

// The program's arguments without the program name (ParamStr 1..ParamCount),
// handed over by main before anything reads them.
void SetProgramArguments(std::vector<std::string> arguments);
const std::vector<std::string>& ProgramArguments();
// True, with value set, when an argument is the switch: its first character is
// in switchChars (when the set is empty the first character is skipped
// anyway) and the characters after it, as many as the switch has, equal the
// switch (without regard to case when ignoreCase). Value is the rest of the
// argument. No match leaves value unchanged.
bool FindSwitchValue(std::string_view switchName, const CharSet& switchChars, bool ignoreCase, std::string& value);
// The same, over a given argument list.
bool FindSwitchValueIn(const std::vector<std::string>& arguments, std::string_view switchName,
                       const CharSet& switchChars, bool ignoreCase, std::string& value);
// The switch characters the editor uses: the minus sign and the slash.
const CharSet& editorSwitchChars();

// Folder of the running program file, with a trailing slash.
std::string GetAppPath();
// The absolute path with every component as it is on disk. Raises kw::EAbort
// "Path <path> does not exist (<errno>)!" when the last component is missing;
// the root "/" gives the empty text (so that "/usr" comes back as "" + "/usr").
std::string GetLongPathName(const std::string& path);
// The path made absolute against the current folder ("." and ".." resolved
// by name), then passed through GetLongPathName.
std::string ExpandLongPathName(const std::string& path);
std::string ExpandFileName(const std::string& path);
// Clears the list and fills it with the names (without folder) of every entry
// that matches the mask's name part, files and folders alike. A null list
// raises kw::Exception "Files variable is not assigned".
void ListFiles(const std::string& mask, std::vector<std::string>* list);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config (the home folder from the password database when
// HOME is unset); no trailing slash; empty when there is no home folder.
std::string UserConfigFolder();

// --- registry and list views -------------------------------------------------

// The registry roots. The registry is the per-user settings file
// $XDG_CONFIG_HOME/lumora/lumora.ini (the user's root) or the system-wide
// /etc/lumora/lumora.ini (the machine's root), one section per key path.
enum class RootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
std::string registryFilePath(RootKey root);
// The stored Boolean (an integer, non-zero is True; "true"/"false" accepted)
// when the key and the value exist, else the default.
bool RegReadBool(RootKey root, const std::string& keyPath, const std::string& valueName, bool defaultValue);

// Column shifted left by one, plus 1 when ascending.
inline int MakeSortParam(bool ascending, int column) { return (column << 1) + (ascending ? 1 : 0); }
// Case-insensitive (ASCII) comparison of two captions, negated when bit 0 of
// sortParam is clear.
int CompareListItemCaptions(std::string_view caption1, std::string_view caption2, int sortParam);

}  // namespace kw
