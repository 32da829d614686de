#include "kwComponentStream.h"

#include "kwCp1252.h"
#include "kwExceptions.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kw {

namespace {

[[noreturn]] void readError() { throw EStreamError("Stream read error"); }
[[noreturn]] void invalidValue() { throw EStreamError("Invalid property value"); }

template <class T>
void putLittle(std::string& out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) out += char(uint64_t(value) >> (8 * i) & 0xFF);
}

template <class T>
T getLittle(TReader& reader) {
    uint8_t bytes[sizeof(T)];
    reader.ReadRaw(bytes, sizeof(T));
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= uint64_t(bytes[i]) << (8 * i);
    return T(value);
}

}  // namespace

// --- 80-bit extended floats ------------------------------------------------------------

void DoubleToExtended(double value, uint8_t out[10]) {
    std::memset(out, 0, 10);
    bool negative = std::signbit(value);
    uint16_t exponent = 0;
    uint64_t mantissa = 0;
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int e = 0;
        double m = std::frexp(std::fabs(value), &e);  // m in [0.5, 1)
        exponent = uint16_t(e - 1 + 16383);
        mantissa = uint64_t(std::ldexp(m, 64));  // exact: 53 significant bits
    }
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(mantissa >> (8 * i));
    uint16_t top = uint16_t(exponent | (negative ? 0x8000 : 0));
    out[8] = uint8_t(top);
    out[9] = uint8_t(top >> 8);
}

double ExtendedToDouble(const uint8_t bytes[10]) {
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) mantissa |= uint64_t(bytes[i]) << (8 * i);
    uint16_t top = uint16_t(bytes[8] | bytes[9] << 8);
    bool negative = (top & 0x8000) != 0;
    int exponent = top & 0x7FFF;
    double value;
    if (exponent == 0x7FFF) {
        value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    } else if (exponent == 0 && mantissa == 0) {
        value = 0;
    } else {
        value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    }
    return negative ? -value : value;
}

// --- TWriter -------------------------------------------------------------------------------

void TWriter::WriteRaw(const void* data, size_t length) { m_out.append(static_cast<const char*>(data), length); }

void TWriter::WriteSignature() { m_out += "TPF0"; }

void TWriter::WritePrefix(uint8_t flags, int childPos) {
    if (flags == 0) return;
    m_out += char(0xF0 | (flags & 0x0F));
    if (flags & ffChildPos) WriteInteger(childPos);
}

void TWriter::WriteStr(std::string_view text) {
    if (text.size() > 255) throw EStreamError("Identifier too long: " + std::string(text.substr(0, 64)));
    m_out += char(text.size());
    m_out += text;
}

void TWriter::WriteValue(TValueType type) { m_out += char(type); }

