// A field in character cells (fieldview.h).
#include "fieldview.h"

#include "fieldhelp.h"
#include "term.h"
#include "textwin.h"

#include <algorithm>

namespace lmclient {

CharacterFieldView::CharacterFieldView(ClientWindow* window, int row, int column, int width,
                                       const ScreenAttribute& attribute)
    : m_window(window), m_row(row), m_column(column), m_width(std::max(width, 1)), m_attribute(attribute) {}

CharacterFieldView::~CharacterFieldView() {
    if (m_helpOpened) closeFieldHelp();
    if (ScreenChain* chain = currentScreenChain(); chain && chain->textWin) chain->textWin->showCaret(false);
}

void CharacterFieldView::show(const EditField& f) {
    // Scroll so that the cursor stays inside the shown cells.
    if (f.cursor < m_first) m_first = f.cursor;
    if (f.cursor >= m_first + m_width) m_first = f.cursor - m_width + 1;
    m_first = std::clamp(m_first, 0, std::max(f.datalen - m_width, 0));
    std::string shown = f.data.substr(size_t(std::min(m_first, int(f.data.size()))), size_t(m_width));
    shown.resize(size_t(m_width), ' ');
    for (char& c : shown)
        if (c == '\n' || c == '\t' || c == 0) c = ' ';
    doScreenAction(m_window, SCR_PRINT_ATTR, float(m_row), float(m_column), int32_t(shown.size()), 0, &m_attribute,
                   &shown, 0);
    ScreenChain* chain = currentScreenChain();
    if (!chain || !chain->textWin) return;
    WindowArea area = m_window ? windowArea(m_window->channel) : WindowArea{0, 0, chain->rows, chain->columns};
    paintFieldMark(f, area.top + m_row, area.left + m_column, m_width, m_first, m_attribute);
    int row = area.top + m_row, column = area.left + m_column + std::min(f.cursor - m_first, m_width - 1);
    if (row < chain->rows && column < chain->columns) {
        chain->textWin->setCaretCell(row, column);
        chain->textWin->showCaret(true);
    }
}

void CharacterFieldView::beep() { doScreenAction(nullptr, SCR_BEEP, 0, 0, 0, 0, nullptr, nullptr, 0); }

ScreenAttribute markedAttribute(const ScreenAttribute& normal) {
    constexpr uint32_t INVISIBLE = 0x10000, SYSTEM_SELECTION = 0x3400, KEPT_OUT = 0xFF | 0x3000 | 0x300000;
    if (normal.flags & INVISIBLE) return normal;
    const FieldsConfig& config = g_client.fieldsConfig;
    ScreenAttribute marked;
    switch (config.switches[FCS_DATAHILITE]) {
    case DATAHILITE_ATTRIBUTE: marked = config.attributes[FCA_DATAHILITE]; break;
    case DATAHILITE_WIN_ON: marked.flags = SYSTEM_SELECTION; break;
    default:
        // Foreground and background palette indices swapped, no RGB colours.
        marked.flags = ((normal.flags & 0x0F) << 4) | ((normal.flags & 0xF0) >> 4);
        marked.fontFlags = normal.fontFlags;
        break;
    }
    marked.flags |= normal.flags & ~KEPT_OUT;  // the field's other flags (font, three-dimensional) stay
    return marked;
}

void paintFieldMark(const EditField& f, int row, int column, int width, int firstShown, const ScreenAttribute& normal) {
    ScreenChain* chain = currentScreenChain();
    if (!f.marked() || !chain || !chain->textWin) return;
    const int start = std::max(f.markStart() - firstShown, 0), stop = std::min(f.markStop() - firstShown, width);
    if (row < 0 || row >= chain->textWin->rows() || start >= stop || column + start >= chain->textWin->columns()) return;
    const int count = std::min(stop - start, chain->textWin->columns() - column - start);
    chain->textWin->setCellAttributes(row, column + start, count, markedAttribute(normal), 0);
}

int showHelpBeside(EditField& field, int row, int column, int width) {
    if (!field.help) return -1;
    int rc = showFieldHelp(*field.help, row, column, width);
    if (rc == 0) field.helpShown = true;
    return rc;
}

int CharacterFieldView::showHelp(EditField& field) {
    if (!field.help) return -1;
    ScreenChain* chain = currentScreenChain();
    WindowArea area = m_window ? windowArea(m_window->channel)
                               : WindowArea{0, 0, chain ? chain->rows : 24, chain ? chain->columns : 80};
    int rc = showHelpBeside(field, area.top + m_row, area.left + m_column, m_width);
    if (rc == 0) m_helpOpened = field.help->placement != 0;
    return rc;
}

}  // namespace lmclient
