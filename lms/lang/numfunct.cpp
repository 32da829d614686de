// Numeric built-in functions (see numfunct.h).
#include "numfunct.h"

#include "channels.h"
#include "dates.h"
#include "file.h"
#include "field.h"
#include "file_os.h"
#include "logger.h"
#include "names.h"
#include "numtext.h"
#include "operands.h"
#include "printio.h"
#include "qdfile.h"
#include "remote.h"
#include "run.h"
#include "strfunct.h"
#include "stubs.h"
#include "text.h"
#include "utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

NumericFunctionHooks g_numericFunctionHooks;

namespace {

constexpr double ROUNDING_HALF_UNIT = 0.0000005;
constexpr double INF_VALUE = 1e307;
constexpr double PI_VALUE = 3.14159265358979;
constexpr int MAX_FUNCTION_NUMBER = 129;
constexpr int CURFLD_TEXT_LIMIT = 1000;
constexpr int64_t SPLIT_BYTE_LIMIT = 268435456;  // bytes STR2MAT may collect
constexpr int64_t SPLIT_ELEMENT_LIMIT = 100000000;

// The arguments of one call, first argument first: RPN slots, or for a
// plain numeric function called on numbers at hand (numericOfNumbers) the
// numbers themselves.
struct Args {
    uintptr_t slot[64];
    int count = 0;
    const double* numbers = nullptr;

