// OPEN, CLOSE, READ, REREAD, WRITE, REWRITE, DELETE, RESTORE, RELEASE and
// RESERVE on file channels: the choice of the file-layer request from the
// statement's options and the channel's last-operation state, and the
// record conversions around it.
#include "runfile.h"

#include "print.h"
#include "printer.h"

#include "bopen.h"
#include "channels.h"
#include "file.h"
#include "logger.h"
#include "numtext.h"
#include "operands.h"
#include "record.h"
#include "run.h"
#include "settings.h"
#include "stubs.h"
#include "testhooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

IoStatementPlace g_ioPlace;

#ifdef LM_TEST_HOOKS
RunFileTestHooks g_runFileTestHooks;
#endif

namespace {

// One request of the file layer on a channel or a data file.
int fileRequest(UFCB* channel, int code) {
#ifdef LM_TEST_HOOKS
    if (g_runFileTestHooks.channelRequest)
        return g_runFileTestHooks.channelRequest(channel, code);
#endif
    return fileOperation(channel, code);
}

int fileRequest(DataFile* file, int code) {
#ifdef LM_TEST_HOOKS
    if (g_runFileTestHooks.fileRequest)
        return g_runFileTestHooks.fileRequest(file, code);
#endif
    return fileOperation(file, code);
}

// Last-operation states (see runfile.h).
constexpr uint8_t STATE_RESTORED = 0;
constexpr uint8_t STATE_READ = 1;
constexpr uint8_t STATE_MOVED = 2;
constexpr uint8_t STATE_POSITIONED = 3;

// Positioning words of the options.
constexpr int WORD_ATTN = 1;
constexpr int WORD_FKEY = 38;
constexpr int WORD_END = 41;
constexpr int WORD_FIRST = 42;
constexpr int WORD_LAST = 44;
constexpr int WORD_NEXT = 45;
constexpr int WORD_PRIOR = 46;

constexpr int REQUEST_RECORD = 3;  // the options' REC= / POS= request
constexpr int KEY_FILE_VARIANT = 8;  // bit 3: the same request in key order

// The request of an undefined positioning code: READ PRIOR under S/36-MODE
// on a positioned record asks for the record before it, which read-previous
// (97) gives from the current position.
constexpr int S36_PRIOR_REREAD = 97;

bool hasKeyFile(const UFCB* channel) {
    return channel->keyFile != nullptr;
}

// The key-file variant of a request when the channel has a key file.
int ordered(int code, const UFCB* channel) {
    return hasKeyFile(channel) ? code | KEY_FILE_VARIANT : code;
}

bool locksRecords(const UFCB* channel) {
    return channel->lockingOn != 0;
}

uint8_t positionedState(const UFCB* channel) {
    return locksRecords(channel) ? STATE_POSITIONED : STATE_RESTORED;
}

bool s36Mode() {
    return g_numberSettings.s36Mode;
}

const FormCode* formOf(const IoOptions& options) {
    return options.usingGiven ? &options.formCode : nullptr;
}

bool emptyFile(const UFCB* channel) {
    return channel->dataFile && channel->dataFile->recordCount <= 0;
}

void noteFailingElement() {
    if (t.curpcb)
        t.curpcb->errorValueAddress = recordFailingElement();
}

// The overflow fill of numeric text fields is the channel's while its
// statement runs.
struct ChannelFill {
    explicit ChannelFill(const UFCB* channel) : saved_(g_numberSettings.overflowFill) {
        g_numberSettings.overflowFill = channel->overflowFill ? channel->overflowFill : -1;
    }
    ~ChannelFill() { g_numberSettings.overflowFill = saved_; }

private:
    int saved_;
};

// FIRST on a linked channel: back along the link list to its head with
// read-previous until the file layer answers end of file or record not
// found or the link slot is 0, then the head record is read.
int walkToLinkHead(UFCB* channel) {
    constexpr int LINK_WALK_LIMIT = 1 << 24;  // a corrupt link ring cannot hold the statement forever
    for (int steps = 0; channel->chainPrevious != 0 && steps < LINK_WALK_LIMIT; ++steps) {
        int e = fileRequest(channel, FOP_READ_PRIOR);
        if (e == 4270 || e == 57)
            break;
        if (e)
            return e;
    }
    return fileRequest(channel, FOP_POSITION_CURRENT);
}

// ---- RESTORE ---------------------------------------------------------------

int restoreChannel(const IoOptions& options, UFCB* channel) {
    if (channel->access != ACCESS_SEQUENTIAL && channel->ioMode == IOMODE_OUTPUT)
        return 711;
    if (channel->access == ACCESS_KEYED) {
        if (options.operation == REQUEST_RECORD)
            return 703;
        if (int e = allocateRecordBuffer(channel))
            return e;
    }
    if (channel->uftype <= FILETYPE_INTERNAL)
        channel->lockClause = LOCK_RELEASE;  // positioning keeps no record locks
    if (channel->access == ACCESS_SEQUENTIAL && channel->ioMode == IOMODE_OUTPUT) {
        // An output-only sequential file is emptied instead.
        if (channel->shareMode != 0)
            return 4148;
        if (!channel->dataFile)
            return 721;
        if (int e = fileRequest(channel->dataFile, FOP_EMPTY))
            return e;
        channel->currentRecord = 0;
        channel->lastOperation = STATE_MOVED;
        return 0;
    }
    int64_t before = channel->currentRecord;
    uint8_t state = positionedState(channel);
    int e = 0;
    switch (options.positionWord) {
    case WORD_FIRST:
        if (emptyFile(channel))
            return 4270;
        if (channel->linked) {
            e = walkToLinkHead(channel);
        } else if (!(e = fileRequest(channel, ordered(FOP_REWIND, channel)))) {
            e = fileRequest(channel, ordered(FOP_READ_NEXT, channel));
        }
        break;
    case WORD_LAST:
        if (emptyFile(channel))
            return 4270;
        e = fileRequest(channel, ordered(FOP_POSITION_LAST, channel));
        break;
    case WORD_NEXT:
        e = fileRequest(channel, ordered(FOP_READ_NEXT, channel));
        break;
    case WORD_PRIOR:
        e = fileRequest(channel, ordered(FOP_POSITION_PRIOR, channel));
        break;
    case WORD_END:
        e = fileRequest(channel, FOP_POSITION_END);
        break;
    case WORD_FKEY:
        if (hasKeyFile(channel)) {
            if (channel->currentRecord == 0)
                return 715;
            e = fileRequest(channel, FOP_KEY_REREAD);
        }
        break;
    default:
        if (options.operation) {
            channel->currentRecord = options.recordValue;
            e = fileRequest(channel, options.operation + 0x50);
        } else {
            e = fileRequest(channel, ordered(FOP_REWIND, channel));
            state = STATE_MOVED;
        }
        break;
    }
    if (e) {
        channel->currentRecord = before;
        return e;
    }
    channel->lastOperation = state;
    if (hasKeyFile(channel) && state != STATE_MOVED) {
        // The next READ reads this record again.
        channel->savedPosition = channel->currentRecord;
        channel->rereadPending = 1;
    } else {
        channel->rereadPending = 0;
    }
    return 0;
}

// ---- record statements -----------------------------------------------------

// The checks every record statement makes; 0 or an error.
int recordChecks(int statementCode, const IoOptions& options, UFCB* channel) {
    int need = IOMODE_INPUT;
    if (statementCode == ST_WRITE)
        need = IOMODE_OUTPUT;
    else if (statementCode == ST_REWRITE || statementCode == ST_DELETE)
        need = IOMODE_OUTIN;
    if (statementCode != ST_DELETE)
        ioItemCount() = 0;
    bool fileType = channel->uftype <= FILETYPE_INTERNAL || channel->uftype == FILETYPE_SQL;
    if (!fileType || (channel->ioMode & need) != need)
        return 721;
    if (statementCode == ST_DELETE && channel->uftype != FILETYPE_INTERNAL)
        return 721;
    if (channel->uftype == FILETYPE_SQL)
        return statementCode == ST_READ || statementCode == ST_WRITE ? 0 : 721;
    channel->lockClause = channel->shareMode == SHAREMODE_INSHR ? LOCK_RELEASE : options.lockMode;
    if (int e = allocateRecordBuffer(channel))
        return e;
    if (options.operation > 10)
        channel->rereadPending = 0;
    return 0;
}

// A record that could not be decoded: unless a handler takes the error,
// the record's lock is released and the channel goes back to where it was.
int decodeFailed(int error, UFCB* channel, uint8_t state, int64_t record) {
    int probe = error;
    OnTarget handler = findErrorHandler(probe, t.clauseStart);
    if (handler.target == ON_TARGET_SYSTEM) {
        unlockRecord(channel->currentRecord, channel);
        channel->lastOperation = state;
        channel->currentRecord = record;
        noteFailingElement();
    }
    return error;
}

// The request READ makes, from the options, the pending re-read and the
// state; keepSlot is set when the key-entry slot must survive it.
int readRequest(const IoOptions& options, UFCB* channel, bool& keepSlot, int& error) {
    int request = 0;
    keepSlot = false;
    error = 0;
    bool chosen = false;
    if (options.operation) {
        channel->currentRecord = options.recordValue;
        return options.operation + 0x60;
    }
    if (channel->rereadPending) {
        channel->rereadPending = 0;
        if (channel->savedPosition != channel->currentRecord || channel->lastOperation != STATE_RESTORED) {
            channel->currentRecord = channel->savedPosition;
            request = FOP_READ_CURRENT;
            keepSlot = true;
            chosen = true;
        }
    }
    if (!chosen) {
        switch (channel->lastOperation) {
        case STATE_POSITIONED:
            request = (channel->linked && channel->currentRecord == 0) ? FOP_READ_NEXT : FOP_READ_CURRENT;
            keepSlot = true;
            break;
        case STATE_READ: case STATE_MOVED:
            request = ordered(FOP_READ_NEXT, channel);
            break;
        default:
            switch (options.positionWord) {
            case 0:
                request = channel->linked ? FOP_READ_NEXT : 0;
                break;
            case WORD_FKEY: case WORD_ATTN:
                request = FOP_READ_CURRENT;
                keepSlot = true;
                break;
            case WORD_PRIOR:
                request = s36Mode() ? ordered(FOP_READ_NEXT, channel) : FOP_READ_CURRENT;
                keepSlot = !s36Mode();
                break;
            default:
                request = ordered(FOP_READ_NEXT, channel);
                break;
            }
            break;
        }
    }
    switch (options.positionWord) {
    case WORD_FKEY:
        request = hasKeyFile(channel) ? FOP_KEY_REREAD : FOP_READ_CURRENT;
        break;
    case WORD_FIRST:
        if (channel->linked) {
            if ((error = walkToLinkHead(channel)))
                return 0;
            request = FOP_READ_CURRENT;
        } else {
            if ((error = fileRequest(channel, ordered(FOP_REWIND, channel))))
                return 0;
            request = ordered(FOP_READ_NEXT, channel);
        }
        break;
    case WORD_LAST:
        request = ordered(FOP_READ_LAST, channel);
        break;
    case WORD_PRIOR:
        if (request == FOP_READ_NEXT)
            request = FOP_READ_PRIOR;
        else if (request == FOP_KEY_NEXT)
            request = FOP_KEY_PRIOR;
        else if (request == FOP_READ_CURRENT)
            request = s36Mode() ? S36_PRIOR_REREAD : FOP_READ_CURRENT;
        else
            error = 721;  // PRIOR cannot go with a key or record request
        break;
    default:
        break;
    }
    if (options.keyOnly && request == FOP_READ_CURRENT)
        request = FOP_KEY_REREAD;
    return request;
}

int readStatement(const IoOptions& options, UFCB* channel, uintptr_t* items, int itemCount) {
    uint8_t state = channel->lastOperation;
    int64_t record = channel->currentRecord;
    bool keepSlot;
    int error;
    int request = readRequest(options, channel, keepSlot, error);
    if (error) {
        channel->lastOperation = state;
        channel->currentRecord = record;
        return error;
    }
    if (request) {
        int32_t slot = channel->keyPosition;
        channel->keyOnly = options.keyOnly ? 1 : 0;
        int e = fileRequest(channel, request);
        channel->keyOnly = 0;
        if (keepSlot)
            channel->keyPosition = slot;
        if (e == 4271) {
            channel->lastOperation = STATE_READ;
            return e;
        }
        // Reading on in key order (next, last) finds "key not found" only in
        // an empty index: for the program that is the end of the file, so
        // that READ ... EOF takes its EOF branch.
        if (e == 4272 && (request == FOP_KEY_NEXT || request == FOP_KEY_LAST))
            e = 4270;
        if (e) {
            channel->lastOperation = state;
            channel->currentRecord = record;
            return e;
        }
    }
    ChannelFill fill(channel);
    if (int e = decodeRecord(channel, channel->dataFile, formOf(options), items, itemCount))
        return decodeFailed(e, channel, state, record);
    if (options.keyOnly)
        channel->lastOperation = STATE_MOVED;  // the buffer holds the key only
    return 0;
}

int rereadStatement(const IoOptions& options, UFCB* channel, uintptr_t* items, int itemCount) {
    if (channel->lastOperation != STATE_READ) {
        ioItemCount() = 0;
        return 715;
    }
    if (int e = recordChecks(ST_REREAD, options, channel))
        return e;
    if (options.lockMode == LOCK_RELEASE)
        if (int e = fileRequest(channel, FOP_RELEASE_LOCKS))
            return e;
    uint8_t state = channel->lastOperation;
    int64_t record = channel->currentRecord;
    ChannelFill fill(channel);
    if (int e = decodeRecord(channel, channel->dataFile, formOf(options), items, itemCount))
        return decodeFailed(e, channel, state, record);
    return 0;
}

int writeStatement(const IoOptions& options, UFCB* channel, uintptr_t* items, int itemCount) {
    ChannelFill fill(channel);
    if (int e = encodeRecord(ST_WRITE, channel, channel->dataFile, formOf(options), items, itemCount)) {
        noteFailingElement();
        return e;
    }
    channel->currentRecord = options.operation == REQUEST_RECORD ? options.recordValue : 0;
    if (int e = fileRequest(channel, hasKeyFile(channel) ? FOP_WRITE_KEYED : FOP_WRITE_BLANK_STATUS))
        return e;
    channel->lastOperation = STATE_MOVED;
    return 0;
}

// REWRITE and DELETE: the request that settles the position first (0 none).
int settleRequest(const IoOptions& options, UFCB* channel, int& error) {
    error = 0;
    switch (options.positionWord) {
    case WORD_PRIOR:
        if (channel->currentRecord == 0) {
            error = 715;
            return 0;
        }
        return (channel->lastOperation == STATE_MOVED || s36Mode()) ? ordered(FOP_READ_PRIOR, channel) : 0;
    case WORD_NEXT:
        return (channel->currentRecord == 0 || channel->lastOperation == STATE_MOVED) ? ordered(FOP_READ_NEXT, channel)
                                                                                      : 0;
    case WORD_FIRST:
        if ((error = fileRequest(channel, ordered(FOP_REWIND, channel))))
            return 0;
        return ordered(FOP_READ_NEXT, channel);
    case WORD_LAST:
        return ordered(FOP_READ_LAST, channel);
    case WORD_FKEY:
        if (channel->lastOperation == STATE_READ)
            return 0;
        if (channel->uflastkey && channel->keyFile) {
            // The key of the record in the buffer becomes the last key.
            channel->uflastkey[0] = ' ';
            int n = buildKeyFromRecord(recordBytes(channel), channel->keyFile, channel->uflastkey + 1);
            if (n < 0)
                error = -n;
            return 0;
        }
        return hasKeyFile(channel) ? FOP_KEY_EQUAL : FOP_READ_CURRENT;
    default:
        if (options.operation) {
            if (options.operation == REQUEST_RECORD)
                channel->currentRecord = options.recordValue;
            return options.operation + 0x60;
        }
        return 0;
    }
}

int rewriteOrDelete(int statementCode, const IoOptions& options, UFCB* channel, uintptr_t* items, int itemCount) {
    int error;
    int64_t before = channel->currentRecord;
    int request = settleRequest(options, channel, error);
    if (error) {
        channel->currentRecord = before;
        return error;
    }
    if (request) {
        int statementLock = channel->lockClause;
        channel->lockClause = LOCK_RESERVE;  // the read keeps its lock
        int e = fileRequest(channel, request);
        channel->lockClause = statementLock;
        if (e) {
            channel->currentRecord = before;
            return e;
        }
    } else if (channel->lastOperation != STATE_READ && options.positionWord == 0) {
        return 715;
    }
    if (int e = saveRecordImage(channel, channel->ufreclen, recordBytes(channel)))
        return e;
    int code;
    if (statementCode == ST_DELETE) {
        code = channel->keyPosition != 0 ? FOP_DELETE_RECORD_KEYED : FOP_DELETE_RECORD;
    } else {
        ChannelFill fill(channel);
        if (int e = encodeRecord(ST_REWRITE, channel, channel->dataFile, formOf(options), items, itemCount)) {
            noteFailingElement();
            return e;
        }
        bool byKey = hasKeyFile(channel) && options.operation != REQUEST_RECORD && channel->keyPosition != 0;
        code = byKey ? FOP_REWRITE_KEYED : FOP_REWRITE;
    }
    if (int e = fileRequest(channel, code))
        return e;
    channel->lastOperation = STATE_MOVED;
    return 0;
}

int openChannelRequest(const char* text, int length, const OpenRequest& request) {
#ifdef LM_TEST_HOOKS
    if (g_runFileTestHooks.open)
        return g_runFileTestHooks.open(text, length, request);
#endif
    return openChannel(text, length, nullptr, request);
}

// ---- OPEN, CLOSE, RELEASE ----------------------------------------------------

int openStatement(const IoOptions& options, UFCB* channel, uintptr_t* items, int itemCount) {
    int number = options.channelNumber;
    if (channel && number != 0) {
        if (number != 255)
            return 610;
        if (int e = closeChannel(channel, nullptr, nullptr))
            return e;
    }
    const char* text = "";
    int length = 0;
    if (itemCount > 0 && !isImmediateSlot(items[0]) && slotEntry(items[0])->isString())
        entryText(slotEntry(items[0]), text, length);
    OpenRequest request;
    request.channelNumber = number;
    request.fileType = options.fileKind;
    if (options.ioMode)
        request.ioMode = options.ioMode;
    request.access = options.accessMode;
    if (options.fileKind == FILETYPE_SQL && itemCount == 2 && !isImmediateSlot(items[1]) &&
        slotEntry(items[1])->isString()) {
        const char* sql;
        int sqlLength;
        entryText(slotEntry(items[1]), sql, sqlLength);
        request.sqlText = sql;
        request.sqlTextLength = sqlLength;
    }
    int e = openChannelRequest(text, length, request);
    if (e) {
        if (number == 0)
            applyOpenDefault();
        return e;
    }
    if (UFCB* opened = findChannel(number); opened && opened->uftype != FILETYPE_WINDOW_DISPLAY)
        opened->lastOperation = STATE_MOVED;  // positioned at the start
    return 0;
}

// The CLOSE options (FREE, DROP, RELEASE, WAIT=) follow the channel item;
// null when the channel item ends the statement.
const uint8_t* closeOptions() {
    constexpr int CHANNEL_ITEM = 16;
    const uint8_t* p = g_ioPlace.optionStart;
    if (p && (*p & ITEM_CODE_MASK) == CHANNEL_ITEM) {
        if (*p & ITEM_TERMINATOR)
            return nullptr;
        ++p;
    }
    return p;
}

int closeStatement(UFCB* channel) {
    int e;
#ifdef LM_TEST_HOOKS
    if (g_runFileTestHooks.close)
        e = g_runFileTestHooks.close(channel, closeOptions());
    else
#endif
        e = closeChannel(channel, closeOptions(), nullptr);
    if (e)
        logMessage(10, "Close file channel error %i", e);
    return e;
}

int releaseStatement(UFCB* channel) {
    if (channel->uftype <= FILETYPE_INTERNAL && channel->uflocked && channel->shareMode == SHAREMODE_OUTSHR)
        return fileRequest(channel, FOP_RELOCK);
    return 0;
}

// ---- display files ------------------------------------------------------------

constexpr int OPTION_DISPLAY_TO_RECL = 4;  // EOL=NONE lines go out as whole records
constexpr uint8_t FORM_FEED = 12;

void setLengthWord(UFCB* channel, int length) {
    int32_t word = length;
    std::memcpy(channel->ufbuffer, &word, sizeof word);
}

// Sends count bytes of the buffer as one display write.
int writeBytes(UFCB* channel, int count) {
    setLengthWord(channel, count);
    return fileRequest(channel, FOP_WRITE_TEXT);
}

// A printer channel that has not had its "[INIT+]" sequence gets it before
// its first line, through a buffer of its own.
int writePrinterInit(UFCB* channel) {
    if (!channel->printerInitialised || !usesPrinterSubstitution(channel)) return 0;
    static const char init[] = "[INIT+]";
    int size = int(sizeof init) - 1;
    if (channel->ufreclen < size) return 9000;
    std::vector<uint8_t> saved(channel->ufbuffer, channel->ufbuffer + channel->ufbufferSize);
    std::memcpy(channel->ufbuffer + 4, init, size_t(size));
    setLengthWord(channel, size);
    int err = writeWithPrinterSubstitution(channel);
    std::memcpy(channel->ufbuffer, saved.data(), saved.size());
    channel->printerInitialised = 0;
    return err;
}

// A display file on the console handle shows its lines in the console window.
int showOnConsole(UFCB* channel, const char* text, int length, int lineEnds) {
    if (channel->dataFile)
        channel->dataFile->position += length;
    UFCB* console = g_ioHooks.currentConsole ? g_ioHooks.currentConsole() : nullptr;
    if (!console || console == channel)
        return 0;
    if (int e = ensureLineBuffer(console))
        return e;
    int placed = printTextWrapped(console, text, length, length);
    if (placed < 0)
        return -placed;
    return writeDisplayLine(console, lineEnds);
}

UFCB* s_inputChannel = nullptr;

// The next block of a display file's data (request 103 fills ufbuffer and
// its length word with the bytes read).
int nextDisplayBlock(InputSource& source) {
    UFCB* channel = s_inputChannel;
    if (int e = fileRequest(channel, FOP_READ_LINE))
        return e;
    int32_t count;
    std::memcpy(&count, channel->ufbuffer, sizeof count);
    count = std::clamp<int32_t>(count, 0, std::max(channel->ufbufferSize - 4, 0));
    if (count == 0)
        return 4270;
    channel->inputLength = count;
    channel->inputPosition = 0;
    source.text = reinterpret_cast<const char*>(channel->ufbuffer + 4);
    source.length = count;
    source.position = 0;
    return 0;
}

// ---- FIELDS and menus -----------------------------------------------------------

constexpr int FIELDS_PRINT = 1;
constexpr int FIELDS_INPUT = 2;
constexpr int FIELDS_RINPUT = 3;

constexpr int WORD_MENU = 33;
constexpr int WORD_TEXT = 34;
constexpr int WORD_DATA = 35;
constexpr int WORD_STATUS = 36;

// PRINT, DISPLAY, INPUT and RINPUT with FIELDS, SELECT or BUTTONS: the
// field descriptions and the data items go to the client, which shows or edits
// the fields; input modes take the returned values back.
int fieldsStatement(int mode, int statementCode, const IoOptions& options, UFCB* channel, uintptr_t* items,
                    int itemCount) {
    if (channel->uftype != FILETYPE_WINDOW_DISPLAY) {
        ioItemCount() = 0;
        return 721;
    }
    if (!options.fieldsSpec)
        return 9309;
    ProgramValue spec = programValueOf(options.fieldsSpec);
    ProgramValue attributes;
    bool withAttributes = options.keyValue && (statementCode == ST_INPUT || statementCode == ST_RINPUT);
    if (withAttributes)
        attributes = programValueOf(options.keyValue);
    OperandList operands(items, itemCount);
    FieldsRequest request;
    request.window = channel->ufnbr;
    request.mode = mode;
    request.flags = options.waitSeconds;
    request.fieldSpecs = &spec;
    request.highlightSpecs = withAttributes ? &attributes : nullptr;
    ProgramValue help;
    if (options.helpSpec) {
        help = programValueOf(options.helpSpec);
        request.helpSpecs = &help;
    }
    request.operands = operands.operands();
    request.operandCount = operands.count();
    int e = fieldsCall(request);
    // The key that ended the input is what FKEY answers afterwards (values
    // of 10000 and more are 0, as for the keys KSTAT$ reads).
    int32_t exitKey = g_stubSession.inputState.keyValue;
    if (mode != FIELDS_PRINT && exitKey >= 0 && e != CLIENT_CONNECTION_FAILURE)
        t.functionKey = exitKey >= 10000 ? 0 : exitKey;
    if (e == 0 && mode != FIELDS_PRINT)
        e = operands.writeBack();
    return e;
}

// DISPLAY MENU with its three values, or DISPLAY MENU TEXT, DATA or STATUS
// with the last one.
int displayMenu(int word, UFCB* channel, uintptr_t* items, int itemCount) {
    std::vector<ProgramValue> values;
    values.reserve(size_t(std::max(itemCount, 0)));
    for (int i = 0; i < itemCount; ++i)
        values.push_back(programValueOfSlot(items[i]));
    if (word == WORD_MENU) {
        std::vector<const ProgramValue*> pointers;
        for (const ProgramValue& v : values)
            pointers.push_back(&v);
        return menuDisplayCall(channel->ufnbr, pointers.data(), int(pointers.size()));
    }
    return menuChangeCall(channel->ufnbr, values.empty() ? nullptr : &values.back(), word);
}

// INPUT MENU TEXT, DATA or STATUS into one string array; INPUT MENU asks
// for STATUS, DATA and TEXT in that order into the third, second and
// first data item.
int inputMenu(int word, UFCB* channel, uintptr_t* items, int itemCount) {
    auto one = [&](int option, int item) {
        if (item >= itemCount || isImmediateSlot(items[item]))
            return 9301;
        DictionaryEntry* target = slotEntry(items[item]);
        ProgramValue value = programValueOf(target);
        if (int e = menuInputInfoCall(channel->ufnbr, option, &value))
            return e;
        return storeProgramValue(target, value);
    };
    if (word != WORD_MENU)
        return one(word, itemCount - 1);
    for (int option : {WORD_STATUS, WORD_DATA, WORD_TEXT})
        if (int e = one(option, option - WORD_TEXT))
            return e;
    return 0;
}

// PRINT BORDER [spec]: [text]: the border text of the clause and
// the printed text (the data item) go to the printing layer.
int borderStatement(const IoOptions& options, UFCB* channel, uintptr_t* items, int itemCount) {
    const char* clause = "";
    int clauseLength = 0;
    if (options.keyValue && options.keyValue->isString())
        entryText(options.keyValue, clause, clauseLength);
    const char* printed = "";
    int printedLength = 0;
    if (itemCount > 0 && !isImmediateSlot(items[0]) && slotEntry(items[0])->isString())
        entryText(slotEntry(items[0]), printed, printedLength);
    return printWindowTitle(channel, clause, clauseLength, printed, printedLength);
}

}  // namespace

