#include "dialogs/SynTokenMatch.h"

#include <algorithm>
#include <cstdlib>

namespace inkora {

namespace {

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The tokens of one line, read one at a time with their text and position.
class TLineScanner {
public:
    TLineScanner(TSynCustomHighlighter& highlighter, const TSynTokenText& text, int line)
        : m_highlighter(highlighter), m_line(line) {
        m_highlighter.SetRange(text.RangeAtStart(line));
        m_highlighter.SetLine(text.Line(line), line);
    }
    bool Eol() const { return m_highlighter.GetEol(); }
    void Next() { m_highlighter.Next(); }
    int Kind() const { return m_highlighter.GetTokenKind(); }
    int Start() const { return m_highlighter.GetTokenPos(); }
    int Length() const { return m_highlighter.GetTokenLength(); }
    std::string Lower() const { return LowerAscii(m_highlighter.GetToken()); }
    TSynTokenPos Pos() const { return {Start() + 1, m_line + 1}; }

private:
    TSynCustomHighlighter& m_highlighter;
    int m_line;
};

// Which tokens open and close the pair that was found.
struct TPairRoles {
    std::vector<const TSynTokenMatch*> openers;  // definitions sharing the found close token
    std::vector<const TSynTokenMatch*> closers;  // definitions sharing the found open token
    int kind = 0;

    // +1 an opener, -1 a closer, 0 neither (closer tested first).
    int RoleOf(int tokenKind, const std::string& lower) const {
        if (tokenKind != kind) return 0;
        for (const TSynTokenMatch* d : closers)
            if (d->CloseToken == lower) return -1;
        for (const TSynTokenMatch* d : openers)
            if (d->OpenToken == lower) return 1;
        return 0;
    }
};

struct TOpener {
    std::string text;
    TSynTokenPos pos;
};

}  // namespace

TSynTokenLines::TSynTokenLines(TSynCustomHighlighter& highlighter, std::vector<std::string> lines)
    : m_highlighter(highlighter), m_lines(std::move(lines)) {}

intptr_t TSynTokenLines::RangeAtStart(int index) const {
    if (m_ranges.empty()) {
        m_ranges.resize(m_lines.size() + 1);
        m_highlighter.ResetRange();
        m_ranges[0] = m_highlighter.GetRange();
        for (size_t i = 0; i < m_lines.size(); ++i) {
            m_highlighter.SetRange(m_ranges[i]);
            m_highlighter.SetLine(m_lines[i], int(i));
            while (!m_highlighter.GetEol()) m_highlighter.Next();
            m_ranges[i + 1] = m_highlighter.GetRange();
        }
    }
    return m_ranges[size_t(index)];
}

int FindMatchingToken(TSynCustomHighlighter* highlighter, const TSynTokenText& text, TSynTokenPos position,
                      std::span<const TSynTokenMatch> definitions, TSynTokenMatched& matched) {
    matched = TSynTokenMatched();
    if (highlighter == nullptr) return 0;
    const int line = position.Line - 1;
    const int column = position.Char - 1;
    if (line < 0 || line >= text.LineCount() || column < 0) return 0;

    TLineScanner scan(*highlighter, text, line);
    while (!scan.Eol() && scan.Start() + scan.Length() <= column) scan.Next();
    if (scan.Eol()) return 0;

    const int kind = scan.Kind();
    const std::string token = scan.Lower();
    const TSynTokenMatch* found = nullptr;
    int result = 0;
    for (const TSynTokenMatch& d : definitions) {
        if (d.TokenKind != kind) continue;
        if (token == d.OpenToken) {
            result = 1;
            matched.OpenToken = highlighter->GetToken();
            matched.OpenTokenPos = scan.Pos();
        } else if (token == d.CloseToken) {
            result = -1;
            matched.CloseToken = highlighter->GetToken();
            matched.CloseTokenPos = scan.Pos();
        } else {
            continue;
        }
        found = &d;
        break;
    }
    if (found == nullptr) return 0;
    matched.TokenKind = kind;
    matched.TokenAttri = highlighter->GetTokenAttribute();

    TPairRoles roles;
    roles.kind = kind;
    for (const TSynTokenMatch& d : definitions) {
        if (d.TokenKind != kind) continue;
        if (d.CloseToken == found->CloseToken) roles.openers.push_back(&d);
        if (d.OpenToken == found->OpenToken) roles.closers.push_back(&d);
    }

    if (result == 1) {
        // Forward: the closer that brings the level back to 0.
        const int openStart = matched.OpenTokenPos.Char - 1;
        int level = 1;
        for (int l = line; l < text.LineCount(); ++l) {
            TLineScanner s(*highlighter, text, l);
            if (l == line)
                while (!s.Eol() && s.Start() <= openStart) s.Next();
            for (; !s.Eol(); s.Next()) {
                const int role = roles.RoleOf(s.Kind(), s.Lower());
                level += role;
                if (role < 0 && level == 0) {
                    matched.CloseToken = highlighter->GetToken();
                    matched.CloseTokenPos = s.Pos();
                    return 2;
                }
            }
        }
        return 1;
    }

    // Backward: first the close token's own line up to the token.
    const int closeStart = matched.CloseTokenPos.Char - 1;
    std::vector<TOpener> stack;
    int level = -1;
    TLineScanner head(*highlighter, text, line);
    for (; !head.Eol() && head.Start() < closeStart; head.Next()) {
        const int role = roles.RoleOf(head.Kind(), head.Lower());
        if (role > 0) stack.push_back({highlighter->GetToken(), head.Pos()});
        if (role < 0 && !stack.empty()) stack.pop_back();
        level += role;
    }
    auto found_partner = [&](const TOpener& opener) {
        matched.OpenToken = opener.text;
        matched.OpenTokenPos = opener.pos;
        return -2;
    };
    if (!stack.empty()) return found_partner(stack.back());

    // Then the earlier lines: k closers besides ours still wait for an opener.
    for (int l = line - 1; l >= 0; --l) {
        const size_t k = size_t(std::max(0, -level - 1));
        stack.clear();
        int change = 0;
        for (TLineScanner s(*highlighter, text, l); !s.Eol(); s.Next()) {
            const int role = roles.RoleOf(s.Kind(), s.Lower());
            if (role > 0) stack.push_back({highlighter->GetToken(), s.Pos()});
            if (role < 0 && !stack.empty()) stack.pop_back();
            change += role;
        }
        if (stack.size() > k) return found_partner(stack[stack.size() - 1 - k]);
        level += change;
    }
    return -1;
}

int FindMatchingTokenNear(TSynCustomHighlighter* highlighter, const TSynTokenText& text, TSynTokenPos position,
                          std::span<const TSynTokenMatch> definitions, TSynTokenMatched& matched) {
    int result = FindMatchingToken(highlighter, text, position, definitions, matched);
    if (result == 0 && position.Char > 1)
        result = FindMatchingToken(highlighter, text, {position.Char - 1, position.Line}, definitions, matched);
    return result;
}

bool IsTokenClick(int downX, int downY, int upX, int upY) {
    return std::abs(upX - downX) <= 4 && std::abs(upY - downY) <= 4;
}

}  // namespace inkora