void TWriter::WriteInteger(int64_t value) {
    if (value >= -128 && value <= 127) {
        WriteValue(vaInt8);
        putLittle<int8_t>(m_out, int8_t(value));
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(vaInt16);
        putLittle<int16_t>(m_out, int16_t(value));
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteValue(vaInt32);
        putLittle<int32_t>(m_out, int32_t(value));
    } else {
        WriteValue(vaInt64);
        putLittle<int64_t>(m_out, value);
    }
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

void TWriter::WriteString(std::string_view text) {
    if (text.size() <= 255) {
        WriteValue(vaString);
        WriteStr(text);
    } else {
        WriteValue(vaLString);
        putLittle<uint32_t>(m_out, uint32_t(text.size()));
        m_out += text;
    }
}

void TWriter::WriteWideString(std::string_view cp1252) {
    WriteValue(vaWString);
    std::u16string wide;
    for (char c : cp1252) wide += char16_t(cp1252ToCodePoint(static_cast<unsigned char>(c)));
    putLittle<uint32_t>(m_out, uint32_t(wide.size()));
    for (char16_t u : wide) putLittle<uint16_t>(m_out, uint16_t(u));
}

void TWriter::WriteUTF8String(std::string_view cp1252) {
    WriteValue(vaUTF8String);
    std::string utf8 = cp1252ToUtf8(cp1252);
    putLittle<uint32_t>(m_out, uint32_t(utf8.size()));
    m_out += utf8;
}

void TWriter::WriteIdent(std::string_view ident) {
    if (sameTextIgnoreCase(ident, "False")) {
        WriteValue(vaFalse);
    } else if (sameTextIgnoreCase(ident, "True")) {
        WriteValue(vaTrue);
    } else if (sameTextIgnoreCase(ident, "nil")) {
        WriteValue(vaNil);
    } else if (sameTextIgnoreCase(ident, "Null")) {
        WriteValue(vaNull);
    } else {
        WriteValue(vaIdent);
        WriteStr(ident);
    }
}

void TWriter::WriteFloat(double value) {
    WriteValue(vaExtended);
    uint8_t bytes[10];
    DoubleToExtended(value, bytes);
    WriteRaw(bytes, 10);
}

void TWriter::WriteSingle(float value) {
    WriteValue(vaSingle);
    putLittle<uint32_t>(m_out, std::bit_cast<uint32_t>(value));
}

void TWriter::WriteDouble(double value) {
    WriteValue(vaDouble);
    putLittle<uint64_t>(m_out, std::bit_cast<uint64_t>(value));
}

void TWriter::WriteCurrency(int64_t scaled) {
    WriteValue(vaCurrency);
    putLittle<int64_t>(m_out, scaled);
}

void TWriter::WriteDate(double value) {
    WriteValue(vaDate);
    putLittle<uint64_t>(m_out, std::bit_cast<uint64_t>(value));
}

void TWriter::WriteBinary(std::string_view bytes) {
    WriteValue(vaBinary);
    putLittle<uint32_t>(m_out, uint32_t(bytes.size()));
    m_out += bytes;
}

void TWriter::WriteSet(const std::vector<std::string>& names) {
    WriteValue(vaSet);
    for (const std::string& name : names) {
        if (name.empty()) throw EStreamError("Invalid property value");
        WriteStr(name);
    }
    WriteStr("");
}

// --- TReader -------------------------------------------------------------------------------

uint8_t TReader::ReadByte() {
    if (m_position >= m_data.size()) readError();
    return static_cast<uint8_t>(m_data[m_position++]);
}

void TReader::ReadRaw(void* out, size_t length) {
    std::string_view bytes = ReadBytes(length);
    if (length != 0) std::memcpy(out, bytes.data(), length);
}

std::string_view TReader::ReadBytes(size_t length) {
    if (length > m_data.size() - m_position) readError();
    std::string_view bytes = m_data.substr(m_position, length);
    m_position += length;
    return bytes;
}

void TReader::ReadSignature() {
    if (m_data.size() - m_position < 4 || m_data.substr(m_position, 4) != "TPF0")
        throw EStreamError("Invalid stream format");
    m_position += 4;
}

void TReader::ReadPrefix(uint8_t& flags, int& childPos) {
    flags = 0;
    childPos = 0;
    if (m_position < m_data.size() && (static_cast<uint8_t>(m_data[m_position]) & 0xF0) == 0xF0) {
        flags = ReadByte() & 0x0F;
        if (flags & ffChildPos) {
            int64_t value = ReadInteger();
            if (value < INT32_MIN || value > INT32_MAX) invalidValue();
            childPos = int(value);
        }
    }
}

std::string TReader::ReadStr() {
    uint8_t length = ReadByte();
    return std::string(ReadBytes(length));
}

TValueType TReader::NextValue() const {
    if (m_position >= m_data.size()) readError();
    uint8_t type = static_cast<uint8_t>(m_data[m_position]);
    if (type > vaDouble) throw EStreamError("Invalid stream format");
    return TValueType(type);
}

bool TReader::EndOfList() const {
    if (m_position >= m_data.size()) readError();
    return m_data[m_position] == '\0';
}

TValueType TReader::ReadValue() {
    TValueType type = NextValue();
    ++m_position;
    return type;
}

void TReader::CheckValue(TValueType expected) {
    if (ReadValue() != expected) invalidValue();
}

void TReader::ReadListBegin() { CheckValue(vaList); }
void TReader::ReadListEnd() { CheckValue(vaNull); }

int64_t TReader::ReadInteger() {
    switch (ReadValue()) {
        case vaInt8: return getLittle<int8_t>(*this);
        case vaInt16: return getLittle<int16_t>(*this);
        case vaInt32: return getLittle<int32_t>(*this);
        case vaInt64: return getLittle<int64_t>(*this);
        default: invalidValue();
    }
}

bool TReader::ReadBoolean() {
    TValueType type = ReadValue();
    if (type == vaTrue) return true;
    if (type == vaFalse) return false;
    invalidValue();
}

std::string TReader::ReadString() {
    switch (ReadValue()) {
        case vaString: return ReadStr();
        case vaLString: return std::string(ReadBytes(getLittle<uint32_t>(*this)));
        case vaUTF8String: return utf8ToCp1252(ReadBytes(getLittle<uint32_t>(*this)));
        case vaWString: {
            uint32_t count = getLittle<uint32_t>(*this);
            if (count > (m_data.size() - m_position) / 2) readError();
            std::string text;
            text.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                char16_t unit = char16_t(getLittle<uint16_t>(*this));
                unsigned char byte = '?';
                codePointToCp1252(unit, byte);
                text += char(byte);
            }
            return text;
        }
        default: invalidValue();
    }
}

