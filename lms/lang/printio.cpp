// PRINT and the input statements on display windows: the line buffer, print
// zones, TAB, wrapping at the window width, line input and its splitting.
#include "printio.h"

#include "channels.h"
#include "numtext.h"
#include "run.h"
#include "runfile.h"
#include "statline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

IoHooks g_ioHooks;

// ---------------------------------------------------------------------------
// Line buffer

int ensureLineBuffer(UFCB* channel) {
    int width = std::max<int>(channel->ufreclen, 1);
    int size = 4 + width + 1;
    if (!channel->ufbuffer || channel->ufbufferSize < size) {
        auto* buffer = static_cast<uint8_t*>(std::realloc(channel->ufbuffer, size_t(size)));
        if (!buffer)
            return 9000;
        channel->ufbuffer = buffer;
        channel->ufbufferSize = size;
        std::memset(buffer + 4, ' ', size_t(size - 4));
        setLineColumn(channel, 1);
    }
    int column = lineColumn(channel);
    if (column < 1 || column > width + 1 + 32767)
        setLineColumn(channel, 1);
    return 0;
}

int lineColumn(const UFCB* channel) {
    int32_t column;
    std::memcpy(&column, channel->ufbuffer, 4);
    return column;
}

void setLineColumn(UFCB* channel, int column) {
    int32_t c = column;
    std::memcpy(channel->ufbuffer, &c, 4);
}

char* lineText(UFCB* channel) {
    return reinterpret_cast<char*>(channel->ufbuffer + 4);
}

void startOutputAfterInput(UFCB* channel) {
    if (channel->inputLength <= 0 || !channel->ufbuffer || channel->ufbufferSize <= 4)
        return;
    std::memset(channel->ufbuffer + 4, ' ', size_t(channel->ufbufferSize - 4));
    setLineColumn(channel, 1);
    channel->inputLength = channel->inputPosition = 0;
}

namespace {

int lineWidth(const UFCB* channel) {
    return std::max<int>(channel->ufreclen, 1);
}

int bottomRow(const UFCB* channel) {
    int rows = channel->pageLength > 0 ? channel->pageLength : int(channel->rows);
    return std::clamp(rows - 1, 0, MAX_WINDOW_CELLS);
}

void clearLine(UFCB* channel) {
    std::memset(lineText(channel), ' ', size_t(lineWidth(channel)));
    setLineColumn(channel, 1);
}

// Places one character at the column, ending the line first when the
// column is beyond the width.
int putCharacter(UFCB* channel, char c) {
    int column = lineColumn(channel);
    if (column > lineWidth(channel)) {
        if (int e = writeDisplayLine(channel, -1))
            return e;
        column = 1;
    }
    lineText(channel)[column - 1] = c;
    setLineColumn(channel, column + 1);
    return 0;
}

int putText(UFCB* channel, const char* text, int length) {
    for (int i = 0; i < length; ++i)
        if (int e = putCharacter(channel, text[i]))
            return e;
    return 0;
}

// A comma: the next 24-column zone; the line ends when that zone would
// reach beyond the width.
int nextZone(UFCB* channel) {
    int column = lineColumn(channel);
    int next = ((column - 1) / PRINT_ZONE + 1) * PRINT_ZONE + 1;
    if (next + PRINT_ZONE > lineWidth(channel))
        return writeDisplayLine(channel, -1);
    setLineColumn(channel, next);
    return 0;
}

int separatorAction(UFCB* channel, int separator) {
    switch (separator) {
    case 0: return writeDisplayLine(channel, -1);
    case 8: return nextZone(channel);
    default: return 0;
    }
}

void noteFailingValue(uintptr_t slot) {
    if (t.curpcb && !isImmediateSlot(slot))
        t.curpcb->errorValueAddress = entryValuePointer(slotEntry(slot));
}

// Prints one scalar: a text, or a number of the given value.
int printScalar(UFCB* channel, bool isString, const char* text, int length, double number, int separator) {
    if (isString)
        return putText(channel, text, length);
    char out[32];
    int n = formatPrintNumber(number, separator == 16, out);
    if (n < 0)
        return -n;
    return putText(channel, out, n);
}

// Prints one value of the list followed by the separator action. An array
// prints every element, each followed by a move to the next zone.
int printValue(UFCB* channel, uintptr_t slot, int separator) {
    if (isImmediateSlot(slot)) {
        if (int err = printScalar(channel, false, nullptr, 0, slotNumber(slot), separator))
            return err;
        return separatorAction(channel, separator);
    }
    DictionaryEntry* e = slotEntry(slot);
    if (e->dimensionCount() == 0) {
        const char* text = "";
        int length = 0;
        double number = 0;
        if (e->isString())
            entryText(e, text, length);
        else if (double* p = numberPointer(e))
            number = *p;
        if (int err = printScalar(channel, e->isString(), text, length, number, separator))
            return err;
        return separatorAction(channel, separator);
    }
    void* data;
    int elementSize, count;
    getEntryStorage(e, data, elementSize, count);
    if (!data)
        return 9309;
    int perRow = 1;
    if (e->dimensionCount() > 1)
        perRow = std::max(1, e->dims[e->dimensionCount() - 1]);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && i % perRow == 0 && lineColumn(channel) > 1)
            if (int err = writeDisplayLine(channel, -1))
                return err;
        const uint8_t* element = static_cast<const uint8_t*>(data) + size_t(i) * size_t(elementSize);
        int err;
        if (e->isString()) {
            int32_t length;
            std::memcpy(&length, element, 4);
            length = std::clamp(length, 0, e->maxLength);
            err = printScalar(channel, true, reinterpret_cast<const char*>(element + 4), length, 0, 8);
        } else {
            double number;
            std::memcpy(&number, element, 8);
            err = printScalar(channel, false, nullptr, 0, number, 8);
        }
        if (err || (err = nextZone(channel)))
            return err;
    }
    return 0;
}