int writeDisplayFileLine(UFCB* channel, int lineEnds) {
    if (int e = ensureLineBuffer(channel))
        return e;
    char* text = lineText(channel);
    int width = std::max<int>(channel->ufreclen, 1);
    int column = std::clamp(lineColumn(channel), 1, width + 1);
    int length;
    if (lineEnds == -2) {
        channel->eol = 0;
        length = column - 1;
    } else if (channel->eol != 0) {
        length = width;
        while (length > 0 && text[length - 1] == ' ')
            --length;
    } else {
        length = g_optionSettings.values[OPTION_DISPLAY_TO_RECL] ? width : column - 1;
    }
    channel->inputLength = channel->inputPosition = 0;  // output replaces what input had buffered
    int err;
    if (channel->dataFile && channel->dataFile->handle == CONSOLE_FILE_HANDLE && channel->format != FILETYPE_ASYNC) {
        err = showOnConsole(channel, text, length, lineEnds);
    } else {
        err = writePrinterInit(channel);
        for (int i = 0; i < length; ++i)
            if (uint8_t(text[i]) == FORM_FEED && channel->dataFile)
                channel->dataFile->pageLines = 0;
        if (err == 0 && printerTextNeedsSubstitution(text, length) && usesPrinterSubstitution(channel)) {
            setLengthWord(channel, length);
            err = writeWithPrinterSubstitution(channel);
        } else if (err == 0) {
            err = writeBytes(channel, length);
        }
        bool endsInFormFeed = length > 0 && uint8_t(text[length - 1]) == FORM_FEED;
        if (!err && channel->eol != 0 && !(lineEnds == -1 && endsInFormFeed)) {
            int n = lineEnds == -1 ? 1 : lineEnds;
            if (n > 0) {
                if (!channel->noLineCount && channel->dataFile)
                    channel->dataFile->pageLines += n;
                int endLength = (channel->eol == 1 || width == 1) ? 1 : 2;
                if (endLength == 1) {
                    text[0] = '\n';
                } else {
                    text[0] = '\r';
                    text[1] = '\n';
                }
                for (int i = 0; i < n && !err; ++i)
                    err = writeBytes(channel, endLength);
            } else if (n == 0) {
                text[0] = '\r';
                err = writeBytes(channel, 1);
            }
        }
    }
    std::memset(text, ' ', size_t(width));
    setLineColumn(channel, 1);
    return err;
}