std::string TReader::ReadIdent() {
    switch (ReadValue()) {
        case vaIdent: return ReadStr();
        case vaFalse: return "False";
        case vaTrue: return "True";
        case vaNil: return "nil";
        case vaNull: return "Null";
        default: invalidValue();
    }
}

double TReader::ReadFloat() {
    switch (NextValue()) {
        case vaExtended: {
            ReadValue();
            uint8_t bytes[10];
            ReadRaw(bytes, 10);
            return ExtendedToDouble(bytes);
        }
        case vaDouble:
        case vaDate: ReadValue(); return std::bit_cast<double>(getLittle<uint64_t>(*this));
        case vaSingle: ReadValue(); return std::bit_cast<float>(getLittle<uint32_t>(*this));
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64: return double(ReadInteger());
        default: invalidValue();
    }
}

std::string TReader::ReadBinary() {
    CheckValue(vaBinary);
    return std::string(ReadBytes(getLittle<uint32_t>(*this)));
}

std::vector<std::string> TReader::ReadSet() {
    CheckValue(vaSet);
    std::vector<std::string> names;
    for (std::string name = ReadStr(); !name.empty(); name = ReadStr()) names.push_back(name);
    return names;
}

void TReader::SkipValue() { SkipValue(0); }

void TReader::SkipValue(int depth) {
    if (depth > STREAM_MAX_DEPTH) throw EStreamError("Invalid stream format");
    switch (NextValue()) {
        case vaNull:
        case vaFalse:
        case vaTrue:
        case vaNil: ReadValue(); break;
        case vaList:
            ReadValue();
            while (!EndOfList()) SkipValue(depth + 1);
            ReadListEnd();
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64: ReadInteger(); break;
        case vaExtended:
        case vaDouble:
        case vaDate:
        case vaSingle: ReadFloat(); break;
        case vaCurrency: ReadValue(); ReadBytes(8); break;
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String: ReadString(); break;
        case vaIdent: ReadIdent(); break;
        case vaBinary: ReadBinary(); break;
        case vaSet: ReadSet(); break;
        case vaCollection:
            ReadValue();
            while (!EndOfList()) {
                if (NextValue() == vaInt8 || NextValue() == vaInt16 || NextValue() == vaInt32) ReadInteger();
                ReadListBegin();
                while (!EndOfList()) {
                    ReadStr();
                    SkipValue(depth + 1);
                }
                ReadListEnd();
            }
            ReadListEnd();
            break;
    }
}

// --- the object tree ---------------------------------------------------------------------

