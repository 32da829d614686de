#include "shell/InkoraPaneModel.h"

#include "kw/kwCp1252.h"
#include "lumora/SynHighlighterLM.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace inkora {

namespace {

// Without the control characters and blanks at both ends.
std::string Trim(std::string_view text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return std::string(text.substr(first, last - first));
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == separator) {
            parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

}  // namespace

std::string ConvertCase(TCaseCommand command, std::string_view text) {
    switch (command) {
        case TCaseCommand::Upper:
            return kw::upperCase(text);
        case TCaseCommand::Lower:
            return kw::lowerCase(text);
        case TCaseCommand::Invert: {
            std::string result(text);
            for (char& c : result) {
                if (c >= 'a' && c <= 'z')
                    c = char(c - 'a' + 'A');
                else if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            }
            return result;
        }
        case TCaseCommand::Title: {
            constexpr std::string_view breaks = " '(),-./\\_";
            std::string result = kw::lowerCase(text);
            for (size_t i = 0; i < result.size(); ++i)
                if (i == 0 || breaks.find(result[i - 1]) != std::string_view::npos)
                    result[i] = char(kw::upCase(static_cast<unsigned char>(result[i])));
            return result;
        }
    }
    return std::string(text);
}

std::string GutterLineText(int line, int caretLine, int lineCount, bool showAllLineNumbers, bool zeroBased) {
    const int number = zeroBased ? line - 1 : line;
    if (showAllLineNumbers || line == caretLine || line <= 1 || line >= lineCount) return std::to_string(number);
    const int n = line % 10 - (zeroBased ? 1 : 0);
    if (n == 0) return std::to_string(number);
    return n == 5 ? "-" : ".";
}

TGutterClick DecideGutterClick(int x, int gutterWidth, std::optional<int> markUnderMouse,
                               const std::vector<int>& lineBookmarks, const std::function<bool(int)>& bookmarkSet) {
    if (markUnderMouse) {
        if (*markUnderMouse >= 0) return {TGutterAction::ClearBookmark, *markUnderMouse};
        return {};
    }
    if (x > gutterWidth / 2) return {TGutterAction::ToggleBreakpoint, -1};
    if (!lineBookmarks.empty()) return {TGutterAction::ClearBookmark, lineBookmarks.front()};
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
        if (!bookmarkSet(n)) return {TGutterAction::SetBookmark, n};
    return {TGutterAction::Beep, -1};
}

std::vector<TSynTokenMatch> ReadTokenMatches(const kw::IniProfile& file, int keywordKind, int symbolKind) {
    std::vector<TSynTokenMatch> matches;
    std::vector<std::string> keys;
    if (!file.SectionKeys("tokenmatches", keys)) return matches;
    for (const std::string& key : keys) {
        std::string value;
        if (!file.ReadValue("tokenmatches", key, value)) continue;
        std::vector<std::string> fields = Split(value, ',');
        if (fields.size() < 2) continue;
        TSynTokenMatch match;
        match.OpenToken = kw::lowerCase(Trim(fields[0]));
        match.CloseToken = kw::lowerCase(Trim(fields[1]));
        const std::string kind = fields.size() > 2 ? Trim(fields[2]) : std::string();
        match.TokenKind = kw::sameTextIgnoreCase(kind, "key")      ? keywordKind
                          : kw::sameTextIgnoreCase(kind, "symbol") ? symbolKind
                                                                   : 0;
        if (match.OpenToken.empty() || match.CloseToken.empty()) continue;
        matches.push_back(std::move(match));
    }
    return matches;
}

std::string BuildParamHintText(std::string_view parameters) {
    std::vector<std::string> shown;
    bool optional = false;
    for (const std::string& raw : Split(parameters, ',')) {
        std::string part = Trim(raw);
        if (part == "|") {
            optional = true;
            continue;
        }
        shown.push_back(optional ? "\\style{~I}" + part + "\\style{~I}" : part);
    }
    std::string text;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) text += ',';
        text += '"' + shown[i] + (i + 1 < shown.size() ? "," : "") + '"';
    }
    return text;
}

