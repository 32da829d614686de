// The row of file tabs above an editing pane: one tab per open document,
// painted with the toolkit's notebook tab art. The tabs select documents;
// they own no pages (the pane's one editing control shows the selected
// document).
#pragma once

#include <wx/aui/tabart.h>
#include <wx/control.h>

#include <functional>
#include <memory>
#include <vector>

namespace inkora {

class TFileTabs : public wxControl {
public:
    explicit TFileTabs(wxWindow* parent);

    void Clear();
    void Add(const wxString& caption);
    int Count() const { return int(m_tabs.size()); }
    wxString GetCaption(int index) const;
    int GetSelected() const { return m_selected; }
    // Selects a tab (-1 for none) without telling OnChange, and scrolls it into view.
    void SetSelected(int index);
    // While updating, nothing is repainted.
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();
    bool Updating() const { return m_updating > 0; }

    // The user chose a tab.
    std::function<void(int index)> OnChange;

    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void Layout(wxDC& dc);
    int TabAt(const wxPoint& point) const;
    int TabRowHeight() const;

    struct Tab {
        wxString caption;
        wxRect rect;
    };
    std::vector<Tab> m_tabs;
    int m_selected = -1;
    int m_first = 0;  // the first tab shown (the row scrolls when the tabs do not fit)
    int m_updating = 0;
    std::unique_ptr<wxAuiTabArt> m_art;
};

}  // namespace inkora
