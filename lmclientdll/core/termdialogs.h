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

// SETCANCLOSE: whether the user may close the frames (read by the frames).
bool canCloseFrames();
void resetTerminalRequests();
// The tool-tip width in letters (SET_TIP_LENGTH).
int tipLength();

}  // namespace lmclient
