// Statement-level I/O entry: reads a statement's option items, picks its
// channel and runs the statements of group 1 that display windows serve
// (PRINT, INPUT, LINPUT, RINPUT); the others go to the file statements.
#include "printio.h"

#include "channels.h"
#include "run.h"

#include <cmath>

namespace {

// Option item codes (low 6 bits of an option byte).
enum IoOptionCode {
    IO_SQL = 2, IO_SELECT = 11, IO_WAIT = 12, IO_EXTERNAL = 13, IO_ATTR = 14, IO_BORDER = 15, IO_CHANNEL = 16,
    IO_USING_LINE = 17, IO_USING_TEXT = 18, IO_FIELDS = 19, IO_PRINT_LIST = 20, IO_RELEASE = 23, IO_DISPLAY = 24,
    IO_INTERNAL = 25, IO_INPUT = 26, IO_OUTPUT = 27, IO_OUTIN = 28, IO_SEQUENTIAL = 29, IO_RELATIVE = 30,
    IO_KEYED = 31, IO_BUTTONS = 32, IO_MENU = 33, IO_STATUS = 36, IO_ATTN = 37, IO_FKEY = 38, IO_RESERVE = 39,
    IO_END = 41, IO_FIRST = 42, IO_LAST = 44, IO_NEXT = 45, IO_PRIOR = 46, IO_KEY = 48, IO_LINK = 54,
};

constexpr uint8_t OPTION_HAS_OPERAND = 0x80;
constexpr uint8_t OPTION_LAST = 0x40;

// Option values of the statement's kind 10 operand and of items with an
// operand: an int16 follows the byte.
int optionSize(uint8_t item) {
    return (item & OPTION_HAS_OPERAND) ? 3 : 1;
}

DictionaryEntry* optionEntry(uintptr_t* values, int count, int& next) {
    if (next >= count)
        return nullptr;
    uintptr_t slot = values[next++];
    return isImmediateSlot(slot) ? nullptr : slotEntry(slot);
}

double optionNumber(uintptr_t* values, int count, int& next) {
    return next < count ? slotNumber(values[next++]) : 0;
}

// WAIT=: 0 for a negative value, -1 for 0, the value up to 32767.
int waitValue(double x) {
    int n = roundToInt(x);
    if (n < 0)
        return 0;
    if (n == 0)
        return -1;
    return n > 32767 ? 32767 : n;
}

bool validChannelNumber(int n, int statementCode) {
    if (n == 253)
        return statementCode == ST_OPEN || statementCode == ST_CLOSE;
    return (n >= 0 && n <= 199) || n == 250 || n == 255 || (n >= 300 && n <= 999);
}

// The default channel: channel 253 for a plain PRINT while it is open,
// else the console of the current screen chain.
UFCB* defaultChannel(int statementCode, const IoOptions& options) {
    if (statementCode == ST_PRINT && !options.fieldsSpec && !options.border)
        if (UFCB* c = findChannel(253))
            return c;
    return g_ioHooks.currentConsole ? g_ioHooks.currentConsole() : nullptr;
}

// A window that reaches past the console prints on the console instead.
UFCB* selectPrintChannel(UFCB* channel) {
    if (channel->uftype != FILETYPE_WINDOW_DISPLAY || !g_ioHooks.currentConsole)
        return channel;
    UFCB* console = g_ioHooks.currentConsole();
    if (!console || console == channel)
        return channel;
    if (channel->startColumn + channel->columns > console->columns ||
        channel->startRow + channel->rows > console->rows)
        return console;
    return channel;
}

}  // namespace

UFCB* findChannel(int number) {
    UFCB* console = g_ioHooks.currentConsole ? g_ioHooks.currentConsole() : nullptr;
    if (number == 0)
        return console;
    for (UFCB* c = console ? console->next : nullptr; c; c = c->next)
        if (c->ufnbr == number)
            return c;
    return nullptr;
}

int countIoOperands(const uint8_t* cursor, int statementCode) {
    int count = 0;
    for (const uint8_t* p = cursor;; p += optionSize(*p)) {
        uint8_t item = *p;
        int code = item & ITEM_CODE_MASK;
        switch (code) {
        case IO_SELECT: case IO_WAIT: case IO_ATTR: case IO_BORDER: case IO_CHANNEL: case IO_USING_TEXT:
        case IO_FIELDS:
            ++count;
            break;
        case IO_USING_LINE:
            if (!(item & OPTION_HAS_OPERAND))
                ++count;  // USING with a text: the value is on the RPN stack
            break;
        case IO_BUTTONS:
            if (item & OPTION_HAS_OPERAND)
                return count;
            ++count;
            break;
        case IO_SQL: case IO_RELEASE: case IO_ATTN: case IO_FKEY: case IO_FIRST: case IO_LAST:
        case IO_NEXT: case IO_PRIOR:
            break;
        case IO_RESERVE:
            if (statementCode == ST_DISPLAY)
                return count;
            break;
        default:
            if (code >= IO_KEY && code <= IO_LINK) {
                ++count;
                break;
            }
            return count;
        }
        if (item & OPTION_LAST)
            return count;
    }
}

