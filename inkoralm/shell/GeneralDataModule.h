// TdmIKG, the general data module: the objects several parts of the editor
// share. It owns the two option objects and the registry of highlighters:
// the 45 built-in highlighters in their fixed order, then the custom ones
// loaded from the custom-highlighter list, with their file masks and the
// per-highlighter files of the data folder. The file lists, search engines
// and the options dialog join it with the editor shell.
//
// Invariants:
// 1. The table never holds an empty entry: entries 0..44 are the built-in
//    highlighters, entries from 45 on the custom ones, in list order.
// 2. Lookups never fail: an index outside the table gives an empty text, -1
//    or the plain-text highlighter SynGeneralSyn1.
// 3. The table changes only in LoadCustomHighlighters, which announces it
//    through the three events once they are assigned.
#pragma once

#include "dialogs/SynEditHighlighter.h"
#include "kw/kwStrings.h"
#include "lumora/LMOptions.h"
#include "dialogs/SynSpellCheck.h"
#include "lumora/SynHighlighterLM.h"
#include "shell/GenOptions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace inkora {

class TdmIKG {
public:
    TdmIKG();
    ~TdmIKG();
    TdmIKG(const TdmIKG&) = delete;
    TdmIKG& operator=(const TdmIKG&) = delete;

    // Loads LMOptions, then GenOptions, the extension, exclusion and custom
    // highlighter lists from the data folder, then the custom highlighters.
    void DataModuleCreate();

    TLMOptions LMOptions;
    TGenOptions GenOptions;
    kw::TStringList FFileExtensions;      // language name=extra masks separated by ";"
    kw::TStringList FExclusions;          // "#exclude <name>=<kind>" lines
    kw::TStringList FCustomHighlighters;  // display name=language file in "Highlighters"

    // Events of the main window; their exceptions are swallowed.
    std::function<void(TdmIKG& sender, TSynCustomHighlighter* highlighter, bool removed)>
        OnHighlighterListChanged;
    std::function<void(TdmIKG& sender)> OnHighlightersChanging;
    std::function<void(TdmIKG& sender)> OnHighlightersChanged;

    // --- the highlighter registry -----------------------------------------------------
    static constexpr int BUILTIN_HIGHLIGHTER_COUNT = 45;
    // The table length, or 45 without the custom highlighters.
    int GetHighlighterCount(bool includeCustom = true) const;
    // SynGeneralSyn1 for an index outside the table.
    TSynCustomHighlighter* GetHighlighter(int index) const;
    TSynCustomHighlighter* GetDefaultHighlighter() const { return SynGeneralSyn1; }
    int IndexOfHighlighter(const TSynCustomHighlighter* highlighter) const;
    // The key of the per-highlighter files ("qds" for Lumora, a custom
    // highlighter's default extension); empty outside the table.
    std::string GetHighlighterKey(int index) const;
    // "General" is given as "Text"; empty outside the table.
    std::string GetLanguageName(int index) const;
    // "general" in any case is taken as "Text"; names compare with case; -1.
    int IndexOfLanguage(const std::string& name) const;
    // Every language name followed by CR LF, in table order.
    std::string GetLanguageList(bool includeCustom = true) const;
    // The same names sorted, each once.
    std::string GetSortedLanguageList(bool includeCustom = true) const;
    // First "|" field of the default filter.
    std::string GetHighlighterFilterName(int index) const;
    std::string GetExtraExtensions(int index) const;
    // Second "|" field of the default filter, ";" and the extra extensions.
    std::string GetHighlighterMasks(int index) const;
    // Every entry's filter, ";" and extra extensions, joined by the separator.
    std::string GetFileFilter(const std::string& separator) const;
    // The first index whose masks match "*." + the extension (lower case,
    // dots as blanks, trimmed); -1.
    int FindHighlighterForFile(const std::string& extension) const;
    TSynCustomHighlighter* GetHighlighterForExtension(const std::string& extension) const;
    std::string GetColorsFile(int index) const;
    std::string GetCodeTemplatesFile(int index) const;
    std::string GetCompletionCodeFile(int index) const;
    std::string GetHelpContextFile(int index) const;
    // Token kinds of keywords and symbols for token matching (-1: none).
    int KeywordTokenKind(int index) const;
    int SymbolTokenKind(int index) const;
    // Rebuilds the custom part of the table from FCustomHighlighters; a
    // highlighter that fails to load is logged and left out.
    void LoadCustomHighlighters();
    // Every highlighter whose colours file exists loads it.
    void LoadHighlighterColors();

    // Built-in highlighters by component name ("SynPasSyn1"); null when unknown.
    TSynCustomHighlighter* FindComponent(const std::string& name) const;
    TSynLumoraSyn* SynLumoraSyn1 = nullptr;
    TSynCustomHighlighter* SynGeneralSyn1 = nullptr;

    // The spell checker of the panes, and the word list of the camel-caps command.
    TSynSpellCheck SynSpellCheck1;
    TCamelCapsDictionary CamelCapsCheck1;

private:
    std::string PerHighlighterFile(const char* folder, int index) const;

    std::vector<std::unique_ptr<TSynCustomHighlighter>> m_builtIn;  // the 45 components
    std::vector<std::unique_ptr<TSynCustomHighlighter>> m_custom;   // owned custom highlighters
    std::vector<TSynCustomHighlighter*> m_highlighters;             // the table
};

}  // namespace inkora