    double number(int i) const { return numbers ? numbers[i] : slotNumber(slot[i]); }
    int integer(int i) const { return roundToInt(number(i)); }
    DictionaryEntry* entry(int i) const { return isImmediateSlot(slot[i]) ? nullptr : slotEntry(slot[i]); }
    bool isString(int i) const {
        DictionaryEntry* e = entry(i);
        return e && e->isString();
    }
    // A string argument's text; any other argument reads as empty.
    std::string_view text(int i) const {
        DictionaryEntry* e = entry(i);
        if (!e || !e->isString())
            return {};
        const char* p;
        int n;
        entryText(e, p, n);
        return {p, size_t(n)};
    }
    // The argument when it is a whole array, else null.
    DictionaryEntry* array(int i) const {
        DictionaryEntry* e = entry(i);
        return e && e->dimensionCount() > 0 ? e : nullptr;
    }
};

using Function = int (*)(const Args& a, double& result);

// Whether a search text asks for a case-blind search: its lead character is
// the configured search character (dropped from the text then).
bool takeSearchCharacter(std::string_view& text) {
    int c = g_builtinValues.searchCharacter;
    if (text.empty() || c < 0 || c > 255 || uint8_t(text[0]) != uint8_t(c))
        return false;
    text.remove_prefix(1);
    return true;
}

// Case-blind find of needle in hay from position from; npos when absent.
int optionBase() { return t.curpcb ? t.curpcb->optionBase : 1; }

// Element storage of an array entry.
struct ArrayView {
    uint8_t* data = nullptr;
    int elementSize = 0;
    int64_t count = 0;
};
ArrayView viewOf(DictionaryEntry* e) {
    void* data;
    int size, count;
    getEntryStorage(e, data, size, count);
    ArrayView v;
    v.data = static_cast<uint8_t*>(data);
    v.elementSize = size;
    v.count = data ? std::max(count, 0) : 0;
    return v;
}
std::string_view elementText(const ArrayView& v, int64_t i) {
    const uint8_t* p = v.data + i * v.elementSize;
    int32_t n;
    std::memcpy(&n, p, 4);
    n = std::clamp(n, 0, v.elementSize - 4);
    return {reinterpret_cast<const char*>(p + 4), size_t(n)};
}
double elementNumber(const ArrayView& v, int64_t i) {
    double x;
    std::memcpy(&x, v.data + i * v.elementSize, 8);
    return x;
}

// ---------------------------------------------------------------------------
// Family 0/16: runtime values

int fnCode(const Args&, double& r) {
    r = g_builtinValues.returnCode;
    return 0;
}
int fnErr(const Args&, double& r) {
    r = t.curpcb ? t.curpcb->lastError : 0;
    return 0;
}
int fnLine(const Args&, double& r) {
    ProgramControlBlock* p = t.curpcb;
    r = p && p->errorLine >= 0 && p->errorLine < p->lineLimit ? p->lineptr[p->errorLine].number() : -1;
    return 0;
}
int fnCnt(const Args&, double& r) {
    r = g_stubSession.inputState.CNT;
    return 0;
}
int fnKey(const Args& a, double& r, bool commandKey) {
    if (a.count)
        t.functionKey = a.integer(0);
    r = commandKey && t.functionKey >= 100 ? 0 : t.functionKey;
    return 0;
}
int fnCmdkey(const Args& a, double& r) { return fnKey(a, r, true); }
int fnFkey(const Args& a, double& r) { return fnKey(a, r, false); }
int fnFilenum(const Args&, double& r) {
    r = g_builtinValues.lastErrorChannel;
    return 0;
}
int fnProclvl(const Args&, double& r) {
    r = g_builtinValues.procLevel;
    return 0;
}
int fnProcin(const Args&, double& r) {
    r = (g_builtinValues.procFlags >> 3) & 1;
    return 0;
}
int fnCurrow(const Args&, double& r) {
    r = g_stubSession.inputState.CURROW;
    return 0;
}
int fnCurcol(const Args&, double& r) {
    r = g_stubSession.inputState.CURCOL;
    return 0;
}
int fnNxtrow(const Args&, double& r) {
    r = g_stubSession.inputState.NXTROW;
    return 0;
}
int fnNxtcol(const Args&, double& r) {
    r = g_stubSession.inputState.NXTCOL;
    return 0;
}
int fnNxtfld(const Args&, double& r) {
    r = g_stubSession.inputState.NXTFLD;
    return 0;
}
int fnCurpos(const Args&, double& r) {
    r = g_stubSession.inputState.CURPOS;
    return 0;
}
int fnInf(const Args&, double& r) {
    r = INF_VALUE;
    return 0;
}
int fnPi(const Args&, double& r) {
    r = PI_VALUE;
    return 0;
}
int fnShift(const Args&, double& r) {
    r = 0;
    return 0;
}
int fnSyserr(const Args&, double& r) {
    r = getLastSystemError().code;
    return 0;
}
int fnTimer(const Args&, double& r) {
    r = currentUnixTime() + double(getClockOffset());
    return 0;
}
int fnFreeze(const Args&, double& r) {
    screenFreezeAsync(true);
    r = 0;
    return 0;
}
int fnThaw(const Args&, double& r) {
    screenFreezeAsync(false);
    r = 0;
    return 0;
}
int fnMenu(const Args& a, double& r) {
    if (a.count) {
        int n = a.integer(0);
        menuSetOptionAsync(n - 1);
        r = n;
        return 0;
    }
    int32_t option = 0;
    if (int err = menuGetOptionCall(&option))
        return err;
    r = double(option) + 1;
    return 0;
}
int fnCurwindow(const Args& a, double& r) {
    int32_t value = 0;
    if (int err = curWindowCall(a.count, a.count ? a.integer(0) : 0, &value))
        return err;
    r = value;
    return 0;
}

// CURFLD: the current field; with arguments also the field (and attribute
// and key) the next field input starts at.
int fnCurfld(const Args& a, double& r) {
    InputState& s = g_stubSession.inputState;
    r = s.CURFLD;
    if (a.count == 0)
        return 0;
    bool textOnly = a.count == 1 && a.isString(0);
    int fieldIndex = textOnly ? s.CURFLD - 1 : a.integer(0) - 1;
    int textArg = textOnly ? 0 : (a.count >= 2 && a.isString(1) ? 1 : -1);
    int numberArg = a.count == 3 ? 2 : (a.count == 2 && textArg < 0 ? 1 : -1);
    s.inputFlags = 1;
    s.cursorField = std::max(fieldIndex, 0);
    if (textArg >= 0) {
        if (!g_numericFunctionHooks.parseFieldAttributes)
            return 302;
        s.inputFlags = 3;
        std::string_view v = a.text(textArg);
        std::string text(v.substr(0, CURFLD_TEXT_LIMIT));
        if (int err = g_numericFunctionHooks.parseFieldAttributes(text.c_str(), &s.cursorPosition,
                                                                  &s.cursorAttributeFlags, &s.attribute))
            return err;
        s.cursorAttributeFlags |= 0x800;
    }
    if (numberArg >= 0) {
        s.inputFlags |= 4;
        s.pendingKey = a.integer(numberArg);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Family 32: one string argument

int fnLen(const Args& a, double& r) {
    r = double(a.text(0).size());
    return 0;
}
int fnVal(const Args& a, double& r) {
    std::string_view s = a.text(0);
    r = 0;
    if (s.empty())
        return 0;
    double value = 0;
    if (parseNumber(FORM_N, s.data(), &value, 0, int(s.size()), nullptr, 0) <= 0)
        return 2;  // conversion error
    r = value;
    return 0;
}
int fnOrd(const Args& a, double& r) {
    std::string_view s = a.text(0);
    if (s.empty()) {
        r = 0;
        return 0;
    }
    uint8_t c = uint8_t(s[0]);
    if (t.curpcb && t.curpcb->optionCollate == 1)
        c = g_alternateCollation[c];
    r = c;
    return 0;
}
int fnExists(const Args& a, double& r) {
    r = 0;
    std::string_view s = a.text(0);
    if (s.size() >= 512)
        return 0;
    std::string name(s);
    char qdName[1024], path[1024];
    if (expandFileName(name.c_str(), qdName, sizeof qdName) != 0 || qdNameToOsPath(qdName, path, sizeof path) != 0)
        return 0;
    struct stat st{};
    if (statPath(path, &st) != 0)
        return 0;
    if (S_ISDIR(st.st_mode)) {
        r = 1;
        return 0;
    }
    int fd = openDescriptor(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        closeDescriptor(fd);
        r = 2;
    }
    return 0;
}
int fnSetenv(const Args& a, double& r) {
    r = 0;
    std::string_view first = a.text(0);
    if (a.count == 2) {
        std::string_view value = a.text(1);
        return setEnvVariable(first.data(), int(first.size()), value.data(), int(value.size()));
    }
    if (first.size() != 14 || !equalsNoCase(first, "SCRN_SIZE_POSN"))
        return 903;  // unrecognized SETENV action
    return fontSizePosnCall();
}

// ---------------------------------------------------------------------------
// Family 48: one number

int mathOf(int code, const Args& a, double& r) {
    double x = a.count ? a.number(0) : g_randomSeed;
    return mathFunction(code, x, &r, ROUNDING_HALF_UNIT, &g_randomSeed);
}
int fnRnd(const Args& a, double& r) { return mathOf(18, a, r); }
int fnIp(const Args& a, double& r) { return mathOf(50, a, r); }
int fnFp(const Args& a, double& r) { return mathOf(51, a, r); }
int fnExp(const Args& a, double& r) { return mathOf(52, a, r); }
int fnLog(const Args& a, double& r) { return mathOf(53, a, r); }
int fnCos(const Args& a, double& r) { return mathOf(54, a, r); }
int fnSin(const Args& a, double& r) { return mathOf(55, a, r); }
int fnAtn(const Args& a, double& r) { return mathOf(56, a, r); }
int fnSqr(const Args& a, double& r) { return mathOf(57, a, r); }
int fnTan(const Args& a, double& r) { return mathOf(58, a, r); }
int fnCeil(const Args& a, double& r) {
    r = std::ceil(a.number(0) - ROUNDING_HALF_UNIT);
    return 0;
}
int fnTrunc(const Args& a, double& r) {
    r = std::trunc(a.number(0));
    return 0;
}
int fnDeg(const Args& a, double& r) {
    r = a.number(0) * 180.0 / PI_VALUE;
    return 0;
}
int fnRad(const Args& a, double& r) {
    r = a.number(0) * PI_VALUE / 180.0;
    return 0;
}

// SLEEP(x): waits x seconds while serving the links and watching the keys.
int fnSleep(const Args& a, double& r) {
    double x = a.number(0);
    r = x;
    double end = currentUnixTime() + x;
    bool pause = true;
    while (currentUnixTime() < end) {
        if (pause)
            pollWithPause();
        else
            pollEvents();
        pause = true;
        int key = g_runHooks.readKey ? g_runHooks.readKey() : 0;
        if (key <= 0 || (key == 1 && t.nextLine == LINE_IMMEDIATE))
            continue;
        t.lastKey = key;
        OnTarget target;
        if (keyEventAction(key, target, false) != 0)
            return ERR_CONTINUE_AFTER;
        pause = false;
    }
    return 0;
}

int fnCurtab(const Args& a, double& r) {
    r = 0;
    int32_t window = -1;
    int option = a.count >= 2 ? int(std::trunc(std::clamp(a.number(1), -2147483648.0, 2147483647.0))) : 0;
    if (a.count >= 1) {
        UFCB* channel = findChannel(int(std::trunc(std::clamp(a.number(0), -2147483648.0, 2147483647.0))));
        if (!channel || channel->uftype != FILETYPE_WINDOW_DISPLAY)
            return 0;
        window = channel->ufnbr;
    }
    int32_t tab = 0;
    if (int err = curtabCall(window, option, &tab))
        return err;
    r = tab;
    return 0;
}

// ---------------------------------------------------------------------------
// Family 64: channel information

// Channels 200 to 299 other than 253, 254 and 255 are never searched.
bool reservedChannel(int channel) { return channel >= 200 && channel <= 299 && (channel < 253 || channel > 255); }

// The channel a family-64 function asks about: false with r = -1 for the
// channels never searched and for a channel that is not open.
bool channelArgument(const Args& a, double& r, UFCB*& channel) {
    int number = a.integer(0);
    channel = reservedChannel(number) ? nullptr : findChannel(number);
    if (!channel)
        r = -1;
    return channel != nullptr;
}

// Devices are channels whose type is above 100 (windows included).
bool isDevice(const UFCB* channel) { return channel->uftype > 100; }

// The key description of a keyed channel: its key file, or the data file
// when the description lives in the main file record.
const DataFile* keyDescription(const UFCB* channel) {
    if (channel->keyFile && !channel->keyInMainFile)
        return channel->keyFile;
    return channel->dataFile;
}

// The key parts of a keyed channel that is not a device; null otherwise.
const DataFile* keyedFileOf(const UFCB* channel) {
    if (isDevice(channel) || channel->access != ACCESS_KEYED)
        return nullptr;
    const DataFile* file = keyDescription(channel);
    return file && file->keyParts ? file : nullptr;
}

// Number of usable key parts (the table ends early at KEY_PART_END).
int keyPartCount(const DataFile* file) {
    int n = 0;
    while (n < file->keyPartCount && n < MAX_KEY_PARTS && file->keyParts[n].position != KEY_PART_END)
        ++n;
    return n;
}

// FILE(ch, type$, MAT values): the window's rectangle, usable rectangle or
// font size from the client. FILE(ch) alone: the channel's status byte.
int fnFile(const Args& a, double& r) {
    r = 0;
    int number = a.integer(0);
    if (reservedChannel(number)) {
        r = -1;
        return 0;
    }
    UFCB* channel = findChannel(number);
    if (a.count < 2) {
        r = channel ? channel->ioStatus : -1;
        return 0;
    }
    if (!channel)
        return 704;  // file is not open
    struct Item {
        std::string_view prefix;
        int32_t item, count;
    };
    static constexpr Item items[] = {{"WINDOW_RECT", 1, 4}, {"USABLE_RECT", 2, 4}, {"FONTSIZE", 3, 2}};
    std::string_view type = a.text(1);
    const Item* asked = nullptr;
    for (const Item& i : items)
        if (type.substr(0, i.prefix.size()) == i.prefix)
            asked = &i;
    if (!asked)
        return 415;
    if (channel->uftype != FILETYPE_WINDOW_DISPLAY)
        return 416;
    DictionaryEntry* e = a.count == 3 ? a.array(2) : nullptr;
    if (!e || e->isString())
        return 414;
    if (int err = redimensionVector(e, asked->count))
        return err;
    double values[4] = {};
    if (int err = getWindowInfoCall(channel->ufnbr, asked->item, values, asked->count))
        return t.connectionFailure ? 0 : err;
    ArrayView v = viewOf(e);
    std::memcpy(v.data, values, sizeof(double) * size_t(asked->count));
    return 0;
}

// FREESP(ch): free bytes of the volume that holds the channel's file.
int fnFreesp(const Args& a, double& r) {
    UFCB* channel;
    if (!channelArgument(a, r, channel))
        return 0;
    if (isDevice(channel) || !channel->dataFile) {
        r = -1;
        return 0;
    }
    double space = 0;
    if (int err = qdFileSpace(&space, channel->dataFile->name))
        return err;
    r = space;
    return 0;
}

// KLN(ch [, n]) and KPS(ch [, n]): the key's length or a part's length, or
// a part's start position.
int keyPartValue(const Args& a, double& r, bool position) {
    UFCB* channel;
    if (!channelArgument(a, r, channel))
        return 0;
    const DataFile* file = keyedFileOf(channel);
    r = -1;
    if (!file)
        return 0;
    int part = a.count >= 2 ? a.integer(1) : 0;
    int parts = keyPartCount(file);
    if (part == 0 && !position) {
        int width = 0;
        for (int i = 0; i < parts; ++i)
            width += file->keyParts[i].length;
        r = width;
        return 0;
    }
    if (part == 0)
        part = 1;
    if (part >= 1 && part <= parts)
        r = position ? file->keyParts[part - 1].position : file->keyParts[part - 1].length;
    return 0;
}
int fnKln(const Args& a, double& r) { return keyPartValue(a, r, false); }
int fnKps(const Args& a, double& r) { return keyPartValue(a, r, true); }

int fnRec(const Args& a, double& r) {
    UFCB* channel;
    if (channelArgument(a, r, channel))
        r = double(channel->currentRecord);
    return 0;
}

// RLN(ch [, n]): the record length; n changes it on an external file within
// the file's maximum record length.
int fnRln(const Args& a, double& r) {
    UFCB* channel;
    if (!channelArgument(a, r, channel))
        return 0;
    if (a.count >= 2) {
        int length = a.integer(1);
        const DataFile* file = channel->dataFile;
        if (channel->uftype != FILETYPE_EXTERNAL || !file || length < 1 || length > file->recordLength)
            return 721;  // I/O conflict with OPEN
        channel->ufreclen = int16_t(length);
        channel->reclChanged = 1;
    }
    r = channel->ufreclen;
    return 0;
}

// LINES(ch): lines written to a window, or the file's line count.
double lineCount(const UFCB* channel) {
    if (channel->uftype == FILETYPE_WINDOW_DISPLAY)
        return channel->windowLines;
    return channel->dataFile ? channel->dataFile->pageLines : 0;
}

// LREC(ch): the file size in bytes for display files, devices and channels
// whose record length RLN changed; else the number of the last record.
int fnLrec(const Args& a, double& r) {
    UFCB* channel;
    if (!channelArgument(a, r, channel))
        return 0;
    DataFile* file = channel->dataFile;
    if (!file) {
        r = 0;  // a window has no data file
        return 0;
    }
    if (channel->uftype != FILETYPE_WINDOW_DISPLAY)
        if (int err = fileOperation(file, FOP_RECOUNT))
            return err;
    int64_t size = file->endOfData;
    if (channel->uftype == FILETYPE_DISPLAY || isDevice(channel) || channel->reclChanged) {
        r = double(size);
        return 0;
    }
    int64_t slot = channel->slotSize > 0 ? channel->slotSize : 0;
    r = slot ? double(std::max<int64_t>(size - file->headerLength, 0) / slot) : 0;
    return 0;
}

// KREC(ch): the record last reached through the key; LINES for display files.
int fnKrec(const Args& a, double& r) {
    UFCB* channel;
    if (!channelArgument(a, r, channel))
        return 0;
    if (isDevice(channel))
        r = -1;
    else if (channel->access == ACCESS_KEYED)
        r = channel->keyPosition;
    else if (channel->uftype == FILETYPE_DISPLAY)
        r = lineCount(channel);
    else
        r = -1;
    return 0;
}

int fnLines(const Args& a, double& r) {
    UFCB* channel;
    if (channelArgument(a, r, channel))
        r = lineCount(channel);
    return 0;
}

int fnLinespp(const Args& a, double& r) {
    UFCB* channel;
    if (channelArgument(a, r, channel))
        r = channel->pageLength;
    return 0;
}

// VERSION(ch [, n]): the version word of an internal file without key parts
// in its header; n (output or OUTIN only) replaces it and rewrites the header.
int fnVersion(const Args& a, double& r) {
    UFCB* channel;
    if (!channelArgument(a, r, channel))
        return 0;
    DataFile* file = channel->dataFile;
    if (channel->uftype != FILETYPE_INTERNAL || !file || file->keyPartCount != 0)
        return 721;  // I/O conflict with OPEN
    if (a.count >= 2) {
        if (channel->ioMode != IOMODE_OUTPUT && channel->ioMode != IOMODE_OUTIN)
            return 721;
        file->version = a.integer(1);
        if (file->handle > 0 && writeDataFileHeader(file->handle, file))
            return 4239;  // the header could not be written
    }
    r = file->version;
    return 0;
}

// ---------------------------------------------------------------------------
// Family 128: client library calls

// DLL (128) and MSG (129): the arguments go to a library on the client, which
// may change them; its call record tells the input position and field.
int clientLibraryCall(const Args& a, double& r, int32_t functionNumber) {
    r = 0;
    if (a.count == 0)
        return 0;
    OperandList operands(a.slot, a.count);
    CallRecord record;
    record.values[3] = -1;
    int result = dllCall(operands.operands(), operands.count(), &record, functionNumber);
    if (result == CLIENT_CONNECTION_FAILURE)
        return result;
    if (int err = operands.writeBack())
        return err;
    if (result >= 320 && result <= 449)
        return result;
    InputState& s = g_stubSession.inputState;
    auto [code, position, field, type] = record.values;
    if (code >= 100 && code <= 9999) {
        s.CNT = int32_t(std::clamp<int64_t>(int64_t(position) + 3, INT32_MIN, INT32_MAX));
        return code;
    }
    if (field > 0)
        s.CURFLD = field;
    if (type >= 0)
        s.keyValue = type;
    return 0;
}
int fnDll(const Args& a, double& r) { return clientLibraryCall(a, r, 128); }
int fnMsg(const Args& a, double& r) { return clientLibraryCall(a, r, 129); }

// ---------------------------------------------------------------------------
// Family 96/112: several arguments

int fnMin(const Args& a, double& r) {
    r = a.number(a.count - 1);
    for (int i = a.count - 2; i >= 0; --i)
        r = std::min(r, a.number(i));
    return 0;
}
int fnMax(const Args& a, double& r) {
    r = a.number(a.count - 1);
    for (int i = a.count - 2; i >= 0; --i)
        r = std::max(r, a.number(i));
    return 0;
}

int fnRound(const Args& a, double& r) {
    double x = a.number(0);
    int n = a.integer(1);
    // Beyond these scales the factor is infinite or zero.
    n = std::clamp(n, -400, 400);
    double m = 1;
    for (int i = 0; i < n; ++i)
        m *= 10;
    for (int i = 0; i > n; --i)
        m /= 10;
    double scaled = x * m;
    if (m == 0) {
        r = 0;  // rounded to a scale beyond every number
        return 0;
    }
    if (!std::isfinite(scaled)) {
        r = x;  // more decimals than a number holds: unchanged
        return 0;
    }
    r = std::floor(scaled + (x > 0 ? 0.5000001 : 0.4999999)) / m;
    return 0;
}

// std::floor without the library call for the quotients MOD and REM meet
// (exact: the whole numbers below 2^52 convert both ways without loss).
double floorOf(double q) {
    if (!(std::fabs(q) < 4503599627370496.0) || q == 0)
        return std::floor(q);  // large, not finite, or a zero keeping its sign
    double f = double(int64_t(q));
    return f > q ? f - 1 : f;
}

int remainderOf(const Args& a, double& r, bool modulo) {
    double x = a.number(0), y = a.number(1);
    if (y == 0) {
        r = 0;
        return 0;
    }
    double q = x / y;
    q = modulo || q >= 0 ? floorOf(q) : std::ceil(q);
    r = x - q * y;
    return 0;
}
int fnRem(const Args& a, double& r) { return remainderOf(a, r, false); }
int fnMod(const Args& a, double& r) { return remainderOf(a, r, true); }

// POS(s$, t$ [, start]): 1-based position of t$ in s$, 0 when absent;
// a negative start searches backward.
int fnPos(const Args& a, double& r) {
    r = 0;
    std::string_view s = a.text(0), needle = a.text(1);
    bool blind = takeSearchCharacter(needle);
    if (needle.empty() || needle.size() > s.size())
        return 0;
    int start = a.count == 3 ? a.integer(2) : 1;
    if (start == 0)
        start = 1;
    size_t n = s.size(), m = needle.size();
    auto matchesAt = [&](size_t p) {
        return blind ? equalsNoCase(std::string_view(s.data() + p, m), std::string_view(needle.data(), m)) : std::memcmp(s.data() + p, needle.data(), m) == 0;
    };
    if (start > 0) {
        size_t from = size_t(start) - 1;
        if (from > n - m)
            return 0;
        int64_t p = blind ? int64_t(findNoCase(s, needle, from))
                          : findBytes(s.data(), int64_t(n), needle.data(), int64_t(m), int64_t(from));
        if (p >= 0)
            r = double(p) + 1;
        return 0;
    }
    // The first candidate ends |start| - 1 characters before the end.
    int64_t last = int64_t(n) + int64_t(start) - int64_t(m) + 1;
    for (int64_t p = std::min<int64_t>(last, int64_t(n - m)); p >= 0; --p)
        if (matchesAt(size_t(p))) {
            r = double(p) + 1;
            return 0;
        }
    return 0;
}

int fnDate(const Args& a, double& r) {
    double days = 0;
    const double* day = nullptr;
    int formatArg = -1;
    if (a.count == 2) {
        days = a.number(0);
        day = &days;
        formatArg = 1;
    } else if (a.count == 1) {
        if (a.isString(0)) {
            formatArg = 0;
        } else {
            days = a.number(0);
            day = &days;
        }
    }
    char format[DATE_FORMAT_SIZE];
    bool changed = false;
    std::string_view f = formatArg >= 0 ? a.text(formatArg) : std::string_view();
    if (int err = resolveDateFormat(formatArg >= 0 ? f.data() : nullptr, int(f.size()), format, &changed))
        return err;
    if (changed)
        sendFieldsConfig();
    return dateBuiltin(day, format, &r);
}

int fnDays(const Args& a, double& r) {
    char format[DATE_FORMAT_SIZE];
    bool changed = false;
    std::string_view f = a.count == 2 ? a.text(1) : std::string_view();
    if (int err = resolveDateFormat(a.count == 2 ? f.data() : nullptr, int(f.size()), format, &changed))
        return err;
    if (changed)
        sendFieldsConfig();
    if (a.isString(0))
        return daysBuiltin(a.text(0), format, &r);
    return daysBuiltin(a.number(0), format, &r);
}

int fnMsgbox(const Args& a, double& r) {
    std::string texts[4];
    const char* pointers[4] = {};
    for (int i = 0; i < a.count && i < 4; ++i) {
        texts[i] = std::string(a.text(i));
        pointers[i] = texts[i].c_str();
    }
    int32_t choice = 0;
    if (int err = msgboxCall(pointers[0], pointers[1], pointers[2], pointers[3], &choice))
        return err;
    r = choice;
    return 0;
}

int fnDebugStr(const Args& a, double& r) {
    double level = std::trunc(a.number(0));
    int n = level >= 10 ? 10 : level <= 0 ? 0 : int(level);
    std::string text(a.text(1));
    logMessage(n, "%s", text.c_str());
    r = 0;
    return 0;
}

int fnUdim(const Args& a, double& r) {
    DictionaryEntry* e = a.entry(0);
    int n = 1;
    if (a.count == 2) {
        if (a.array(1))
            return 304;  // variable type does not match DEF statement
        n = a.integer(1);
    }
    int dims = e ? e->dimensionCount() : 0;
    if (n < 1 || n > dims)
        return 121;  // invalid reference to an array
    r = double(e->dims[n - 1]) - (optionBase() == 0 ? 1 : 0);
    return 0;
}

// SRCH(array, value [, start]): the index of the first matching element.
int fnSrch(const Args& a, double& r) {
    DictionaryEntry* e = a.array(0);
    if (!e)
        return 105;  // variable is not an array
    DictionaryEntry* value = a.entry(1);
    bool valueIsString = value && value->isString();
    if (e->isString() != valueIsString)
        return 304;
    if (e->dimensionCount() != 1)
        return 130;
    int base = optionBase();
    ArrayView v = viewOf(e);
    int64_t from = 0;
    if (a.count == 3) {
        int start = a.integer(2);
        from = base == 1 && start != 0 ? int64_t(start) - 1 : int64_t(start);
        from = std::max<int64_t>(from, 0);
    }
    int64_t found = -1;
    if (!valueIsString) {
        double x = a.number(1);
        for (int64_t i = from; i < v.count; ++i) {
            double d = elementNumber(v, i) - x;
            if (d < LM_TOLERANCE && d > -LM_TOLERANCE) {
                found = i;
                break;
            }
        }
    } else {
        std::string_view needle = a.text(1);
        bool blind = takeSearchCharacter(needle);
        for (int64_t i = from; i < v.count; ++i) {
            std::string_view s = elementText(v, i);
            bool match = blind ? (needle.empty() || findNoCase(s, needle, 0) != std::string_view::npos)
                               : s == needle;
            if (match) {
                found = i;
                break;
            }
        }
    }
    if (found >= 0)
        r = double(found + base);
    else
        r = base == 0 || g_builtinValues.option56 ? -1 : 0;
    return 0;
}

int fnSum(const Args& a, double& r) {
    DictionaryEntry* e = a.array(0);
    if (!e || e->isString())
        return 105;
    ArrayView v = viewOf(e);
    double sum = 0;
    for (int64_t i = 0; i < v.count; ++i)
        sum += elementNumber(v, i);
    r = sum;
    return 0;
}

// PRINTER_LIST(MAT names$): the client's printers into the array; when the
// client asks for a larger array it is resized and asked once more.
int fnPrinterList(const Args& a, double& r) {
    DictionaryEntry* e = a.array(0);
    if (!e || !e->isString())
        return 105;
    if (int err = redimensionVector(e, 1))
        return err;
    for (int call = 0;; ++call) {
        ArrayView view = viewOf(e);
        ProgramValue names;
        names.flags = ProgramValue::STRING | ProgramValue::STORED_APART | 1;
        names.maxLength = e->maxLength;
        names.dimensions = {int32_t(view.count)};
        for (int64_t i = 0; i < view.count; ++i)
            names.strings.emplace_back(elementText(view, i));
        int32_t count = 0;
        if (int err = getPrinterListCall(&names, &count))
            return err;
        // The reply's names, each cut to the array's length.
        if (int64_t(names.strings.size()) != view.count) {
            if (int err = redimensionVector(e, double(names.strings.size())))
                return err;
            view = viewOf(e);
        }
        for (int64_t i = 0; i < view.count; ++i) {
            const std::string& text = names.strings[size_t(i)];
            int32_t length = int32_t(std::min<size_t>(text.size(), size_t(view.elementSize - 4)));
            std::memcpy(view.data + i * view.elementSize, &length, 4);
            std::memcpy(view.data + i * view.elementSize + 4, text.data(), size_t(length));
        }
        if (count >= -255 && count <= -1 && call == 0) {
            if (int err = redimensionVector(e, -double(count)))
                return err;
            continue;
        }
        if (count == -256)
            return 4;
        if (count < 0)
            return count == INT32_MIN ? 4 : -count;
        r = count;
        return 0;
    }
}

// ---------------------------------------------------------------------------
// MAT2STR and STR2MAT

// The separators argument: a string, or every element of a string array.
std::vector<std::string_view> separatorsOf(const Args& a, int i) {
    std::vector<std::string_view> list;
    if (DictionaryEntry* e = a.array(i)) {
        if (!e->isString())
            return list;
        ArrayView v = viewOf(e);
        for (int64_t k = 0; k < v.count; ++k)
            list.push_back(elementText(v, k));
    } else {
        list.push_back(a.text(i));
    }
    return list;
}

std::string_view trimmed(std::string_view s, const JoinSplitOptions& o) {
    if (o.trimLeft)
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
    if (o.trimRight)
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
    return s;
}

int fnMat2str(const Args& a, double& r) {
    DictionaryEntry* e = a.array(0);
    if (!e || !e->isString())
        return 105;
    DictionaryEntry* target = a.entry(1);
    if (!target || !target->isString())
        return 9309;
    JoinSplitOptions o;
    if (a.count == 4) {
        std::string_view f = a.text(3);
        if (int err = parseJoinSplitFlags(f.data(), int(f.size()), o))
            return err;
    }
    std::vector<std::string_view> separators =
        a.count >= 3 ? separatorsOf(a, 2) : std::vector<std::string_view>{std::string_view("\r\n", 2)};
    if (separators.empty())
        separators.push_back({});
    ArrayView v = viewOf(e);
    int dims = e->dimensionCount();
    // Products of the trailing dimensions: after a multiple of the last j
    // dimensions' product the element ends a row (j = 1), a plane (j = 2) ...
    int64_t trailing[MAX_ARRAY_DIMENSIONS] = {};
    int64_t product = 1;
    for (int j = 1; j < dims; ++j) {
        product *= std::max(e->dims[dims - j], 1);
        trailing[j] = product;
    }
    char quote = o.quote == '\'' ? '\'' : '"';
    size_t room = size_t(std::max(target->maxLength, 0));
    std::string out;
    for (int64_t i = 0; i < v.count && out.size() <= room; ++i) {
        std::string_view s = trimmed(elementText(v, i), o);
        if (o.quote) {
            out += quote;
            for (char c : s) {
                out += c;
                if (c == quote)
                    out += c;
            }
            out += quote;
        } else {
            out.append(s);
        }
        if (i + 1 == v.count)
            break;
        size_t which = 0;
        for (int j = dims - 1; j >= 1; --j)
            if ((i + 1) % trailing[j] == 0) {
                which = size_t(j);
                break;
            }
        out.append(separators[std::min(which, separators.size() - 1)]);
    }
    if (out.size() > room) {
        if (!soflowIgnored())
            return 58;  // string overflow
        out.resize(room);
    }
    if (int err = assignText(target, out.data(), int(out.size())))
        return err;
    r = double(v.count);
    return 0;
}

int fnStr2mat(const Args& a, double& r) {
    DictionaryEntry* e = a.array(1);
    if (!e || !e->isString())
        return 105;
    JoinSplitOptions o;
    if (a.count == 4) {
        std::string_view f = a.text(3);
        if (int err = parseJoinSplitFlags(f.data(), int(f.size()), o))
            return err;
    }
    std::vector<std::string_view> separators;
    if (a.count >= 3) {
        for (std::string_view s : separatorsOf(a, 2))
            if (!s.empty())  // an empty separator would match everywhere
                separators.push_back(s);
    } else {
        separators = {std::string_view("\r", 1), std::string_view("\n", 1)};
    }
    std::stable_sort(separators.begin(), separators.end(),
                     [](std::string_view x, std::string_view y) { return x.size() > y.size(); });
    std::array<bool, 256> starts{};
    for (std::string_view s : separators)
        starts[uint8_t(s[0])] = true;
    std::vector<bool> used(separators.size());
    std::string_view text = a.text(0);
    size_t n = text.size();
    // The separator matching at p (longest first), -1 for none.
    auto separatorAt = [&](size_t p, bool unusedOnly) -> int {
        if (p >= n || !starts[uint8_t(text[p])])
            return -1;
        for (size_t k = 0; k < separators.size(); ++k) {
            if (unusedOnly && used[k])
                continue;
            std::string_view s = separators[k];
            if (s.size() <= n - p && std::memcmp(text.data() + p, s.data(), s.size()) == 0)
                return int(k);
        }
        return -1;
    };
    auto quoteAccepted = [&](char c) {
        return (c == '"' && (o.quote == '"' || o.quote == 'Q')) || (c == '\'' && (o.quote == '\'' || o.quote == 'Q'));
    };
    bool tolerate = false, asked = false;
    size_t limit = size_t(std::max(e->maxLength, 0));
    std::string all;
    std::vector<std::pair<size_t, size_t>> elements;  // offset and length in all
    std::string element;
    size_t p = 0;
    while (p < n) {
        element.clear();
        if (o.trimLeft)
            while (p < n && text[p] == ' ')
                ++p;
        size_t literal = 0;  // bytes of the quoted part, never trimmed
        if (p < n && quoteAccepted(text[p])) {
            char q = text[p++];
            while (p < n) {
                if (text[p] == q) {
                    if (p + 1 < n && text[p + 1] == q) {
                        element += q;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                element += text[p++];
            }
            literal = element.size();
        }
        while (p < n && separatorAt(p, false) < 0)
            element += text[p++];
        if (o.trimRight)
            while (element.size() > literal && element.back() == ' ')
                element.pop_back();
        // The run of separators that ends the element, each at most once.
        std::fill(used.begin(), used.end(), false);
        for (int k; (k = separatorAt(p, true)) >= 0;) {
            used[size_t(k)] = true;
            p += separators[size_t(k)].size();
        }
        if (element.size() > limit) {
            if (!asked) {
                tolerate = soflowIgnored();
                asked = true;
            }
            if (!tolerate)
                return 58;  // string overflow
            element.resize(limit);
        }
        if (int64_t(all.size() + element.size()) > SPLIT_BYTE_LIMIT)
            return 2082;  // variable too big
        elements.emplace_back(all.size(), element.size());
        all += element;
    }
    if (e->dimensionCount() != 1)
        return 130;
    if (int64_t(elements.size()) >= SPLIT_ELEMENT_LIMIT)
        return 120;
    if (int err = redimensionVector(e, double(elements.size())))
        return err;
    ArrayView v = viewOf(e);
    for (size_t i = 0; i < elements.size(); ++i) {
        uint8_t* cell = v.data + int64_t(i) * v.elementSize;
        int32_t length = int32_t(elements[i].second);
        std::memcpy(cell, &length, 4);
        std::memcpy(cell + 4, all.data() + elements[i].first, elements[i].second);
    }
    r = double(elements.size());
    return 0;
}

// ---------------------------------------------------------------------------
// The function table

constexpr std::array<Function, MAX_FUNCTION_NUMBER + 1> makeTable() {
    std::array<Function, MAX_FUNCTION_NUMBER + 1> f{};
    f[0] = fnCode;
    f[1] = fnErr;
    f[2] = fnLine;
    f[4] = fnCnt;
    f[5] = fnCmdkey;
    f[6] = fnFilenum;
    f[7] = fnProclvl;
    f[8] = fnCurrow;
    f[9] = fnCurcol;
    f[10] = fnInf;
    f[11] = fnPi;
    f[12] = fnCurfld;
    f[13] = fnFkey;
    f[16] = fnProcin;
    f[17] = fnShift;
    f[18] = fnRnd;
    f[19] = fnMenu;
    f[20] = fnTimer;
    f[21] = fnNxtfld;
    f[22] = fnSyserr;
    f[23] = fnFreeze;
    f[24] = fnThaw;
    f[25] = fnNxtrow;
    f[26] = fnNxtcol;
    f[27] = fnCurwindow;
    f[28] = fnCurpos;
    f[32] = fnLen;
    f[33] = fnVal;
    f[34] = fnOrd;
    f[36] = fnExists;
    f[37] = fnSetenv;
    f[48] = fnCeil;
    f[49] = fnTrunc;
    f[50] = fnIp;
    f[51] = fnFp;
    f[52] = fnExp;
    f[53] = fnLog;
    f[54] = fnCos;
    f[55] = fnSin;
    f[56] = fnAtn;
    f[57] = fnSqr;
    f[58] = fnTan;
    f[59] = fnDeg;
    f[60] = fnRad;
    f[61] = fnSleep;
    f[62] = fnCurtab;
    f[64] = fnFile;
    f[65] = fnFreesp;
    f[66] = fnKln;
    f[67] = fnKps;
    f[68] = fnRec;
    f[69] = fnRln;
    f[70] = fnLrec;
    f[71] = fnKrec;
    f[72] = fnLines;
    f[73] = fnLinespp;
    f[74] = fnVersion;
    f[96] = fnMin;
    f[97] = fnMax;
    f[98] = fnRound;
    f[99] = fnRem;
    f[100] = fnMod;
    f[102] = fnPos;
    f[103] = fnDate;
    f[104] = fnDays;
    f[106] = fnMsgbox;
    f[107] = fnDebugStr;
    f[112] = fnUdim;
    f[113] = fnSrch;
    f[114] = fnSum;
    f[115] = fnPrinterList;
    f[116] = fnStr2mat;
    f[117] = fnMat2str;
    f[128] = fnDll;
    f[129] = fnMsg;
    return f;
}
constexpr std::array<Function, MAX_FUNCTION_NUMBER + 1> s_functions = makeTable();

// The functions that read nothing but the numbers of their arguments and
// change nothing else: CEIL, TRUNC, IP, FP, EXP, LOG, COS, SIN, ATN, SQR,
// TAN, DEG, RAD, MIN, MAX, ROUND, REM and MOD.
constexpr std::array<Function, MAX_FUNCTION_NUMBER + 1> makePlainTable() {
    std::array<Function, MAX_FUNCTION_NUMBER + 1> plain{};
    for (int f = 48; f <= 60; ++f)
        plain[size_t(f)] = s_functions[size_t(f)];
    for (int f = 96; f <= 100; ++f)
        plain[size_t(f)] = s_functions[size_t(f)];
    return plain;
}
constexpr std::array<Function, MAX_FUNCTION_NUMBER + 1> s_plainFunctions = makePlainTable();

}  // namespace

int parseJoinSplitFlags(const char* text, int length, JoinSplitOptions& options) {
    options = JoinSplitOptions();
    if (length <= 0)
        return 0;
    std::string_view rest(text, size_t(length));
    bool quoteSeen = false, trimSeen = false;
    while (true) {
        size_t colon = rest.find(':');
        std::string_view item = rest.substr(0, colon);
        if (item == "\"" || item == "'" || item == "Q" || item == "q" || item == "QUOTES") {
            if (quoteSeen)
                return 436;
            quoteSeen = true;
            options.quote = item.size() == 1 && item[0] != 'q' ? item[0] : 'Q';
        } else if (item == "LTRM" || item == "RTRM" || item == "TRIM") {
            if (trimSeen)
                return 436;
            trimSeen = true;
            options.trimLeft = item[0] != 'R';
            options.trimRight = item[0] != 'L';
        } else {
            return 436;  // bad flags for MAT2STR or STR2MAT
        }
        if (colon == std::string_view::npos)
            return 0;
        rest.remove_prefix(colon + 1);
    }
}

int callNumericFunction(int functionNumber, uint8_t countByte) {
    Args a;
    a.count = countByte & ITEM_CODE_MASK;
    if (rpnDepth() < a.count)
        return 9301;
    if (a.count == 0 && g_stacks.rpnNext >= g_stacks.rpnEnd)
        return 9002;  // RPN stack is full
    g_stacks.rpnNext -= a.count;
    // One to three arguments are the common case: copied without a library call.
    const uintptr_t* from = g_stacks.rpnNext;
    switch (a.count) {
    case 3:
        a.slot[2] = from[2];
        [[fallthrough]];
    case 2:
        a.slot[1] = from[1];
        [[fallthrough]];
    case 1:
        a.slot[0] = from[0];
        [[fallthrough]];
    case 0:
        break;
    default:
        std::memcpy(a.slot, from, sizeof(uintptr_t) * size_t(a.count));
        break;
    }
    DictionaryEntry* temp = newNumberTemp(0);
    if (!temp)
        return 9001;  // work stack is full
    if (functionNumber < 0 || functionNumber > MAX_FUNCTION_NUMBER || !s_functions[size_t(functionNumber)])
        return 302;  // function not defined
    double result = 0;
    int err = s_functions[size_t(functionNumber)](a, result);
    if (err)
        return err < 0 ? -err : err;
    if (!std::isfinite(result))
        return 3;  // overflow
    *temp->inlineNumber() = result;
    return pushEntry(temp);
}

namespace {

// One plain function called on numbers: the part of numericOfNumbers after
// its look-up.
[[gnu::always_inline]] inline int callPlain(Function plain, int argc, const double* args, double& result) {
    Args a;
    a.count = argc;
    a.numbers = args;
    result = 0;
    int err = plain(a, result);
    if (err)
        return err < 0 ? -err : err;
    return std::isfinite(result) ? 0 : 3;  // overflow
}

// The same for one function number known when compiled (the call inlined).
template <size_t N>
[[gnu::flatten]] int callPlainNumber(int argc, const double* args, double& result) {
    constexpr Function plain = s_plainFunctions[N];
    // The numbers are given (the arguments' slots are never read).
    if (!args)
        __builtin_unreachable();
    return callPlain(plain, argc, args, result);
}

using PlainCall = int (*)(int argc, const double* args, double& result);

constexpr std::array<bool, MAX_FUNCTION_NUMBER + 1> makePlainMask() {
    std::array<bool, MAX_FUNCTION_NUMBER + 1> mask{};
    for (size_t f = 0; f < mask.size(); ++f)
        mask[f] = s_plainFunctions[f] != nullptr;
    return mask;
}
constexpr std::array<bool, MAX_FUNCTION_NUMBER + 1> s_plainMask = makePlainMask();

template <size_t... N>
constexpr std::array<PlainCall, sizeof...(N)> makePlainCalls(std::index_sequence<N...>) {
    return {{(s_plainMask[N] ? &callPlainNumber<N> : nullptr)...}};
}
constexpr std::array<PlainCall, MAX_FUNCTION_NUMBER + 1> s_plainCalls =
    makePlainCalls(std::make_index_sequence<MAX_FUNCTION_NUMBER + 1>());

}  // namespace

int numericOfNumbers(int functionNumber, int argc, const double* args, double& result) {
    if (unsigned(functionNumber) > unsigned(MAX_FUNCTION_NUMBER) || argc < 1 || argc > 63)
        return -1;
    Function plain = s_plainFunctions[size_t(functionNumber)];
    if (!plain)
        return -1;
    return callPlain(plain, argc, args, result);
}

PlainCall plainNumericFunction(int functionNumber, int argc) {
    if (unsigned(functionNumber) > unsigned(MAX_FUNCTION_NUMBER) || argc < 1 || argc > 63)
        return nullptr;
    return s_plainCalls[size_t(functionNumber)];
}

void bindNumericFunctions() {
    g_runHooks.callNumericFunction = callNumericFunction;
    g_runHooks.numericOfNumbers = numericOfNumbers;
    g_runHooks.plainNumericFunction = plainNumericFunction;
}
