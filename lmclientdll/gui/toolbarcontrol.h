// The tool bar control: a wxToolBar rebuilt from the tools of a tool bar
// field after every transfer; a click on a tool gives its key code (from
// the "K" option) to the program as a key.
#pragma once

#include "toolbar.h"

#include <wx/panel.h>
#include <wx/toolbar.h>

#include <functional>

namespace lmclient::wx {

class ToolBarControl : public wxPanel, public ToolBarModel {
  public:
    // cellHeight: the main window's cell height, which sizes the tool pictures.
    ToolBarControl(wxWindow* parent, const wxPoint& position, const wxSize& size, int cellHeight);
    wxToolBar* toolBar() { return toolBar_; }
    int iconSize() const { return iconSize_; }
    // The cell size changed: the pictures follow.
    void setCellHeight(int cellHeight);
    // The toolkit id of tool n.
    int toolId(size_t n) const { return n < ids_.size() ? ids_[n] : wxID_NONE; }
    // Where a click's key code goes; by default the keyboard buffer.
    std::function<void(int keyCode)> onToolKey;
    // The background of the field's normal attribute.
    void setBackground(const wxColour& colour);

    void toolsChanged() override { buildToolBar(); }

  private:
    void buildToolBar();
    void onTool(wxCommandEvent& event);

    wxToolBar* toolBar_ = nullptr;
    int iconSize_ = 5;
    wxColour background_;
    std::vector<int> ids_;
};

// A tool picture of the icon size: scaled, or with NORESIZE cut and centred
// on a transparent square.
wxBitmap makeToolBitmap(const ToolInfo& tool, int iconSize);

ToolBarControl* makeToolBarControl(wxWindow* parent, const wxPoint& position, const wxSize& size, int cellHeight);

}  // namespace lmclient::wx
