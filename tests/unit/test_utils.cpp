#include "common.h"
#include "utils.h"
#include "dates.h"
#include "serialize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

class SessionNames : public ::testing::Test {
  protected:
    void TearDown() override {
        setSessionWsid(0, 0);
        setSessionLoginName("");
        setWorkFilesPerLogin(false);
    }
};

// The key remapping table as "key:code,code;key:code;" text.
std::string remapText() {
    KeyRemapTable table = getKeyRemapTable();
    std::string text;
    char item[16];
    for (int i = 0; i < table.count; ++i) {
        std::snprintf(item, sizeof item, "%X:", table.entries[i].keyCode);
        text += item;
        for (int c = table.entries[i].firstCode; c < table.entries[i + 1].firstCode; ++c) {
            std::snprintf(item, sizeof item, "%s%X", c == table.entries[i].firstCode ? "" : ",",
                          table.codes[c]);
            text += item;
        }
        text += ";";
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Session identity and work-file names

TEST_F(SessionNames, WsidSessionText) {
    struct Case {
        int wsid;
        int session;
        const char* text;
        int length;
    } cases[] = {{7, 1, "071", 3}, {123, 1, "1231", 4}, {99, 0, "990", 3}, {100, 9, "1009", 4}};
    for (const Case& c : cases) {
        setSessionWsid(c.wsid, c.session);
        char text[8];
        EXPECT_EQ(formatWsidSession(text, sizeof text), c.length);
        EXPECT_STREQ(text, c.text);
    }
    char tiny[3];
    setSessionWsid(7, 1);
    EXPECT_EQ(formatWsidSession(tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "");
}

TEST_F(SessionNames, WorkFileNamesKeepTheLoginNameInsideTheFolder) {
    setSessionWsid(7, 1);
    char name[128];
    EXPECT_EQ(makeWorkFileName(".wrk", name, sizeof name, "/tmp/work/", 3), 20);
    EXPECT_STREQ(name, "/tmp/work/w071.3.wrk");

    setWorkFilesPerLogin(true);
    setSessionLoginName("a b/../c\\d\x01");
    char id[64];
    formatWorkFileId(id, sizeof id);
    EXPECT_STREQ(id, "071.a_b_.._c_d_");
    makeWorkFileName(".wrk", name, sizeof name, "/tmp/work/", 1);
    EXPECT_STREQ(name, "/tmp/work/w071.a_b_.._c_d_.1.wrk");

    setLmError(0);
    EXPECT_EQ(makeWorkFileName(".wrk", name, 10, "/tmp/work/", 1), 0);
    EXPECT_EQ(getLastErrorSlot(), LM_ERROR_FLAG | 4129u);
}

// ---------------------------------------------------------------------------
// Key remapping and hot keys

TEST(KeyRemap, KeyCodesOfTwoOrFourDigits) {
    struct Case {
        const char* text;
        int digits;
        int code;
    } cases[] = {
        {"0041", 4, 0x41}, {"1B", 2, 0x1B}, {"1B00", 4, 0x1B00}, {"4142", 2, 0x41},
        {"1b", 0, 0},      {"G1", 0, 0},    {"00", 0, 0},        {"", 0, 0},
    };
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(parseKeyCode(c.text, &code), c.digits) << c.text;
        if (c.digits) {
            EXPECT_EQ(code, c.code) << c.text;
        }
    }
}

TEST(KeyRemap, StatementsBuildTheTable) {
    struct Step {
        const char* statement;
        int result;
        const char* table;
    } steps[] = {
        {"CLEAR", 0, ""},
        {"0041 00420043", 0, "41:42,43;"},
        {"1B,0D", 0, "41:42,43;1B:D;"},
        {"0041 , 0044", 0, "1B:D;41:44;"},
        {"1B CLEAR", 0, "41:44;"},
        {"1B clear", 0, "41:44;"},  // not remapped: nothing changes
        {"", -1, "41:44;"},
        {"0041", -1, "41:44;"},
        {"0041 00ZZ", -1, "41:44;"},
        {"0041 0042 0043", -1, "41:44;"},
        {"ZZ 0042", -1, "41:44;"},
        {"41 CLEAR", 0, ""},
        {"0041 4243", 0, "41:42,43;"},
        {"  clear  ", 0, ""},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(setKeyRemap(step.statement), step.result) << step.statement;
        EXPECT_EQ(remapText(), step.table) << step.statement;
    }
}

TEST(KeyRemap, AtMostTwoHundredCodes) {
    std::string codes;
    for (int i = 0; i < KEY_REMAP_MAX_CODES; ++i) codes += "41";
    EXPECT_EQ(setKeyRemap(("1B " + codes).c_str()), 0);
    KeyRemapTable table = getKeyRemapTable();
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.entries[1].firstCode, KEY_REMAP_MAX_CODES);
    EXPECT_EQ(setKeyRemap(("1C " + codes + "41").c_str()), -1);
    EXPECT_EQ(getKeyRemapTable().count, 1);
    EXPECT_EQ(setKeyRemap("CLEAR"), 0);
}

TEST(HotKey, ValuesAndCharactersUsed) {
    struct Case {
        const char* text;
        int length;
        int result;
        int value;
        int used;
    } cases[] = {
        {"X1B", 3, 0, 0x1B, 3},
        {"x1B2C", 5, 0, 0x1B2C, 5},
        {"X1B,2", 5, 0, 0x1B, 3},
        {"F5", 2, 0, 0x500, 2},
        {"f512,", 5, 0, 512 << 8, 4},
        {"0", 1, 0, 10000 << 8, 1},
        {"600", 3, 853, 0, 0},
        {"-1", 2, 0, -1, 2},
        {"F-1", 3, 0, -1, 3},
        {"1000", 4, 0, 1000 << 8, 4},
        {"10000", 5, 0, 10000 << 8, 5},
        {"10001", 5, 853, 0, 0},
        {"X", 1, 853, 0, 0},
        {"F", 1, 853, 0, 0},
        {"", 0, 853, 0, 0},
        {"X1b", 3, 853, 0, 0},
        {"F5", 1, 853, 0, 0},
        {"F0000000005", 11, 0, 10000 << 8, 9},
    };
    for (const Case& c : cases) {
        int used = -7, value = -7;
        EXPECT_EQ(parseHotKey(c.length, &used, &value, c.text), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(used, c.used) << c.text;
        }
    }
}

// ---------------------------------------------------------------------------
// FontFlags

TEST(FontFlagsWire, FourBytesBigEndian) {
    FontFlags written;
    written.set(0x0102);
    written.flags = FONT_BOLD | FONT_LARGE;
    uint8_t wire[SERIALIZE_FONT_FLAGS_LENGTH];
    SerializeCursor cursor(wire, sizeof wire);
    serializeFontFlags(SERIALIZE_WRITE, cursor, written);
    EXPECT_FALSE(cursor.damaged);
    EXPECT_EQ(std::vector<uint8_t>(wire, wire + 4), (std::vector<uint8_t>{0x01, 0x02, 0x04, 0x02}));

    FontFlags read;
    EXPECT_EQ(deserializeFontFlags(read, wire, 4), 4);
    EXPECT_EQ(read.fontId, 0x0102);
    EXPECT_EQ(read.flags, 0x0402);

    FontFlags kept;
    kept.set(9);
    EXPECT_EQ(deserializeFontFlags(kept, wire, 0), 0);
    EXPECT_EQ(deserializeFontFlags(kept, wire, 3), -1);
    EXPECT_EQ(deserializeFontFlags(kept, wire, 8), -1);
    EXPECT_EQ(kept.fontId, 9);
    EXPECT_EQ(kept.flags, 0);
}

TEST(FontFlagsText, KeywordsInTableOrder) {
    struct Case {
        uint16_t fontId;
        uint16_t flags;
        size_t size;
        const char* text;
    } cases[] = {
        {0, 0x0402, 64, "LARGE:BOLD"},
        {0, 0, 64, ""},
        {0, 0x7FFF, 200,
         "MAX:LARGE:MEDIUM:SMALL:WIDTH+:WIDTH:WIDTH-:NOWIDTH:ITAL:SLANT:BOLD:LIGHT:UNDER:SIZEGLYPH:PRINT_"
         "SIZING"},
        {0, 0x3000, 64, "UNDER:SIZEGLYPH"},
        {5, 0x0400, 64, "BOLD"},       // no client to name the font
        {0, 0x0403, 12, "MAX:LARGE"},  // only whole keywords fit
    };
    for (const Case& c : cases) {
        FontFlags font;
        font.set(c.fontId);
        font.flags = c.flags;
        char text[200];
        EXPECT_EQ(formatFontFlags(text, c.size, font), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(text, c.text);
    }
    setFontNameHook([](int fontId, char* name, size_t size) { std::snprintf(name, size, "Font%d", fontId); });
    FontFlags named;
    named.set(5);
    named.flags = FONT_BOLD;
    char text[64];
    formatFontFlags(text, sizeof text, named);
    EXPECT_STREQ(text, "Font5:BOLD");
    setFontNameHook(nullptr);
}

// ---------------------------------------------------------------------------
// MemoryBuffer

TEST(MemoryBufferTest, AppendsAndRefusesOverflow) {
    MemoryBuffer buffer;
    EXPECT_EQ(buffer.append(3, "abc"), 0);
    EXPECT_EQ(buffer.append(0, nullptr), 0);
    EXPECT_EQ(buffer.append(2, "de"), 0);
    ASSERT_EQ(buffer.m_length, 5);
    EXPECT_EQ(std::string(buffer.m_data, 5), "abcde");

    // A total beyond 0x7FFFFFFF bytes is refused before any allocation.
    int32_t length = buffer.m_length;
    buffer.m_length = static_cast<int32_t>(MemoryBuffer::MAX_LENGTH - 1);
    EXPECT_EQ(buffer.append(2, "xy"), 9000);
    EXPECT_EQ(buffer.append(INT64_MAX, "xy"), 9000);
    buffer.m_length = length;
    EXPECT_EQ(std::string(buffer.m_data, 5), "abcde");
}

namespace {

int64_t s_fileSize;
int s_bytesRead;
int64_t fakeSize(int) {
    if (s_fileSize < 0) setLmError(4152);
    return s_fileSize;
}
int fakeRead(int, void* buffer, int count) {
    if (s_bytesRead < 0) {
        setLmError(4206);
        return -1;
    }
    std::memset(buffer, 'r', static_cast<size_t>(count));
    return s_bytesRead;
}

}  // namespace

TEST(MemoryBufferTest, ReadWholeFile) {
    struct Case {
        int64_t size;
        int read;
        int result;
        int32_t length;
    } cases[] = {
        {5, 5, 0, 5},     {0, 0, 0, 0},     {5, 3, 4271, 0},
        {-1, 0, 4152, 0}, {5, -1, 4206, 0}, {int64_t{1} << 32, 0, 9000, 0},
    };
    const MemoryBuffer::FileReader reader{fakeSize, fakeRead};
    for (const Case& c : cases) {
        s_fileSize = c.size;
        s_bytesRead = c.read;
        MemoryBuffer buffer;
        EXPECT_EQ(buffer.readWholeFile(7, reader), c.result) << c.size << " " << c.read;
        EXPECT_EQ(buffer.m_length, c.length);
        if (c.result != 0) {
            EXPECT_EQ(buffer.m_data, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// Numbers, time and texts

TEST(MathFunction, OneArgumentBuiltins) {
    const double kHalfUnit = 0.0000005;
    struct Case {
        int code;
        double x;
        int result;
        double value;
    } cases[] = {
        {50, 2.9999996, 0, 3},
        {50, 2.5, 0, 2},
        {50, -2.9999996, 0, -3},
        {51, -2.25, 0, -0.25},
        {52, 0, 0, 1},
        {52, 1000, 3, 0},
        {53, std::exp(2.0), 0, 2},
        {53, 0, 402, 0},
        {53, -1, 402, 0},
        {54, 0, 0, 1},
        {55, 0, 0, 0},
        {56, 1, 0, M_PI / 4},
        {57, 16, 0, 4},
        {57, -1, 403, 0},
        {58, 0, 0, 0},
        {19, 1, 302, 0},
        {49, 1, 302, 0},
        {17, 1, 302, 0},
        {59, 1, 302, 0},
    };
    for (const Case& c : cases) {
        double value = -99;
        double seed = 0.5;
        EXPECT_EQ(mathFunction(c.code, c.x, &value, kHalfUnit, &seed), c.result) << c.code << " " << c.x;
        if (c.result == 0) {
            EXPECT_NEAR(value, c.value, 1e-12) << c.code << " " << c.x;
        }
        EXPECT_EQ(seed, 0.5) << "only RND sets the seed";
    }
}

TEST(MathFunction, RndSetsTheSeed) {
    double value = -1, seed = 0.25;
    EXPECT_EQ(mathFunction(18, 0, &value, 0.0000005, &seed), 0);
    EXPECT_NEAR(value, 0.131313, 1e-12);
    EXPECT_EQ(seed, value);
    EXPECT_EQ(mathFunction(18, -1, &value, 0.0000005, &seed), 0);
    EXPECT_EQ(value, 0);
    EXPECT_NEAR(seed, 0.131313, 1e-12);
    EXPECT_EQ(mathFunction(18, 4, &value, 0.0000005, &seed), 0);
    EXPECT_NEAR(value, 0.131313, 1e-9);  // 200.131313
}

TEST(TextUtilities, CaseAndDecimalCursor) {
    char text[] = "abC\xE4z";
    EXPECT_EQ(toUpperText(text), 5);
    EXPECT_STREQ(text, "ABC\xE4Z");

    const char* numbers = "12,34";
    const char* cursor = numbers;
    EXPECT_EQ(parseDecimalAdvance(&cursor), 12);
    EXPECT_EQ(cursor, numbers + 2);
    cursor = numbers + 3;
    EXPECT_EQ(parseDecimalAdvance(&cursor), 34);
    EXPECT_EQ(cursor, numbers + 6);  // past the terminator
}

TEST(TextUtilities, CurrentUnixTimeIsTheSystemClock) {
    // time() reads the coarse clock, which may lag the precise one by a tick:
    // the bounds allow that, not a wrong epoch or unit.
    double before = static_cast<double>(std::time(nullptr));
    double now = currentUnixTime();
    double after = static_cast<double>(std::time(nullptr));
    EXPECT_GE(now, before - 1);
    EXPECT_LT(now, after + 2);
}

TEST(TextUtilities, FreeAndClear) {
    void* block = std::malloc(16);
    freeAndClear(&block);
    EXPECT_EQ(block, nullptr);
    freeAndClear(&block);
}

TEST(StatusFilterTest, EveryWordMustPass) {
    auto filter = [](std::vector<std::pair<const char*, bool>> words) {
        StatusFilter f{};
        f.count = static_cast<int32_t>(words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            f.text[i] = words[i].first;
            f.length[i] = static_cast<int32_t>(std::strlen(words[i].first));
            f.exclude[i] = words[i].second;
        }
        return f;
    };
    const char* line = "OPTION 33 Large File Mode";
    int length = static_cast<int>(std::strlen(line));
    EXPECT_TRUE(findKeywordEntry(filter({}), line, length));
    EXPECT_TRUE(findKeywordEntry(filter({{"large", false}}), line, length));
    EXPECT_TRUE(findKeywordEntry(filter({{"option", false}, {"mode", false}}), line, length));
    EXPECT_FALSE(findKeywordEntry(filter({{"option", false}, {"printer", false}}), line, length));
    EXPECT_FALSE(findKeywordEntry(filter({{"FILE", true}}), line, length));
    EXPECT_TRUE(findKeywordEntry(filter({{"option", false}, {"drive", true}}), line, length));
    EXPECT_FALSE(findKeywordEntry(filter({{"mode", false}}), line, 10));  // beyond the length
    EXPECT_TRUE(findKeywordEntry(filter({{"", false}}), line, 0));
}
