// Spell checking of the editing panes, over Hunspell.
//
// A dictionary language is a pair of files in the dictionary folder: the
// word list "<language>.dic" and its affix rules "<language>.aff" (Hunspell's
// own format; Debian's dictionaries can be copied or linked there under any
// name). The user dictionary of a language is "<language>.txt" in the user
// dictionary folder, one word a line; words added by the user are saved there
// at once and count as correct from then on. Words skipped with SkipAll count
// as correct until the checker goes.
//
// Texts are the editor's single-byte text (kw/kwCp1252.h); they are turned
// into the dictionary's own encoding (its "SET" line) for Hunspell and the
// suggestions back. A suggestion with a character that has no single byte is
// left out.
//
// The checked attributes are the names of the highlighter attributes whose
// tokens are checked ("Text" is the text of a document without highlighter).
// Adding "Comment", "String" or "Identifier" removes "Unknown Word" first;
// removing a name never adds one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace inkora {

class TSynSpellCheck {
public:
    TSynSpellCheck();
    ~TSynSpellCheck();
    TSynSpellCheck(const TSynSpellCheck&) = delete;
    TSynSpellCheck& operator=(const TSynSpellCheck&) = delete;

    // The folders (with or without a trailing "/").
    void SetDictionaryPath(const std::string& folder) { m_dictionaryPath = folder; }
    void SetUserDirectory(const std::string& folder) { m_userDirectory = folder; }
    const std::string& DictionaryPath() const { return m_dictionaryPath; }
    const std::string& UserDirectory() const { return m_userDirectory; }

    // Both files of the language are in the dictionary folder.
    bool DictionaryExists(const std::string& language) const;
    // Loads the language and its user dictionary; false (nothing loaded) when
    // the language has no dictionary or Hunspell cannot read it.
    bool LoadDictionary(const std::string& language);
    void UnloadDictionary();
    bool IsDictionaryLoaded() const { return m_hunspell != nullptr; }
    const std::string& Language() const { return m_language; }

    // True for a correct word, and for every word while no dictionary is loaded.
    bool CheckWord(std::string_view word) const;
    std::vector<std::string> Suggestions(std::string_view word) const;
    // Adds the word to the user dictionary and saves it; false when the file
    // cannot be written (the word still counts as correct until the end).
    bool AddToUserDictionary(const std::string& word);
    void SkipAll(const std::string& word);
    std::string UserDictionaryFile() const;

    // --- the checked attributes ---------------------------------------------------------------
    std::vector<std::string> CheckedAttributes;
    bool IsAttributeChecked(std::string_view name) const;
    void ToggleAttribute(const std::string& name);

private:
    struct THunspell;
    std::string ToDictionary(std::string_view word) const;
    bool FromDictionary(const std::string& word, std::string& out) const;

    std::string m_dictionaryPath;
    std::string m_userDirectory;
    std::string m_language;
    std::unique_ptr<THunspell> m_hunspell;
    std::set<std::string> m_userWords;  // as typed, single-byte
    std::set<std::string> m_skipped;
    std::vector<std::string> m_userOrder;
};

// A word of a line: its first byte and its length.
struct TSpellWord {
    size_t Start = 0;
    size_t Length = 0;
    bool operator==(const TSpellWord& other) const { return Start == other.Start && Length == other.Length; }
};

// The words of a single-byte text: runs of letters, with apostrophes inside
// them. A run joined to digits or underscores (a name such as X1 or
// file_name) and a single letter are no words to check.
std::vector<TSpellWord> SpellWords(std::string_view text);

// The misspelled words of a text whose word starts lie in a checked
// attribute; attributeAt gives the attribute name of a byte.
std::vector<TSpellWord> MisspelledWords(const TSynSpellCheck& checker, std::string_view text,
                                        const std::function<std::string_view(size_t)>& attributeAt);

// Makes the system's English dictionary the language "English" of the
// dictionary folder when that has none: links "English.dic" and "English.aff"
// to systemFolder's "en_US" pair. Nothing happens when either file of the
// folder exists or the system has no such dictionary; false when a link
// could not be made.
bool ProvideSystemDictionary(const std::string& dictionaryFolder, const std::string& systemFolder);

// The camel-caps command's word list: one word a line, compared without
// regard to case.
class TCamelCapsDictionary {
public:
    // False (and closed) when the file cannot be read.
    bool LoadFromFile(const std::string& fileName);
    void Close() { m_words.clear(); m_open = false; }
    bool IsOpen() const { return m_open; }
    bool IsWord(std::string_view word) const;

private:
    std::set<std::string> m_words;  // lower case
    bool m_open = false;
};

// The text scanned character by character into a buffer: as soon as the
// buffer is longer than 2 characters and a word of the list, it is appended
// with its first letter in upper case and the rest in lower case and the
// buffer starts again; what remains at the end is appended the same way.
std::string CamelCapsText(std::string_view text, const TCamelCapsDictionary& dictionary);

// Debian's folder of Hunspell dictionaries.
constexpr const char* SYSTEM_HUNSPELL_FOLDER = "/usr/share/hunspell";

}  // namespace inkora
