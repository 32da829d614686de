// Labels, line drawing and background pictures painted by their host
// (paintedlayer.h).
#include "paintedlayer.h"

#include "picturecontrol.h"
#include "screencontrol.h"
#include "term.h"
#include "winterm.h"

#include <cairo.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace lmclient::wx {

namespace {

// The strokes of one line-drawing character in a cell of w x h pixels at
// x0: every stroke is a pair of one-pixel lines, the first on the centre
// line, the second one pixel right of or below it; both end points drawn.
void drawGlyph(wxDC& dc, uint8_t c, int x0, int w, int h, const wxPen& first, const wxPen& second) {
    const int mw = (w - 1) / 2, mh = (h - 1) / 2;
    auto vertical = [&](int y1, int y2) {
        dc.SetPen(first);
        dc.DrawLine(x0 + mw, y1, x0 + mw, y2 + 1);
        dc.SetPen(second);
        dc.DrawLine(x0 + mw + 1, y1, x0 + mw + 1, y2 + 1);
    };
    auto horizontal = [&](int x1, int x2, int x2second) {
        dc.SetPen(first);
        dc.DrawLine(x0 + x1, mh, x0 + x2 + 1, mh);
        dc.SetPen(second);
        dc.DrawLine(x0 + x1, mh + 1, x0 + x2second + 1, mh + 1);
    };
    switch (c) {
    case 179: case 186: vertical(0, h - 1); break;
    case 180: case 181: case 182: case 185: vertical(0, h - 1); horizontal(0, mw - 1, mw - 1); break;
    case 183: case 184: case 187: case 191: vertical(mh, h - 1); horizontal(0, mw - 1, mw - 1); break;
    case 188: case 189: case 190: case 217: vertical(0, mh); horizontal(0, mw - 1, mw + 1); break;
    case 192: case 200: case 211: case 212: vertical(0, mh); horizontal(mw, w - 1, w - 1); break;
    case 193: case 202: case 207: case 208: horizontal(0, w - 1, w - 1); vertical(0, mh - 1); break;
    case 194: case 203: case 209: case 210: horizontal(0, w - 1, w - 1); vertical(mh + 1, h - 1); break;
    case 195: case 198: case 199: case 204: vertical(0, h - 1); horizontal(mw + 1, w - 1, w - 1); break;
    case 196: case 205: horizontal(0, w - 1, w - 1); break;
    case 197: case 206: case 215: case 216:
        dc.SetPen(second);
        dc.DrawLine(x0, mh + 1, x0 + w, mh + 1);
        dc.DrawLine(x0 + mw + 1, 0, x0 + mw + 1, h);
        dc.SetPen(first);
        dc.DrawLine(x0, mh, x0 + w, mh);
        dc.DrawLine(x0 + mw, 0, x0 + mw, h);
        break;
    case 201: case 213: case 214: case 218: vertical(mh, h - 1); horizontal(mw + 1, w - 1, w - 1); break;
    default: break;  // shades and blocks: the plain face
    }
}

// The 48 glyphs side by side for a cell size and style (drawn once per size).
const wxBitmap& glyphStrip(int w, int h, int style) {
    static wxBitmap strip;
    static int stripW = 0, stripH = 0, stripStyle = -1;
    if (strip.IsOk() && stripW == w && stripH == h && stripStyle == style) return strip;
    stripW = w, stripH = h, stripStyle = style;
    strip = wxBitmap(48 * w, h, 32);
    wxMemoryDC dc(strip);
    dc.SetBackground(wxBrush(wxColour(192, 192, 192)));
    dc.Clear();
    wxPen dark(wxColour(128, 128, 128)), light(wxColour(255, 255, 255));
    // The pattern styles (1 raised, 2 sunken) are drawn like the thin ones.
    bool engraved = style == 3 || style == 2;
    for (int k = 0; k < 48; ++k) drawGlyph(dc, uint8_t(176 + k), k * w, w, h, engraved ? dark : light, engraved ? light : dark);
    dc.SelectObject(wxNullBitmap);
    return strip;
}

}  // namespace

// The items of one host and the host's mouse handling over them.
class PaintedLayer {
public:
    explicit PaintedLayer(wxWindow* host) : m_host(host) {
        // The terminal's text window paints its cells first and then calls
        // paintHostItems itself; other hosts paint nothing else.
        if (host != terminalTextWindow())
            host->Bind(wxEVT_PAINT, [host](wxPaintEvent&) {
                wxPaintDC dc(host);
                paintHostItems(*host, dc);
            });
        host->Bind(wxEVT_LEFT_DOWN, &PaintedLayer::onLeftDown, this);
        host->Bind(wxEVT_MOTION, &PaintedLayer::onMotion, this);
        host->Bind(wxEVT_LEAVE_WINDOW, &PaintedLayer::onLeave, this);
        host->Bind(wxEVT_DESTROY, &PaintedLayer::onDestroy, this);
    }

