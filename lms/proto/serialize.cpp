// Serialization of the records that cross the client link (see serialize.h).
#include "serialize.h"

#include "common.h"
#include "logger.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>

uint8_t* SerializeCursor::step(int mode, int64_t n) {
    uint8_t* at = nullptr;
    if ((mode & (SERIALIZE_READ | SERIALIZE_WRITE)) != 0) {
        if (n < 0 || n > remaining() || data == nullptr)
            damaged = true;
        else if (!damaged)
            at = data + position;
    }
    position += n;
    return at;
}

// ---- primitives ------------------------------------------------------------

static void serializeUnsigned(int mode, SerializeCursor& cursor, uint64_t& value, int width) {
    uint8_t* at = cursor.step(mode, width);
    if (mode & SERIALIZE_WRITE) {
        if (at)
            for (int i = 0; i < width; ++i) at[i] = uint8_t(value >> (8 * (width - 1 - i)));
    } else if (mode & SERIALIZE_READ) {
        uint64_t v = 0;
        if (at)
            for (int i = 0; i < width; ++i) v = (v << 8) | at[i];
        value = v;
    }
}

void serializeInt32(int mode, SerializeCursor& cursor, int32_t& value) {
    uint64_t v = uint32_t(value);
    serializeUnsigned(mode, cursor, v, 4);
    if (mode & SERIALIZE_READ) value = int32_t(uint32_t(v));
}

void serializeInt16(int mode, SerializeCursor& cursor, int16_t& value) {
    uint64_t v = uint16_t(value);
    serializeUnsigned(mode, cursor, v, 2);
    if (mode & SERIALIZE_READ) value = int16_t(uint16_t(v));
}

void serializeInt64(int mode, SerializeCursor& cursor, int64_t& value) {
    uint64_t v = uint64_t(value);
    serializeUnsigned(mode, cursor, v, 8);
    if (mode & SERIALIZE_READ) value = int64_t(v);
}

void serializeDouble(int mode, SerializeCursor& cursor, double& value) {
    uint64_t v;
    std::memcpy(&v, &value, 8);
    serializeUnsigned(mode, cursor, v, 8);
    if (mode & SERIALIZE_READ) std::memcpy(&value, &v, 8);
}

void serializeFloat(int mode, SerializeCursor& cursor, float& value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint64_t v = bits;
    serializeUnsigned(mode, cursor, v, 4);
    if (mode & SERIALIZE_READ) {
        bits = uint32_t(v);
        std::memcpy(&value, &bits, 4);
    }
}

void serializeByte(int mode, SerializeCursor& cursor, uint8_t& value) {
    uint8_t* at = cursor.step(mode, 1);
    if (mode & SERIALIZE_WRITE) {
        if (at) *at = value;
    } else if (mode & SERIALIZE_READ) {
        value = at ? *at : 0;
    }
}

void serializeBytes(int mode, SerializeCursor& cursor, void* bytes, int64_t length) {
    uint8_t* at = cursor.step(mode, length);
    if (mode & SERIALIZE_WRITE) {
        if (at && length > 0) std::memcpy(at, bytes, size_t(length));
    } else if (mode & SERIALIZE_READ) {
        if (at && length > 0)
            std::memcpy(bytes, at, size_t(length));
        else if (length > 0)
            std::memset(bytes, 0, size_t(length));
    }
}

void checkSerializedLength(int specified, int64_t measured) {
    if (specified == measured) return;
    logMessage(0, "lengths don't match spec is %i, measured is %i", specified, int(measured));
    reportAssertion(__LINE__, __FILE__, "lengths don't match spec");
}

// ---- objects ---------------------------------------------------------------

void SerializeObject::serialize(SerializeCursor& cursor, int mode) {
    serializeInt32(mode, cursor, m_length);
    if (mode & SERIALIZE_READ) {
        if (m_length < 0) {
            cursor.damaged = true;
            m_length = 0;
        }
        uint8_t* at = cursor.step(mode, m_length);
        m_data = at;
        if (at == nullptr) m_length = 0;
    } else {
        serializeBytes(mode, cursor, m_data, m_length);
    }
}

SerializeBuffer::SerializeBuffer(int32_t length) { resize(length); }

