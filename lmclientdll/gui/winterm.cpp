// The terminal's frames over the toolkit (see winterm.h).
//
// GTK draws only in paint events: changes of the grid are composed into the
// core's raster when the client pumps (at most every 20 ms during output,
// always before it waits), the changed cells are invalidated, and the paint
// event copies the raster's pixels with one cairo fill of the update region.
#include "winterm.h"

#include "dlltaskbox.h"

#include "initwx.h"
#include "textcodec.h"
#include "termport.h"
#include "textwin.h"
#include "textpaint.h"
#include "fonts.h"
#include "screen.h"
#include "screencontrol.h"
#include "clientstatline.h"
#include "termdialogs.h"
#include "clientsettings.h"
#include "clientutils.h"
#include "testevents.h"
#include "session.h"
#include "term.h"
#include "keyboard.h"
#include "menu.h"
#include "buttonrow.h"
#include "termdialogs.h"
#include "paintedlayer.h"
#include "printframework.h"
#include "gtkcalls.h"

#include <cairo.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/fontenum.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/timer.h>
#include <wx/graphics.h>
#include <wx/scrolwin.h>
#include <wx/notebook.h>
#include <wx/settings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace lmclient::wx {

namespace {

// The default cell before the frame is sized (pixels).
constexpr int DEFAULT_CELL_WIDTH = 10, DEFAULT_CELL_HEIGHT = 20;
// Output bursts are painted at most this often.
constexpr auto FLUSH_INTERVAL = std::chrono::milliseconds(20);
constexpr const char* PLACEMENT_GROUP = "TerminalWindow";
constexpr const char* CONSOLE_PLACEMENT_GROUP = "CommandConsole";

// A fitted toolkit font in the core's cache.
class WxFittedFont final : public FittedFont {
public:
    explicit WxFittedFont(const wxFont& f) : font(f) {}
    wxFont font;
};

// Fits a font of the face to a cell by the core's search: the height whose
// average character width still fits the cell.
wxFont fitTerminalFont(const wxString& face, const wxFont* templateFont, int cellWidth, int cellHeight, bool bold) {
    wxFont font = templateFont ? *templateFont
                               : wxFont(wxFontInfo(wxSize(0, cellHeight)).Family(wxFONTFAMILY_MODERN).FaceName(face));
    font.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    wxBitmap scratch(8, 8);
    wxMemoryDC dc(scratch);
    SizeRecord size{cellWidth, cellHeight, 0x81};
    FontTrial fitted = fitFontToCell(size, true, [&](int, int height) {
        font.SetPixelSize(wxSize(0, height));
        dc.SetFont(font);
        wxCoord w = 0, h = 0;
        dc.GetTextExtent("W", &w, &h);
        return w <= cellWidth && h <= cellHeight;
    });
    font.SetPixelSize(wxSize(0, std::max(fitted.height, 1)));
    return font;
}

class TextWindow;

// One field of the status bar: its text in the colours of its attribute.
class StatusField final : public wxWindow {
public:
    explicit StatusField(wxWindow* parent) : wxWindow(parent, wxID_ANY) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &StatusField::onPaint, this);
    }
    void show(const wxString& text, const wxColour& foreground, const wxColour& background) {
        if (text == m_text && foreground == m_foreground && background == m_background) return;
        m_text = text;
        m_foreground = foreground;
        m_background = background;
        Refresh(false);
    }

private:
    void onPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        dc.SetBackground(wxBrush(m_background));
        dc.Clear();
        dc.SetFont(GetParent()->GetFont());
        dc.SetTextForeground(m_foreground);
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(m_text.empty() ? wxString("X") : m_text, &w, &h);
        dc.DrawText(m_text, 2, (GetClientSize().y - h) / 2);
    }

    wxString m_text;
    wxColour m_foreground = *wxBLACK, m_background = *wxWHITE;
};

// A terminal frame lays its windows out for its client size (the main
// frame, the command console, a window's frame of its own) and may carry
// the status bar.
class LaidOutFrame : public wxFrame {
public:
    using wxFrame::wxFrame;
    virtual void layoutContent() = 0;
    // The status line in the colours of the frame's text window.
    void setStatus(const StatusLineView& view, const CellRaster& colours);

private:
    void layoutStatus();
    void placeStatusFields();

    int m_statusMode = -1;
    std::vector<StatusField*> m_fields;  // the status bar's fields, one per bar field
};

class GridWindow;
class ButtonRowPanel;

class TerminalFrame final : public LaidOutFrame {
public:
    TerminalFrame(const wxString& title, const wxPoint& position, const wxSize& clientSize);
    ~TerminalFrame() override;
    TextWindow* text() { return m_text; }
    ButtonRowPanel* buttons() { return m_buttons; }
    wxWindow* gridHost();
    // FREEZE hides what the frame shows while the program draws; THAW shows it.
    void freeze(bool frozen);
    // A graphical chain: the grid of screen windows instead of the text window.
    void setGraphical(bool graphical);
    bool graphical() const { return m_graphical; }
    void layoutContent() override;

private:
    void onSize(wxSizeEvent& event);

    TextWindow* m_text;
    GridWindow* m_gridWindow;
    ButtonRowPanel* m_buttons;
    bool m_graphical = false;
};

// ---- keys: toolkit key events as neutral key records -----------------------------------------

int neutralKey(int code) {
    if (code >= WXK_F1 && code <= WXK_F12) return NK_F1 + (code - WXK_F1);
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return NK_KP_0 + (code - WXK_NUMPAD0);
    if (code >= WXK_NUMPAD_F1 && code <= WXK_NUMPAD_F4) return NK_KP_F1 + (code - WXK_NUMPAD_F1);
    switch (code) {
    case WXK_SHIFT: return NK_SHIFT;
    case WXK_CONTROL: return NK_CONTROL;
    case WXK_ALT: return NK_ALT;
    case WXK_MENU:
    case WXK_WINDOWS_MENU: return NK_MENU;
    case WXK_LEFT: case WXK_NUMPAD_LEFT: return NK_LEFT;
    case WXK_RIGHT: case WXK_NUMPAD_RIGHT: return NK_RIGHT;
    case WXK_UP: case WXK_NUMPAD_UP: return NK_UP;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: return NK_DOWN;
    case WXK_HOME: case WXK_NUMPAD_HOME: return NK_HOME;
    case WXK_END: case WXK_NUMPAD_END: return NK_END;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: return NK_PAGE_UP;
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: return NK_PAGE_DOWN;
    case WXK_INSERT: case WXK_NUMPAD_INSERT: return NK_INSERT;
    case WXK_DELETE: case WXK_NUMPAD_DELETE: return NK_DELETE;
    case WXK_RETURN: return NK_ENTER;
    case WXK_NUMPAD_ENTER: return NK_KP_ENTER;
    case WXK_TAB: return NK_TAB;
    case WXK_NUMPAD_TAB: return NK_KP_TAB;
    case WXK_BACK: return NK_BACKSPACE;
    case WXK_ESCAPE: return NK_ESCAPE;
    case WXK_NUMPAD_ADD: return NK_KP_ADD;
    case WXK_NUMPAD_SUBTRACT: return NK_KP_SUBTRACT;
    case WXK_NUMPAD_DECIMAL: return NK_KP_DECIMAL;
    case WXK_NUMPAD_SPACE: return NK_KP_SPACE;
    case WXK_NUMPAD_SEPARATOR: return NK_KP_SEPARATOR;
    case WXK_CLEAR: case WXK_NUMPAD_BEGIN: return NK_CLEAR;
    default: break;
    }
    if (code > 0 && code < 127) return code;
    return NK_OTHER;
}

