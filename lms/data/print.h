// PRINT with a BORDER clause: the screen title of the console or the border
// and caption of a window.
#pragma once

struct UFCB;

constexpr int PRINT_TITLE_LIMIT = 500;   // clause and printed text are cut to this
constexpr int SCR_REDRAW_BORDER = 1568;  // screen action: draw a window's border and title

// On the console (channel 0, or the main window 225) the printed text, or
// the clause's text when nothing was printed, becomes the screen title. On a
// window with a parent the clause (in capitals) is a border text
// with attributes and the printed text its caption. 0, 721 (a window without
// a parent or another kind of channel), the border parser's error, 9302
// without the border parser, or 4620.
int printWindowTitle(UFCB* channel, const char* clause, int clauseLength, const char* printed, int printedLength);
