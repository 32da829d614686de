// Records of READ and WRITE: values through the internal item format and
// through FORM fields into a channel's record buffer and back, with the
// byte layouts checked where a file depends on them.
#include "record.h"

#include "channels.h"
#include "numtext.h"
#include "printio.h"
#include "run_harness.h"
#include "runfile.h"
#include "compiler.h"
#include "form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string hex(const uint8_t* p, int n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ' ';
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

class Record : public ::testing::Test {
protected:
    RunHarness h;
    ProgramControlBlock* p = nullptr;
    UFCB channel;
    DataFile file;

    void SetUp() override {
        p = h.program("MAIN", {"10 DIM L$*300, S$*3, T$(2)*5, N(3), U$*20, V$*20", "20 LET A=0", "30 LET B=0",
                               "40 LET C=0", "50 LET D=0"});
        RunHarness::prepare(p);
        t.curpcb = p;
        open(64, BYTE_ORDER_BIG);
    }
    void TearDown() override { std::free(channel.ufbuffer); }

    void open(int reclen, int order) {
        std::free(channel.ufbuffer);
        channel = UFCB{};
        channel.ufreclen = int16_t(reclen);
        file = DataFile{};
        file.byteOrder = order;
        ASSERT_EQ(allocateRecordBuffer(&channel), 0);
    }
    uint8_t* bytes() { return recordBytes(&channel); }
    std::string text(int from, int n) { return std::string(reinterpret_cast<char*>(bytes()) + from, size_t(n)); }

    static uintptr_t slot(const char* name) {
        DictionaryEntry* e = RunHarness::entry(name);
        EXPECT_NE(e, nullptr) << name;
        return reinterpret_cast<uintptr_t>(e);
    }
    static void setNum(const char* name, double x) { *numberPointer(RunHarness::entry(name)) = x; }
    static void setStr(const char* name, const std::string& s) {
        ASSERT_EQ(assignText(RunHarness::entry(name), s.data(), int(s.size())), 0);
    }
    int write(std::vector<uintptr_t> items, const FormCode* form = nullptr) {
        return encodeRecord(ST_WRITE, &channel, &file, form, items.data(), int(items.size()));
    }
    int read(std::vector<uintptr_t> items, const FormCode* form = nullptr) {
        return decodeRecord(&channel, &file, form, items.data(), int(items.size()));
    }
};

// ---- internal item format ---------------------------------------------------

TEST_F(Record, NumberOneInBothByteOrders) {
    struct Case {
        int order;
        const char* bytes;
    } cases[] = {
        {BYTE_ORDER_BIG, "00 01 08 3F F0 00 00 00 00 00 00"},
        {BYTE_ORDER_NATIVE, "01 00 08 00 00 00 00 00 00 F0 3F"},
    };
    for (const Case& c : cases) {
        open(16, c.order);
        setNum("A", 1);
        ASSERT_EQ(write({slot("A")}), 0);
        EXPECT_EQ(hex(bytes(), 11), c.bytes) << c.order;
        EXPECT_EQ(text(11, 5), "     ") << "the rest of a written record is blank";
        setNum("B", 0);
        ASSERT_EQ(read({slot("B")}), 0);
        EXPECT_EQ(RunHarness::num("B"), 1);
        EXPECT_EQ(channel.lastOperation, 1);
    }
}

TEST_F(Record, StringLengthForms) {
    struct Case {
        int length;
        const char* head;  // count word and length bytes
        int entryBytes;
    } cases[] = {
        {0, "00 01 00", 1},
        {254, "00 01 FE", 255},
        {255, "00 01 FF FF 00", 258},
        {300, "00 01 FF 2C 01", 303},
    };
    for (const Case& c : cases) {
        open(400, BYTE_ORDER_BIG);
        std::string value(size_t(c.length), 'x');
        for (int i = 0; i < c.length; ++i)
            value[size_t(i)] = char('a' + i % 26);
        setStr("L$", value);
        ASSERT_EQ(write({slot("L$")}), 0) << c.length;
        int headLength = c.length < 255 ? 3 : 5;
        EXPECT_EQ(hex(bytes(), headLength), c.head) << c.length;
        EXPECT_EQ(text(2 + c.entryBytes, 1), " ") << "nothing written past the entry";
        setStr("L$", "");
        ASSERT_EQ(read({slot("L$")}), 0);
        EXPECT_EQ(RunHarness::str("L$"), value);
    }
}