KeyRecord keyRecord(const wxKeyEvent& event, bool character) {
    KeyRecord key;
    key.key = neutralKey(event.GetKeyCode());
    key.shift = event.ShiftDown();
    key.ctrl = event.RawControlDown();
    key.alt = event.AltDown();
    if (character) {
        wxChar unicode = event.GetUnicodeKey();
        if (unicode == WXK_NONE) {
            key.character = event.GetKeyCode() < 256 ? event.GetKeyCode() : 256;
        } else if (unicode < 128) {
            key.character = int(unicode);
        } else {
            std::string bytes = fromWx(wxString(unicode));
            key.character = bytes.size() == 1 ? uint8_t(bytes[0]) : 256;
        }
    }
    return key;
}

#ifdef LM_TEST_HOOKS
// Test builds with LMCLIENT_KEY_LATENCY set: the X server time (milliseconds
// of the monotonic clock, as Xvfb keeps it) of the first key not yet shown,
// reported with "key painted MS" once the text window has painted.
const bool s_keyLatency = std::getenv("LMCLIENT_KEY_LATENCY") != nullptr;
long s_unpaintedKeyTime = -1;
void noteKeyEvent(const wxKeyEvent& event) {
    if (s_keyLatency && s_unpaintedKeyTime < 0) s_unpaintedKeyTime = event.GetTimestamp();
}
void notePainted() {
    if (s_unpaintedKeyTime < 0) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long milliseconds = long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    signalTestEvent("key painted %ld", milliseconds - s_unpaintedKeyTime);
    s_unpaintedKeyTime = -1;
}
#else
void noteKeyEvent(const wxKeyEvent&) {}
void notePainted() {}
#endif

// Which frame's menus Alt and a letter opens for keys of a window.
void noteKeyFrame(const wxWindow* window);
// "Save Font, Size, Position" of the frames' default bars.
void saveFramePlacements();
void frameExitRequest();

// The window entries of the terminal windows (no control).
void bindKeyEntries(wxWindow* window) {
    window->Bind(wxEVT_KEY_DOWN, [window](wxKeyEvent& event) {
        noteKeyFrame(window);
        // Alt+F4 is every terminal frame's exit request.
        if (event.GetKeyCode() == WXK_F4 && event.AltDown() && !event.RawControlDown() && !event.ShiftDown())
            return frameExitRequest();
        if (!handleKeyDown(keyRecord(event, false), nullptr)) event.Skip();
    });
    window->Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
        noteKeyEvent(event);
        if (!handleChar(keyRecord(event, true), nullptr)) event.Skip();
    });
    window->Bind(wxEVT_KEY_UP, [](wxKeyEvent& event) {
        if (!handleKeyUp(keyRecord(event, false), nullptr)) event.Skip();
    });
    window->Bind(wxEVT_MOUSEWHEEL, [](wxMouseEvent& event) {
        if (!handleMouseWheel(event.GetWheelRotation())) event.Skip();
    });
}

class TextWindow final : public wxWindow {
public:
    explicit TextWindow(wxWindow* parent)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "TextWin") {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &TextWindow::onPaint, this);
        bindKeyEntries(this);
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) { onClick(event, LMK_LEFT_CLICK); });
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) { onClick(event, LMK_LEFT_DOUBLE_CLICK); });
        m_raster.renderer = [this](uint8_t c, int variant, int w, int h, uint8_t* out) { renderGlyph(c, variant, w, h, out); };
        m_raster.systemColour = [](int index) -> uint32_t {
            wxColour colour = wxSystemSettings::GetColour(index == 16 ? wxSYS_COLOUR_WINDOWTEXT : wxSYS_COLOUR_WINDOW);
            return uint32_t(colour.Red()) << 16 | uint32_t(colour.Green()) << 8 | colour.Blue();
        };
    }

    void setGrid(TextGrid* grid) {
        m_grid = grid;
        if (m_grid) m_grid->markAll();
        fitToSize();
    }
    TextGrid* grid() const { return m_grid; }
    void setFace(const wxString& face) {
        m_face = face;
        m_fontKey = terminalFontFlags();
        m_raster.setGeometry(0, 0, 0, 0);
        fitToSize();
    }
    const CellRaster& raster() const { return m_raster; }

    // The frame lays its areas out again, which gives this window its cell size.
    void fitToSize() {
        if (!m_grid) return;
        static_cast<LaidOutFrame*>(GetParent())->layoutContent();
    }

    // The cell size of the grid the window lies on: the font fitted to it,
    // every cell composed again.
    void applyCells(int cellWidth, int cellHeight) {
        if (!m_grid) return;
        cellWidth = std::max(cellWidth, 1);
        cellHeight = std::max(cellHeight, 1);
        SetSize(0, 0, cellWidth * m_grid->columns(), cellHeight * m_grid->rows());
        if (cellWidth == m_raster.cellWidth() && cellHeight == m_raster.cellHeight()) return;
        m_raster.setGeometry(m_grid->rows(), m_grid->columns(), cellWidth, cellHeight);
        if (g_cellSizeChanged) g_cellSizeChanged();
        m_fonts[0] = fittedFont(false);
        m_fonts[1] = fittedFont(true);
        m_raster.dropGlyphs();
        m_grid->markAll();
        flush(true);
    }

    // Composes what changed and invalidates it; with force paints at once.
    void flush(bool force) {
        if (!m_grid) return;
        auto now = std::chrono::steady_clock::now();
        if (m_grid->damaged() && (force || now - m_lastFlush >= FLUSH_INTERVAL)) {
            m_lastFlush = now;
            m_raster.threeDCells = g_client.fieldsConfig.values[FCV_3D_FIELDS] != 0;
            const int w = m_raster.cellWidth(), h = m_raster.cellHeight();
            m_raster.compose(*m_grid, [&](int row, int first, int last) {
                RefreshRect(wxRect(first * w, row * h, (last - first + 1) * w, h), false);
            });
        }
        if (force && IsShownOnScreen()) {
            Update();
            notePainted();
        }
    }

private:
    wxFont fittedFont(bool bold) {
        FontFlags key = m_fontKey;
        if (bold) key.flags |= FONT_BOLD;
        SizeRecord size{m_raster.cellWidth(), m_raster.cellHeight(), 0x81};
        FittedFont* cached = fontCache().get(key, size, [&](const FittedFont* templateFont) {
            const wxFont* base = templateFont ? &static_cast<const WxFittedFont*>(templateFont)->font : nullptr;
            return std::make_unique<WxFittedFont>(fitTerminalFont(m_face, base, size.width, size.height, bold));
        });
        return static_cast<WxFittedFont*>(cached)->font;
    }

    void renderGlyph(uint8_t character, int variant, int width, int height, uint8_t* coverage) {
        wxBitmap bitmap(width, height, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            dc.SetFont(m_fonts[(variant & GLYPH_BOLD) ? 1 : 0]);
            dc.SetTextForeground(*wxWHITE);
            wxString glyph(wxUniChar(cp437ToUnicode(character)));
            wxCoord w = 0, h = 0;
            dc.GetTextExtent(glyph, &w, &h);
            dc.DrawText(glyph, (width - w) / 2, (height - h) / 2);
        }
        wxImage image = bitmap.ConvertToImage();
        const unsigned char* rgb = image.GetData();
        for (int i = 0; i < width * height; ++i) coverage[i] = rgb[3 * i];
    }

    // In character mode a click names the cell under the mouse: the fields
    // find the one it falls on. With native controls the controls report
    // their own clicks.
    void onClick(wxMouseEvent& event, int32_t code) {
        event.Skip();
        SetFocus();
        const int w = m_raster.cellWidth(), h = m_raster.cellHeight();
        if (!m_grid || w <= 0 || h <= 0 || nativeControlsActive()) return;
        const wxPoint at = event.GetPosition();
        if (at.x < 0 || at.y < 0) return;
        const int column = at.x / w, row = at.y / h;
        if (row >= m_grid->rows() || column >= m_grid->columns()) return;
        addPositionEvent(code, float(column), float(row));
    }

    void onPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        wxGraphicsContext* context = dc.GetGraphicsContext();
        cairo_t* cr = context ? static_cast<cairo_t*>(context->GetNativeContext()) : nullptr;
        if (!cr || m_raster.width() <= 0) return;
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(m_raster.pixels())), CAIRO_FORMAT_RGB24,
            m_raster.width(), m_raster.height(), m_raster.width() * 4);
        cairo_save(cr);
        for (wxRegionIterator it(GetUpdateRegion()); it; ++it) {
            wxRect r = it.GetRect();
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_clip(cr);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface);
        // The labels and line drawing of controls on the cells.
        paintHostItems(*this, dc);
    }

    TextGrid* m_grid = nullptr;
    CellRaster m_raster;
    wxString m_face = BUILT_IN_FACE;
    FontFlags m_fontKey = terminalFontFlags();
    wxFont m_fonts[2];
    std::chrono::steady_clock::time_point m_lastFlush{};
};

