// Serialization of the client-link records.
#include "serialize.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
Bytes bytesOf(const SerializeBuffer& b) { return Bytes(b.m_data, b.m_data + b.m_length); }

ScreenAttribute sampleAttribute() { return {0x00080001, 0x00FF0000, 0x000000FF, {3, 0x0402}}; }
const Bytes SAMPLE_ATTRIBUTE_BYTES = {0, 8, 0, 1, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 3, 4, 2};

TEST(Serialize, FixedRecordSizes) {
    EXPECT_EQ(serializeRecord(WindowChannel{})->m_length, 63);
    EXPECT_EQ(serializeRecord(InputState{})->m_length, 87);
    EXPECT_EQ(serializeRecord(FieldsConfig{})->m_length, 390);
    EXPECT_EQ(serializeRecord(StatusLineRecord{})->m_length, 325);
    EXPECT_EQ(serializeRecord(ScreenAttribute{})->m_length, 16);
    EXPECT_EQ(serializeRecord(ScreenPosition{})->m_length, 8);
    EXPECT_EQ(serializeRecord(CallRecord{})->m_length, 16);
    EXPECT_EQ(serializeRecord(FontFlags{})->m_length, SERIALIZE_FONT_FLAGS_LENGTH);
}

TEST(Serialize, ScreenAttributeAndPositionBytes) {
    EXPECT_EQ(bytesOf(*serializeRecord(sampleAttribute())), SAMPLE_ATTRIBUTE_BYTES);
    // Floats are IEEE-754 big-endian.
    EXPECT_EQ(bytesOf(*serializeRecord(ScreenPosition{-1, 2.5f})), (Bytes{0xBF, 0x80, 0, 0, 0x40, 0x20, 0, 0}));
}

TEST(Serialize, WindowChannelMatchesHandComputedBytesAndRoundTrips) {
    WindowChannel w;
    w.startRow = 1;
    w.startColumn = 2;
    w.topRow = 0.5f;
    w.leftColumn = -1;
    w.height = 24;
    w.width = 80;
    w.frameFlags = 1, w.titleStyle = 2, w.outsideLibrary = 3, w.lastControl = 4, w.state = 5;
    w.ufreclen = 0x0102;
    w.nextPrintPosition = 0x01020304;
    w.cursorPosition = 10 * 256 + 11;
    w.conversion = -1;
    w.ufnbr = 7;
    w.attribute = sampleAttribute();
    Bytes expected = {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x3F, 0, 0, 0, 0xBF, 0x80, 0, 0, 0x41, 0xC0, 0, 0,
                      0x42, 0xA0, 0, 0, 1, 2, 3, 4, 5, 1, 2, 1, 2, 3, 4, 0, 0, 10, 11, 0xFF, 0xFF, 0xFF, 0xFF,
                      0, 0, 0, 7};
    expected.insert(expected.end(), SAMPLE_ATTRIBUTE_BYTES.begin(), SAMPLE_ATTRIBUTE_BYTES.end());
    auto buffer = serializeRecord(w);
    ASSERT_EQ(bytesOf(*buffer), expected);
    WindowChannel back{};
    ASSERT_EQ(deserializeRecord(buffer->m_data, buffer->m_length, back), 0);
    EXPECT_EQ(bytesOf(*serializeRecord(back)), expected);
}

TEST(Serialize, FixedRecordReadersRefuseWrongLengthsAndKeepTheTarget) {
    auto buffer = serializeRecord(WindowChannel{});
    WindowChannel target;
    target.ufnbr = 42;
    for (int32_t length : {0, 62, 64}) {
        Bytes bytes(size_t(std::max(length, 1)), 0);
        EXPECT_EQ(deserializeRecord(bytes.data(), length, target), DAMAGED_MESSAGE) << length;
        EXPECT_EQ(target.ufnbr, 42);
    }
    EXPECT_EQ(deserializeRecord(nullptr, 63, target), DAMAGED_MESSAGE);
    InputState state;
    EXPECT_EQ(deserializeRecord(buffer->m_data, buffer->m_length, state), DAMAGED_MESSAGE);
}

