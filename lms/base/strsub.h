// Substitution tables: the process's substitution list (SUBSTITUTE statements
// and built-in placeholders such as "[WSID]") applied to names, and StringMap,
// a map of counted texts used for printer substitutions and HTTP control files.
//
// Invariants:
// 1. A substitution list's block holds key/value pairs as consecutive
//    NUL-terminated texts, key then value, ended by one more NUL; usedLen
//    counts the bytes including that final NUL (1 for an empty list) and never
//    exceeds capacity, which grows in steps of 200 bytes (setSubstitution).
// 2. Keys are never empty: an empty key would read as the end of the list
//    (setSubstitution refuses it) and would match everywhere in a StringMap
//    (the lookups pass it over).
// 3. A StringMap owns every key and value (one heap bstring each) and its two
//    arrays; entries keep their order of insertion.
#pragma once

#include "common.h"

// The substitution list. A list whose block is null is empty.
struct SubstitutionList {
    char* block = nullptr;
    int capacity = 0;  // bytes allocated
    int usedLen = 0;   // bytes in use, including the final NUL
};
extern SubstitutionList g_substitutions;  // the process's list

// Replaces the value of an existing key in place or appends the pair: 0, or -1
// when the block cannot grow or the key is empty.
int setSubstitution(SubstitutionList* list, const char* key, const char* value);
// Removes a pair: 0, or -1 when the key is not in the list.
int removeSubstitution(SubstitutionList* list, const char* key);
// Empties a list and releases its block.
void clearSubstitutions(SubstitutionList* list);
// The value of the first pair of the process's list with that key, or "".
const char* lookupSubstitution(const char* key);
// Rewrites the NUL-terminated name in place through the process's list (keys
// are found in an upper-cased copy; every occurrence is replaced, again from
// the start after each replacement). A leading '~' is removed instead. The
// name stays shorter than min(maxLength, 512): 0, or -1 when a replacement
// would pass that (replacements made so far stay) or the name is already too long.
int applySubstitutions(char* name, int maxLength);

class StringMap {
public:
    StringMap() = default;
    StringMap(const StringMap&) = delete;
    StringMap& operator=(const StringMap&) = delete;
    virtual ~StringMap();

    // Replaces the value of the key (compared byte for byte when exact, else
    // ignoring case) by a copy of value, or appends copies of both.
    void set(bool exact, const bstring* key, const bstring* value);

    int count = 0;
    bstring** keys = nullptr;
    bstring** values = nullptr;

private:
    int capacity_ = 0;
};

// StringMap::set for C-string key and value, the key matched ignoring case.
void setStringMapText(const char* key, const char* value, StringMap* map);
// A new heap text (released with free) in which, at each position, the
// longest key that matches ignoring case (ties: the later entry) is replaced
// by its value; null when memory runs out. Linear in the text.
bstring* applyStringMap(const StringMap* map, const bstring* text);
// The index of the first entry whose key has the length and bytes of key, or -1.
int findStringMapEntry(const StringMap* map, const bstring* key, bool exact);
// The first entry, in insertion order, whose key is not longer than length and
// equals the beginning of text; gives its index and value.
bool matchStringMapPrefix(const StringMap* map, const char* text, int length, int* entry, const bstring** value,
                          bool exact);
// The first n bytes of key equal text (byte for byte when exact, else ignoring case).
bool stringMapKeyEquals(const char* text, const bstring* key, int n, bool exact);
