// Help texts of input fields: the help specifications of a request parsed
// per field, the placement of the help window beside a field, and the
// window itself (number 220) in character mode.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lmclient {

// One field's help.
struct FieldHelp {
    char level = '1';       // "1" to "4": shown on entry when not above the user level
    char placement = 'B';   // A above, B below, L left, R right; 0 when a window is named
    char align = 0;         // "<" the field's start, ">" its end, 0 centred (A and B)
    int window = 0;         // the window the text goes to (placement 0)
    std::string text;       // lines separated by line feeds
    std::vector<std::string> lines() const;
    // The text as a control's tool tip in GUI mode: "&" doubled.
    std::string tooltipText() const;
};

constexpr int HELP_WINDOW_NUMBER = 220;
constexpr size_t HELP_TEXT_LIMIT = 1020;

// The helps of a request's fields from its help texts, in field order: each
// text holds the helps of one or more fields one after another ("&n;" reuses
// field n's, "X" none); a text without one still counts for one field.
// 0, or 880 bad level, 881 no placement, 882 a delimiter missing or a letter,
// 884 a bad reference.
int parseFieldHelp(const std::vector<std::string>& texts, std::vector<std::optional<FieldHelp>>& helps);

// The help window's outer rectangle (border included), in screen cells.
struct HelpRectangle {
    int top = 0, left = 0, rows = 0, columns = 0;
};
// Places the window of the lines beside the field (screen row, column,
// width): the given placement first, then R, B, L, A; 0 or 883 when it fits
// nowhere on a screen of the size.
int placeHelpWindow(const FieldHelp& help, int fieldRow, int fieldColumn, int fieldWidth, int screenRows,
                    int screenColumns, bool bordered, HelpRectangle& placed);

// Shows the help beside the field in the current chain: its own window, or
// the text in the named window. 0, or 883 when it does not fit or is too long.
int showFieldHelp(const FieldHelp& help, int fieldRow, int fieldColumn, int fieldWidth);
// GUI mode: a field's help becomes the tool tip of its control. The front
// end registers how a control takes its tip.
struct ScreenControl;
using ControlTipSetter = void (*)(ScreenControl& control, const std::string& tip);
void setControlTipSetter(ControlTipSetter setter);
void setFieldControlText(ScreenControl& control, const std::string& tip);
// GUI mode, on the help key: the help pops up beside the field's control
// (the cells of a graphical screen show no window text). The front end
// registers the popup; a null control closes it. False without one.
using HelpPopup = void (*)(ScreenControl* control, const std::string& text);
void setHelpPopup(HelpPopup popup);
bool popUpFieldHelp(ScreenControl& control, const FieldHelp& help);

// Closes the help window when one is open.
void closeFieldHelp();
bool fieldHelpOpen();

}  // namespace lmclient
