// The field controls over the toolkit (lmcontrols.h). Each ScreenControl
// gets one toolkit window, or for labels, line drawing and background
// pictures one item its host window paints; the windows' keys go to the
// client's keyboard (the field editor owns the text and shows it here), so
// a control never edits by itself.
#include "lmcontrols.h"

#include "component.h"

#include "combocontrol.h"
#include "gridcontrol.h"
#include "initwx.h"
#include "keyboard.h"
#include "lookstyles.h"
#include "paintedlayer.h"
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

// Labels, line drawing and background pictures are painted by the window
// they lie in (paintedlayer.h); the other controls are toolkit windows.
PaintedItem* paintedItem(const ScreenControl& c) {
    if (c.controlType != LMCT_LABEL && c.controlType != LMCT_LINEDRAW && c.controlType != LMCT_SCREENWINDOW)
        return nullptr;
    return static_cast<PaintedItem*>(c.native);
}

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
        // Another field: the click makes it current through the keyboard,
        // telling the character it hit; the toolkit does not move the caret
        // by itself (the field input decides whether the cursor goes there).
        long hit = -1;
        if (HitTest(event.GetPosition(), &hit) == wxTE_HT_UNKNOWN) hit = -1;
        if (ScreenControl* live = liveControl(m_control)) controlClicked(live, false, int32_t(hit));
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
        case LMCT_LABEL: {
            auto* label = new PaintedItem(parent, PaintedItem::LABEL, rect);
            // A label with a click key gives it the program when clicked; a
            // label of the request (a choice of SELECT mode) not in input
            // gives the click, which moves the input to it.
            label->clicked = [control = &c] {
                ScreenControl* live = liveControl(control);
                if (!live || (live->clickKey == 0 && (!live->active || live->inInput))) return false;
                controlClicked(live, false);
                return true;
            };
            c.native = label;
            place(c);
            return;
        }
        case LMCT_BUTTON:
            window = new wxButton(parent, wxID_ANY, wxEmptyString, rect.GetPosition(), rect.GetSize(), wxWANTS_CHARS);
            // Raised over the labels and line drawing it may stand on.
            window->Raise();
            window->Bind(wxEVT_BUTTON, [control = &c](wxCommandEvent&) {
                if (ScreenControl* live = liveControl(control)) controlClicked(live, false);
            });
            break;
        case LMCT_LINEDRAW:
            c.native = new PaintedItem(parent, PaintedItem::LINES, rect);
            place(c);
            return;
        case LMCT_SCREENWINDOW: {
            // A window's background picture, on the window's colour, below its controls.
            auto* backdrop = new PaintedItem(parent, PaintedItem::BACKDROP, rect);
            if (const CellRaster* raster = terminalRaster())
                backdrop->setBackground(toColour(raster->backgroundOf(c.attribute)));
            c.native = backdrop;
            place(c);
            return;
        }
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
        if (PaintedItem* item = paintedItem(c)) return updateItem(c, *item);
        auto* window = static_cast<wxWindow*>(c.native);
        if (!window) return;
        const CellRaster* raster = terminalRaster();
        // Check boxes and radio buttons take the colours of the cells they
        // stand on; the other controls keep the toolkit's own.
        if (raster && (c.controlType == LMCT_CHECKBOX || c.controlType == LMCT_RADIO)) {
            wxColour foreground, background;
            attributeColours(c.attribute, foreground, background);
            if (setColours(*window, foreground, background)) window->Refresh(false);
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
        if (c.controlType == LMCT_IMAGE) return;  // loadPicture shows its picture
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

    // A painted label takes the colours of the cells it stands on, its
    // text, and the hand over it when it answers clicks; a label in input
    // (SELECT mode) gives its host the keyboard focus. A line drawing
    // shows its characters over the cells' background.
    static void updateItem(const ScreenControl& c, PaintedItem& item) {
        const CellRaster* raster = terminalRaster();
        if (c.controlType == LMCT_LINEDRAW) {
            item.showLines(c.text, raster ? toColour(raster->backgroundOf(c.attribute)) : wxColour());
            return;
        }
        if (c.controlType != LMCT_LABEL) return;  // a background picture: loadPicture shows it
        if (raster) {
            wxColour foreground, background;
            attributeColours(c.attribute, foreground, background);
            item.setColours(foreground, background);
        }
        constexpr uint32_t TRANSPARENT_BACKGROUND = 0x20000;
        item.showLabel(toWx(c.text), c.rightAligned, (c.attribute.flags & TRANSPARENT_BACKGROUND) != 0);
        item.setHand(c.clickKey != 0);
        wxWindow* host = item.host();
        if (host && (c.focused || c.inInput) && wxWindow::FindFocus() != host) host->SetFocus();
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
        PaintedItem* item = paintedItem(c);
        if (item ? item->host() && scrollAreaIntoView(item->host(), item->rect())
                 : scrollControlIntoView(static_cast<wxWindow*>(c.native)))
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
        if (paintedItem(c)) return nullptr;
        auto* window = static_cast<wxWindow*>(c.native);
        return window ? static_cast<void*>(window->GetHandle()) : nullptr;
    }

    void destroy(ScreenControl& c) override {
        if (PaintedItem* item = paintedItem(c)) {
            c.native = nullptr;
            delete item;
            return;
        }
        auto* window = static_cast<wxWindow*>(c.native);
        c.native = nullptr;
        if (!window) return;
        if (wxWindow::FindFocus() == window) {
            if (wxWindow* parent = controlParent(c.window)) parent->SetFocus();
        }
        window->Destroy();
    }

    bool screenOrigin(const ScreenControl& c, int& x, int& y) override {
        wxWindow* host = nullptr;
        wxRect area;
        if (!controlArea(c, host, area)) return false;
        wxPoint at = host->ClientToScreen(area.GetPosition());
        x = at.x, y = at.y;
        return true;
    }

    bool pixelRect(const ScreenControl& c, int& x, int& y, int& width, int& height) override {
        wxWindow* host = nullptr;
        wxRect area;
        if (!controlArea(c, host, area)) return false;
        // From the client origin of the frame the control shows in.
        wxPoint at = host->ClientToScreen(area.GetPosition());
        if (wxWindow* top = wxGetTopLevelParent(host)) at -= top->ClientToScreen(wxPoint(0, 0));
        x = at.x, y = at.y, width = area.width, height = area.height;
        return true;
    }

    MultiCellModel* multiCell(ScreenControl& c) override {
        GridControl* table = tableWindow(c);
        return table ? &table->model() : nullptr;
    }

    MultiDataControl* comboItems(ScreenControl& c) override { return comboWindow(c); }

    int loadPicture(ScreenControl& c, const std::string& specification) override {
        if (c.controlType == LMCT_SCREENWINDOW) {
            PaintedItem* backdrop = paintedItem(c);
            if (!backdrop) return 0;
            PictureRef loaded;
            const int rc = lmclient::loadPicture(specification, nullptr, &loaded);
            backdrop->setPicture(rc == 0 ? loaded : PictureRef());
            return rc;
        }
        auto* picture = c.controlType == LMCT_IMAGE ? dynamic_cast<PictureControl*>(static_cast<wxWindow*>(c.native))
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
        if (PaintedItem* item = paintedItem(c)) {
            int w = 0, h = 0;
            windowCellSize(c.window, w, h);
            item->setCellSize(w, h);
            item->setRect(cellRect(c));
            if (const wxFont& font = cellFont(); font.IsOk()) item->setFont(font);
            return;
        }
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

wxWindow* controlWindow(const ScreenControl& control) {
    return paintedItem(control) ? nullptr : static_cast<wxWindow*>(control.native);
}

bool controlArea(const ScreenControl& control, wxWindow*& window, wxRect& area) {
    if (PaintedItem* item = paintedItem(control)) {
        window = item->host(), area = item->rect();
        return window != nullptr;
    }
    auto* own = static_cast<wxWindow*>(control.native);
    if (!own) return false;
    window = own->GetParent() ? own->GetParent() : own;
    area = window == own ? wxRect(own->GetSize()) : own->GetRect();
    return true;
}

wxString setControlToolTip(ScreenControl& control, const wxString& tip) {
    if (PaintedItem* item = paintedItem(control)) {
        item->setToolTip(tip);
        return item->toolTip();
    }
    auto* window = static_cast<wxWindow*>(control.native);
    if (!window) return wxString();
    window->SetToolTip(tip);
    return window->GetToolTipText();
}

ControlPort* createWxControlPort() {
    static WxControlPort port;
    g_cellSizeChanged = &WxControlPort::rescaleAll;
    return &port;
}

}  // namespace lmclient::wx
