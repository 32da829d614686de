// Node paths of the component library's path trees: the separator followed
// by a node's text for each node from the top level down ("/A/B").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kw {

// The node texts of a path, top level first; empty parts (a doubled or a
// leading separator) name no node and are skipped.
std::vector<std::string> SplitNodePath(std::string_view path, char separator);
// The path of a node from its texts, top level first.
std::string JoinNodePath(const std::vector<std::string>& texts, char separator);

}  // namespace kw
