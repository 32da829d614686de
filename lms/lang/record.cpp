// Record encoding and decoding (internal item format and FORM fields) and
// the READ of DATA statements.
#include "record.h"

#include "bytes.h"
#include "channels.h"
#include "numtext.h"
#include "printio.h"
#include "run.h"
#include "sqlaccess.h"
#include "stubs.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void* s_failingElement = nullptr;

// One element of a data item: a string (bstring storage, room maxLength) or
// a number (double storage, or an immediate value that has none).
struct Element {
    bool isString = false;
    bool writable = false;
    uint8_t* storage = nullptr;
    int maxLength = 0;
    double value = 0;

    int32_t stringLength() const {
        int32_t n;
        std::memcpy(&n, storage, 4);
        return std::clamp<int32_t>(n, 0, maxLength);
    }
    const char* stringText() const { return reinterpret_cast<const char*>(storage + 4); }
    void setString(const uint8_t* text, int length) {
        std::memmove(storage + 4, text, size_t(length));
        int32_t n = length;
        std::memcpy(storage, &n, 4);
    }
    double number() const {
        if (!storage)
            return value;
        double x;
        std::memcpy(&x, storage, 8);
        return x;
    }
    void setNumber(double x) { std::memcpy(storage, &x, 8); }
};

// Walks the elements of the data items in order: a scalar gives one, an
// array every element in storage order.
class ElementWalk {
public:
    ElementWalk(uintptr_t* items, int count) : items_(items), count_(count) {}

    // false at the end; error 9309 for an array without storage.
    bool next(Element& out, int& error) {
        error = 0;
        while (item_ < count_) {
            uintptr_t slot = items_[item_];
            if (isImmediateSlot(slot)) {
                ++item_;
                out = Element{};
                out.value = double(slot);
                return true;
            }
            DictionaryEntry* e = slotEntry(slot);
            out = Element{};
            out.isString = e->isString();
            out.writable = !e->isLiteral() || (e->flags & ENTRY_ON_STACK);
            if (e->dimensionCount() == 0) {
                ++item_;
                out.storage = static_cast<uint8_t*>(entryValuePointer(e));
                if (out.isString) {
                    const char* text;
                    int length;
                    entryText(e, text, length);
                    // Temporaries may carry no maximum: their own length is it.
                    out.maxLength = std::max(e->maxLength, out.writable ? 0 : length);
                }
                if (!out.storage) {
                    error = 9309;
                    return false;
                }
                return true;
            }
            void* data;
            int size, elements;
            getEntryStorage(e, data, size, elements);
            if (!data) {
                error = 9309;
                return false;
            }
            if (element_ >= elements) {
                element_ = 0;
                ++item_;
                continue;
            }
            out.storage = static_cast<uint8_t*>(data) + size_t(element_) * size_t(size);
            out.maxLength = std::max(e->maxLength, 0);
            ++element_;
            return true;
        }
        return false;
    }

private:
    uintptr_t* items_;
    int count_;
    int item_ = 0;
    int element_ = 0;
};

int byteOrderOf(const DataFile* file) {
    return file && file->byteOrder == BYTE_ORDER_BIG ? BYTE_ORDER_BIG : BYTE_ORDER_NATIVE;
}

// The record bytes the buffer holds: ufreclen, never more than the buffer
// was allocated for (a record length changed after the allocation).
int recordLength(const UFCB* channel) {
    int length = std::max<int>(channel->ufreclen, 0);
    if (channel->ufbufferSize > 0)
        length = std::min(length, channel->ufbufferSize - int(sizeof(int32_t)));
    return std::max(length, 0);
}

// The read half (bytes 0-255) or write half (256-511) of the channel's
// translation table; null when it has none.
const uint8_t* translation(const UFCB* channel, bool writing) {
    if (!channel->translateTable)
        return nullptr;
    if (!writing)
        return channel->translateSize >= 256 ? channel->translateTable : nullptr;
    return channel->translateSize >= 512 ? channel->translateTable + 256 : nullptr;
}

