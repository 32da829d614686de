// OPEN and CLOSE of channels: the option-text parser, the validation and
// opening of files, devices and windows, the shared DataFile list, and the
// release of channels and files.
#include "bopen.h"

#include "attrparse.h"
#include "btree.h"
#include "file.h"
#include "file_os.h"
#include "isam.h"
#include "logger.h"
#include "msgids.h"
#include "names.h"
#include "process.h"
#include "qdfile.h"
#include "remote.h"
#include "settings.h"
#include "share.h"
#include "statline.h"
#include "stubs.h"
#include "testhooks.h"
#include "text.h"
#include "utils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

OpenHooks g_openHooks;
std::string g_openDefault;

namespace {

constexpr int SCR_CLOSE_WINDOW = 1552;
constexpr int SCR_CLEAR_CHAIN = 2048;
constexpr int UTILITY_KEY_CHANNEL = 202;
constexpr int SEQUENTIAL_READ_AHEAD = 102400;
constexpr int KEYED_READ_AHEAD = 33792;
constexpr int KEY_WORK_SIZE = 124;
constexpr int MAX_CAPTION = 199;
constexpr int MAX_BUFSIZE = 32000;
constexpr int DEFAULT_DISPLAY_RECL = 132;
constexpr int DISPLAY_PAGE_LENGTH = 66;
constexpr int TRANSLATE_HALF = 256;

DataFile* s_files = nullptr;  // the files in use, in the order they were first opened
char s_lastOpenErrorFile[LM_MAX_PATH] = {};

#ifdef LM_TEST_HOOKS
int (*s_testFileOperation)(DataFile*, int, int) = nullptr;
int (*s_testChannelOperation)(UFCB*, int, int) = nullptr;
#endif

int fileOp(DataFile* file, int code, int extra = 0) {
#ifdef LM_TEST_HOOKS
    if (s_testFileOperation) return s_testFileOperation(file, code, extra);
#endif
    return fileOperation(file, code, extra);
}

int channelOp(UFCB* channel, int code, int extra = 0) {
#ifdef LM_TEST_HOOKS
    if (s_testChannelOperation) return s_testChannelOperation(channel, code, extra);
#endif
    return fileOperation(channel, code, extra);
}

// ---------------------------------------------------------------------------
// The keyword table. Items are matched in table order over the keyword's
// full length without regard to case, so SHRI is found before SHR and
// FONT.NAME= before FONT=.

enum Keyword {
    K_NAME, K_RECL, K_SIZE, K_FORMAT, K_RECOVER, K_PAGEOFLOW, K_KFNAME, K_KPS, K_KLN, K_KW,
    K_NOSHR, K_SHRI, K_SHRU, K_SHR, K_RESERVE, K_NEW, K_REPLACE, K_USE, K_TRANSLATE, K_BAUD,
    K_PARITY, K_DATABITS, K_STOPBITS, K_WAIT, K_RETRY, K_EOL, K_BUFSIZE, K_SROW, K_SCOL, K_EROW,
    K_ECOL, K_ROWS, K_COLS, K_BORDER, K_N, K_CAPTION, K_PRINTER, K_NOCLOSE, K_CONV, K_VERSION,
    K_ISAM, K_BTREE, K_LINKED, K_BUTTONROWS, K_FONTSIZE, K_COPIES, K_MAXIMIZE, K_NOMAXIMIZE, K_OBJECT, K_LINKAGE,
    K_HOST, K_FONT_NAME, K_FONT_SIZE, K_FONT_LABELS_NAME, K_FONT_LABELS_SIZE, K_FONT_TEXT_NAME, K_FONT_TEXT_SIZE,
    K_FONT_BUTTONS_NAME, K_FONT_BUTTONS_SIZE, K_CHAR_HEIGHT, K_CHAR_WIDTH, K_ROW_HEIGHT, K_PROJECT, K_FORM,
    K_PICTURE, K_PARENT, K_TMPIDX, K_FONT, K_FONT_LABELS, K_FONT_TEXT, K_FONT_BUTTONS, K_TAB, K_HTTP, K_CONTROL,
    K_PRINTER_TYPE, K_TABATTR, K_PRINTFILE, K_FKEY, K_ABSOLUTE, K_RELATIVE, K_NO_TASK_BAR, K_MODAL, K_OVERRIDE,
    K_DATABASE, KEYWORD_COUNT
};

const char* const s_keywords[KEYWORD_COUNT] = {
    "NAME=", "RECL=", "SIZE=", "FORMAT=", "RECOVER=", "PAGEOFLOW=", "KFNAME=", "KPS=", "KLN=", "KW=",
    "NOSHR", "SHRI", "SHRU", "SHR", "RESERVE", "NEW", "REPLACE", "USE", "TRANSLATE=", "BAUD=",
    "PARITY=", "DATABITS=", "STOPBITS=", "WAIT=", "RETRY=", "EOL=", "BUFSIZE=", "SROW=", "SCOL=", "EROW=",
    "ECOL=", "ROWS=", "COLS=", "BORDER=", "N=", "CAPTION=", "PRINTER=", "NOCLOSE", "CONV=", "VERSION=",
    "ISAM", "BTREE", "LINKED", "BUTTONROWS=", "FONTSIZE=", "COPIES=", "MAXIMIZE", "NOMAXIMIZE", "OBJECT=", "LINKAGE=",
    "HOST=", "FONT.NAME=", "FONT.SIZE=", "FONT.LABELS.NAME=", "FONT.LABELS.SIZE=", "FONT.TEXT.NAME=",
    "FONT.TEXT.SIZE=", "FONT.BUTTONS.NAME=", "FONT.BUTTONS.SIZE=", "CHAR.HEIGHT=", "CHAR.WIDTH=", "ROW.HEIGHT=",
    "PROJECT=", "FORM=", "PICTURE=", "PARENT=", "TMPIDX", "FONT=", "FONT.LABELS=", "FONT.TEXT=", "FONT.BUTTONS=",
    "TAB=", "HTTP=", "CONTROL=", "PRINTER_TYPE=", "TABATTR=", "PRINTFILE=", "FKEY=", "ABSOLUTE", "RELATIVE",
    "NO_TASK_BAR", "MODAL", "OVERRIDE", "DATABASE=",
};

// The window flag of the flag keywords.
int windowFlagOf(int keyword) {
    switch (keyword) {
    case K_MAXIMIZE: return 0x20;
    case K_NOMAXIMIZE: return 0x40;
    case K_ABSOLUTE: return 4;
    case K_RELATIVE: return 2;
    case K_NO_TASK_BAR: return 8;
    case K_MODAL: return 0x10;
    case K_OVERRIDE: return 0x80;
    default: return 0;
    }
}

int matchKeyword(const char* p) {
    for (int k = 0; k < KEYWORD_COUNT; ++k)
        if (startsWithNoCase(p, s_keywords[k])) return k;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One pass over the option list; p always points into a zero-terminated copy.
struct OptionParser {
    const char* p;
    OpenOptions& o;
    int rowColumnSuffix = -1;  // -1 undecided, 0 without T, 1 with T

    void skipBlanks() {
        while (isBlank(*p)) ++p;
    }
    // After an item only blanks may follow before the comma or the end.
    int endItem() {
        skipBlanks();
        return *p == ',' || *p == '\0' ? 0 : 605;
    }
    // An unsigned decimal of at least one digit.
    int number(int32_t* value) {
        if (*p < '0' || *p > '9') return 605;
        int64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            if (v > 0x7FFFFFFF) return 605;
        }
        *value = int32_t(v);
        return 0;
    }
    int signedNumber(int32_t* value) {
        bool negative = *p == '-';
        if (negative) ++p;
        int e = number(value);
        if (negative) *value = -*value;
        return e;
    }
    // A text value: to the next comma, leading and trailing blanks removed.
    std::string text() {
        skipBlanks();
        const char* start = p;
        while (*p && *p != ',') ++p;
        const char* end = p;
        while (end > start && static_cast<unsigned char>(end[-1]) <= ' ') --end;
        return std::string(start, size_t(end - start));
    }
    int name(std::string* out, bool* given) {
        *out = text();
        *given = true;
        return out->size() >= size_t(LM_MAX_PATH) ? 600 : 0;
    }
    // A value the runtime does not use: to the next blank, control character or comma.
    void skipToken() {
        while (static_cast<unsigned char>(*p) > ' ' && *p != ',') ++p;
    }
    // KPS= and KLN=: up to six numbers separated by "/", each followed by
    // flag letters.
    int keyList(int32_t* values) {
        for (int i = 0;; ++i) {
            if (i == MAX_KEY_PARTS) return 605;
            if (int e = number(&values[i])) return e;
            for (;; ++p) {
                char c = upperChar(*p);
                if (c == 'B') o.keyFlags[i] |= KEYFLAG_BINARY;
                else if (c == 'P') o.keyFlags[i] |= KEYFLAG_PACKED;
                else if (c == 'U') o.keyFlags[i] |= KEYFLAG_UPPER;
                else if (c == 'Y') o.keyFlags[i] |= KEYFLAG_Y2K;
                else break;
            }
            if (*p != '/') break;
            ++p;
        }
        o.keyPartsGiven = true;
        return 0;
    }
    // SROW= to COLS=: a number with an optional T that all of them carry or none.
    int rowOrColumn(int index) {
        int32_t v = 0;
        int e = index < 2 ? signedNumber(&v) : number(&v);
        if (e) return e;
        int suffix = upperChar(*p) == 'T' ? 1 : 0;
        if (suffix) ++p;
        if (rowColumnSuffix < 0) rowColumnSuffix = suffix;
        else if (rowColumnSuffix != suffix) return 605;
        o.geometry[index] = v;
        o.geometryGiven[index] = true;
        o.windowOption = true;
        return 0;
    }
    int createMode(int mode) {
        if (o.createMode >= 0) {
            // Only REPLACE may follow the NEW that SIZE= implied.
            if (!(mode == CREATE_REPLACE && o.createFromSize)) return 605;
        }
        o.createMode = mode;
        o.createFromSize = false;
        return 0;
    }

    int item(int keyword) {
        int32_t v = 0;
        switch (keyword) {
        case K_NAME: return name(&o.name, &o.nameGiven);
        case K_RECL:
            if (int e = number(&v)) return e;
            if (v < 1 || v > 32767) return 605;
            o.recl = v;
            return 0;
        case K_SIZE:
            if (int e = number(&v)) return e;
            o.sizeGiven = true;
            if (o.createMode != CREATE_REPLACE) {
                o.createFromSize = o.createMode < 0 || o.createFromSize;
                o.createMode = CREATE_NEW;
            }
            return 0;
        case K_FORMAT:
            if (!equalsNoCase(text().c_str(), "ASYNC")) return 605;
            o.formatAsync = true;
            return 0;
        case K_RECOVER:
        case K_KW: text(); return 0;
        case K_PAGEOFLOW: return number(&o.pageOverflow);
        case K_KFNAME: return name(&o.keyName, &o.keyNameGiven);
        case K_KPS: return keyList(o.keyPositions);
        case K_KLN: return keyList(o.keyLengths);
        case K_NOSHR: o.shareMode = SHAREMODE_NOSHR; return 0;
        case K_SHRI: o.shareMode = SHAREMODE_INSHRI; return 0;
        case K_SHRU:
        case K_SHR: o.shareMode = SHAREMODE_INSHR; return 0;
        case K_RESERVE: o.reserve = true; return 0;
        case K_NEW: return createMode(CREATE_NEW);
        case K_REPLACE: return createMode(CREATE_REPLACE);
        case K_USE: return createMode(CREATE_USE);
        case K_TRANSLATE: return name(&o.translateName, &o.translateGiven);
        case K_BAUD: return number(&o.baud);
        case K_PARITY: {
            char c = upperChar(*p);
            if (!c || !std::strchr("EONMS", c)) return 605;
            ++p;
            o.parity = c;
            return 0;
        }
        case K_DATABITS:
            if (int e = number(&v)) return e;
            if (v != 7 && v != 8) return 605;
            o.dataBits = v;
            return 0;
        case K_STOPBITS:
            if (int e = number(&v)) return e;
            if (v != 1 && v != 2) return 605;
            o.stopBits = v;
            return 0;
        case K_WAIT: return number(&o.wait);
        case K_RETRY: return number(&o.retry);
        case K_EOL: {
            std::string t = text();
            if (equalsNoCase(t.c_str(), "LF")) o.eol = 1;
            else if (equalsNoCase(t.c_str(), "CRLF")) o.eol = 2;
            else if (equalsNoCase(t.c_str(), "NONE")) o.eol = 0;
            else return 605;
            return 0;
        }
        case K_BUFSIZE:
            if (int e = number(&v)) return e;
            if (v > MAX_BUFSIZE) return 605;
            o.bufferSize = v;
            return 0;
        case K_SROW: case K_SCOL: case K_EROW: case K_ECOL: case K_ROWS: case K_COLS:
            return rowOrColumn(keyword - K_SROW);
        case K_BORDER: {
            std::string t = text();
            if (equalsNoCase(t.c_str(), "NONE")) {
                o.borderGiven = false;
                o.borderText.clear();
                return 0;
            }
            o.borderGiven = true;
            o.borderText = t;
            o.windowOption = true;
            return 0;
        }
        case K_N:
            o.attributeText = text();
            o.attributeGiven = o.windowOption = true;
            return 0;
        case K_CAPTION:
        case K_TAB:
            o.caption = text();
            if (o.caption.size() > size_t(MAX_CAPTION)) return 605;
            o.captionGiven = o.windowOption = true;
            if (keyword == K_TAB) {
                o.tabGiven = true;
                o.windowFlags |= 1;
            }
            return 0;
        case K_PRINTER:
            if (!optionOn(47)) return 605;
            return name(&o.printer, &o.printerGiven);
        case K_NOCLOSE: o.noClose = true; return 0;
        case K_CONV:
            if (static_cast<unsigned char>(*p) <= ' ' || *p == ',') return 605;
            o.conversion = static_cast<unsigned char>(*p++);
            return 0;
        case K_VERSION:
            o.versionGiven = true;
            return number(&o.version);
        case K_ISAM: o.keyKind = FILETYPE_INTERNAL; return 0;
        case K_BTREE: o.keyKind = FILETYPE_KEY; return 0;
        case K_LINKED: o.linked = true; return 0;
        case K_BUTTONROWS: return number(&o.buttonRows);
        case K_FONTSIZE:
            if (int e = number(&o.fontWidth)) return e;
            if (upperChar(*p) != 'X') return 605;
            ++p;
            return number(&o.fontHeight);
        case K_COPIES: return number(&o.copies);
        case K_OBJECT: case K_LINKAGE: case K_HOST: case K_TMPIDX: return 605;
        case K_FONT_NAME: case K_FONT_SIZE: case K_FONT_LABELS_NAME: case K_FONT_LABELS_SIZE:
        case K_FONT_TEXT_NAME: case K_FONT_TEXT_SIZE: case K_FONT_BUTTONS_NAME: case K_FONT_BUTTONS_SIZE:
        case K_CHAR_HEIGHT: case K_CHAR_WIDTH: case K_ROW_HEIGHT:
            skipToken();
            o.fontCellOption = true;
            return 0;
        case K_PROJECT:
        case K_FORM:
            skipToken();
            o.projectForm = o.windowOption = true;
            return 0;
        case K_PICTURE: {
            bool given = false;
            return name(&o.picture, &given);
        }
        case K_PARENT:
            o.parentGiven = o.windowOption = true;
            skipBlanks();
            if (startsWithNoCase(p, "NONE")) {
                p += 4;
                o.parentNone = true;
                return 0;
            }
            o.parentNone = false;
            return number(&o.parent);
        case K_FONT: case K_FONT_LABELS: case K_FONT_TEXT: case K_FONT_BUTTONS:
            o.fonts[keyword - K_FONT] = text();
            o.windowOption = true;
            return 0;
        case K_HTTP: {
            std::string t = text();
            if (equalsNoCase(t.c_str(), "SERVER")) o.httpKind = 1;
            else if (equalsNoCase(t.c_str(), "CLIENT")) o.httpKind = 2;
            else return 605;
            return 0;
        }
        case K_CONTROL: return name(&o.controlName, &o.controlGiven);
        case K_PRINTER_TYPE:
            o.printerType = text();
            o.printerTypeGiven = true;
            return 0;
        case K_TABATTR:
            o.tabAttributeText = text();
            o.tabAttributeGiven = o.windowOption = true;
            return 0;
        case K_PRINTFILE: return name(&o.printFile, &o.printFileGiven);
        case K_FKEY: {
            std::string t = text();
            int used = 0, value = 0;
            if (t.empty()) return 605;
            if (int e = parseHotKey(int(t.size()), &used, &value, t.c_str())) return e;
            if (used != int(t.size())) return 605;
            o.hotKey = value;
            o.hotKeyGiven = o.windowOption = true;
            return 0;
        }
        case K_MAXIMIZE: case K_NOMAXIMIZE: case K_ABSOLUTE: case K_RELATIVE: case K_NO_TASK_BAR:
        case K_MODAL: case K_OVERRIDE:
            o.windowFlags |= windowFlagOf(keyword);
            o.windowOption = true;
            return 0;
        case K_DATABASE:
            o.database = text();
            o.databaseGiven = true;
            return 0;
        default: return 605;
        }
    }
};

}  // namespace

