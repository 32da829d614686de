// The tools of a tool bar field: the runtime sends four columns per tool
// (picture specification, label, help text, options with the menu option
// letters), one row per tool; every complete transfer replaces the tools and
// the front end rebuilds the toolkit's tool bar from them. The tool bar never
// writes values back.
#pragma once

#include "image.h"
#include "menu.h"
#include "multidata.h"

#include <string>
#include <vector>

namespace lmclient {

struct ToolInfo : MenuStatusBase {
    std::string pictureSpecification;
    PictureRef picture;  // none when the picture cannot be loaded
    std::string label;   // "-" makes the tool a separator
    std::string help;
    bool separator() const { return label == "-"; }
};

// The size of the tool pictures for a main-window cell height: 3/2 of it
// minus 5, at least 5.
int toolIconSize(int cellHeight);

class ToolBarModel : public MultiDataControl {
  public:
    const std::vector<ToolInfo>& tools() const { return tools_; }

    // A cell count that is no multiple of 4: 871 and the old tools stay.
    int beginTransfer(MultiDataField& field, int64_t cells, uint32_t use, uint32_t mode) override;
    int transferCell(MultiDataField& field, int64_t index, StackedDataInfo& data, uint32_t use,
                     uint32_t mode) override;
    int endTransfer(MultiDataField& field, int64_t cells, uint32_t use, uint32_t mode) override;
    int showData(MultiDataField& field) override { return loadStackedData(field, MD_NONE, RM_NONE); }
    int prepareInput(MultiDataField&) override { return 0; }
    int readInputData(MultiDataField&) override { return 0; }

    // The front end rebuilds the toolkit's tool bar.
    virtual void toolsChanged() {}

  private:
    std::vector<ToolInfo> tools_, incoming_;
};

}  // namespace lmclient
