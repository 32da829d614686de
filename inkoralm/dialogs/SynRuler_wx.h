// The column ruler above an editing control: a scale of the visible
// columns, the caret column marked and, optionally, the columns the
// selection covers coloured.
#pragma once

#include "kw/kwColors.h"

#include <wx/colour.h>
#include <wx/window.h>

class wxDC;
class wxStyledTextCtrl;

namespace inkora {

enum TColorStyle { csDefault, csGradientRaised, csGradientLowered };

class TSynEditRuler : public wxWindow {
public:
    explicit TSynEditRuler(wxWindow* parent);
    ~TSynEditRuler() override;

    wxStyledTextCtrl* SynEdit() const { return m_editor; }
    void SetSynEdit(wxStyledTextCtrl* editor);
    void SetColor(const wxColour& color);
    void SetSelectColor(const wxColour& color);
    void SetColorStyle(TColorStyle style);
    void SetShowSelection(bool show);
    bool ShowSelection() const { return m_showSelection; }
    // The editor's caret, scroll position or selection may have changed:
    // repaints when one of them did.
    void EditorStatusChanged();
    // Paints the ruler as it shows now (the paint handler, and tests).
    void PaintTo(wxDC& dc, const wxSize& size);

private:
    struct TViewState {
        int CaretColumn = 0, LeftColumn = 0, SelectionStart = 0, SelectionEnd = 0, SelectionMode = 0;
        bool operator==(const TViewState&) const = default;
    };
    TViewState CurrentState() const;
    void Fill(wxDC& dc, const wxColour& color, const wxRect& rect) const;
    void OnPaint(wxPaintEvent& event);
    void OnEditorDestroy(wxWindowDestroyEvent& event);

    wxStyledTextCtrl* m_editor = nullptr;
    wxColour m_color, m_selectColor;
    TColorStyle m_colorStyle = csDefault;
    bool m_showSelection = false;
    TViewState m_painted;
};

}  // namespace inkora
