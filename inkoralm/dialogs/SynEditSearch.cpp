#include "dialogs/SynEditSearch.h"

#include "kw/kwCp1252.h"

namespace inkora {

namespace {

bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0xC0;
}

}  // namespace

int TSynEditSearch::FindAll(std::string_view text) {
    m_positions.clear();
    m_lengths.clear();
    if (m_pattern.empty()) return 0;
    const bool matchCase = (m_options & searchOption(ssoMatchCase)) != 0;
    const bool wholeWord = (m_options & searchOption(ssoWholeWord)) != 0;
    std::string hay = matchCase ? std::string(text) : kw::lowerCase(text);
    std::string needle = matchCase ? m_pattern : kw::lowerCase(m_pattern);
    size_t at = 0;
    while ((at = hay.find(needle, at)) != std::string::npos) {
        size_t end = at + needle.size();
        bool ok = !wholeWord || ((at == 0 || !isWordByte(uint8_t(hay[at - 1]))) &&
                                 (end >= hay.size() || !isWordByte(uint8_t(hay[end]))));
        if (ok) {
            m_positions.push_back(int(at) + 1);
            m_lengths.push_back(int(needle.size()));
            at = end;
        } else {
            ++at;
        }
    }
    return int(m_positions.size());
}

int SearchReplace(TSynSearchBuffer& buffer, TSynEditSearchCustom& engine, const std::string& search,
                  const std::string& replace, TSynSearchOptions options,
                  const std::function<TReplaceAnswer(TBufferCoord, const std::string&)>& prompt) {
    auto has = [options](TSynSearchOption option) { return (options & searchOption(option)) != 0; };
    const bool backwards = has(ssoBackwards);
    bool replacing = has(ssoReplace);
    bool replaceAll = has(ssoReplaceAll);
    bool prompting = has(ssoPrompt);  // until the answer "yes to all"
    engine.SetPattern(search);
    engine.SetOptions(options);
    if (buffer.LineCount() == 0) return 0;

    // The range searched: the selection, the whole text, or from the caret on.
    TBufferCoord start{0, 0};
    TBufferCoord end{buffer.LineCount() - 1, int(buffer.Line(buffer.LineCount() - 1).size())};
    if (has(ssoSelectedOnly)) {
        start = buffer.BlockBegin();
        end = buffer.BlockEnd();
    } else if (!has(ssoEntireScope)) {
        if (backwards) {
            end = buffer.BlockBegin() < buffer.BlockEnd() ? buffer.BlockBegin() : buffer.Caret();
        } else {
            start = buffer.BlockBegin() < buffer.BlockEnd() ? buffer.BlockEnd() : buffer.Caret();
        }
    }
    int count = 0;
    // Forward: the walk moves `start` on; backwards: `end` moves back.
    for (;;) {
        bool found = false;
        TBufferCoord hit;
        int length = 0;
        if (!backwards) {
            for (int line = start.Line; line <= end.Line && !found; ++line) {
                std::string text = buffer.Line(line);
                int n = engine.FindAll(text);
                for (int i = 0; i < n; ++i) {
                    int column = engine.GetResult(i) - 1;
                    int len = engine.GetLength(i);
                    if (line == start.Line && column < start.Char) continue;
                    if (line == end.Line && column + len > end.Char) break;
                    hit = {line, column};
                    length = len;
                    found = true;
                    break;
                }
            }
        } else {
            for (int line = end.Line; line >= start.Line && !found; --line) {
                std::string text = buffer.Line(line);
                int n = engine.FindAll(text);
                for (int i = n - 1; i >= 0; --i) {
                    int column = engine.GetResult(i) - 1;
                    int len = engine.GetLength(i);
                    if (line == end.Line && column + len > end.Char) continue;
                    if (line == start.Line && column < start.Char) break;
                    hit = {line, column};
                    length = len;
                    found = true;
                    break;
                }
            }
        }
        if (!found) break;
        TBufferCoord hitEnd{hit.Line, hit.Char + length};
        buffer.Select(hit, hitEnd, backwards ? hit : hitEnd);
        if (!replacing) return 1;
        std::string foundText = buffer.Line(hit.Line).substr(size_t(hit.Char), size_t(length));
        TReplaceAnswer answer = TReplaceAnswer::Replace;
        if (prompting && prompt) answer = prompt(hit, foundText);
        if (answer == TReplaceAnswer::Cancel) break;
        if (answer == TReplaceAnswer::ReplaceAll) {
            replaceAll = true;
            prompting = false;
        }
        if (answer == TReplaceAnswer::Skip) {
            if (backwards) {
                end = hit;
            } else {
                start = hitEnd.Char > hit.Char ? hitEnd : TBufferCoord{hit.Line, hit.Char + 1};
            }
        } else {
            std::string replacement = engine.Replace(foundText, replace);
            int linesBefore = buffer.LineCount();
            buffer.Replace(hit, length, replacement);
            ++count;
            // Where the replacement ends, for the next step of the walk.
            size_t lastBreak = replacement.find_last_of("\r\n");
            int addedLines = buffer.LineCount() - linesBefore;
            TBufferCoord after = lastBreak == std::string::npos
                                     ? TBufferCoord{hit.Line, hit.Char + int(replacement.size())}
                                     : TBufferCoord{hit.Line + addedLines, int(replacement.size() - lastBreak - 1)};
            if (end.Line == hit.Line && !backwards) end.Char += int(replacement.size()) - length;
            end.Line += addedLines;
            buffer.Select(after, after, after);
            if (backwards) {
                end = hit;
            } else {
                start = after;
                if (length == 0 && replacement.empty()) start.Char++;
            }
            if (!replaceAll) break;
        }
        if (!replaceAll && answer != TReplaceAnswer::Skip) break;
    }
    return replacing ? count : 0;
}

}  // namespace inkora
