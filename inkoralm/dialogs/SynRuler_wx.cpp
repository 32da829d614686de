#include "dialogs/SynRuler_wx.h"

#include "kw/kwColors_wx.h"
#include "shell/InkoraPaneModel.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/stc/stc.h>

#include <algorithm>

namespace inkora {

namespace {

constexpr int RULER_HEIGHT = 25;

kw::TColor ToTColor(const wxColour& colour) { return kw::RGB(colour.Red(), colour.Green(), colour.Blue()); }

// The column of a position as the display shows it (tabs expanded), 1-based.
int DisplayColumn(wxStyledTextCtrl& editor, int position) { return editor.GetColumn(position) + 1; }

}  // namespace

TSynEditRuler::TSynEditRuler(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, RULER_HEIGHT), wxFULL_REPAINT_ON_RESIZE),
      m_color(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)),
      m_selectColor(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(-1, RULER_HEIGHT));
    Bind(wxEVT_PAINT, &TSynEditRuler::OnPaint, this);
}

TSynEditRuler::~TSynEditRuler() { SetSynEdit(nullptr); }

void TSynEditRuler::SetSynEdit(wxStyledTextCtrl* editor) {
    if (m_editor == editor) return;
    if (m_editor) m_editor->Unbind(wxEVT_DESTROY, &TSynEditRuler::OnEditorDestroy, this);
    m_editor = editor;
    // The editor may go first: the ruler then forgets it.
    if (m_editor) m_editor->Bind(wxEVT_DESTROY, &TSynEditRuler::OnEditorDestroy, this);
    Refresh();
}

void TSynEditRuler::OnEditorDestroy(wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() == m_editor) m_editor = nullptr;
}

void TSynEditRuler::SetColor(const wxColour& color) {
    m_color = color;
    Refresh();
}

void TSynEditRuler::SetSelectColor(const wxColour& color) {
    if (color == m_selectColor) return;
    m_selectColor = color;
    Refresh();
}

void TSynEditRuler::SetColorStyle(TColorStyle style) {
    if (style == m_colorStyle) return;
    m_colorStyle = style;
    Refresh();
}

void TSynEditRuler::SetShowSelection(bool show) {
    if (show == m_showSelection) return;
    m_showSelection = show;
    Refresh();
}

TSynEditRuler::TViewState TSynEditRuler::CurrentState() const {
    TViewState state;
    if (m_editor == nullptr) return state;
    const int width = std::max(1, m_editor->TextWidth(wxSTC_STYLE_DEFAULT, "M"));
    state.CaretColumn = DisplayColumn(*m_editor, m_editor->GetCurrentPos());
    state.LeftColumn = m_editor->GetXOffset() / width + 1;
    state.SelectionStart = m_editor->GetSelectionStart();
    state.SelectionEnd = m_editor->GetSelectionEnd();
    state.SelectionMode = m_editor->GetSelectionMode();
    return state;
}

void TSynEditRuler::EditorStatusChanged() {
    if (m_editor == nullptr || !IsShownOnScreen()) return;
    if (CurrentState() == m_painted) return;
    Refresh(false);
}

void TSynEditRuler::Fill(wxDC& dc, const wxColour& color, const wxRect& rect) const {
    if (rect.width <= 0 || rect.height <= 0) return;
    if (m_colorStyle == csDefault) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(color));
        dc.DrawRectangle(rect);
        return;
    }
    const kw::TColor base = ToTColor(color);
    const bool raised = m_colorStyle == csGradientRaised;
    const kw::TColor outer = raised ? kw::DarkenColor(base, 10) : kw::LightenColor(base, 10);
    const kw::TColor inner = raised ? kw::LightenColor(base, 5) : kw::DarkenColor(base, 5);
    const int upper = (rect.height + 1) / 2;
    kw::PaintGradientRect(dc, outer, inner, kw::TRect{rect.x, rect.y, rect.x + rect.width, rect.y + upper},
                          kw::gfHLinear);
    kw::PaintGradientRect(dc, inner, outer,
                          kw::TRect{rect.x, rect.y + upper, rect.x + rect.width, rect.y + rect.height}, kw::gfHLinear);
}

