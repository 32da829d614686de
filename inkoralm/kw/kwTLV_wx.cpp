#include "kw/kwTLV_wx.h"

#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>

namespace kw {

namespace {

wxString toWx(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

wxRect toRect(const TkwTLVRect& r, int top) { return wxRect(r.Left, r.Top + top, r.Right - r.Left, r.Bottom - r.Top); }

}  // namespace

TkwTreeListViewCtrl::TkwTreeListViewCtrl(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(225, 200), wxWANTS_CHARS | wxVSCROLL | wxHSCROLL | wxBORDER_THEME) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_header = new TkwHeaderCtrl(this, wxID_ANY);
    m_header->SetSize(wxSize(-1, 18));
    m_model.TextWidth = [this](const std::string& text) { return GetTextExtent(toWx(text)).x; };
    m_model.SetTextHeight(GetCharHeight());
    m_model.OnInvalidate = [this] {
        UpdateScrollBar();
        Refresh();
    };
    // The section widths are the column widths.
    auto takeWidths = [this] {
        TkwHeader& header = m_header->Model();
        m_model.ColumnWidths.clear();
        for (int i = 0; i < header.Count(); ++i) m_model.ColumnWidths.push_back(header.Section(i).Width());
        m_model.HorzPos = -header.RelativeLeft;
        UpdateHorizontalScrollBar();
        Refresh();
    };
    m_header->Model().OnSizing = [takeWidths](TkwCustomHeader*, int, int) { takeWidths(); };
    m_header->Model().OnSized = [takeWidths](TkwCustomHeader*, int, int) { takeWidths(); };
    m_header->Model().OnInvalidate = [this, takeWidths] {
        m_header->Refresh();
        takeWidths();
    };
    Bind(wxEVT_PAINT, &TkwTreeListViewCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &TkwTreeListViewCtrl::OnSize, this);
    Bind(wxEVT_KEY_DOWN, &TkwTreeListViewCtrl::OnKey, this);
    Bind(wxEVT_LEFT_DOWN, &TkwTreeListViewCtrl::OnMouse, this);
    Bind(wxEVT_RIGHT_DOWN, &TkwTreeListViewCtrl::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &TkwTreeListViewCtrl::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &TkwTreeListViewCtrl::OnMouse, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        // A caption cut off by its cell shows whole as the row's hint.
        wxString hint;
        int y = event.GetY() - RowsTop();
        int row = m_model.RowAt(y);
        if (y >= 0 && row < m_model.VisibleCount() && !event.ButtonIsDown(wxMOUSE_BTN_ANY)) {
            const TkwTreeListViewNode* node = m_model.GetVisibleNode(row);
            TkwTLVRect cell = m_model.GetNodeRect(row, node, 0, tcCaption);
            int width = m_model.TextWidth ? m_model.TextWidth(node->GetText()) : 0;
            if (cell.Contains(event.GetX(), y) && width + 4 > cell.Right - cell.Left) hint = toWx(node->GetText());
        }
        if (hint != GetToolTipText()) {
            UnsetToolTip();
            if (!hint.empty()) SetToolTip(hint);
        }
        event.Skip();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
    Bind(wxEVT_SCROLLWIN_TOP, &TkwTreeListViewCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &TkwTreeListViewCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &TkwTreeListViewCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &TkwTreeListViewCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &TkwTreeListViewCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &TkwTreeListViewCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &TkwTreeListViewCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &TkwTreeListViewCtrl::OnScroll, this);
}

TkwTreeListViewCtrl::~TkwTreeListViewCtrl() { m_model.OnInvalidate = nullptr; }

void TkwTreeListViewCtrl::SetColumns(const std::vector<std::pair<std::string, int>>& columns, bool fillLast) {
    TkwHeader& header = m_header->Model();
    header.BeginUpdate();
    header.Clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        TkwHeaderSection& section = header.Add();
        section.SetText(columns[i].first);
        section.SetWidth(columns[i].second);
        if (fillLast && i + 1 == columns.size()) section.SetAutoSize(true);
    }
    header.EndUpdate();
    Relayout();
}

int TkwTreeListViewCtrl::RowsTop() const { return m_header->IsShown() ? m_header->GetSize().y : 0; }

void TkwTreeListViewCtrl::Relayout() {
    wxSize client = GetClientSize();
    m_header->SetSize(0, 0, client.x, 18);
    m_header->Model().ClientWidth = client.x;
    m_header->Model().AdjustAutoSizeSections();
    m_model.SetPageRows((client.y - RowsTop()) / m_model.GetRowHeight());
    UpdateScrollBar();
    Refresh();
}

void TkwTreeListViewCtrl::UpdateScrollBar() {
    int maximum = std::max(0, m_model.VisibleCount() - m_model.PageRows());
    if (m_model.GetTopRow() > maximum) m_model.SetTopRow(maximum);
    SetScrollbar(wxVERTICAL, m_model.GetTopRow(), m_model.PageRows(), m_model.VisibleCount());
    UpdateHorizontalScrollBar();
}

void TkwTreeListViewCtrl::UpdateHorizontalScrollBar() {
    // Columns wider than the window scroll; the header moves with the rows.
    const int client = GetClientSize().GetWidth();
    const int columns = m_model.ColumnsWidth();
    const int position =
        HorizontalScrollPosition(TkwScrollAction::Thumb, 0, m_model.HorzPos, columns, client);
    m_model.HorzPos = position;
    SetScrollbar(wxHORIZONTAL, position, client, columns > client ? columns : 0);
    if (m_header->Model().RelativeLeft != -position) {
        m_header->Model().RelativeLeft = -position;
        m_header->Refresh();
    }
}

void TkwTreeListViewCtrl::OnSize(wxSizeEvent& event) {
    Relayout();
    event.Skip();
}

void TkwTreeListViewCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    wxSize client = GetClientSize();
    wxColour window = GetBackgroundColour().IsOk() ? GetBackgroundColour()
                                                   : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    dc.SetBackground(wxBrush(window));
    dc.Clear();
    if (m_model.Items().Updating()) return;
    dc.SetFont(GetFont());
    int top = RowsTop();
    int rowHeight = m_model.GetRowHeight();
    bool focused = HasFocus();
    int count = m_model.VisibleCount();
    TkwTreeListViewNode* node = m_model.GetVisibleNode(m_model.GetTopRow());
    for (int r = m_model.GetTopRow(); node != nullptr && r < m_model.GetTopRow() + m_model.PageRows() && r < count;
         ++r, node = m_model.GetVisibleNode(r)) {
        bool selected = node == m_model.GetSelected();
        wxColour back = window, fore = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        if (selected && focused) {
            back = wxSystemSettings::GetColour(node->GetGroupRow() ? wxSYS_COLOUR_INFOBK : wxSYS_COLOUR_HIGHLIGHT);
            fore = wxSystemSettings::GetColour(node->GetGroupRow() ? wxSYS_COLOUR_INFOTEXT : wxSYS_COLOUR_HIGHLIGHTTEXT);
        } else if (selected) {
            back = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
            fore = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
        }
        int y = top + (r - m_model.GetTopRow()) * rowHeight;
        if (selected && m_model.RowSelect) {
            dc.SetBrush(wxBrush(back));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(0, y, client.x, rowHeight);
        }
        TkwTLVRect caption = m_model.GetNodeRect(r, node, 0, tcCaption);
        wxFont font = GetFont();
        if (node->GetGroupRow()) {
            // Across the whole row, darker at the edges.
            wxColour edge = window.ChangeLightness(75);
            wxRect whole(0, y, client.x, rowHeight);
            wxRect upper(whole.x, whole.y, whole.width, whole.height / 2);
            wxRect lower(whole.x, whole.y + whole.height / 2, whole.width, whole.height - whole.height / 2);
            dc.GradientFillLinear(upper, edge, window, wxSOUTH);
            dc.GradientFillLinear(lower, window, edge, wxSOUTH);
            if (!caption.Empty()) caption.Right = client.x;
            font.MakeBold();
        }
        dc.SetFont(font);
        if (!caption.Empty()) {
            wxRect cell = toRect(caption, top);
            if (!node->GetGroupRow() || selected) {
                dc.SetBrush(wxBrush(back));
                dc.SetPen(*wxTRANSPARENT_PEN);
                if (!node->GetGroupRow()) dc.DrawRectangle(cell);
            }
            dc.SetTextForeground(fore);
            if (node->GetShowCaption()) {
                wxDCClipper clip(dc, cell);
                dc.DrawText(toWx(node->GetText()), cell.x + 2, cell.y + (cell.height - dc.GetCharHeight()) / 2);
            }
            if (focused && selected && !m_model.RowSelect) wxRendererNative::Get().DrawFocusRect(this, dc, cell);
        }
        dc.SetFont(GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        if (selected && m_model.RowSelect) dc.SetTextForeground(fore);
        if (!node->GetGroupRow()) {
            for (size_t j = 0; j < node->ColumnTexts().size() && j + 1 < m_model.ColumnWidths.size(); ++j) {
                TkwTLVRect r2 = m_model.GetNodeRect(r, node, int(j), tcColumn);
                if (r2.Empty()) continue;
                wxRect cell = toRect(r2, top);
                wxDCClipper clip(dc, cell);
                dc.DrawText(toWx(node->ColumnTexts()[j]), cell.x + 2, cell.y + (cell.height - dc.GetCharHeight()) / 2);
            }
        }
        if (node->HasChildren()) {
            TkwTLVRect b = m_model.GetNodeRect(r, node, 0, tcButton);
            if (!b.Empty()) {
                wxRect cell = toRect(b, top);
                int side = m_model.GetIndent() / 2;
                if (side % 2 == 0) ++side;
                wxRect square(cell.x + (cell.width - side) / 2, cell.y + (cell.height - side) / 2, side, side);
                dc.SetBrush(*wxWHITE_BRUSH);
                dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
                dc.DrawRectangle(square);
                dc.SetPen(*wxBLACK_PEN);
                int cx = square.x + side / 2, cy = square.y + side / 2;
                dc.DrawLine(square.x + 2, cy, square.GetRight() - 1, cy);
                if (!node->GetExpanded()) dc.DrawLine(cx, square.y + 2, cx, square.GetBottom() - 1);
            }
        }
        if (focused && selected && m_model.RowSelect) wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(0, y, client.x, rowHeight));
    }
}