    static PaintedLayer* of(const wxWindow* host) {
        for (auto& layer : layers())
            if (host && layer->m_host == host) return layer.get();
        return nullptr;
    }
    static PaintedLayer& make(wxWindow* host) {
        if (PaintedLayer* layer = of(host)) return *layer;
        // The layers of hosts that went are dropped here, long after: the
        // toolkit may still hand a host's handlers the destruction events of
        // its children while the host itself is being destroyed.
        auto& all = layers();
        all.erase(std::remove_if(all.begin(), all.end(), [](const auto& layer) { return !layer->m_host; }), all.end());
        all.push_back(std::make_unique<PaintedLayer>(host));
        return *all.back();
    }

    void add(PaintedItem* item) { m_items.push_back(item); }
    void remove(PaintedItem* item) {
        m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
        if (m_hovered == item) m_hovered = nullptr;
    }

    // The items that lie in the parts to paint. The toolkit gives the paint
    // the bounding box of what changed as its update region (the whole
    // screen when far fields changed): the items are tested against the
    // rectangles of the drawing's clip instead, so that a text control
    // painted again costs no painting of every label between.
    void paint(wxDC& dc) {
        std::vector<wxRect> parts;
        if (wxGraphicsContext* context = dc.GetGraphicsContext())
            if (auto* cr = static_cast<cairo_t*>(context->GetNativeContext())) {
                cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
                if (list->status == CAIRO_STATUS_SUCCESS)
                    for (int i = 0; i < list->num_rectangles; ++i) {
                        const cairo_rectangle_t& r = list->rectangles[i];
                        const int x = int(std::floor(r.x)), y = int(std::floor(r.y));
                        parts.emplace_back(x, y, int(std::ceil(r.x + r.width)) - x, int(std::ceil(r.y + r.height)) - y);
                    }
                cairo_rectangle_list_destroy(list);
            }
        if (parts.empty())
            for (wxRegionIterator it(m_host->GetUpdateRegion()); it; ++it) parts.push_back(it.GetRect());
        auto inParts = [&](const wxRect& rect) {
            return parts.empty() ||
                   std::any_of(parts.begin(), parts.end(), [&](const wxRect& part) { return part.Intersects(rect); });
        };
        for (int kind : {PaintedItem::BACKDROP, PaintedItem::LINES, PaintedItem::LABEL})
            for (PaintedItem* item : m_items)
                if (item->kind() == kind && inParts(item->rect())) item->paint(dc);
    }

private:
    static std::vector<std::unique_ptr<PaintedLayer>>& layers() {
        static std::vector<std::unique_ptr<PaintedLayer>> s_layers;
        return s_layers;
    }

    // The topmost item at a point that has the property.
    template <typename Wanted>
    PaintedItem* topmostAt(const wxPoint& at, Wanted wanted) const {
        for (int kind : {PaintedItem::LABEL, PaintedItem::LINES, PaintedItem::BACKDROP})
            for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
                if ((*it)->kind() == kind && (*it)->rect().Contains(at) && wanted(**it)) return *it;
        return nullptr;
    }

    void onLeftDown(wxMouseEvent& event) {
        PaintedItem* item = topmostAt(event.GetPosition(), [](const PaintedItem& i) { return bool(i.clicked); });
        if (item && item->clicked()) return;
        event.Skip();
    }