namespace {

StreamValue readTreeValue(TReader& reader, int depth);

std::vector<StreamProperty> readTreeProperties(TReader& reader, int depth) {
    std::vector<StreamProperty> properties;
    while (!reader.EndOfList()) {
        StreamProperty property;
        property.name = reader.ReadStr();
        property.value.push_back(readTreeValue(reader, depth + 1));
        properties.push_back(std::move(property));
    }
    reader.ReadListEnd();
    return properties;
}

StreamValue readTreeValue(TReader& reader, int depth) {
    if (depth > STREAM_MAX_DEPTH) throw EStreamError("Invalid stream format");
    StreamValue value;
    value.type = reader.NextValue();
    switch (value.type) {
        case vaNull:
        case vaFalse:
        case vaTrue:
        case vaNil: reader.ReadValue(); break;
        case vaList:
            reader.ReadValue();
            while (!reader.EndOfList()) value.list.push_back(readTreeValue(reader, depth + 1));
            reader.ReadListEnd();
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64: value.integer = reader.ReadInteger(); break;
        case vaExtended:
        case vaDouble:
        case vaDate:
        case vaSingle: value.real = reader.ReadFloat(); break;
        case vaCurrency:
            reader.ReadValue();
            value.integer = getLittle<int64_t>(reader);
            break;
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String: value.text = reader.ReadString(); break;
        case vaIdent: value.text = reader.ReadIdent(); break;
        case vaBinary: value.text = reader.ReadBinary(); break;
        case vaSet: value.set = reader.ReadSet(); break;
        case vaCollection:
            reader.ReadValue();
            while (!reader.EndOfList()) {
                StreamCollectionItem item;
                TValueType next = reader.NextValue();
                if (next == vaInt8 || next == vaInt16 || next == vaInt32) item.order = reader.ReadInteger();
                reader.ReadListBegin();
                item.properties = readTreeProperties(reader, depth + 1);
                value.items.push_back(std::move(item));
            }
            reader.ReadListEnd();
            break;
    }
    return value;
}

StreamObject readTreeObject(TReader& reader, int depth) {
    if (depth > STREAM_MAX_DEPTH) throw EStreamError("Invalid stream format");
    StreamObject object;
    reader.ReadPrefix(object.flags, object.childPos);
    object.className = reader.ReadStr();
    object.name = reader.ReadStr();
    object.properties = readTreeProperties(reader, depth);
    while (!reader.EndOfList()) object.children.push_back(readTreeObject(reader, depth + 1));
    reader.ReadListEnd();
    return object;
}

void writeTreeValue(TWriter& writer, const StreamValue& value);

void writeTreeProperties(TWriter& writer, const std::vector<StreamProperty>& properties) {
    for (const StreamProperty& property : properties) {
        if (property.value.size() != 1) throw EStreamError("Invalid property value");
        writer.WritePropName(property.name);
        writeTreeValue(writer, property.Value());
    }
    writer.WriteListEnd();
}

void writeTreeValue(TWriter& writer, const StreamValue& value) {
    switch (value.type) {
        case vaNull:
        case vaFalse:
        case vaTrue:
        case vaNil: writer.WriteValue(value.type); break;
        case vaList:
            writer.WriteListBegin();
            for (const StreamValue& element : value.list) writeTreeValue(writer, element);
            writer.WriteListEnd();
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64: writer.WriteInteger(value.integer); break;
        case vaExtended: writer.WriteFloat(value.real); break;
        case vaDouble: writer.WriteDouble(value.real); break;
        case vaDate: writer.WriteDate(value.real); break;
        case vaSingle: writer.WriteSingle(float(value.real)); break;
        case vaCurrency: writer.WriteCurrency(value.integer); break;
        case vaString:
        case vaLString: writer.WriteString(value.text); break;
        case vaWString: writer.WriteWideString(value.text); break;
        case vaUTF8String: writer.WriteUTF8String(value.text); break;
        case vaIdent: writer.WriteIdent(value.text); break;
        case vaBinary: writer.WriteBinary(value.text); break;
        case vaSet: writer.WriteSet(value.set); break;
        case vaCollection:
            writer.WriteValue(vaCollection);
            for (const StreamCollectionItem& item : value.items) {
                if (item.order) writer.WriteInteger(*item.order);
                writer.WriteListBegin();
                writeTreeProperties(writer, item.properties);
            }
            writer.WriteListEnd();
            break;
    }
}

void writeTreeObject(TWriter& writer, const StreamObject& object) {
    // A class name whose length byte looks like a prefix, or like the end of
    // a list (an empty name), gets an empty prefix in front, so that it reads
    // back as a name.
    if (object.flags == 0 && (object.className.empty() || object.className.size() >= 0xF0))
        writer.WriteRaw("\xF0", 1);
    writer.WritePrefix(object.flags, object.childPos);
    writer.WriteStr(object.className);
    writer.WriteStr(object.name);
    writeTreeProperties(writer, object.properties);
    for (const StreamObject& child : object.children) writeTreeObject(writer, child);
    writer.WriteListEnd();
}

}  // namespace

