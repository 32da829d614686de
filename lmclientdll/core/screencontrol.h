// The link between a field and its native control: one ScreenControl per
// control shown on the screen, with the control's kind, its cells, its text
// and its state. The records live here, without the toolkit; the front end
// makes, updates and removes the toolkit windows through ControlPort.
//
// Controls stay on the screen after the request that made them: the next
// request that shows a field of the same kind at the same cells takes the
// control over (a screen shown again reuses its controls). Clearing or
// closing the area under a control removes it.
#pragma once

#include "serialize.h"
#include "textwin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lmclient {

class MultiCellModel;
class MultiDataControl;

// Control types.
enum ControlType : int {
    LMCT_NONE = 0,
    LMCT_CHARACTER = 1,
    LMCT_LABEL = 3,
    LMCT_TEXT_DISPLAY = 4,
    LMCT_BUTTON = 5,
    LMCT_TEXT_INPUT = 6,
    LMCT_IMAGE = 7,
    LMCT_LINEDRAW = 8,
    LMCT_RADIO = 9,
    LMCT_CHECKBOX = 10,
    LMCT_GRID = 11,
    LMCT_LIST = 13,
    LMCT_COMBOBOX = 14,
    LMCT_COMBOCHAR = 15,
    LMCT_SCREENWINDOW = 16,
    LMCT_TOOLBAR = 17,
    LMCT_TABPAGEWINDOW = 18,
    LMCT_TABCONTAINER = 19,
    LMCT_COMPONENT = 20,
};

// The name of a control type in the screen dump ("label", "text", ...).
const char* controlTypeName(int controlType);

struct ScreenControl {
    int controlType = LMCT_NONE;
    int32_t window = 0;           // the window number
    int row = 0, column = 0;      // the first cell on the screen
    int width = 1, height = 1;    // in cells
    std::string text;             // the shown text (single-byte)
    ScreenAttribute attribute;
    int cursor = 0;               // the caret's offset while in input
    int markFrom = -1, markTo = -1;  // the marked text while in input (-1: none)
    bool overwrite = false;          // typing goes over the text: the caret covers a character
    bool focused = false;
    bool protectedField = false;  // shown, but never input
    bool rightAligned = false;    // numbers stand at the right end
    bool noWrap = false;          // a multi-line text keeps long lines whole (scrolls sideways)
    bool inInput = false;         // the field is being edited
    bool used = false;            // shown by the current request
    int datalen = 0;              // the field's length (check boxes keep their data in text)
    int32_t clickKey = 0;         // the key a click queues (0: none)
    // Only the fields of the request under input are live: the others stay
    // visible, and those that take no clicks look disabled.
    bool active = true;           // takes input in the current request
    bool enabled = true;          // the look the control should show
    bool shownEnabled = true;     // the look it shows
    void* native = nullptr;       // the front end's window
    bool shown = false;           // the front end shows text and attribute
    ScreenAttribute shownAttribute;
    bool printed = false;         // made from text printed into the window's cells
    bool border = false;          // a piece of its window's border or caption
};

