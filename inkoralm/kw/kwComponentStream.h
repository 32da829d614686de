// The component stream: the class library's format for storing an object's
// properties, in its binary form (option files, tree node data) and its text
// form (key bindings, user tools).
//
// Binary form (integers little-endian):
//   stream   := "TPF0" object
//   object   := [prefix] shortstr(class) shortstr(name) {property} 0x00 {object} 0x00
//   prefix   := byte 0xF0|flags (1 inherited, 2 child position, 4 inline)
//               [integer value when flag 2]
//   property := shortstr(name) value
//   shortstr := length byte, that many bytes
//   value    := one TValueType byte and its data:
//     0 vaNull        nothing (ends a list)
//     1 vaList        values up to vaNull
//     2/3/4/19 vaInt8/16/32/64   1/2/4/8-byte signed integer
//     5 vaExtended    10-byte 80-bit float
//     6 vaString      shortstr
//     7 vaIdent       shortstr (an enumeration or colour name)
//     8/9 vaFalse/vaTrue
//     10 vaBinary     4-byte length, bytes
//     11 vaSet        shortstr names up to an empty one
//     12 vaLString    4-byte length, bytes
//     13 vaNil
//     14 vaCollection items up to vaNull; item := [integer order] vaList {property} vaNull
//     15 vaSingle (4-byte float), 16 vaCurrency (8-byte integer / 10000),
//     17 vaDate (8-byte double), 18 vaWString (4-byte count, UTF-16LE),
//     20 vaUTF8String (4-byte length, UTF-8), 21 vaDouble (8-byte double)
//
// Text form: "object Name: TClass" (or "object TClass" without a name), one
// "Prop = value" line per property, nested objects, "end"; lists in ( ),
// sets in [ ], binary in { } as hexadecimal, collections in < > with
// "item" ... "end" entries, strings quoted with '' doubling and #n for
// characters outside printable ASCII (n the character's code point).
//
// Everything read is untrusted: lengths and counts are checked against the
// bytes present and nesting is limited, so a damaged stream raises
// kw::EStreamError and never reads past its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

enum TValueType : uint8_t {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue, vaBinary,
    vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64, vaUTF8String,
    vaDouble
};

enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// Deepest nesting of objects, lists and collections a reader accepts.
constexpr int STREAM_MAX_DEPTH = 64;

// Writes the binary form into a byte string.
class TWriter {
public:
    explicit TWriter(std::string& out) : m_out(out) {}
    void WriteSignature();
    void WritePrefix(uint8_t flags, int childPos);
    void WriteStr(std::string_view text);  // a short string; raises over 255 bytes
    void WriteValue(TValueType type);
    void WriteInteger(int64_t value);  // the smallest integer type that holds it
    void WriteBoolean(bool value);
    void WriteString(std::string_view text);  // vaString up to 255 bytes, else vaLString
    void WriteWideString(std::string_view cp1252);
    void WriteUTF8String(std::string_view cp1252);
    void WriteIdent(std::string_view ident);
    void WriteFloat(double value);  // vaExtended
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteCurrency(int64_t scaled);  // value * 10000
    void WriteDate(double value);
    void WriteBinary(std::string_view bytes);
    void WriteSet(const std::vector<std::string>& names);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WritePropName(std::string_view name) { WriteStr(name); }
    void WriteRaw(const void* data, size_t length);

private:
    std::string& m_out;
};

// Reads the binary form from a byte string.
class TReader {
public:
    explicit TReader(std::string_view data) : m_data(data) {}
    void ReadSignature();  // "Invalid stream format" when absent
    void ReadPrefix(uint8_t& flags, int& childPos);
    std::string ReadStr();
    TValueType NextValue() const;
    TValueType ReadValue();
    // True when the next byte ends a list (vaNull); raises at the end of the data.
    bool EndOfList() const;
    void ReadListBegin();
    void ReadListEnd();
    void CheckValue(TValueType expected);
    int64_t ReadInteger();  // any integer type
    bool ReadBoolean();
    std::string ReadString();  // vaString, vaLString, vaWString or vaUTF8String as single-byte text
    std::string ReadIdent();   // vaIdent, or the words False, True, nil, Null
    double ReadFloat();        // extended, double, single or an integer
    std::string ReadBinary();
    std::vector<std::string> ReadSet();
    // Skips one value whatever its type.
    void SkipValue();
    size_t Position() const { return m_position; }
    bool AtEnd() const { return m_position >= m_data.size(); }

    // Raw reads, each checked against the bytes left ("Stream read error").
    uint8_t ReadByte();
    void ReadRaw(void* out, size_t length);
    std::string_view ReadBytes(size_t length);

private:
    void SkipValue(int depth);
    std::string_view m_data;
    size_t m_position = 0;
};

// --- the object tree: any stream as data ------------------------------------------

struct StreamValue;

struct StreamProperty {
    std::string name;
    std::vector<StreamValue> value;  // exactly one value (held in a vector for the recursive type)
    const StreamValue& Value() const { return value.front(); }
};

struct StreamCollectionItem {
    std::optional<int64_t> order;
    std::vector<StreamProperty> properties;
};

struct StreamValue {
    TValueType type = vaNull;
    int64_t integer = 0;                    // integers, currency (scaled)
    double real = 0;                        // extended, single, double, date
    std::string text;                       // strings (single-byte), idents, binary bytes
    std::vector<std::string> set;           // set member names
    std::vector<StreamValue> list;          // list values
    std::vector<StreamCollectionItem> items;  // collection items
};

struct StreamObject {
    uint8_t flags = 0;
    int childPos = 0;
    std::string className;
    std::string name;
    std::vector<StreamProperty> properties;
    std::vector<StreamObject> children;
};

// Reads a whole stream (signature and one object) into a tree.
StreamObject ReadObjectTree(std::string_view binary);
std::string WriteObjectTree(const StreamObject& object);  // with the signature

// The text form.
std::string FormatObjectText(const StreamObject& object);
// Raises kw::EStreamError "Line <n>: <what was expected>" for text that is not an object.
StreamObject ParseObjectText(std::string_view text);

// Conversions between the two forms.
std::string ObjectBinaryToText(std::string_view binary);
std::string ObjectTextToBinary(std::string_view text);

// 80-bit extended float bytes from and to a double.
void DoubleToExtended(double value, uint8_t out[10]);
double ExtendedToDouble(const uint8_t bytes[10]);

}  // namespace kw