int displayFilePageCheck(const UFCB* channel) {
    if (channel->pageLength >= 1 && channel->dataFile && channel->dataFile->pageLines >= channel->pageLength)
        return 701;  // PAGEOFLOW
    return 0;
}

int displayFileInput(int statementCode, UFCB* channel, uintptr_t* items, int itemCount) {
    if (channel->uftype != FILETYPE_DISPLAY || channel->ioMode == IOMODE_OUTPUT)
        return 721;
    ioItemCount() = 0;
    if (int e = ensureLineBuffer(channel))
        return e;
    InputSource source;
    source.lineMode = channel->eolInput != 0;
    source.nextLine = nextDisplayBlock;
    int held = std::clamp(channel->inputLength, 0, std::max(channel->ufbufferSize - 4, 0));
    source.text = reinterpret_cast<const char*>(channel->ufbuffer + 4);
    source.length = held;
    source.position = std::clamp(channel->inputPosition, 0, held);
    s_inputChannel = channel;
    int err = parseInputLine(source, statementCode, items, itemCount);
    s_inputChannel = nullptr;
    // What is left of the data stays for the next INPUT.
    channel->inputPosition = source.position;
    return err == INPUT_ENDED_BY_SLASH ? 0 : err;
}

int openSpecialChannel(int number) {
    constexpr int OPEN_KIND_DISPLAY = 20;
    OpenRequest request;
    request.channelNumber = number;
    request.fileType = OPEN_KIND_DISPLAY;
    request.ioMode = IOMODE_OUTPUT;
    request.access = ACCESS_SEQUENTIAL;
    if (number == PRINTER_CHANNEL) {
        // The printer channel opens quietly and uses the printer as it is.
        static const char text[] = "NAME=PRN:/10";
        request.silent = 1;
        request.createMode = CREATE_USE;
        return openChannelRequest(text, int(sizeof text) - 1, request);
    }
    if (number == DEBUG_CHANNEL) {
        static const char text[] = "NAME=DEBUG:250,RECL=1000";
        int error = openChannelRequest(text, int(sizeof text) - 1, request);
        // The editor's evaluations are no pages: its channel counts no lines,
        // so that the hundredth evaluation is no page overflow (701).
        if (UFCB* channel = error == 0 ? findChannel(number) : nullptr) channel->noLineCount = 1;
        return error;
    }
    return 704;
}