StreamObject ReadObjectTree(std::string_view binary) {
    TReader reader(binary);
    reader.ReadSignature();
    return readTreeObject(reader, 0);
}

std::string WriteObjectTree(const StreamObject& object) {
    std::string out;
    TWriter writer(out);
    writer.WriteSignature();
    writeTreeObject(writer, object);
    return out;
}

// --- the text form: writing ----------------------------------------------------------------

namespace {

constexpr size_t TEXT_STRING_CHUNK = 64;
constexpr size_t TEXT_BINARY_BYTES_PER_LINE = 32;

std::string formatReal(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // stays a float when read back
    return text;
}

std::string formatCurrency(int64_t scaled) {
    bool negative = scaled < 0;
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 4 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text + "c";
}

void formatStringPiece(std::string& out, std::string_view text) {
    bool quoted = false;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) {
            if (!quoted) out += '\'';
            quoted = true;
            out += c;
            if (c == '\'') out += '\'';
        } else {
            if (quoted) out += '\'';
            quoted = false;
            out += '#';
            out += std::to_string(uint32_t(cp1252ToCodePoint(byte)));
        }
    }
    if (quoted) out += '\'';
    if (text.empty()) out += "''";
}

void formatString(std::string& out, std::string_view text, const std::string& indent) {
    if (text.size() <= TEXT_STRING_CHUNK) {
        formatStringPiece(out, text);
        return;
    }
    for (size_t start = 0; start < text.size(); start += TEXT_STRING_CHUNK) {
        if (start != 0) out += " +\n" + indent + "  ";
        formatStringPiece(out, text.substr(start, TEXT_STRING_CHUNK));
    }
}

void formatProperties(std::string& out, const std::vector<StreamProperty>& properties, const std::string& indent);

void formatValue(std::string& out, const StreamValue& value, const std::string& indent) {
    static const char kHex[] = "0123456789ABCDEF";
    switch (value.type) {
        case vaNull: out += "Null"; break;
        case vaFalse: out += "False"; break;
        case vaTrue: out += "True"; break;
        case vaNil: out += "nil"; break;
        case vaList:
            out += '(';
            for (const StreamValue& element : value.list) {
                out += "\n" + indent + "  ";
                formatValue(out, element, indent + "  ");
            }
            out += ')';
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64: out += std::to_string(value.integer); break;
        case vaExtended: out += formatReal(value.real); break;
        case vaDouble: out += formatReal(value.real); break;
        case vaSingle: out += formatReal(value.real) + "s"; break;
        case vaDate: out += formatReal(value.real) + "d"; break;
        case vaCurrency: out += formatCurrency(value.integer); break;
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String: formatString(out, value.text, indent); break;
        case vaIdent: out += value.text; break;
        case vaBinary:
            out += '{';
            for (size_t start = 0; start < value.text.size(); start += TEXT_BINARY_BYTES_PER_LINE) {
                out += "\n" + indent + "  ";
                for (size_t i = start; i < value.text.size() && i < start + TEXT_BINARY_BYTES_PER_LINE; ++i) {
                    unsigned char b = static_cast<unsigned char>(value.text[i]);
                    out += kHex[b >> 4];
                    out += kHex[b & 15];
                }
            }
            out += '}';
            break;
        case vaSet:
            out += '[';
            for (size_t i = 0; i < value.set.size(); ++i) out += (i ? ", " : "") + value.set[i];
            out += ']';
            break;
        case vaCollection:
            out += '<';
            for (const StreamCollectionItem& item : value.items) {
                out += "\n" + indent + "  item";
                if (item.order) out += " [" + std::to_string(*item.order) + "]";
                out += "\n";
                formatProperties(out, item.properties, indent + "    ");
                out += indent + "  end";
            }
            out += '>';
            break;
    }
}

void formatProperties(std::string& out, const std::vector<StreamProperty>& properties, const std::string& indent) {
    for (const StreamProperty& property : properties) {
        out += indent + property.name + " = ";
        formatValue(out, property.Value(), indent);
        out += "\n";
    }
}