// What the front end does with the records. All calls on the client's thread.
class ControlPort {
public:
    virtual ~ControlPort() = default;
    // Makes the toolkit window of a new record (sets native).
    virtual void create(ScreenControl&) = 0;
    // Shows the record's text, attribute, focus and caret.
    virtual void update(ScreenControl&) = 0;
    // Removes the toolkit window (the record goes after this).
    virtual void destroy(ScreenControl&) = 0;
    // The control's rectangle in pixels, relative to the terminal's text window.
    virtual bool pixelRect(const ScreenControl&, int& x, int& y, int& width, int& height) = 0;
    // The control's top left corner on the display (false when unknown).
    virtual bool screenOrigin(const ScreenControl&, int& x, int& y) {
        x = y = 0;
        return false;
    }
    // Paints what changed now (the input waits next).
    virtual void flush() {}
    // The table of a grid or list control (null for other controls).
    virtual MultiCellModel* multiCell(ScreenControl&) { return nullptr; }
    // The items of a combo box (null for other controls).
    virtual MultiDataControl* comboItems(ScreenControl&) { return nullptr; }
    // The text of a control that edits by itself (a combo box); false for
    // the others, whose text the field editor keeps.
    virtual bool nativeValue(ScreenControl&, std::string&) { return false; }
    // A picture control shows the picture of a specification: 0 or the
    // picture's error (no such picture, a bad specification).
    virtual int loadPicture(ScreenControl&, const std::string&) { return 0; }
    // A text control's value and selection as the user left them with the
    // mouse: from and to as field offsets (equal without a selection, at
    // the cursor), and the offset where a drag selection started (-1 none).
    // False for other controls.
    virtual bool textValue(const ScreenControl&, std::string&) { return false; }
    virtual bool textSelection(const ScreenControl&, int& from, int& to, int& dragAnchor) {
        from = to = 0;
        dragAnchor = -1;
        return false;
    }
    // A multi-line text control's line movement: the offset `lines` of its
    // displayed lines away from `from` (negative up; a wrapped line shows
    // as several), on the last line there is that way, nearest in pixels
    // to the column of `from` (the later one of two as near); `from` when
    // there is no line that way; -1 when the control cannot tell.
    virtual int displayedLineOffset(const ScreenControl&, int, int) { return -1; }
    // Scrolls the grid the control lies on so that the control is in view
    // (a field taking the input).
    virtual void showInView(ScreenControl&) {}
    // The toolkit's native handle of a control's window (a component's
    // parent for the component-host library); null without one.
    virtual void* nativeHandle(ScreenControl&) { return nullptr; }
};

// The front end's port; null in headless use and in character mode.
extern ControlPort* g_controlPort;

// Whether fields of the current screen get native controls.
bool nativeControlsActive();

// The control for a field: the one of this type already at these cells
// (reused), else a new one; controls of another type overlapping the cells
// are removed first. The record is marked used.
ScreenControl* buildFieldControl(int32_t window, int controlType, int row, int column, int width, int height);
// Shows a record's changed state through the port.
void updateControl(ScreenControl& control);
// A window's background picture (GUI mode): one record of type
// LMCT_SCREENWINDOW over the window's cells, below its controls; fields
// shown over it and clearing the window leave it, closing the window takes
// it. An empty specification removes it. 0 or the picture's error.
int setWindowBackground(int32_t window, int top, int left, int rows, int columns, const std::string& specification);
// The keyboard focus to this control (null: no control has it).
void moveFieldFocus(ScreenControl* control);

// What the user left in a text input control (type 6) with the mouse: its
// text, false for other controls.
bool readControlText(const ScreenControl& control, std::string& text);
// The selection of a text input control read back into the field: the
// cursor is the selection's end the user moved to (its start when a drag
// went backwards), the anchor its other end (-1 when nothing is selected),
// both cut to the data length; the record keeps them. False for other
// controls.
bool readControlSelection(ScreenControl& control, int datalen, int& cursor, int& anchor);
// Where a view (start v, client size c, in pixels along one axis) starts
// to show the span p..p+s: unchanged when it already shows it, else moved
// just far enough towards it (a span larger than the view is shown from
// the end nearer the old view).
int scrollStartToShow(int v, int c, int p, int s);

// Controls that look enabled whether or not they take input: labels,
// line drawing, pictures and display texts of a live field.
bool isAlwaysEnabled(const ScreenControl& control);
// A control of the current request: live unless protected.
void refreshControlState(ScreenControl& control);
// A FIELDS request ended: no control is live; those without a click key
// (and not always enabled) are to look disabled.
void prepareControlStates();
// An input starts: every control shows the look it should.
void applyControlStates();

// Removes the controls that overlap the screen rectangle (inclusive cells).
void removeControlsInArea(int top, int left, int bottom, int right);
// Removes every control of a window.
void removeWindowControls(int32_t window);
// Removes every control (session end, chain switches, tests).
void removeAllControls();
// The controls, in the order they were made.
const std::vector<std::unique_ptr<ScreenControl>>& screenControls();

// Line-drawing characters (the box-drawing block of the terminal's set).
constexpr uint8_t LINE_DRAW_FIRST = 176, LINE_DRAW_LAST = 223;

