// The tools of a tool bar field (see toolbar.h).
#include "toolbar.h"

#include <algorithm>

namespace lmclient {

int toolIconSize(int cellHeight) { return std::max(3 * cellHeight / 2 - 5, 5); }

int ToolBarModel::beginTransfer(MultiDataField&, int64_t cells, uint32_t, uint32_t) {
    if (cells % 4 != 0) return MDE_PARAMETER_COUNT;
    incoming_.assign(size_t(cells / 4), ToolInfo());
    return 0;
}

int ToolBarModel::transferCell(MultiDataField&, int64_t i, StackedDataInfo& data, uint32_t, uint32_t) {
    if (size_t(i / 4) >= incoming_.size()) return 0;
    ToolInfo& tool = incoming_[size_t(i / 4)];
    std::string text = data.toText();
    switch (i % 4) {
    case 0:
        tool.pictureSpecification = text;
        tool.picture = PictureRef();
        // A picture that cannot be loaded leaves the tool without one.
        if (!text.empty() && loadPicture(text, nullptr, &tool.picture) != 0) tool.picture = PictureRef();
        break;
    case 1: tool.label = text; break;
    case 2: tool.help = text; break;
    default: tool.setOptions(text); break;
    }
    return 0;
}

int ToolBarModel::endTransfer(MultiDataField&, int64_t, uint32_t, uint32_t) {
    tools_ = std::move(incoming_);
    incoming_.clear();
    toolsChanged();
    return 0;
}

}  // namespace lmclient