// ---- the frame ---------------------------------------------------------------------------

// The tab containers of the current chain as notebooks on their parent's
// grid host: one page window per tab window; the page window hosts the
// window's controls.
struct TabView {
    const TabContainer* model = nullptr;
    wxNotebook* notebook = nullptr;
    std::vector<wxWindow*> pages;
    std::vector<int32_t> windows;
    bool quiet = false;  // the client itself changes pages: no key for the program
};
std::vector<std::unique_ptr<TabView>> s_tabs;

TabView* tabViewOf(const TabContainer& model) {
    for (auto& view : s_tabs)
        if (view->model == &model) return view.get();
    return nullptr;
}

void placeTabView(TabView& view) {
    const TabContainer& c = *view.model;
    SizerLayout* sizer = windowSizer(c.parent);
    if (!sizer) return;
    int originTop = 0, originLeft = 0;
    hostCellOrigin(c.parent, originTop, originLeft);
    PixelRect r = sizer->cellsToPixels(float(c.left - originLeft), float(c.top - originTop), float(c.columns),
                                       float(c.rows), false);
    if (view.notebook->GetRect() != wxRect(r.x, r.y, r.width, r.height))
        view.notebook->SetSize(r.x, r.y, r.width, r.height);
}

void placeTabViews() {
    for (auto& view : s_tabs) placeTabView(*view);
}

void showTabView(const TabContainer& model) {
    TabView* view = tabViewOf(model);
    if (!view) {
        wxWindow* host = gridHost(model.parent);
        if (!host) return;
        auto made = std::make_unique<TabView>();
        made->model = &model;
        made->notebook = new wxNotebook(host, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN, "LM Tab Container");
        bindTerminalKeyEntries(made->notebook);
        TabView* bound = made.get();
        made->notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [bound](wxBookCtrlEvent& event) {
            event.Skip();
            if (bound->quiet) return;
            // The model may have changed under the event: find the page by its window.
            int index = event.GetSelection();
            if (index < 0 || size_t(index) >= bound->windows.size()) return;
            int pageIndex = 0;
            if (TabContainer* container = findTabContainer(bound->windows[size_t(index)], &pageIndex)) {
                tabChosenByUser(*container, pageIndex);
                signalTestEvent("tab chosen %d", int(bound->windows[size_t(index)]));
            }
        });
        view = made.get();
        s_tabs.push_back(std::move(made));
    }
    view->quiet = true;
    // Pages that went, then pages that came (a page keeps its window and controls).
    for (size_t i = view->windows.size(); i-- > 0;) {
        bool kept = std::any_of(model.pages.begin(), model.pages.end(),
                                [&](const TabPage& p) { return p.window == view->windows[i]; });
        if (kept) continue;
        view->notebook->DeletePage(i);
        view->pages.erase(view->pages.begin() + long(i));
        view->windows.erase(view->windows.begin() + long(i));
    }
    for (const TabPage& page : model.pages) {
        if (std::find(view->windows.begin(), view->windows.end(), page.window) != view->windows.end()) continue;
        auto* panel = new wxWindow(view->notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxCLIP_CHILDREN | wxWANTS_CHARS, "LM Tab Page Container");
        bindTerminalKeyEntries(panel);
        wxString caption = toWx(page.caption);
        caption.Replace("&", "&&");  // shown as written, never a mnemonic
        view->notebook->AddPage(panel, caption);
        view->pages.push_back(panel);
        view->windows.push_back(page.window);
    }
    if (model.selected >= 0 && size_t(model.selected) < model.pages.size()) {
        auto it = std::find(view->windows.begin(), view->windows.end(), model.pages[size_t(model.selected)].window);
        if (it != view->windows.end()) view->notebook->ChangeSelection(size_t(it - view->windows.begin()));
    }
    placeTabView(*view);
    view->notebook->Show();
    view->quiet = false;
    signalTestEvent("tabs shown %d", int(view->windows.size()));
}

void closeTabView(const TabContainer& model) {
    auto it = std::find_if(s_tabs.begin(), s_tabs.end(), [&](const auto& v) { return v->model == &model; });
    if (it == s_tabs.end()) return;
    (*it)->quiet = true;
    (*it)->notebook->Destroy();
    s_tabs.erase(it);
}

// The page window of a tab window (null when it is none).
wxWindow* tabPageHost(int32_t window) {
    for (auto& view : s_tabs)
        for (size_t i = 0; i < view->windows.size(); ++i)
            if (view->windows[i] == window) return view->pages[i];
    return nullptr;
}

class WxTerminalPort;
WxTerminalPort* s_port = nullptr;
TerminalFrame* s_frame = nullptr;

// Closing a terminal frame: the program decides (a close the toolkit will
// not let us refuse ends the session).
// The key a refused close request gives the program.
constexpr int32_t KEY_CLOSE_REQUEST = 0x5D00;

// A request to leave (Alt+F4, the frame's close box): the session ends when
// the program allows it, else the program gets the close-request key.
void frameExitRequest() {
    if (canCloseFrames())
        sendClientClose(20);
    else
        addKeyboardEvent(KEY_CLOSE_REQUEST, nullptr);
}

void closeTerminalFrame(wxCloseEvent& event) {
    if (event.CanVeto()) {
        event.Veto();
        frameExitRequest();
        return;
    }
    sendClientClose(20);
}

wxColour colourOf(uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The main frame's grid of a graphical chain: a scrolled window whose cell
// size follows the frame (never below the configured minimum; scroll bars
// instead), with the "Fixed Position Window" that native controls lie in.
class GridWindow final : public wxScrolledWindow {
public:
    explicit GridWindow(wxWindow* parent)
        : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(100, 100), wxSUNKEN_BORDER | wxWANTS_CHARS,
                           "SizerWindow") {
        SetBackgroundStyle(wxBG_STYLE_COLOUR);
        m_fixed = new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(10000, 10000), wxWANTS_CHARS, "Fixed Position Window");
        bindKeyEntries(this);
        bindKeyEntries(m_fixed);
    }
    wxWindow* fixed() const { return m_fixed; }

    // The window's border without and with both scroll bars.
    void measureMargins(SizerLayout& sizer) {
        wxSize border = GetSize() - GetClientSize();
        if (HasScrollbar(wxHORIZONTAL)) border.y -= wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
        if (HasScrollbar(wxVERTICAL)) border.x -= wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
        border.x = std::max(border.x, 0);
        border.y = std::max(border.y, 0);
        sizer.setMargins(border.x, border.y, border.x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this),
                         border.y + wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this));
    }

    void apply(const PixelRect& area, const SizerFit& fit, const wxColour& background) {
        SetSize(area.x, area.y, fit.horizontalBar ? area.width : std::min(fit.windowWidth, area.width),
                fit.verticalBar ? area.height : std::min(fit.windowHeight, area.height));
        SetScrollRate(fit.stepX, fit.stepY);
        SetVirtualSize(fit.virtualWidth, fit.virtualHeight);
        m_fixed->SetSize(fit.virtualWidth, fit.virtualHeight);
        Scroll(0, 0);
        if (GetBackgroundColour() != background) {
            SetBackgroundColour(background);
            m_fixed->SetBackgroundColour(background);
            Refresh();
        }
        // Tab containers and controls follow the new cell size.
        placeTabViews();
        if (g_cellSizeChanged) g_cellSizeChanged();
        signalTestEvent("grid fitted %dx%d cells of %dx%d bars %d %d", fit.virtualWidth / std::max(fit.cellWidth, 1),
                        fit.virtualHeight / std::max(fit.cellHeight, 1), fit.cellWidth, fit.cellHeight,
                        fit.horizontalBar ? 1 : 0, fit.verticalBar ? 1 : 0);
    }

