// Serialization of the records that cross the client link.
//
// One walk per record type runs in four modes over a byte cursor: measure
// (the cursor only advances; its end is the wire size), write (measure and
// write, 6), read (8, data blocks copied) and read in place (9, blocks point
// into the received bytes, which must outlive the record). Program values also
// know free (16). Every walk advances the cursor by the wire size of each field
// in every mode, so one walk serves all of them. All numbers are big-endian;
// floats and doubles are IEEE-754 with their bytes reversed from little-endian.
//
// Invariants:
//  1. A record is measured, then written; the two lengths must agree
//     (serializeToBuffer), and fixed records must have their specified size
//     (checkSerializedLength, an assertion: both come from our own code).
//  2. Received bytes are untrusted: a read never passes the cursor's limit.
//     A read past the end marks the cursor damaged and reads zeros; the
//     deserialize* routines then return DAMAGED_MESSAGE and leave the target
//     as it was (fixed records) or reset (values).
#pragma once

#include "serialmode.h"
#include "utils.h"
#include "file_os.h"

#include "sock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>


// The error of a record or message whose bytes do not follow its wire form
// (reported to callers as a client connection failure).
constexpr int DAMAGED_MESSAGE = 4620;

// Wire sizes of the fixed records.
constexpr int SERIALIZE_FONT_FLAGS_LENGTH = 4;
constexpr int SCREEN_ATTRIBUTE_LENGTH = 16;
constexpr int SCREEN_POSITION_LENGTH = 8;
constexpr int CALL_RECORD_LENGTH = 16;
constexpr int WINDOW_CHANNEL_LENGTH = 63;
constexpr int INPUT_STATE_LENGTH = 87;
constexpr int FIELDS_CONFIG_LENGTH = 390;
constexpr int STATUS_LINE_RECORD_LENGTH = 325;

struct SerializeCursor {
    uint8_t* data = nullptr;  // null while only measuring
    int64_t position = 0;
    int64_t limit = 0;  // bytes that may be read or written
    bool damaged = false;

    SerializeCursor() = default;
    SerializeCursor(uint8_t* bytes, int64_t length) : data(bytes), limit(length) {}
    SerializeCursor(const uint8_t* bytes, int64_t length) : data(const_cast<uint8_t*>(bytes)), limit(length) {}
    int64_t remaining() const { return limit - position; }
    // The n bytes at the cursor for reading or writing, or null (the cursor
    // still advances); a read or write past the limit marks it damaged.
    uint8_t* step(int mode, int64_t n);
};

// Primitives: write takes the value, read stores it, measure only advances.
void serializeInt32(int mode, SerializeCursor& cursor, int32_t& value);
void serializeInt16(int mode, SerializeCursor& cursor, int16_t& value);
inline void serializeInt32(int mode, SerializeCursor& cursor, uint32_t& value) {
    serializeInt32(mode, cursor, reinterpret_cast<int32_t&>(value));
}
inline void serializeInt16(int mode, SerializeCursor& cursor, uint16_t& value) {
    serializeInt16(mode, cursor, reinterpret_cast<int16_t&>(value));
}
void serializeInt64(int mode, SerializeCursor& cursor, int64_t& value);
void serializeDouble(int mode, SerializeCursor& cursor, double& value);
void serializeFloat(int mode, SerializeCursor& cursor, float& value);
void serializeByte(int mode, SerializeCursor& cursor, uint8_t& value);
void serializeBytes(int mode, SerializeCursor& cursor, void* bytes, int64_t length);

// Fails the fixed-record size check: "lengths don't match spec is %i, measured is %i".
void checkSerializedLength(int specified, int64_t measured);

// ---- objects ---------------------------------------------------------------

// A length and a pointer to bytes; travels as a block (int32 length, bytes).
// Reading in place points into the received bytes.
class SerializeObject {
public:
    SerializeObject() = default;
    SerializeObject(const uint8_t* data, int32_t length) : m_length(length), m_data(const_cast<uint8_t*>(data)) {}
    virtual ~SerializeObject() = default;
    virtual void serialize(SerializeCursor& cursor, int mode);