void translate(const uint8_t* table, uint8_t* bytes, int length) {
    if (table)
        for (int i = 0; i < length; ++i)
            bytes[i] = table[bytes[i]];
}

void put16(uint8_t* p, int value, int order) {
    writeOrdered16(p, uint16_t(value), order == BYTE_ORDER_BIG);
}

int get16(const uint8_t* p, int order) {
    return readOrdered16(p, order == BYTE_ORDER_BIG);
}

void putDouble(uint8_t* p, double x, int order) {
    std::memcpy(p, &x, 8);
    if (order == BYTE_ORDER_BIG)
        reverseBytes(8, p);
}

double getDouble(const uint8_t* p, int order) {
    uint8_t b[8];
    std::memcpy(b, p, 8);
    if (order == BYTE_ORDER_BIG)
        reverseBytes(8, b);
    double x;
    std::memcpy(&x, b, 8);
    return x;
}

bool isTextKind(int kind) {
    return kind <= FORM_ZD && kind != FORM_PD;
}

int fieldWidth(const FieldSpec& field) {
    return field.kind == FORM_PIC ? field.width & ~PIC_EXPONENT_FLAG : field.width;
}

// The record bytes of a channel as the conversions see them.
struct RecordView {
    uint8_t* bytes;
    int length;
    int order;
    const uint8_t* table;  // the translation half for the direction, or null
};

RecordView viewOf(UFCB* channel, const DataFile* file, bool writing) {
    return RecordView{recordBytes(channel), recordLength(channel), byteOrderOf(file), translation(channel, writing)};
}

// Runs convert on every element of the data items in order, noting the
// element for error reports and counting it (CNT) when it was moved.
// Reading needs a variable to take each value (726 otherwise).
template <typename Convert>
int forEachElement(uintptr_t* items, int itemCount, bool reading, Convert&& convert) {
    ElementWalk walk(items, itemCount);
    Element element;
    int error;
    while (walk.next(element, error)) {
        s_failingElement = element.storage;
        if (reading && !element.writable)
            return 726;
        if (int e = convert(element))
            return e;
        ++ioItemCount();
    }
    return error;
}

// ---- decoding --------------------------------------------------------------

int decodeItems(const RecordView& view, bool noCountWord, uintptr_t* items, int itemCount) {
    const uint8_t* record = view.bytes;
    int length = view.length;
    int count = 65535;
    int pos = 0;
    if (!noCountWord) {
        if (length < 4)
            return 714;
        count = get16(record, view.order);
        pos = 2;
    }
    return forEachElement(items, itemCount, true, [&](Element& element) {
        if (count-- <= 0 || pos >= length)
            return 714;
        int stored = record[pos++];
        if (element.isString) {
            if (stored == 255) {
                if (pos + 2 > length)
                    return 714;
                stored = readLittleEndian16(record + pos);
                pos += 2;
            }
            int copied = std::min(stored, element.maxLength);
            if (stored > copied && !soflowIgnored())
                return 58;
            if (pos + copied > length)
                return 714;
            element.setString(record + pos, copied);
            translate(view.table, element.storage + 4, copied);
            pos += stored;
            return 0;
        }
        if (stored != 8)
            return 726;
        if (pos + 8 > length)
            return 714;
        element.setNumber(getDouble(record + pos, view.order));
        pos += 8;
        return 0;
    });
}

int decodeTextField(const Element& element, const FieldSpec& field, const uint8_t* at, int width,
                    const uint8_t* table) {
    int copied = std::min(width, element.maxLength);
    if (width > copied && !soflowIgnored())
        return 58;
    Element target = element;
    target.setString(at, copied);
    translate(table, target.storage + 4, copied);
    if (field.kind == FORM_V || field.kind == FORM_GF || field.kind == FORM_GZ || field.kind == FORM_G) {
        while (copied > 0 && target.storage[4 + copied - 1] == ' ')
            --copied;
        target.setString(target.storage + 4, copied);
    }
    return 0;
}