UFCB* findValidChannel(int number) {
    if ((number >= 200 && number <= 252) || (number >= 256 && number <= 299))
        return nullptr;
    return findChannel(number);
}

UFCB* findChannelByFile(const DataFile* dataFile) {
    UFCB* console = g_ioHooks.currentConsole ? g_ioHooks.currentConsole() : nullptr;
    for (UFCB* c = console; c && dataFile; c = c->next)
        if (c->dataFile == dataFile)
            return c;
    return nullptr;
}

int allocateRecordBuffer(UFCB* channel) {
    if (channel->ufbuffer && (channel->ufbufferSize <= 0 || channel->ufbufferSize >= channel->ufreclen + 4))
        return 0;
    std::free(channel->ufbuffer);  // too small for the record length: a fresh one
    channel->ufbuffer = nullptr;
    int length = std::max<int>(channel->ufreclen, 0);
    auto* buffer = static_cast<uint8_t*>(std::malloc(size_t(length) + sizeof(int32_t)));
    if (!buffer)
        return 9000;
    int32_t word = 1;
    std::memcpy(buffer, &word, sizeof word);
    std::memset(buffer + sizeof(int32_t), ' ', size_t(length));
    channel->ufbuffer = buffer;
    channel->ufbufferSize = length + int(sizeof(int32_t));
    return 0;
}