TEST_F(Record, ArraysAndScalarsRoundTrip) {
    for (int i = 0; i < 3; ++i)
        RunHarness::setElement("N", i, i + 0.25);
    auto* strings = static_cast<uint8_t*>(RunHarness::entry("T$")->dataPointer);
    int size = RunHarness::entry("T$")->maxLength + 4;
    for (int i = 0; i < 2; ++i) {
        int32_t n = 2;
        std::memcpy(strings + i * size, &n, 4);
        std::memcpy(strings + i * size + 4, i ? "yy" : "xx", 2);
    }
    setStr("U$", "mid");
    ASSERT_EQ(write({slot("N"), slot("U$"), slot("T$")}), 0);
    EXPECT_EQ(hex(bytes(), 2), "00 06") << "every element counts";
    for (int i = 0; i < 3; ++i)
        RunHarness::setElement("N", i, 0);
    std::memset(strings, 0, size_t(2 * size));
    setStr("U$", "");
    ioItemCount() = 0;
    ASSERT_EQ(read({slot("N"), slot("U$"), slot("T$")}), 0);
    EXPECT_EQ(RunHarness::element("N", 2), 2.25);
    EXPECT_EQ(RunHarness::str("U$"), "mid");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(strings + size + 4), 2), "yy");
    EXPECT_EQ(ioItemCount(), 6);
}

TEST_F(Record, InternalFormatErrors) {
    setNum("A", 1);
    setNum("B", 2);
    setNum("C", 3);
    ASSERT_EQ(write({slot("A"), slot("B"), slot("C")}), 0);
    EXPECT_EQ(read({slot("A"), slot("B"), slot("C"), slot("D")}), 714) << "three stored, four wanted";
    EXPECT_EQ(recordFailingElement(), numberPointer(RunHarness::entry("D")));
    EXPECT_EQ(read({slot("U$")}), 0) << "a number entry read as text takes its 8 bytes";
    bytes()[2] = 7;
    EXPECT_EQ(read({slot("A")}), 726) << "number entry whose length is not 8";

    setStr("U$", "ABCDE");
    ASSERT_EQ(write({slot("U$")}), 0);
    EXPECT_EQ(read({slot("S$")}), 58) << "five stored, room for three";
    p->onConditions[ON_SOFLOW].target = ON_TARGET_IGNORE;
    EXPECT_EQ(read({slot("S$"), slot("A")}), 714) << "cut, then the count is exhausted";
    EXPECT_EQ(RunHarness::str("S$"), "ABC");

    bytes()[0] = 0;
    bytes()[1] = 200;  // a count beyond the record
    bytes()[2] = 250;  // a length running past the record
    EXPECT_EQ(read({slot("L$")}), 714);

    open(12, BYTE_ORDER_BIG);
    EXPECT_EQ(write({slot("A"), slot("B")}), 720) << "the second number entry would end past the record";
    open(3, BYTE_ORDER_BIG);
    EXPECT_EQ(read({slot("A")}), 714) << "no room for a count word";
}

TEST_F(Record, BufferSmallerThanTheRecordLengthBoundsTheRecord) {
    setNum("A", 1);
    ASSERT_EQ(write({slot("A")}), 0);
    channel.ufreclen = 2000;  // a record length changed after the buffer was made
    EXPECT_EQ(write({slot("A"), slot("B"), slot("C"), slot("D"), slot("N"), slot("U$")}), 720)
        << "the 64 bytes the buffer holds are the record";
    EXPECT_EQ(read({slot("A")}), 0);
}

TEST_F(Record, NoRecordsFileReadsWithoutCountWord) {
    file.noRecords = 1;
    uint8_t* r = bytes();
    r[0] = 2;
    r[1] = 'h';
    r[2] = 'i';
    ASSERT_EQ(read({slot("U$")}), 0);
    EXPECT_EQ(RunHarness::str("U$"), "hi");
}