int decodeNumberField(Element& element, const FieldSpec& field, const uint8_t* at, int width, int order,
                      const uint8_t* table) {
    constexpr int TRANSLATED_MAX = 40;
    char scratch[TRANSLATED_MAX];
    const char* bytes = reinterpret_cast<const char*>(at);
    if (table && field.kind < FORM_B && field.kind != FORM_PD) {
        if (width > TRANSLATED_MAX)
            return 726;
        std::memcpy(scratch, at, size_t(width));
        translate(table, reinterpret_cast<uint8_t*>(scratch), width);
        bytes = scratch;
    }
    double x = 0;
    if (parseNumber(field, bytes, &x, order) < 1)
        return 726;
    element.setNumber(x);
    return 0;
}

// One element from the field of the next data item (literals on the way
// are passed over).
int decodeField(const RecordView& view, FormWalk& walk, int& pos, Element& element) {
    for (;;) {
        if (int e = walk.nextFormItem())
            return e;
        const FieldSpec& field = walk.item;
        int width = fieldWidth(field);
        bool text = element.isString;
        if (text && width <= 0 && field.kind >= FORM_PIC && field.kind <= FORM_CR)
            width = element.maxLength;
        if (pos < 1 || width < 0 || pos + width - 1 > view.length)
            return 714;
        const uint8_t* at = view.bytes + pos - 1;
        int e = 0;
        switch (field.kind) {
        case FORM_LITERAL:
            pos += width;
            continue;
        case FORM_PIC: case FORM_GF: case FORM_GZ: case FORM_G:
            e = text ? decodeTextField(element, field, at, width, view.table)
                     : decodeNumberField(element, field, at, width, view.order, view.table);
            break;
        case FORM_V: case FORM_C: case FORM_CC: case FORM_CR:
            e = text ? decodeTextField(element, field, at, width, view.table) : 726;
            break;
        case FORM_NZ: case FORM_N: case FORM_PD: case FORM_ZD: case FORM_B: case FORM_BL: case FORM_BH:
        case FORM_L: case FORM_D: case FORM_S: case FORM_DT: case FORM_DH: case FORM_DL: case FORM_DATE:
            e = text ? 726 : decodeNumberField(element, field, at, width, view.order, view.table);
            break;
        default:
            e = 816;  // no field a value can be read from
            break;
        }
        if (e == 0)
            pos += width;
        return e;
    }
}

// ---- encoding --------------------------------------------------------------

int encodeItems(const RecordView& view, uintptr_t* items, int itemCount) {
    uint8_t* record = view.bytes;
    int length = view.length;
    if (length < 2)
        return 720;
    int pos = 2;
    int count = 0;
    int e = forEachElement(items, itemCount, false, [&](Element& element) {
        if (element.isString) {
            int n = element.stringLength();
            int head = n < 255 ? 1 : 3;
            if (n > 65535 || pos + head + n > length)
                return 720;
            if (n < 255) {
                record[pos] = uint8_t(n);
            } else {
                record[pos] = 255;
                writeLittleEndian16(record + pos + 1, uint16_t(n));
            }
            pos += head;
            std::memcpy(record + pos, element.stringText(), size_t(n));
            translate(view.table, record + pos, n);
            pos += n;
        } else {
            if (pos + 9 > length)
                return 720;
            record[pos] = 8;
            putDouble(record + pos + 1, element.number(), view.order);
            pos += 9;
        }
        ++count;
        return 0;
    });
    if (e)
        return e;
    put16(record, count, view.order);
    return 0;
}