SerializeBuffer::SerializeBuffer(const void* data, int32_t length) {
    resize(length);
    if (length > 0) std::memcpy(m_data, data, size_t(length));
}

SerializeBuffer::~SerializeBuffer() { std::free(m_data); }

void SerializeBuffer::resize(int32_t length) {
    lmassert(length >= 0);
    void* grown = std::realloc(m_data, length > 0 ? size_t(length) : 1);
    if (grown == nullptr) throw std::bad_alloc();
    m_data = static_cast<uint8_t*>(grown);
    if (length > m_length) std::memset(m_data + m_length, 0, size_t(length - m_length));
    m_length = length;
}

void SerializeArray::serialize(SerializeCursor& cursor, int mode) {
    int32_t count = m_count;
    serializeInt32(mode, cursor, count);
    if (mode & SERIALIZE_READ) {
        // Every element needs at least its 4 length bytes.
        if (count < 0 || int64_t(count) * 4 > cursor.remaining()) {
            cursor.damaged = true;
            count = 0;
        }
        resize(count);
    }
    for (int32_t i = 0; i < m_count && !cursor.damaged; ++i) {
        if (m_buffers[size_t(i)])
            m_buffers[size_t(i)]->serialize(cursor, mode);
        else
            m_elements[size_t(i)].serialize(cursor, mode);
    }
}

void SerializeArray::resize(int32_t count) {
    lmassert(count >= 0);
    m_elements.resize(size_t(count));
    m_buffers.resize(size_t(count));
    m_count = count;
}

const SerializeObject& SerializeArray::element(int32_t i) const {
    lmassert(i >= 0 && i < m_count);
    if (m_buffers[size_t(i)]) return *m_buffers[size_t(i)];
    return m_elements[size_t(i)];
}

void SerializeArray::setBuffer(int32_t i, std::unique_ptr<SerializeBuffer> buffer) {
    lmassert(i >= 0 && i < m_count);
    m_buffers[size_t(i)] = std::move(buffer);
}

int SerializeArray::readInPlace(const uint8_t* data, int32_t length) {
    SerializeCursor cursor(data, length);
    serialize(cursor, SERIALIZE_READ_IN_PLACE);
    if (cursor.damaged || cursor.position != length) {
        resize(0);
        return DAMAGED_MESSAGE;
    }
    return 0;
}

std::unique_ptr<SerializeBuffer> serializeToBuffer(SerializeObject& object) {
    SerializeCursor measure;
    object.serialize(measure, SERIALIZE_MEASURE);
    lmassert(measure.position <= INT32_MAX);
    auto buffer = std::make_unique<SerializeBuffer>(int32_t(measure.position));
    SerializeCursor write(buffer->m_data, buffer->m_length);
    object.serialize(write, SERIALIZE_MEASURE_WRITE);
    lmassert(!write.damaged && write.position == measure.position);
    return buffer;
}

std::unique_ptr<SerializeBuffer> newSerializeBufferFromText(const char* text, int32_t length) {
    SerializeObject block(reinterpret_cast<const uint8_t*>(text), length);
    return serializeToBuffer(block);
}

std::string readBlockAsText(const SerializeObject& object) {
    SerializeObject block;
    SerializeCursor cursor(object.m_data, object.m_length);
    block.serialize(cursor, SERIALIZE_READ_IN_PLACE);
    if (cursor.damaged) return {};
    return std::string(reinterpret_cast<const char*>(block.m_data), size_t(block.m_length));
}

// ---- fixed records ---------------------------------------------------------

void serializeFontFlags(int mode, SerializeCursor& cursor, FontFlags& fontFlags) {
    serializeInt16(mode, cursor, fontFlags.fontId);
    serializeInt16(mode, cursor, fontFlags.flags);
}

int deserializeFontFlags(FontFlags& fontFlags, const uint8_t* data, int length) {
    if (length == 0) return 0;
    if (length != SERIALIZE_FONT_FLAGS_LENGTH) return -1;  // damaged message: the value stays
    SerializeCursor cursor(data, length);
    serializeFontFlags(SERIALIZE_READ, cursor, fontFlags);
    return SERIALIZE_FONT_FLAGS_LENGTH;
}

