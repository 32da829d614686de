// The terminal's dialogs and small requests: message boxes, choice lists,
// the frames' icon and title, whether the user may close the frames.
#pragma once

#include <string>

namespace lmclient {

// Message-box button sets and icons as the front end takes them.
constexpr int MSGBOX_OK = 0, MSGBOX_OK_CANCEL = 1, MSGBOX_YES_NO = 2, MSGBOX_YES_NO_CANCEL = 3;
constexpr int MSGBOX_ICON_INFORMATION = 1, MSGBOX_ICON_ERROR = 2, MSGBOX_ICON_EXCLAMATION = 3,
              MSGBOX_ICON_QUESTION = 4;
// The errors of an unknown button set and icon (returned negated).
constexpr int MSGBOX_BAD_BUTTONS = 810, MSGBOX_BAD_ICON = 811;

// The button set of a text: -1 when unknown; defaultNo for a lower-case 'y'
// followed by an upper-case 'N'.
int messageBoxButtons(const std::string& text, bool present, bool& defaultNo);
// The icon of a text: -1 when unknown.
int messageBoxIcon(const std::string& text, bool present);
// The whole request: 1 OK, 2 Yes, 3 No, 4 Cancel, or -810 / -811 without a box.
int showMessageBox(const std::string& text, const std::string& caption, const std::string* buttons,
                   const std::string* icon);

// ---- the command console ----------------------------------------------------
// Terminal kinds (CONFIG CONSOLE): 1 ON, 2 OFF, 3 DATA_ONLY, 4 and 5
// OFF_WHEN_SHELLED (with ALWAYS).
constexpr int CONSOLE_ON = 1, CONSOLE_OFF = 2, CONSOLE_DATA_ONLY = 3, CONSOLE_OFF_WHEN_SHELLED = 4,
              CONSOLE_OFF_WHEN_SHELLED_ALWAYS = 5;
int terminalKind();
// Whether the command console shows now (only a graphical chain has one).
bool commandConsoleShown();
void showCommandConsole(bool shown);
// DEBUGCONSOLEOFF: the console is hidden.
void hideCommandConsole();
// PROGRAM_CONTROL (the program runs in step mode when non-zero).
void programControl(int32_t value);
// Screen action 1792: the console and the main frame by the terminal kind.
void raiseTerminalFrames();
// DATA_ONLY: the console shows while its text window holds text.
void showConsoleByText();

// SETCANCLOSE: whether the user may close the frames (read by the frames).
bool canCloseFrames();
void resetTerminalRequests();
// The tool-tip width in letters (SET_TIP_LENGTH).
int tipLength();

}  // namespace lmclient
