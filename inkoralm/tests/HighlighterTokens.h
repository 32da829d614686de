// Test helpers: the token stream of a text as a highlighter scans it.
#pragma once

#include "dialogs/SynEditHighlighter.h"

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// (kind, text) per token, or (attribute storage name, text) with "-" for none.
using KindTokens = std::vector<std::pair<int, std::string>>;
using NamedTokens = std::vector<std::pair<std::string, std::string>>;

template <class Tokens, class Describe>
Tokens ScanTokens(inkora::TSynCustomHighlighter& highlighter, std::string_view text, intptr_t range,
                  Describe describe) {
    highlighter.SetRange(range);
    highlighter.SetLine(text, 0);
    Tokens tokens;
    while (!highlighter.GetEol()) {
        tokens.emplace_back(describe(highlighter), highlighter.GetToken());
        highlighter.Next();
    }
    return tokens;
}

inline KindTokens ScanKinds(inkora::TSynCustomHighlighter& highlighter, std::string_view text, intptr_t range) {
    return ScanTokens<KindTokens>(highlighter, text, range,
                                  [](inkora::TSynCustomHighlighter& h) { return h.GetTokenKind(); });
}

inline NamedTokens ScanNames(inkora::TSynCustomHighlighter& highlighter, std::string_view text, intptr_t range) {
    return ScanTokens<NamedTokens>(highlighter, text, range, [](inkora::TSynCustomHighlighter& h) {
        inkora::TSynHighlighterAttributes* attribute = h.GetTokenAttribute();
        return attribute != nullptr ? attribute->Name() : std::string("-");
    });
}

template <class Tokens>
std::string ShowTokens(const Tokens& tokens) {
    std::ostringstream out;
    for (const auto& token : tokens) out << "(" << token.first << ",\"" << token.second << "\") ";
    return out.str();
}

}  // namespace testing_support