void serializeScreenAttribute(int mode, SerializeCursor& cursor, ScreenAttribute& attribute) {
    serializeInt32(mode, cursor, attribute.flags);
    serializeInt32(mode, cursor, attribute.foreground);
    serializeInt32(mode, cursor, attribute.background);
    serializeFontFlags(mode, cursor, attribute.fontFlags);
}

void serializePosition(int mode, SerializeCursor& cursor, ScreenPosition& position) {
    serializeFloat(mode, cursor, position.row);
    serializeFloat(mode, cursor, position.column);
}

void serializeCallRecord(int mode, SerializeCursor& cursor, CallRecord& record) {
    for (int32_t& v : record.values) serializeInt32(mode, cursor, v);
}

void serializeWindowChannel(int mode, SerializeCursor& cursor, WindowChannel& channel) {
    int64_t start = cursor.position;
    serializeFloat(mode, cursor, channel.startRow);
    serializeFloat(mode, cursor, channel.startColumn);
    serializeFloat(mode, cursor, channel.topRow);
    serializeFloat(mode, cursor, channel.leftColumn);
    serializeFloat(mode, cursor, channel.height);
    serializeFloat(mode, cursor, channel.width);
    serializeByte(mode, cursor, channel.frameFlags);
    serializeByte(mode, cursor, channel.titleStyle);
    serializeByte(mode, cursor, channel.outsideLibrary);
    serializeByte(mode, cursor, channel.lastControl);
    serializeByte(mode, cursor, channel.state);
    serializeInt16(mode, cursor, channel.ufreclen);
    serializeInt32(mode, cursor, channel.nextPrintPosition);
    serializeInt32(mode, cursor, channel.cursorPosition);
    serializeInt32(mode, cursor, channel.conversion);
    serializeInt32(mode, cursor, channel.ufnbr);
    serializeScreenAttribute(mode, cursor, channel.attribute);
    checkSerializedLength(WINDOW_CHANNEL_LENGTH, cursor.position - start);
}

void serializeInputState(int mode, SerializeCursor& cursor, InputState& s) {
    int64_t start = cursor.position;
    for (int32_t* w : {&s.CURROW, &s.CURCOL, &s.NXTROW, &s.NXTCOL}) serializeInt32(mode, cursor, *w);
    serializeByte(mode, cursor, s.flagB);
    serializeByte(mode, cursor, s.flagC);
    serializeByte(mode, cursor, s.flagA);
    for (int32_t* w : {&s.mode, &s.CNT, &s.keyValue, &s.pendingKey, &s.inputFlags, &s.cursorField,
                       &s.actionCode, &s.errorFlag, &s.NXTFLD, &s.CURFLD, &s.cursorPosition,
                       &s.cursorAttributeFlags, &s.CURPOS})
        serializeInt32(mode, cursor, *w);
    serializeScreenAttribute(mode, cursor, s.attribute);
    checkSerializedLength(INPUT_STATE_LENGTH, cursor.position - start);
}

// Memory switch numbers in wire order (switch 26 does not travel).
static constexpr uint8_t FIELDS_CONFIG_SWITCH_ORDER[40] = {
    0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    3, 21, 22, 23, 24, 25, 27, 28, 29, 30, 31, 32, 33, 34, 35, 37, 36, 38, 39, 40};

void serializeFieldsConfig(int mode, SerializeCursor& cursor, FieldsConfig& config) {
    int64_t start = cursor.position;
    for (ScreenAttribute& a : config.attributes) serializeScreenAttribute(mode, cursor, a);
    for (int32_t& v : config.values) serializeInt32(mode, cursor, v);
    serializeBytes(mode, cursor, config.setA, sizeof config.setA);
    serializeBytes(mode, cursor, config.setC, sizeof config.setC);
    serializeBytes(mode, cursor, config.loginName, sizeof config.loginName);
    for (uint8_t n : FIELDS_CONFIG_SWITCH_ORDER) serializeByte(mode, cursor, config.switches[n]);
    checkSerializedLength(FIELDS_CONFIG_LENGTH, cursor.position - start);
}

const int StatusLineRecord::PART_WIDTHS[PART_COUNT] = {8, 30, 5, 9, 9, 3, 10, 6, 0, 81};

int StatusLineRecord::partOffset(int part) {
    lmassert(part >= 0 && part < PART_COUNT);
    int offset = 0;
    for (int i = 0; i < part; ++i) offset += PART_WIDTHS[i];
    return offset;
}

