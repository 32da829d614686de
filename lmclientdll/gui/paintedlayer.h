// Labels, line drawing and window background pictures painted in the
// window their controls lie in, instead of as toolkit windows of their own.
//
// A screen has as many labels as fields, and a toolkit window costs GTK more
// to make and to paint than the label's whole drawing; nor does GTK 3 stack
// sibling windows that overlap as asked (a line drawing lowered below a
// label still covers it). So each window that hosts controls (the main
// frame's cell grid, a frame of its own, a tab page) paints these items
// itself, under its toolkit controls: first the background pictures, then
// the line drawings, then the labels, each kind in the order made. The host
// hit-tests its items for clicks, the hand cursor of a label with a key and
// the tool tips of their fields' helps.
#pragma once

#include "image.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/window.h>

#include <functional>
#include <string>

class wxDC;

namespace lmclient::wx {

class PaintedItem {
public:
    // The painting order of the kinds.
    enum Kind { BACKDROP = 0, LINES = 1, LABEL = 2 };

    // An item on the host at the rectangle (in the host's client pixels).
    PaintedItem(wxWindow* host, Kind kind, const wxRect& rect);
    // Leaves the host, which paints the place again.
    ~PaintedItem();
    PaintedItem(const PaintedItem&) = delete;
    PaintedItem& operator=(const PaintedItem&) = delete;

    Kind kind() const { return m_kind; }
    // Null once the host went.
    wxWindow* host() const { return m_host; }
    const wxRect& rect() const { return m_rect; }
    void setRect(const wxRect& rect);
    void setFont(const wxFont& font);
    // The cells of the grid the item lies on (a line drawing's glyphs).
    void setCellSize(int width, int height) { m_cellWidth = width, m_cellHeight = height; }

    // A label's text, alignment, background and colours.
    void showLabel(const wxString& text, bool right, bool transparent);
    void setColours(const wxColour& foreground, const wxColour& background);
    const wxString& text() const { return m_text; }
    // A line drawing's characters and the cells' background.
    void showLines(const std::string& text, const wxColour& background);
    // A background picture's colour and picture.
    void setBackground(const wxColour& colour);
    void setPicture(const PictureRef& picture);

    // The hand cursor over the item (a label with a key).
    void setHand(bool hand) { m_hand = hand; }
    bool hand() const { return m_hand; }
    void setToolTip(const wxString& tip) { m_tip = tip; }
    const wxString& toolTip() const { return m_tip; }
    // A left click on the item: true when it took it.
    std::function<bool()> clicked;

    // Paints the item's place again.
    void refresh();
    void paint(wxDC& dc);

private:
    void paintLabel(wxDC& dc);
    void paintLines(wxDC& dc);
    void paintBackdrop(wxDC& dc);

    wxWindow* m_host;
    Kind m_kind;
    wxRect m_rect;
    wxFont m_font;
    int m_cellWidth = 0, m_cellHeight = 0;
    bool m_hand = false;
    wxString m_tip;
    // A label.
    wxString m_text;
    bool m_right = false, m_transparent = false;
    wxColour m_foreground, m_background;  // until given: the host's own
    wxSize m_extent = wxDefaultSize;      // the text measured once
    // A line drawing: its glyphs composed and coloured once.
    std::string m_lines;
    wxBitmap m_bitmap;
    int m_style = -1;
    wxColour m_bitmapBackground;
    // A background picture.
    PictureRef m_picture;
    wxBitmap m_scaled;
    wxSize m_scaledFor;

    friend class PaintedLayer;
};

// The items of a host painted on its paint DC (the terminal's text window
// calls this after painting its cells; other hosts paint through the layer
// by themselves).
void paintHostItems(wxWindow& host, wxDC& dc);

}  // namespace lmclient::wx