void TkwTreeListViewCtrl::OnKey(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_PAGEUP: m_model.KeyDown(TkwTLVKey::PageUp); break;
        case WXK_PAGEDOWN: m_model.KeyDown(TkwTLVKey::PageDown); break;
        case WXK_END: m_model.KeyDown(TkwTLVKey::End); break;
        case WXK_HOME: m_model.KeyDown(TkwTLVKey::Home); break;
        case WXK_LEFT: m_model.KeyDown(TkwTLVKey::Left); break;
        case WXK_RIGHT: m_model.KeyDown(TkwTLVKey::Right); break;
        case WXK_UP: m_model.KeyDown(TkwTLVKey::Up); break;
        case WXK_DOWN: m_model.KeyDown(TkwTLVKey::Down); break;
        default: event.Skip(); return;
    }
    UpdateScrollBar();
}

void TkwTreeListViewCtrl::OnMouse(wxMouseEvent& event) {
    int y = event.GetY() - RowsTop();
    if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
        m_model.SetTopRow(m_model.GetTopRow() - event.GetWheelRotation() / std::max(1, event.GetWheelDelta()));
        UpdateScrollBar();
        return;
    }
    if (event.GetEventType() == wxEVT_LEFT_DCLICK) {
        int row = m_model.RowAt(y);
        if (OnDblClick && row < m_model.VisibleCount() && m_model.GetVisibleNode(row) == m_model.GetSelected() &&
            m_model.GetSelected() != nullptr)
            OnDblClick(m_model.GetSelected());
        return;
    }
    if (!HasFocus()) SetFocus();
    m_model.MouseDown(event.LeftDown(), event.GetX(), y);
    event.Skip();
}