    int32_t m_length = 0;
    uint8_t* m_data = nullptr;
};

// A SerializeObject that owns its bytes.
class SerializeBuffer : public SerializeObject {
public:
    SerializeBuffer() = default;
    explicit SerializeBuffer(int32_t length);
    SerializeBuffer(const void* data, int32_t length);
    SerializeBuffer(const SerializeBuffer&) = delete;
    SerializeBuffer& operator=(const SerializeBuffer&) = delete;
    ~SerializeBuffer() override;
    // Grows or shrinks the owned bytes, keeping what fits.
    void resize(int32_t length);
};

// An element count, then every element as a block. Where a buffer is set it
// replaces the inline element.
class SerializeArray : public SerializeObject {
public:
    void serialize(SerializeCursor& cursor, int mode) override;
    void resize(int32_t count);
    int32_t count() const { return m_count; }
    const SerializeObject& element(int32_t i) const;
    void setBuffer(int32_t i, std::unique_ptr<SerializeBuffer> buffer);

    // Reads an array in place from a received block; the consumed length must
    // equal the block's. 0 or DAMAGED_MESSAGE.
    int readInPlace(const uint8_t* data, int32_t length);

private:
    int32_t m_count = 0;
    std::vector<SerializeObject> m_elements;
    std::vector<std::unique_ptr<SerializeBuffer>> m_buffers;
};

// Measures, allocates exactly, writes and checks that both sizes agree.
std::unique_ptr<SerializeBuffer> serializeToBuffer(SerializeObject& object);
// A block from a text: int32 length then the bytes.
std::unique_ptr<SerializeBuffer> newSerializeBufferFromText(const char* text, int32_t length);
// The text of a block (the object's bytes hold int32 length + bytes); empty
// when the block is damaged.
std::string readBlockAsText(const SerializeObject& object);

// ---- fixed records ---------------------------------------------------------

// A 16-bit font id and a 16-bit flag word.
// Row then column; (-1, 0) means no position.
struct ScreenPosition {
    float row = -1;
    float column = 0;
};

// The four values of an outside-library call record.
struct CallRecord {
    int32_t values[4] = {};
};

// The display-window members of a channel record.
//   0 startRow  4 startColumn  8 topRow  12 leftColumn  16 height  20 width (floats)
//  24 frameFlags 25 titleStyle 26 outsideLibrary 27 lastControl 28 state (bytes)
//  29 ufreclen (int16)  31 nextPrintPosition 35 cursorPosition 39 conversion 43 ufnbr (int32)
//  47 attribute (ScreenAttribute)
struct WindowChannel {
    float startRow = 0;     // within the parent, as the program gave it (0-based)
    float startColumn = 0;
    float topRow = 0;       // on the screen: the origin of all drawing
    float leftColumn = 0;
    float height = 0;       // rows
    float width = 0;        // columns
    uint8_t frameFlags = 0;
    uint8_t titleStyle = 0;
    uint8_t outsideLibrary = 0;
    uint8_t lastControl = 0;  // last control character
    uint8_t state = 0;        // the channel's state byte (the client's mark flag)
    int16_t ufreclen = 0;
    int32_t nextPrintPosition = 0;
    int32_t cursorPosition = 0;  // row x 256 + column
    int32_t conversion = 0;
    int32_t ufnbr = 0;
    ScreenAttribute attribute;
};

