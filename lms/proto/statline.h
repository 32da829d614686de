// The session's status line: the runtime keeps the authoritative copy of the
// client's one-line status bar and sends either one changed part
// (SLUPDATE_PART_ASYNC) or the whole record (SLUPDATE_ALL_ASYNC).
//
// Parts and their widths (the width counts the terminating zero, so a part
// shows at most width - 1 characters):
//   0  8  mode word ("READY", "RUN", "ERROR", "PROC" ...)
//   1 30  program file name or a short message
//   2  5  last error number
//   3  9  current line and clause "%05i:%02i"
//   4  9  the program name field
//   5  3  PROC level "P<digit>"
//   6 10  not set
//   7  6  version text
//   8  0  no text
//   9 81  the free message line (shown instead of the parts)
//
// Invariants:
//  1. g_statusLine always holds what the client was last sent (or what it
//     will be sent with the first whole-line update).
//  2. updateStatusLinePart sends only when the part's text or attribute
//     changed, so the run loop may set the position on every traced clause.
//  3. Nothing is sent while no client transport exists (clientLinkUp).
#pragma once

#include "serialize.h"

constexpr int STATUS_PART_MODE = 0;
constexpr int STATUS_PART_NAME = 1;
constexpr int STATUS_PART_ERROR = 2;
constexpr int STATUS_PART_POSITION = 3;
constexpr int STATUS_PART_PROGRAM = 4;
constexpr int STATUS_PART_LEVEL = 5;
constexpr int STATUS_PART_VERSION = 7;
constexpr int STATUS_PART_MESSAGE = 9;
constexpr int STATUS_LAST_SETTABLE_PART = 7;

// The current status line.
extern StatusLineRecord g_statusLine;

// Empties every part, gives each the default attribute and shows the parts.
void initStatusLine();
// Sets part 0..7: the text is cut to the part's width - 1; sent only on a
// change of text or attribute.
void updateStatusLinePart(int part, const ScreenAttribute& attribute, const char* text);
// Stores the message (at most 80 characters), shows it instead of the parts
// and sends the whole line.
void setStatusLineMessage(const char* text);
// Shows the parts again and sends the whole line.
void showStatusLineParts();
// Gives every part and the message the attribute and sends the whole line.
void setStatusLineAttributes(const ScreenAttribute& attribute);
// Part 5: "P" and the level digit, empty for level 0.
void setStatusLineLevel(int level, const ScreenAttribute& attribute);
// Part 2: "%4d" of the error's absolute value, empty for 0.
void setStatusLineError(const ScreenAttribute& attribute, int error);
// Part 3: "%05i:%02i".
void setStatusLinePosition(int line, const ScreenAttribute& attribute, int clause);
// The attribute that setStatusLineAttributes last gave the whole line; the
// callers' attribute for their part updates.
const ScreenAttribute& statusLineAttribute();
// The text of a part as stored (tests, STATUS).
const char* statusLinePartText(int part);
