// The file search engine of find in files: a small pattern language compiled
// into a byte program, matched line by line over every file of a folder (and
// its sub-folders) whose name matches one of the file masks.
//
// Pattern program: a byte sequence of operations ending with GREP_END and 0.
//
//   op  meaning                                          operands
//   1   this character                                   the character
//   2   "^": a tab or a space at this place              -
//   3   end of line                                      -
//   4   any character except end of line                 -
//   5   a character from the class                       members, then 0
//   6   a character not in the class                     members, then 0
//   7   a letter                                         -
//   8   a digit 0 to 9                                   -
//   9   a letter or digit                                -
//   10  a character with a code up to 64 except blank    -
//   11  a character in a range (inside a class)          low, high
//   12  end of the pattern                               -
//
// Classes hold single members and ranges (11 low high) and end with a 0 byte,
// so a range mixes with other members and with negation.
//
// The walk (Linux): only regular files are opened (a FIFO, a device or a
// socket in the tree is never opened, also through a symbolic link); a
// symbolic link to a folder is followed unless that folder was searched
// already, so link loops end; each file is searched once even when several
// masks match it. A file whose first block holds a zero byte is binary and is
// skipped; a zero byte further on ends the search of that file. A line of
// GREP_MAX_LINE characters or more ends the search of that file (the lines
// before it keep their hits). The abort query is asked before each folder,
// each file and each block read, so a cancel stops inside a large file too.
#pragma once

#include "kw/kwExceptions.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inkora {

// Option bits of a find-in-files request.
constexpr uint8_t FIF_CASE_SENSITIVE = 1;
constexpr uint8_t FIF_WHOLE_WORD = 2;
constexpr uint8_t FIF_REGULAR = 4;
constexpr uint8_t FIF_RECURSE = 8;

constexpr int GREP_MAX_PATTERN = 500;
// Lines are searched up to GREP_MAX_LINE - 1 characters.
constexpr int GREP_MAX_LINE = 1023;

enum TGrepOp : uint8_t {
    opChar = 1,
    opBol = 2,
    opEol = 3,
    opAny = 4,
    opClass = 5,
    opNClass = 6,
    opAlpha = 7,
    opDigit = 8,
    opAlnum = 9,
    opPunct = 10,
    opRange = 11,
    opEnd = 12,
};

// A line longer than the engine searches (shown to the user).
class ELineTooLong : public kw::Exception {
public:
    using kw::Exception::Exception;
};
// The same, ending the file in silence (find in files).
class ESilentLineTooLong : public kw::EAbort {
public:
    using kw::EAbort::EAbort;
};

class TBaseSearcher {
public:
    TBaseSearcher();
    virtual ~TBaseSearcher();
    TBaseSearcher(const TBaseSearcher&) = delete;
    TBaseSearcher& operator=(const TBaseSearcher&) = delete;

    // True: stop the search.
    std::function<bool()> OnAbortQuery;
    // A folder, with its trailing "/", before its files are searched.
    std::function<void(const std::string& folder)> OnSearchFolder;
    // A match: file name, 1-based line number, 1-based column, the line as read.
    std::function<void(const std::string& fileName, int line, int column, std::string_view lineText)> OnFound;
    // A line too long: true skips the rest of the file in silence; false
    // reports it through OnLineTooLong first.
    bool SilentLineTooLong = true;
    std::function<void(const std::string& message)> OnLineTooLong;

    uint8_t Options = 0;

    // Collapses doubled ";", drops one trailing ";" and trims blanks.
    void SetFileMask(const std::string& masks);
    const std::string& FileMask() const { return m_fileMask; }
    // Compiles the search text; raises kw::Exception with the user's message
    // for a text the pattern language refuses or a text over 500 characters.
    void SetPattern(const std::string& text);
    const std::vector<uint8_t>& Program() const { return m_program; }

    // Searches a folder (nothing when it does not exist).
    void Search(const std::string& folder);
    // Searches one file (a regular file; anything else is passed over).
    void SearchFile(const std::string& fileName);
    // The matches of the compiled pattern in one line: 0-based start columns.
    void MatchLine(std::string_view line, std::string_view asRead, int lineNumber);

    // Statistics of the last search.
    int64_t FilesSearched = 0;
    int64_t BytesRead = 0;

protected:
    bool Aborted();
    void SearchFolder(const std::string& folder);
    bool MatchAt(const uint8_t* line, int length, int start, int& end) const;

    std::string m_fileMask = "*.*";
    std::vector<std::string> m_masks;
    std::vector<uint8_t> m_program;
    // The pattern's leading literal characters (for a fast scan), and the case-folded form.
    std::string m_literalPrefix;
    bool m_wholeLiteral = false;
    // The prefix's rarest byte in ordinary text and its offset: the block scan looks for it.
    size_t m_rareOffset = 0;
    bool m_abort = false;
    std::string m_currentFile;
    std::vector<char> m_readBuffer;
    std::vector<char> m_lower;  // the block lower-cased (case-insensitive searches)
    std::string m_line;
    std::set<std::pair<uint64_t, uint64_t>> m_visited;
};

class TSearcher : public TBaseSearcher {
public:
    int64_t TotalBytes() const { return BytesRead; }
};

// The lower case of an ASCII letter; other bytes unchanged.
inline uint8_t grepLower(uint8_t c) { return uint8_t(c + ((unsigned(c) - 'A' < 26u) ? 32 : 0)); }

}  // namespace inkora
