// Statement-level I/O entry: reads a statement's option items, picks its
// channel and runs the statements of group 1 that display windows serve
// (PRINT, INPUT, LINPUT, RINPUT); the others go to the file statements.
#include "printio.h"

#include "record.h"
#include "runfile.h"
#include "stubs.h"

#include "channels.h"
#include "qdfile.h"
#include "run.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Option item codes (low 6 bits of an option byte).
enum IoOptionCode {
    IO_SQL = 2, IO_SELECT = 11, IO_WAIT = 12, IO_EXTERNAL = 13, IO_ATTR = 14, IO_BORDER = 15, IO_CHANNEL = 16,
    IO_USING_LINE = 17, IO_USING_TEXT = 18, IO_FIELDS = 19, IO_PRINT_LIST = 20, IO_RELEASE = 23, IO_DISPLAY = 24,
    IO_INTERNAL = 25, IO_INPUT = 26, IO_OUTPUT = 27, IO_OUTIN = 28, IO_SEQUENTIAL = 29, IO_RELATIVE = 30,
    IO_KEYED = 31, IO_BUTTONS = 32, IO_MENU = 33, IO_HELP = 35, IO_STATUS = 36, IO_ATTN = 37, IO_FKEY = 38, IO_RESERVE = 39,
    IO_END = 41, IO_FIRST = 42, IO_LAST = 44, IO_NEXT = 45, IO_PRIOR = 46, IO_KEY = 48, IO_REC = 52, IO_POS = 53,
    IO_LINK = 54,
};

// The access request of the options (the record, key-equal and key-at-or-after
// requests; the file-operation code is this plus 0x50 or 0x60).
constexpr int IO_REQUEST_RECORD = 3;
constexpr int IO_REQUEST_KEY_EQUAL = 11;
constexpr int IO_REQUEST_KEY_GE = 12;

// The InputState's fields mode of FIELDS, SELECT and BUTTONS.
constexpr int FIELDS_MODE_FIELDS = 0;
constexpr int FIELDS_MODE_SELECT = 1;
constexpr int FIELDS_MODE_BUTTONS = 32;

// OPEN kind of a display file.
constexpr int OPEN_KIND_DISPLAY = 20;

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