void serializeStatusLine(int mode, SerializeCursor& cursor, StatusLineRecord& record) {
    int64_t start = cursor.position;
    for (ScreenAttribute& a : record.attributes) serializeScreenAttribute(mode, cursor, a);
    serializeInt32(mode, cursor, record.shown);
    serializeBytes(mode, cursor, record.texts, sizeof record.texts);
    checkSerializedLength(STATUS_LINE_RECORD_LENGTH, cursor.position - start);
}

// A zero-terminated name of at most capacity bytes (terminator included).
static void serializeTerminatedName(int mode, SerializeCursor& cursor, char* name, int capacity) {
    if (mode & SERIALIZE_READ) {
        int64_t left = cursor.remaining();
        const uint8_t* at = cursor.data ? cursor.data + cursor.position : nullptr;
        int64_t n = 0;
        while (at && n < left && n < capacity && at[n] != 0) ++n;
        if (!at || n >= left || n >= capacity) {
            cursor.damaged = true;
            name[0] = 0;
            return;
        }
        serializeBytes(mode, cursor, name, n + 1);
        return;
    }
    int64_t n = int64_t(strnlen(name, size_t(capacity - 1)));
    uint8_t terminator = 0;
    serializeBytes(mode, cursor, name, n);
    serializeByte(mode, cursor, terminator);
}

// Wire form: size (64-bit), year, month, day, hour, minute (16-bit each),
// read-only and flags (32-bit each), then the long and the short name, each
// ended by a zero byte.
void serializeDirectoryEntry(int mode, SerializeCursor& cursor, DirectoryEntry& entry) {
    int64_t size = int64_t(entry.size());
    serializeInt64(mode, cursor, size);
    entry.sizeLow = uint32_t(uint64_t(size));
    entry.sizeHigh = uint32_t(uint64_t(size) >> 32);
    for (uint16_t* v : {&entry.year, &entry.month, &entry.day, &entry.hour, &entry.minute})
        serializeInt16(mode, cursor, *v);
    serializeInt32(mode, cursor, entry.readOnly);
    serializeInt32(mode, cursor, entry.flags);
    serializeTerminatedName(mode, cursor, entry.name, sizeof entry.name);
    serializeTerminatedName(mode, cursor, entry.shortName, sizeof entry.shortName);
}

// Wraps a record walk as a SerializeObject so that serializeToBuffer can run it.
template <class Record>
class RecordObject : public SerializeObject {
public:
    using Walk = void (*)(int, SerializeCursor&, Record&);
    RecordObject(Record& record, Walk walk) : m_record(record), m_walk(walk) {}
    void serialize(SerializeCursor& cursor, int mode) override { m_walk(mode, cursor, m_record); }

private:
    Record& m_record;
    Walk m_walk;
};

template <class Record>
static std::unique_ptr<SerializeBuffer> writeRecord(const Record& record,
                                                    void (*walk)(int, SerializeCursor&, Record&)) {
    // Write walks only read the record.
    RecordObject<Record> object(const_cast<Record&>(record), walk);
    return serializeToBuffer(object);
}

template <class Record>
static int readRecord(const uint8_t* data, int32_t length, Record& record,
                      void (*walk)(int, SerializeCursor&, Record&), int fixedLength) {
    if (data == nullptr || length <= 0 || (fixedLength > 0 && length != fixedLength)) return DAMAGED_MESSAGE;
    Record copy = record;
    SerializeCursor cursor(data, length);
    walk(SERIALIZE_READ, cursor, copy);
    if (cursor.damaged || (fixedLength > 0 && cursor.position != length)) return DAMAGED_MESSAGE;
    record = copy;
    return 0;
}