// ---- FORM fields ------------------------------------------------------------

struct FieldCase {
    const char* form;
    bool isString;
    std::string value;   // string value, or the number as text
    int order;
    std::string stored;  // expected record bytes from position 1 (hex when it starts with '#')
    std::string back;    // expected value read back (number as text)
};

std::vector<FieldCase> fieldCases() {
    return {
        {"FORM C 5", true, "AB", 2, "AB   ", "AB   "},
        {"FORM V 5", true, "AB", 2, "AB   ", "AB"},
        {"FORM CC 6", true, "AB", 2, "  AB  ", "  AB  "},
        {"FORM CR 5", true, "AB", 2, "   AB", "   AB"},
        {"FORM G 8", true, "T", 2, "T       ", "T"},
        {"FORM PIC(###)", true, "XYZ", 2, "XYZ", "XYZ"},
        {"FORM N 6.2", false, "3.14159", 2, "  3.14", "3.14"},
        {"FORM G 6.2", false, "-0.5", 2, "  -.50", "-0.5"},
        {"FORM NZ 4", false, "0", 2, "    ", "0"},
        {"FORM PD 3", false, "12345", 2, "#12 34 5F", "12345"},
        {"FORM PD 3", false, "-12345", 2, "#12 34 5D", "-12345"},
        {"FORM ZD 4.1", false, "-12.3", 2, "012L", "-12.3"},
        {"FORM B 2", false, "258", 1, "#01 02", "258"},
        {"FORM B 2", false, "258", 2, "#02 01", "258"},
        {"FORM BH 2", false, "258", 2, "#01 02", "258"},
        {"FORM BL 2", false, "258", 1, "#02 01", "258"},
        {"FORM D", false, "1", 1, "#3F F0 00 00 00 00 00 00", "1"},
        {"FORM D", false, "1", 2, "#00 00 00 00 00 00 F0 3F", "1"},
        {"FORM L", false, "1", 1, "#3F F0 00 00 00 00 00 00 00", "1"},
        {"FORM S", false, "1.5", 1, "#3F C0 00 00", "1.5"},
        {"FORM PIC(ZZZ,ZZZ.##)", false, "1234.5", 2, "  1,234.50", "1234.5"},
        {"FORM POS 3,C 2", true, "AB", 2, "  AB", "AB"},
        {"FORM X 2,N 2", false, "5", 2, "   5", "5"},
        {"FORM C 2,\"-\"", true, "AB", 2, "AB-", "AB"},
        {"FORM \"<\",C 2", true, "AB", 2, "<AB", "AB"},
    };
}

class RecordFields : public Record, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(RecordFields, FieldThroughTheRecordAndBack) {
    const FieldCase& c = GetParam();
    open(20, c.order);
    std::string storage;
    FormCode code;
    ASSERT_EQ(formCodeOfText(c.form, int(std::strlen(c.form)), storage, code), 0) << c.form;
    const char* name = c.isString ? "U$" : "A";
    if (c.isString)
        setStr(name, c.value);
    else
        setNum(name, std::stod(c.value));
    ASSERT_EQ(write({slot(name)}, &code), 0) << c.form;
    if (c.stored[0] == '#') {
        std::string want = c.stored.substr(1);
        EXPECT_EQ(hex(bytes(), int(want.size() + 1) / 3), want) << c.form;
    } else {
        EXPECT_EQ(text(0, int(c.stored.size())), c.stored) << c.form;
    }
    EXPECT_EQ(text(20 - 1, 1), " ") << "the record's end stays blank";
    if (c.isString)
        setStr(name, "");
    else
        setNum(name, 0);
    ASSERT_EQ(read({slot(name)}, &code), 0) << c.form;
    if (c.isString)
        EXPECT_EQ(RunHarness::str(name), c.back) << c.form;
    else
        EXPECT_NEAR(RunHarness::num(name), std::stod(c.back), 1e-9) << c.form;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordFields, ::testing::ValuesIn(fieldCases()));