TEST(Serialize, InputStateWireOrder) {
    InputState s;
    s.CURROW = 1, s.CURCOL = 2, s.NXTROW = 3, s.NXTCOL = 4;
    s.flagA = 0xA, s.flagB = 0xB, s.flagC = 0xC;
    s.mode = 10, s.CNT = 11, s.keyValue = 12, s.NXTFLD = 18, s.CURFLD = 19;
    s.cursorPosition = 20, s.cursorAttributeFlags = 21, s.CURPOS = 22;
    s.attribute = sampleAttribute();
    auto b = serializeRecord(s);
    auto int32At = [&](int offset) { return int32_t(readBigEndian32(b->m_data + offset)); };
    EXPECT_EQ(int32At(0), 1);
    EXPECT_EQ(int32At(12), 4);
    EXPECT_EQ((Bytes{b->m_data[16], b->m_data[17], b->m_data[18]}), (Bytes{0xB, 0xC, 0xA}));
    EXPECT_EQ(int32At(19), 10);
    EXPECT_EQ(int32At(19 + 4 * 2), 12);
    EXPECT_EQ(int32At(19 + 4 * 9), 19);
    EXPECT_EQ(int32At(59), 20);
    EXPECT_EQ(int32At(63), 21);
    EXPECT_EQ(int32At(67), 22);
    EXPECT_EQ(Bytes(b->m_data + 71, b->m_data + 87), SAMPLE_ATTRIBUTE_BYTES);
    InputState back;
    ASSERT_EQ(deserializeRecord(b->m_data, b->m_length, back), 0);
    EXPECT_EQ(bytesOf(*serializeRecord(back)), bytesOf(*b));
}

TEST(Serialize, FieldsConfigLayoutAndSwitchOrder) {
    FieldsConfig c;
    c.attributes[10] = sampleAttribute();
    for (int i = 0; i < FieldsConfig::VALUE_COUNT; ++i) c.values[i] = 100 + i;
    c.setA[0] = 'A';
    c.setC[9] = 'C';
    std::memcpy(c.loginName, "alice", 5);
    for (int i = 0; i < FieldsConfig::SWITCH_COUNT; ++i) c.switches[i] = uint8_t(i + 1);
    auto b = serializeRecord(c);
    ASSERT_EQ(b->m_length, 390);
    EXPECT_EQ(Bytes(b->m_data + 160, b->m_data + 176), SAMPLE_ATTRIBUTE_BYTES);
    EXPECT_EQ(readBigEndian32(b->m_data + 176), 100u);
    EXPECT_EQ(readBigEndian32(b->m_data + 256), 120u);
    EXPECT_EQ(b->m_data[260], 'A');
    EXPECT_EQ(b->m_data[285], 'C');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->m_data + 286), 6), std::string("alice\0", 6));
    Bytes switches(b->m_data + 350, b->m_data + 390);
    Bytes expected;
    for (int n : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 3, 21, 22, 23, 24, 25,
                  27, 28, 29, 30, 31, 32, 33, 34, 35, 37, 36, 38, 39, 40})
        expected.push_back(uint8_t(n + 1));
    EXPECT_EQ(switches, expected);
    FieldsConfig back;
    back.switches[26] = 99;  // switch 26 does not travel and keeps its value
    ASSERT_EQ(deserializeRecord(b->m_data, b->m_length, back), 0);
    EXPECT_EQ(back.switches[26], 99);
    EXPECT_EQ(back.switches[3], 4);
    EXPECT_EQ(back.switches[37], 38);
    EXPECT_EQ(back.attributes[10], sampleAttribute());
    EXPECT_EQ(std::memcmp(back.loginName, c.loginName, 64), 0);
}

TEST(Serialize, StatusLineTextsAtFixedWidths) {
    StatusLineRecord r;
    r.shown = 1;
    std::memcpy(r.texts + StatusLineRecord::partOffset(9), "LAST", 4);
    EXPECT_EQ(StatusLineRecord::partOffset(1), 8);
    EXPECT_EQ(StatusLineRecord::partOffset(9), 80);
    auto b = serializeRecord(r);
    EXPECT_EQ(readBigEndian32(b->m_data + 160), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->m_data + 164 + 80), 4), "LAST");
}

TEST(Serialize, FontFlagsAloneAcceptZeroOrFourBytes) {
    FontFlags f{7, 9};
    const uint8_t four[] = {0, 1, 0x04, 0x02};
    EXPECT_EQ(deserializeFontFlags(four, 0, f), 0);
    EXPECT_EQ(f, (FontFlags{7, 9}));
    EXPECT_EQ(deserializeFontFlags(four, 4, f), 0);
    EXPECT_EQ(f, (FontFlags{1, 0x0402}));
    EXPECT_EQ(deserializeFontFlags(four, 3, f), DAMAGED_MESSAGE);
    EXPECT_EQ(f, (FontFlags{1, 0x0402}));
}