std::unique_ptr<SerializeBuffer> serializeRecord(const FontFlags& r) { return writeRecord(r, serializeFontFlags); }
std::unique_ptr<SerializeBuffer> serializeRecord(const ScreenAttribute& r) {
    return writeRecord(r, serializeScreenAttribute);
}
std::unique_ptr<SerializeBuffer> serializeRecord(const ScreenPosition& r) { return writeRecord(r, serializePosition); }
std::unique_ptr<SerializeBuffer> serializeRecord(const CallRecord& r) { return writeRecord(r, serializeCallRecord); }
std::unique_ptr<SerializeBuffer> serializeRecord(const WindowChannel& r) {
    return writeRecord(r, serializeWindowChannel);
}
std::unique_ptr<SerializeBuffer> serializeRecord(const InputState& r) { return writeRecord(r, serializeInputState); }
std::unique_ptr<SerializeBuffer> serializeRecord(const FieldsConfig& r) {
    return writeRecord(r, serializeFieldsConfig);
}
std::unique_ptr<SerializeBuffer> serializeRecord(const StatusLineRecord& r) {
    return writeRecord(r, serializeStatusLine);
}
std::unique_ptr<SerializeBuffer> serializeRecord(const DirectoryEntry& r) {
    return writeRecord(r, serializeDirectoryEntry);
}

int deserializeRecord(const uint8_t* d, int32_t n, ScreenAttribute& r) {
    return readRecord(d, n, r, serializeScreenAttribute, SCREEN_ATTRIBUTE_LENGTH);
}
int deserializeRecord(const uint8_t* d, int32_t n, ScreenPosition& r) {
    return readRecord(d, n, r, serializePosition, SCREEN_POSITION_LENGTH);
}
int deserializeRecord(const uint8_t* d, int32_t n, CallRecord& r) {
    return readRecord(d, n, r, serializeCallRecord, CALL_RECORD_LENGTH);
}
int deserializeRecord(const uint8_t* d, int32_t n, WindowChannel& r) {
    return readRecord(d, n, r, serializeWindowChannel, WINDOW_CHANNEL_LENGTH);
}
int deserializeRecord(const uint8_t* d, int32_t n, InputState& r) {
    return readRecord(d, n, r, serializeInputState, INPUT_STATE_LENGTH);
}
int deserializeRecord(const uint8_t* d, int32_t n, FieldsConfig& r) {
    return readRecord(d, n, r, serializeFieldsConfig, FIELDS_CONFIG_LENGTH);
}
int deserializeRecord(const uint8_t* d, int32_t n, StatusLineRecord& r) {
    return readRecord(d, n, r, serializeStatusLine, STATUS_LINE_RECORD_LENGTH);
}
int deserializeRecord(const uint8_t* d, int32_t n, DirectoryEntry& r) {
    if (n > 560) return DAMAGED_MESSAGE;
    SerializeCursor cursor(d, n);
    DirectoryEntry copy;
    serializeDirectoryEntry(SERIALIZE_READ, cursor, copy);
    if (d == nullptr || cursor.damaged || cursor.position != n) return DAMAGED_MESSAGE;
    r = copy;
    return 0;
}

int deserializeFontFlags(const uint8_t* data, int32_t length, FontFlags& fontFlags) {
    if (length == 0) return 0;
    return readRecord(data, length, fontFlags, serializeFontFlags, SERIALIZE_FONT_FLAGS_LENGTH);
}

std::unique_ptr<SerializeBuffer> newDoubleArrayBuffer(const double* values, int32_t count) {
    auto buffer = std::make_unique<SerializeBuffer>(count * 8);
    SerializeCursor cursor(buffer->m_data, buffer->m_length);
    for (int32_t i = 0; i < count; ++i) {
        double v = values[i];
        serializeDouble(SERIALIZE_MEASURE_WRITE, cursor, v);
    }
    return buffer;
}

int readDoubleArray(const uint8_t* data, int32_t length, double* values, int32_t count) {
    if (data == nullptr || count < 0 || int64_t(length) != int64_t(count) * 8) return DAMAGED_MESSAGE;
    SerializeCursor cursor(data, length);
    for (int32_t i = 0; i < count; ++i) serializeDouble(SERIALIZE_READ, cursor, values[i]);
    return 0;
}

// ---- program values --------------------------------------------------------

int64_t ProgramValue::elementCount() const {
    int64_t n = 1;
    for (int32_t d : dimensions) n *= d;
    return n;
}