int parseIoOptions(int statementCode, const uint8_t*& cursor, uintptr_t* values, int valueCount,
                   IoOptions& options) {
    int next = 0;
    for (;;) {
        uint8_t item = *cursor;
        int code = item & ITEM_CODE_MASK;
        bool last = item & OPTION_LAST;
        switch (code) {
        case IO_PRINT_LIST:
            options.printList = true;
            ++cursor;
            return 0;
        case IO_CHANNEL: {
            double x = optionNumber(values, valueCount, next);
            int n = std::isfinite(x) ? roundToInt(x) : -1;
            if (!validChannelNumber(n, statementCode))
                return 706;
            options.channelNumber = n;
            options.channelGiven = 1;
            break;
        }
        case IO_WAIT:
            options.waitSeconds = waitValue(optionNumber(values, valueCount, next));
            break;
        case IO_FIELDS: case IO_SELECT:
            options.fieldsSpec = optionEntry(values, valueCount, next);
            break;
        case IO_BUTTONS:
            if (item & OPTION_HAS_OPERAND)
                return 0;  // the SOFLOW condition item: the conditions follow
            options.fieldsSpec = optionEntry(values, valueCount, next);
            break;
        case IO_ATTR:
            options.keyValue = optionEntry(values, valueCount, next);
            break;
        case IO_BORDER:
            if (!options.keyValue)
                options.keyValue = optionEntry(values, valueCount, next);
            else
                ++next;
            options.border = true;
            break;
        case IO_USING_LINE:
            if (item & OPTION_HAS_OPERAND) {
                if (int e = formCodeOfLine(readInt16(cursor + 1), options.formCode))
                    return e;
                options.usingGiven = true;
                break;
            }
            [[fallthrough]];  // the statement compiler marks a USING text by the missing operand
        case IO_USING_TEXT: {
            DictionaryEntry* text = optionEntry(values, valueCount, next);
            if (!text || !text->isString())
                return 707;
            const char* form;
            int length;
            entryText(text, form, length);
            if (int e = formCodeOfText(form, length, options.formStorage, options.formCode))
                return e;
            options.usingGiven = true;
            break;
        }
        default:
            // Options of the record and file statements are read by the
            // file statements themselves; here they only end the list.
            options.otherOption = 1;
            return 0;
        }
        if (last)
            return 0;
        cursor += optionSize(item);
    }
}

// io_statement: statement_byte [operand] { option } [print_list] { condition } terminator
int ioStatement(const uint8_t* cursor, uint8_t statementByte) {
    int code = statementByte & ITEM_CODE_MASK;
    IoOptions options;
    uintptr_t* base = g_stacks.rpnstkbase;
    int total = rpnDepth();
    int optionCount = 0;
    if ((statementByte & ITEM_KIND_MASK) == ITEM_ONE)
        cursor += 2;
    if ((statementByte & ITEM_KIND_MASK) != ITEM_TERMINATOR) {
        optionCount = countIoOperands(cursor, code);
        if (optionCount > total) {
            clearRpn();
            return 9005;
        }
        if (int e = parseIoOptions(code, cursor, base, optionCount, options)) {
            clearRpn();
            return e;
        }
    }
    uintptr_t* items = base + optionCount;
    int itemCount = total - optionCount;

    UFCB* channel = nullptr;
    if (options.channelGiven) {
        channel = findChannel(options.channelNumber);
        if (!channel && (options.channelNumber == 255 || options.channelNumber == 250)) {
            int e = g_ioHooks.openSpecialChannel ? g_ioHooks.openSpecialChannel(options.channelNumber) : 704;
            if (e) {
                clearRpn();
                return e;
            }
            channel = findChannel(options.channelNumber);
        }
        if (!channel && code != ST_OPEN) {
            clearRpn();
            return 704;
        }
        if (channel && code == ST_RINPUT && options.channelNumber != 0 && channel->uftype != FILETYPE_WINDOW_DISPLAY) {
            clearRpn();
            return 706;
        }
    } else {
        channel = defaultChannel(code, options);
    }
    if (channel)
        channel->state = 0;

    int err;
    bool display = channel && channel->uftype == FILETYPE_WINDOW_DISPLAY && !options.fieldsSpec && !options.border;
    if (code == ST_FORM) {
        err = 0;  // FORM lines are read through USING
    } else if (code == ST_PRINT && display && options.usingGiven) {
        channel = selectPrintChannel(channel);
        err = printUsingStatement(channel, options.formCode, items, itemCount);
    } else if (code == ST_PRINT && display && options.printList) {
        channel = selectPrintChannel(channel);
        err = printStatement(channel, cursor, items, itemCount);
    } else if ((code == ST_INPUT || code == ST_LINPUT || code == ST_RINPUT) && display && !options.menuWord) {
        err = inputStatement(code, channel, items, itemCount, options.waitSeconds);
    } else if (g_ioHooks.fileStatement) {
        err = g_ioHooks.fileStatement(code, options, channel, items, itemCount);
    } else {
        err = 9302;
    }
    clearRpn();
    return err;
}

void bindIoStatement() {
    g_runHooks.ioStatement = ioStatement;
}
