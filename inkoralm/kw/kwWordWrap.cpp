#include "kw/kwWordWrap.h"

namespace kw {

namespace {

void wrapLine(std::string_view line, int width, const std::function<int(std::string_view)>& textWidth,
              std::vector<std::string>& out) {
    if (width <= 0 || textWidth(line) <= width) {
        out.emplace_back(line);
        return;
    }
    std::string current;
    size_t at = 0;
    while (at < line.size()) {
        // The next word with the blanks in front of it.
        size_t wordStart = line.find_first_not_of(' ', at);
        if (wordStart == std::string_view::npos) break;  // trailing blanks go with the break
        size_t wordEnd = line.find(' ', wordStart);
        if (wordEnd == std::string_view::npos) wordEnd = line.size();
        const std::string_view blanks = line.substr(at, wordStart - at);
        const std::string_view word = line.substr(wordStart, wordEnd - wordStart);
        // The line's own indentation stays; blanks at a break go.
        std::string candidate = current.empty() ? std::string(at == 0 ? blanks : std::string_view()) : current;
        if (!current.empty()) candidate += blanks;
        candidate += word;
        if (current.empty() || textWidth(candidate) <= width) {
            current = std::move(candidate);
        } else {
            out.push_back(std::move(current));
            current = std::string(word);
        }
        at = wordEnd;
    }
    out.push_back(std::move(current));
}

}  // namespace

std::vector<std::string> WordWrap(const std::vector<std::string>& lines, int width,
                                  const std::function<int(std::string_view)>& textWidth) {
    std::vector<std::string> out;
    for (const std::string& line : lines) wrapLine(line, width, textWidth, out);
    return out;
}

}  // namespace kw