int saveRecordImage(UFCB* channel, int length, const uint8_t* record) {
    length = std::max(length, 0);
    auto* area = static_cast<uint8_t*>(std::realloc(channel->savedRecord, size_t(std::max(length, 1))));
    if (!area)
        return 9000;
    channel->savedRecord = area;
    std::memcpy(area, record, size_t(length));
    return 0;
}

int fileStatement(int statementCode, const IoOptions& options, UFCB* channel, uintptr_t* items, int itemCount) {
    if (statementCode == ST_OPEN)
        return openStatement(options, channel, items, itemCount);
    if (statementCode == ST_RESERVE)
        return 2300;  // RESERVE is no longer supported
    if (statementCode == ST_FORM)
        return 0;
    if (!channel)
        return 704;
    if (options.fieldsSpec) {
        switch (statementCode) {
        case ST_PRINT: case ST_DISPLAY:
            return fieldsStatement(FIELDS_PRINT, statementCode, options, channel, items, itemCount);
        case ST_INPUT:
            return fieldsStatement(FIELDS_INPUT, statementCode, options, channel, items, itemCount);
        case ST_RINPUT:
            return fieldsStatement(FIELDS_RINPUT, statementCode, options, channel, items, itemCount);
        default:
            break;
        }
    }
    switch (statementCode) {
    case ST_DISPLAY:
        if (options.menuWord >= WORD_MENU && options.menuWord <= WORD_STATUS)
            return displayMenu(options.menuWord, channel, items, itemCount);
        return 0;
    case ST_PRINT:
        if (options.border)
            return borderStatement(options, channel, items, itemCount);
        return 721;  // neither a window nor a display file
    case ST_CLOSE:
        return closeStatement(channel);
    case ST_RESTORE:
        return restoreChannel(options, channel);
    case ST_RELEASE:
        return releaseStatement(channel);
    case ST_READ:
        if (int e = recordChecks(ST_READ, options, channel))
            return e;
        if (channel->uftype == FILETYPE_SQL)
            return sqlRecordStatement(ST_READ, channel, items, itemCount);
        return readStatement(options, channel, items, itemCount);
    case ST_REREAD:
        return rereadStatement(options, channel, items, itemCount);
    case ST_WRITE:
        if (int e = recordChecks(ST_WRITE, options, channel))
            return e;
        if (channel->uftype == FILETYPE_SQL)
            return sqlRecordStatement(ST_WRITE, channel, items, itemCount);
        return writeStatement(options, channel, items, itemCount);
    case ST_INPUT:
        if (options.menuWord >= WORD_MENU && options.menuWord <= WORD_STATUS)
            return inputMenu(options.menuWord, channel, items, itemCount);
        return displayFileInput(statementCode, channel, items, itemCount);
    case ST_LINPUT:
        return displayFileInput(statementCode, channel, items, itemCount);
    case ST_REWRITE: case ST_DELETE:
        if (int e = recordChecks(statementCode, options, channel))
            return e;
        return rewriteOrDelete(statementCode, options, channel, items, itemCount);
    default:
        return 721;  // the statement does not fit the channel
    }
}