ProgramValue number(std::vector<int32_t> dims, std::vector<double> values) {
    ProgramValue v;
    v.flags = uint8_t(dims.size());
    v.maxLength = 0;
    v.dimensions = std::move(dims);
    v.numbers = std::move(values);
    return v;
}

ProgramValue text(std::vector<int32_t> dims, std::vector<std::string> values, int32_t maxLength) {
    ProgramValue v;
    v.flags = uint8_t(ProgramValue::STRING | dims.size());
    v.maxLength = maxLength;
    v.dimensions = std::move(dims);
    v.strings = std::move(values);
    return v;
}

TEST(Serialize, ProgramValueSizesAndRoundTrips) {
    struct Case {
        ProgramValue value;
        int32_t size;
    } cases[] = {
        {number({}, {1.0}), 1 + 4 + 8},
        {text({}, {"abc"}, 18), 1 + 4 + 4 + 3},
        {number({3, 4}, std::vector<double>(12, 2.5)), 1 + 4 + 8 + 12 * 8},
        {number({0}, {}), 1 + 4 + 4},
        {text({2}, {"", "xy"}, 5), 1 + 4 + 4 + 4 + 4 + 2},
    };
    for (const Case& c : cases) {
        auto b = serializeValue(c.value);
        ASSERT_EQ(b->m_length, c.size);
        ProgramValue back;
        ASSERT_EQ(deserializeValue(b->m_data, b->m_length, back), 0);
        EXPECT_EQ(back.flags, c.value.flags);
        EXPECT_EQ(back.dimensions, c.value.dimensions);
        EXPECT_EQ(back.numbers, c.value.numbers);
        EXPECT_EQ(back.strings, c.value.strings);
    }
    // 1.0 as a big-endian double.
    auto one = serializeValue(number({}, {1.0}));
    EXPECT_EQ(Bytes(one->m_data + 5, one->m_data + 13), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
}

TEST(Serialize, DamagedProgramValuesAreRefused) {
    std::vector<Bytes> cases = {
        {0x00, 0, 0, 0, 0, 0x3F, 0xF0},                    // truncated double
        {0x40, 0, 0, 0, 2, 0, 0, 0, 3, 'a', 'b', 'c'},     // string longer than its maximum
        {0x40, 0, 0, 0, 9, 0xFF, 0xFF, 0xFF, 0xFF},        // negative string length
        {0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},        // negative dimension
        {0x02, 0, 0, 0, 0, 0x7F, 0, 0, 0, 0x7F, 0, 0, 0},  // huge element count, no bytes
        {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},  // negative maximum length
        {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE},  // trailing byte
    };
    for (const Bytes& c : cases) {
        ProgramValue v = number({}, {5});
        EXPECT_EQ(deserializeValue(c.data(), int32_t(c.size()), v), DAMAGED_MESSAGE);
        EXPECT_TRUE(v.numbers.empty() && v.strings.empty());
    }
}

TEST(Serialize, ArraysAndBlocks) {
    SerializeArray empty;
    EXPECT_EQ(bytesOf(*serializeToBuffer(empty)), (Bytes{0, 0, 0, 0}));
    auto block = newSerializeBufferFromText("hey", 3);
    EXPECT_EQ(bytesOf(*block), (Bytes{0, 0, 0, 3, 'h', 'e', 'y'}));
    EXPECT_EQ(readBlockAsText(*block), "hey");

    SerializeArray array;
    array.resize(2);
    array.setBuffer(0, std::make_unique<SerializeBuffer>("ab", 2));
    array.setBuffer(1, std::make_unique<SerializeBuffer>("c", 1));
    auto wire = serializeToBuffer(array);
    EXPECT_EQ(bytesOf(*wire), (Bytes{0, 0, 0, 2, 0, 0, 0, 2, 'a', 'b', 0, 0, 0, 1, 'c'}));
    SerializeArray back;
    ASSERT_EQ(back.readInPlace(wire->m_data, wire->m_length), 0);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.element(1).m_data, wire->m_data + 14);  // in place: no copy
    EXPECT_EQ(back.readInPlace(wire->m_data, wire->m_length - 1), DAMAGED_MESSAGE);
    const uint8_t lying[] = {0x7F, 0, 0, 0};
    EXPECT_EQ(back.readInPlace(lying, 4), DAMAGED_MESSAGE);
    EXPECT_EQ(back.count(), 0);
}

