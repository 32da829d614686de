#include "kw/kwCollectionListBox_wx.h"

#include "kw/kwWordWrap.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include <algorithm>

namespace kw {

TkwCollectionListBox::TkwCollectionListBox(wxWindow* parent, wxWindowID id)
    : wxVListBox(parent, id, wxDefaultPosition, wxSize(121, 97), wxBORDER_THEME),
      OddColor(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK)) {
    // Another width wraps the texts anew: the rows' heights are measured again.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        const int width = GetClientSize().GetWidth();
        if (width == m_layoutWidth) return;
        m_layoutWidth = width;
        const int top = int(GetVisibleRowsBegin());
        SetItemCount(m_items.size());
        if (!m_items.empty()) ScrollToRow(size_t(std::min(top, int(m_items.size()) - 1)));
        RefreshAll();
    });
}

int TkwCollectionListBox::TextLeft() const {
    return Images != nullptr && Images->GetImageCount() > 0 ? Images->GetSize().x + 2 : 2;
}

const std::vector<std::string>& TkwCollectionListBox::WrappedLines(const TItem& item) const {
    const int width = std::max(1, GetClientSize().GetWidth() - TextLeft() - 2);
    if (item.WrappedWidth != width) {
        item.Wrapped = WordWrap(item.Lines, width, [this](std::string_view text) {
            return GetTextExtent(wxString::FromUTF8(text.data(), text.size())).GetWidth();
        });
        item.WrappedWidth = width;
    }
    return item.Wrapped;
}

int TkwCollectionListBox::AddItem(const std::string& text, int imageIndex, int data) {
    TItem item;
    item.ImageIndex = imageIndex;
    item.Data = data;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        item.Lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    m_items.push_back(std::move(item));
    SetItemCount(m_items.size());
    RefreshAll();
    return int(m_items.size()) - 1;
}

void TkwCollectionListBox::ClearItems() {
    m_items.clear();
    SetItemCount(0);
    RefreshAll();
}

std::string TkwCollectionListBox::ItemText(int index) const {
    std::string text;
    const TItem& item = m_items.at(size_t(index));
    for (size_t i = 0; i < item.Lines.size(); ++i) text += (i == 0 ? "" : "\r\n") + item.Lines[i];
    return text;
}

int TkwCollectionListBox::LineHeight() const {
    int height = GetCharHeight();
    if (Images != nullptr && Images->GetImageCount() > 0) height = std::max(height, Images->GetSize().y);
    return height;
}

wxCoord TkwCollectionListBox::OnMeasureItem(size_t n) const {
    return wxCoord(std::max<size_t>(1, WrappedLines(m_items[n]).size())) * LineHeight() + 2;
}

void TkwCollectionListBox::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const {
    wxColour back = IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)
                    : n % 2 == 0  ? OddColor
                                  : GetBackgroundColour();
    dc.SetBrush(wxBrush(back));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);
}

void TkwCollectionListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    const TItem& item = m_items[n];
    const int x = rect.x + TextLeft();
    if (Images != nullptr && item.ImageIndex >= 0 && item.ImageIndex < Images->GetImageCount())
        Images->Draw(item.ImageIndex, dc, rect.x, rect.y, wxIMAGELIST_DRAW_TRANSPARENT);
    dc.SetTextForeground(IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                       : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    int y = rect.y + 1;
    for (const std::string& line : WrappedLines(item)) {
        dc.DrawText(wxString::FromUTF8(line.data(), line.size()), x, y);
        y += LineHeight();
    }
}

}  // namespace kw