private:
    wxWindow* m_fixed;
};

// The button row below the top area: the core's buttons as toolkit buttons.
class ButtonRowPanel final : public wxWindow {
public:
    explicit ButtonRowPanel(wxWindow* parent)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(0, 0), wxWANTS_CHARS, "ButtonRowWindow") {
        Hide();
        bindKeyEntries(this);
    }

    // The buttons again from the model (when it changed).
    void rebuild(const ButtonRow& row, const CellRaster& colours) {
        if (row.version() == m_version && &row == m_row) return;
        m_row = &row;
        m_version = row.version();
        for (wxButton* b : m_buttons) b->Destroy();
        m_buttons.clear();
        for (size_t i = 0; i < row.buttons().size(); ++i) {
            const RowButton& model = row.buttons()[i];
            auto* button = new wxButton(this, wxID_ANY, toWx(model.label), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
            if (model.attribute.flags & 0xFF) {
                button->SetForegroundColour(colourOf(colours.foregroundOf(model.attribute)));
                button->SetBackgroundColour(colourOf(colours.backgroundOf(model.attribute)));
            }
            button->Enable(!model.disabled);
            button->Bind(wxEVT_BUTTON, [i](wxCommandEvent&) {
                ScreenChain* chain = currentScreenChain();
                if (chain && chain->buttonRow) chain->buttonRow->click(i);
            });
            m_buttons.push_back(button);
        }
        signalTestEvent("buttons shown %d", int(m_buttons.size()));
    }

    void place(const MainAreaLayout& layout) {
        const PixelRect& r = layout.buttonRow;
        SetSize(r.x, r.y, r.width, r.height);
        Show(r.height > 0);
        for (size_t i = 0; i < m_buttons.size() && i < layout.buttons.size(); ++i) {
            const PixelRect& b = layout.buttons[i];
            m_buttons[i]->SetSize(b.x, b.y, b.width, b.height);
        }
    }

private:
    const ButtonRow* m_row = nullptr;
    unsigned m_version = ~0u;
    std::vector<wxButton*> m_buttons;
};

TerminalFrame::TerminalFrame(const wxString& title, const wxPoint& position, const wxSize& clientSize)
    : LaidOutFrame(nullptr, wxID_ANY, title, position, wxDefaultSize, wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, "Terminal") {
    SetBackgroundColour(*wxBLACK);
    m_text = new TextWindow(this);
    m_gridWindow = new GridWindow(this);
    m_gridWindow->Hide();
    m_buttons = new ButtonRowPanel(this);
    SetClientSize(clientSize);
    Bind(wxEVT_SIZE, &TerminalFrame::onSize, this);
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) { closeTerminalFrame(event); });
    bindKeyEntries(this);
    Bind(wxEVT_MENU, [](wxCommandEvent& event) { menuChosenOnFrame(MENU_FRAME_MAIN, event.GetId()); }, MENU_FIRST_ID,
         MENU_LAST_ID);
}

TerminalFrame::~TerminalFrame() {
    if (s_frame == this) s_frame = nullptr;
}

void TerminalFrame::onSize(wxSizeEvent& event) {
    layoutContent();
    event.Skip();
}

wxWindow* TerminalFrame::gridHost() { return m_gridWindow->fixed(); }

void TerminalFrame::freeze(bool frozen) {
    if (m_graphical)
        m_gridWindow->Show(!frozen);
    else
        m_text->Show(!frozen);
}

void TerminalFrame::setGraphical(bool graphical) {
    if (graphical == m_graphical) return;
    m_graphical = graphical;
    m_gridWindow->Show(graphical);
    m_text->Show(!graphical);
    layoutContent();
    // The keys go to what the frame shows.
    if (graphical)
        m_gridWindow->SetFocus();
    else
        m_text->SetFocus();
}

void TerminalFrame::layoutContent() {
    wxSize size = GetClientSize();
    ScreenChain* chain = currentScreenChain();
    if (m_graphical && chain && chain->sizers[1]) m_gridWindow->measureMargins(*chain->sizers[1]);
    MainAreaLayout layout = layoutMainArea(size.x, size.y);
    if (!layout.valid) {
        // No set-up yet: the text window takes the whole area.
        if (TextGrid* grid = m_text->grid())
            m_text->applyCells(size.x / grid->columns(), size.y / grid->rows());
        return;
    }
    m_buttons->place(layout);
    if (m_graphical)
        m_gridWindow->apply(layout.topArea, layout.grid, colourOf(m_text->raster().backgroundOf(normalAttribute())));
    else
        m_text->applyCells(layout.grid.cellWidth, layout.grid.cellHeight);
}

// The command console of a graphical chain: the chain's text window (the
// console's output and the command line) in a frame of its own.
class ConsoleFrame final : public LaidOutFrame {
public:
    ConsoleFrame(const wxPoint& position, const wxSize& clientSize)
        : LaidOutFrame(nullptr, wxID_ANY, "Command Console", position, wxDefaultSize,
                       wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, "CommandConsole") {
        SetBackgroundColour(*wxBLACK);
        m_text = new TextWindow(this);
        SetClientSize(clientSize);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            layoutContent();
            event.Skip();
        });
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) { closeTerminalFrame(event); });
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { m_text->SetFocus(); });
        bindKeyEntries(this);
        Bind(wxEVT_MENU, [](wxCommandEvent& event) { menuChosenOnFrame(MENU_FRAME_CONSOLE, event.GetId()); },
             MENU_FIRST_ID, MENU_LAST_ID);
        Bind(wxEVT_MENU, [](wxCommandEvent&) { saveFramePlacements(); }, MENU_CONSOLE_PREFERENCES_ID);
    }
    ~ConsoleFrame() override;
    TextWindow* text() { return m_text; }
    void layoutContent() override;

private:
    TextWindow* m_text;
};
ConsoleFrame* s_console = nullptr;
ConsoleFrame::~ConsoleFrame() {
    if (s_console == this) s_console = nullptr;
}

void ConsoleFrame::layoutContent() {
    wxSize size = GetClientSize();
    SizerFit fit;
    if (layoutConsoleArea(size.x, size.y, fit))
        m_text->applyCells(fit.cellWidth, fit.cellHeight);
    else if (TextGrid* grid = m_text->grid())
        m_text->applyCells(size.x / grid->columns(), size.y / grid->rows());
}