// After a PRINT on a window: a partial line is shown on the bottom row
// without ending it. A control character the client reported removes what
// the window already acted on: BEL characters, and everything up to a LF or
// FF.
int showPartialLine(UFCB* channel) {
    int column = lineColumn(channel);
    if (column <= 1)
        return 0;
    if (column > lineWidth(channel))
        return writeDisplayLine(channel, -1);
    if (int e = windowScreenCall(channel, SCREEN_SHOW_LINE, bottomRow(channel), 0, lineText(channel), column - 1))
        return e;
    if (channel->state == 0)
        return 0;
    char* text = lineText(channel);
    int width = lineWidth(channel);
    int n = lineColumn(channel) - 1;
    int out = 0;
    for (int i = 0; i < n; ++i) {
        char c = text[i];
        if (c == 7)
            continue;
        if (c == 10 || c == 12) {
            out = 0;
            continue;
        }
        text[out++] = c;
    }
    std::memset(text + out, ' ', size_t(width - out));
    setLineColumn(channel, out + 1);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sending lines

int writeDisplayLine(UFCB* channel, int lineEnds) {
    if (channel->uftype == FILETYPE_DISPLAY)
        return writeDisplayFileLine(channel, lineEnds);
    if (int e = ensureLineBuffer(channel))
        return e;
    int err = windowScreenCall(channel, SCREEN_SHOW_LINE, bottomRow(channel), 0, lineText(channel), lineWidth(channel));
    int scrolls = lineEnds == -1 ? 1 : std::max(lineEnds, 0);
    for (int i = 0; i < scrolls && err == 0; ++i)
        err = windowScreenCall(channel, SCREEN_SCROLL_LINE, bottomRow(channel), 0, nullptr, 0);
    clearLine(channel);
    return err;
}

int printTextWrapped(UFCB* channel, const char* text, int length, int width) {
    int placed = 0;
    for (int i = 0; i < std::max(length, width); ++i) {
        bool wrap = lineColumn(channel) > lineWidth(channel);
        if (int e = putCharacter(channel, i < length ? text[i] : ' '))
            return -e;
        placed = wrap ? 1 : placed + 1;
    }
    return placed;
}

// ---------------------------------------------------------------------------
// PRINT

// print_list: entry { entry } ; entry bits 0-2 values (7 TAB), bits 3-4
// separator (0 end the line, 8 comma, 16 semicolon, 24 end the list), bit 5
// the last entry.
int printStatement(UFCB* channel, const uint8_t* listCursor, uintptr_t* values, int valueCount) {
    if ((channel->uftype != FILETYPE_WINDOW_DISPLAY && channel->uftype != FILETYPE_DISPLAY) || channel->ioMode == 1)
        return 721;
    if (int e = ensureLineBuffer(channel))
        return e;
    ioItemCount() = 0;
    int next = 0;
    for (const uint8_t* p = listCursor;; ++p) {
        uint8_t entry = *p;
        if (entry & 0xC0)
            return 9309;  // the clause terminator came before the last entry
        int separator = entry & 0x18;
        bool last = entry & 0x20;
        int count = entry & 7;
        if (separator == 24) {
            if (int e = writeDisplayLine(channel, -1))
                return e;
            break;
        }
        if (count == 7) {
            if (next >= valueCount)
                return 9005;
            uintptr_t slot = values[next++];
            double x = slotNumber(slot) + LM_TOLERANCE;
            int target = x >= 32767 ? 32767 : (x >= 1 ? int(x) : 1);
            if (target < lineColumn(channel))
                if (int e = writeDisplayLine(channel, -1))
                    return e;
            setLineColumn(channel, target);
            if (int e = separatorAction(channel, separator))
                return e;
        } else if (count == 0) {
            if (int e = separatorAction(channel, separator))
                return e;
        } else {
            for (int i = 0; i < count; ++i) {
                if (next >= valueCount)
                    return 9005;
                uintptr_t slot = values[next++];
                if (int e = printValue(channel, slot, separator)) {
                    noteFailingValue(slot);
                    return e;
                }
            }
        }
        if (last)
            break;
    }
    return channel->uftype == FILETYPE_DISPLAY ? displayFilePageCheck(channel) : showPartialLine(channel);
}

// ---------------------------------------------------------------------------
// PRINT USING

namespace {

// One data element of the values: a text or a number, and where it lives.
struct PrintElement {
    bool isString = false;
    const char* text = "";
    int length = 0;
    double number = 0;
    void* address = nullptr;
};

// The elements of the values in order; arrays give every element.
int collectElements(uintptr_t* values, int valueCount, std::vector<PrintElement>& out) {
    for (int v = 0; v < valueCount; ++v) {
        uintptr_t slot = values[v];
        PrintElement element;
        if (isImmediateSlot(slot)) {
            element.number = slotNumber(slot);
            out.push_back(element);
            continue;
        }
        DictionaryEntry* e = slotEntry(slot);
        element.isString = e->isString();
        if (e->dimensionCount() == 0) {
            element.address = entryValuePointer(e);
            if (element.isString)
                entryText(e, element.text, element.length);
            else if (double* p = numberPointer(e))
                element.number = *p;
            out.push_back(element);
            continue;
        }
        void* data;
        int elementSize, count;
        getEntryStorage(e, data, elementSize, count);
        if (!data)
            return 9309;
        for (int i = 0; i < count; ++i) {
            auto* at = static_cast<uint8_t*>(data) + size_t(i) * size_t(elementSize);
            element.address = at;
            if (element.isString) {
                int32_t length;
                std::memcpy(&length, at, 4);
                element.length = std::clamp(length, 0, std::max(e->maxLength, 0));
                element.text = reinterpret_cast<const char*>(at + 4);
            } else {
                std::memcpy(&element.number, at, 8);
            }
            out.push_back(element);
        }
    }
    return 0;
}

// Ends the line when a field of width no longer fits on it.
int fitField(UFCB* channel, int width) {
    int column = lineColumn(channel);
    if (column > 1 && column + width > lineWidth(channel) + 1)
        return writeDisplayLine(channel, -1);
    return 0;
}

int printPlaced(UFCB* channel, const char* text, int length, int width) {
    int placed = printTextWrapped(channel, text, length, width);
    return placed < 0 ? -placed : 0;
}

// A text into a field: a width below 1 is the text's length; a longer text
// is cut when string overflow is tolerated.
int printTextField(UFCB* channel, const PrintElement& value, int width) {
    int length = value.length;
    if (width < 1) {
        width = length;
        if (int e = fitField(channel, width))
            return e;
    }
    if (length > width) {
        if (!soflowIgnored())
            return 58;
        length = width;
    }
    return printPlaced(channel, value.text, length, width);
}

// CC and CR: the text centred or right-aligned in a field on the line.
int printJustified(UFCB* channel, const PrintElement& value, int kind, int width) {
    if (width < 1) {
        width = value.length;
        if (int e = fitField(channel, width))
            return e;
    }
    int column = lineColumn(channel);
    if (column + width - 1 > lineWidth(channel))
        return 720;
    std::vector<char> text(sizeof(bstring) + size_t(value.length));
    auto* counted = reinterpret_cast<bstring*>(text.data());
    counted->length = value.length;
    std::memcpy(counted->text(), value.text, size_t(value.length));
    if (int e = justifyText(counted, lineText(channel) + column - 1, width, kind, soflowIgnored()))
        return e;
    setLineColumn(channel, column + width);
    return 0;
}

int printNumberField(UFCB* channel, const FieldSpec& field, int width, double number) {
    std::vector<char> text(size_t(std::max(width, 1)) + 8, ' ');
    if (formatNumber(field, text.data(), number, BYTE_ORDER_NATIVE) < 1)
        return 726;
    return printPlaced(channel, text.data(), width, width);
}

// One element through the FORM items: literals and SKIP on the way are
// printed, the first item that takes a value prints the element.
int printUsingElement(UFCB* channel, FormWalk& walk, int& column, const PrintElement& value) {
    for (;;) {
        column = lineColumn(channel);
        int err = walk.nextFormItem();
        setLineColumn(channel, column);
        if (err)
            return err;
        const FieldSpec& field = walk.item;
        int width = field.kind == FORM_PIC ? field.width & ~PIC_EXPONENT_FLAG : field.width;
        if (field.kind != FORM_SKIP)
            if (int e = fitField(channel, width))
                return e;
        switch (field.kind) {
        case FORM_SKIP:
            if (int e = writeDisplayLine(channel, field.width))
                return e;
            continue;
        case FORM_LITERAL:
            if (int e = printPlaced(channel, field.text, width, width))
                return e;
            continue;
        case FORM_PIC: case FORM_GF: case FORM_GZ: case FORM_G:
            return value.isString ? printTextField(channel, value, width)
                                  : printNumberField(channel, field, width, value.number);
        case FORM_V: case FORM_C:
            return value.isString ? printTextField(channel, value, width) : 726;
        case FORM_CC: case FORM_CR:
            return value.isString ? printJustified(channel, value, field.kind, width) : 726;
        case FORM_NZ: case FORM_N: case FORM_ZD:
            return value.isString ? 726 : printNumberField(channel, field, width, value.number);
        case FORM_NO_DATA:
            return 803;  // a FORM item takes data but none is left
        default:
            return 816;  // a FORM item that cannot be used here
        }
    }
}

}  // namespace

int printUsingStatement(UFCB* channel, FormCode code, uintptr_t* values, int valueCount) {
    if ((channel->uftype != FILETYPE_WINDOW_DISPLAY && channel->uftype != FILETYPE_DISPLAY) || channel->ioMode == 1)
        return 721;
    if (int e = ensureLineBuffer(channel))
        return e;
    ioItemCount() = 0;
    std::vector<PrintElement> elements;
    if (int e = collectElements(values, valueCount, elements))
        return e;
    int column = lineColumn(channel);
    FormWalk walk(code, t.curpcb, &column);
    for (const PrintElement& element : elements) {
        if (int e = printUsingElement(channel, walk, column, element)) {
            if (t.curpcb && element.address)
                t.curpcb->errorValueAddress = element.address;
            return e;
        }
        ++ioItemCount();
    }
    // POS, X, SKIP and literals that follow the last element.
    int lastKind = 0, lastCount = 0;
    bool lastAtEnd = false;
    for (;;) {
        column = lineColumn(channel);
        bool more = walk.nextTrailingItem();
        setLineColumn(channel, column);
        if (!more)
            break;
        const FieldSpec& field = walk.item;
        if (field.kind == FORM_SKIP) {
            if (int e = writeDisplayLine(channel, field.width))
                return e;
        } else if (field.kind == FORM_LITERAL) {
            if (int e = fitField(channel, field.width))
                return e;
            if (int e = printPlaced(channel, field.text, field.width, field.width))
                return e;
        }
        lastKind = field.kind;
        lastCount = walk.count;
        lastAtEnd = walk.atEnd();
    }
    bool keepOpen = lastKind == FORM_SKIP || (lastKind == FORM_POS && (lastCount == 0 || (lastCount == 1 && lastAtEnd)));
    if (!keepOpen)
        if (int e = writeDisplayLine(channel, -1))
            return e;
    return channel->uftype == FILETYPE_DISPLAY ? displayFilePageCheck(channel) : showPartialLine(channel);
}

// ---------------------------------------------------------------------------
// Splitting input

namespace {

// Where one data element goes: a string with its room, or a number.
struct InputTarget {
    bool isString = false;
    bstring* text = nullptr;   // strings
    int room = 0;
    double* number = nullptr;  // numbers
};

// The elements of a data item in order; false when the item is no variable.
bool inputTargets(uintptr_t slot, std::vector<InputTarget>& out) {
    if (isImmediateSlot(slot))
        return false;
    DictionaryEntry* e = slotEntry(slot);
    if (e->isLiteral() && !(e->flags & ENTRY_ON_STACK))
        return false;
    if (e->dimensionCount() == 0) {
        InputTarget target;
        target.isString = e->isString();
        if (target.isString) {
            target.text = stringPointer(e);
            target.room = std::max(e->maxLength, 0);
        } else {
            target.number = numberPointer(e);
        }
        if (!target.text && !target.number)
            return false;
        out.push_back(target);
        return true;
    }
    void* data;
    int elementSize, count;
    getEntryStorage(e, data, elementSize, count);
    if (!data)
        return false;
    for (int i = 0; i < count; ++i) {
        uint8_t* element = static_cast<uint8_t*>(data) + size_t(i) * size_t(elementSize);
        InputTarget target;
        target.isString = e->isString();
        if (target.isString) {
            target.text = reinterpret_cast<bstring*>(element);
            target.room = std::max(e->maxLength, 0);
        } else {
            target.number = reinterpret_cast<double*>(element);
        }
        out.push_back(target);
    }
    return true;
}

// The next character of the source: 0 and c, or an error at its end.
int nextCharacter(InputSource& source, char& c) {
    while (source.position >= source.length) {
        if (!source.nextLine)
            return 501;
        if (int e = source.nextLine(source))
            return e;
    }
    c = source.text[source.position++];
    return 0;
}

bool atLineEnd(const InputSource& source) {
    return source.position >= source.length ||
           (source.lineMode && (source.text[source.position] == '\n' || source.text[source.position] == '\r'));
}

}  // namespace

// input_line: item { "," item } ; item: chars | quote { chars | quote quote } quote
int parseInputLine(InputSource& source, int statementCode, uintptr_t* items, int itemCount) {
    std::vector<InputTarget> targets;
    for (int i = 0; i < itemCount; ++i)
        if (!inputTargets(items[i], targets)) {
            noteFailingValue(items[i]);
            return 726;
        }
    bool plainInput = statementCode == ST_INPUT;
    // Characters are collected apart, so that a failing item leaves its
    // variable as it was.
    constexpr int NUMBER_SCRATCH = 100;
    std::vector<char> collected;
    for (InputTarget& target : targets) {
        int room = target.isString ? target.room : NUMBER_SCRATCH;
        collected.resize(size_t(std::max(room, 1)));
        char* store = collected.data();
        int length = 0;
        int quote = 0;
        int ending = 0;      // the error that ended the item, if any
        bool slashEnd = false;
        bool sawAny = false;
        for (;;) {
            char c;
            if (int e = nextCharacter(source, c)) {
                ending = e;
                break;
            }
            sawAny = true;
            if (source.lineMode && c == '\n')
                break;
            if (source.lineMode && c == 26) {
                if (length == 0 && !quote)
                    return 4270;
                ending = 4270;
                break;
            }
            if (plainInput) {
                if (quote) {
                    if (c == quote) {
                        if (source.position < source.length && source.text[source.position] == quote) {
                            ++source.position;  // a doubled quote stands for one
                        } else {
                            quote = 0;
                            continue;
                        }
                    }
                } else if (c == '"' || c == '\'') {
                    quote = c;
                    continue;
                } else if (c == ',') {
                    break;
                } else if (c == '/' && atLineEnd(source)) {
                    slashEnd = true;
                    break;
                }
            }
            if (source.lineMode && c == '\r' && source.position < source.length && source.text[source.position] == '\n')
                continue;
            if (length >= room) {
                if (soflowIgnored())
                    continue;
                return 58;
            }
            store[length++] = c;
        }
        if (ending && !(sawAny && (ending == 501 || ending == 4270)))
            return ending;
        if (target.isString) {
            std::memcpy(target.text->text(), store, size_t(length));
            target.text->length = length;
        } else {
            double x = 0;
            if (length > 0 && !parseInputNumber(store, length, &x))
                return 726;
            *target.number = x;
        }
        ++ioItemCount();
        if (slashEnd)
            return INPUT_ENDED_BY_SLASH;
        if (ending == 4270)
            return ending;  // end of file after a completed item
    }
    return 0;
}

// ---------------------------------------------------------------------------
// INPUT, LINPUT, RINPUT on a window

namespace {

bool fromProc() {
    return g_ioHooks.procInputActive && g_ioHooks.readProcInputLine && g_ioHooks.procInputActive();
}

int procNextLine(InputSource& source) {
    int n = g_ioHooks.readProcInputLine(source.lineBuffer, int(sizeof source.lineBuffer));
    if (n < 0)
        return -n;
    source.text = source.lineBuffer;
    source.length = std::min<int>(n, int(sizeof source.lineBuffer));
    source.position = 0;
    return 0;
}

int trimmedLength(const char* text, int length) {
    while (length > 0 && text[length - 1] == ' ')
        --length;
    return length;
}

// Reads one field: from the PROC file, or by line input on the client.
// text holds capacity bytes (the initial text); the entered length comes
// back in *entered.
int readField(UFCB* channel, bool proc, char* text, int capacity, int kind, int length, int waitSeconds, int* entered) {
    if (proc) {
        int n = g_ioHooks.readProcInputLine(text, capacity);
        if (n < 0)
            return -n;
        *entered = trimmedLength(text, std::min(n, capacity));
        return 0;
    }
    int result = windowLinputCall(channel, text, capacity, kind, length, waitSeconds);
    if (result == ERR_HELP_KEY)
        return 5;
    if (result)
        return result;
    if ((channel->state & 0x7F) == LINPUT_TIMEOUT_KIND)
        return 4145;
    *entered = trimmedLength(text, capacity);
    return 0;
}

// RINPUT shows the value in the lines its field spans: the window scrolls
// for every line beyond the first.
int showRinputValue(UFCB* channel, const char* text, int length, int lines) {
    int width = lineWidth(channel);
    int bottom = bottomRow(channel);
    for (int i = 1; i < lines; ++i)
        if (int e = windowScreenCall(channel, SCREEN_SCROLL_LINE, bottom, 0, nullptr, 0))
            return e;
    std::vector<char> row(size_t(width), ' ');
    for (int i = 0; i < lines; ++i) {
        std::fill(row.begin(), row.end(), ' ');
        int from = i * width;
        if (from < length)
            std::memcpy(row.data(), text + from, size_t(std::min(width, length - from)));
        if (int e = windowScreenCall(channel, SCREEN_SHOW_LINE, bottom - lines + 1 + i, 0, row.data(), width))
            return e;
    }
    return 0;
}

int lineInput(int statementCode, UFCB* channel, uintptr_t* items, int itemCount, int waitSeconds, bool proc) {
    if (itemCount != 1 || isImmediateSlot(items[0]))
        return 726;
    DictionaryEntry* e = slotEntry(items[0]);
    if (!e->isString() || e->dimensionCount() != 0 || (e->isLiteral() && !(e->flags & ENTRY_ON_STACK)) ||
        !stringPointer(e)) {
        noteFailingValue(items[0]);
        return 726;
    }
    bstring* value = stringPointer(e);
    int maxLength = std::max(e->maxLength, 0);
    int width = lineWidth(channel);
    int capacity = std::min(width, maxLength);
    std::vector<char> field;
    if (statementCode == ST_RINPUT) {
        const char* text;
        int length;
        entryText(e, text, length);
        int lines = std::max(1, (length + width - 1) / width);
        int rows = bottomRow(channel) + 1;
        if (lines > rows)
            return 8002;
        capacity = std::min(width * lines, maxLength);
        field.assign(size_t(std::max(capacity, 1)), ' ');
        std::memcpy(field.data(), text, size_t(std::min(length, capacity)));
        if (!proc)
            if (int err = showRinputValue(channel, text, length, lines))
                return err;
    } else {
        field.assign(size_t(std::max(capacity, 1)), ' ');
    }
    int entered = 0;
    int kind = statementCode == ST_RINPUT ? 2 : 1;
    if (int err = readField(channel, proc, field.data(), capacity, kind, capacity, waitSeconds, &entered))
        return err;
    std::memcpy(value->text(), field.data(), size_t(entered));
    value->length = entered;
    ioItemCount() = 1;
    return 0;
}

}  // namespace

int inputStatement(int statementCode, UFCB* channel, uintptr_t* items, int itemCount, int waitSeconds) {
    if (channel->uftype != FILETYPE_WINDOW_DISPLAY)
        return 721;
    if (int e = ensureLineBuffer(channel))
        return e;
    ioItemCount() = 0;
    bool proc = fromProc();
    if (!proc)
        if (int e = writeDisplayLine(channel, 1))
            return e;
    // Status-line part 0 shows INPUT while the statement waits, then what it
    // showed before. The run status itself stays: it has no INPUT value.
    std::string shownMode = statusLinePartText(STATUS_PART_MODE);
    if (g_runHooks.statusLine)
        g_runHooks.statusLine(STATUS_PART_MODE, "INPUT");

    int err;
    if (statementCode == ST_INPUT) {
        int width = lineWidth(channel);
        char* text = lineText(channel);
        InputSource source;
        if (proc) {
            source.lineMode = true;
            source.nextLine = procNextLine;
            err = 0;
        } else {
            int entered = 0;
            err = readField(channel, false, text, width, 1, width, waitSeconds, &entered);
            source.text = text;
            source.length = entered;
        }
        if (!err) {
            err = parseInputLine(source, statementCode, items, itemCount);
            if (err == INPUT_ENDED_BY_SLASH)
                err = 0;
        }
    } else {
        err = lineInput(statementCode, channel, items, itemCount, waitSeconds, proc);
    }

    if (g_runHooks.statusLine)
        g_runHooks.statusLine(STATUS_PART_MODE, shownMode.c_str());
    // A lost client link is not followed by more screen calls.
    if (!proc && err != ERR_CONNECTION_LOST)
        if (int e = windowScreenCall(channel, SCREEN_SCROLL_LINE, bottomRow(channel), 0, nullptr, 0); e && !err)
            err = e;
    clearLine(channel);
    return err;
}