TEST(Serialize, OperandArraysWriteBackIntoProgramValues) {
    ProgramValue target = number({3}, {1, 2, 3});
    ProgramValue constant = number({}, {9});
    constant.flags |= ProgramValue::CONSTANT;
    RpnOperand operands[3] = {{3, nullptr}, {0, &target}, {0, &constant}};
    auto sent = serializeRpnArguments(operands, 3);
    auto wire = serializeToBuffer(*sent);
    SerializeArray received;
    ASSERT_EQ(received.readInPlace(wire->m_data, wire->m_length), 0);
    EXPECT_EQ(received.element(0).m_length, 1);
    EXPECT_EQ(received.element(0).m_data[0], 3);

    // The client returns a 5-element array and a new constant value.
    ProgramValue grown = number({5}, {5, 6, 7, 8, 9});
    ProgramValue otherConstant = number({}, {1});
    RpnOperand reply[3] = {{3, nullptr}, {0, &grown}, {0, &otherConstant}};
    auto replyWire = serializeToBuffer(*serializeRpnArguments(reply, 3));
    SerializeArray replyArray;
    ASSERT_EQ(replyArray.readInPlace(replyWire->m_data, replyWire->m_length), 0);
    ASSERT_EQ(deserializeRpnArguments(replyArray, operands, 3), 0);
    EXPECT_EQ(target.dimensions, (std::vector<int32_t>{5}));
    EXPECT_EQ(target.numbers, (std::vector<double>{5, 6, 7, 8, 9}));
    EXPECT_EQ(constant.numbers, (std::vector<double>{9}));

    // A string of another maximum length cannot land in the target's elements.
    ProgramValue name = text({}, {"ab"}, 4);
    ProgramValue longer = text({}, {"abcdef"}, 30);
    RpnOperand nameOperand[1] = {{0, &name}};
    RpnOperand longerOperand[1] = {{0, &longer}};
    auto mismatch = serializeToBuffer(*serializeRpnArguments(longerOperand, 1));
    SerializeArray mismatchArray;
    ASSERT_EQ(mismatchArray.readInPlace(mismatch->m_data, mismatch->m_length), 0);
    EXPECT_EQ(deserializeRpnArguments(mismatchArray, nameOperand, 1), DAMAGED_MESSAGE);
    EXPECT_EQ(name.strings, (std::vector<std::string>{"ab"}));
    // Fewer elements than operands.
    EXPECT_EQ(deserializeRpnArguments(mismatchArray, operands, 3), DAMAGED_MESSAGE);
}

TEST(Serialize, DirectoryEntryAndDoubleArrays) {
    DirectoryEntry e{};
    e.sizeHigh = 1;
    e.minute = 59;
    e.flags = 77;
    std::strcpy(e.name, "report.txt");
    std::strcpy(e.shortName, "REPORT.TXT");
    auto b = serializeRecord(e);
    EXPECT_EQ(b->m_length, 8 + 10 + 8 + 11 + 11);
    DirectoryEntry back{};
    ASSERT_EQ(deserializeRecord(b->m_data, b->m_length, back), 0);
    EXPECT_STREQ(back.name, "report.txt");
    EXPECT_EQ(back.size(), 0x100000000ULL);
    EXPECT_EQ(back.minute, 59);
    EXPECT_EQ(back.flags, 77);
    b->m_data[b->m_length - 1] = 'X';  // short name without its terminator
    EXPECT_EQ(deserializeRecord(b->m_data, b->m_length, back), DAMAGED_MESSAGE);

    const double values[2] = {1.5, -2};
    auto d = newDoubleArrayBuffer(values, 2);
    double out[2] = {};
    ASSERT_EQ(readDoubleArray(d->m_data, d->m_length, out, 2), 0);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(readDoubleArray(d->m_data, d->m_length, out, 3), DAMAGED_MESSAGE);
}

TEST(SerializeDeathTest, WrittenAndSpecifiedSizesMustAgree) {
    EXPECT_DEATH(checkSerializedLength(63, 62), "lengths don't match spec is 63, measured is 62");
}

}  // namespace