// A text into a field at the record: V and C left-aligned (a width of 0 or
// less is the value's length), CC and CR centred or right-aligned.
int encodeTextField(const Element& element, const FieldSpec& field, const RecordView& view, int& pos) {
    int n = element.stringLength();
    int width = fieldWidth(field);
    if (width <= 0)
        width = n;
    if (pos < 1 || pos + width - 1 > view.length)
        return 720;
    uint8_t* at = view.bytes + pos - 1;
    if (field.kind == FORM_CC || field.kind == FORM_CR) {
        std::vector<uint8_t> counted(sizeof(int32_t) + size_t(n));
        int32_t stored = n;
        std::memcpy(counted.data(), &stored, 4);
        std::memcpy(counted.data() + 4, element.stringText(), size_t(n));
        if (int e = justifyText(reinterpret_cast<const bstring*>(counted.data()), reinterpret_cast<char*>(at), width,
                                field.kind, soflowIgnored()))
            return e;
    } else {
        if (n > width) {
            if (!soflowIgnored())
                return 58;
            n = width;
        }
        std::memcpy(at, element.stringText(), size_t(n));
        std::memset(at + n, ' ', size_t(width - n));
    }
    translate(view.table, at, width);
    pos += width;
    return 0;
}

int encodeNumberField(const Element& element, const FieldSpec& field, const RecordView& view, int& pos) {
    int width = fieldWidth(field);
    if (pos < 1 || width < 0 || pos + width - 1 > view.length)
        return 720;
    uint8_t* at = view.bytes + pos - 1;
    // formatNumber may write a terminator or a DATE( text longer than the
    // field: it works in a scratch copy and the field takes width bytes.
    // Field widths come from one byte (PIC, DATE() or less.
    constexpr int SCRATCH = 256 + 64;
    if (width > SCRATCH - 64)
        return 726;
    char scratch[SCRATCH];
    std::memset(scratch, ' ', sizeof scratch);
    std::memcpy(scratch, at, size_t(width));
    if (formatNumber(field, scratch, element.number(), view.order) < 1)
        return 726;
    std::memcpy(at, scratch, size_t(width));
    if (isTextKind(field.kind))
        translate(view.table, at, width);
    pos += width;
    return 0;
}

int encodeLiteral(const FieldSpec& field, const RecordView& view, int& pos) {
    int width = fieldWidth(field);
    if (pos < 1 || pos + width - 1 > view.length)
        return 720;
    std::memcpy(view.bytes + pos - 1, field.text, size_t(width));
    translate(view.table, view.bytes + pos - 1, width);
    pos += width;
    return 0;
}

// One element into the field of the next data item (literals on the way
// are written).
int encodeField(const RecordView& view, FormWalk& walk, int& pos, const Element& element) {
    for (;;) {
        if (int e = walk.nextFormItem())
            return e;
        const FieldSpec& field = walk.item;
        switch (field.kind) {
        case FORM_LITERAL:
            if (int e = encodeLiteral(field, view, pos))
                return e;
            continue;
        case FORM_V: case FORM_C: case FORM_CC: case FORM_CR:
            return element.isString ? encodeTextField(element, field, view, pos) : 726;
        case FORM_PIC: case FORM_GF: case FORM_GZ: case FORM_G:
            return element.isString ? encodeTextField(element, field, view, pos)
                                    : encodeNumberField(element, field, view, pos);
        default:
            if (field.kind < FORM_GF)
                return 816;  // POS, X, SKIP and groups never reach here with a value
            return element.isString ? 726 : encodeNumberField(element, field, view, pos);
        }
    }
}

// A FORM of text fields of fixed widths (C, V) whose plan has a field for
// every data item, and items that are all scalar strings: each item goes
// to or from its field in turn, as the walk below would move it.
bool textFieldsOnly(const FormPlan* plan, uintptr_t* items, int itemCount) {
    if (!plan || itemCount > int(plan->fields.size()))
        return false;
    for (int i = 0; i < itemCount; ++i) {
        const FormPlan::Field& f = plan->fields[size_t(i)];
        if ((f.kind != FORM_C && f.kind != FORM_V) || f.width <= 0 || isImmediateSlot(items[i]))
            return false;
        const DictionaryEntry* e = slotEntry(items[i]);
        if (!e->isString() || e->dimensionCount() != 0)
            return false;
    }
    return true;
}

