// A field edited in a window's character cells: its text painted at its
// place (scrolled sideways so that the cursor stays in view), the caret on
// the cursor, its help beside it on entry or Ctrl+Y, closed when the field
// is left.
#pragma once

#include "fieldin.h"
#include "screen.h"

namespace lmclient {

// The attribute of a field's marked text by the DATAHILITE mode: the
// configured highlight attribute (1), the system's selection colours (2), or
// the field's colours swapped (0, 3); an attribute with the invisible bit
// stays as it is.
ScreenAttribute markedAttribute(const ScreenAttribute& normal);
// Paints the marked part of a field shown in character cells from the
// screen cell (row, column), width cells wide, its first shown offset first.
void paintFieldMark(const EditField& field, int row, int column, int width, int firstShown,
                    const ScreenAttribute& normal);

// Shows the field's help beside its cells (the screen cell of its start and
// its width): -1 when it has none, else 0 or the error of showFieldHelp; a
// shown help counts as shown for the rest of the pass.
int showHelpBeside(EditField& field, int row, int column, int width);

class CharacterFieldView final : public FieldView {
public:
    // The field at (row, column) of the window (0-based, window-relative),
    // width cells wide, in the attribute.
    CharacterFieldView(ClientWindow* window, int row, int column, int width, const ScreenAttribute& attribute);
    ~CharacterFieldView() override;
    CharacterFieldView(const CharacterFieldView&) = delete;
    CharacterFieldView& operator=(const CharacterFieldView&) = delete;

    void show(const EditField& field) override;
    bool grow(EditField&) override { return false; }
    void beep() override;
    int showHelp(EditField& field) override;

    // The first text offset shown (the field scrolls sideways).
    int firstShown() const { return m_first; }

private:
    ClientWindow* m_window;
    int m_row, m_column, m_width;
    ScreenAttribute m_attribute;
    int m_first = 0;
    bool m_helpOpened = false;
};

}  // namespace lmclient