// The input-state block of INPUT/LINPUT. Wire order:
//   0 CURROW CURCOL  8 NXTROW NXTCOL  16 flagB flagC flagA
//  19 mode CNT keyValue pendingKey inputFlags cursorField actionCode errorFlag NXTFLD CURFLD
//  59 cursorPosition cursorAttributeFlags CURPOS  71 attribute
struct InputState {
    int32_t mode = 0;  // 0 INPUT, non-zero SELECT
    int32_t CNT = 0;
    int32_t keyValue = -1;  // the key that ended the input, -1 none
    int32_t pendingKey = 0;
    int32_t inputFlags = 0;  // 1 cursor field given, 2 cursor attribute, 4 pending key first
    int32_t cursorField = 0;
    int32_t actionCode = 0;
    int32_t errorFlag = 0;
    int32_t NXTFLD = 0;
    int32_t CURFLD = 0;
    int32_t CURROW = 0;
    int32_t CURCOL = 0;
    int32_t NXTROW = 0;
    int32_t NXTCOL = 0;
    int32_t CURPOS = 0;
    int32_t cursorPosition = 0;
    int32_t cursorAttributeFlags = 0;  // added to the cursor field's attribute
    ScreenAttribute attribute;         // the cursor field's attribute
    uint8_t flagA = 0;
    uint8_t flagB = 0;  // a string overflow is tolerated
    uint8_t flagC = 0;  // an ending key may reach the program's key events
};

// The field-related configuration sent to the client. Wire order:
//   0 attributes[11]  176 values[21]  260 setA[16]  276 setC[10]  286 loginName[64] (set B)
// 350 switches 0,1,2,4..20,3,21..25,27..35,37,36,38,39,40 (switch 26 is not sent)
struct FieldsConfig {
    static constexpr int ATTRIBUTE_COUNT = 11;
    static constexpr int VALUE_COUNT = 21;
    static constexpr int SWITCH_COUNT = 41;
    ScreenAttribute attributes[ATTRIBUTE_COUNT];
    uint8_t setA[16] = {};
    uint8_t loginName[64] = {};  // set B: LOGIN_NAME, zero-padded
    uint8_t setC[10] = {};       // FIELDHELP border characters; the last is the shadow switch
    int32_t values[VALUE_COUNT] = {};
    uint8_t switches[SWITCH_COUNT] = {};
};

// Member indexes of the FieldsConfig arrays, and the values of its settings.
enum FieldsConfigAttribute {
    FCA_SCREEN_H = 0, FCA_SCREEN_B, FCA_SCREEN_U, FCA_SCREEN_I, FCA_SCREEN_S, FCA_SCREEN_R, FCA_SCREEN_N,
    FCA_SCREEN_C, FCA_FIELDHELP_TEXT, FCA_FIELDHELP_BORDER, FCA_DATAHILITE
};
enum FieldsConfigValue {
    FCV_3D_UNDERLINE = 0, FCV_3D_FIELDS = 1, FCV_ATTRIBUTE_PARSER_FLAG = 2, FCV_TYPEAHEAD_OFF = 3, FCV_OPTION_2 = 4, FCV_SCAN_MS = 6,
    FCV_USERLEVEL = 7, FCV_STATUSLINE_ROWCOL = 8, FCV_BREAK = 9, FCV_DECIMAL = 10, FCV_RD = 11,
    FCV_S36MODE = 12, FCV_WSID_CONFIGURED = 13, FCV_WSID = 14, FCV_OPTION_24 = 15,
    FCV_INSERT_MIN_LENGTH = 16, FCV_LINEDRAW = 17, FCV_CONSOLE = 18, FCV_CURSOR = 19, FCV_BASEYEAR = 20
};
enum FieldsConfigSwitch {
    FCS_OPTION_37 = 6, FCS_INSERT = 7, FCS_INSERT_PERSISTENCE = 8, FCS_OPTION_38 = 9, FCS_OPTION_39 = 10,
    FCS_OPTION_40 = 11, FCS_FORCE_VISIBILITY = 13, FCS_FIELDBREAK_SPACES = 16,
    FCS_FIELDBREAK_UNDERSCORE = 17, FCS_PICTURE_CACHE = 19, FCS_DATAHILITE = 20, FCS_WINDOWS_THEMES = 29,
    FCS_GRID_CURSOR_MOVE = 30, FCS_DATE = 38,
    // OPTION switches, the unattended mode and the copy of the log level.
    FCS_OPTION_36 = 0, FCS_OPTION_31 = 4, FCS_OPTION_32 = 5, FCS_OPTION_41 = 12, FCS_OPTION_43 = 14,
    FCS_OPTION_44 = 15, FCS_OPTION_45 = 18, FCS_OPTION_46 = 21, FCS_OPTION_48 = 22, FCS_OPTION_50 = 23,
    FCS_OPTION_52 = 24, FCS_OPTION_53 = 25, FCS_OPTION_55 = 26, FCS_OPTION_57 = 27, FCS_OPTION_59 = 28,
    FCS_OPTION_63 = 31, FCS_UNATTENDED = 32, FCS_LOG_LEVEL = 34, FCS_OPTION_68 = 36, FCS_OPTION_67 = 37,
    FCS_OPTION_71 = 39, FCS_OPTION_72 = 40
};
constexpr int FIELDHELP_BORDER_SHADOW = 9;  // set C: the last byte