// blanked: the record is all blanks and untranslated (WRITE without a
// translation table), so that a text shorter than its field leaves the
// rest of the field as it is instead of blanking it again.
int convertTextFields(const RecordView& view, const FormPlan& plan, bool reading, bool blanked, uintptr_t* items,
                      int itemCount) {
    int pos = 1;
    for (int i = 0; i < itemCount; ++i) {
        // The element as ElementWalk gives a scalar string.
        DictionaryEntry* e = slotEntry(items[i]);
        Element element;
        element.isString = true;
        element.writable = !e->isLiteral() || (e->flags & ENTRY_ON_STACK);
        element.storage = static_cast<uint8_t*>(entryValuePointer(e));
        element.maxLength = std::max(e->maxLength, 0);
        if (!element.writable) {
            const char* text;
            int length;
            entryText(e, text, length);
            element.maxLength = std::max(e->maxLength, length);
        }
        if (!element.storage)
            return 9309;
        s_failingElement = element.storage;
        if (reading && !element.writable)
            return 726;
        FieldSpec field;
        field.kind = plan.fields[size_t(i)].kind;
        field.width = plan.fields[size_t(i)].width;
        if (reading) {
            if (pos + field.width - 1 > view.length)
                return 714;
            if (int err = decodeTextField(element, field, view.bytes + pos - 1, field.width, view.table))
                return err;
            pos += field.width;
        } else if (blanked) {
            // encodeTextField of a C or V field of a fixed width, less the blanks.
            if (pos + field.width - 1 > view.length)
                return 720;
            int n = element.stringLength();
            if (n > field.width) {
                if (!soflowIgnored())
                    return 58;
                n = field.width;
            }
            std::memcpy(view.bytes + pos - 1, element.stringText(), size_t(n));
            pos += field.width;
        } else if (int err = encodeTextField(element, field, view, pos)) {
            return err;
        }
        ++ioItemCount();
    }
    if (!reading)
        s_failingElement = nullptr;  // as after the trailing literals of a write
    return 0;
}

int convertFields(const RecordView& view, const FormCode& form, bool reading, bool blanked, uintptr_t* items,
                  int itemCount) {
    if (textFieldsOnly(form.plan, items, itemCount))
        return convertTextFields(view, *form.plan, reading, blanked, items, itemCount);
    int pos = 1;
    FormWalk walk(form, t.curpcb, &pos);
    if (int e = forEachElement(items, itemCount, reading, [&](Element& element) {
            return reading ? decodeField(view, walk, pos, element) : encodeField(view, walk, pos, element);
        }))
        return e;
    if (reading)
        return 0;
    // Literals after the last value still go into the record.
    s_failingElement = nullptr;
    while (walk.nextTrailingItem() && walk.item.kind == FORM_LITERAL)
        if (int e = encodeLiteral(walk.item, view, pos))
            return e;
    return 0;
}

// ---- DATA statements -------------------------------------------------------

constexpr int DISPLAY_TOKEN_STATEMENT = 1;
constexpr int DISPLAY_TOKEN_LAST = 7;  // bytes 0-7 are display tokens, the rest source characters

// The DATA text of a line: the display-token offsets where it starts and
// ends; false when the line holds no DATA statement.
bool dataTextOf(const LineTableEntry& entry, const uint8_t*& tokens, int& start, int& end) {
    if (!(entry.lineNumber & LF_DATA) || !entry.codePointer)
        return false;
    auto* block = reinterpret_cast<CompiledLine*>(entry.codePointer - COMPILED_LINE_HEADER);
    int length = block->displayLength();
    tokens = block->displayText();
    for (int i = 0; i + 1 < length;) {
        uint8_t b = tokens[i];
        if (b == DISPLAY_TOKEN_STATEMENT) {
            if (tokens[i + 1] == ST_DATA) {
                start = i + 2;
                end = start;
                while (end < length && tokens[end] > DISPLAY_TOKEN_LAST)
                    ++end;
                return true;
            }
            i += 2;
        } else if (b == 2 || b == 7) {
            i += 2;
        } else if (b >= 3 && b <= 6) {
            i += 2 + tokens[i + 1];
        } else if (b == 0) {
            return false;
        } else {
            ++i;
        }
    }
    return false;
}