void serializeEntry(int mode, SerializeCursor& cursor, ProgramValue& value) {
    if (mode & SERIALIZE_FREE) {
        value.numbers.clear();
        value.strings.clear();
        return;
    }
    bool reading = (mode & SERIALIZE_READ) != 0;
    serializeByte(mode, cursor, value.flags);
    serializeInt32(mode, cursor, value.maxLength);
    if (reading) {
        value.dimensions.assign(size_t(value.dimensionCount()), 0);
        if (value.maxLength < 0) cursor.damaged = true;
    }
    for (int32_t& d : value.dimensions) {
        serializeInt32(mode, cursor, d);
        if (reading && d < 0) cursor.damaged = true;
    }
    if (cursor.damaged) return;
    // A received count is bounded by the bytes left: every element takes at
    // least 4 (string) or 8 (number) bytes.
    lmassert(int(value.dimensions.size()) == value.dimensionCount());
    int64_t count = 1;
    for (int32_t d : value.dimensions) count = d == 0 || count == 0 ? 0 : std::min(count * d, int64_t(INT32_MAX));
    if (value.isString()) {
        if (reading) {
            if (count * 4 > cursor.remaining()) {
                cursor.damaged = true;
                return;
            }
            value.numbers.clear();
            value.strings.assign(size_t(count), std::string());
        }
        lmassert(int64_t(value.strings.size()) == count);
        for (std::string& s : value.strings) {
            int32_t length = int32_t(s.size());
            serializeInt32(mode, cursor, length);
            if (reading) {
                if (length < 0 || length > value.maxLength || length > cursor.remaining()) {
                    cursor.damaged = true;
                    return;
                }
                s.resize(size_t(length));
            }
            serializeBytes(mode, cursor, s.data(), length);
        }
    } else {
        if (reading) {
            if (count * 8 > cursor.remaining()) {
                cursor.damaged = true;
                return;
            }
            value.strings.clear();
            value.numbers.assign(size_t(count), 0.0);
        }
        lmassert(int64_t(value.numbers.size()) == count);
        for (double& d : value.numbers) serializeDouble(mode, cursor, d);
    }
}

std::unique_ptr<SerializeBuffer> serializeValue(const ProgramValue& value) {
    return writeRecord(value, serializeEntry);
}

int deserializeValue(const uint8_t* data, int32_t length, ProgramValue& value) {
    value = ProgramValue();
    if (data == nullptr || length <= 0) return DAMAGED_MESSAGE;
    SerializeCursor cursor(data, length);
    serializeEntry(SERIALIZE_READ, cursor, value);
    if (cursor.damaged || cursor.position != length) {
        value = ProgramValue();
        return DAMAGED_MESSAGE;
    }
    return 0;
}

// ---- RPN operand arrays ----------------------------------------------------

std::unique_ptr<SerializeArray> serializeRpnArguments(const RpnOperand* operands, int count) {
    auto array = std::make_unique<SerializeArray>();
    array->resize(count);
    for (int i = 0; i < count; ++i) {
        if (operands[i].value != nullptr) {
            array->setBuffer(i, serializeValue(*operands[i].value));
        } else {
            lmassert(operands[i].code >= 0 && operands[i].code < 256);
            uint8_t code = uint8_t(operands[i].code);
            array->setBuffer(i, std::make_unique<SerializeBuffer>(&code, 1));
        }
    }
    return array;
}

int deserializeRpnArguments(const SerializeArray& array, RpnOperand* operands, int count) {
    if (array.count() < count) return DAMAGED_MESSAGE;
    for (int i = 0; i < count; ++i) {
        ProgramValue* to = operands[i].value;
        const SerializeObject& from = array.element(i);
        if (from.m_length == 1) {
            if (to == nullptr) operands[i].code = from.m_data[0];
            continue;
        }
        if (to == nullptr || (to->flags & ProgramValue::CONSTANT) != 0) continue;
        ProgramValue returned;
        if (deserializeValue(from.m_data, from.m_length, returned) != 0) return DAMAGED_MESSAGE;
        // The element layouts must agree: same kind and, for strings, the same
        // maximum length (a longer one would not fit the target's elements).
        if (returned.isString() != to->isString() || returned.elementSize() != to->elementSize())
            return DAMAGED_MESSAGE;
        if (returned.elementCount() != to->elementCount()) {
            to->dimensions = returned.dimensions;
            to->flags = uint8_t((to->flags & ~ProgramValue::DIMENSION_MASK) | returned.dimensionCount());
        }
        to->numbers = std::move(returned.numbers);
        to->strings = std::move(returned.strings);
    }
    return 0;
}