TEST_F(Record, FormFieldErrors) {
    struct Case {
        const char* form;
        const char* name;
        int reclen;
        int writeError;
        int readError;
    } cases[] = {
        {"FORM V 5", "A", 20, 726, 726},     // text kinds take no numbers
        {"FORM N 5", "U$", 20, 726, 726},    // number kinds take no strings
        {"FORM DATE(m/d/y)", "U$", 20, 726, 726},
        {"FORM C 30", "U$", 20, 720, 714},   // beyond the record
        {"FORM POS 19,N 5", "A", 20, 720, 714},
    };
    for (const Case& c : cases) {
        open(c.reclen, BYTE_ORDER_NATIVE);
        std::string storage;
        FormCode code;
        ASSERT_EQ(formCodeOfText(c.form, int(std::strlen(c.form)), storage, code), 0) << c.form;
        EXPECT_EQ(write({slot(c.name)}, &code), c.writeError) << c.form;
        EXPECT_EQ(read({slot(c.name)}, &code), c.readError) << c.form;
    }
    // A field that is not a number.
    open(10, BYTE_ORDER_NATIVE);
    std::string storage;
    FormCode code;
    ASSERT_EQ(formCodeOfText("FORM N 3", 8, storage, code), 0);
    std::memcpy(bytes(), "1x2", 3);
    EXPECT_EQ(read({slot("A")}, &code), 726);
}

TEST_F(Record, TextFieldLongerThanTheVariable) {
    std::string storage;
    FormCode code;
    ASSERT_EQ(formCodeOfText("FORM C 5,C 5", 12, storage, code), 0);
    std::memcpy(bytes(), "ABCDEFGHIJ", 10);
    EXPECT_EQ(read({slot("S$"), slot("U$")}, &code), 58);
    p->onConditions[ON_SOFLOW].target = ON_TARGET_IGNORE;
    ASSERT_EQ(read({slot("S$"), slot("U$")}, &code), 0);
    EXPECT_EQ(RunHarness::str("S$"), "ABC");
    EXPECT_EQ(RunHarness::str("U$"), "FGHIJ") << "the cursor moves by the whole field";
}

TEST_F(Record, FormShorterThanTheValuesWrapsAround) {
    std::string storage;
    FormCode code;
    ASSERT_EQ(formCodeOfText("FORM N 2", 8, storage, code), 0);
    setNum("A", 1);
    setNum("B", 2);
    setNum("C", 3);
    ASSERT_EQ(write({slot("A"), slot("B"), slot("C")}, &code), 0);
    EXPECT_EQ(text(0, 6), " 1 2 3");
}

TEST_F(Record, RewriteKeepsTheRecordAroundTheFields) {
    std::memcpy(bytes(), "0123456789", 10);
    std::string storage;
    FormCode code;
    ASSERT_EQ(formCodeOfText("FORM POS 4,C 2", 14, storage, code), 0);
    setStr("U$", "ab");
    std::vector<uintptr_t> items{slot("U$")};
    ASSERT_EQ(encodeRecord(ST_REWRITE, &channel, &file, &code, items.data(), 1), 0);
    EXPECT_EQ(text(0, 10), "012ab56789");
}

TEST_F(Record, TranslationTableHalves) {
    std::vector<uint8_t> table(512);
    for (int i = 0; i < 256; ++i) {
        table[size_t(i)] = uint8_t(i);
        table[size_t(256 + i)] = uint8_t(i);
    }
    table['a'] = 'R';        // file to program
    table[256 + 'A'] = 'w';  // program to file
    channel.translateTable = table.data();
    channel.translateSize = 512;
    setStr("U$", "Aa");
    ASSERT_EQ(write({slot("U$")}), 0);
    EXPECT_EQ(text(3, 2), "wa");
    ASSERT_EQ(read({slot("U$")}), 0);
    EXPECT_EQ(RunHarness::str("U$"), "wR");
    channel.translateTable = nullptr;
}

