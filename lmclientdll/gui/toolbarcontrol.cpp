// The tool bar control (see toolbarcontrol.h).
#include "toolbarcontrol.h"

#include "keyboard.h"
#include "printframework.h"
#include "textcodec.h"

#include <wx/dcmemory.h>
#include <wx/sizer.h>

#include <algorithm>

namespace lmclient::wx {

ToolBarControl::ToolBarControl(wxWindow* parent, const wxPoint& position, const wxSize& size, int cellHeight)
    : wxPanel(parent, wxID_ANY, position, size, wxCLIP_CHILDREN, "LM Toolbar"), iconSize_(toolIconSize(cellHeight)) {
    Bind(wxEVT_TOOL, &ToolBarControl::onTool, this);
}

ToolBarControl* makeToolBarControl(wxWindow* parent, const wxPoint& position, const wxSize& size, int cellHeight) {
    return new ToolBarControl(parent, position, size, cellHeight);
}

void ToolBarControl::setCellHeight(int cellHeight) {
    int size = toolIconSize(cellHeight);
    if (size == iconSize_) return;
    iconSize_ = size;
    buildToolBar();
}

void ToolBarControl::setBackground(const wxColour& colour) {
    background_ = colour;
    if (toolBar_ && colour.IsOk()) toolBar_->SetBackgroundColour(colour);
}

wxBitmap makeToolBitmap(const ToolInfo& tool, int size) {
    auto* picture = dynamic_cast<const WxImageType*>(tool.picture.picture.get());
    if (!picture || !picture->image.IsOk()) {
        // No picture: an empty transparent square keeps the tools aligned.
        wxImage empty(size, size);
        empty.InitAlpha();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) empty.SetAlpha(x, y, 0);
        return wxBitmap(empty);
    }
    const wxImage& image = picture->image;
    if (!tool.picture.noResize) return wxBitmap(image.Scale(size, size));
    // Cut to the square and centred on a colour that the picture does not use.
    unsigned char r = 1, g = 0, b = 0;
    if (image.HasMask()) {
        r = image.GetMaskRed(), g = image.GetMaskGreen(), b = image.GetMaskBlue();
    } else {
        image.FindFirstUnusedColour(&r, &g, &b, 1, 0, 0);
    }
    wxBitmap square(size, size);
    {
        wxMemoryDC dc(square);
        dc.SetBackground(wxBrush(wxColour(r, g, b)));
        dc.Clear();
        int w = std::min(image.GetWidth(), size), h = std::min(image.GetHeight(), size);
        wxBitmap part(image.GetSubImage(wxRect(0, 0, w, h)));
        dc.DrawBitmap(part, (size - w) / 2, (size - h) / 2, true);
    }
    wxImage result = square.ConvertToImage();
    result.SetMaskColour(r, g, b);
    return wxBitmap(result);
}

void ToolBarControl::buildToolBar() {
    if (toolBar_) {
        toolBar_->Destroy();
        toolBar_ = nullptr;
    }
    for (int id : ids_)
        if (id != wxID_NONE) wxWindow::UnreserveControlId(id);
    ids_.clear();
    toolBar_ = new wxToolBar(this, wxID_ANY, wxPoint(0, 0), GetClientSize(),
                             wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT | wxTB_NODIVIDER | wxBORDER_SIMPLE,
                             "toolbar");
    if (background_.IsOk()) toolBar_->SetBackgroundColour(background_);
    toolBar_->SetToolBitmapSize(wxSize(iconSize_, iconSize_));
    for (const ToolInfo& tool : tools()) {
        if (tool.separator()) {
            toolBar_->AddSeparator();
            ids_.push_back(wxID_NONE);
            continue;
        }
        // Every build takes new ids: a click of an old tool cannot reach a new one.
        int id = wxWindow::NewControlId();
        wxItemKind kind = tool.grouped ? wxITEM_RADIO : tool.checkable ? wxITEM_CHECK : wxITEM_NORMAL;
        toolBar_->AddTool(id, toWx(tool.label), makeToolBitmap(tool, iconSize_), wxNullBitmap, kind,
                          toWx(tool.help), toWx(tool.help));
        if (tool.checkable) toolBar_->ToggleTool(id, tool.checked);
        ids_.push_back(id);
    }
    toolBar_->Realize();
}

void ToolBarControl::onTool(wxCommandEvent& event) {
    auto it = std::find(ids_.begin(), ids_.end(), event.GetId());
    if (it == ids_.end()) {
        event.Skip();
        return;
    }
    int keyCode = tools()[size_t(it - ids_.begin())].keyCode;
    if (keyCode == 0) return;
    if (onToolKey) onToolKey(keyCode);
    else addKeyCode(keyCode);
}

}  // namespace lmclient::wx
