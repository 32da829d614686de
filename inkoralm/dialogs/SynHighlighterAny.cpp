#include "SynHighlighterAny.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace inkora {

// --- TIniList -------------------------------------------------------------------------

int TIniList::FindSection(std::string_view section) const {
    for (size_t i = 0; i < Lines.size(); ++i) {
        const std::string& line = Lines[i];
        if (line.size() == section.size() + 2 && line.front() == '[' && line.back() == ']' &&
            kw::sameTextIgnoreCase(std::string_view(line).substr(1, section.size()), section))
            return int(i);
    }
    return -1;
}

int TIniList::FindKeyIndex(std::string_view section, std::string_view key) const {
    int header = FindSection(section);
    if (header < 0) return -1;
    for (size_t i = size_t(header) + 1; i < Lines.size(); ++i) {
        const std::string& line = Lines[i];
        size_t equals = line.find('=');
        if (equals == std::string::npos) return -1;
        if (kw::sameTextIgnoreCase(std::string_view(line).substr(0, equals), key)) return int(i);
    }
    return -1;
}

std::string TIniList::ReadRawValue(std::string_view section, std::string_view key) const {
    int index = FindKeyIndex(section, key);
    if (index < 0) return std::string();
    const std::string& line = Lines[size_t(index)];
    return line.substr(line.find('=') + 1);
}

std::string TIniList::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    std::string value = ReadRawValue(section, key);
    return value.empty() ? std::string(defaultValue) : value;
}

bool TIniList::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    std::string value = ReadRawValue(section, key);
    return value.empty() ? defaultValue : kw::sameTextIgnoreCase(value, "true");
}

int TIniList::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    int value = 0;
    return kw::TryStrToInt(ReadRawValue(section, key), value) ? value : defaultValue;
}

void TIniList::ReadSectionKeys(std::string_view section, std::vector<std::string>& list) const {
    list.clear();
    int header = FindSection(section);
    if (header < 0) return;
    for (size_t i = size_t(header) + 1; i < Lines.size(); ++i) {
        const std::string& line = Lines[i];
        if (line.empty() || line.find('[') != std::string::npos) break;
        size_t equals = line.find('=');
        list.push_back(equals == std::string::npos ? line : line.substr(0, equals));
    }
}