// A FORM line of text fields walks from its plan, and its items of scalar
// strings go to and from their fields without the walk: every outcome
// (error, record bytes, values, items counted, failing element) is the
// one the walk of the same code without its plan gives, for text fields
// with the items the shortcut takes and with items it leaves to the walk
// (numbers, arrays, more items than fields), a translation table and an
// ignored SOFLOW included. A WRITE blanks the record first; a REWRITE
// writes over the record as read, so its short texts blank the rest of
// their fields themselves.
class PlannedTextFields : public Record {
protected:
    void SetUp() override {
        p = h.program("MAIN", {"10 DIM L$*300, S$*3, T$(2)*5, N(3), U$*20, V$*20", "20 LET A=0",
                               "100 FORM C 5,V 5", "110 FORM C 2", "120 FORM V 6,C 4", "130 FORM C 30"});
        RunHarness::prepare(p);
        t.curpcb = p;
        open(20, BYTE_ORDER_NATIVE);
    }
    struct Outcome {
        int rc;
        std::string bytes;
        std::vector<std::string> values;
        int32_t counted;
        void* failing;
        bool operator==(const Outcome&) const = default;
    };
    static std::string valueOf(const char* name) {
        DictionaryEntry* e = RunHarness::entry(name);
        if (!e->isString())
            return std::to_string(RunHarness::num(name));
        if (e->dimensionCount() == 0)
            return RunHarness::str(name);
        void* data;
        int size, elements;
        getEntryStorage(e, data, size, elements);
        std::string all;
        for (int i = 0; i < elements; ++i) {
            const auto* element = static_cast<const uint8_t*>(data) + size_t(i) * size_t(size);
            int32_t n;
            std::memcpy(&n, element, 4);
            all.append(reinterpret_cast<const char*>(element) + 4, size_t(std::clamp(n, 0, e->maxLength))) += '|';
        }
        return all;
    }
};

