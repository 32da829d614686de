#include "kw/kwNodePath.h"

namespace kw {

std::vector<std::string> SplitNodePath(std::string_view path, char separator) {
    std::vector<std::string> texts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(separator, start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) texts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return texts;
}

std::string JoinNodePath(const std::vector<std::string>& texts, char separator) {
    std::string path;
    for (const std::string& text : texts) {
        path += separator;
        path += text;
    }
    return path;
}

}  // namespace kw