// A window's frame of its own: its top area holds a cell grid in which the
// window's screen window and controls lie.
class AlternateTermFrame final : public LaidOutFrame {
public:
    AlternateTermFrame(AlternateFrame& model, const AlternateFrameSetup& setup)
        : LaidOutFrame(nullptr, wxID_ANY, toWx(setup.title), wxPoint(setup.x, setup.y), wxDefaultSize,
                       wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, "AlternateTerm"),
          m_model(&model), m_settingsName(setup.settingsName) {
        m_topArea = new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxDefaultSize, wxCLIP_CHILDREN | wxWANTS_CHARS,
                                 "AlternateTerm TopArea");
        m_grid = new GridWindow(m_topArea);
        bindKeyEntries(this);
        bindKeyEntries(m_topArea);
        SetClientSize(std::max(setup.width, 1), std::max(setup.height, 1));
        if (setup.centred) Centre();
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            layoutContent();
            event.Skip();
        });
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) { closeTerminalFrame(event); });
        Bind(wxEVT_MENU, [this](wxCommandEvent& event) { menuChosen(m_model->menus, event.GetId()); }, MENU_FIRST_ID,
             MENU_LAST_ID);
        Bind(wxEVT_MENU, [](wxCommandEvent&) { saveFramePlacements(); }, MENU_PREFERENCES_ID);
    }
    int32_t window() const { return m_model->window; }
    const AlternateFrame* model() const { return m_model; }
    wxWindow* host() const { return m_grid->fixed(); }
    const std::string& settingsName() const { return m_settingsName; }

    void layoutContent() override {
        wxSize size = GetClientSize();
        m_topArea->SetSize(0, 0, size.x, size.y);
        m_grid->measureMargins(*m_model->sizer);
        SizerFit fit;
        if (!layoutAlternateFrame(*m_model, size.x, size.y, fit)) return;
        PixelRect area{0, 0, size.x, size.y};
        wxColour background = s_frame ? colourOf(s_frame->text()->raster().backgroundOf(normalAttribute())) : *wxBLACK;
        m_topArea->SetBackgroundColour(background);
        m_grid->apply(area, fit, background);
    }

private:
    AlternateFrame* m_model;
    std::string m_settingsName;
    wxWindow* m_topArea;
    GridWindow* m_grid;
};
std::vector<AlternateTermFrame*> s_alternates;

AlternateTermFrame* alternateOf(const AlternateFrame& model) {
    for (AlternateTermFrame* frame : s_alternates)
        if (frame->model() == &model) return frame;
    return nullptr;
}

void noteKeyFrame(const wxWindow* window) {
    wxWindow* top = wxGetTopLevelParent(const_cast<wxWindow*>(window));
    if (s_console && top == s_console) return setKeyboardMenuFrame(MENU_FRAME_CONSOLE);
    for (AlternateTermFrame* frame : s_alternates)
        if (top == frame) return setKeyboardMenuFrame(MENU_FRAME_ALTERNATE, frame->window());
    setKeyboardMenuFrame(MENU_FRAME_MAIN);
}

// The text window that shows the current chain's grid: the console's in a
// graphical chain, else the main frame's.
TextWindow* activeText() {
    if (s_frame && s_frame->graphical()) return s_console ? s_console->text() : nullptr;
    return s_frame ? s_frame->text() : nullptr;
}

// The eight fields' minimum and maximum widths (field 1 takes the rest).
void LaidOutFrame::layoutStatus() {
    wxStatusBar* bar = GetStatusBar();
    if (!bar) return;
    if (bar->GetFieldsCount() != 8) return placeStatusFields();
    constexpr int minimum[8] = {70, 10, 50, 80, 80, 20, 90, 50};
    constexpr int maximum[8] = {75, 0, 60, 90, 100, 30, 100, 60};
    int left = std::max(bar->GetSize().x - 14, 0);
    int widths[8] = {};
    for (int i = 0; i < 8; ++i) {
        widths[i] = std::min(minimum[i], left);
        left -= widths[i];
    }
    for (int i = 0; i < 8; ++i) {
        if (i == 1) continue;
        int more = std::min(maximum[i] - widths[i], left);
        widths[i] += more;
        left -= more;
    }
    widths[1] += left;
    bar->SetStatusWidths(8, widths);
    placeStatusFields();
}

void LaidOutFrame::placeStatusFields() {
    wxStatusBar* bar = GetStatusBar();
    if (!bar) return;
    for (size_t i = 0; i < m_fields.size() && int(i) < bar->GetFieldsCount(); ++i) {
        wxRect r;
        if (bar->GetFieldRect(int(i), r)) m_fields[i]->SetSize(r.Deflate(1));
    }
}

void LaidOutFrame::setStatus(const StatusLineView& view, const CellRaster& raster) {
    if (view.mode == STATUS_MODE_NONE) {
        if (GetStatusBar()) {
            wxStatusBar* bar = GetStatusBar();
            SetStatusBar(nullptr);
            bar->Destroy();
            m_fields.clear();
        }
        m_statusMode = view.mode;
        layoutContent();
        return;
    }
    int fields = view.mode == STATUS_MODE_FIELDS ? 8 : 1;
    if (!GetStatusBar()) {
        CreateStatusBar(fields, wxSTB_SIZEGRIP);
        // The fields follow the bar's own size, which changes after the frame's.
        GetStatusBar()->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            layoutStatus();
            event.Skip();
        });
    }
    wxStatusBar* bar = GetStatusBar();
    if (bar->GetFieldsCount() != fields) bar->SetFieldsCount(fields);
    if (int(m_fields.size()) != fields) {
        for (StatusField* f : m_fields) f->Destroy();
        m_fields.clear();
        for (int i = 0; i < fields; ++i) m_fields.push_back(new StatusField(bar));
        m_statusMode = -1;
    }
    if (m_statusMode != view.mode) {
        m_statusMode = view.mode;
        layoutStatus();
        layoutContent();
    }
    // Each field in its attribute's colours; the bar itself in those of
    // field 1 (eight fields) or of the message field.
    auto colour = [](uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); };
    // An attribute whose colours are equal (none given) would hide the
    // text: the bar's own colours show it then.
    auto colours = [&](const ScreenAttribute& a, wxColour* foreground, wxColour* background) {
        uint32_t fg = raster.foregroundOf(a), bg = raster.backgroundOf(a);
        *foreground = fg == bg ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT) : colour(fg);
        *background = fg == bg ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE) : colour(bg);
    };
    wxColour foreground, background;
    for (int i = 0; i < fields; ++i) {
        int field = fields == 8 ? i : 9;
        colours(view.attributes[field], &foreground, &background);
        m_fields[size_t(i)]->show(toWx(view.texts[field]), foreground, background);
    }
    wxColour barColour;
    colours(view.attributes[fields == 8 ? 1 : 9], &foreground, &barColour);
    if (bar->GetBackgroundColour() != barColour) {
        bar->SetBackgroundColour(barColour);
        bar->Refresh();
    }
}

// ---- dialogs --------------------------------------------------------------------------------