namespace {

bool IsIdentChar(unsigned char c, bool dollar) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (c >= 192 && c != 215 && c != 247) || (dollar && c == '$');
}

}  // namespace

std::optional<TParamHintAt> FindParamHint(std::string_view line, int caretColumn, bool dollarIsIdentChar,
                                          const std::function<bool(int)>& isStringAt,
                                          const std::function<bool(const std::string&)>& known) {
    int i = std::min(caretColumn - 1, int(line.size())) - 1;
    int commas = 0;
    while (i >= 0) {
        const char c = line[size_t(i)];
        if (isStringAt(i)) {
            // Skip the whole string, commas and brackets in it included.
            while (i >= 0 && isStringAt(i)) --i;
            continue;
        }
        if (c == ',') {
            ++commas;
            --i;
        } else if (c == ')') {
            int depth = 0;
            for (; i >= 0; --i) {
                if (isStringAt(i)) continue;
                if (line[size_t(i)] == ')') ++depth;
                if (line[size_t(i)] == '(' && --depth == 0) break;
            }
            --i;  // resume left of the matching "("
        } else if (c == '(') {
            int j = i - 1;
            while (j >= 0 && !IsIdentChar(static_cast<unsigned char>(line[size_t(j)]), dollarIsIdentChar)) --j;
            const int end = j + 1;
            while (j >= 0 && IsIdentChar(static_cast<unsigned char>(line[size_t(j)]), dollarIsIdentChar)) --j;
            std::string name = kw::upperCase(line.substr(size_t(j + 1), size_t(end - j - 1)));
            if (!name.empty() && known(name)) return TParamHintAt{name, commas};
            // An unknown call: its commas belong to an inner list.
            commas = 0;
            i = j;
        } else {
            --i;
        }
    }
    return std::nullopt;
}

std::string ProposalPlainText(std::string_view display) {
    std::string text;
    for (size_t i = 0; i < display.size(); ++i) {
        // A mark is a backslash, a word and a braced argument.
        if (display[i] == '\\') {
            size_t j = i + 1;
            while (j < display.size() && std::isalpha(static_cast<unsigned char>(display[j]))) ++j;
            if (j > i + 1 && j < display.size() && display[j] == '{') {
                const size_t close = display.find('}', j);
                if (close != std::string_view::npos) {
                    i = close;
                    continue;
                }
            }
        }
        text += display[i];
    }
    return text;
}

std::string CompletionInput(std::string_view line, int caretColumn, bool dollarIsIdentChar) {
    const int end = std::clamp(caretColumn - 1, 0, int(line.size()));
    int start = end;
    while (start > 0 && IsIdentChar(static_cast<unsigned char>(line[size_t(start - 1)]), dollarIsIdentChar)) --start;
    return std::string(line.substr(size_t(start), size_t(end - start)));
}

std::vector<int> FilterProposal(const std::vector<TProposalItem>& items, std::string_view input) {
    std::vector<int> shown;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& insert = items[i].Insert;
        if (insert.size() >= input.size() && kw::sameTextIgnoreCase(insert.substr(0, input.size()), std::string(input)))
            shown.push_back(int(i));
    }
    return shown;
}

bool ProposalShows(const std::vector<TProposalItem>& items, const std::vector<int>& shown, std::string_view input,
                   bool lumoraDocument) {
    if (shown.empty()) return false;
    const std::string typed(input);
    if (lumoraDocument) return !kw::sameTextIgnoreCase(items[size_t(shown.front())].Insert, typed);
    for (int index : shown)
        if (kw::sameTextIgnoreCase(items[size_t(index)].Insert, typed)) return false;
    return true;
}

TParamHintTip ParamHintTip(std::string_view parameters, int index) {
    TParamHintTip tip;
    bool optional = false;
    int shown = 0;
    for (const std::string& raw : Split(parameters, ',')) {
        std::string part = Trim(raw);
        if (part == "|") {
            optional = true;
            continue;
        }
        if (shown > 0) tip.Text += ", ";
        if (optional) part = "[" + part + "]";
        if (shown == index) {
            tip.HighlightStart = int(tip.Text.size());
            tip.HighlightEnd = tip.HighlightStart + int(part.size());
        }
        tip.Text += part;
        ++shown;
    }
    return tip;
}