// A record statement (READ, WRITE, REWRITE) on a record file of the
// operating system changes values only when a READ's data items are all
// scalars (READ MAT may redimension its array; WRITE and REWRITE only read
// their items): no entry, no storage address, no line and no code change,
// and the file layer calls nothing back meanwhile. Files on the client and
// devices (handles past the operating system's range) wait on the client
// link, which may serve other requests while it waits.
bool changesValuesOnly(int code, const UFCB* channel, const uintptr_t* items, int itemCount) {
    if (code == ST_READ) {
        for (int i = 0; i < itemCount; ++i)
            if (!isImmediateSlot(items[i]) && slotEntry(items[i])->dimensionCount() != 0)
                return false;
    } else if (code != ST_WRITE && code != ST_REWRITE) {
        return false;
    }
    if (!channel || (channel->uftype != FILETYPE_INTERNAL && channel->uftype != FILETYPE_EXTERNAL))
        return false;
    auto local = [](const DataFile* file) {
        return file && unsigned(file->handle - QD_OS_HANDLE_FIRST) <= unsigned(QD_OS_HANDLE_LAST - QD_OS_HANDLE_FIRST) &&
               file->httpKind == 0;
    };
    return local(channel->dataFile) && (!channel->keyFile || local(channel->keyFile));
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
    bool fields = false;
    for (const uint8_t* p = cursor;; p += optionSize(*p)) {
        uint8_t item = *p;
        int code = item & ITEM_CODE_MASK;
        switch (code) {
        case IO_SELECT: case IO_WAIT: case IO_ATTR: case IO_BORDER: case IO_CHANNEL: case IO_USING_TEXT:
        case IO_FIELDS:
            fields = fields || code == IO_SELECT || code == IO_FIELDS;
            ++count;
            break;
        case IO_HELP:
            // After FIELDS or SELECT the code without an operand is HELP with
            // its specification; otherwise a menu word or an error condition.
            if (!fields || (item & OPTION_HAS_OPERAND))
                return count;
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

int parseRecordOption(int statementCode, int code, uintptr_t* values, int valueCount, int& next, IoOptions& options);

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
            int n;
            if (x >= 0 && x <= 999 && x == double(int(x)))
                n = int(x);  // a whole number: rounding leaves it as it is
            else
                n = std::isfinite(x) ? roundToInt(x) : -1;
            if (!validChannelNumber(n, statementCode))
                return 706;
            options.channelNumber = n;
            options.channelGiven = 1;
            options.channelSought = false;
            break;
        }
        case IO_WAIT:
            options.waitSeconds = waitValue(optionNumber(values, valueCount, next));
            break;
        case IO_FIELDS: case IO_SELECT:
            options.fieldsSpec = optionEntry(values, valueCount, next);
            g_stubSession.inputState.mode = code == IO_SELECT ? FIELDS_MODE_SELECT : FIELDS_MODE_FIELDS;
            break;
        case IO_BUTTONS:
            if (item & OPTION_HAS_OPERAND)
                return 0;  // the SOFLOW condition item: the conditions follow
            options.fieldsSpec = optionEntry(values, valueCount, next);
            g_stubSession.inputState.mode = FIELDS_MODE_BUTTONS;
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
        case IO_SQL:
            options.fileKind = FILETYPE_SQL;  // OPEN takes the SQL text from its data items
            break;
        case IO_EXTERNAL:
            options.fileKind = FILETYPE_EXTERNAL;
            break;
        case IO_DISPLAY:
            options.fileKind = OPEN_KIND_DISPLAY;
            break;
        case IO_INTERNAL:
            options.fileKind = FILETYPE_INTERNAL;
            break;
        case IO_INPUT: case IO_OUTPUT: case IO_OUTIN:
            options.ioMode = code - IO_INPUT + IOMODE_INPUT;
            break;
        case IO_SEQUENTIAL: case IO_RELATIVE: case IO_KEYED:
            options.accessMode = code - IO_SEQUENTIAL + ACCESS_SEQUENTIAL;
            break;
        case IO_RELEASE:
            options.lockMode = LOCK_RELEASE;
            break;
        case IO_RESERVE:
            if (statementCode == ST_DISPLAY)
                return 0;
            options.lockMode = LOCK_RESERVE;
            break;
        case IO_MENU: case IO_MENU + 1: case IO_MENU + 2: case IO_STATUS:
            if (code == IO_HELP && options.fieldsSpec && !(item & OPTION_HAS_OPERAND) &&
                statementCode != ST_DISPLAY) {
                options.helpSpec = optionEntry(values, valueCount, next);  // HELP S of FIELDS and SELECT
                break;
            }
            if (statementCode != ST_DISPLAY &&
                (statementCode != ST_INPUT || options.fieldsSpec || (item & OPTION_HAS_OPERAND)))
                return 0;  // an error condition of the same code follows
            options.menuWord = code;
            break;
        default: {
            int e = parseRecordOption(statementCode, code, values, valueCount, next, options);
            if (e > 0)
                return e;
            if (e < 0) {
                options.otherOption = 1;  // not an I/O option: the list ends on it
                return 0;
            }
            break;
        }
        }
        if (last)
            return 0;
        cursor += optionSize(item);
    }
}