// A message box whose buttons also answer to their first letter.
class MessageBox final : public wxDialog {
public:
    MessageBox(wxWindow* parent, const wxString& text, const wxString& caption, int buttons, int icon, bool defaultNo)
        : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
        auto* top = new wxBoxSizer(wxHORIZONTAL);
        wxArtID art = icon == MSGBOX_ICON_ERROR         ? wxART_ERROR
                      : icon == MSGBOX_ICON_EXCLAMATION ? wxART_WARNING
                      : icon == MSGBOX_ICON_QUESTION    ? wxART_QUESTION
                                                        : wxART_INFORMATION;
        top->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX)), 0, wxALL, 10);
        top->Add(new wxStaticText(this, wxID_ANY, text), 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto add = [&](int result, const char* label) {
            auto* button = new wxButton(this, wxID_HIGHEST + result, label);
            button->Bind(wxEVT_BUTTON, [this, result](wxCommandEvent&) { EndModal(result); });
            row->Add(button, 0, wxALL, 5);
            m_buttons.push_back({result, button});
        };
        if (buttons == MSGBOX_OK || buttons == MSGBOX_OK_CANCEL) add(1, "&OK");
        if (buttons == MSGBOX_YES_NO || buttons == MSGBOX_YES_NO_CANCEL) add(2, "&Yes"), add(3, "&No");
        if (buttons == MSGBOX_OK_CANCEL || buttons == MSGBOX_YES_NO_CANCEL) add(4, "&Cancel");
        int chosen = defaultNo ? 3 : m_buttons.front().first;
        for (auto& [result, button] : m_buttons)
            if (result == chosen) {
                button->SetDefault();
                button->SetFocus();
            }
        auto* all = new wxBoxSizer(wxVERTICAL);
        all->Add(top, 1, wxEXPAND);
        all->Add(row, 0, wxALIGN_CENTER | wxALL, 5);
        SetSizerAndFit(all);
        CentreOnParent();
        Bind(wxEVT_CHAR_HOOK, [this, chosen](wxKeyEvent& event) {
            int key = event.GetKeyCode();
            if (key == WXK_ESCAPE) {
                for (int escape : {4, 3, 1})
                    if (has(escape)) return EndModal(escape);
            }
            if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) return EndModal(chosen);
            int letter = key < 128 ? std::toupper(key) : 0;
            int result = letter == 'O' ? 1 : letter == 'Y' ? 2 : letter == 'N' ? 3 : letter == 'C' ? 4 : 0;
            if (result && has(result)) return EndModal(result);
            event.Skip();
        });
    }

private:
    bool has(int result) const {
        return std::any_of(m_buttons.begin(), m_buttons.end(), [&](auto& b) { return b.first == result; });
    }
    std::vector<std::pair<int, wxButton*>> m_buttons;
};

// A dump lists the screen as it will be painted: windows whose new sizes
// the toolkit has queued but not given out yet (a tab container just made
// has no tab strip until then) are laid out first. GTK is in the process
// already (the toolkit's), so its call is looked up there.
void settlePendingLayout() {
    static void (*checkResize)(void* container) = nullptr;
    static const bool found = lookUpGtkCall(checkResize, "gtk_container_check_resize");
    if (!found) return;
    for (wxWindow* top : wxTopLevelWindows)
        if (top->IsShown() && top->GetHandle()) checkResize(top->GetHandle());
}

// Runs a dialog modally; test builds serve their requests (screen dumps)
// while it waits.
int runModal(wxDialog& dialog) {
#ifdef LM_TEST_HOOKS
    wxTimer requests;
    requests.Bind(wxEVT_TIMER, [](wxTimerEvent&) { serveTestRequests(); });
    requests.Start(50);
#endif
    return dialog.ShowModal();
}

// ---- the port ---------------------------------------------------------------------------------

