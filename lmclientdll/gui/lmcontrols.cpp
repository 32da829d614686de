// The field controls over the toolkit (lmcontrols.h). Each ScreenControl
// gets one toolkit window; the window's keys go to the client's keyboard
// (the field editor owns the text and shows it here), so a control never
// edits by itself.
#include "lmcontrols.h"

#include "component.h"

#include "combocontrol.h"
#include "gridcontrol.h"
#include "initwx.h"
#include "keyboard.h"
#include "lookstyles.h"
#include "picturecontrol.h"
#include "screen.h"
#include "screencontrol.h"
#include "scrollview.h"
#include "sizer.h"
#include "textcodec.h"
#include "textpaint.h"
#include "term.h"
#include "testevents.h"
#include "winterm.h"

#ifdef __WXGTK__
#include <glib-object.h>
#endif
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <functional>

namespace lmclient::wx {

namespace {

// The record still on the screen (a toolkit event may come after it went).
ScreenControl* liveControl(ScreenControl* control) {
    for (auto& c : screenControls())
        if (c.get() == control) return control;
    return nullptr;
}

// A caption shown literally: "&" would mark a mnemonic.
wxString literalCaption(const std::string& text) {
    wxString caption = toWx(text);
    caption.Replace("&", "&&");
    return caption;
}

wxColour toColour(uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The cell size the controls are placed with: the main grid's in a
// graphical chain, else the text window's.
void controlCellSize(int& w, int& h) {
    ScreenChain* chain = currentScreenChain();
    if (chain && chain->graphical() && chain->sizers[1] && chain->sizers[1]->cellWidth() > 1) {
        w = chain->sizers[1]->cellWidth(), h = chain->sizers[1]->cellHeight();
        return;
    }
    const CellRaster* raster = terminalRaster();
    w = raster ? raster->cellWidth() : 8, h = raster ? raster->cellHeight() : 16;
}

// The window the controls of a window lie in: the cell grid of a graphical
// chain (the main frame's, or the window's own frame's), else the text window.
wxWindow* controlParent(int32_t window) {
    if (wxWindow* host = gridHost(window)) return host;
    return terminalTextWindow();
}

// The pixel rectangle of a control's cells on its parent (a window in a
// frame of its own or on a tab page: relative to the window's origin, on
// that frame's grid).
// The cell size of the grid a window's controls lie on.
void windowCellSize(int32_t window, int& w, int& h) {
    controlCellSize(w, h);
    if (SizerLayout* sizer = gridHost(window) ? windowSizer(window) : nullptr; sizer && sizer->cellWidth() > 1)
        w = sizer->cellWidth(), h = sizer->cellHeight();
}

wxRect cellRect(const ScreenControl& c) {
    int w = 0, h = 0;
    windowCellSize(c.window, w, h);
    int top = 0, left = 0;
    hostCellOrigin(c.window, top, left);
    return wxRect((c.column - left) * w, (c.row - top) * h, c.width * w, c.height * h);
}

// The text with every line-drawing character (176 to 239) as a blank.
std::string stripLineDrawChars(std::string text) {
    for (char& ch : text)
        if (uint8_t(ch) >= 176 && uint8_t(ch) <= 239) ch = ' ';
    return text;
}

#ifdef __WXGTK__
// The caret follows the typing mode: a block over the character in
// overwrite mode, a thin bar in insert mode. The toolkit's text widgets
// draw that block themselves when they are in their overwrite mode; they
// never see the keys (the field editor types), so the mode only shapes
// the caret.
void showCaretShape(wxTextCtrl& edit, bool overwrite) {
    auto* widget = reinterpret_cast<GObject*>(edit.GetConnectWidget());
    if (!widget) return;
    const char* property = edit.IsMultiLine() ? "overwrite" : "overwrite-mode";
    gboolean shown = FALSE;
    g_object_get(widget, property, &shown, nullptr);
    if (bool(shown) != overwrite) g_object_set(widget, property, gboolean(overwrite), nullptr);
}
#else
void showCaretShape(wxTextCtrl&, bool) {}
#endif

#ifdef __WXGTK__
// Reaches the toolkit's protected restyling of a window, so that new
// colours cost one restyling, not one for each.
struct StyleAccess : wxWindow {
    static void restyle(wxWindow& window) { (window.*&StyleAccess::GTKApplyWidgetStyle)(true); }
};
#endif

// Gives a window both colours with one change of its style (the toolkit's
// setters restyle the widget once for each); whether either changed.
bool setColours(wxWindow& window, const wxColour& foreground, const wxColour& background) {
#ifdef __WXGTK__
    // A multi-line text control keeps the colours in its text's style as
    // well: only its own setters give them there.
    auto* edit = dynamic_cast<wxTextCtrl*>(&window);
    if (!edit || !edit->IsMultiLine()) {
        const bool foregroundChanged = window.wxWindowBase::SetForegroundColour(foreground);
        const bool backgroundChanged = window.wxWindowBase::SetBackgroundColour(background);
        if (foregroundChanged || backgroundChanged) StyleAccess::restyle(window);
        return foregroundChanged || backgroundChanged;
    }
#endif
    const bool foregroundChanged = window.GetForegroundColour() != foreground;
    const bool backgroundChanged = window.GetBackgroundColour() != background;
    if (foregroundChanged) window.SetForegroundColour(foreground);
    if (backgroundChanged) window.SetBackgroundColour(background);
    return foregroundChanged || backgroundChanged;
}

// The enabled or disabled look of a control that takes input. A disabled
// control shows grey text on the button face (the labels and pictures of a
// screen always look enabled); a disabled button takes no clicks.
void showLook(const ScreenControl& c, wxWindow& window) {
    if (c.controlType != LMCT_TEXT_INPUT && c.controlType != LMCT_TEXT_DISPLAY && c.controlType != LMCT_BUTTON &&
        c.controlType != LMCT_CHECKBOX && c.controlType != LMCT_RADIO)
        return;
    if (c.controlType == LMCT_BUTTON) {
        if (window.IsEnabled() != c.shownEnabled) window.Enable(c.shownEnabled);
        return;
    }
    const bool checks = c.controlType == LMCT_CHECKBOX || c.controlType == LMCT_RADIO;
    if (checks && c.shownEnabled) return;  // their colours follow the cells (update)
    wxColour foreground = wxSystemSettings::GetColour(c.shownEnabled ? wxSYS_COLOUR_WINDOWTEXT : wxSYS_COLOUR_GRAYTEXT);
    wxColour background = wxSystemSettings::GetColour(c.shownEnabled ? wxSYS_COLOUR_WINDOW : wxSYS_COLOUR_BTNFACE);
    // A single-line text control takes the look's shared style sheet.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(&window); edit && !edit->IsMultiLine() &&
                                                          showLookStyle(window, foreground, background))
        return;
    const bool backgroundChanged = window.GetBackgroundColour() != background;
    if (setColours(window, foreground, background) && backgroundChanged) window.Refresh();
}

// ---- labels -----------------------------------------------------------------------

// The colours of an attribute as the controls show them: the disabled
// colours win, then given RGB values, then the system colours (the
// selection colours with 0x400, the text-field colours with 0x100), else
// the palette entries of the attribute's indices.
void attributeColours(const ScreenAttribute& a, wxColour& foreground, wxColour& background) {
    constexpr uint32_t SYSTEM_FOREGROUND = 0x1000, SYSTEM_BACKGROUND = 0x2000, SELECTION = 0x400, TEXT_FIELD = 0x100,
                       DISABLED = 0x40000, RGB_FOREGROUND = 0x100000, RGB_BACKGROUND = 0x200000;
    const CellRaster* raster = terminalRaster();
    auto system = [](wxSystemColour index) { return wxSystemSettings::GetColour(index); };
    if (a.flags & DISABLED) foreground = system(wxSYS_COLOUR_GRAYTEXT);
    else if (!(a.flags & RGB_FOREGROUND) && (a.flags & SYSTEM_FOREGROUND))
        foreground = system((a.flags & SELECTION)    ? wxSYS_COLOUR_HIGHLIGHTTEXT
                            : (a.flags & TEXT_FIELD) ? wxSYS_COLOUR_WINDOWTEXT
                                                     : wxSYS_COLOUR_BTNTEXT);
    else foreground = raster ? toColour(raster->foregroundOf(a)) : *wxBLACK;
    if (a.flags & DISABLED) background = system(wxSYS_COLOUR_BTNFACE);
    else if (!(a.flags & RGB_BACKGROUND) && (a.flags & SYSTEM_BACKGROUND))
        background = system((a.flags & SELECTION)    ? wxSYS_COLOUR_HIGHLIGHT
                            : (a.flags & TEXT_FIELD) ? wxSYS_COLOUR_WINDOW
                                                     : wxSYS_COLOUR_BTNFACE);
    else background = raster ? toColour(raster->backgroundOf(a)) : *wxWHITE;
}

// A label draws itself: its background over its cells (the toolkit's label
// has no background of its own) and its text centred on the cells' height,
// at the left or, for a right-aligned label, against the right end. Its
// colours stay with it instead of going into the toolkit's style: only its
// own painting uses them, and a style change costs the toolkit more than
// the label's whole painting.
class LabelWindow final : public wxWindow {
public:
    LabelWindow(wxWindow* parent, const wxRect& rect)
        : wxWindow(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE, "LM Label") {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &LabelWindow::onPaint, this);
    }
    void show(const wxString& text, bool right, bool transparent) {
        if (text == m_text && right == m_right && transparent == m_transparent) return;
        if (text != m_text) m_extent = wxDefaultSize;
        m_text = text, m_right = right, m_transparent = transparent;
        Refresh(false);
    }
    void setColours(const wxColour& foreground, const wxColour& background) {
        if (foreground == m_foreground && background == m_background) return;
        m_foreground = foreground, m_background = background;
        Refresh(false);
    }
    bool SetFont(const wxFont& font) override {
        m_extent = wxDefaultSize;
        return wxWindow::SetFont(font);
    }
    const wxString& text() const { return m_text; }

private:
    void onPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        if (!m_transparent) {
            dc.SetBrush(wxBrush(m_background.IsOk() ? m_background : GetBackgroundColour()));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(0, 0, size.x, size.y);
        }
        dc.SetFont(GetFont());
        dc.SetTextForeground(m_foreground.IsOk() ? m_foreground : GetForegroundColour());
        // The text is measured once until it or the font changes.
        if (m_extent == wxDefaultSize) m_extent = dc.GetTextExtent(m_text);
        const int x = m_right && size.x > m_extent.x ? size.x - m_extent.x : 0;
        dc.DrawText(m_text, x, (size.y - m_extent.y) / 2);
    }