// One piece of a label's text, cut where the character class changes: runs
// of line-drawing characters, of blanks (with FIELDBREAK MIN_SPACES), of
// underscores (with FIELDBREAK UNDERSCORE) and of other text.
struct LabelPiece {
    int row = 0, column = 0;     // cells from the record's first
    int offset = 0, length = 0;  // in the record's data
    int width = 0;               // cells
    int controlType = LMCT_LABEL;
    int fill = 0;                // 0 the data's characters, 1 underscores, 2 blanks
    int style = 0;               // 0x200: right-aligned (a trailing ":")
    bool autoSize = false;
    bool whole = false;          // the record stays as it is (one piece, not cut)
    // The piece's text: its characters, or four fill characters a cell (a
    // fill covers its cells in any font).
    std::string text(const std::string& data) const;
};
// Cuts a label's data (its used length) laid out over width x height cells;
// an empty data gives no piece.
std::vector<LabelPiece> splitLabelText(const std::string& data, int width, int height, int recordType = LMCT_LABEL);

// A label field's text over width cells of one row, cut by splitLabelText:
// line-drawing runs become line-draw controls, text and underscore runs
// labels (blank runs need none), all with the click key; the controls on
// those cells that are no piece of it go. The first piece's control, or
// null when the text is all blanks.
ScreenControl* buildLabelControls(int32_t window, int row, int column, int width, const std::string& data,
                                  const ScreenAttribute& attribute, int32_t clickKey, bool printed = false);

// The text printed into a window's cells shows as controls in GUI mode: each
// row's text is cut by splitLabelText, runs of line drawing become line-draw
// controls and text runs labels (blank runs need none); the window's printed
// controls that no longer match its cells go.
void refreshPrintedControls(int32_t window, const TextGrid& grid, int top, int left, int bottom, int right);

// A bordered window's border and caption in GUI mode: rows holds the frame's
// cells from the screen cell top,left down (corners, edges and caption, the
// cells between the sides blank); runs of line drawing become line-draw
// controls and the caption a label, all marked as the window's border. The
// window's border controls that are no piece of it go; no rows removes them.
void showWindowBorder(int32_t window, int top, int left, const std::vector<std::string>& rows,
                      const ScreenAttribute& attribute);

// FIELDSPRINTLN: a line of command-mode text (a recalled command, a line the
// debugger puts into the input) over the bottom rows of a window, the rows
// it needs at the window's width. Mode 2 prints without scrolling, mode 3
// scrolls the window up one row less than that before and once after, mode
// 4 as many rows before. 0, or -1 for an unknown window or mode (ignored).
int fieldsPrintLine(int32_t window, const std::string& text, int mode);

// The key a click on a check box or radio button queues.
constexpr int32_t CONTROL_CLICK_KEY = 0xCD00;
// The key of a left click.
constexpr int32_t CONTROL_LEFT_CLICK = 0xB000;

// Makes a check box's or radio button's data agree with its state: a
// checked field's data begins with "^", the rest is the caption.
void setCheckMark(std::string& data, int capacity, bool checked);
// Whether the data is checked, and its caption.
bool dataChecked(const std::string& data);
std::string checkCaption(const std::string& data);

// The toolkit reports a click on a control: a check box with its new state
// (its data follows it; its function-key click key, else CONTROL_CLICK_KEY,
// is queued), a button or a label its click key, any other control a left
// click (all queued with the control as their origin; a text control also
// with the character the click hit).
void controlClicked(ScreenControl* control, bool checked, int32_t cursor = -1);
// The control that produced the key last read (null for the keyboard).
ScreenControl* lastEventControl();

// The text image of every window's controls for print-screen in GUI mode:
// per window with controls a line "WINDOW #n:", then the rows its controls'
// texts cover, each text at its cell (or right after the text before it
// when they would overlap). Lines of `width` characters; line drawings are
// left out. Empty when no control is shown.
std::string dumpWindowsText(int width, int height, int& lines);

// One line per control for the screen dump: "control TYPE window W cell R C
// W H pixel X Y W H focus F value [TEXT]", then "checked" or "unchecked"
// for check boxes and radio buttons, "disabled" for the disabled look, and
// "screen X Y" (the top left corner on the display) when the front end
// knows it.
std::string controlDumpText();

}  // namespace lmclient
