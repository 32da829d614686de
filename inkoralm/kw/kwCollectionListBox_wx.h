// TkwCollectionListBox: a list of items of several text lines each, with an
// optional image and a data value; rows alternate their colours (OddColor at
// even indexes), and a row is as high as its lines word-wrapped to the
// list's width.
#pragma once

#include <wx/imaglist.h>
#include <wx/vlbox.h>

#include <string>
#include <vector>

namespace kw {

class TkwCollectionListBox : public wxVListBox {
public:
    explicit TkwCollectionListBox(wxWindow* parent, wxWindowID id = wxID_ANY);
    // Adds an item (its lines split at line breaks); returns its index. The list does not scroll.
    int AddItem(const std::string& text, int imageIndex, int data);
    void ClearItems();
    int ItemIndex() const { return GetSelection(); }
    int ItemData(int index) const { return m_items.at(size_t(index)).Data; }
    std::string ItemText(int index) const;
    int ItemCount() const { return int(m_items.size()); }
    wxColour OddColor;
    wxImageList* Images = nullptr;  // not owned

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    struct TItem {
        std::vector<std::string> Lines;  // UTF-8
        int ImageIndex = -1;
        int Data = 0;
        // The lines wrapped to WrappedWidth (-1: not yet).
        mutable std::vector<std::string> Wrapped;
        mutable int WrappedWidth = -1;
    };
    int LineHeight() const;
    int TextLeft() const;
    const std::vector<std::string>& WrappedLines(const TItem& item) const;
    int m_layoutWidth = -1;
    std::vector<TItem> m_items;
};

}  // namespace kw