TEST_F(PlannedTextFields, GiveWhatTheWalkOfTheCodeGives) {
    struct Case {
        int line;
        std::vector<const char*> names;
        std::vector<std::string> values;  // set before the write
        const char* record;               // in the record before the read
        bool ignoreSoflow = false;
        bool translated = false;
        bool rewrite = false;             // REWRITE over the record instead of WRITE
    } cases[] = {
        {100, {"U$", "V$"}, {"AB", "CD "}, "ABCDEFGHIJKLMNOPQRST"},
        {120, {"U$", "V$"}, {"xy", "WXYZ"}, "AB    WXYZ          "},
        {110, {"U$"}, {"ABC"}, "ABCDEFGHIJKLMNOPQRST"},                   // longer than the field: 58
        {110, {"U$"}, {"ABC"}, "ABCDEFGHIJKLMNOPQRST", true},             // cut
        {100, {"S$", "U$"}, {"abc", "de"}, "ABCDEFGHIJKLMNOPQRST"},       // the field longer than S$: 58
        {100, {"S$", "U$"}, {"abc", "de"}, "ABCDEFGHIJKLMNOPQRST", true},
        {100, {"A", "U$"}, {"", "de"}, "ABCDEFGHIJKLMNOPQRST"},           // a number: 726
        {100, {"T$"}, {}, "ABCDEFGHIJKLMNOPQRST"},                        // an array
        {110, {"U$", "V$"}, {"AB", "CD"}, "ABCDEFGHIJKLMNOPQRST"},        // the FORM begins again
        {130, {"U$"}, {"AB"}, "ABCDEFGHIJKLMNOPQRST"},                    // beyond the record: 720, 714
        {100, {"U$", "V$"}, {"Aa", "aA"}, "aAbBcCdDeEaAbBcCdDeE", false, true},
        {100, {"U$", "V$"}, {"AB", "C"}, "ABCDEFGHIJKLMNOPQRST", false, false, true},
        {110, {"U$"}, {"ABC"}, "ABCDEFGHIJKLMNOPQRST", true, false, true},  // cut over the record
        {100, {"U$", "V$"}, {"a", "A"}, "aAbBcCdDeEaAbBcCdDeE", false, true, true},
        {130, {"U$"}, {"AB"}, "ABCDEFGHIJKLMNOPQRST", false, false, true},
    };
    std::vector<uint8_t> table(512);
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = table[size_t(256 + i)] = uint8_t(i);
    table['a'] = 'R';
    table[256 + 'A'] = 'w';
    for (const Case& c : cases) {
        int index = findProgramLine(c.line, p, nullptr);
        ASSERT_GE(index, 0) << c.line;
        FormCode planned;
        ASSERT_EQ(formCodeOfLine(index, planned), 0) << c.line;
        ASSERT_NE(planned.plan, nullptr) << c.line;
        FormCode walked{planned.data, planned.length};
        p->onConditions[ON_SOFLOW].target = c.ignoreSoflow ? ON_TARGET_IGNORE : 0;
        channel.translateTable = c.translated ? table.data() : nullptr;
        channel.translateSize = c.translated ? 512 : 0;
        std::vector<uintptr_t> items;
        for (const char* name : c.names)
            items.push_back(slot(name));
        Outcome outcomes[2][2];  // [planned, walked][write, read]
        // The elements of T$ as each way begins.
        DictionaryEntry* array = RunHarness::entry("T$");
        void* data;
        int size, elements;
        getEntryStorage(array, data, size, elements);
        std::vector<uint8_t> arrayBefore(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size_t(size) * size_t(elements));
        for (int way = 0; way < 2; ++way) {
            const FormCode* code = way == 0 ? &planned : &walked;
            std::memcpy(data, arrayBefore.data(), arrayBefore.size());
            for (size_t i = 0; i < c.values.size(); ++i)
                if (RunHarness::entry(c.names[i])->isString())
                    setStr(c.names[i], c.values[i]);
            ioItemCount() = 0;
            Outcome& w = outcomes[way][0];
            if (c.rewrite) {
                std::memcpy(bytes(), c.record, 20);
                w.rc = encodeRecord(ST_REWRITE, &channel, &file, code, items.data(), int(items.size()));
            } else {
                w.rc = write(items, code);
            }
            w.bytes = text(0, 20);
            w.counted = ioItemCount();
            w.failing = recordFailingElement();
            std::memcpy(bytes(), c.record, 20);
            for (const char* name : c.names)
                if (RunHarness::entry(name)->isString() && RunHarness::entry(name)->dimensionCount() == 0)
                    setStr(name, "");
            ioItemCount() = 0;
            Outcome& r = outcomes[way][1];
            r.rc = read(items, code);
            for (const char* name : c.names)
                r.values.push_back(valueOf(name));
            r.counted = ioItemCount();
            r.failing = recordFailingElement();
        }
        EXPECT_TRUE(outcomes[0][0] == outcomes[1][0]) << "write, FORM line " << c.line << " " << c.names[0] << " rc "
                                                     << outcomes[0][0].rc << "/" << outcomes[1][0].rc << " ["
                                                     << outcomes[0][0].bytes << "]/[" << outcomes[1][0].bytes << "]";
        EXPECT_TRUE(outcomes[0][1] == outcomes[1][1]) << "read, FORM line " << c.line << " " << c.names[0] << " rc "
                                                     << outcomes[0][1].rc << "/" << outcomes[1][1].rc;
    }
    p->onConditions[ON_SOFLOW].target = 0;
    channel.translateTable = nullptr;
    channel.translateSize = 0;
    // What the shortcut gives, as the walk gives it.
    setStr("U$", "AB");
    setStr("V$", "CD ");
    FormCode code;
    ASSERT_EQ(formCodeOfLine(findProgramLine(100, p, nullptr), code), 0);
    ASSERT_EQ(write({slot("U$"), slot("V$")}, &code), 0);
    EXPECT_EQ(text(0, 10), "AB   CD   ");
    std::memcpy(bytes(), "AB    WXYZ  ", 12);
    ASSERT_EQ(read({slot("U$"), slot("V$")}, &code), 0);
    EXPECT_EQ(RunHarness::str("U$"), "AB   ");
    EXPECT_EQ(RunHarness::str("V$"), " WXYZ");
    std::memcpy(bytes(), "ABCDEFGHIJKLMNOPQRST", 20);
    setStr("V$", "X");
    uintptr_t rewritten[] = {slot("U$"), slot("V$")};
    ASSERT_EQ(encodeRecord(ST_REWRITE, &channel, &file, &code, rewritten, 2), 0);
    EXPECT_EQ(text(0, 20), "AB   X    KLMNOPQRST") << "a REWRITE keeps the bytes after its fields";
}

}  // namespace