void formatObject(std::string& out, const StreamObject& object, const std::string& indent) {
    out += indent;
    out += (object.flags & ffInherited) ? "inherited " : (object.flags & ffInline) ? "inline " : "object ";
    if (!object.name.empty()) out += object.name + ": ";
    out += object.className;
    if (object.flags & ffChildPos) out += " [" + std::to_string(object.childPos) + "]";
    out += "\n";
    formatProperties(out, object.properties, indent + "  ");
    for (const StreamObject& child : object.children) formatObject(out, child, indent + "  ");
    out += indent + "end\n";
}

}  // namespace

std::string FormatObjectText(const StreamObject& object) {
    std::string out;
    formatObject(out, object, "");
    return out;
}

// --- the text form: reading ------------------------------------------------------------------

namespace {

// Recursive-descent reader of the text form:
//   object     := ("object" | "inherited" | "inline") [ident ":"] ident ["[" integer "]"]
//                 {property} {object} "end"
//   property   := ident "=" value
//   value      := number | string | ident | "[" [ident {"," ident}] "]" | "(" {value} ")"
//               | "{" {hexdigit} "}" | "<" {item} ">"
//   item       := "item" ["[" integer "]"] {property} "end"
//   string     := piece {["+"] piece}, piece := "'" chars "'" | "#" integer
class TextParser {
public:
    explicit TextParser(std::string_view text) : m_text(text) {}

    StreamObject ParseRoot() {
        StreamObject object = ParseObject(0);
        SkipBlanks();
        if (m_position < m_text.size()) Fail("End of file expected");
        return object;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw EStreamError("Line " + std::to_string(m_line) + ": " + what);
    }

    void SkipBlanks() {
        while (m_position < m_text.size() && static_cast<unsigned char>(m_text[m_position]) <= ' ') {
            if (m_text[m_position] == '\n') ++m_line;
            ++m_position;
        }
    }

    char Peek() {
        SkipBlanks();
        return m_position < m_text.size() ? m_text[m_position] : '\0';
    }

    void Expect(char c) {
        if (Peek() != c) Fail(std::string("'") + c + "' expected");
        ++m_position;
    }

    static bool IdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9') || c == '.'; }

    std::string Ident() {
        if (!IdentStart(Peek())) Fail("Identifier expected");
        size_t start = m_position;
        while (m_position < m_text.size() && IdentChar(m_text[m_position])) ++m_position;
        return std::string(m_text.substr(start, m_position - start));
    }

    // The next identifier without consuming it ("" when the next token is none).
    std::string PeekIdent() {
        SkipBlanks();
        size_t saved = m_position;
        int line = m_line;
        std::string ident = IdentStart(Peek()) ? Ident() : std::string();
        m_position = saved;
        m_line = line;
        return ident;
    }

    int64_t Integer() {
        StreamValue value = Number();
        if (value.type != vaInt8 && value.type != vaInt16 && value.type != vaInt32 && value.type != vaInt64)
            Fail("Integer expected");
        return value.integer;
    }