void TSynEditRuler::PaintTo(wxDC& dc, const wxSize& size) {
    if (m_editor == nullptr) return;
    wxStyledTextCtrl& editor = *m_editor;
    m_painted = CurrentState();
    const int w = std::max(1, editor.TextWidth(wxSTC_STYLE_DEFAULT, "M"));
    int textLeft = editor.GetMarginLeft();
    for (int margin = 0; margin < 5; ++margin) textLeft += editor.GetMarginWidth(margin);
    const int left = m_painted.LeftColumn;
    const int x0 = textLeft - editor.GetXOffset() % w;
    const int n = std::max(0, (editor.GetClientSize().GetWidth() - textLeft) / w);
    const int h = size.GetHeight();

    // The background, the selected columns in their own colour.
    const bool selection = m_showSelection && m_painted.SelectionStart != m_painted.SelectionEnd;
    if (selection) {
        auto at = [&](int position) {
            const int line = editor.LineFromPosition(position);
            return TSynTokenPos{DisplayColumn(editor, position), line + 1};
        };
        const TSelectionMode mode = m_painted.SelectionMode == wxSTC_SEL_LINES       ? TSelectionMode::Line
                                    : m_painted.SelectionMode == wxSTC_SEL_RECTANGLE ? TSelectionMode::Column
                                                                                     : TSelectionMode::Normal;
        TSynTokenPos begin = at(m_painted.SelectionStart), end = at(m_painted.SelectionEnd);
        if (mode == TSelectionMode::Column) {
            begin.Char = DisplayColumn(editor, editor.GetRectangularSelectionAnchor());
            end.Char = DisplayColumn(editor, editor.GetRectangularSelectionCaret());
            if (end.Char < begin.Char) std::swap(begin.Char, end.Char);
        }
        const int maxScroll = std::max(1, editor.GetScrollWidth() / w);
        const std::vector<TColumnRange> ranges = RulerSelectionRanges(mode, begin, end, maxScroll);
        for (int i = 0; i <= n; ++i) {
            const int column = left + i;
            const bool inside = std::any_of(ranges.begin(), ranges.end(), [&](const TColumnRange& range) {
                return column >= range.From && column < range.To;
            });
            Fill(dc, inside ? m_selectColor : m_color, wxRect(x0 + i * w, 0, w, h));
        }
        // Left of the first cell (the gutter's width) stays in the plain colour.
        Fill(dc, m_color, wxRect(0, 0, std::max(0, x0), h));
        if (x0 + (n + 1) * w < size.GetWidth())
            Fill(dc, m_color, wxRect(x0 + (n + 1) * w, 0, size.GetWidth() - x0 - (n + 1) * w, h));
    } else {
        Fill(dc, m_color, wxRect(wxPoint(0, 0), size));
    }

    // The scale: a tick per column, longer ones at fives and tens, numbers at the tens.
    dc.SetPen(wxPen(GetForegroundColour()));
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    for (int c = 0; c <= n; ++c) {
        const int x = x0 + c * w;
        dc.DrawLine(x, h - 1, x, h - 1 - RulerTickHeight(c));
        if (c % 10 == 0) {
            const wxString number = wxString::Format("%d", left + c - 1);
            dc.DrawText(number, x - dc.GetTextExtent(number).GetWidth() / 2, 1);
        }
    }
    // The caret's column.
    const int caretCell = m_painted.CaretColumn - left;
    if (caretCell >= 0 && caretCell <= n) {
        dc.SetPen(wxPen(GetForegroundColour(), 2));
        const int x = x0 + caretCell * w;
        dc.DrawLine(x, h - 1, x, h - 1 - 8);
    }
}

void TSynEditRuler::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    if (m_editor == nullptr) return;
    PaintTo(dc, GetClientSize());
}

}  // namespace inkora
