#include "SynEditStyler_wx.h"

#include "kw/kwColors_wx.h"

#include <wx/stc/stc.h>

#include <algorithm>

namespace inkora {

namespace {

// SCI_SETSTYLINGEX: the styles of a run of bytes in one call; wxWidgets 3.2
// sends it only through SendMsg.
constexpr int SCI_SETSTYLINGEX = 2073;

}  // namespace

TSynEditStyler::TSynEditStyler(wxStyledTextCtrl* editor) : m_editor(editor) {
    m_editor->Bind(wxEVT_STC_STYLENEEDED, &TSynEditStyler::OnStyleNeeded, this);
    m_editor->Bind(wxEVT_DESTROY, &TSynEditStyler::OnEditorDestroyed, this);
}

TSynEditStyler::~TSynEditStyler() {
    if (m_highlighter != nullptr) {
        m_highlighter->UnhookAttrChangeEvent(this);
        m_highlighter->UnhookFreeNotification(this);
    }
    if (m_editor != nullptr) {
        m_editor->Unbind(wxEVT_STC_STYLENEEDED, &TSynEditStyler::OnStyleNeeded, this);
        m_editor->Unbind(wxEVT_DESTROY, &TSynEditStyler::OnEditorDestroyed, this);
    }
}

void TSynEditStyler::SetHighlighter(TSynCustomHighlighter* highlighter) {
    if (m_highlighter != nullptr) {
        m_highlighter->UnhookAttrChangeEvent(this);
        m_highlighter->UnhookFreeNotification(this);
    }
    m_highlighter = highlighter;
    if (m_editor == nullptr) return;
    if (m_highlighter == nullptr) {
        Detach();
        return;
    }
    m_highlighter->HookAttrChangeEvent(this, [this](TSynCustomHighlighter*) {
        ApplyStyles();
        Restyle();
    });
    m_highlighter->HookFreeNotification(this, [this](TSynCustomHighlighter*) {
        m_highlighter = nullptr;
        if (m_editor != nullptr) Detach();
    });
    m_editor->SetLexer(wxSTC_LEX_CONTAINER);
    ApplyStyles();
    Restyle();
}

void TSynEditStyler::Detach() {
    if (m_sameIdentifierMarked) {
        m_editor->SetIndicatorCurrent(SAME_IDENTIFIER_INDICATOR);
        m_editor->IndicatorClearRange(0, m_editor->GetLength());
        m_sameIdentifierMarked = false;
    }
    m_highlighter = nullptr;
    m_styleMap = TStyleMap();
    m_lineEndRange.clear();
    m_editor->SetLexer(wxSTC_LEX_NULL);
    m_editor->ClearDocumentStyle();
    m_editor->SetCaretLineVisible(false);
    m_editor->Refresh();
}

void TSynEditStyler::ApplyStyles() {
    if (m_editor == nullptr || m_highlighter == nullptr) return;
    wxStyledTextCtrl& editor = *m_editor;
    const wxString face = editor.StyleGetFaceName(wxSTC_STYLE_DEFAULT);
    const int size = editor.StyleGetSize(wxSTC_STYLE_DEFAULT);
    const wxColour fore = editor.StyleGetForeground(wxSTC_STYLE_DEFAULT);
    const wxColour back = editor.StyleGetBackground(wxSTC_STYLE_DEFAULT);
    auto define = [&](int style, const TSynHighlighterAttributes* attribute) {
        editor.StyleSetFaceName(style, face);
        editor.StyleSetSize(style, size);
        TFontStyles font = attribute != nullptr ? attribute->Style() : 0;
        editor.StyleSetForeground(style, attribute != nullptr && attribute->Foreground() != kw::clNone
                                             ? kw::ToWxColour(attribute->Foreground())
                                             : fore);
        editor.StyleSetBackground(style, attribute != nullptr && attribute->Background() != kw::clNone
                                             ? kw::ToWxColour(attribute->Background())
                                             : back);
        editor.StyleSetBold(style, (font & fsBold) != 0);
        editor.StyleSetItalic(style, (font & fsItalic) != 0);
        editor.StyleSetUnderline(style, (font & fsUnderline) != 0);
    };
    define(0, nullptr);
    for (int i = 0; i < m_highlighter->GetAttribCount() && i < MAX_ATTRIBUTE_STYLES; ++i)
        define(StyleOfAttributeIndex(i), m_highlighter->GetAttribute(i));
    m_styleMap = TStyleMap(*m_highlighter);
    TColor same = m_highlighter->SameIdentifierAttribute()->Background();
    editor.IndicatorSetStyle(SAME_IDENTIFIER_INDICATOR, wxSTC_INDIC_FULLBOX);
    editor.IndicatorSetUnder(SAME_IDENTIFIER_INDICATOR, true);
    editor.IndicatorSetAlpha(SAME_IDENTIFIER_INDICATOR, 255);
    editor.IndicatorSetOutlineAlpha(SAME_IDENTIFIER_INDICATOR, 255);
    if (same != kw::clNone) editor.IndicatorSetForeground(SAME_IDENTIFIER_INDICATOR, kw::ToWxColour(same));
    TColor activeLine = m_highlighter->ActiveLineColor();
    editor.SetCaretLineVisible(activeLine != kw::clNone);
    if (activeLine != kw::clNone) editor.SetCaretLineBackground(kw::ToWxColour(activeLine));
}

void TSynEditStyler::Restyle() {
    if (m_editor == nullptr) return;
    m_editor->StartStyling(0);
    m_editor->Refresh(false);
}

void TSynEditStyler::StyleTo(int position) {
    if (m_editor == nullptr) return;
    wxStyledTextCtrl& editor = *m_editor;
    const int length = editor.GetLength();
    const int lineCount = editor.GetLineCount();
    const int startLine = editor.LineFromPosition(editor.GetEndStyled());
    const int endLine = std::max(startLine, editor.LineFromPosition(std::clamp(position, 0, length)));
    const int from = editor.PositionFromLine(startLine);
    const bool toEnd = endLine + 1 >= lineCount;
    const int to = toEnd ? length : editor.PositionFromLine(endLine + 1);
    m_styles.clear();
    if (m_highlighter != nullptr && m_highlighter->Enabled()) {
        m_ranges.clear();
        m_lineEndRange.resize(size_t(lineCount), 0);
        intptr_t startRange = startLine > 0 ? m_lineEndRange[size_t(startLine - 1)] : 0;
        const char* text = to > from ? editor.GetRangePointer(from, to - from) : "";
        StyleUtf8Lines(*m_highlighter, m_styleMap, std::string_view(text, size_t(to - from)), startLine,
                       startRange, toEnd, m_styles, m_ranges);
        for (size_t i = 0; i < m_ranges.size() && startLine + int(i) < lineCount; ++i)
            m_lineEndRange[size_t(startLine) + i] = m_ranges[i];
    } else {
        m_styles.assign(size_t(to - from), '\0');
    }
    editor.StartStyling(from);
    editor.SendMsg(SCI_SETSTYLINGEX, wxUIntPtr(to - from), reinterpret_cast<wxIntPtr>(m_styles.data()));
    MarkSameIdentifiers(from, to);
}

void TSynEditStyler::MarkSameIdentifiers(int from, int to) {
    wxStyledTextCtrl& editor = *m_editor;
    bool wanted = m_highlighter != nullptr && m_highlighter->Enabled() &&
                  m_highlighter->HighlightSameIdentifier() &&
                  m_highlighter->SameIdentifierAttribute()->Background() != kw::clNone;
    if (!wanted && !m_sameIdentifierMarked) return;
    editor.SetIndicatorCurrent(SAME_IDENTIFIER_INDICATOR);
    if (m_sameIdentifierMarked) editor.IndicatorClearRange(from, to - from);
    if (!wanted) return;
    const char same = char(StyleOf(m_highlighter->SameIdentifierAttribute()));
    for (size_t i = 0; i < m_styles.size();) {
        if (m_styles[i] != same) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < m_styles.size() && m_styles[end] == same) ++end;
        editor.IndicatorFillRange(from + int(i), int(end - i));
        m_sameIdentifierMarked = true;
        i = end;
    }
}

intptr_t TSynEditStyler::GetLineRange(int line) {
    if (m_editor == nullptr || line <= 0 || line >= m_editor->GetLineCount()) return 0;
    int lineStart = m_editor->PositionFromLine(line);
    if (m_editor->GetEndStyled() < lineStart) StyleTo(lineStart - 1);
    return size_t(line - 1) < m_lineEndRange.size() ? m_lineEndRange[size_t(line - 1)] : 0;
}

void TSynEditStyler::OnStyleNeeded(wxStyledTextEvent& event) {
    StyleTo(event.GetPosition());
}

void TSynEditStyler::OnEditorDestroyed(wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != m_editor) return;
    if (m_highlighter != nullptr) {
        m_highlighter->UnhookAttrChangeEvent(this);
        m_highlighter->UnhookFreeNotification(this);
        m_highlighter = nullptr;
    }
    m_editor = nullptr;
}

}  // namespace inkora