    StreamValue ParseNumberText(bool negative, std::string_view digits, bool hex, char suffix) {
        StreamValue value;
        if (hex) {
            uint64_t magnitude = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, 16);
            if (ec != std::errc() || ptr != digits.data() + digits.size()) Fail("Invalid number");
            value.type = vaInt64;
            value.integer = int64_t(negative ? uint64_t(0) - magnitude : magnitude);
            return value;
        }
        bool isReal = digits.find_first_of(".eE") != std::string_view::npos || suffix != 0;
        std::string text = (negative ? "-" : "") + std::string(digits);
        if (!isReal) {
            auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value.integer);
            if (ec != std::errc() || ptr != text.data() + text.size()) Fail("Invalid number");
            value.type = vaInt64;
            return value;
        }
        if (suffix == 'c') {
            // Currency: exact scaled integer of up to four decimals.
            size_t dot = digits.find('.');
            std::string whole(digits.substr(0, dot));
            std::string fraction = dot == std::string_view::npos ? std::string() : std::string(digits.substr(dot + 1));
            if (fraction.size() > 4 || fraction.find_first_not_of("0123456789") != std::string::npos ||
                whole.empty() || whole.find_first_not_of("0123456789") != std::string::npos || whole.size() > 14)
                Fail("Invalid number");
            fraction.append(4 - fraction.size(), '0');
            int64_t scaled = std::stoll(whole) * 10000 + std::stoll(fraction);
            value.type = vaCurrency;
            value.integer = negative ? -scaled : scaled;
            return value;
        }
        double real = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), real);
        if (ec != std::errc() || ptr != text.data() + text.size()) Fail("Invalid number");
        value.type = suffix == 's' ? vaSingle : suffix == 'd' ? vaDate : vaExtended;
        value.real = real;
        return value;
    }

    StreamValue Number() {
        SkipBlanks();
        bool negative = false;
        if (m_position < m_text.size() && (m_text[m_position] == '-' || m_text[m_position] == '+')) {
            negative = m_text[m_position] == '-';
            ++m_position;
        }
        bool hex = m_position < m_text.size() && m_text[m_position] == '$';
        if (hex) ++m_position;
        size_t start = m_position;
        while (m_position < m_text.size()) {
            char c = m_text[m_position];
            bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
            bool real = !hex && (c == '.' || c == 'e' || c == 'E' ||
                                 ((c == '+' || c == '-') && m_position > start &&
                                  (m_text[m_position - 1] == 'e' || m_text[m_position - 1] == 'E')));
            if (!digit && !real) break;
            ++m_position;
        }
        std::string_view digits = m_text.substr(start, m_position - start);
        if (digits.empty()) Fail("Number expected");
        char suffix = 0;
        if (!hex && m_position < m_text.size()) {
            char c = m_text[m_position];
            if (c == 's' || c == 'S' || c == 'c' || c == 'C' || c == 'd' || c == 'D') {
                suffix = char(c | 0x20);
                ++m_position;
            }
        }
        StreamValue value = ParseNumberText(negative, digits, hex, suffix);
        if (value.type == vaInt64 && value.integer >= INT32_MIN && value.integer <= INT32_MAX) value.type = vaInt32;
        return value;
    }

    // One piece of a string: 'quoted' or #code.
    bool StringPiece(std::string& out) {
        if (Peek() == '\'') {
            ++m_position;
            for (;;) {
                if (m_position >= m_text.size() || m_text[m_position] == '\n') Fail("Unterminated string");
                char c = m_text[m_position++];
                if (c == '\'') {
                    if (m_position < m_text.size() && m_text[m_position] == '\'') {
                        out += '\'';
                        ++m_position;
                        continue;
                    }
                    return true;
                }
                out += c;
            }
        }
        if (Peek() == '#') {
            ++m_position;
            int64_t code = 0;
            StreamValue number = Number();
            if (number.type != vaInt32 && number.type != vaInt64) Fail("Invalid character code");
            code = number.integer;
            unsigned char byte = '?';
            if (code < 0 || code > 0x10FFFF || !codePointToCp1252(char32_t(code), byte)) byte = '?';
            out += char(byte);
            return true;
        }
        return false;
    }

    // Pieces join when they touch ('a'#9'b') or with "+" between them, across lines.
    std::string String() {
        std::string text;
        if (!StringPiece(text)) Fail("String expected");
        for (;;) {
            char touching = m_position < m_text.size() ? m_text[m_position] : '\0';
            if (touching == '\'' || touching == '#') {
                StringPiece(text);
            } else if (Peek() == '+') {
                ++m_position;
                if (!StringPiece(text)) Fail("String expected");
            } else {
                return text;
            }
        }
    }

    std::vector<StreamProperty> Properties(int depth, bool inItem) {
        std::vector<StreamProperty> properties;
        for (;;) {
            std::string word = PeekIdent();
            if (word.empty()) Fail(inItem ? "'end' expected" : "Identifier expected");
            if (sameTextIgnoreCase(word, "end")) return properties;
            if (!inItem && (sameTextIgnoreCase(word, "object") || sameTextIgnoreCase(word, "inherited") ||
                            sameTextIgnoreCase(word, "inline")))
                return properties;
            StreamProperty property;
            property.name = Ident();
            Expect('=');
            property.value.push_back(Value(depth + 1));
            properties.push_back(std::move(property));
        }
    }

    StreamValue Value(int depth) {
        if (depth > STREAM_MAX_DEPTH) Fail("Nesting too deep");
        StreamValue value;
        char c = Peek();
        if (c == '\'' || c == '#') {
            value.text = String();
            value.type = value.text.size() <= 255 ? vaString : vaLString;
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '$') {
            value = Number();
        } else if (c == '[') {
            ++m_position;
            value.type = vaSet;
            if (Peek() != ']') {
                for (;;) {
                    value.set.push_back(Ident());
                    if (Peek() != ',') break;
                    ++m_position;
                }
            }
            Expect(']');
        } else if (c == '(') {
            ++m_position;
            value.type = vaList;
            while (Peek() != ')') {
                if (m_position >= m_text.size()) Fail("')' expected");
                value.list.push_back(Value(depth + 1));
            }
            ++m_position;
        } else if (c == '{') {
            ++m_position;
            value.type = vaBinary;
            int high = -1;
            for (;;) {
                char h = Peek();
                if (h == '}') break;
                int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10
                            : h >= 'a' && h <= 'f'            ? h - 'a' + 10
                                                              : -1;
                if (digit < 0) Fail("Invalid binary value");
                ++m_position;
                if (high < 0) {
                    high = digit;
                } else {
                    value.text += char(high << 4 | digit);
                    high = -1;
                }
            }
            if (high >= 0) Fail("Invalid binary value");
            ++m_position;
        } else if (c == '<') {
            ++m_position;
            value.type = vaCollection;
            while (Peek() != '>') {
                std::string word = Ident();
                if (!sameTextIgnoreCase(word, "item")) Fail("'item' expected");
                StreamCollectionItem item;
                if (Peek() == '[') {
                    ++m_position;
                    item.order = Integer();
                    Expect(']');
                }
                item.properties = Properties(depth + 1, true);
                Ident();  // end
                value.items.push_back(std::move(item));
            }
            ++m_position;
        } else if (IdentStart(c)) {
            std::string ident = Ident();
            if (sameTextIgnoreCase(ident, "False")) {
                value.type = vaFalse;
            } else if (sameTextIgnoreCase(ident, "True")) {
                value.type = vaTrue;
            } else if (sameTextIgnoreCase(ident, "nil")) {
                value.type = vaNil;
            } else if (sameTextIgnoreCase(ident, "Null")) {
                value.type = vaNull;
            } else {
                if (ident.size() > 255) Fail("Identifier too long");
                value.type = vaIdent;
                value.text = ident;
            }
        } else {
            Fail("Property value expected");
        }
        return value;
    }

    StreamObject ParseObject(int depth) {
        if (depth > STREAM_MAX_DEPTH) Fail("Nesting too deep");
        StreamObject object;
        std::string keyword = Ident();
        if (sameTextIgnoreCase(keyword, "inherited")) {
            object.flags |= ffInherited;
        } else if (sameTextIgnoreCase(keyword, "inline")) {
            object.flags |= ffInline;
        } else if (!sameTextIgnoreCase(keyword, "object")) {
            Fail("'object' expected");
        }
        std::string first = Ident();
        if (Peek() == ':') {
            ++m_position;
            object.name = first;
            object.className = Ident();
        } else {
            object.className = first;
        }
        if (object.name.size() > 255 || object.className.size() > 255) Fail("Identifier too long");
        if (Peek() == '[') {
            ++m_position;
            int64_t position = Integer();
            if (position < INT32_MIN || position > INT32_MAX) Fail("Invalid number");
            object.flags |= ffChildPos;
            object.childPos = int(position);
            Expect(']');
        }
        object.properties = Properties(depth, false);
        while (!sameTextIgnoreCase(PeekIdent(), "end")) object.children.push_back(ParseObject(depth + 1));
        Ident();  // end
        return object;
    }

    std::string_view m_text;
    size_t m_position = 0;
    int m_line = 1;
};

}  // namespace

StreamObject ParseObjectText(std::string_view text) { return TextParser(text).ParseRoot(); }

std::string ObjectBinaryToText(std::string_view binary) { return FormatObjectText(ReadObjectTree(binary)); }

std::string ObjectTextToBinary(std::string_view text) { return WriteObjectTree(ParseObjectText(text)); }

}  // namespace kw