std::string ProgramNameAt(TSynCustomHighlighter& highlighter, std::string_view line, intptr_t rangeAtStart,
                          int charIndex) {
    const TSynHighlighterAttributes* stringAttribute = highlighter.GetDefaultAttribute(3);
    if (stringAttribute == nullptr || charIndex < 0) return std::string();
    highlighter.SetRange(rangeAtStart);
    highlighter.SetLine(line, 0);
    for (; !highlighter.GetEol(); highlighter.Next()) {
        const int start = highlighter.GetTokenPos();
        const std::string token = highlighter.GetToken();
        if (charIndex < start || charIndex >= start + int(token.size())) continue;
        if (highlighter.GetTokenAttribute() != stringAttribute) return std::string();
        std::string name;
        for (char c : token)
            if (c != '"') name += c;
        return name;
    }
    return std::string();
}

std::string HoverExpression(TSynCustomHighlighter& highlighter, std::string_view line, intptr_t rangeAtStart,
                            int charIndex, bool hideFunctionNames) {
    const std::string marker(HIDE_HINT_MARKER);
    auto* lumora = dynamic_cast<TSynLumoraSyn*>(&highlighter);
    const TSynHighlighterAttributes* stringAttribute = highlighter.GetDefaultAttribute(3);
    const TSynHighlighterAttributes* symbolAttribute = highlighter.GetDefaultAttribute(5);
    auto isValue = [&](const TSynHighlighterAttributes* attribute) {
        if (attribute != nullptr && attribute == stringAttribute) return true;
        return lumora != nullptr &&
               (attribute == lumora->IdentifierAttri || attribute == lumora->StringIdentifierAttri ||
                attribute == lumora->NumberAttri || attribute == lumora->FloatAttri || attribute == lumora->StringAttri);
    };
    // The tokens of the line; the one holding the character, and the one before it.
    struct Token {
        int Start = -1;
        std::string Text;
        const TSynHighlighterAttributes* Attribute = nullptr;
    };
    std::vector<Token> tokens;
    int at = -1;
    highlighter.SetRange(rangeAtStart);
    highlighter.SetLine(line, 0);
    for (; !highlighter.GetEol(); highlighter.Next()) {
        tokens.push_back({highlighter.GetTokenPos(), highlighter.GetToken(), highlighter.GetTokenAttribute()});
        const Token& token = tokens.back();
        if (charIndex >= token.Start && charIndex < token.Start + int(token.Text.size())) at = int(tokens.size()) - 1;
    }
    if (at < 0) return marker;
    const Token& token = tokens[size_t(at)];
    std::string result;
    int start = token.Start;
    if (isValue(token.Attribute)) {
        result = token.Text;
    } else if (token.Attribute != symbolAttribute || token.Text != ")") {
        return marker;
    } else {
        // An array element: back to the matching "(", with the name before it.
        int depth = 0;
        int open = token.Start;
        for (; open >= 0; --open) {
            if (line[size_t(open)] == ')') ++depth;
            if (line[size_t(open)] == '(' && --depth == 0) break;
        }
        if (open < 0) return marker;
        start = open;
        for (int i = at - 1; i >= 0; --i) {
            if (tokens[size_t(i)].Start + int(tokens[size_t(i)].Text.size()) > open) continue;
            const Token& before = tokens[size_t(i)];
            if (lumora != nullptr && before.Start + int(before.Text.size()) == open &&
                (before.Attribute == lumora->IdentifierAttri || before.Attribute == lumora->StringIdentifierAttri))
                start = before.Start;
            break;
        }
        result = std::string(line.substr(size_t(start), size_t(token.Start + 1 - start)));
    }
    if (hideFunctionNames && kw::lowerCase(result.substr(0, 2)) == "fn") return marker;
    if (start >= 4 && kw::lowerCase(std::string(line.substr(size_t(start - 4), 4))) == "mat ") result = "mat " + result;
    return result;
}