    wxString m_text;
    bool m_right = false, m_transparent = false;
    wxColour m_foreground, m_background;  // until given: the window's own
    wxSize m_extent = wxDefaultSize;
};

// ---- line drawing ---------------------------------------------------------------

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

// A run of line-drawing characters shown as one bitmap of glyphs, its face
// coloured as the cells' background. Other controls stand over it.
class LineDrawWindow final : public wxWindow {
public:
    LineDrawWindow(wxWindow* parent, const wxRect& rect, ScreenControl* control)
        : wxWindow(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE, "LM Linedraw"),
          m_control(control) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &LineDrawWindow::onPaint, this);
        Lower();
    }
    void changed() { m_bitmap = wxBitmap(); Refresh(false); }

private:
    void onPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        ScreenControl* c = liveControl(m_control);
        const CellRaster* raster = terminalRaster();
        if (!c || !raster) return;
        wxSize size = GetClientSize();
        // The glyphs take the cells of the grid the control lies on (a
        // window in a frame of its own has cells of its own).
        int w = 0, h = 0;
        windowCellSize(c->window, w, h);
        const int style = g_client.fieldsConfig.values[FCV_LINEDRAW];
        wxColour background = toColour(raster->backgroundOf(c->attribute));
        if (!m_bitmap.IsOk() || m_bitmap.GetSize() != size || m_style != style || m_background != background) {
            m_style = style, m_background = background;
            wxBitmap composed(std::max(size.x, 1), std::max(size.y, 1), 32);
            wxMemoryDC out(composed);
            out.SetBackground(wxBrush(wxColour(192, 192, 192)));
            out.Clear();
            if (style != 0 && w > 0 && h > 0) {
                wxMemoryDC glyphs;
                glyphs.SelectObjectAsSource(glyphStrip(w, h, style));
                for (size_t i = 0; i < c->text.size(); ++i) {
                    uint8_t ch = uint8_t(c->text[i]);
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
        dc.DrawBitmap(m_bitmap, 0, 0);
    }

    ScreenControl* m_control;
    wxBitmap m_bitmap;
    int m_style = -1;
    wxColour m_background;
};

// ---- grids and lists ------------------------------------------------------------

// A grid or list keeps the keys it works with itself (typing into a cell,
// the in-place editor's keys, Return while a cell is edited); every other
// key goes to the keyboard, where the field's input moves the table's
// cursor or leaves the field.
GridControl* makeTableControl(wxWindow* parent, const wxRect& rect, bool list) {
    GridControl* table = list ? makeListControl(parent, rect.GetPosition(), rect.GetSize())
                              : makeGridControl(parent, rect.GetPosition(), rect.GetSize());
    wxGrid* grid = table->grid();
    grid->Bind(wxEVT_KEY_DOWN, [grid, list](wxKeyEvent& event) {
        if (grid->IsCellEditControlShown()) {
            event.Skip();
            return;
        }
        const int code = event.GetKeyCode();
        const bool plain = !event.ControlDown() && !event.AltDown() && !event.MetaDown();
        const bool typing = plain && (code == WXK_F2 || (code > WXK_SPACE && code < WXK_DELETE) ||
                                      (code == WXK_SPACE && !list) || event.GetUnicodeKey() > 127);
        if (typing && grid->IsEditable()) {
            event.Skip();
            return;
        }
        // Space in a list is the list's own key for its selection (it never
        // becomes a character of the grid).
        if (list && plain && code == WXK_SPACE) {
            addKeyCode(' ');
            return;
        }
        if (!terminalKeyDown(event)) event.Skip();
    });
    return table;
}

// A combo box edits and completes its text itself; its key filter hands
// the keys that move on or end the field to the keyboard.
// The field's length cuts the text in the core (one box serves fields of
// several lengths).
ComboControl* makeComboBox(wxWindow* parent, const wxRect& rect) {
    ComboControl* combo = makeComboControl(parent, rect.GetPosition(), rect.GetSize(), 0, false);
    combo->passKey = [](const wxKeyEvent& event) { return terminalKeyDown(event); };
    // Tests hear what the box shows once the completion is in.
    combo->Bind(wxEVT_TEXT, [combo](wxCommandEvent& event) {
        event.Skip();
        combo->CallAfter([combo] { signalTestEvent("combo shows [%s]", combo->value().c_str()); });
    });
    combo->Bind(wxEVT_COMBOBOX_DROPDOWN, [](wxCommandEvent& event) {
        event.Skip();
        signalTestEvent("combo list shown");
    });
    combo->Bind(wxEVT_COMBOBOX_CLOSEUP, [](wxCommandEvent& event) {
        event.Skip();
        signalTestEvent("combo list closed");
    });
    return combo;
}

// The keyboard hears a control's mouse codes and focus changes with the
// control as their origin, so a click moves the input to its field.
std::function<void(int32_t)> queueWithControl(ScreenControl* control) {
    return [control](int32_t code) {
        if (ScreenControl* live = liveControl(control)) addKeyboardEvent(code, live);
    };
}
std::function<bool()> inInputOf(ScreenControl* control) {
    return [control] {
        ScreenControl* live = liveControl(control);
        return live && live->focused;
    };
}

ComboControl* comboWindow(const ScreenControl& c) {
    if (c.controlType != LMCT_COMBOBOX) return nullptr;
    return dynamic_cast<ComboControl*>(static_cast<wxWindow*>(c.native));
}

GridControl* tableWindow(const ScreenControl& c) {
    if (c.controlType != LMCT_GRID && c.controlType != LMCT_LIST) return nullptr;
    return dynamic_cast<GridControl*>(static_cast<wxWindow*>(c.native));
}

// A field's text control. The field editor owns the text; the mouse is
// the toolkit's in the field being edited (the caret, a drag or shift-click
// selection), which the field reads back when the button goes up.
class FieldTextCtrl final : public wxTextCtrl {
public:
    FieldTextCtrl(wxWindow* parent, const wxRect& rect, long style, ScreenControl* control)
        : wxTextCtrl(parent, wxID_ANY, wxEmptyString, rect.GetPosition(), rect.GetSize(), style),
          m_control(control) {
        Bind(wxEVT_LEFT_DOWN, &FieldTextCtrl::onLeftDown, this);
        Bind(wxEVT_MOTION, &FieldTextCtrl::onMotion, this);
        Bind(wxEVT_LEFT_UP, &FieldTextCtrl::onLeftUp, this);
        // The primary selection pasted by the middle button would edit the
        // text behind the field editor's back.
        Bind(wxEVT_MIDDLE_DOWN, [](wxMouseEvent&) {});
        Bind(wxEVT_MIDDLE_UP, [](wxMouseEvent&) {});
    }
    // The field offset where the current drag selection started (-1 none).
    int dragAnchor() const { return m_dragAnchor; }

private:
    // The field being edited: its own control takes the mouse.
    ScreenControl* editedRecord() const {
        ScreenControl* live = liveControl(m_control);
        return live && live->focused && live->inInput ? live : nullptr;
    }
    void onLeftDown(wxMouseEvent& event) {
        m_dragAnchor = -1;
        if (editedRecord()) {
            event.Skip();
            return;
        }
        // Another field: the click makes it current through the keyboard;
        // the toolkit does not move the caret by itself.
        if (ScreenControl* live = liveControl(m_control)) controlClicked(live, false);
    }
    void onMotion(wxMouseEvent& event) {
        event.Skip();
        if (m_dragAnchor < 0 && event.ButtonIsDown(wxMOUSE_BTN_ANY) && editedRecord())
            m_dragAnchor = int(GetInsertionPoint());
    }
    void onLeftUp(wxMouseEvent& event) {
        event.Skip();
        if (ScreenControl* live = editedRecord()) addKeyboardEvent(LMK_BUTTON_RELEASED, live);
    }

    ScreenControl* m_control;
    int m_dragAnchor = -1;
};

FieldTextCtrl* fieldTextWindow(const ScreenControl& c) {
    if (c.controlType != LMCT_TEXT_INPUT && c.controlType != LMCT_TEXT_DISPLAY) return nullptr;
    return dynamic_cast<FieldTextCtrl*>(static_cast<wxWindow*>(c.native));
}

class WxControlPort final : public ControlPort {
public:
    void create(ScreenControl& c) override {
        wxWindow* parent = controlParent(c.window);
        if (!parent || !toolkitRunning()) return;
        // New controls inherit the text window's font: one font for all of
        // them instead of one change per control.
        const wxFont& font = cellFont();
        if (font.IsOk() && parent->GetFont() != font) parent->SetFont(font);
        wxRect rect = cellRect(c);
        wxWindow* window = nullptr;
        switch (c.controlType) {
        case LMCT_LABEL:
            window = new LabelWindow(parent, rect);
            // A label with a click key gives it the program when clicked; a
            // label of the request (a choice of SELECT mode) not in input
            // gives the click, which moves the input to it.
            window->Bind(wxEVT_LEFT_DOWN, [control = &c](wxMouseEvent& event) {
                ScreenControl* live = liveControl(control);
                if (live && (live->clickKey != 0 || (live->active && !live->inInput))) controlClicked(live, false);
                else event.Skip();
            });
            break;
        case LMCT_BUTTON:
            window = new wxButton(parent, wxID_ANY, wxEmptyString, rect.GetPosition(), rect.GetSize(), wxWANTS_CHARS);
            // Raised over the labels and line drawing it may stand on.
            window->Raise();
            window->Bind(wxEVT_BUTTON, [control = &c](wxCommandEvent&) {
                if (ScreenControl* live = liveControl(control)) controlClicked(live, false);
            });
            break;
        case LMCT_LINEDRAW:
            window = new LineDrawWindow(parent, rect, &c);
            break;
        case LMCT_SCREENWINDOW:
            // A window's background picture, on the window's colour, below its controls.
            window = makePictureControl(parent, rect.GetPosition(), rect.GetSize());
            if (const CellRaster* raster = terminalRaster())
                window->SetBackgroundColour(toColour(raster->backgroundOf(c.attribute)));
            window->Lower();
            window->SetName(controlTypeName(c.controlType));
            c.native = window;
            place(c);
            return;
        case LMCT_IMAGE:
            window = makePictureControl(parent, rect.GetPosition(), rect.GetSize());
            window->SetName(controlTypeName(c.controlType));
            c.native = window;
            place(c);
            return;
        case LMCT_COMBOBOX: {
            ComboControl* combo = makeComboBox(parent, rect);
            combo->queueKey = queueWithControl(&c);
            combo->active = inInputOf(&c);
            // The focus the user gives with the mouse (not the input's own
            // moves, nor the toolkit's when another window goes) makes the
            // field current: 0xD100.
            auto userFocus = [control = &c](wxEvent& event) {
                event.Skip();
                if (ScreenControl* live = liveControl(control); live && !live->focused)
                    addKeyboardEvent(0xD100, live);
            };
            combo->Bind(wxEVT_LEFT_DOWN, userFocus);
            combo->Bind(wxEVT_COMBOBOX_DROPDOWN, userFocus);
            window = combo;
        }
            window->SetName(controlTypeName(c.controlType));
            c.native = window;
            place(c);
            return;
        case LMCT_GRID:
        case LMCT_LIST:
            window = makeTableControl(parent, rect, c.controlType == LMCT_LIST);
            static_cast<GridControl*>(window)->queueKey = queueWithControl(&c);
            static_cast<GridControl*>(window)->active = inInputOf(&c);
            window->SetName(controlTypeName(c.controlType));
            c.native = window;
            place(c);
            return;
        case LMCT_COMPONENT:
            // The component-host library creates its component inside.
            window = new wxWindow(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxCLIP_CHILDREN);
            window->SetLabel("LM VEX Component");
            break;
        case LMCT_RADIO:
        {
            // The buttons of a window form one toolkit group (the toolkit
            // cannot clear a button that stands alone); the first starts it.
            bool first = true;
            for (auto& other : screenControls())
                if (other.get() != &c && other->native && other->controlType == LMCT_RADIO && other->window == c.window)
                    first = false;
            window = new wxRadioButton(parent, wxID_ANY, wxEmptyString, rect.GetPosition(), rect.GetSize(),
                                       (first ? wxRB_GROUP : 0) | wxWANTS_CHARS);
        }
            window->Bind(wxEVT_RADIOBUTTON, [control = &c](wxCommandEvent&) {
                if (ScreenControl* live = liveControl(control)) controlClicked(live, true);
            });
            break;
        case LMCT_CHECKBOX:
            window = new wxCheckBox(parent, wxID_ANY, wxEmptyString, rect.GetPosition(), rect.GetSize(),
                                    wxWANTS_CHARS);
            window->Bind(wxEVT_CHECKBOX, [control = &c](wxCommandEvent& event) {
                if (ScreenControl* live = liveControl(control)) controlClicked(live, event.IsChecked());
            });
            break;
        default: {
            // More than one row: a multi-line text, its long lines wrapped
            // (between words, a word longer than the line within it) unless
            // it keeps them whole (then it scrolls sideways).
            long style = wxTE_PROCESS_TAB | wxWANTS_CHARS | wxBORDER_SIMPLE;
            style |= c.height > 1 ? wxTE_MULTILINE | wxTE_BESTWRAP | (c.noWrap ? wxHSCROLL : 0) : wxTE_PROCESS_ENTER;
            if (c.controlType == LMCT_TEXT_DISPLAY) style |= wxTE_READONLY;
            window = new FieldTextCtrl(parent, rect, style, &c);
            break;
        }
        }
        window->SetName(controlTypeName(c.controlType));
        bindTerminalKeyEntries(window);
        c.native = window;
        place(c);
    }

    void update(ScreenControl& c) override {
        auto* window = static_cast<wxWindow*>(c.native);
        if (!window) return;
        const CellRaster* raster = terminalRaster();
        // Labels take the colours of the cells they stand on; the other
        // controls keep the toolkit's own.
        if (raster && (c.controlType == LMCT_LABEL || c.controlType == LMCT_CHECKBOX || c.controlType == LMCT_RADIO)) {
            wxColour foreground, background;
            attributeColours(c.attribute, foreground, background);
            if (auto* label = dynamic_cast<LabelWindow*>(window)) label->setColours(foreground, background);
            else if (setColours(*window, foreground, background)) window->Refresh(false);
        }
        if (GridControl* table = tableWindow(c)) {
            // The table shows its own data; the record gives it the focus.
            wxWindow* cells = table->grid()->GetGridWindow();
            if (c.focused || c.inInput) {
                if (wxWindow::FindFocus() != cells) cells->SetFocus();
            } else if (wxWindow::FindFocus() == cells) {
                if (wxWindow* parent = controlParent(c.window)) parent->SetFocus();
            }
            return;
        }
        if (c.controlType == LMCT_IMAGE || c.controlType == LMCT_SCREENWINDOW) return;  // loadPicture shows its picture
        if (ComboControl* combo = comboWindow(c)) {
            // The program's value shows unless the user is typing in it.
            if (!c.inInput && combo->value() != c.text) combo->setValue(c.text);
            if (c.focused || c.inInput) {
                if (wxWindow::FindFocus() != combo) combo->SetFocus();
            } else if (wxWindow::FindFocus() == combo) {
                if (wxWindow* parent = controlParent(c.window)) parent->SetFocus();
            }
            return;
        }
        if (auto* lines = dynamic_cast<LineDrawWindow*>(window)) {
            lines->changed();
            return;
        }
        showLook(c, *window);
        wxString text = toWx(c.text);
        if (auto* button = dynamic_cast<wxButton*>(window)) {
            // Line-drawing characters are no part of a button's caption.
            wxString caption = literalCaption(stripLineDrawChars(c.text));
            if (button->GetLabel() != caption) button->SetLabel(caption);
        } else if (auto* edit = dynamic_cast<wxTextCtrl*>(window)) {
            long style = edit->GetWindowStyleFlag();
            if (bool(style & wxTE_RIGHT) != c.rightAligned)
                edit->SetWindowStyleFlag(c.rightAligned ? style | wxTE_RIGHT : style & ~long(wxTE_RIGHT));
            if (edit->IsMultiLine() && bool(style & wxHSCROLL) != c.noWrap) {
                style = edit->GetWindowStyleFlag();
                edit->SetWindowStyleFlag(c.noWrap ? style | wxHSCROLL : style & ~long(wxHSCROLL));
            }
            if (edit->GetValue() != text) edit->ChangeValue(text);
            showCaret(c, *edit);
        } else if (auto* label = dynamic_cast<LabelWindow*>(window)) {
            constexpr uint32_t TRANSPARENT_BACKGROUND = 0x20000;
            label->show(text, c.rightAligned, (c.attribute.flags & TRANSPARENT_BACKGROUND) != 0);
            // The hand shows over a label that answers clicks.
            const bool hand = c.clickKey != 0;
            if (hand != bool(label->GetClientData())) {
                label->SetCursor(hand ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
                label->SetClientData(hand ? label : nullptr);
            }
        } else if (auto* radio = dynamic_cast<wxRadioButton*>(window)) {
            radio->SetValue(dataChecked(c.text));
            radio->SetLabel(literalCaption(checkCaption(c.text)));
        } else if (auto* check = dynamic_cast<wxCheckBox*>(window)) {
            check->SetValue(dataChecked(c.text));
            check->SetLabel(literalCaption(checkCaption(c.text)));
        } else {
            window->SetLabel(text);
        }
        if (c.focused || c.inInput) {
            if (wxWindow::FindFocus() != window) {
                window->SetFocus();
                // The toolkit selects a text entry's whole text when it
                // takes the focus: the field's own mark and caret again.
                if (auto* edit = dynamic_cast<wxTextCtrl*>(window)) showCaret(c, *edit);
            }
        } else if (wxWindow::FindFocus() == window) {
            if (wxWindow* parent = controlParent(c.window)) parent->SetFocus();
        }
    }

    bool textValue(const ScreenControl& c, std::string& text) override {
        FieldTextCtrl* edit = fieldTextWindow(c);
        if (!edit) return false;
        text = fromWx(edit->GetValue());
        return true;
    }

    // The toolkit counts a line break as one position, as the field does.
    bool textSelection(const ScreenControl& c, int& from, int& to, int& dragAnchor) override {
        FieldTextCtrl* edit = fieldTextWindow(c);
        if (!edit) return false;
        long first = 0, last = 0;
        edit->GetSelection(&first, &last);
        if (first == last) first = last = edit->GetInsertionPoint();
        from = int(first), to = int(last), dragAnchor = edit->dragAnchor();
        signalTestEvent("text selection %d %d %d [%s]", c.row, c.column, from == to ? -1 : from, fromWx(edit->GetValue()).c_str());
        return true;
    }

    // The displayed lines are found by their pixels: a hit test half a line
    // above or below the line of the position, then the nearer of the
    // neighbouring positions on the line found.
    int displayedLineOffset(const ScreenControl& c, int from, int lines) override {
        FieldTextCtrl* edit = fieldTextWindow(c);
        if (!edit || !edit->IsMultiLine()) return -1;
        const long last = edit->GetLastPosition();
        if (from < 0 || from > last) return -1;
        const wxPoint start = edit->PositionToCoords(from);
        if (start == wxDefaultPosition) return -1;
        const int lineHeight = std::max(edit->GetCharHeight(), 1);
        const int goal = start.x, step = lines < 0 ? -1 : 1;
        long at = from;
        int y = start.y;
        for (int moved = 0; moved != lines; moved += step) {
            long hit = 0;
            const wxPoint probe(goal, y + step * lineHeight + lineHeight / 2);
            if (edit->HitTest(probe, &hit) == wxTE_HT_UNKNOWN) return -1;
            hit = std::clamp(hit, 0L, last);
            const wxPoint found = edit->PositionToCoords(hit);
            if (found == wxDefaultPosition || (step < 0 ? found.y >= y : found.y <= y)) break;
            at = hit, y = found.y;
        }
        if (at == from) return from;
        // The hit position or a neighbour on the same line, whichever
        // stands nearest to the column (the later one of two as near).
        long best = at;
        int bestDistance = std::abs(edit->PositionToCoords(at).x - goal);
        for (long candidate : {at - 1, at + 1}) {
            if (candidate < 0 || candidate > last) continue;
            const wxPoint p = edit->PositionToCoords(candidate);
            if (p == wxDefaultPosition || p.y != y) continue;
            const int distance = std::abs(p.x - goal);
            if (distance < bestDistance || (distance == bestDistance && candidate > best))
                best = candidate, bestDistance = distance;
        }
        return int(best);
    }

    void showInView(ScreenControl& c) override {
        if (scrollControlIntoView(static_cast<wxWindow*>(c.native)))
            signalTestEvent("scrolled into view %d %d", c.row, c.column);
    }

    // A field in input shows its mark as the selection, else its caret.
    static void showCaret(const ScreenControl& c, wxTextCtrl& edit) {
        showCaretShape(edit, c.inInput && c.overwrite);
        if (!c.inInput) return;
        const long length = edit.GetLastPosition();
        if (c.markFrom >= 0 && c.markTo > c.markFrom)
            edit.SetSelection(std::clamp<long>(c.markFrom, 0, length), std::clamp<long>(c.markTo, 0, length));
        else
            edit.SetInsertionPoint(std::clamp<long>(c.cursor, 0, length));
    }

    void* nativeHandle(ScreenControl& c) override {
        auto* window = static_cast<wxWindow*>(c.native);
        return window ? static_cast<void*>(window->GetHandle()) : nullptr;
    }

    void destroy(ScreenControl& c) override {
        auto* window = static_cast<wxWindow*>(c.native);
        c.native = nullptr;
        if (!window) return;
        if (wxWindow::FindFocus() == window) {
            if (wxWindow* parent = controlParent(c.window)) parent->SetFocus();
        }
        window->Destroy();
    }

    bool screenOrigin(const ScreenControl& c, int& x, int& y) override {
        auto* window = static_cast<wxWindow*>(c.native);
        if (!window) return false;
        wxPoint at = window->GetScreenPosition();
        x = at.x, y = at.y;
        return true;
    }

    bool pixelRect(const ScreenControl& c, int& x, int& y, int& width, int& height) override {
        auto* window = static_cast<wxWindow*>(c.native);
        if (!window) return false;
        // From the client origin of the frame the control shows in.
        wxPoint at = window->GetScreenPosition();
        if (wxWindow* top = wxGetTopLevelParent(window)) at -= top->ClientToScreen(wxPoint(0, 0));
        wxSize size = window->GetSize();
        x = at.x, y = at.y, width = size.x, height = size.y;
        return true;
    }

    MultiCellModel* multiCell(ScreenControl& c) override {
        GridControl* table = tableWindow(c);
        return table ? &table->model() : nullptr;
    }

    MultiDataControl* comboItems(ScreenControl& c) override { return comboWindow(c); }

    int loadPicture(ScreenControl& c, const std::string& specification) override {
        auto* picture = c.controlType == LMCT_IMAGE || c.controlType == LMCT_SCREENWINDOW
                            ? dynamic_cast<PictureControl*>(static_cast<wxWindow*>(c.native))
                            : nullptr;
        if (!picture) return 0;
        int rc = picture->loadSpecification(specification);
        picture->Refresh();
        return rc;
    }

    bool nativeValue(ScreenControl& c, std::string& text) override {
        ComboControl* combo = comboWindow(c);
        if (!combo) return false;
        text = combo->value();
        return true;
    }

    void flush() override {
        if (wxWindow* parent = controlParent(0)) parent->Update();
    }

    // Every control placed on the cells again (the cell size changed).
    static void rescaleAll() {
        for (auto& c : screenControls()) place(*c);
    }

private:
    static void place(ScreenControl& c) {
        auto* window = static_cast<wxWindow*>(c.native);
        if (!window) return;
        wxRect rect = cellRect(c);
        if (window->GetRect() != rect) {
            window->SetSize(rect, wxSIZE_ALLOW_MINUS_ONE);
            if (c.controlType == LMCT_COMPONENT) componentSizeChanged(c, rect.width, rect.height);
        }
        const wxFont& font = cellFont();
        if (font.IsOk() && window->GetFont() != font) window->SetFont(font);
    }

    // The controls' font for the current cell size (one for all controls).
    static const wxFont& cellFont() {
        static wxFont font;
        static int height = -1;
        int cellWidth = 0, cellHeight = 0;
        controlCellSize(cellWidth, cellHeight);
        if (cellHeight > 0 && cellHeight != height) {
            height = cellHeight;
            font = *wxNORMAL_FONT;
            font.SetPixelSize(wxSize(0, std::max(cellHeight * 2 / 3, 6)));
        }
        return font;
    }
};

}  // namespace

ControlPort* createWxControlPort() {
    static WxControlPort port;
    g_cellSizeChanged = &WxControlPort::rescaleAll;
    return &port;
}

}  // namespace lmclient::wx
