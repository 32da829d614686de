// The items of a combo box: filled by the program through the whole-contents
// use ("=" replaces them, "+" appends, "-" puts the new ones in front in
// their given order), and the auto-complete search over them while the user
// types. Toolkit-free; the wx combo box shows what this holds.
#pragma once

#include "multidata.h"

#include <string>
#include <vector>

namespace lmclient {

// The auto-complete search found no item.
constexpr int MDE_COMBO_NOT_FOUND = 10021;

class ComboItems : public MultiDataControl {
  public:
    const std::vector<std::string>& items() const { return items_; }

    int beginTransfer(MultiDataField& field, int64_t cells, uint32_t use, uint32_t mode) override;
    int transferCell(MultiDataField& field, int64_t index, StackedDataInfo& data, uint32_t use,
                     uint32_t mode) override;
    int endTransfer(MultiDataField&, int64_t, uint32_t, uint32_t) override { return 0; }
    // Only the whole-contents use fills a combo box; another use is no
    // request of a combo box (872).
    int showData(MultiDataField& field) override;
    int prepareInput(MultiDataField&) override { return 0; }
    // A combo box has no multi-data reads (872).
    int readInputData(MultiDataField&) override { return MDE_BAD_USE; }

    // The first item, in list order, at least as long as the text that
    // begins with it regardless of letter case: 0 and the item, or 10021.
    int findItemByPrefix(const std::string& text, std::string* out) const;

    // The view follows the items (the wx combo box overrides these).
    virtual void itemsCleared() {}
    virtual void itemInserted(size_t, const std::string&) {}

  private:
    std::vector<std::string> items_;
    size_t insertPosition_ = 0;
};

}  // namespace lmclient