bool HoverEvaluates(std::string_view expression, std::string_view lastToolTipText,
                    const std::function<bool(std::string_view)>& isKeyword) {
    if (expression.empty() || expression.front() == '"' || expression.front() == '\'') return false;
    if (expression == HIDE_HINT_MARKER || expression == lastToolTipText) return false;
    return !isKeyword(expression);
}

std::string SelectionLengthHint(int length) { return "Length: " + std::to_string(length); }

std::string EncodeLineStates(const std::vector<TLineChange>& lines) {
    std::string stream;
    stream.reserve(lines.size() * 3);
    for (TLineChange change : lines) {
        stream += char(change);
        stream.append(2, '\0');
    }
    return stream;
}

std::vector<TLineChange> DecodeLineStates(std::string_view stream, int lineCount) {
    std::vector<TLineChange> lines(size_t(std::max(0, lineCount)), TLineChange::None);
    for (size_t line = 0; line < lines.size() && line * 3 + 3 <= stream.size(); ++line) {
        const auto value = static_cast<unsigned char>(stream[line * 3]);
        if (value == uint8_t(TLineChange::Modified) || value == uint8_t(TLineChange::Saved))
            lines[line] = TLineChange(value);
    }
    return lines;
}

int DocumentStateCode(bool readOnly, bool debugSource, bool secure, bool isNew, bool modified) {
    if (debugSource) return 10;
    if (readOnly) return 5;
    const int code = isNew ? (modified ? 7 : 6) : (modified ? 9 : 8);
    return secure ? code + 5 : code;
}

std::string DocumentStateText(int code, bool isNew) {
    const std::string prefix = isNew ? "New " : "";
    switch (code) {
        case 5: return "Read-only";
        case 6: return prefix;
        case 7: return prefix + "Modified";
        case 8: return "No Changes";
        case 9: return prefix + "Modified";
        case 10: return "LM Debugger File";
        case 11: return prefix + "(Secure)";
        case 12: return prefix + "Modified (Secure)";
        case 13: return "No Changes (Secure)";
        case 14: return prefix + "Modified (Secure)";
        default: return "(unknown)";
    }
}

std::string EditorModeText(bool debugSource, bool readOnly, bool controlReadOnly, bool overwrite) {
    if (debugSource) return "Debug Src";
    if (readOnly) return "Read-Only";
    if (controlReadOnly) return "RO-Split View";
    return overwrite ? "Overwrite" : "Insert";
}

std::string SelectionModeText(TSelectionMode mode) {
    switch (mode) {
        case TSelectionMode::Line: return "Line Select";
        case TSelectionMode::Column: return "Column Select";
        default: return "Normal Select";
    }
}

std::string CaretPositionText(int line, int column) {
    if (line <= 0 || column <= 0) return std::string();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%6d:%4d", line, column);
    return buffer;
}

int ReducedFontSize(int size) { return size > 1 ? size - 1 : 1; }
int EnlargedFontSize(int size) { return size < 1 ? 1 : size + 1; }

std::vector<TColumnRange> RulerSelectionRanges(TSelectionMode mode, TSynTokenPos begin, TSynTokenPos end,
                                               int maxScrollWidth) {
    const TColumnRange all{1, maxScrollWidth};
    switch (mode) {
        case TSelectionMode::Column:
            return {{begin.Char, end.Char}};
        case TSelectionMode::Line:
            return {all};
        case TSelectionMode::Normal:
            if (end.Line == begin.Line + 1 && end.Char < begin.Char)
                return {{1, end.Char}, {begin.Char, maxScrollWidth}};
            if (begin.Line == end.Line) return {{begin.Char, end.Char}};
            return {all};
    }
    return {};
}

int RulerTickHeight(int cell) {
    if (cell % 10 == 0) return 6;
    return cell % 5 == 0 ? 8 : 4;
}

}  // namespace inkora