// Values of the FieldsConfig settings.
constexpr int DECIMAL_MODE_ASSUMED = 0, DECIMAL_MODE_REQUIRED = 1;
constexpr int LINEDRAW_OFF = 0, LINEDRAW_RAISED = 1, LINEDRAW_SUNKEN = 2, LINEDRAW_THINSUNK = 3,
              LINEDRAW_THINRAISED = 4;
constexpr int INSERT_MODE_NOT_DEFINED = 1, INSERT_MODE_OFF = 2, INSERT_MODE_ON = 3, INSERT_MODE_MIN_LENGTH = 4;
constexpr int DATAHILITE_OFF = 0, DATAHILITE_ATTRIBUTE = 1, DATAHILITE_WIN_ON = 2, DATAHILITE_ON = 3;


// The status line: ten part attributes, the shown flag, then the ten part
// texts at fixed widths without terminators.
struct StatusLineRecord {
    static constexpr int PART_COUNT = 10;
    static constexpr int TEXT_LENGTH = 161;
    static const int PART_WIDTHS[PART_COUNT];
    ScreenAttribute attributes[PART_COUNT];
    int32_t shown = 0;
    char texts[TEXT_LENGTH] = {};
    // Offset of part n's text within texts.
    static int partOffset(int part);
};

void serializeFontFlags(int mode, SerializeCursor& cursor, FontFlags& fontFlags);
// Length 0 leaves the value unchanged (returns 0); 4 reads the wire form
// (returns 4); any other length is a damaged message (returns -1, unchanged).
int deserializeFontFlags(FontFlags& fontFlags, const uint8_t* data, int length);
void serializeScreenAttribute(int mode, SerializeCursor& cursor, ScreenAttribute& attribute);
void serializePosition(int mode, SerializeCursor& cursor, ScreenPosition& position);
void serializeCallRecord(int mode, SerializeCursor& cursor, CallRecord& record);
void serializeWindowChannel(int mode, SerializeCursor& cursor, WindowChannel& channel);
void serializeInputState(int mode, SerializeCursor& cursor, InputState& state);
void serializeFieldsConfig(int mode, SerializeCursor& cursor, FieldsConfig& config);
void serializeStatusLine(int mode, SerializeCursor& cursor, StatusLineRecord& record);
void serializeDirectoryEntry(int mode, SerializeCursor& cursor, DirectoryEntry& entry);

// Fixed records to buffers (measured, written, size-checked).
std::unique_ptr<SerializeBuffer> serializeRecord(const FontFlags& record);
std::unique_ptr<SerializeBuffer> serializeRecord(const ScreenAttribute& record);
std::unique_ptr<SerializeBuffer> serializeRecord(const ScreenPosition& record);
std::unique_ptr<SerializeBuffer> serializeRecord(const CallRecord& record);
std::unique_ptr<SerializeBuffer> serializeRecord(const WindowChannel& record);
std::unique_ptr<SerializeBuffer> serializeRecord(const InputState& record);
std::unique_ptr<SerializeBuffer> serializeRecord(const FieldsConfig& record);
std::unique_ptr<SerializeBuffer> serializeRecord(const StatusLineRecord& record);
std::unique_ptr<SerializeBuffer> serializeRecord(const DirectoryEntry& record);