std::vector<std::pair<std::string, std::string>> TIniList::ReadKeyBlock(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> block;
    int header = FindSection(section);
    if (header < 0) return block;
    for (size_t i = size_t(header) + 1; i < Lines.size(); ++i) {
        const std::string& line = Lines[i];
        size_t equals = line.find('=');
        if (equals == std::string::npos) break;
        block.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return block;
}

// --- colour texts -----------------------------------------------------------------------

TColor StringToColor(std::string_view text) {
    TColor color = 0;
    if (kw::IdentToColor(text, color)) return color;
    int value = 0;
    if (!kw::TryStrToInt(text, value))
        throw kw::EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return TColor(value);
}

// --- the highlighter ---------------------------------------------------------------------

namespace {

struct Tables {
    std::array<bool, 256> identifier{};
    std::array<bool, 256> space{};
    std::array<bool, 256> hexDigit{};
    std::array<bool, 256> letter{};
    Tables() {
        for (int c = 0; c < 256; ++c) {
            bool isLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            bool digit = c >= '0' && c <= '9';
            letter[size_t(c)] = isLetter;
            identifier[size_t(c)] = isLetter || digit || c == '_' || c == '-' || c == '?' || c == '!';
            space[size_t(c)] = (c >= 1 && c <= 9) || c == 11 || c == 12 || (c >= 14 && c <= 32);
            hexDigit[size_t(c)] = digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

bool inList(const std::vector<std::string>& list, const std::string& word) {
    return std::binary_search(list.begin(), list.end(), word);
}

}  // namespace

TSynAnySyn::TSynAnySyn() {
    CommentAttri = AddAttribute("Comment", fsItalic);
    IdentifierAttri = AddAttribute("Identifier");
    KeyAttri = AddAttribute("Reserved Word", fsBold);
    ConstantAttri = AddAttribute("Constant", fsBold, kw::clFuchsia);
    ObjectAttri = AddAttribute("Object", fsBold, kw::clMaroon);
    EntityAttri = AddAttribute("Escape Ampersand", fsBold, kw::clLime);
    DotAttri = AddAttribute("Active Dot", fsBold, kw::clGreen);
    NumberAttri = AddAttribute("Number");
    SpaceAttri = AddAttribute("Space");
    StringAttri = AddAttribute("String");
    SymbolAttri = AddAttribute("Symbol");
    VariableAttri = AddAttribute("Variable", fsBold, kw::clPurple);
    PreprocessorAttri = AddAttribute("Preprocessor");
    SetAttributesOnChange();
    for (int c = 33; c <= 255; ++c) m_identifierChars.set(size_t(c));
    BuildScannerTable();
}

TSynHighlighterAttributes* TSynAnySyn::GetDefaultAttribute(int role) const {
    return RoleAttribute(role, {CommentAttri, IdentifierAttri, KeyAttri, StringAttri, SpaceAttri});
}

TSynHighlighterAttributes* TSynAnySyn::GetTokenAttribute() const {
    switch (m_tokenKind) {
        case atComment: return CommentAttri;
        case atIdentifier: return IdentifierAttri;
        case atKey: return KeyAttri;
        case atNull: return nullptr;
        case atNumber: return NumberAttri;
        case atPreprocessor: return PreprocessorAttri;
        case atSpace: return SpaceAttri;
        case atString: return StringAttri;
        case atSymbol:
        case atUnknown: return SymbolAttri;
        case atConstant: return ConstantAttri;
        case atObject: return ObjectAttri;
        case atEntity: return EntityAttri;
        case atVariable: return VariableAttri;
        case atDot: return DotAttri;
    }
    return nullptr;
}

bool TSynAnySyn::IsKeyword(std::string_view word) const {
    return inList(m_keyWords, kw::upperCase(word));
}

void TSynAnySyn::Assign(const TSynCustomHighlighter& source) {
    TSynCustomHighlighter::Assign(source);
    if (auto* any = dynamic_cast<const TSynAnySyn*>(&source)) {
        DefaultLanguageName = any->DefaultLanguageName;
        m_defaultFilter = any->m_defaultFilter;
        m_defaultExtension = any->m_defaultExtension;
        m_sampleSource = any->m_sampleSource;
    }
}

void TSynAnySyn::SetWordList(std::vector<std::string>& target, std::vector<std::string>& words) {
    for (std::string& word : words) word = kw::upperCase(word);
    target = words;
    std::sort(target.begin(), target.end());
    target.erase(std::unique(target.begin(), target.end()), target.end());
    NotifyChange();
}

void TSynAnySyn::SetKeyWords(std::vector<std::string>& words) {
    SetWordList(m_keyWords, words);
}
void TSynAnySyn::SetConstants(std::vector<std::string>& words) {
    SetWordList(m_constants, words);
}
void TSynAnySyn::SetObjects(std::vector<std::string>& words) {
    SetWordList(m_objects, words);
}

void TSynAnySyn::SetComments(TCommentStyles value) {
    m_comments = value;
    NotifyChange();
}

void TSynAnySyn::SetStringDelim(TStringDelims value) {
    if (m_stringDelim == value) return;
    m_stringDelim = value;
    BuildScannerTable();
}

void TSynAnySyn::SetMarkup(bool value) {
    if (m_markup == value) return;
    m_markup = value;
    NotifyChange();
}

void TSynAnySyn::SetEntity(bool value) {
    if (m_entity == value) return;
    m_entity = value;
    NotifyChange();
}

void TSynAnySyn::SetDetectPreprocessor(bool value) {
    if (m_detectPreprocessor == value) return;
    m_detectPreprocessor = value;
    NotifyChange();
}

std::string TSynAnySyn::IdentifierChars() const {
    std::string text;
    for (int c = 0; c < 256; ++c)
        if (m_identifierChars.test(size_t(c))) text += char(c);
    return text;
}

void TSynAnySyn::SetIdentifierChars(std::string_view text) {
    m_identifierChars = kw::makeCharSet(text);
}

void TSynAnySyn::BuildScannerTable() {
    // Built in character order: the "'" rule of the VB comment style turns the
    // quotes into double quotes only after the double-quote rule was chosen.
    for (int c = 0; c < 256; ++c) {
        Rule rule = ruleOther;
        if (tables().space[size_t(c)])
            rule = ruleSpace;
        else if (c == 10)
            rule = ruleLineFeed;
        else if (c == 13)
            rule = ruleReturn;
        else if (tables().letter[size_t(c)] || c == '_')
            rule = ruleIdentifier;
        else if (c >= '0' && c <= '9')
            rule = ruleNumber;
        else
            switch (c) {
                case '"': rule = (m_stringDelim & stringDelim(sdDoubleQuote)) ? ruleString : ruleOther; break;
                case '\'':
                    if (m_comments & commentStyle(csVBStyle)) {
                        rule = ruleVBComment;
                        m_stringDelim = stringDelim(sdDoubleQuote);
                    } else {
                        rule = (m_stringDelim & stringDelim(sdSingleQuote)) ? ruleString : ruleOther;
                    }
                    break;
                case '#': rule = ruleHash; break;
                case '$':
                    rule = DollarVariables   ? ruleDollarVariable
                           : VariableDollars ? ruleDollarIdentifier
                                             : ruleDollarNumber;
                    break;
                case '&': rule = m_entity ? ruleEntity : ruleSymbol; break;
                case '!': rule = ruleBang; break;
                case '(': rule = ruleRoundOpen; break;
                case '{': rule = ruleBraceOpen; break;
                case '/': rule = ruleSlash; break;
                case ';': rule = ruleSemicolon; break;
                case '.': rule = ruleDot; break;
                case '<': rule = m_markup ? ruleTagOpen : ruleOther; break;
                case '>': rule = m_markup ? ruleTagClose : ruleOther; break;
                default: break;
            }
        m_scannerTable[size_t(c)] = rule;
    }
}

void TSynAnySyn::SetLine(std::string_view text, int lineNumber) {
    TakeLine(text, lineNumber);
    m_entityFailUntil = -1;
    Next();
}

void TSynAnySyn::ToLineEnd(TtkAnyKind kind) {
    while (!AtLineEnd()) ++m_run;
    m_tokenKind = kind;
}

void TSynAnySyn::LineBreak() {
    SkipLineBreak();
    m_tokenKind = atSpace;
}

void TSynAnySyn::CommentContinue() {
    if (m_run >= m_length) {
        m_tokenKind = atNull;
        return;
    }
    if (AtLineEnd()) {
        LineBreak();
        return;
    }
    const char* closing = m_range == arAnsiComment ? "*)" : m_range == arPasComment ? "}" : "*/";
    size_t closingLength = m_range == arPasComment ? 1 : 2;
    while (!AtLineEnd()) {
        if (m_line.compare(size_t(m_run), closingLength, closing) == 0) {
            m_run += int(closingLength);
            m_range = arNormal;
            break;
        }
        ++m_run;
    }
    m_tokenKind = atComment;
}

void TSynAnySyn::Next() {
    m_tokenPos = m_run;
    if (m_range == arAnsiComment || m_range == arPasComment || m_range == arCComment) {
        CommentContinue();
        return;
    }
    if (m_run >= m_length) {
        m_tokenKind = atNull;
        return;
    }
    unsigned char c = static_cast<unsigned char>(m_line[size_t(m_run)]);
    char next = m_run + 1 < m_length ? m_line[size_t(m_run + 1)] : '\0';
    auto one = [this](TtkAnyKind kind) {
        ++m_run;
        m_tokenKind = kind;
    };
    switch (m_scannerTable[c]) {
        case ruleSpace:
            while (m_run < m_length && tables().space[static_cast<unsigned char>(m_line[size_t(m_run)])])
                ++m_run;
            m_tokenKind = atSpace;
            break;
        case ruleLineFeed:
        case ruleReturn: LineBreak(); break;
        case ruleIdentifier: ScanIdentifier(); break;
        case ruleNumber: ScanNumber(); break;
        case ruleString: ScanString(); break;
        case ruleVBComment: ToLineEnd(atComment); break;
        case ruleHash:
            if (m_comments & commentStyle(csPerlStyle)) {
                ToLineEnd(atComment);
            } else if (m_detectPreprocessor) {
                ToLineEnd(atPreprocessor);
            } else {
                ++m_run;
                while (m_run < m_length && m_line[size_t(m_run)] >= '0' && m_line[size_t(m_run)] <= '9')
                    ++m_run;
                m_tokenKind = atString;
            }
            break;
        case ruleDollarVariable:
            ++m_run;
            while (m_run < m_length) {
                unsigned char d = static_cast<unsigned char>(m_line[size_t(m_run)]);
                if (!(tables().letter[d] || (d >= '0' && d <= '9') || d == '_')) break;
                ++m_run;
            }
            m_tokenKind = atVariable;
            break;
        case ruleDollarIdentifier: one(atIdentifier); break;
        case ruleDollarNumber:
            ++m_run;
            while (m_run < m_length && tables().hexDigit[static_cast<unsigned char>(m_line[size_t(m_run)])])
                ++m_run;
            m_tokenKind = atNumber;
            break;
        case ruleEntity: ScanEntity(); break;
        case ruleSymbol: one(atSymbol); break;
        case ruleBang:
            if (m_comments & commentStyle(csLMStyle))
                ToLineEnd(atComment);
            else
                one(atSymbol);
            break;
        case ruleRoundOpen:
            if ((m_comments & commentStyle(csAnsiStyle)) && next == '*') {
                m_run += 2;
                m_range = arAnsiComment;
                CommentContinue();
                m_tokenKind = atComment;
            } else if ((m_comments & commentStyle(csAnsiStyle)) && next == '.') {
                m_run += 2;
                m_tokenKind = atSymbol;
            } else {
                one(atSymbol);
            }
            break;
        case ruleBraceOpen:
            if (m_comments & commentStyle(csPasStyle)) {
                ++m_run;
                m_range = arPasComment;
                CommentContinue();
                m_tokenKind = atComment;
            } else {
                one(atSymbol);
            }
            break;
        case ruleSlash:
            if (next == '/') {
                ToLineEnd(atComment);
            } else if (next == '*' && (m_comments & commentStyle(csCStyle))) {
                ++m_run;  // the search for "*/" starts at the "*" itself
                m_range = arCComment;
                CommentContinue();
                m_tokenKind = atComment;
            } else {
                one(m_markup && m_inTag ? atKey : atSymbol);
            }
            break;
        case ruleSemicolon:
            if (m_comments & (commentStyle(csAsmStyle) | commentStyle(csBasStyle)))
                ToLineEnd(atComment);
            else
                one(atSymbol);
            break;
        case ruleDot:
            if (ActiveDot && tables().letter[static_cast<unsigned char>(next)] && m_run + 1 < m_length) {
                ++m_run;
                while (m_run < m_length && tables().letter[static_cast<unsigned char>(m_line[size_t(m_run)])])
                    ++m_run;
                m_tokenKind = atDot;
            } else {
                one(atSymbol);
            }
            break;
        case ruleTagOpen:
            m_inTag = true;
            one(atKey);
            break;
        case ruleTagClose:
            m_inTag = false;
            one(atKey);
            break;
        case ruleOther: one(atUnknown); break;
    }
}

void TSynAnySyn::ScanString() {
    char quote = m_line[size_t(m_run)];
    ++m_run;
    if (m_run + 1 < m_length && m_line[size_t(m_run)] == quote && m_line[size_t(m_run + 1)] == quote)
        m_run += 2;
    while (!AtLineEnd()) {
        if (m_line[size_t(m_run++)] == quote) break;
    }
    m_tokenKind = atString;
}

void TSynAnySyn::ScanNumber() {
    bool hex = false;
    ++m_run;
    while (m_run < m_length) {
        unsigned char c = static_cast<unsigned char>(m_line[size_t(m_run)]);
        if (hex) {
            if (!tables().hexDigit[c]) break;
        } else if (c == 'x') {
            hex = true;
        } else if (c == '.') {
            if (m_run + 1 < m_length && m_line[size_t(m_run + 1)] == '.') break;
        } else if (!((c >= '0' && c <= '9') || c == 'E' || c == 'e')) {
            break;
        }
        ++m_run;
    }
    m_tokenKind = atNumber;
}

void TSynAnySyn::ScanIdentifier() {
    while (m_run < m_length && tables().identifier[static_cast<unsigned char>(m_line[size_t(m_run)])])
        ++m_run;
    std::string word =
        kw::upperCase(std::string_view(m_line).substr(size_t(m_tokenPos), size_t(m_run - m_tokenPos)));
    if (inList(m_keyWords, word)) {
        if ((m_comments & commentStyle(csREMStyle)) && word == "REM" && m_run < m_length &&
            m_line[size_t(m_run)] == ' ') {
            ToLineEnd(atComment);
            return;
        }
        m_tokenKind = m_markup && !m_inTag ? atIdentifier : atKey;
    } else if (inList(m_constants, word)) {
        m_tokenKind = atConstant;
    } else if (inList(m_objects, word)) {
        m_tokenKind = atObject;
    } else {
        m_tokenKind = atIdentifier;
    }
}

void TSynAnySyn::ScanEntity() {
    // "&name;" is an entity when the ";" comes before a blank or the line end.
    if (m_run >= m_entityFailUntil) {
        int look = m_run + 1;
        while (look < m_length) {
            char c = m_line[size_t(look)];
            if (c == ';') {
                m_run = look + 1;
                m_tokenKind = atEntity;
                return;
            }
            if (c == ' ' || c == '\r' || c == '\n') break;
            ++look;
        }
        m_entityFailUntil = look;
    }
    ++m_run;
    m_tokenKind = atSymbol;
}

// --- the language file -------------------------------------------------------------------

namespace {

// No file defines this many example lines; a larger count is cut here.
constexpr int MAX_EXAMPLE_LINES = 65536;

std::string colorToText(TColor color) {
    std::string name;
    if (kw::ColorToIdent(color, name)) return name;
    char text[16];
    std::snprintf(text, sizeof text, "$%08X", unsigned(color));
    return text;
}

std::string styleToText(TFontStyles style) {
    std::string text;
    if (style & fsBold) text += "bold,";
    if (style & fsUnderline) text += "underline,";
    if (style & fsItalic) text += "italic,";
    if (style & fsStrikeOut) text += "strikeout,";
    return text;
}

TFontStyles textToStyle(std::string_view text) {
    std::string lower = kw::lowerCase(text);
    TFontStyles style = 0;
    if (lower.find("bold") != std::string::npos) style |= fsBold;
    if (lower.find("underline") != std::string::npos) style |= fsUnderline;
    if (lower.find("italic") != std::string::npos) style |= fsItalic;
    if (lower.find("strikeout") != std::string::npos) style |= fsStrikeOut;
    return style;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

std::string trimBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

void TSynAnySyn::LoadAttribute(const TIniList& file, const char* section,
                               TSynHighlighterAttributes* attribute) {
    attribute->SetForeground(
        StringToColor(file.ReadString(section, "Foreground", colorToText(attribute->Foreground()))));
    attribute->SetBackground(
        StringToColor(file.ReadString(section, "Background", colorToText(attribute->Background()))));
    attribute->SetStyle(textToStyle(file.ReadString(section, "style", styleToText(attribute->Style()))));
}

void TSynAnySyn::LoadLanguageFile(const std::string& fileName) {
    if (!kw::fileExists(fileName)) return;
    std::string text;
    if (int error = kw::readWholeFile(fileName, text))
        throw kw::EFileError("Cannot open file \"" + fileName + "\"", error);
    TIniList file;
    file.Lines = splitLines(text);

    DefaultLanguageName = file.ReadString("Language Info", "Name", "");
    m_defaultFilter = file.ReadString("Language Info", "Filter", "");
    m_defaultExtension = file.ReadString("Language Info", "Extension", "");
    if (trimBlanks(DefaultLanguageName).empty()) throw kw::EAbort("No language name provided");
    if (trimBlanks(m_defaultFilter).empty()) throw kw::EAbort("No language filter provided");
    if (trimBlanks(m_defaultExtension).empty()) throw kw::EAbort("No language default extension provided");

    m_sampleSource.clear();
    int lineCount = std::min(file.ReadInteger("Example Code", "Line Count", 0), MAX_EXAMPLE_LINES);
    if (lineCount > 0) {
        // The first key line of each name counts, as FindKeyIndex finds it.
        std::map<std::string, std::string> example;
        for (auto& [key, value] : file.ReadKeyBlock("Example Code"))
            example.emplace(kw::lowerCase(key), value);
        for (int i = 1; i <= lineCount; ++i) {
            auto found = example.find(std::to_string(i));
            m_sampleSource += (found != example.end() ? found->second : std::string()) + "\r\n";
        }
    }

    static const char* const styleKeys[] = {"ansi", "pas", "c", "asm", "bas", "vb", "perl", "lm", "rem"};
    TCommentStyles comments = 0;
    for (int style = 0; style < 9; ++style)
        if (file.ReadBool("CommentStyle", styleKeys[style], false)) comments |= TCommentStyles(1u << style);
    SetComments(comments);

    SetMarkup(file.ReadBool("Switches", "markup", false));
    SetEntity(file.ReadBool("Switches", "entity", false));
    DollarVariables = file.ReadBool("Switches", "dollarvariables", false);
    ActiveDot = file.ReadBool("Switches", "activedot", false);
    VariableDollars = file.ReadBool("Switches", "variabledollars", false);

    TStringDelims delims = 0;
    if (file.ReadBool("String Delimiter", "Double Quotes", false)) delims |= stringDelim(sdDoubleQuote);
    if (file.ReadBool("String Delimiter", "Single Quotes", false)) delims |= stringDelim(sdSingleQuote);
    SetStringDelim(delims);

    LoadAttribute(file, "comment", CommentAttri);
    LoadAttribute(file, "constant", ConstantAttri);
    LoadAttribute(file, "entity", EntityAttri);
    LoadAttribute(file, "identifier", IdentifierAttri);
    LoadAttribute(file, "dot", DotAttri);
    LoadAttribute(file, "keyword", KeyAttri);
    LoadAttribute(file, "number", NumberAttri);
    LoadAttribute(file, "space", SpaceAttri);
    LoadAttribute(file, "string", StringAttri);
    LoadAttribute(file, "symbol", SymbolAttri);
    LoadAttribute(file, "object", ObjectAttri);
    LoadAttribute(file, "variable", VariableAttri);

    std::vector<std::string> words;
    file.ReadSectionKeys("Keywords", words);
    if (m_comments & commentStyle(csREMStyle)) words.push_back("REM");
    SetKeyWords(words);
    file.ReadSectionKeys("Constants", words);
    SetConstants(words);
    file.ReadSectionKeys("Objects", words);
    SetObjects(words);

    BuildScannerTable();
}

}  // namespace inkora