bool validLineIndex(const ProgramControlBlock* pcb, int index) {
    return index >= 0 && index < pcb->m_lineCount && pcb->lineptr[index].codePointer;
}

void skipDataBlanks(const uint8_t* text, int& pos, int end) {
    while (pos < end && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
}

// One string value of the DATA text at pos: quoted (a doubled quote is one
// quote character) or up to the next comma.
int readDataString(Element& element, const uint8_t* text, int& pos, int end) {
    int room = element.maxLength;
    int n = 0;
    bool overflow = false;
    auto put = [&](uint8_t c) {
        if (n < room)
            element.storage[4 + n++] = c;
        else
            overflow = true;
    };
    if (pos < end && (text[pos] == '"' || text[pos] == '\'')) {
        uint8_t quote = text[pos++];
        while (pos < end) {
            uint8_t c = text[pos++];
            if (c == quote) {
                if (pos < end && text[pos] == quote) {
                    ++pos;
                } else {
                    break;
                }
            }
            put(c);
        }
        skipDataBlanks(text, pos, end);
        while (pos < end && text[pos] != ',')
            ++pos;  // text between the closing quote and the comma is not part of the value
    } else {
        while (pos < end && text[pos] != ',')
            put(text[pos++]);
    }
    if (overflow && !soflowIgnored())
        return 58;
    int32_t stored = n;
    std::memcpy(element.storage, &stored, 4);
    return 0;
}

int readDataNumber(Element& element, const uint8_t* text, int& pos, int end) {
    int from = pos;
    while (pos < end && text[pos] != ',')
        ++pos;
    double x = 0;
    int width = pos - from;
    if (width < 1 || parseNumber(FORM_N, reinterpret_cast<const char*>(text + from), &x, 0, width, nullptr,
                                 BYTE_ORDER_NATIVE) < 1)
        return 2;
    element.setNumber(x);
    return 0;
}

}  // namespace

uint8_t* recordBytes(UFCB* channel) {
    return channel->ufbuffer + sizeof(int32_t);
}

void* recordFailingElement() {
    return s_failingElement;
}

int decodeRecord(UFCB* channel, const DataFile* dataFile, const FormCode* form, uintptr_t* items, int itemCount) {
    channel->lastOperation = 1;
    s_failingElement = nullptr;
    if (!channel->ufbuffer)
        return 714;
    RecordView view = viewOf(channel, dataFile, false);
    return form ? convertFields(view, *form, true, false, items, itemCount)
                : decodeItems(view, dataFile && dataFile->noRecords, items, itemCount);
}

int encodeRecord(int statementCode, UFCB* channel, const DataFile* dataFile, const FormCode* form, uintptr_t* items,
                 int itemCount) {
    s_failingElement = nullptr;
    if (!channel->ufbuffer)
        return 720;
    bool blanked = statementCode == ST_WRITE;
    if (blanked)
        std::memset(recordBytes(channel), ' ', size_t(recordLength(channel)));
    RecordView view = viewOf(channel, dataFile, true);
    blanked = blanked && !view.table;
    return form ? convertFields(view, *form, false, blanked, items, itemCount) : encodeItems(view, items, itemCount);
}

void restoreDataPointer(ProgramControlBlock* pcb, int lineIndex) {
    pcb->dataOffset = 0;
    pcb->dataLine = int16_t(lineIndex >= 0 ? lineIndex : pcb->startLine);
}