// Received records: the block must hold exactly the record (directory
// entries: at most 560 bytes, both names terminated). 0 or DAMAGED_MESSAGE;
// a damaged block leaves the target untouched. Reading a WindowChannel
// overwrites exactly its members.
int deserializeRecord(const uint8_t* data, int32_t length, ScreenAttribute& record);
int deserializeRecord(const uint8_t* data, int32_t length, ScreenPosition& record);
int deserializeRecord(const uint8_t* data, int32_t length, CallRecord& record);
int deserializeRecord(const uint8_t* data, int32_t length, WindowChannel& record);
int deserializeRecord(const uint8_t* data, int32_t length, InputState& record);
int deserializeRecord(const uint8_t* data, int32_t length, FieldsConfig& record);
int deserializeRecord(const uint8_t* data, int32_t length, StatusLineRecord& record);
int deserializeRecord(const uint8_t* data, int32_t length, DirectoryEntry& record);
// FontFlags alone: length 0 leaves them unchanged; any length but 4 is damaged.
int deserializeFontFlags(const uint8_t* data, int32_t length, FontFlags& fontFlags);

// n doubles as 8-byte big-endian values; the reader needs exactly 8n bytes.
std::unique_ptr<SerializeBuffer> newDoubleArrayBuffer(const double* values, int32_t count);
int readDoubleArray(const uint8_t* data, int32_t length, double* values, int32_t count);

// ---- program values --------------------------------------------------------

// A program value as it crosses the link. Wire form:
//   flags (byte: bits 0-2 dimension count, 0x08 stored apart, 0x20 constant, 0x40 string)
//   maxLength (int32), one int32 size per dimension,
//   elements (product of the sizes; 1 for a scalar): double each, or int32
//   current length + bytes for strings.
struct ProgramValue {
    static constexpr uint8_t DIMENSION_MASK = 0x07;
    static constexpr uint8_t STORED_APART = 0x08;
    static constexpr uint8_t CONSTANT = 0x20;
    static constexpr uint8_t STRING = 0x40;

    uint8_t flags = 0;
    int32_t maxLength = 0;
    std::vector<int32_t> dimensions;
    std::vector<double> numbers;       // numeric elements
    std::vector<std::string> strings;  // string elements (each at most maxLength)

    int dimensionCount() const { return flags & DIMENSION_MASK; }
    bool isString() const { return (flags & STRING) != 0; }
    int64_t elementCount() const;
    // The memory size of one element: 8 for numbers, maxLength + 4 for strings.
    int64_t elementSize() const { return isString() ? int64_t(maxLength) + 4 : 8; }
};

// The walk; in read modes it also checks what a received value may claim
// (dimension sizes, element count against the bytes left, string lengths
// against maxLength). Free mode releases the elements.
void serializeEntry(int mode, SerializeCursor& cursor, ProgramValue& value);
std::unique_ptr<SerializeBuffer> serializeValue(const ProgramValue& value);
// Reads a received block into value. 0 or DAMAGED_MESSAGE (value reset).
int deserializeValue(const uint8_t* data, int32_t length, ProgramValue& value);

// ---- RPN operand arrays ----------------------------------------------------

// One operand of the interpreter's RPN stack: a program value, or an
// immediate code below 256 when value is null.
struct RpnOperand {
    int code = 0;
    ProgramValue* value = nullptr;
};

// The operands, bottom first: a value becomes its serialized block, an
// immediate code a 1-byte block.
std::unique_ptr<SerializeArray> serializeRpnArguments(const RpnOperand* operands, int count);
// Writes returned values back into every operand that is a value and not a
// constant: the element sizes must agree, a different element count
// redimensions the target first. 0 or DAMAGED_MESSAGE (targets written before
// the damaged element keep their new values).
int deserializeRpnArguments(const SerializeArray& array, RpnOperand* operands, int count);