class WxTerminalPort final : public TerminalPort {
public:
    void showTerminal(TextGrid* grid, const TerminalFrameSetup& setup) override {
        if (!toolkitRunning()) return;
        if (!s_frame) {
            WindowPlacement placement;
            int cellWidth = setup.cellWidth > 0 ? setup.cellWidth : DEFAULT_CELL_WIDTH;
            int cellHeight = setup.cellHeight > 0 ? setup.cellHeight : DEFAULT_CELL_HEIGHT;
            placement.width = cellWidth * (setup.graphical ? setup.gridColumns : setup.columns);
            placement.height = cellHeight * (setup.graphical ? setup.gridRows : setup.rows);
            if (!(setup.placementFlags & 0x80)) windowPlacementSetting(true, PLACEMENT_GROUP, placement, nullptr);
            wxString title = toWx(setup.title.empty() ? std::string(getApplicationName()) : setup.title);
            s_frame = new TerminalFrame(title, wxPoint(placement.x, placement.y), wxSize(placement.width, placement.height));
            s_frame->text()->setFace(toWx(toolkitFaceName(setup.fontName)));
            if (placement.maximised || (setup.placementFlags & 0x20)) s_frame->Maximize();
            s_frame->Show();
            s_frame->Raise();
            s_frame->text()->SetFocus();
        } else if (!setup.title.empty()) {
            s_frame->SetTitle(toWx(setup.title));
        }
        if (setup.graphical && !s_console) {
            // The console starts hidden; the terminal kind shows it.
            WindowPlacement placement;
            placement.width = DEFAULT_CELL_WIDTH * setup.columns;
            placement.height = DEFAULT_CELL_HEIGHT * setup.rows;
            windowPlacementSetting(true, CONSOLE_PLACEMENT_GROUP, placement, nullptr);
            s_console = new ConsoleFrame(wxPoint(placement.x, placement.y), wxSize(placement.width, placement.height));
            s_console->text()->setFace(toWx(toolkitFaceName(setup.fontName)));
        }
        if (setup.graphical) {
            s_frame->text()->setGrid(nullptr);
            s_frame->setGraphical(true);
            s_console->text()->setGrid(grid);
        } else {
            if (s_console) s_console->text()->setGrid(nullptr);
            s_frame->setGraphical(false);
            s_frame->text()->setGrid(grid);
        }
        s_frame->layoutContent();
        setBeforeDumpHook([] {
            settlePendingLayout();
            if (s_port) s_port->flush(true);
        });
        signalTestEvent("terminal shown");
    }
    void forgetGrid(TextGrid* grid) override {
        if (s_frame && s_frame->text()->grid() == grid) s_frame->text()->setGrid(nullptr);
        if (s_console && s_console->text()->grid() == grid) s_console->text()->setGrid(nullptr);
    }
    void flush(bool force) override {
        if (TextWindow* text = activeText()) text->flush(force);
    }
    // The text window's pixels as the last composition left them (what the
    // screen shows, also while the frame is covered).
    std::shared_ptr<ImageType> terminalPicture() override {
        TextWindow* text = activeText();
        if (!text || !text->grid()) return nullptr;
        text->flush(true);
        const CellRaster& raster = text->raster();
        const int w = raster.width(), h = raster.height();
        if (w <= 0 || h <= 0) return nullptr;
        auto picture = std::make_shared<WxImageType>();
        picture->image.Create(w, h, false);
        unsigned char* rgb = picture->image.GetData();
        const uint32_t* pixels = raster.pixels();
        for (int i = 0; i < w * h; ++i) {
            rgb[3 * i] = static_cast<unsigned char>(pixels[i] >> 16);
            rgb[3 * i + 1] = static_cast<unsigned char>(pixels[i] >> 8);
            rgb[3 * i + 2] = static_cast<unsigned char>(pixels[i]);
        }
        picture->width = w;
        picture->height = h;
        return picture;
    }
    void setTitle(const std::string& title) override {
        if (s_frame) s_frame->SetTitle(toWx(title));
    }
    void freeze(bool frozen) override {
        if (s_frame) s_frame->freeze(frozen);
    }
    void beep() override { wxBell(); }
    void raiseFrame() override {
        if (s_frame && !isUnattended()) {
            s_frame->Show();
            s_frame->Raise();
        }
    }
    void hideFrame() override {
        if (s_frame) s_frame->Hide();
    }
    void startWaitTimer(int milliseconds) override { startDllTimer(milliseconds); }
    void stopWaitTimer() override { stopDllTimer(); }
    void showWaitBox() override { showDllTaskBox(); }
    void destroyWaitBox() override { destroyDllTaskBox(); }
    void updateStatusLine(const StatusLineView& view) override {
        if (s_frame) s_frame->setStatus(view, s_frame->text()->raster());
        // The console's status line always shows the eight fields.
        if (s_console) {
            StatusLineView fields = view;
            fields.mode = STATUS_MODE_FIELDS;
            s_console->setStatus(fields, s_console->text()->raster());
        }
    }
    void showConsole(bool shown) override {
        if (!s_console) return;
        s_console->Show(shown);
        if (shown) {
            s_console->Raise();
            s_console->text()->SetFocus();
        }
        signalTestEvent(shown ? "console shown" : "console hidden");
    }
    void openAlternateFrame(const AlternateFrame& model, const AlternateFrameSetup& setup) override {
        if (!toolkitRunning()) return;
        AlternateFrameSetup placed = setup;
        if (!setup.settingsName.empty()) {
            // The placement saved when a window of that name last closed.
            WindowPlacement saved;
            saved.x = setup.x, saved.y = setup.y, saved.width = setup.width, saved.height = setup.height;
            if (windowPlacementSetting(true, savedSizesGroup(setup.settingsName.c_str(), false, 0).c_str(), saved, nullptr) == 0 &&
                saved.width > 0 && saved.height > 0) {
                placed.x = saved.x, placed.y = saved.y, placed.width = saved.width, placed.height = saved.height;
                placed.centred = false;
            }
        }
        auto* frame = new AlternateTermFrame(const_cast<AlternateFrame&>(model), placed);
        s_alternates.push_back(frame);
        frame->Show();
        frame->Raise();
        frame->layoutContent();
        signalTestEvent("alternate frame shown %d", int(model.window));
    }
    void showAlternateFrame(const AlternateFrame& model, bool shown) override {
        if (AlternateTermFrame* frame = alternateOf(model)) frame->Show(shown);
    }
    void closeAlternateFrame(const AlternateFrame& model) override {
        AlternateTermFrame* frame = alternateOf(model);
        if (!frame) return;
        std::erase(s_alternates, frame);
        if (!frame->settingsName().empty() && !frame->IsIconized()) {
            WindowPlacement placement;
            wxRect rect = frame->GetScreenRect();
            wxSize client = frame->GetClientSize();
            placement.x = rect.x, placement.y = rect.y, placement.width = client.x, placement.height = client.y;
            placement.maximised = frame->IsMaximized();
            windowPlacementSetting(false, savedSizesGroup(frame->settingsName().c_str(), false, 0).c_str(), placement,
                                   nullptr);
        }
        frame->Destroy();
        signalTestEvent("alternate frame closed %d", int(model.window));
    }
    void showTabContainer(const TabContainer& model) override {
        if (toolkitRunning()) showTabView(model);
    }
    void closeTabContainer(const TabContainer& model) override { closeTabView(model); }
    bool tabRect(const TabContainer& model, int index, int& x, int& y, int& width, int& height, int& screenX,
                 int& screenY) override {
        TabView* view = tabViewOf(model);
        if (!view || index < 0 || size_t(index) >= view->windows.size() || !view->notebook->IsShownOnScreen()) return false;
        auto it = std::find(view->windows.begin(), view->windows.end(), model.pages[size_t(index)].window);
        if (it == view->windows.end()) return false;
        const int page = int(it - view->windows.begin());
        // The tab strip lies above the pages: the tab is found by hit-testing along it.
        const int strip = view->pages.empty() ? 0 : view->pages[0]->GetPosition().y;
        const int probe = std::max(strip / 2, 1);
        int first = -1, last = -1;
        for (int px = 0; px < view->notebook->GetSize().x; ++px)
            if (view->notebook->HitTest(wxPoint(px, probe)) == page) {
                if (first < 0) first = px;
                last = px;
            }
        if (first < 0) return false;
        const wxPoint screen = view->notebook->GetScreenPosition();
        wxPoint at = screen;
        if (wxWindow* top = wxGetTopLevelParent(view->notebook)) at -= top->ClientToScreen(wxPoint(0, 0));
        // Pixels on the grid host: the notebook's place there plus the tab's.
        x = at.x + first, y = at.y, width = last - first + 1, height = std::max(strip, 1);
        screenX = screen.x + first, screenY = screen.y;
        return true;
    }
    void showButtonRow(const ButtonRow& row) override {
        if (!s_frame) return;
        s_frame->buttons()->rebuild(row, s_frame->text()->raster());
        s_frame->layoutContent();
    }
    int pixelsPerInch() override {
        if (!toolkitRunning()) return 96;
        int ppi = wxGetDisplayPPI().y;
        return ppi > 0 ? ppi : 96;
    }
    void saveFontSizePosition() override {
        if (!s_frame || s_frame->IsIconized()) return;
        WindowPlacement placement;
        wxRect rect = s_frame->GetScreenRect();
        wxSize client = s_frame->GetClientSize();
        placement.x = rect.x + (s_frame->IsMaximized() ? 14 : 0);
        placement.y = rect.y + (s_frame->IsMaximized() ? 14 : 0);
        placement.width = client.x;
        placement.height = client.y;
        placement.maximised = s_frame->IsMaximized();
        windowPlacementSetting(false, PLACEMENT_GROUP, placement, nullptr);
        if (s_console && !s_console->IsIconized()) {
            WindowPlacement console;
            wxRect rect = s_console->GetScreenRect();
            wxSize client = s_console->GetClientSize();
            console.x = rect.x + (s_console->IsMaximized() ? 14 : 0);
            console.y = rect.y + (s_console->IsMaximized() ? 14 : 0);
            console.width = client.x;
            console.height = client.y;
            console.maximised = s_console->IsMaximized();
            windowPlacementSetting(false, CONSOLE_PLACEMENT_GROUP, console, nullptr);
        }
    }
    void cellSize(int& width, int& height) override {
        width = height = 0;
        TextWindow* text = activeText();
        if (!text) return;
        width = text->raster().cellWidth();
        height = text->raster().cellHeight();
    }
    bool frameRect(bool client, int& x, int& y, int& width, int& height) override {
        return topLevelRect(s_frame, client, x, y, width, height);
    }
    bool alternateFrameRect(const AlternateFrame& model, bool client, int& x, int& y, int& width,
                            int& height) override {
        return topLevelRect(alternateOf(model), client, x, y, width, height);
    }
    static bool topLevelRect(wxTopLevelWindow* frame, bool client, int& x, int& y, int& width, int& height) {
        x = y = width = height = 0;
        if (!frame) return false;
        wxRect rect = frame->GetScreenRect();
        wxSize size = client ? frame->GetClientSize() : rect.GetSize();
        x = rect.x, y = rect.y, width = size.x, height = size.y;
        return true;
    }

