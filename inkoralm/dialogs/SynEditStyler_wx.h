// TSynEditStyler: a highlighter attached to a wxStyledTextCtrl.
//
// The control asks for styles with STYLENEEDED (its lexer is the container):
// the styler scans whole lines from the first line that is not styled to the
// line the control needs, and hands the styles over in one SCI_SETSTYLINGEX
// call per request. The range at the end of every styled line is kept, so a
// request can start at any line; the control itself moves its end of styled
// text back to the first changed line on every edit, so an edit restyles
// from its line on, as far as the control shows (a quote opened at line 10
// restyles the rest of the file as the view reaches it).
//
// Attaching sets the control's styles from the highlighter's attributes
// (style 0 and every attribute take the editor's default font; an attribute
// colour of clNone is the editor's own colour) and its caret-line colour from
// ActiveLineColor; a change notified by the highlighter sets them again and
// restyles. A highlighter that goes away detaches itself first.
//
// The caret line's colour covers every style's background. Tokens painted
// with the same-identifier attribute keep their own background there: they
// also carry an indicator box of that colour drawn under the text
// (SAME_IDENTIFIER_INDICATOR), which the control paints after the line's
// background.
#pragma once

#include "dialogs/SynEditHighlighter.h"
#include "dialogs/SynEditStyles.h"

#include <wx/event.h>

#include <cstdint>
#include <string>
#include <vector>

class wxStyledTextCtrl;
class wxStyledTextEvent;

namespace inkora {

class TSynEditStyler : public wxEvtHandler {
public:
    // The control's indicator that keeps same-identifier backgrounds.
    static constexpr int SAME_IDENTIFIER_INDICATOR = 8;

    explicit TSynEditStyler(wxStyledTextCtrl* editor);
    ~TSynEditStyler() override;
    TSynEditStyler(const TSynEditStyler&) = delete;
    TSynEditStyler& operator=(const TSynEditStyler&) = delete;

    // Attaches a highlighter (null detaches: the control shows plain text).
    void SetHighlighter(TSynCustomHighlighter* highlighter);
    TSynCustomHighlighter* Highlighter() const { return m_highlighter; }
    wxStyledTextCtrl* Editor() const { return m_editor; }

    // Sets the control's styles from the attributes and the editor's default
    // style (call again after the editor's font or colours change).
    void ApplyStyles();
    // Styles whole lines from the end of the styled text through the line of position.
    void StyleTo(int position);
    // Drops every style; the control asks again for what it shows.
    void Restyle();
    // The range at the start of a line (for rescanning one line the way the
    // control sees it); the lines before it are styled first when needed.
    intptr_t GetLineRange(int line);
    // The style number of an attribute of the attached highlighter (0 for none).
    int StyleOf(const TSynHighlighterAttributes* attribute) const { return m_styleMap.StyleOf(attribute); }

private:
    void OnStyleNeeded(wxStyledTextEvent& event);
    void OnEditorDestroyed(wxWindowDestroyEvent& event);
    void Detach();
    // Boxes under the same-identifier tokens of the styled range.
    void MarkSameIdentifiers(int from, int to);

    wxStyledTextCtrl* m_editor;
    TSynCustomHighlighter* m_highlighter = nullptr;
    TStyleMap m_styleMap;
    std::vector<intptr_t> m_lineEndRange;  // per line: the range at its end
    std::string m_styles;                  // the style buffer, kept for its capacity
    std::vector<intptr_t> m_ranges;
    bool m_sameIdentifierMarked = false;  // the indicator may stand somewhere
};

}  // namespace inkora
