#include "SynHighlighterStock.h"

#include "kw/kwCp1252.h"

#include <algorithm>
#include <cstring>

namespace inkora {

namespace {

// Range values besides 0 (nothing open), 1 and 2 (block comment pair open).
constexpr int RANGE_STRING = 0x100;  // | quote: a string carried over line ends
constexpr int RANGE_TRIPLE = 0x200;  // | quote: a triple-quoted string
constexpr int RANGE_MARKUP_TAG = 0x1000;
constexpr int RANGE_MARKUP_COMMENT = 0x1001;
constexpr int RANGE_MARKUP_CDATA = 0x1002;
constexpr int RANGE_MARKUP_PI = 0x1003;
constexpr int RANGE_MARKUP_SCRIPT = 0x1004;
constexpr int RANGE_MARKUP_TAGNAME = 0x1005;
constexpr int RANGE_MARKUP_DECL = 0x1006;
constexpr int RANGE_MARKUP_VALUE = 0x1100;  // | quote: an attribute value carried over line ends
constexpr int RANGE_WORD_COMMENT = 1;       // blank words: "(" comment open

// Markup constructs that run from an opening to a closing mark, possibly
// over line ends; tried in this order ("<!--" before "<!").
struct MarkupConstruct {
    const char* opening;
    const char* closing;
    int range;
    TStockRole role;
};
constexpr MarkupConstruct MARKUP_CONSTRUCTS[] = {
    {"<!--", "-->", RANGE_MARKUP_COMMENT, srComment},
    {"<![CDATA[", "]]>", RANGE_MARKUP_CDATA, srString},
    {"<?", "?>", RANGE_MARKUP_PI, srPreprocessor},
    {"<!", ">", RANGE_MARKUP_DECL, srPreprocessor},
};

bool isSpace(unsigned char c) {
    return (c >= 1 && c <= 9) || c == 11 || c == 12 || (c >= 14 && c <= 32);
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isHexDigit(unsigned char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::vector<std::string> splitWords(const char* text) {
    std::vector<std::string> words;
    if (text == nullptr) return words;
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        size_t end = rest.find(' ', start);
        words.emplace_back(rest.substr(start, end - start));
        if (end == std::string_view::npos) break;
        rest = rest.substr(end);
    }
    return words;
}

std::vector<std::string> sortedWords(const char* text, bool caseSensitive) {
    std::vector<std::string> words = splitWords(text);
    if (!caseSensitive)
        for (std::string& word : words) word = kw::upperCase(word);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

struct RoleName {
    const char* name;
    TFontStyles style;
};

constexpr RoleName ROLE_NAMES[srRoleCount] = {
    {"Comment", fsItalic},      // srComment
    {"Identifier", 0},          // srIdentifier
    {"Reserved Word", fsBold},  // srKey (the row may rename it)
    {nullptr, 0},               // srNull
    {"Number", 0},              // srNumber
    {"Space", 0},               // srSpace
    {"String", 0},              // srString
    {"Symbol", 0},              // srSymbol
    {nullptr, 0},               // srUnknown: painted as an identifier
    {"Preprocessor", 0},        // srPreprocessor
    {"Keyword", fsBold},        // srKey2 (the row names it)
    {"Variable", 0},            // srVariable
    {"Section", fsBold},        // srSection
    {"Text", 0},                // srText
    {"Element Name", fsBold},   // srTag
    {"Attribute Name", 0},      // srAttribute
    {"Attribute Value", 0},     // srValue
    {"Escape Ampersand", 0},    // srEntity
    {"Label", fsBold},          // srLabel
    {"Brace", 0},               // srBrace
};

// The roles a row uses: its mode's roles and those its switches add.
std::array<bool, srRoleCount> usedRoles(const TStockHighlighter& row) {
    const TStockLanguage& language = *row.language;
    std::array<bool, srRoleCount> used{};
    auto use = [&used](std::initializer_list<TStockRole> roles) {
        for (TStockRole role : roles) used[role] = true;
    };
    use({srNull, srSpace, srUnknown});
    switch (language.mode) {
        case TStockMode::Code:
        case TStockMode::BlankWords:
            use({srComment, srIdentifier, srNumber, srString});
            if (language.flags & sfPreprocessor) use({srPreprocessor});
            if (language.flags & sfVariables) use({srVariable});
            if (language.flags & sfSectionLines) use({srSection});
            if (language.keywords2 != nullptr) use({srKey2});
            break;
        case TStockMode::Markup:
            use({srComment, srIdentifier, srNumber, srString, srPreprocessor, srText, srAttribute, srValue,
                 srEntity});
            if (row.keywordKind < 0) use({srTag});
            break;
        case TStockMode::Ini: use({srComment, srNumber, srString, srSection, srText}); break;
        case TStockMode::Batch:
            use({srComment, srIdentifier, srNumber, srString, srVariable, srLabel});
            break;
        case TStockMode::TeX: use({srComment, srText, srKey2, srBrace}); break;
    }
    used[srKey] = row.keywordKind >= 0;
    used[srSymbol] = row.symbolKind >= 0;
    return used;
}

}  // namespace

TSynStockSyn::TSynStockSyn(const TStockHighlighter& row) : m_row(row), m_language(*row.language) {
    const bool caseSensitive = (m_language.flags & sfCaseSensitive) != 0;
    m_keywords = sortedWords(m_language.keywords, caseSensitive);
    m_keywords2 = sortedWords(m_language.keywords2, caseSensitive);
    m_lineComments = splitWords(m_language.lineComments);
    m_firstComments = splitWords(m_language.firstComments);
    m_column0Comments = splitWords(m_language.column0Comments);
    std::vector<std::string> block = splitWords(m_language.blockComments);
    for (size_t i = 0; i + 1 < block.size() && m_blockComments.size() < 2; i += 2)
        m_blockComments.emplace_back(block[i], block[i + 1]);
    for (int c = 0; c < 256; ++c)
        m_identChar[size_t(c)] =
            isLetter(static_cast<unsigned char>(c)) || isDigit(static_cast<unsigned char>(c)) || c == '_';
    for (const char* p = m_language.identExtra; p != nullptr && *p != '\0'; ++p)
        m_identChar[static_cast<unsigned char>(*p)] = true;
    for (const char* p = m_language.symbols; p != nullptr && *p != '\0'; ++p)
        m_symbolChar[static_cast<unsigned char>(*p)] = true;

    // Kind numbers: the keyword and symbol roles keep the row's numbers, the
    // others are numbered in role order around them.
    std::array<bool, srRoleCount> used = usedRoles(row);
    int next = 0;
    for (int role = 0; role < srRoleCount; ++role) {
        m_kindOfRole[size_t(role)] = -1;
        if (!used[size_t(role)]) continue;
        if (role == srKey) {
            m_kindOfRole[size_t(role)] = row.keywordKind;
            continue;
        }
        if (role == srSymbol) {
            m_kindOfRole[size_t(role)] = row.symbolKind;
            continue;
        }
        while (next == row.keywordKind || next == row.symbolKind) ++next;
        m_kindOfRole[size_t(role)] = next++;
    }
    for (int role = 0; role < srRoleCount; ++role) {
        if (!used[size_t(role)] || ROLE_NAMES[role].name == nullptr) continue;
        const char* name = ROLE_NAMES[role].name;
        if (role == srKey && m_language.keyName != nullptr) name = m_language.keyName;
        if (role == srKey2 && m_language.keywords2Name != nullptr) name = m_language.keywords2Name;
        TFontStyles style = ROLE_NAMES[role].style;
        if (role == srKey && std::strcmp(name, "Reserved Word") != 0) style = 0;
        m_attributeOfRole[size_t(role)] = AddAttribute(name, style);
    }
    m_attributeOfRole[srUnknown] = m_attributeOfRole[srIdentifier];
    SetAttributesOnChange();
    SetDefaultFilter(m_language.filter);
}

bool TSynStockSyn::IsSameClass(const TSynCustomHighlighter& source) const {
    auto* stock = dynamic_cast<const TSynStockSyn*>(&source);
    return stock != nullptr && &stock->m_row == &m_row;
}

TSynHighlighterAttributes* TSynStockSyn::GetDefaultAttribute(int role) const {
    return RoleAttribute(role, {m_attributeOfRole[srComment], m_attributeOfRole[srIdentifier], m_attributeOfRole[srKey],
                                m_attributeOfRole[srString], m_attributeOfRole[srSpace]});
}

kw::CharSet TSynStockSyn::GetIdentChars() const {
    kw::CharSet set;
    for (int c = 0; c < 256; ++c)
        if (m_identChar[size_t(c)]) set.set(size_t(c));
    return set;
}

bool TSynStockSyn::IsKeyword(std::string_view word) const {
    return Classify(word) == wcKey;
}

TSynStockSyn::WordClass TSynStockSyn::Classify(std::string_view word) const {
    if (m_kindOfRole[srKey] < 0 && m_keywords2.empty()) return wcNone;
    std::string key = (m_language.flags & sfCaseSensitive) ? std::string(word) : kw::upperCase(word);
    if (m_kindOfRole[srKey] >= 0 && std::binary_search(m_keywords.begin(), m_keywords.end(), key))
        return wcKey;
    if (std::binary_search(m_keywords2.begin(), m_keywords2.end(), key)) return wcKey2;
    return wcNone;
}

TStockRole TSynStockSyn::Used(TStockRole role) const {
    if (m_kindOfRole[role] >= 0) return role;
    TStockRole fallback = role == srSymbol ? srUnknown : srIdentifier;
    return m_kindOfRole[fallback] >= 0 ? fallback : srUnknown;
}

void TSynStockSyn::SetLine(std::string_view text, int lineNumber) {
    TakeLine(text, lineNumber);
    m_lineHasContent = false;
    m_afterEquals = false;
    Next();
}

void TSynStockSyn::Next() {
    m_tokenPos = m_run;
    switch (m_language.mode) {
        case TStockMode::Code: ScanCode(); break;
        case TStockMode::Markup: ScanMarkup(); break;
        case TStockMode::Ini: ScanIni(); break;
        case TStockMode::Batch: ScanBatch(); break;
        case TStockMode::TeX: ScanTeX(); break;
        case TStockMode::BlankWords: ScanBlankWords(); break;
    }
    m_role = Used(m_role);
    if (m_role != srSpace && m_role != srNull && !m_keepLineStart) m_lineHasContent = true;
    m_keepLineStart = false;
}

// --- shared steps -----------------------------------------------------------------------

bool TSynStockSyn::CommonToken(unsigned char& c) {
    if (m_run >= m_length) {
        m_role = srNull;
        return true;
    }
    c = At(m_run);
    if (c == '\r' || c == '\n') {
        LineBreak();
        return true;
    }
    if (isSpace(c)) {
        Spaces();
        return true;
    }
    return false;
}

bool TSynStockSyn::Matches(std::string_view marker) const {
    return m_line.compare(size_t(m_run), marker.size(), marker) == 0;
}

// A marker ending in a letter must stand as a word; letters ignore case
// unless the language's keywords do not.
bool TSynStockSyn::MatchesWord(std::string_view marker) const {
    if (size_t(m_length - m_run) < marker.size()) return false;
    std::string_view text = std::string_view(m_line).substr(size_t(m_run), marker.size());
    bool same = (m_language.flags & sfCaseSensitive) ? text == marker : kw::sameTextIgnoreCase(text, marker);
    if (!same) return false;
    if (!isLetter(static_cast<unsigned char>(marker.back()))) return true;
    int after = m_run + int(marker.size());
    return after >= m_length || !m_identChar[static_cast<unsigned char>(m_line[size_t(after)])];
}

bool TSynStockSyn::StartsLineComment() {
    if (m_run == 0 || (m_run > 0 && (m_line[size_t(m_run - 1)] == '\n' || m_line[size_t(m_run - 1)] == '\r')))
        for (const std::string& marker : m_column0Comments)
            if (Matches(marker)) return true;
    if (!m_lineHasContent)
        for (const std::string& marker : m_firstComments)
            if (MatchesWord(marker)) return true;
    for (const std::string& marker : m_lineComments)
        if (Matches(marker)) return true;
    return false;
}

void TSynStockSyn::ToLineEnd(TStockRole role) {
    while (!AtLineEnd()) ++m_run;
    m_role = role;
}

void TSynStockSyn::LineBreak() {
    SkipLineBreak();
    m_role = srSpace;
    m_lineHasContent = false;
    m_afterEquals = false;
}

void TSynStockSyn::Spaces() {
    while (m_run < m_length && isSpace(static_cast<unsigned char>(m_line[size_t(m_run)]))) ++m_run;
    m_role = srSpace;
}

bool TSynStockSyn::StartBlockComment() {
    for (size_t pair = 0; pair < m_blockComments.size(); ++pair) {
        if (!Matches(m_blockComments[pair].first)) continue;
        m_run += int(m_blockComments[pair].first.size());
        m_range = int(pair) + 1;
        ContinueBlockComment(int(pair));
        m_role = srComment;
        return true;
    }
    return false;
}

void TSynStockSyn::ContinueBlockComment(int pair) {
    const std::string& closing = m_blockComments[size_t(pair)].second;
    while (!AtLineEnd()) {
        if (Matches(closing)) {
            m_run += int(closing.size());
            m_range = 0;
            break;
        }
        ++m_run;
    }
    m_role = srComment;
}

void TSynStockSyn::ScanString(char quote, bool triple) {
    m_run += triple ? 3 : 1;
    m_range = (triple ? RANGE_TRIPLE : RANGE_STRING) | static_cast<unsigned char>(quote);
    ContinueString();
    // A string that may not span lines ends with its line.
    if (m_range != 0 && !triple && !(m_language.flags & sfMultiLineStrings)) m_range = 0;
}

void TSynStockSyn::ContinueString() {
    char quote = char(m_range & 0xFF);
    bool triple = (m_range & RANGE_TRIPLE) != 0;
    while (!AtLineEnd()) {
        char c = m_line[size_t(m_run)];
        if (m_language.escape != 0 && c == m_language.escape && !AtLineEnd(m_run + 1)) {
            m_run += 2;
            continue;
        }
        if (c == quote) {
            if (triple) {
                if (m_run + 2 < m_length && m_line[size_t(m_run + 1)] == quote &&
                    m_line[size_t(m_run + 2)] == quote) {
                    m_run += 3;
                    m_range = 0;
                    break;
                }
            } else if ((m_language.flags & sfDoubledQuoteEscape) && m_run + 1 < m_length &&
                       m_line[size_t(m_run + 1)] == quote) {
                m_run += 2;
                continue;
            } else {
                ++m_run;
                m_range = 0;
                break;
            }
        }
        ++m_run;
    }
    m_role = srString;
}

void TSynStockSyn::ScanNumber() {
    if (m_line[size_t(m_run)] == '0' && m_run + 1 < m_length && (m_line[size_t(m_run + 1)] | 0x20) == 'x') {
        m_run += 2;
        while (m_run < m_length && (isHexDigit(static_cast<unsigned char>(m_line[size_t(m_run)])) ||
                                    m_line[size_t(m_run)] == '_'))
            ++m_run;
    } else {
        while (m_run < m_length) {
            unsigned char c = static_cast<unsigned char>(m_line[size_t(m_run)]);
            if (c == '.') {
                if (m_run + 1 < m_length && m_line[size_t(m_run + 1)] == '.') break;
            } else if ((c == '+' || c == '-') && m_run > m_tokenPos &&
                       (m_line[size_t(m_run - 1)] | 0x20) == 'e' &&
                       isDigit(static_cast<unsigned char>(m_line[size_t(m_tokenPos)]))) {
                // the sign of an exponent
            } else if (!isLetter(c) && !isDigit(c) && c != '_') {
                break;
            }
            ++m_run;
        }
    }
    m_role = srNumber;
}

void TSynStockSyn::ScanWord() {
    while (m_run < m_length && m_identChar[static_cast<unsigned char>(m_line[size_t(m_run)])]) ++m_run;
    switch (Classify(std::string_view(m_line).substr(size_t(m_tokenPos), size_t(m_run - m_tokenPos)))) {
        case wcKey: m_role = srKey; break;
        case wcKey2: m_role = srKey2; break;
        case wcNone: m_role = srIdentifier; break;
    }
}

void TSynStockSyn::ScanVariable() {
    ++m_run;
    if (m_run < m_length && m_line[size_t(m_run)] == '{') {
        while (!AtLineEnd() && m_line[size_t(m_run)] != '}') ++m_run;
        if (!AtLineEnd()) ++m_run;
    } else {
        while (m_run < m_length && m_identChar[static_cast<unsigned char>(m_line[size_t(m_run)])]) ++m_run;
    }
    m_role = srVariable;
}

void TSynStockSyn::Symbol(int length) {
    bool symbol = m_symbolChar[static_cast<unsigned char>(m_line[size_t(m_run)])];
    m_run += length;
    m_role = symbol ? srSymbol : srUnknown;
}

// --- code -----------------------------------------------------------------------------------

void TSynStockSyn::ScanCode() {
    bool openComment = (m_range == 1 || m_range == 2) && size_t(m_range) <= m_blockComments.size();
    if (openComment || (m_range & (RANGE_STRING | RANGE_TRIPLE))) {
        // What is open carries on past the line end.
        if (m_run >= m_length) {
            m_role = srNull;
        } else if (AtLineEnd()) {
            LineBreak();
        } else if (openComment) {
            ContinueBlockComment(m_range - 1);
        } else {
            ContinueString();
        }
        return;
    }
    m_range = 0;
    unsigned char c = 0;
    if (CommonToken(c)) return;
    unsigned char next = At(m_run + 1);
    uint32_t flags = m_language.flags;
    if (StartsLineComment()) return ToLineEnd(srComment);
    if (!m_lineHasContent && (flags & sfSectionLines) && c == '[') {
        while (!AtLineEnd() && m_line[size_t(m_run)] != ']') ++m_run;
        if (!AtLineEnd()) ++m_run;
        m_role = srSection;
        return;
    }
    if (!m_lineHasContent && (flags & sfPreprocessor) && c == '#') return ToLineEnd(srPreprocessor);
    if (StartBlockComment()) return;
    if (m_language.quotes != nullptr && c != 0 && std::strchr(m_language.quotes, c) != nullptr) {
        bool triple = (flags & sfTripleQuotes) && next == c && m_run + 2 < m_length &&
                      m_line[size_t(m_run + 2)] == char(c);
        return ScanString(char(c), triple);
    }
    if ((flags & sfVariables) && m_language.variablePrefixes != nullptr && c != 0 &&
        std::strchr(m_language.variablePrefixes, c) != nullptr && (m_identChar[next] || next == '{'))
        return ScanVariable();
    if (isDigit(c) || (c == '.' && isDigit(next) && !(m_run > 0 && m_line[size_t(m_run - 1)] == '.')))
        return ScanNumber();
    if ((flags & sfDollarHex) && c == '$' && isHexDigit(next)) {
        ++m_run;
        while (m_run < m_length && isHexDigit(static_cast<unsigned char>(m_line[size_t(m_run)]))) ++m_run;
        m_role = srNumber;
        return;
    }
    if ((flags & sfHashCharCodes) && c == '#' && (isDigit(next) || next == '$')) {
        ++m_run;
        if (m_line[size_t(m_run)] == '$') ++m_run;
        while (m_run < m_length && isHexDigit(static_cast<unsigned char>(m_line[size_t(m_run)]))) ++m_run;
        m_role = srString;
        return;
    }
    if (isLetter(c) || c == '_') return ScanWord();
    Symbol();
}

// --- markup ---------------------------------------------------------------------------------

void TSynStockSyn::ScanMarkup() {
    if (m_run >= m_length) {
        m_role = srNull;
        return;
    }
    unsigned char c = static_cast<unsigned char>(m_line[size_t(m_run)]);
    if (c == '\r' || c == '\n') return LineBreak();
    // Constructs that end at a closing mark, possibly lines later.
    auto until = [this](const char* closing, TStockRole role) {
        size_t length = std::strlen(closing);
        while (!AtLineEnd()) {
            if (Matches(closing)) {
                m_run += int(length);
                m_range = 0;
                break;
            }
            ++m_run;
        }
        m_role = role;
    };
    for (const MarkupConstruct& construct : MARKUP_CONSTRUCTS)
        if (m_range == construct.range) return until(construct.closing, construct.role);
    switch (m_range) {
        case RANGE_MARKUP_SCRIPT:
            if (Matches("%>")) {
                m_range = 0;
                return Symbol(2);
            }
            if (isSpace(c)) return Spaces();
            if (m_language.quotes != nullptr && std::strchr(m_language.quotes, c) != nullptr) {
                ScanString(char(c), false);
                m_range = RANGE_MARKUP_SCRIPT;
                return;
            }
            if (StartsLineComment()) {
                // A script comment ends with its line or with the script block.
                while (!AtLineEnd() && !Matches("%>")) ++m_run;
                m_role = srComment;
                return;
            }
            if (isDigit(c)) return ScanNumber();
            if (isLetter(c) || c == '_') return ScanWord();
            return Symbol();
        case RANGE_MARKUP_TAGNAME:
            m_range = RANGE_MARKUP_TAG;
            if (isLetter(c) || c == '_') {
                while (m_run < m_length && m_identChar[static_cast<unsigned char>(m_line[size_t(m_run)])])
                    ++m_run;
                if (m_kindOfRole[srKey] < 0) {
                    m_role = srTag;
                } else {
                    bool known = Classify(std::string_view(m_line).substr(
                                     size_t(m_tokenPos), size_t(m_run - m_tokenPos))) == wcKey;
                    m_role = known || !(m_language.flags & sfKnownTagsOnly) ? srKey : srUnknown;
                }
                return;
            }
            break;  // no name: go on as inside the tag
        default: break;
    }
    if ((m_range & ~0xFF) == RANGE_MARKUP_VALUE) {
        char quote = char(m_range & 0xFF);
        while (!AtLineEnd()) {
            if (m_line[size_t(m_run++)] == quote) {
                m_range = RANGE_MARKUP_TAG;
                break;
            }
        }
        m_role = srValue;
        return;
    }
    if (m_range == RANGE_MARKUP_TAG) {
        if (isSpace(c)) return Spaces();
        if (c == '>') {
            m_range = 0;
            return Symbol();
        }
        if ((c == '/' || c == '?') && Matches(c == '/' ? "/>" : "?>")) {
            m_range = 0;
            return Symbol(2);
        }
        if (c == '"' || c == '\'') {
            ++m_run;
            m_range = RANGE_MARKUP_VALUE | c;
            while (!AtLineEnd()) {
                if (m_line[size_t(m_run++)] == char(c)) {
                    m_range = RANGE_MARKUP_TAG;
                    break;
                }
            }
            m_role = srValue;
            return;
        }
        if (m_identChar[c]) {
            while (m_run < m_length && m_identChar[static_cast<unsigned char>(m_line[size_t(m_run)])])
                ++m_run;
            m_role = srAttribute;
            return;
        }
        return Symbol();
    }
    // Text between tags.
    m_range = 0;
    if (isSpace(c)) return Spaces();
    if (c == '<') {
        if ((m_language.flags & sfScriptBlocks) && Matches("<%")) {
            m_range = RANGE_MARKUP_SCRIPT;
            m_run += Matches("<%=") ? 3 : 2;
            m_role = m_symbolChar['<'] ? srSymbol : srUnknown;
            return;
        }
        for (const MarkupConstruct& construct : MARKUP_CONSTRUCTS) {
            if (!Matches(construct.opening)) continue;
            m_run += int(std::strlen(construct.opening));
            m_range = construct.range;
            return until(construct.closing, construct.role);
        }
        int length = Matches("</") ? 2 : 1;
        m_range = RANGE_MARKUP_TAGNAME;
        return Symbol(length);
    }
    if (c == '&') {
        // "&name;" or "&#123;": only letters, digits and "#" before the ";".
        int look = m_run + 1;
        while (look < m_length &&
               (isLetter(static_cast<unsigned char>(m_line[size_t(look)])) ||
                isDigit(static_cast<unsigned char>(m_line[size_t(look)])) || m_line[size_t(look)] == '#'))
            ++look;
        if (look < m_length && look > m_run + 1 && m_line[size_t(look)] == ';') {
            m_run = look + 1;
            m_role = srEntity;
            return;
        }
        ++m_run;
        m_role = srText;
        return;
    }
    while (!AtLineEnd()) {
        unsigned char d = static_cast<unsigned char>(m_line[size_t(m_run)]);
        if (d == '<' || d == '&' || isSpace(d)) break;
        ++m_run;
    }
    m_role = srText;
}

// --- ini files --------------------------------------------------------------------------------

void TSynStockSyn::ScanIni() {
    m_range = 0;
    unsigned char c = 0;
    if (CommonToken(c)) return;
    if (!m_lineHasContent) {
        if (c == ';' || c == '#') return ToLineEnd(srComment);
        if (c == '[') {
            while (!AtLineEnd() && m_line[size_t(m_run)] != ']') ++m_run;
            if (!AtLineEnd()) ++m_run;
            m_role = srSection;
            return;
        }
        int equals = m_run;
        while (!AtLineEnd(equals) && m_line[size_t(equals)] != '=') ++equals;
        if (AtLineEnd(equals)) return ToLineEnd(srText);
        if (equals > m_run) {
            // The key: up to the "=", without the blanks in front of it.
            m_run = equals;
            while (isSpace(static_cast<unsigned char>(m_line[size_t(m_run - 1)]))) --m_run;
            m_role = srKey;
            return;
        }
    }
    if (!m_afterEquals && c == '=') {
        m_afterEquals = true;
        return Symbol();
    }
    if (c == '"' || c == '\'') return ScanString(char(c), false);
    // A value word is a number when it holds only digits and dots ("10px" is text).
    bool number = true;
    while (!AtLineEnd() && !isSpace(static_cast<unsigned char>(m_line[size_t(m_run)]))) {
        unsigned char d = static_cast<unsigned char>(m_line[size_t(m_run)]);
        number &= isDigit(d) || (d == '.' && m_run > m_tokenPos);
        ++m_run;
    }
    m_role = number ? srNumber : srText;
}

// --- batch files --------------------------------------------------------------------------------

void TSynStockSyn::ScanBatch() {
    m_range = 0;
    unsigned char c = 0;
    if (CommonToken(c)) return;
    if (!m_lineHasContent) {
        if (c == '@') {
            // "@" in front of a command leaves the command first on the line.
            ++m_run;
            m_role = srUnknown;
            m_keepLineStart = true;
            return;
        }
        if (Matches("::")) return ToLineEnd(srComment);
        if (c == ':') return ToLineEnd(srLabel);
        if (MatchesWord("rem")) return ToLineEnd(srComment);
    }
    if (c == '%') {
        ++m_run;
        if (m_run < m_length && m_line[size_t(m_run)] == '%') {  // %%i of a for loop
            ++m_run;
            if (m_run < m_length && m_identChar[static_cast<unsigned char>(m_line[size_t(m_run)])]) ++m_run;
        } else if (m_run < m_length && (isDigit(static_cast<unsigned char>(m_line[size_t(m_run)])) ||
                                        m_line[size_t(m_run)] == '~' || m_line[size_t(m_run)] == '*')) {
            while (m_run < m_length && (isLetter(static_cast<unsigned char>(m_line[size_t(m_run)])) ||
                                        m_line[size_t(m_run)] == '~' || m_line[size_t(m_run)] == '$'))
                ++m_run;
            if (m_run < m_length) ++m_run;
        } else {
            int close = m_run;
            while (!AtLineEnd(close) && m_line[size_t(close)] != '%' &&
                   !isSpace(static_cast<unsigned char>(m_line[size_t(close)])))
                ++close;
            if (!AtLineEnd(close) && m_line[size_t(close)] == '%') m_run = close + 1;
        }
        m_role = srVariable;
        return;
    }
    if (c == '"') return ScanString('"', false);
    if (isDigit(c)) return ScanNumber();
    if (isLetter(c) || c == '_') return ScanWord();
    Symbol();
}

// --- TeX ---------------------------------------------------------------------------------------

void TSynStockSyn::ScanTeX() {
    m_range = 0;
    unsigned char c = 0;
    if (CommonToken(c)) return;
    if (c == '%') return ToLineEnd(srComment);
    if (c == '\\') {
        ++m_run;
        if (m_run < m_length && isLetter(static_cast<unsigned char>(m_line[size_t(m_run)]))) {
            while (m_run < m_length && isLetter(static_cast<unsigned char>(m_line[size_t(m_run)]))) ++m_run;
        } else if (!AtLineEnd()) {
            ++m_run;
        }
        m_role = srKey2;
        return;
    }
    if (c == '{' || c == '}' || c == '[' || c == ']') {
        ++m_run;
        m_role = srBrace;
        return;
    }
    while (!AtLineEnd()) {
        unsigned char d = static_cast<unsigned char>(m_line[size_t(m_run)]);
        if (isSpace(d) || d == '\\' || d == '%' || d == '{' || d == '}' || d == '[' || d == ']') break;
        ++m_run;
    }
    m_role = srText;
}

// --- words between blanks (Forth) ------------------------------------------------------------

void TSynStockSyn::ScanBlankWords() {
    // A "(" comment runs to its ")", over line ends when it must.
    auto comment = [this] {
        while (!AtLineEnd()) {
            if (m_line[size_t(m_run++)] == ')') {
                m_range = 0;
                break;
            }
        }
        m_role = srComment;
    };
    if (m_range == RANGE_WORD_COMMENT && !AtLineEnd()) return comment();
    unsigned char c = 0;
    if (CommonToken(c)) return;
    while (!AtLineEnd() && !isSpace(At(m_run))) ++m_run;
    std::string word =
        kw::lowerCase(std::string_view(m_line).substr(size_t(m_tokenPos), size_t(m_run - m_tokenPos)));
    if (word == "\\") return ToLineEnd(srComment);
    if (word == "(") {
        m_range = RANGE_WORD_COMMENT;
        return comment();
    }
    if (word == ".\"" || word == "s\"" || word == "abort\"" || word == ".(") {
        char closing = word == ".(" ? ')' : '"';
        while (!AtLineEnd()) {
            if (m_line[size_t(m_run++)] == closing) break;
        }
        m_role = srString;
        return;
    }
    size_t digits = word[0] == '-' && word.size() > 1 ? 1 : 0;
    bool number = digits < word.size();
    for (size_t i = digits; i < word.size(); ++i)
        if (!isDigit(static_cast<unsigned char>(word[i])) && word[i] != '.') number = false;
    if (number) {
        m_role = srNumber;
        return;
    }
    m_role = Classify(word) == wcKey ? srKey : srIdentifier;
}

}  // namespace inkora