    int messageBox(const std::string& text, const std::string& caption, int buttons, int icon, bool defaultNo) override {
        if (!toolkitRunning()) return 1;
        flush(true);
        wxWindow* focus = wxWindow::FindFocus();
        wxWindow* parent = focus ? wxGetTopLevelParent(focus) : s_frame;
        MessageBox box(parent, toWx(text), toWx(caption), buttons, icon, defaultNo);
        signalTestEvent("dialog shown %s", caption.c_str());
        int result = runModal(box);
        signalTestEvent("dialog closed %s %d", caption.c_str(), result);
        if (focus) focus->SetFocus();
        return result;
    }
    int abortRetryIgnore(const std::string& text, const std::string& caption) override {
        if (!toolkitRunning()) return 1;
        flush(true);
        wxDialog dialog(s_frame, wxID_ANY, toWx(caption));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* message = new wxStaticText(&dialog, wxID_ANY, toWx(text));
        message->Wrap(480);
        sizer->Add(message, 0, wxALL, 12);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        const char* const labels[] = {"Abort", "Retry", "Ignore"};
        for (int i = 0; i < 3; ++i) {
            auto* button = new wxButton(&dialog, wxID_HIGHEST + 1 + i, labels[i]);
            button->Bind(wxEVT_BUTTON, [&dialog, i](wxCommandEvent&) { dialog.EndModal(i + 1); });
            if (i == 0) button->SetDefault(), button->SetFocus();
            buttons->Add(button, 0, wxALL, 6);
        }
        sizer->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 6);
        dialog.SetSizerAndFit(sizer);
        dialog.CentreOnParent();
        dialog.SetEscapeId(wxID_NONE);
        signalTestEvent("dialog shown %s", caption.c_str());
        int result = runModal(dialog);
        signalTestEvent("dialog closed %s %d", caption.c_str(), result);
        return result >= 1 && result <= 3 ? result : 1;
    }
    int selectChoice(const std::string& caption, const std::vector<std::string>& entries, int initial) override {
        if (!toolkitRunning()) return initial;
        flush(true);
        wxDialog dialog(s_frame, wxID_ANY, "SelectChoice");
        wxArrayString items;
        for (const std::string& entry : entries) items.Add(toWx(entry));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(&dialog, wxID_ANY, toWx(caption)), 0, wxALL, 10);
        auto* list = new wxListBox(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, items);
        if (initial >= 0 && initial < int(entries.size())) list->SetSelection(initial);
        sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
        sizer->Add(new wxButton(&dialog, wxID_OK, "OK"), 0, wxALIGN_CENTER | wxALL, 10);
        dialog.SetSizerAndFit(sizer);
        dialog.CentreOnParent();
        signalTestEvent("dialog shown SelectChoice");
        int chosen = runModal(dialog) == wxID_OK ? list->GetSelection() : initial;
        return chosen == wxNOT_FOUND ? initial : chosen;
    }
    void setIcon(const ImageType& picture) override {
        auto* image = dynamic_cast<const WxImageType*>(&picture);
        if (!s_frame || !image || !image->image.IsOk()) return;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image->image));
        s_frame->SetIcon(icon);
        signalTestEvent("icon set %dx%d", picture.width, picture.height);
    }

    bool fontInstalled(const std::string& name) override {
        for (const wxString& face : wxFontEnumerator::GetFacenames())
            if (face.CmpNoCase(toWx(name)) == 0) return true;
        return false;
    }
    std::vector<std::string> fontNames(bool fixedPitchOnly) override {
        std::vector<std::string> names;
        for (const wxString& face : wxFontEnumerator::GetFacenames(wxFONTENCODING_SYSTEM, fixedPitchOnly))
            names.push_back(fromWx(face));
        return names;
    }
    void setTerminalFont(const std::string& face, bool threeD) override {
        if (threeD) return;
        if (s_frame) s_frame->text()->setFace(toWx(face));
        if (s_console) s_console->text()->setFace(toWx(face));
    }
};

// The program's menus on the main terminal frame: the bar is built again
// from the model whenever it changes; without program menus the frame has
// no bar.
// The session number the runtime gave with the terminal's set-up.
int sessionNumber() { return g_client.fieldsConfig.values[14]; }

void saveFramePlacements() {
    if (s_port) s_port->saveFontSizePosition();
}

class WxMenuPort final : public MenuPort {
public:
    void showMenus(const MenuFrame& model) override {
        LaidOutFrame* frame = static_cast<LaidOutFrame*>(s_frame);
        if (model.frame == MENU_FRAME_CONSOLE) frame = s_console;
        if (model.frame == MENU_FRAME_ALTERNATE) {
            frame = nullptr;
            for (AlternateTermFrame* alternate : s_alternates)
                if (&alternate->model()->menus == &model) frame = alternate;
        }
        if (!frame) return;
        wxMenuBar* old = frame->GetMenuBar();
        if (model.state == 1 && frame != s_frame) {
            // The console and frames of their own show the default bar;
            // its one entry saves the frames' font, size and position.
            if (old && old->GetMenuCount() == 1 && old->FindMenu("&Preferences") == 0) return;
            auto* preferences = new wxMenu;
            int id = frame == s_console ? MENU_CONSOLE_PREFERENCES_ID : MENU_PREFERENCES_ID;
            preferences->Append(id, wxString::Format("&Save Font, Size, Pos (%d)", sessionNumber()),
                                "Save Font, Size, Position");
            preferences->AppendSeparator();
            auto* bar = new wxMenuBar;
            bar->Append(preferences, "&Preferences");
            frame->SetMenuBar(bar);
            delete old;
            frame->layoutContent();
            return;
        }
        if (model.state != 3) {
            if (old) {
                frame->SetMenuBar(nullptr);
                delete old;
                frame->layoutContent();
            }
            return;
        }
        const auto& entries = model.entries;
        std::vector<wxMenu*> menus(entries.size(), nullptr);
        // Children first (deepest level up), so that each submenu is complete when attached.
        for (int level = 9; level >= 0; --level) {
            for (size_t i = 0; i < entries.size(); ++i) {
                const MenuMaintainer* e = entries[i].get();
                if (!e || e->level != level) continue;
                if (level == 0 && !menus[i]) menus[i] = new wxMenu;
                if (level == 0) continue;
                size_t parent = size_t(e->parent);
                if (e->parent < 0 || parent >= entries.size()) continue;
                if (!menus[parent]) menus[parent] = new wxMenu;
                wxMenu* into = menus[parent];
                if (e->separator) {
                    into->AppendSeparator();
                    continue;
                }
                wxItemKind kind = e->grouped ? wxITEM_RADIO : e->checkable ? wxITEM_CHECK : wxITEM_NORMAL;
                wxMenuItem* item = new wxMenuItem(into, e->id, toWx(e->text), wxEmptyString, kind, menus[i]);
                into->Append(item);
                if (e->checkable) item->Check(e->checked);
                item->Enable(!e->isProtected);
            }
        }
        wxMenuBar* bar = new wxMenuBar;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] && entries[i]->level == 0) bar->Append(menus[i], toWx(entries[i]->text));
        frame->SetMenuBar(bar);
        delete old;
        frame->layoutContent();
        signalTestEvent(frame == s_frame     ? "menus shown %d"
                        : frame == s_console ? "console menus shown %d"
                                             : "frame menus shown %d",
                        int(bar->GetMenuCount()));
    }
};

}  // namespace

void (*g_cellSizeChanged)() = nullptr;

wxWindow* terminalTextWindow() { return s_frame ? s_frame->text() : nullptr; }

const CellRaster* terminalRaster() { return s_frame ? &s_frame->text()->raster() : nullptr; }

void bindTerminalKeyEntries(wxWindow* window) {
    // A key the keyboard does not take may still become a character; a
    // character never reaches the control itself (the field editor owns
    // the text and shows it in the control).
    window->Bind(wxEVT_KEY_DOWN, [](wxKeyEvent& event) {
        if (!handleKeyDown(keyRecord(event, false), nullptr)) event.Skip();
    });
    window->Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
        noteKeyEvent(event);
        handleChar(keyRecord(event, true), nullptr);
    });
    window->Bind(wxEVT_KEY_UP, [](wxKeyEvent& event) {
        if (!handleKeyUp(keyRecord(event, false), nullptr)) event.Skip();
    });
    window->Bind(wxEVT_MOUSEWHEEL, [](wxMouseEvent& event) {
        if (!handleMouseWheel(event.GetWheelRotation())) event.Skip();
    });
}

bool terminalKeyDown(const wxKeyEvent& event) { return handleKeyDown(keyRecord(event, false), nullptr); }

wxWindow* gridHost(int32_t window) {
    if (!s_frame || !s_frame->graphical()) return nullptr;
    window = gridHostWindow(window);
    if (wxWindow* page = tabPageHost(window)) return page;
    if (const AlternateFrame* own = findAlternateFrame(window))
        if (AlternateTermFrame* frame = alternateOf(*own)) return frame->host();
    return s_frame->gridHost();
}

TerminalPort* createWxTerminalPort() {
    static WxTerminalPort port;
    static WxMenuPort menus;
    s_port = &port;
    g_menuPort = &menus;
    return &port;
}

}  // namespace lmclient::wx