// option_list: item { ',' item } ; item: keyword [value], blanks around items.
int parseOpenOptions(const char* text, int length, const ScreenAttribute& defaultAttribute, OpenOptions* options) {
    *options = OpenOptions();
    OpenOptions& o = *options;
    std::string copy(text ? text : "", text && length > 0 ? size_t(length) : 0);
    copy.resize(std::strlen(copy.c_str()));  // an embedded zero ends the text
    OptionParser parser{copy.c_str(), o};
    parser.skipBlanks();
    while (*parser.p) {
        int keyword = matchKeyword(parser.p);
        if (keyword < 0) return 605;
        parser.p += std::strlen(s_keywords[keyword]);
        if (int e = parser.item(keyword)) return e;
        if (int e = parser.endItem()) return e;
        if (*parser.p == ',') ++parser.p;
        parser.skipBlanks();
    }
    if (o.fontCellOption && !o.windowOption) return 605;

    // The attributes start from the configured window attribute.
    o.attribute = o.borderAttribute = o.tabAttribute = defaultAttribute;
    const ConfigServices& s = g_configServices;
    if (o.attributeGiven) {
        if (!s.parseAttributes) return 9302;
        if (int e = s.parseAttributes(o.attributeText.c_str(), 0, &o.attribute)) return e;
    }
    if (o.borderGiven) {
        if (!s.parseWindowBorder || !s.parseAttributeFlags) return 9302;
        int consumed = 0;
        if (int e = s.parseWindowBorder(o.borderText.c_str(), o.borderCharacters, &o.shadow, &consumed)) return e;
        if (consumed < 0 || size_t(consumed) > o.borderText.size()) return 605;
        if (int e = s.parseAttributeFlags(o.borderText.c_str() + consumed, &o.borderAttribute)) return e;
    }
    if (o.tabAttributeGiven) {
        if (!s.parseAttributes) return 9302;
        if (int e = s.parseAttributes(o.tabAttributeText.c_str(), 0, &o.tabAttribute)) return e;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Channel lists and the DataFile list

namespace {

void appendChannel(UFCB* head, UFCB* channel) {
    UFCB* last = head;
    while (last->next) last = last->next;
    last->next = channel;
    channel->next = nullptr;
}

void unlinkChannel(UFCB* head, UFCB* channel) {
    for (UFCB* c = head; c && c->next; c = c->next)
        if (c->next == channel) {
            c->next = channel->next;
            channel->next = nullptr;
            return;
        }
}

// Every screen chain: the current one and the ones it leads to, then the
// first chain's line when it is not among them.
std::vector<ScreenChain*> allChains() {
    std::vector<ScreenChain*> chains;
    for (ScreenChain* start : {g_currentScreenChain, g_firstScreenChain})
        for (ScreenChain* c = start; c; c = c->next)
            if (std::find(chains.begin(), chains.end(), c) == chains.end()) chains.push_back(c);
    return chains;
}

template <typename Visit>
void forEachChannel(Visit visit) {
    for (ScreenChain* chain : allChains())
        for (UFCB* c = chain->console; c; c = c->next) visit(c);
}

int countChannelsUsing(const DataFile* file) {
    int count = 0;
    forEachChannel([&](UFCB* c) {
        if (c->dataFile == file || c->keyFile == file) ++count;
    });
    return count;
}

// The channel of the number in the list; a channel being opened (listed
// already, still without its number) passes itself as the one to skip.
UFCB* findChannelIn(UFCB* head, int number, const UFCB* self = nullptr) {
    for (UFCB* c = head; c; c = c->next)
        if (c != self && c->ufnbr == number) return c;
    return nullptr;
}

void appendFile(DataFile* file) {
    DataFile** link = &s_files;
    while (*link) link = &(*link)->next;
    *link = file;
    file->next = nullptr;
}

void unlinkFile(DataFile* file) {
    for (DataFile** link = &s_files; *link; link = &(*link)->next)
        if (*link == file) {
            *link = file->next;
            file->next = nullptr;
            return;
        }
}

// Key parts, display name and SQL text are malloc'ed blocks.
void freeDataFile(DataFile* file) {
    if (file->kind == FILETYPE_SQL && g_openHooks.releaseSqlChannel) g_openHooks.releaseSqlChannel(file);
    if (file->httpKind == 2 && g_fileDeviceServices.closeHttp)  // HTTP=CLIENT
        g_fileDeviceServices.closeHttp(file);
    if (file->indexWork && file->freeIndexWork) file->freeIndexWork(file);
    std::free(file->keyParts);
    std::free(file->displayName);
    std::free(file->sqlText);
    delete file;
}

int kindClass(int kind) { return kind == FILETYPE_KEY ? FILETYPE_INTERNAL : kind; }

int32_t bufferWord(const UFCB* channel) {
    int32_t word = 0;
    if (channel->ufbuffer && channel->ufbufferSize >= 4) std::memcpy(&word, channel->ufbuffer, 4);
    return word;
}

// A blank record buffer: the length word 1, then size - 4 blanks.
int giveBlankBuffer(UFCB* channel, int size) {
    auto* buffer = static_cast<uint8_t*>(std::realloc(channel->ufbuffer, size_t(size)));
    if (!buffer) return 9000;
    channel->ufbuffer = buffer;
    channel->ufbufferSize = size;
    std::memset(buffer + 4, ' ', size_t(size - 4));
    int32_t one = 1;
    std::memcpy(buffer, &one, 4);
    return 0;
}

int32_t chainIdentity(ScreenChain* chain) {
    return chain == g_currentScreenChain ? 0 : int32_t(reinterpret_cast<uintptr_t>(chain));
}

int windowCells(int value, bool given, int low, int fallback) {
    return given && value >= low && value <= MAX_WINDOW_CELLS ? value : fallback;
}

}  // namespace

DataFile* firstDataFile() {
    // The window file leads the list of files in use.
    if (g_terminalDefaults) {
        g_terminalDefaults->next = s_files;
        return g_terminalDefaults;
    }
    return s_files;
}

const char* lastOpenErrorFile() { return s_lastOpenErrorFile; }

bool isUserChannel(int number) {
    return (number >= 0 && number <= 199) || (number >= 253 && number <= 255) || (number >= 300 && number <= 999);
}

bool shareModesConflict(int existing, int requested) {
    // Bit r of the entry of an existing mode: that mode refuses request r.
    static const uint8_t refused[6] = {
        0x3F,  // NOSHR refuses every request
        0x15,  // INSHRI: NOSHR, OUTSHRI, OUTSHR
        0x17,  // OUTSHRI: NOSHR, INSHRI, OUTSHRI, OUTSHR
        0x01,  // INSHR: NOSHR
        0x07,  // OUTSHR: NOSHR, INSHRI, OUTSHRI
        0x00,  // ODBC refuses nothing
    };
    if (existing < 0 || existing > 5 || requested < 0 || requested > 5) return true;
    return (refused[existing] >> requested) & 1;
}

int findOrCreateDataFile(int kind, const char* name, DataFile** result, int shareMode, bool impliedKeyed,
                         bool httpOrSql) {
    *result = nullptr;
    if (kind == FILETYPE_WINDOW_DISPLAY) {
        if (!g_terminalDefaults) return 9000;
        *result = g_terminalDefaults;
        return 0;
    }
    char expanded[LM_MAX_PATH] = {};
    if (httpOrSql) {
        if (std::strlen(name) >= sizeof expanded) return 600;
        std::strcpy(expanded, name);
    } else {
        if (expandFileName(name, expanded, sizeof expanded) < 0) return getLmError();
        for (DataFile* f = s_files; f; f = f->next) {
            if (kindClass(f->kind) != kindClass(kind) || !equalsNoCase(f->name, expanded) ||
                isPrinterName(f->name))
                continue;
            if (f->handle != 0) {
                bool conflict = false;
                forEachChannel([&](UFCB* c) {
                    if ((c->dataFile != f && c->keyFile != f) || c->uftype == FILETYPE_WINDOW_DISPLAY) return;
                    // Keyed channels of one data file that named no share
                    // keyword take the file's mode from its keyed writers.
                    if (impliedKeyed && c->access == ACCESS_KEYED) return;
                    if (shareModesConflict(c->shareMode, shareMode)) conflict = true;
                });
                if (conflict) return 4148;
            }
            *result = f;
            return 0;
        }
    }
    auto* file = new (std::nothrow) DataFile();
    if (!file) return 9000;
    file->byteOrder = 2;
    file->wait = 15;
    file->kind = kind;  // so that the key-file search of this open meets it
    std::strcpy(file->name, expanded);
    appendFile(file);
    *result = file;
    return 0;
}

int openDataFile(DataFile* file, const DataFileOpen& r) {
    if (file->handle != 0) {
        if (r.createMode == CREATE_NEW) return 4150;
        if (r.createMode == CREATE_REPLACE) return 4148;
        if (r.ioMode != IOMODE_INPUT && file->writable != 2) return 608;  // first OPEN was input
        if (r.createMode == CREATE_USE && (file->kind == FILETYPE_INTERNAL || file->kind == FILETYPE_KEY)) {
            if (r.recl != 0 && r.recl != file->recordLength) return 4124;
            if (r.keyPartCount != file->keyPartCount) return 4124;
            for (int i = 0; i < r.keyPartCount; ++i)
                if (!file->keyParts || file->keyParts[i].position != r.keyParts[i].position ||
                    file->keyParts[i].length != r.keyParts[i].length)
                    return 4124;
        }
        if (r.reserve) return 4148;
        if (file->keyPartCount > 0 && !file->indexWork && file->keyParts) {
            int width = 0;
            for (int i = 0; i < file->keyPartCount; ++i) width += file->keyParts[i].length;
            file->keyWidth = width;
            if (r.keyFile && file->kind == FILETYPE_INTERNAL)
                if (int e = isamOpen(file, file->handle)) return e;
        }
        ++file->users;
        return 0;
    }

    file->kind = r.kind;
    bool sized = r.kind == FILETYPE_EXTERNAL || r.kind == FILETYPE_INTERNAL || r.kind == FILETYPE_DISPLAY ||
                 r.kind == FILETYPE_KEY;
    file->recl = sized ? r.recl : 1;
    file->recordLength = int16_t(file->recl);
    file->writable = r.ioMode == IOMODE_INPUT ? 0 : 2;
    bool reservedHere = false;
    if (r.reserve) {
        int e = reserveFileName(file->name);
        if (e != 0 && e != RESERVE_ALREADY_HELD) return e;
        reservedHere = e == 0;
        file->reservation = reservedHere ? 1 : 0;
    }
    std::free(file->keyParts);
    file->keyParts = nullptr;
    file->keyPartCount = 0;
    file->keyFlagsPresent = 0;
    file->keyWidth = 0;
    if (r.keyPartCount > 0) {
        auto* parts = static_cast<KeyPart*>(std::calloc(size_t(r.keyPartCount + 1), sizeof(KeyPart)));
        if (!parts) {
            if (reservedHere) releaseReservation(file->name);
            return 9000;
        }
        for (int i = 0; i < r.keyPartCount; ++i) {
            parts[i] = r.keyParts[i];
            if (parts[i].flags) file->keyFlagsPresent = 16;
            file->keyWidth += parts[i].length;
        }
        parts[r.keyPartCount].position = KEY_PART_END;
        file->keyParts = parts;
        file->keyPartCount = uint8_t(r.keyPartCount);
    }
    int code = (r.keyFile ? FOP_OPEN_KEY : FOP_OPEN) + r.createMode;
    if (int e = fileOp(file, code, r.shareMode)) {
        if (reservedHere) {
            releaseReservation(file->name);
            file->reservation = 0;
        }
        return e;
    }
    ++file->users;
    return 0;
}

// ---------------------------------------------------------------------------
// Closing

namespace {

int flushPendingText(UFCB* channel) {
    return g_openHooks.flushChannel ? g_openHooks.flushChannel(channel) : 0;
}

bool isKeyedWriter(const DataFile* file, const UFCB* channel) {
    for (UFCB* w = file->keyedWriters; w; w = w->nextKeyedWriter)
        if (w == channel) return true;
    return false;
}

// Takes the channel out of its data file's keyed-writer list; the first
// other writing channel of the chain on the same data and key file takes
// its place.
void leaveKeyedWriters(UFCB* channel, ScreenChain* chain) {
    DataFile* file = channel->dataFile;
    if (!file) return;
    UFCB** link = &file->keyedWriters;
    while (*link && *link != channel) link = &(*link)->nextKeyedWriter;
    if (!*link) return;
    UFCB* replacement = nullptr;
    for (UFCB* c = chain ? chain->console : nullptr; c && !replacement; c = c->next)
        if (c != channel && c->dataFile == file && c->keyFile == channel->keyFile && c->access == ACCESS_KEYED &&
            c->ioMode != IOMODE_INPUT && !isKeyedWriter(file, c))
            replacement = c;
    if (replacement) {
        replacement->nextKeyedWriter = channel->nextKeyedWriter;
        *link = replacement;
    } else {
        *link = channel->nextKeyedWriter;
    }
    channel->nextKeyedWriter = nullptr;
}

// Closes, last opened first, the channels of the chain that the test picks;
// each is tried once.
template <typename Pick>
void closeChannelsWhere(ScreenChain* chain, Pick pick) {
    std::vector<UFCB*> tried;
    for (;;) {
        UFCB* target = nullptr;
        for (UFCB* c = chain->console->next; c; c = c->next)
            if (pick(c) && std::find(tried.begin(), tried.end(), c) == tried.end()) target = c;
        if (!target) return;
        tried.push_back(target);
        closeChannel(target, nullptr, chain);
    }
}

void closeChildWindows(UFCB* window, ScreenChain* chain) {
    // A window is never its own child (a screen of the outside screen
    // manager names itself as its parent): closing it must not recurse.
    closeChannelsWhere(chain, [window](UFCB* c) { return c->parent == window && c != window; });
}

void closeWindowChannelsOf(ScreenChain* chain) {
    UFCB* head = chain->console;
    closeChannelsWhere(chain, [](UFCB* c) {
        return c->uftype == FILETYPE_WINDOW_DISPLAY && !c->parent && c->ufnbr != 0 && c->ufnbr != MAIN_WINDOW_CHANNEL;
    });
    UFCB* zero = findChannelIn(head, 0);
    if (!zero) zero = head;
    closeChildWindows(zero, chain);
    if (zero != head) closeChildWindows(head, chain);
    if (clientLinkUp()) {
        WindowChannel record = windowChannelOf(*zero);
        screenCall(&record, SCR_CLEAR_CHAIN, ScreenPosition{0, 0}, chainIdentity(chain), 0, nullptr, 0, 0, nullptr);
        updateFromWindowChannel(*zero, record);
    }
    if (zero != head) {
        unlinkChannel(head, zero);
        freeUfcb(zero);
    }
}

}  // namespace

void freeUfcb(UFCB* channel) {
    if (!channel) return;
    std::free(channel->translateTable);
    std::free(channel->readAhead);
    std::free(channel->uflocked);
    std::free(channel->compareBuffer);
    std::free(channel->uflastkey);
    std::free(channel->ufkw);
    std::free(channel->printFile);
    std::free(channel->savedRecord);
    freeChannel(channel);
}

void closeWindowChannels() {
    if (g_currentScreenChain && g_currentScreenChain->console) closeWindowChannelsOf(g_currentScreenChain);
}

int closeDataFile(DataFile* file, int action, int option1, int option2, int64_t shareSlot) {
    lmassert(action == KCLOSE || action == FCLOSE);
    if (!file || file == g_terminalDefaults || file->kind == FILETYPE_WINDOW_DISPLAY) return 0;
    auto asked = [&](int option) { return option1 == option || option2 == option; };
    bool emptyOrDelete = asked(CLOSE_EMPTY) || asked(CLOSE_DELETE);
    if (countChannelsUsing(file) > 1) {
        // Another channel still uses the file: it stays open. The user
        // count drops even when the option is refused, because the calling
        // channel goes away in any case.
        if (file->users > 0) --file->users;
        if (asked(CLOSE_RELEASE)) releaseReservation(file->name);
        if (shareSlot != 0 && file->handle > 0) unlockShareRegion(shareSlot, 1, file->handle);
        return emptyOrDelete ? 4148 : 0;
    }

    int error = 0;
    if (file->users > 0 || file->handle != 0) {
        // Every open of a regular file holds a share slot through its
        // handle: the header is then rewritten under the update lock.
        int takeUpdateLock = file->handle > 0 && qdIsRegularHandle(file->handle) == 1 ? 1 : 0;
        if (shareSlot != 0) takeUpdateLock = 1;
        error = fileOp(file, action, takeUpdateLock);
    }
    bool skip = error != 0 || file->kind == FILETYPE_ASYNC || isPrinterName(file->name);
    if (!skip && asked(CLOSE_EMPTY)) error = fileOp(file, action == FCLOSE ? FOP_EMPTY : FOP_EMPTY_KEY);
    if (!skip && !error && asked(CLOSE_DELETE)) error = fileOp(file, action == FCLOSE ? FOP_DELETE : FOP_DELETE_KEY);
    if (asked(CLOSE_RELEASE)) {
        int e = releaseReservation(file->name);
        if (!error) error = e;
    }
    unlinkFile(file);
    freeDataFile(file);
    return error;
}

int closeChannel(UFCB* channel, const uint8_t* closeOptions, ScreenChain* chain) {
    if (!channel) return 0;
    if (!chain) chain = g_currentScreenChain;
    if (channel->ufnbr == 0 || (chain && channel == chain->console)) return 0;
    int option1 = closeOptions ? closeOptions[0] & 0x3F : 0;
    int option2 = closeOptions && (closeOptions[0] & 0xC0) != 0x40 ? closeOptions[1] & 0x3F : 0;
    bool window = channel->uftype == FILETYPE_WINDOW_DISPLAY;
    bool display = channel->uftype == FILETYPE_DISPLAY;
    bool async = channel->format == FILETYPE_ASYNC;

    if (((window || async) && channel->ioMode != IOMODE_INPUT) || (display && channel->ioMode == IOMODE_OUTPUT)) {
        if (bufferWord(channel) > 1)
            if (int e = flushPendingText(channel)) return e;
    } else if (!window) {
        unlockAllRecords(channel);
    }
    bool emptyOrDelete = option1 == CLOSE_EMPTY || option1 == CLOSE_DELETE || option2 == CLOSE_EMPTY ||
                         option2 == CLOSE_DELETE;
    if (emptyOrDelete && !window && channel->shareMode != SHAREMODE_NOSHR) return 4148;

    int error = 0;
    auto note = [&error](int e) {
        if (!error) error = e;
    };
    leaveKeyedWriters(channel, chain);
    if (channel->lockingRequested && !channel->lockingOn) note(channelOp(channel, FOP_RELOCK));
    if (window) {
        if (chain) closeChildWindows(channel, chain);
        if (clientLinkUp()) {
            WindowChannel record = windowChannelOf(*channel);
            ScreenPosition position{0, emptyOrDelete ? 0.0f : 1.0f};
            screenCall(&record, SCR_CLOSE_WINDOW, position, chain ? chainIdentity(chain) : 0, 0, nullptr, 0, 0,
                       nullptr);
        }
    } else if (channel->dataFile && channel->dataFile != channel->keyFile) {
        note(closeDataFile(channel->dataFile, FCLOSE, option1, option2, channel->dataShareSlot));
    }
    if (DataFile* key = channel->keyFile) {
        bool shared = key == channel->dataFile;
        int keyOption1 = key->temporary == 1 ? CLOSE_DELETE : shared ? option1 : 0;
        int keyOption2 = shared ? option2 : 0;
        note(closeDataFile(key, KCLOSE, keyOption1, keyOption2, channel->keyShareSlot));
    }
    if (chain) unlinkChannel(chain->console, channel);
    freeUfcb(channel);
    return error;
}

// ---------------------------------------------------------------------------
// Opening

namespace {

constexpr int GEO_SROW = 0, GEO_SCOL = 1, GEO_EROW = 2, GEO_ECOL = 3, GEO_ROWS = 4, GEO_COLS = 5;

const char* textOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Reads a TRANSLATE= table: 256 bytes for input channels, 512 (forward and
// reverse) for the others; a 256-byte file on such a channel gets its
// reverse half built here. 0, 603 or 604.
int loadTranslateTable(const std::string& name, bool input, UFCB* channel) {
    char expanded[LM_MAX_PATH];
    if (expandFileName(name.c_str(), expanded, sizeof expanded) < 0) return 603;
    int handle = openSharedFile(CREATE_EXISTING, expanded, nullptr, 0, SHAREMODE_INSHR);
    if (handle <= 0) return 603;
    if (qdIsRegularHandle(handle) == 1 && isReservePlaceholder(handle)) {
        closeSharedFile(handle);
        return 603;
    }
    int size = input ? TRANSLATE_HALF : 2 * TRANSLATE_HALF;
    auto* table = static_cast<uint8_t*>(std::calloc(size_t(size), 1));
    if (!table) {
        closeSharedFile(handle);
        return 9000;
    }
    int count = qdReadFile(handle, table, size);
    closeSharedFile(handle);
    if (count == TRANSLATE_HALF && !input) {
        for (int i = 0; i < TRANSLATE_HALF; ++i) table[TRANSLATE_HALF + table[i]] = uint8_t(i);
    } else if (count != size) {
        std::free(table);
        return 604;
    }
    channel->translateTable = table;
    channel->translateSize = size;
    return 0;
}

// The SQL text of an SQL channel read from the NAME= file; line feeds become blanks.
int readSqlText(const char* name, DataFile* file) {
    char expanded[LM_MAX_PATH];
    if (expandFileName(name, expanded, sizeof expanded) < 0) return getLmError();
    int handle = qdOpenFile(expanded, nullptr, 0, CREATE_EXISTING);
    if (handle <= 0) return getLmError();
    std::string text;
    char block[4096];
    int count = 0;
    while ((count = qdReadFile(handle, block, int(sizeof block))) > 0) text.append(block, size_t(count));
    qdCloseFile(handle);
    if (count < 0) return getLmError();
    std::replace(text.begin(), text.end(), '\n', ' ');
    file->sqlText = copyToNewText(int(text.size()), text.data());
    return file->sqlText ? 0 : 9000;
}

// The key parts the option text gives: positions up to the first 0. When
// checking, every part must lie in the record (from position 9 on LINKED
// files, whose first eight bytes are the chain links), the total length is
// at most MAX_KEY_WIDTH, and a keyed file needs one part. 0 or 606.
int collectKeyParts(const OpenOptions& o, bool check, int recl, KeyPart* parts, int* count, int* total) {
    *count = *total = 0;
    for (int i = 0; i < MAX_KEY_PARTS && o.keyPositions[i] != 0; ++i) {
        int position = o.keyPositions[i], length = o.keyLengths[i];
        if (check && (position < (o.linked ? 9 : 1) || length < 1 || (recl > 0 && position + length - 1 > recl) ||
                      length > MAX_KEY_WIDTH))
            return 606;
        parts[i].position = int16_t(std::min(position, 32767));
        parts[i].length = uint8_t(std::clamp(length, 0, 255));
        parts[i].flags = o.keyFlags[i];
        *total += length;
        ++*count;
    }
    if (check && (*total > MAX_KEY_WIDTH || (*count == 0 && !o.linked))) return 606;
    return 0;
}

// A window's geometry: the missing one of start, end and size is derived
// from the other two (all three given is 630).
bool deriveSpan(const OpenOptions& o, int start, int end, int size, int32_t* s, int32_t* e, int32_t* n, bool* haveSize) {
    bool hs = o.geometryGiven[start], he = o.geometryGiven[end], hn = o.geometryGiven[size];
    if (hs && he && hn) return false;
    *s = o.geometry[start];
    *e = o.geometry[end];
    *n = o.geometry[size];
    if (!hs && he && hn) *s = *e - *n + 1, hs = true;
    if (!hs) *s = 1;
    if (!hn && he) *n = *e - *s + 1, hn = true;
    if (!he) *e = *s + *n - 1;
    *haveSize = hn;
    return true;
}

// Sends a window to the client: a screen of the outside screen manager, or
// an ordinary window with its border, caption, fonts and flags.
int openWindowOnClient(UFCB* channel, UFCB* parent, const OpenOptions& o, const char* text, int length) {
    WindowChannel record = windowChannelOf(*channel);
    if (channel->libraryScreen) {
        int result = openDllScreenCall(&record, channel->ufnbr, text, length);
        return result;
    }
    std::string borderRecord;
    if (o.borderGiven) borderRecord = std::string(o.borderCharacters) + o.caption;
    ScreenOpenRequest q;
    q.window = &record;
    q.parentWindow = parent ? parent->ufnbr : -1;
    q.value1 = (o.shadow || (o.borderAttribute.flags & 0x80)) && o.borderGiven ? 0x80 : 0;
    q.attribute = o.borderGiven ? &o.borderAttribute : nullptr;
    q.openText = o.borderGiven ? borderRecord.c_str() : nullptr;
    q.texts[0] = o.captionGiven ? o.caption.c_str() : nullptr;
    q.texts[1] = textOrNull(o.picture);
    for (int i = 0; i < 4; ++i) q.texts[2 + i] = textOrNull(o.fonts[i]);
    q.value2 = o.windowFlags;
    q.attribute2 = o.tabAttributeGiven ? &o.tabAttribute : nullptr;
    q.position = ScreenPosition{float(o.fontWidth), float(o.fontHeight)};
    q.value3 = o.hotKey;
    q.text = textOrNull(o.name);
    if (screenOpenCall(q) != 0) return 4620;
    int16_t columns = channel->ufreclen;
    updateFromWindowChannel(*channel, record);
    if (channel->ufreclen < 1) channel->ufreclen = columns;
    return 0;
}

// Fills a window record from the options: geometry under its parent (or
// without one), attribute, page length and record length. 0 or 630.
int placeWindow(UFCB* w, UFCB* parent, const OpenOptions& o, bool libraryScreen) {
    int32_t sr = 0, er = 0, nr = 0, sc = 0, ec = 0, nc = 0;
    bool haveRows = false, haveColumns = false;
    if (!deriveSpan(o, GEO_SROW, GEO_EROW, GEO_ROWS, &sr, &er, &nr, &haveRows) ||
        !deriveSpan(o, GEO_SCOL, GEO_ECOL, GEO_COLS, &sc, &ec, &nc, &haveColumns))
        return 630;
    if (parent) {
        --sr, --er, --sc, --ec;  // zero-based within the parent
        w->absoluteRow = float(sr) + parent->absoluteRow;
        w->absoluteColumn = float(sc) + parent->absoluteColumn;
    }
    w->startRow = float(sr);
    w->startColumn = float(sc);
    if (!libraryScreen) {
        if (!haveRows || !haveColumns || nr < 1 || nc < 1 || nr > MAX_WINDOW_CELLS || nc > MAX_WINDOW_CELLS)
            return 630;
        if (parent) {
            int b = o.borderGiven || o.tabGiven ? 1 : 0;
            if (er + b >= int(parent->rows) || ec + b >= int(parent->columns) || sr < b || sc < b || er < sr ||
                ec < sc)
                return 630;
        }
    }
    w->rows = float(haveRows ? nr : 0);
    w->columns = float(haveColumns ? nc : 0);
    w->pageLength = int32_t(w->rows);
    w->attribute = o.attribute;
    w->ufreclen = int16_t(w->columns);
    w->shareMode = SHAREMODE_INSHR;
    return 0;
}

int pageOverflowOf(const OpenOptions& o) { return o.pageOverflow >= 0 ? o.pageOverflow : g_fileSettings.pageOverflow; }

// One OPEN of a channel other than 0, in the order the checks must come.
struct ChannelOpen {
    const OpenRequest& request;
    OpenOptions& o;
    const char* text;
    int length;
    const PreparsedOpen* preparsed;
    ScreenChain* chain = g_currentScreenChain;
    int number = 0, fileType = 0, ioMode = 0, access = 0, createMode = 0, shareMode = 0;
    bool shareKeyword = false;
    UFCB* ch = nullptr;
    DataFile* dataFile = nullptr;
    DataFile* keyFile = nullptr;
    bool dataOpened = false, keyOpened = false;
    bool temporaryIndex = false;

    int validate();
    int open();
    void fail(int error);
    void releaseFile(DataFile* file, bool opened, int action);
    int openWindow(UFCB*& parent);
    int openFiles();
    int openKeyFile(int recl);
    int finishBuffers();
    int buildTemporaryIndex();
};

// Steps before the channel exists: the option combinations.
int ChannelOpen::validate() {
    if (fileType == 20) fileType = o.windowOption ? FILETYPE_WINDOW_DISPLAY : FILETYPE_DISPLAY;
    if (o.formatAsync && fileType != FILETYPE_DISPLAY) return 4122;
    if (o.controlGiven && o.httpKind != 2) return 605;
    if (o.httpKind && fileType != FILETYPE_DISPLAY) return 605;
    if (fileType == FILETYPE_DISPLAY && ioMode == IOMODE_OUTIN && !o.formatAsync && !o.httpKind) return 615;
    if (o.windowOption && (fileType != FILETYPE_WINDOW_DISPLAY || access != ACCESS_SEQUENTIAL || o.formatAsync))
        return 605;
    if (fileType == FILETYPE_SQL) {
        if (!o.databaseGiven || o.database.empty()) return 605;
        toUpperText(o.database.data());
    }
    if (o.sizeGiven && fileType == FILETYPE_EXTERNAL) return 605;
    // A temporary index names its own key file.
    bool keyNamed = o.keyNameGiven || (preparsed && preparsed->temporaryIndex);
    if (number != UTILITY_KEY_CHANNEL && (access == ACCESS_KEYED) != keyNamed) return 607;
    return 0;
}

void ChannelOpen::releaseFile(DataFile* file, bool opened, int action) {
    if (!file || file == g_terminalDefaults) return;
    if (opened) {
        closeDataFile(file, action, 0, 0, 0);
    } else if (file->users == 0 && file->handle == 0) {
        unlinkFile(file);
        freeDataFile(file);
    }
}

void ChannelOpen::fail(int error) {
    const char* name = dataFile ? dataFile->name : o.name.c_str();
    std::snprintf(s_lastOpenErrorFile, sizeof s_lastOpenErrorFile, "%s", name);
    g_builtinValues.lastErrorChannel = number;
    if (error == 61 || error == 4148) setLastLockErrorFile(name);
    if (!request.silent) {
        std::string message = std::string(" ") + name;
        updateStatusLinePart(STATUS_PART_NAME, statusLineAttribute(), message.c_str());
    }
    if (dataFile && dataFile->keyedWriters) {
        UFCB** link = &dataFile->keyedWriters;
        while (*link && *link != ch) link = &(*link)->nextKeyedWriter;
        if (*link) *link = ch->nextKeyedWriter;
    }
    if (keyFile != dataFile) releaseFile(keyFile, keyOpened, KCLOSE);
    releaseFile(dataFile, dataOpened, dataFile && dataFile == keyFile ? KCLOSE : FCLOSE);
    unlinkChannel(chain->console, ch);
    freeUfcb(ch);
    ch = nullptr;
}

// The parent and the geometry of a window channel, then its open on the client.
int ChannelOpen::openWindow(UFCB*& parent) {
    // Channel 0's window: its own record (a graphical chain's OPEN #0 makes
    // one behind the console's), else the console.
    auto mainWindowOf = [this](UFCB* head) {
        UFCB* main = findChannelIn(head, 0, ch);
        return main ? main : head;
    };
    uint32_t mode = chain->configGuiMode;
    bool graphical = (mode & CONFIG_GUI_CONSOLE) != 0;
    UFCB* head = chain->console;
    parent = nullptr;
    if (o.parentGiven && o.parentNone) {
        if (!graphical) return 877;
        if (o.tabGiven) return 616;
    } else if (o.parentGiven) {
        parent = o.parent == 0 ? mainWindowOf(head) : findChannelIn(head->next, o.parent, ch);
        if (!parent || parent == ch || parent->uftype != FILETYPE_WINDOW_DISPLAY) return 642;
    } else {
        parent = mainWindowOf(head);
    }
    ch->libraryScreen = ((o.projectForm && !(mode & GUI_SUPPRESS_LMVB)) || (mode & GUI_LMVB_CONSOLE)) ? 1 : 0;
    ch->parent = parent;
    return placeWindow(ch, parent, o, ch->libraryScreen != 0);
}

int ChannelOpen::buildTemporaryIndex() {
    char position[16], length[16];
    std::snprintf(position, sizeof position, "%i", int(preparsed->keyPositions[0]));
    std::snprintf(length, sizeof length, "%i", int(preparsed->keyLengths[0]));
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/lmodbcXXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return 4205;
    ::close(fd);
    std::string command = "index " + o.name + " :" + pattern + " " + position + " " + length + " SHRI -N -M dupkeys";
    int error = g_openHooks.runIndexCommand ? g_openHooks.runIndexCommand(command.c_str()) : 9302;
    if (error) {
        deletePath(pattern.c_str());
        return error;
    }
    o.keyName = ":" + pattern;
    o.keyNameGiven = true;
    temporaryIndex = true;
    return 0;
}

int ChannelOpen::openKeyFile(int dataRecl) {
    KeyPart parts[MAX_KEY_PARTS];
    int count = 0, total = 0;
    bool creating = createMode != CREATE_EXISTING;
    if (int e = collectKeyParts(o, creating, dataRecl, parts, &count, &total)) return e;
    int kind = o.keyKind ? o.keyKind
                         : (g_optionSettings.defaultIndexType == INDEX_TYPE_ISAM ? FILETYPE_INTERNAL : FILETYPE_KEY);
    DataFileOpen r;
    r.kind = kind;
    r.ioMode = ioMode;
    r.recl = kind == FILETYPE_INTERNAL ? total + 4 : (total < 50 ? 256 : 512);
    r.createMode = createMode == CREATE_TEMPORARY_KEY ? CREATE_REPLACE : createMode;
    r.shareMode = shareMode;
    r.keyFile = true;
    if (creating) {
        r.keyPartCount = count;
        std::copy(parts, parts + count, r.keyParts);
    }
    if (keyFile->handle == 0) {
        if (temporaryIndex) keyFile->temporary = 1;
        else if (createMode == CREATE_TEMPORARY_KEY) keyFile->temporary = 137;
    }
    if (int e = openDataFile(keyFile, r)) return e;
    keyOpened = true;
    if (o.keyKind && kindClass(keyFile->kind) == FILETYPE_INTERNAL && keyFile->kind != o.keyKind) return 4122;
    return 0;
}

// Record length, the data file, the key file.
int ChannelOpen::openFiles() {
    int recl = o.recl;
    if (fileType == FILETYPE_DISPLAY && recl == 0) recl = DEFAULT_DISPLAY_RECL;
    if (fileType == FILETYPE_SQL) recl = 1;
    if (fileType == FILETYPE_INTERNAL && isUserChannel(number)) {
        // A user channel gives RECL= exactly when it creates the file.
        if ((createMode == CREATE_EXISTING) != (o.recl == 0)) return 605;
    } else if (recl == 0 && fileType != FILETYPE_INTERNAL && number != UTILITY_KEY_CHANNEL) {
        return 605;
    }
    if (fileType == FILETYPE_INTERNAL && (o.linked || optionOn(51))) {
        ch->recover = 1;
        if (dataFile && dataFile->handle == 0) dataFile->recover = 4;
    }
    ch->linked = o.linked ? 1 : 0;

    if (number != UTILITY_KEY_CHANNEL) {
        if (o.linked && createMode == CREATE_EXISTING && o.keyPartsGiven) return 605;
        DataFileOpen r;
        r.kind = o.formatAsync ? FILETYPE_ASYNC : fileType;
        r.ioMode = ioMode;
        r.recl = recl;
        r.createMode = createMode == CREATE_TEMPORARY_KEY ? CREATE_REPLACE : createMode;
        r.shareMode = shareMode;
        r.reserve = o.reserve;
        if (o.linked && createMode != CREATE_EXISTING) {
            int total = 0;
            if (int e = collectKeyParts(o, true, recl, r.keyParts, &r.keyPartCount, &total)) return e;
        }
        // Keyed files check their key parts before anything is created.
        if (access == ACCESS_KEYED && createMode != CREATE_EXISTING) {
            KeyPart parts[MAX_KEY_PARTS];
            int count = 0, total = 0;
            if (int e = collectKeyParts(o, true, recl, parts, &count, &total)) return e;
        }
        dataFile->printCopies = ch->copies;
        if (int e = openDataFile(dataFile, r)) return e;
        dataOpened = true;
        if (g_openHooks.printerChannelOpened && isPrinterName(dataFile->name)) g_openHooks.printerChannelOpened(ch);
    }
    if (access == ACCESS_KEYED || number == UTILITY_KEY_CHANNEL) {
        if (int e = openKeyFile(recl)) return e;
        if (number == UTILITY_KEY_CHANNEL) ch->dataFile = dataFile = keyFile;
    }

    DataFile* file = ch->dataFile;
    if (file->kind == FILETYPE_INTERNAL || file->kind == FILETYPE_KEY) {
        ch->ufreclen = file->recordLength;
        ch->slotSize = file->recordLength + 1;
    } else {
        ch->ufreclen = int16_t(recl);
        ch->slotSize = recl;
        file->headerLength = 0;
    }
    return 0;
}

// Record buffer, key buffers, the keyed-writer list and the read-ahead.
int ChannelOpen::finishBuffers() {
    bool window = fileType == FILETYPE_WINDOW_DISPLAY;
    if (access != ACCESS_KEYED) {
        if (int e = giveBlankBuffer(ch, 4 + ch->ufreclen + (window ? 1 : 0))) return e;
    } else {
        ch->uflastkey = static_cast<uint8_t*>(std::calloc(size_t(keyFile->keyWidth + 16), 1));
        ch->ufkw = static_cast<uint8_t*>(std::calloc(KEY_WORK_SIZE, 1));
        if (!ch->uflastkey || !ch->ufkw) return 9000;
        resetChannelLastKey(ch);  // no position yet: READ NEXT finds the first key, PRIOR the last
        if (ioMode != IOMODE_INPUT) {
            UFCB** link = &dataFile->keyedWriters;
            for (; *link; link = &(*link)->nextKeyedWriter) {
                if ((*link)->keyFile == keyFile) break;
                if ((*link)->keyFile && (*link)->keyFile->kind != keyFile->kind) return 4127;
            }
            if (!*link) *link = ch;
        }
    }
    if (fileType == FILETYPE_INTERNAL && ioMode == IOMODE_INPUT) {
        int size = access == ACCESS_SEQUENTIAL ? SEQUENTIAL_READ_AHEAD : KEYED_READ_AHEAD;
        size = std::max(size, ch->slotSize);
        ch->readAhead = static_cast<uint8_t*>(std::malloc(size_t(size)));
        if (!ch->readAhead) return 9000;
        ch->readAheadSize = size;
        ch->recordsPerBuffer = ch->slotSize > 0 ? size / ch->slotSize : 0;
        ch->firstHeld = ch->lastHeld = 0;
    }
    if (fileType == FILETYPE_DISPLAY) {
        ch->pageLength = DISPLAY_PAGE_LENGTH;
        if (ioMode == IOMODE_OUTPUT && !o.formatAsync && !o.httpKind)
            if (int e = channelOp(ch, FOP_POSITION_END)) return e;
    }
    return 0;
}

int ChannelOpen::open() {
    if (int e = validate()) return e;
    if (o.translateGiven) {
        // Read into a scratch record first: the channel does not exist yet.
        UFCB scratch;
        if (int e = loadTranslateTable(o.translateName, ioMode == IOMODE_INPUT, &scratch)) return e;
        ch = newChannel();
        if (!ch) {
            std::free(scratch.translateTable);
            return 9000;
        }
        ch->translateTable = scratch.translateTable;
        ch->translateSize = scratch.translateSize;
    }
    shareKeyword = o.shareMode >= 0;
    shareMode = shareKeyword ? o.shareMode : SHAREMODE_NOSHR;
    if (ioMode != IOMODE_INPUT) {
        if (shareMode == SHAREMODE_INSHRI) shareMode = SHAREMODE_OUTSHRI;
        else if (shareMode == SHAREMODE_INSHR) shareMode = SHAREMODE_OUTSHR;
        else lmassert(shareMode == SHAREMODE_NOSHR);
    }
    int early = 0;
    if (fileType == FILETYPE_DISPLAY && shareMode == SHAREMODE_OUTSHR) early = 614;
    else if (createMode != CREATE_EXISTING && ioMode == IOMODE_INPUT) early = 721;
    if (!early && !ch && !(ch = newChannel())) early = 9000;
    if (early) {
        freeUfcb(ch);
        ch = nullptr;
        return early;
    }
    appendChannel(chain->console, ch);

    bool window = fileType == FILETYPE_WINDOW_DISPLAY;
    UFCB* parent = nullptr;
    if (!window) {
        ch->currentRecord = 0;
        ch->cursor = 2;
        ch->byteMode = 0;
        ch->format = o.formatAsync ? FILETYPE_ASYNC : 0;
        ch->eol = o.eol;
        ch->eolInput = o.eol != 0 ? 1 : 0;  // input splits at line ends unless EOL=NONE
        ch->wait = o.wait;
        ch->retry = o.retry;
        ch->shareMode = shareMode;
        if (shareMode == SHAREMODE_INSHR) ch->lockClause = LOCK_RELEASE;
    } else if (int e = openWindow(parent)) {
        return e;
    }
    ch->uftype = fileType;
    ch->ioMode = ioMode;
    ch->copies = o.copies;
    ch->ufnbr = number;
    ch->access = uint8_t(access);
    ch->closeFlag = o.noClose ? 0 : 1;
    ch->closeAtEnd = uint8_t(ch->closeFlag);
    ch->conversion = o.conversion;
    if (fileType == FILETYPE_DISPLAY || window) ch->printPosition = pageOverflowOf(o);
    ch->state = 2;

    if (o.printerGiven || o.printerTypeGiven) {
        if (fileType != FILETYPE_DISPLAY) return 721;
        if (o.printerTypeGiven && isPrinterName(o.name.c_str())) return 636;
        int e = g_openHooks.setupPrinterSubstitution
                    ? g_openHooks.setupPrinterSubstitution(ch, o.printer.c_str(), o.printerType.c_str())
                    : 609;
        if (e) return e;
        if (ch->ufprn_table == 0) return 609;
    }
    if (o.printFileGiven) {
        if (fileType != FILETYPE_DISPLAY) return 721;
        char expanded[LM_MAX_PATH];
        if (expandFileName(o.printFile.c_str(), expanded, sizeof expanded) < 0) return getLmError();
        ch->printFile = copyToNewText(int(std::strlen(expanded)), expanded);
        if (!ch->printFile) return 9000;
    }

    if (number != UTILITY_KEY_CHANNEL) {
        bool special = o.httpKind != 0 || fileType == FILETYPE_SQL;
        bool impliedKeyed = access == ACCESS_KEYED && !shareKeyword;
        if (int e = findOrCreateDataFile(fileType, o.name.c_str(), &dataFile, shareMode, impliedKeyed, special))
            return e;
        ch->dataFile = dataFile;
        ch->verify = isBtreeVerifyFile(dataFile->name) ? 1 : 0;
        if (UFCB* writer = dataFile->keyedWriters) {
            if (impliedKeyed) ch->shareMode = shareMode = writer->shareMode;
            else if (writer->shareMode == SHAREMODE_OUTSHR) ch->lockingRequested = 1;
        }
        if (o.versionGiven) {
            if (dataFile->handle != 0 && dataFile->version != o.version) return 4125;
            if (dataFile->handle == 0) dataFile->version = o.version;
        }
        if (!window && dataFile->handle == 0) dataFile->httpKind = o.httpKind;
        if (o.controlGiven) {
            int e = g_openHooks.openHttpControlFile ? g_openHooks.openHttpControlFile(dataFile, o.controlName.c_str())
                                                    : 9302;
            if (e) return e;
        }
        if (fileType == FILETYPE_SQL) {
            int e = g_openHooks.openDatabase ? g_openHooks.openDatabase(dataFile, o.database.c_str()) : 3022;
            if (e) return e;
            if (request.sqlText && request.sqlTextLength > 0) {
                dataFile->sqlText = copyToNewText(request.sqlTextLength, request.sqlText);
                if (!dataFile->sqlText) return 9000;
            } else if (int e2 = readSqlText(o.name.c_str(), dataFile)) {
                return e2;
            }
        }
    }
    if (preparsed && preparsed->temporaryIndex)
        if (int e = buildTemporaryIndex()) return e;
    if (access == ACCESS_KEYED || number == UTILITY_KEY_CHANNEL) {
        bool impliedKeyed = access == ACCESS_KEYED && !shareKeyword;
        int kind = o.keyKind ? o.keyKind : FILETYPE_KEY;
        if (int e = findOrCreateDataFile(kind, o.keyName.c_str(), &keyFile, shareMode, impliedKeyed, false)) return e;
        ch->keyFile = keyFile;
        if (keyFile == dataFile) return 602;
    }
    if (!window) {
        for (DataFile* f : {dataFile, keyFile})
            if (f) f->wait = o.wait;
        if (o.formatAsync && dataFile && dataFile->handle == 0) {
            dataFile->position = o.bufferSize;
            dataFile->closeAction = o.baud;
            dataFile->recover = o.parity;
            dataFile->dataBits = o.dataBits;
            dataFile->wait = o.stopBits;
        }
    }

    if (window) {
        ch->dataFile = dataFile = g_terminalDefaults;
        if (!dataFile) return 9000;
        if (int e = openWindowOnClient(ch, parent, o, text, length)) return e;
    } else {
        if (shareMode == SHAREMODE_OUTSHR || ch->lockingRequested) ch->lockingOn = ch->lockingRequested = 1;
        if (int e = openFiles()) return e;
    }
    return finishBuffers();
}

// OPEN #0: the console's main window (and, in a graphical chain, channel
// 0's own window record behind it).
int openMainWindow(ScreenChain* chain, UFCB* console, uint32_t mode, const ScreenAttribute& defaultAttribute,
                   const OpenOptions& o, const char* text, int length, bool withWindowRecord) {
    if (o.projectForm) return 605;
    if (o.tabGiven) return 616;
    if (chain) closeWindowChannelsOf(chain);
    if (mode & GUI_LMVB_CONSOLE) {
        WindowChannel record = windowChannelOf(*console);
        if (int e = openDllScreenCall(&record, 0, text, length)) return e;
        console->libraryScreen = 1;
    }
    bool graphical = (mode & CONFIG_GUI_CONSOLE) != 0;
    int low = graphical ? 1 : CONSOLE_DEFAULT_ROWS, lowColumns = graphical ? 1 : CONSOLE_DEFAULT_COLUMNS;
    int rows = windowCells(o.geometry[GEO_ROWS], o.geometryGiven[GEO_ROWS], low, CONSOLE_DEFAULT_ROWS);
    int columns = windowCells(o.geometry[GEO_COLS], o.geometryGiven[GEO_COLS], lowColumns, CONSOLE_DEFAULT_COLUMNS);

    console->ufnbr = graphical ? MAIN_WINDOW_CHANNEL : 0;
    console->attribute = graphical ? defaultAttribute : o.attribute;
    console->uftype = FILETYPE_WINDOW_DISPLAY;
    console->ioMode = IOMODE_OUTIN;
    console->rows = float(rows);
    console->columns = float(columns);
    console->pageLength = rows;
    console->ufreclen = int16_t(columns);

    WindowChannel record = windowChannelOf(*console);
    MainWindowRequest request;
    request.openValues[0] = o.geometryGiven[GEO_SROW] ? o.geometry[GEO_SROW] : 0;
    request.openValues[1] = o.geometryGiven[GEO_SCOL] ? o.geometry[GEO_SCOL] : 0;
    request.rows = rows;
    request.columns = columns;
    request.name = o.captionGiven ? o.caption.c_str() : nullptr;
    request.values[0] = o.buttonRows;
    request.values[1] = o.fontWidth;
    request.values[2] = o.fontHeight;
    request.values[3] = o.windowFlags;
    request.window = &record;
    request.openFlags = int32_t(mode);
    request.text = textOrNull(o.name);
    mainWindowCall(request);
    updateFromWindowChannel(*console, record);
    // The reply's record length is the client's word: a length the line
    // buffer cannot take keeps the one of the OPEN.
    if (console->ufreclen < 1) console->ufreclen = int16_t(columns);
    // An empty line: blanks behind column 1. A line feed kept there would be
    // sent with the first line whose start a TAB or a zone skips.
    if (int e = giveBlankBuffer(console, 4 + console->ufreclen + 1)) return e;
    if (!graphical || !withWindowRecord) return 0;

    UFCB* w = newChannel();
    if (!w) return 9000;
    int windowRows = windowCells(o.geometry[GEO_ROWS], o.geometryGiven[GEO_ROWS], 1, CONSOLE_DEFAULT_ROWS);
    int windowColumns = windowCells(o.geometry[GEO_COLS], o.geometryGiven[GEO_COLS], 1, CONSOLE_DEFAULT_COLUMNS);
    w->ufnbr = 0;
    w->uftype = FILETYPE_WINDOW_DISPLAY;
    w->ioMode = IOMODE_OUTIN;
    w->rows = float(windowRows);
    w->columns = float(windowColumns);
    w->pageLength = windowRows;
    w->ufreclen = int16_t(windowColumns);
    w->attribute = o.attribute;
    w->dataFile = console->dataFile;
    w->shareMode = SHAREMODE_INSHR;
    w->closeFlag = 1;
    w->state = 2;
    w->printPosition = pageOverflowOf(o);
    appendChannel(console, w);
    int e = openWindowOnClient(w, nullptr, o, text, length);
    if (!e) e = giveBlankBuffer(w, 4 + w->ufreclen + 1);
    if (e) {
        unlinkChannel(console, w);
        freeUfcb(w);
    }
    return e;
}

}  // namespace

int openChannel(const char* text, int length, const PreparsedOpen* preparsed, const OpenRequest& request) {
    OpenOptions o;
    std::string combined;
    ScreenChain* chain = g_currentScreenChain;
    if (!chain || !chain->console) return 9000;
    if (preparsed) {
        o.name = preparsed->name;
        o.nameGiven = true;
        o.keyName = preparsed->keyName;
        o.keyNameGiven = preparsed->keyName[0] != '\0';
        o.recl = preparsed->recl;
        for (int i = 0; i < MAX_KEY_PARTS; ++i) {
            o.keyPositions[i] = preparsed->keyPositions[i];
            o.keyLengths[i] = preparsed->keyLengths[i];
            o.keyFlags[i] = preparsed->keyFlags[i];
        }
        o.keyPartsGiven = preparsed->keyPositions[0] != 0;
        o.pageOverflow = preparsed->pageOverflow > 0 ? preparsed->pageOverflow : -1;
        o.shareMode = preparsed->shareMode;
        o.attribute = g_currentDefaultAttribute;
        // On the utilities' key channel the file type is the kind of key
        // file wanted: ISAM (internal) or B-tree, as ISAM or BTREE would
        // say in an OPEN text.
        if (request.channelNumber == UTILITY_KEY_CHANNEL &&
            (preparsed->fileType == FILETYPE_INTERNAL || preparsed->fileType == FILETYPE_KEY))
            o.keyKind = preparsed->fileType;
    } else {
        combined.assign(text ? text : "", text && length > 0 ? size_t(length) : 0);
        if (request.channelNumber == 0) {
            const std::string& fallback = g_openDefault;
            if (fallback.find_first_not_of(" \t") != std::string::npos)
                combined = combined.empty() ? fallback : fallback + "," + combined;
        }
        if (int e = parseOpenOptions(combined.c_str(), int(combined.size()), g_currentDefaultAttribute, &o)) return e;
    }

    if (request.channelNumber == 0)
        return openMainWindow(chain, chain->console, chain->configGuiMode, g_currentDefaultAttribute, o,
                              combined.c_str(), int(combined.size()), true);

    ChannelOpen open{request, o, combined.c_str(), int(combined.size()), preparsed};
    open.number = request.channelNumber;
    open.fileType = preparsed ? preparsed->fileType : request.fileType;
    open.ioMode = preparsed ? preparsed->ioMode : request.ioMode;
    open.access = preparsed ? preparsed->access : request.access;
    open.createMode = o.createMode >= 0 ? o.createMode
                      : preparsed       ? preparsed->createMode
                      : request.createMode >= 0 ? request.createMode
                                                : CREATE_EXISTING;
    int error = open.open();
    if (error && open.ch) open.fail(error);
    return error;
}

int openChannelByName(int channel, const char* optionText) {
    OpenRequest request;
    request.channelNumber = channel;
    request.fileType = FILETYPE_DISPLAY;
    request.ioMode = IOMODE_OUTPUT;
    request.access = ACCESS_SEQUENTIAL;
    request.createMode = CREATE_USE;
    request.silent = 1;
    return openChannel(optionText, optionText ? int(std::strlen(optionText)) : 0, nullptr, request);
}

int openConsoleWithOptions(UFCB* console, uint32_t mode, const ScreenAttribute& defaultAttribute, const char* text) {
    OpenOptions o;
    int length = text ? int(std::strlen(text)) : 0;
    if (int e = parseOpenOptions(text, length, defaultAttribute, &o)) return e;
    // The console of a new chain (start-up) has no windows to close yet.
    return openMainWindow(nullptr, console, mode, defaultAttribute, o, text, length, false);
}

// ---------------------------------------------------------------------------
// End of a run

int closeRunChannels(int reason, void* fileChain) {
    ScreenChain* chain = fileChain ? static_cast<ScreenChain*>(fileChain) : g_firstScreenChain;
    if (!chain || !chain->console) return 0;
    ScreenChain* previous = g_currentScreenChain;
    auto switchTo = [](ScreenChain* target) {
        g_currentScreenChain = target;
        if (clientLinkUp())
            sendRemoteMessage(SCREEN_SWITCH_ASYNC, {remoteInt(int32_t(reinterpret_cast<uintptr_t>(target)))});
    };
    if (chain != previous) switchTo(chain);
    bool all = reason == 2 || reason == 3;
    std::vector<UFCB*> tried;
    int result = 0;
    for (;;) {
        UFCB* target = nullptr;
        for (UFCB* c = chain->console->next; c; c = c->next)
            if (c->ufnbr != 0 && (all || c->closeFlag) && std::find(tried.begin(), tried.end(), c) == tried.end())
                target = c;
        if (!target) break;
        tried.push_back(target);
        if (int e = closeChannel(target, nullptr, chain)) {
            logMessage(10, "end run closing file error %i", e);
            if (!result) result = e;
            if (reason != 3 && !optionOn(69)) break;
        }
    }
    if (chain != previous && previous) switchTo(previous);
    return result;
}

// ---------------------------------------------------------------------------
// OPENDFLT

void applyOpenDefault() {
    UFCB* console = g_currentScreenChain ? g_currentScreenChain->console : nullptr;
    if (!console) return;
    uint32_t mode = g_currentScreenChain->configGuiMode;
    if (!g_openDefault.empty()) {
        if (openConsoleChannel(console, mode, g_currentDefaultAttribute, g_openDefault.c_str()) == 0) return;
        int32_t choice = 0;
        msgboxCall("OPENDFLT ignored", "Invalid OPENDFLT", "OK", "ERR", &choice);
        clearOpenDefault();
    }
    if (openConsoleChannel(console, mode, g_currentDefaultAttribute, nullptr) != 0)
        fatalError("NOCORE", 99);
}

void clearOpenDefault() {
    g_openDefault.clear();
}

void bindChannelServices() {
    g_services.closeWindowChannels = closeWindowChannels;
}

#ifdef LM_TEST_HOOKS
void setFileOperationsForTest(int (*onFile)(DataFile*, int, int), int (*onChannel)(UFCB*, int, int)) {
    s_testFileOperation = onFile;
    s_testChannelOperation = onChannel;
}
#endif
