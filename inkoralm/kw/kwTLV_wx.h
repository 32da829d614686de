// The tree list's control: a column header over a painted rows area that
// shows a TkwTreeListView model (kwTLV.h). Painting follows the model's
// cells: expand buttons, group rows across the whole width in bold over a
// gradient, column texts under the header's sections; keys and presses go
// to the model; a double click is reported with the node under the mouse.
#pragma once

#include "kw/kwTLV.h"

#include "kw/kwHeader_wx.h"
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

namespace kw {

class TkwTreeListViewCtrl : public wxWindow {
public:
    TkwTreeListViewCtrl(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~TkwTreeListViewCtrl() override;

    TkwTreeListView& Model() { return m_model; }
    // Columns: caption and width; the last one fills the rest when `fill`.
    void SetColumns(const std::vector<std::pair<std::string, int>>& columns, bool fillLast);
    TkwHeaderCtrl* Header() const { return m_header; }
    std::function<void(TkwTreeListViewNode* node)> OnDblClick;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void Relayout();
    void UpdateScrollBar();
    void UpdateHorizontalScrollBar();
    int RowsTop() const;

    TkwTreeListView m_model;
    TkwHeaderCtrl* m_header = nullptr;
};

}  // namespace kw
