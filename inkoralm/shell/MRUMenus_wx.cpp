#include "shell/MRUMenus_wx.h"

#include "shell/InkoraText_wx.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/popupwin.h>
#include <wx/settings.h>

#include <memory>

namespace inkora {

namespace {

constexpr int MRU_MENU_IDS = 64;
constexpr int GLYPH = 16;

// Paints a pin: upright when pinned, lying when not.
wxBitmap paintPin(bool pinned) {
    wxBitmap bitmap(GLYPH, GLYPH, 32);
    bitmap.UseAlpha();
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxTRANSPARENT_BRUSH);
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc) {
        gc->SetPen(wxPen(wxColour(60, 60, 60), 1));
        gc->SetBrush(wxBrush(pinned ? wxColour(200, 40, 40) : wxColour(150, 150, 150)));
        if (pinned) {
            gc->DrawEllipse(4, 1, 8, 8);
            gc->StrokeLine(8, 9, 8, 15);
        } else {
            gc->DrawEllipse(1, 4, 8, 8);
            gc->StrokeLine(9, 8, 15, 8);
        }
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The drop-down list of a recent list.
class TMRUPopup : public wxPopupTransientWindow {
public:
    TMRUPopup(wxWindow* parent, TTBMRUList& list) : wxPopupTransientWindow(parent, wxBORDER_SIMPLE), m_list(list) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &TMRUPopup::OnPaint, this);
        Bind(wxEVT_LEFT_UP, &TMRUPopup::OnLeftUp, this);
        Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
            m_mouse = event.GetPosition();
            Refresh();
        });
        Fit();
    }

    void Fit() override {
        wxClientDC dc(this);
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        int width = 200;
        m_rowHeight = std::max(20, dc.GetCharHeight() + 6);
        for (const std::string& caption : m_list.Captions())
            width = std::max(width, dc.GetTextExtent(Caption(caption)).GetWidth() + 20 + GLYPH + 16);
        int separator = m_list.SeparatorPosition() >= 0 ? 5 : 0;
        SetClientSize(width, m_rowHeight * m_list.Count() + separator);
    }

private:
    static wxString Caption(const std::string& caption) {
        wxString text = ToWx(caption);
        text.Replace("&&", "\x01");
        text.Replace("&", "");
        text.Replace("\x01", "&");
        return text;
    }
    int RowTop(int row) const {
        int separator = m_list.SeparatorPosition();
        return row * m_rowHeight + (separator >= 0 && row >= separator ? 5 : 0);
    }
    int RowAt(const wxPoint& point) const {
        for (int row = 0; row < m_list.Count(); ++row)
            if (point.y >= RowTop(row) && point.y < RowTop(row) + m_rowHeight) return row;
        return -1;
    }
    wxRect GlyphRect(int row) const {
        return wxRect(GetClientSize().GetWidth() - 4 - GLYPH, RowTop(row) + (m_rowHeight - GLYPH) / 2, GLYPH, GLYPH);
    }

    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU)));
        dc.Clear();
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        std::vector<std::string> captions = m_list.Captions();
        int hot = RowAt(m_mouse);
        for (int row = 0; row < m_list.Count(); ++row) {
            wxRect rect(0, RowTop(row), GetClientSize().GetWidth(), m_rowHeight);
            if (row == hot) {
                dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.DrawRectangle(rect);
                dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
            } else {
                dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUTEXT));
            }
            dc.DrawText(Caption(captions[size_t(row)]), 8, rect.y + (m_rowHeight - dc.GetCharHeight()) / 2);
            wxRect glyph = GlyphRect(row);
            dc.DrawBitmap(MRUPinGlyph(m_list.IsPinned(m_list.Items()[size_t(row)])), glyph.GetTopLeft(), true);
            if (row == hot && glyph.Contains(m_mouse)) {
                dc.SetBrush(*wxTRANSPARENT_BRUSH);
                dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)));
                dc.DrawRoundedRectangle(glyph.Inflate(1), 5);
            }
        }
        int separator = m_list.SeparatorPosition();
        if (separator >= 0) {
            dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)));
            int y = RowTop(separator) - 3;
            dc.DrawLine(4, y, GetClientSize().GetWidth() - 4, y);
        }
    }

    void OnLeftUp(wxMouseEvent& event) {
        int row = RowAt(event.GetPosition());
        if (row < 0) return;
        wxRect glyph = GlyphRect(row);
        if (event.GetX() >= glyph.GetLeft() && event.GetX() <= glyph.GetRight()) {
            m_list.TogglePin(row);
            Fit();
            Refresh();
            return;
        }
        Dismiss();
        m_list.Click(row);
    }

    TTBMRUList& m_list;
    int m_rowHeight = 20;
    wxPoint m_mouse{-1, -1};
};

}  // namespace

wxBitmap MRUPinGlyph(bool pinned) {
    static const wxBitmap glyphs[2] = {paintPin(false), paintPin(true)};
    return glyphs[pinned ? 1 : 0];
}

void FillMRUMenu(wxMenu& menu, TTBMRUList& list) {
    // Each list's submenu keeps one range of command ids, stored with the
    // menu itself (a menu made later at the same address is a new one).
    struct TIdRange : wxClientData {
        explicit TIdRange(int first) : Base(first) {}
        int Base;
    };
    auto* range = dynamic_cast<TIdRange*>(menu.GetClientObject());
    if (range == nullptr) {
        range = new TIdRange(wxWindow::NewControlId(MRU_MENU_IDS));
        menu.SetClientObject(range);
        int first = range->Base;
        menu.Bind(
            wxEVT_MENU, [&list, first](wxCommandEvent& event) { list.Click(event.GetId() - first); }, first,
            first + MRU_MENU_IDS - 1);
    }
    const int base = range->Base;
    while (menu.GetMenuItemCount() > 0) menu.Destroy(menu.FindItemByPosition(0));
    std::vector<std::string> captions = list.Captions();
    int separator = list.SeparatorPosition();
    for (int i = 0; i < list.Count() && i < MRU_MENU_IDS; ++i) {
        if (i == separator) menu.AppendSeparator();
        auto* item = new wxMenuItem(&menu, base + i, ToWx(captions[size_t(i)]));
        if (list.IsPinned(list.Items()[size_t(i)])) item->SetBitmap(MRUPinGlyph(true));
        menu.Append(item);
    }
}

void ShowMRUPopup(wxWindow* parent, TTBMRUList& list, const wxPoint& where) {
    auto* popup = new TMRUPopup(parent, list);
    popup->Position(where, wxSize(0, 0));
    popup->Popup();
}

}  // namespace inkora