    // The hand over a label with a key, and the tool tip of the item under
    // the mouse.
    void onMotion(wxMouseEvent& event) {
        event.Skip();
        PaintedItem* item = topmostAt(event.GetPosition(), [](const PaintedItem&) { return true; });
        const bool hand = item && item->hand();
        if (hand != m_handShown) {
            m_host->SetCursor(hand ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
            m_handShown = hand;
        }
        if (item == m_hovered) return;
        m_hovered = item;
        if (item && !item->toolTip().empty()) m_host->SetToolTip(item->toolTip());
        else if (m_host->GetToolTip()) m_host->UnsetToolTip();
    }

    void onLeave(wxMouseEvent& event) {
        event.Skip();
        if (m_handShown) m_host->SetCursor(wxNullCursor);
        m_handShown = false;
        m_hovered = nullptr;
    }

    // The host goes first (a tab page, a frame of its own): its items stay
    // with their records until they go, painting nowhere.
    void onDestroy(wxWindowDestroyEvent& event) {
        event.Skip();
        if (!m_host || event.GetEventObject() != m_host) return;
        for (PaintedItem* item : m_items) item->m_host = nullptr;
        m_items.clear();
        m_hovered = nullptr;
        m_host = nullptr;
    }

    wxWindow* m_host;
    std::vector<PaintedItem*> m_items;  // in the order made
    PaintedItem* m_hovered = nullptr;
    bool m_handShown = false;
};

void paintHostItems(wxWindow& host, wxDC& dc) {
    if (PaintedLayer* layer = PaintedLayer::of(&host)) layer->paint(dc);
}

PaintedItem::PaintedItem(wxWindow* host, Kind kind, const wxRect& rect) : m_host(host), m_kind(kind), m_rect(rect) {
    if (m_host) PaintedLayer::make(m_host).add(this);
    refresh();
}

PaintedItem::~PaintedItem() {
    if (!m_host) return;
    refresh();
    if (PaintedLayer* layer = PaintedLayer::of(m_host)) layer->remove(this);
}

void PaintedItem::setRect(const wxRect& rect) {
    if (rect == m_rect) return;
    refresh();
    m_rect = rect;
    m_extent = wxDefaultSize;
    refresh();
}

void PaintedItem::setFont(const wxFont& font) {
    if (font.IsSameAs(m_font)) return;
    m_font = font;
    m_extent = wxDefaultSize;
    refresh();
}

void PaintedItem::showLabel(const wxString& text, bool right, bool transparent) {
    if (text == m_text && right == m_right && transparent == m_transparent) return;
    if (text != m_text) m_extent = wxDefaultSize;
    m_text = text, m_right = right, m_transparent = transparent;
    refresh();
}

void PaintedItem::setColours(const wxColour& foreground, const wxColour& background) {
    if (foreground == m_foreground && background == m_background) return;
    m_foreground = foreground, m_background = background;
    refresh();
}

void PaintedItem::showLines(const std::string& text, const wxColour& background) {
    if (text == m_lines && background == m_background) return;
    m_lines = text, m_background = background;
    m_bitmap = wxBitmap();
    refresh();
}

void PaintedItem::setBackground(const wxColour& colour) {
    if (colour == m_background) return;
    m_background = colour;
    refresh();
}

void PaintedItem::setPicture(const PictureRef& picture) {
    m_picture = picture;
    m_scaled = wxNullBitmap;
    m_scaledFor = wxSize();
    refresh();
}

void PaintedItem::refresh() {
    if (m_host && !m_rect.IsEmpty()) m_host->RefreshRect(m_rect, false);
}

void PaintedItem::paint(wxDC& dc) {
    if (m_rect.IsEmpty()) return;
    // An item draws within its cells only.
    dc.SetClippingRegion(m_rect);
    switch (m_kind) {
    case LABEL: paintLabel(dc); break;
    case LINES: paintLines(dc); break;
    case BACKDROP: paintBackdrop(dc); break;
    }
    dc.DestroyClippingRegion();
}

// A label: its background over its cells (unless transparent) and its text
// centred on the cells' height, at the left or, for a right-aligned label,
// against the right end.
void PaintedItem::paintLabel(wxDC& dc) {
    if (!m_transparent) {
        dc.SetBrush(wxBrush(m_background.IsOk() ? m_background : m_host->GetBackgroundColour()));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(m_rect);
    }
    dc.SetFont(m_font.IsOk() ? m_font : m_host->GetFont());
    dc.SetTextForeground(m_foreground.IsOk() ? m_foreground : m_host->GetForegroundColour());
    if (m_extent == wxDefaultSize) m_extent = dc.GetTextExtent(m_text);
    const int x = m_right && m_rect.width > m_extent.x ? m_rect.width - m_extent.x : 0;
    dc.DrawText(m_text, m_rect.x + x, m_rect.y + (m_rect.height - m_extent.y) / 2);
}

// A run of line-drawing characters: one bitmap of glyphs from the strip,
// its face coloured as the cells' background, composed when the text, the
// size, the style or the background changed.
void PaintedItem::paintLines(wxDC& dc) {
    if (m_cellWidth <= 0 || m_cellHeight <= 0) return;
    const int w = m_cellWidth, h = m_cellHeight;
    const wxSize size = m_rect.GetSize();
    const int style = g_client.fieldsConfig.values[FCV_LINEDRAW];
    const wxColour background = m_background.IsOk() ? m_background : wxColour(192, 192, 192);
    if (!m_bitmap.IsOk() || m_bitmap.GetSize() != size || m_style != style || m_bitmapBackground != background) {
        m_style = style, m_bitmapBackground = background;
        wxBitmap composed(std::max(size.x, 1), std::max(size.y, 1), 32);
        wxMemoryDC out(composed);
        out.SetBackground(wxBrush(wxColour(192, 192, 192)));
        out.Clear();
        if (style != 0) {
            wxMemoryDC glyphs;
            glyphs.SelectObjectAsSource(glyphStrip(w, h, style));
            for (size_t i = 0; i < m_lines.size(); ++i) {
                uint8_t ch = uint8_t(m_lines[i]);
                if (ch < LINE_DRAW_FIRST || ch > LINE_DRAW_LAST) continue;  // a blank cell
                out.Blit(int(i) * w, 0, w, h, &glyphs, (ch - LINE_DRAW_FIRST) * w, 0);
            }
        }
        out.SelectObject(wxNullBitmap);
        wxImage image = composed.ConvertToImage();
        if (background != wxColour(192, 192, 192))
            image.Replace(192, 192, 192, background.Red(), background.Green(), background.Blue());
        m_bitmap = wxBitmap(image);
    }
    dc.DrawBitmap(m_bitmap, m_rect.x, m_rect.y);
}

// A window's background picture on the window's colour.
void PaintedItem::paintBackdrop(wxDC& dc) {
    dc.SetBrush(wxBrush(m_background.IsOk() ? m_background : m_host->GetBackgroundColour()));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(m_rect);
    drawPicture(dc, m_picture, m_rect, m_scaled, m_scaledFor);
}

}  // namespace lmclient::wx
