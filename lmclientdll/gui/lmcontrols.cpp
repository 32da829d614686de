// The field controls over the toolkit (lmcontrols.h). Each ScreenControl
// gets one toolkit window; the window's keys go to the client's keyboard
// (the field editor owns the text and shows it here), so a control never
// edits by itself.
#include "lmcontrols.h"

#include "initwx.h"
#include "screencontrol.h"
#include "textcodec.h"
#include "textpaint.h"
#include "winterm.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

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

// The pixel rectangle of a control's cells on the text window.
wxRect cellRect(const ScreenControl& c) {
    const CellRaster* raster = terminalRaster();
    int w = raster ? raster->cellWidth() : 8, h = raster ? raster->cellHeight() : 16;
    return wxRect(c.column * w, c.row * h, c.width * w, c.height * h);
}

class WxControlPort final : public ControlPort {
public:
    void create(ScreenControl& c) override {
        wxWindow* parent = terminalTextWindow();
        if (!parent || !toolkitRunning()) return;
        wxRect rect = cellRect(c);
        wxWindow* window = nullptr;
        switch (c.controlType) {
        case LMCT_LABEL:
            window = new wxStaticText(parent, wxID_ANY, wxEmptyString, rect.GetPosition(), rect.GetSize(),
                                      wxST_NO_AUTORESIZE);
            break;
        case LMCT_BUTTON:
            window = new wxButton(parent, wxID_ANY, wxEmptyString, rect.GetPosition(), rect.GetSize());
            break;
        case LMCT_CHECKBOX:
            window = new wxCheckBox(parent, wxID_ANY, wxEmptyString, rect.GetPosition(), rect.GetSize(),
                                    wxWANTS_CHARS);
            window->Bind(wxEVT_CHECKBOX, [control = &c](wxCommandEvent& event) {
                if (ScreenControl* live = liveControl(control)) controlClicked(live, event.IsChecked());
            });
            break;
        default: {
            long style = wxTE_PROCESS_TAB | wxTE_PROCESS_ENTER | wxWANTS_CHARS | wxBORDER_SIMPLE;
            if (c.controlType == LMCT_TEXT_DISPLAY) style |= wxTE_READONLY;
            window = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, rect.GetPosition(), rect.GetSize(), style);
            // A click makes the field current through the keyboard; the
            // toolkit does not move the caret by itself.
            window->Bind(wxEVT_LEFT_DOWN, [control = &c](wxMouseEvent&) {
                if (ScreenControl* live = liveControl(control)) controlClicked(live, false);
            });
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
            wxColour foreground = toColour(raster->foregroundOf(c.attribute));
            wxColour background = toColour(raster->backgroundOf(c.attribute));
            if (window->GetForegroundColour() != foreground) window->SetForegroundColour(foreground);
            if (window->GetBackgroundColour() != background) window->SetBackgroundColour(background);
        }
        wxString text = toWx(c.text);
        if (auto* edit = dynamic_cast<wxTextCtrl*>(window)) {
            long style = edit->GetWindowStyleFlag();
            if (bool(style & wxTE_RIGHT) != c.rightAligned)
                edit->SetWindowStyleFlag(c.rightAligned ? style | wxTE_RIGHT : style & ~long(wxTE_RIGHT));
            if (edit->GetValue() != text) edit->ChangeValue(text);
            if (c.inInput) edit->SetInsertionPoint(std::clamp<long>(c.cursor, 0, long(text.length())));
        } else if (auto* label = dynamic_cast<wxStaticText*>(window)) {
            if (label->GetLabel() != text) label->SetLabel(text);
        } else if (auto* check = dynamic_cast<wxCheckBox*>(window)) {
            check->SetValue(dataChecked(c.text));
            check->SetLabel(literalCaption(checkCaption(c.text)));
        } else {
            window->SetLabel(text);
        }
        if (c.focused || c.inInput) {
            if (wxWindow::FindFocus() != window) window->SetFocus();
        } else if (wxWindow::FindFocus() == window) {
            if (wxWindow* parent = terminalTextWindow()) parent->SetFocus();
        }
    }

    void destroy(ScreenControl& c) override {
        auto* window = static_cast<wxWindow*>(c.native);
        c.native = nullptr;
        if (!window) return;
        if (wxWindow::FindFocus() == window) {
            if (wxWindow* parent = terminalTextWindow()) parent->SetFocus();
        }
        window->Destroy();
    }

    bool pixelRect(const ScreenControl& c, int& x, int& y, int& width, int& height) override {
        auto* window = static_cast<wxWindow*>(c.native);
        if (!window) return false;
        wxRect rect = window->GetRect();
        x = rect.x, y = rect.y, width = rect.width, height = rect.height;
        return true;
    }

    void flush() override {
        if (wxWindow* parent = terminalTextWindow()) parent->Update();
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
        if (window->GetRect() != rect) window->SetSize(rect, wxSIZE_ALLOW_MINUS_ONE);
        const wxFont& font = cellFont();
        if (font.IsOk() && window->GetFont() != font) window->SetFont(font);
    }

    // The controls' font for the current cell size (one for all controls).
    static const wxFont& cellFont() {
        static wxFont font;
        static int height = -1;
        const CellRaster* raster = terminalRaster();
        int cellHeight = raster ? raster->cellHeight() : 0;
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
