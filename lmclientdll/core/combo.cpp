// The items of a combo box (see combo.h).
#include "combo.h"

#include <algorithm>
#include <cctype>

namespace lmclient {

int ComboItems::showData(MultiDataField& field) {
    if (field.use != MD_CONTENTS) return MDE_BAD_USE;
    return loadStackedData(field, MD_CONTENTS, field.readMode);
}

int ComboItems::beginTransfer(MultiDataField& field, int64_t, uint32_t use, uint32_t) {
    if (use != MD_CONTENTS) return 0;
    if (field.flags & MDF_INSERT) insertPosition_ = 0;
    if (!(field.flags & (MDF_APPEND | MDF_INSERT))) {
        items_.clear();
        itemsCleared();
    }
    return 0;
}

int ComboItems::transferCell(MultiDataField& field, int64_t, StackedDataInfo& data, uint32_t use, uint32_t) {
    if (use != MD_CONTENTS) return 0;
    std::string text = data.toText();
    size_t at = items_.size();
    if (field.flags & MDF_INSERT) at = std::min(insertPosition_++, items_.size());
    items_.insert(items_.begin() + long(at), text);
    itemInserted(at, text);
    return 0;
}

int ComboItems::findItemByPrefix(const std::string& text, std::string* out) const {
    for (const std::string& item : items_) {
        if (item.size() < text.size()) continue;
        bool same = true;
        for (size_t i = 0; i < text.size() && same; ++i)
            same = std::tolower(uint8_t(item[i])) == std::tolower(uint8_t(text[i]));
        if (same) {
            *out = item;
            return 0;
        }
    }
    return MDE_COMBO_NOT_FOUND;
}

}  // namespace lmclient
