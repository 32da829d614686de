// Word wrapping of text lines to a width, as a list control draws an item's
// text word-broken in its rectangle.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// Each line broken at blanks so that every piece fits the width (textWidth
// measures a piece). A word wider than the width keeps a line of its own and
// is cut by the drawing, as word-broken drawing does; blanks at a break are
// dropped. An empty line stays one empty line; a width of 0 or less leaves
// the lines as they are.
std::vector<std::string> WordWrap(const std::vector<std::string>& lines, int width,
                                  const std::function<int(std::string_view)>& textWidth);

}  // namespace kw