namespace {

// The channel the options name, when it is open (the checks of the record
// options need its access and key file).
UFCB* optionChannel(IoOptions& options) {
    if (!options.channelGiven)
        return nullptr;
    if (!options.channelSought) {
        options.channel = findChannel(options.channelNumber);
        options.channelSought = true;
    }
    return options.channel;
}

int keyLength(const UFCB* channel) {
    return channel->keyFile ? channel->keyFile->keyWidth : 0;
}

// The text of a key option's value ("" for no value or a number).
void keyText(DictionaryEntry* value, const char*& text, int& length) {
    text = "";
    length = 0;
    if (value && value->isString())
        entryText(value, text, length);
}

// Remembers a key value in the channel for the keyed requests of the file
// layer; false when it is longer than any key.
bool rememberKey(UFCB* channel, const char* text, int length, int request) {
    if (length > MAX_KEY_WIDTH)
        return false;
    std::memcpy(channel->keyValue, text, size_t(length));
    channel->keyValueLength = length;
    channel->lastKeyRequest = request;
    return true;
}

}  // namespace

// The positioning, key and record options of the record statements: -1
// when the code is none of them, else 0 or an error.
int parseRecordOption(int statementCode, int code, uintptr_t* values, int valueCount, int& next, IoOptions& options) {
    if (code != IO_ATTN && code != IO_FKEY && !(code >= IO_END && code <= IO_PRIOR) && !(code >= IO_KEY && code <= IO_LINK))
        return -1;  // the list ends here: no channel to look up
    UFCB* channel = optionChannel(options);
    bool sequential = channel && channel->access == ACCESS_SEQUENTIAL;
    switch (code) {
    case IO_ATTN:
        if (channel) {
            if (channel->access != ACCESS_KEYED)
                return 702;
            if (channel->ufbufferSize < keyLength(channel) + 4)
                return 718;
        }
        options.keyOnly = 1;
        if (!options.positionWord)
            options.positionWord = 1;
        return 0;
    case IO_FKEY:
        if (channel && channel->currentRecord == 0)
            return 715;
        if (sequential)
            return 721;
        options.positionWord = IO_FKEY;
        return 0;
    case IO_END: case IO_FIRST: case IO_LAST: case IO_NEXT: case IO_PRIOR:
        if (sequential)
            return 721;
        options.positionWord = (code == IO_NEXT && statementCode == ST_READ) ? 0 : code;
        return 0;
    case IO_KEY: case IO_KEY + 1: case IO_KEY + 2: case IO_KEY + 3: {
        DictionaryEntry* value = optionEntry(values, valueCount, next);
        options.keyValue = value;
        options.operation = (code == IO_KEY || code == IO_KEY + 2) ? IO_REQUEST_KEY_EQUAL : IO_REQUEST_KEY_GE;
        if (channel) {
            if (channel->access != ACCESS_KEYED || channel->linked)
                return 702;
            const char* text;
            int length;
            keyText(value, text, length);
            bool exact = code <= IO_KEY + 1;  // KEY= and KEY>= give the whole key
            if (exact ? length != keyLength(channel) : length > keyLength(channel))
                return 718;
            if (!rememberKey(channel, text, length, options.operation))
                return 718;
        }
        return 0;
    }
    case IO_REC: case IO_POS: {
        double x = optionNumber(values, valueCount, next);
        if (channel) {
            if (sequential || (code == IO_POS && channel->uftype == FILETYPE_INTERNAL))
                return 703;
            channel->recPosFlag = code == IO_POS ? 1 : 0;
        }
        options.operation = IO_REQUEST_RECORD;
        // Rounded down after a small addition, so that 2.9999995 is record 3.
        double r = std::floor(x + 1e-6);
        options.recordValue = std::isfinite(r) ? int64_t(std::clamp(r, -9e15, 9e15)) : 0;
        options.recordGiven = 1;
        return 0;
    }
    case IO_LINK: {
        DictionaryEntry* value = optionEntry(values, valueCount, next);
        options.keyValue = value;
        if (channel) {
            if (channel->access != ACCESS_KEYED && !channel->linked)
                return 702;
            int wanted = keyLength(channel);
            if (channel->linked && channel->dataFile)
                wanted = channel->keyFile ? keyLength(channel) : channel->dataFile->keyWidth;
            const char* text;
            int length;
            keyText(value, text, length);
            if (length != wanted)
                return 718;
            if (!rememberKey(channel, text, length, IO_LINK))
                return 718;
        }
        return 0;
    }
    default:
        return -1;
    }
}