const uint8_t* findNextDataLine(ProgramControlBlock* pcb, int& length) {
    length = 0;
    int index = pcb->dataLine;
    // A program that never restored its DATA pointer reads from its first line.
    if (pcb->dataOffset == 0 && (index == 0 || !validLineIndex(pcb, index)))
        index = pcb->startLine;
    else if (pcb->dataOffset != 0 && validLineIndex(pcb, index))
        index = pcb->lineptr[index].next();
    for (int steps = 0; validLineIndex(pcb, index) && steps <= pcb->m_lineCount; ++steps) {
        const uint8_t* tokens;
        int start, end;
        if (dataTextOf(pcb->lineptr[index], tokens, start, end)) {
            pcb->dataLine = int16_t(index);
            pcb->dataOffset = int16_t(start);
            length = end;
            return tokens;
        }
        index = pcb->lineptr[index].next();
    }
    pcb->dataLine = int16_t(LINE_END);
    pcb->dataOffset = 1;  // past the end: no DATA line is left
    return nullptr;
}

int readDataStatement(uintptr_t* items, int itemCount) {
    ProgramControlBlock* pcb = t.curpcb;
    s_failingElement = nullptr;
    const uint8_t* text = nullptr;
    int end = 0;
    int start = 0;
    if (pcb->dataOffset == 0 || !validLineIndex(pcb, pcb->dataLine) ||
        !dataTextOf(pcb->lineptr[pcb->dataLine], text, start, end) || pcb->dataOffset < start ||
        pcb->dataOffset > end) {
        if (pcb->dataOffset != 0 && !validLineIndex(pcb, pcb->dataLine))
            return 54;
        text = findNextDataLine(pcb, end);
    }
    if (!text)
        return 54;
    int pos = pcb->dataOffset;
    return forEachElement(items, itemCount, true, [&](Element& element) {
        skipDataBlanks(text, pos, end);
        while (pos >= end) {
            if (!(text = findNextDataLine(pcb, end)))
                return 54;
            pos = pcb->dataOffset;
            skipDataBlanks(text, pos, end);
        }
        int e = element.isString ? readDataString(element, text, pos, end) : readDataNumber(element, text, pos, end);
        if (e)
            return e;
        if (pos < end && text[pos] == ',')
            ++pos;
        pcb->dataOffset = int16_t(pos);
        return 0;
    });
}

int sqlRecordStatement(int statementCode, UFCB* channel, uintptr_t* items, int itemCount) {
    DataFile* file = channel->dataFile;
    if (!file) return 9309;
    std::vector<Element> elements;
    ElementWalk walk(items, itemCount);
    Element element;
    int error = 0;
    while (walk.next(element, error)) elements.push_back(element);
    if (error) return error;
    bool reading = statementCode == ST_READ;
    // Strings travel through buffers of their element's capacity.
    std::vector<std::vector<char>> texts(elements.size());
    std::vector<SqlValue> values(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        Element& e = elements[i];
        if (reading && !e.writable) {
            s_failingElement = e.storage;
            return 726;
        }
        SqlValue& v = values[i];
        v.isString = e.isString;
        if (e.isString) {
            texts[i].assign(size_t(std::max(e.maxLength, 1)), ' ');
            v.text = texts[i].data();
            v.capacity = std::max(e.maxLength, 0);
            if (!reading) {
                v.length = e.stringLength();
                std::memcpy(v.text, e.stringText(), size_t(v.length));
            }
        } else if (!reading) {
            v.number = e.number();
        }
    }
    if (!reading) {
        int e = executeSqlStatement(file, values.data(), int(values.size()));
        if (e == 0) ioItemCount() = int32_t(values.size());
        return e;
    }
    int filled = 0;
    bool tolerate = g_stubHooks.soflowIgnored && g_stubHooks.soflowIgnored();
    int e = fetchSqlRow(file, values.data(), int(values.size()), &filled, tolerate);
    filled = std::clamp(filled, 0, int(values.size()));
    for (int i = 0; i < filled; ++i) {
        if (elements[size_t(i)].isString)
            elements[size_t(i)].setString(reinterpret_cast<const uint8_t*>(values[size_t(i)].text),
                                          std::clamp(values[size_t(i)].length, 0, elements[size_t(i)].maxLength));
        else
            elements[size_t(i)].setNumber(values[size_t(i)].number);
    }
    ioItemCount() = filled;
    if (e && filled < int(elements.size())) s_failingElement = elements[size_t(filled)].storage;
    return e;
}
