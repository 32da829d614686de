#include "shell/InkoraFileTabs_wx.h"

#include <wx/aui/auibook.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

namespace inkora {

TFileTabs::TFileTabs(wxWindow* parent)
    : wxControl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      m_art(std::make_unique<wxAuiGenericTabArt>()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &TFileTabs::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &TFileTabs::OnLeftDown, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Refresh();
        event.Skip();
    });
}

wxSize TFileTabs::DoGetBestSize() const { return wxSize(100, TabRowHeight()); }

int TFileTabs::TabRowHeight() const {
    // The art measures a row from its pages; one sample page gives the height.
    wxAuiNotebookPageArray pages;
    wxAuiNotebookPage sample;
    sample.window = nullptr;
    sample.caption = "Xg";
    sample.active = true;
    sample.hover = false;
    pages.Add(sample);
    return m_art->GetBestTabCtrlSize(const_cast<TFileTabs*>(this), pages, wxSize(16, 16));
}

void TFileTabs::Clear() {
    m_tabs.clear();
    m_selected = -1;
    m_first = 0;
    if (!Updating()) Refresh();
}

void TFileTabs::Add(const wxString& caption) {
    m_tabs.push_back(Tab{caption, wxRect()});
    if (!Updating()) Refresh();
}

wxString TFileTabs::GetCaption(int index) const {
    return index >= 0 && index < Count() ? m_tabs[size_t(index)].caption : wxString();
}

void TFileTabs::SetSelected(int index) {
    m_selected = index >= 0 && index < Count() ? index : -1;
    if (m_selected >= 0 && m_selected < m_first) m_first = m_selected;
    if (!Updating()) Refresh();
}

void TFileTabs::EndUpdate() {
    if (m_updating > 0 && --m_updating == 0) Refresh();
}

void TFileTabs::Layout(wxDC& dc) {
    m_art->SetSizingInfo(GetClientSize(), size_t(std::max(1, Count())), this);
    TabRowHeight();
    if (m_first >= Count()) m_first = std::max(0, Count() - 1);
    // Scroll right until the selected tab fits.
    for (;;) {
        int x = 2;
        bool selectedFits = m_selected < 0;
        for (int i = 0; i < Count(); ++i) {
            Tab& tab = m_tabs[size_t(i)];
            if (i < m_first) {
                tab.rect = wxRect();
                continue;
            }
            int extent = 0;
            wxSize size = m_art->GetTabSize(dc, this, tab.caption, wxBitmapBundle(), i == m_selected,
                                            wxAUI_BUTTON_STATE_HIDDEN, &extent);
            tab.rect = wxRect(x, 0, size.GetWidth(), GetClientSize().GetHeight());
            if (i == m_selected && x + size.GetWidth() <= GetClientSize().GetWidth()) selectedFits = true;
            x += extent;
        }
        if (selectedFits || m_first >= m_selected) return;
        ++m_first;
    }
}

void TFileTabs::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    wxRect all(GetClientSize());
    m_art->DrawBackground(dc, this, all);
    if (Updating()) return;
    Layout(dc);
    // Inactive tabs first, the active one over them.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = m_first; i < Count(); ++i) {
            bool active = i == m_selected;
            if (active != (pass == 1)) continue;
            wxAuiNotebookPage page;
            page.window = nullptr;
            page.caption = m_tabs[size_t(i)].caption;
            page.active = active;
            page.hover = false;
            wxRect tabRect, buttonRect;
            int extent = 0;
            m_art->DrawTab(dc, this, page, m_tabs[size_t(i)].rect, wxAUI_BUTTON_STATE_HIDDEN, &tabRect, &buttonRect,
                           &extent);
        }
    }
}

int TFileTabs::TabAt(const wxPoint& point) const {
    for (int i = m_first; i < Count(); ++i)
        if (m_tabs[size_t(i)].rect.Contains(point)) return i;
    return -1;
}

void TFileTabs::OnLeftDown(wxMouseEvent& event) {
    int index = TabAt(event.GetPosition());
    if (index < 0 || index == m_selected) return;
    SetSelected(index);
    if (OnChange) OnChange(index);
}

}  // namespace inkora