// io_statement: statement_byte [operand] { option } [print_list] { condition } terminator
int ioStatement(const uint8_t* cursor, uint8_t statementByte) {
    int code = statementByte & ITEM_CODE_MASK;
    IoOptions options;
    uintptr_t* base = g_stacks.rpnstkbase;
    int total = rpnDepth();
    int optionCount = 0;
    g_ioPlace = IoStatementPlace{};
    g_stubSession.inputState.mode = FIELDS_MODE_FIELDS;
    if ((statementByte & ITEM_KIND_MASK) == ITEM_ONE) {
        g_ioPlace.lineOperand = readInt16(cursor);
        cursor += 2;
    }
    if ((statementByte & ITEM_KIND_MASK) != ITEM_TERMINATOR) {
        g_ioPlace.optionStart = cursor;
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
    g_ioPlace.optionEnd = cursor;
    // The items are named to the client's messages only while they are on
    // the stack.
    struct ItemsInView {
        ItemsInView(uintptr_t* items, int count) {
            g_ioPlace.items = items;
            g_ioPlace.itemCount = count;
        }
        ~ItemsInView() {
            g_ioPlace.items = nullptr;
            g_ioPlace.itemCount = 0;
        }
    } itemsInView(items, itemCount);

    // READ and RESTORE without a channel (or with channel 0) work on the
    // program's DATA statements.
    bool dataStatement = !options.channelGiven || options.channelNumber == 0;
    if (code == ST_READ && dataStatement) {
        ioItemCount() = 0;
        int err = readDataStatement(items, itemCount);
        if (err && t.curpcb)
            t.curpcb->errorValueAddress = recordFailingElement();
        clearRpn();
        return err;
    }
    if (code == ST_RESTORE && dataStatement) {
        if (t.curpcb) {
            int line = g_ioPlace.lineOperand;
            restoreDataPointer(t.curpcb, isValidLine(line) ? line : -1);
        }
        clearRpn();
        return 0;
    }

    UFCB* channel = nullptr;
    if (options.channelGiven) {
        channel = options.channelSought ? options.channel : findChannel(options.channelNumber);
        if (!channel && code == ST_OPEN && options.channelNumber == 250) {
            clearRpn();
            return 706;  // the debugger output channel opens itself
        }
        if (!channel && code != ST_OPEN && (options.channelNumber == 255 || options.channelNumber == 250)) {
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
    // The window's control byte (the client's replies set it); file channels
    // keep the byte for the file layer.
    if (channel && channel->uftype == FILETYPE_WINDOW_DISPLAY)
        channel->state = 0;

    int err;
    bool display = channel && channel->uftype == FILETYPE_WINDOW_DISPLAY && !options.fieldsSpec && !options.border;
    // PRINT without FIELDS or BORDER on a display file collects its lines
    // the same way; writeDisplayLine sends them to the file.
    bool displayFile = channel && channel->uftype == FILETYPE_DISPLAY && !options.fieldsSpec && !options.border;
    if (code == ST_PRINT && displayFile)
        startOutputAfterInput(channel);
    if (code == ST_FORM) {
        err = 0;  // FORM lines are read through USING
    } else if (code == ST_PRINT && displayFile && options.usingGiven) {
        err = printUsingStatement(channel, options.formCode, items, itemCount);
    } else if (code == ST_PRINT && displayFile && options.printList) {
        err = printStatement(channel, cursor, items, itemCount);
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
        if (err == 0 && changesValuesOnly(code, channel, items, itemCount))
            noteIoKeepsResolutions();
    } else {
        err = 9302;
    }
    clearRpn();
    return err;
}

void bindIoStatement() {
    g_runHooks.ioStatement = ioStatement;
    g_ioHooks.fileStatement = fileStatement;
    g_ioHooks.openSpecialChannel = openSpecialChannel;
}