void TkwTreeListViewCtrl::OnScroll(wxScrollWinEvent& event) {
    wxEventType type = event.GetEventType();
    if (event.GetOrientation() == wxHORIZONTAL) {
        const TkwScrollAction action = type == wxEVT_SCROLLWIN_LINEUP     ? TkwScrollAction::LineUp
                                       : type == wxEVT_SCROLLWIN_LINEDOWN ? TkwScrollAction::LineDown
                                       : type == wxEVT_SCROLLWIN_PAGEUP   ? TkwScrollAction::PageUp
                                       : type == wxEVT_SCROLLWIN_PAGEDOWN ? TkwScrollAction::PageDown
                                       : type == wxEVT_SCROLLWIN_TOP      ? TkwScrollAction::Top
                                       : type == wxEVT_SCROLLWIN_BOTTOM   ? TkwScrollAction::Bottom
                                                                          : TkwScrollAction::Thumb;
        m_model.HorzPos = HorizontalScrollPosition(action, m_model.HorzPos, event.GetPosition(),
                                                   m_model.ColumnsWidth(), GetClientSize().GetWidth());
        UpdateHorizontalScrollBar();
        Refresh();
        return;
    }
    int top = m_model.GetTopRow();
    if (type == wxEVT_SCROLLWIN_LINEUP) top -= 1;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN) top += 1;
    else if (type == wxEVT_SCROLLWIN_PAGEUP) top -= m_model.PageRows();
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN) top += m_model.PageRows();
    else if (type == wxEVT_SCROLLWIN_TOP) top = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM) top = m_model.NodeCount() - m_model.PageRows();
    else top = event.GetPosition();
    m_model.SetTopRow(top);
    UpdateScrollBar();
}

}  // namespace kw
