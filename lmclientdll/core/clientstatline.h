// The status line: the client's copy of the runtime's status-line record,
// the texts the frames show, and the 80-column line of print-screen.
//
// Fields 0-7 are the status line proper, field 9 the message field shown
// alone while the status line is off, field 8 is never shown.
#pragma once

#include "utils.h"

#include <string>

namespace lmclient {

constexpr int STATUS_MODE_NONE = 0, STATUS_MODE_FIELDS = 1, STATUS_MODE_MESSAGE = 2;
constexpr int STATUS_FIELD_COUNT = 10;

struct ClientStatusLine {
    bool on = false;
    ScreenAttribute attributes[STATUS_FIELD_COUNT];
    std::string texts[STATUS_FIELD_COUNT];  // each at most its width - 1 characters
    // As shown: a blank, then the text.
    std::string shown[STATUS_FIELD_COUNT];
    ScreenAttribute shownAttributes[STATUS_FIELD_COUNT];
    std::string field4;  // field 4's text, kept apart
    int mode = STATUS_MODE_NONE;
};

// The field widths: 8, 30, 5, 9, 9, 3, 10, 6, 0, 81.
int statusFieldWidth(int index);
const ClientStatusLine& statusLine();
void resetStatusLine();

// SLUPDATE_ALL: the record replaces the copy (see the handler).
void updateStatusLine(const ScreenAttribute (&attributes)[STATUS_FIELD_COUNT], bool on,
                      const std::string (&texts)[STATUS_FIELD_COUNT]);
// SLUPDATE_PART: the text is cut to the field's width - 1 characters.
void setStatusLineField(int index, const ScreenAttribute& attribute, const std::string& text);
// Stores " " + text as the shown field and updates the frames.
void setStatusField(int index, const ScreenAttribute& attribute, const std::string& text);
// Nothing when the mode is unchanged; otherwise shows the mode.
void refreshStatusLines(int mode);
// Screen action 544: the message field with the status-text attribute;
// mode 2 when the text is not empty, else 0.
void setStatusMessage(const std::string& text);
// The 80-column text of print-screen.
std::string composeStatusLine();

}  // namespace lmclient
