// The component library's general helpers: fields, masks, hex, CRC-32, small
// values, switches, paths and the registry Boolean.
#include "TestFolders.h"

#include "kw/kwExceptions.h"
#include "kw/kwLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <zlib.h>

using namespace kw;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

namespace {

// --- fields: one table for FieldCount, GetField and ReplaceField -------------

struct FieldCase {
    const char* text;
    char delimiter;
    char quote;
    int count;                         // FieldCount
    std::vector<std::string> fields;   // GetField 1..count
};

TEST(FieldHelpers, CountAndFieldsFollowTheScanRules) {
    const FieldCase cases[] = {
        {"", ';', 0, 0, {}},
        {"a", ';', 0, 1, {"a"}},
        {"a;;b", ';', 0, 3, {"a", "", "b"}},
        {"a;b;", ';', 0, 3, {"a", "b", ""}},
        {";", ';', 0, 2, {"", ""}},
        {"#a;b#;c", ';', '#', 2, {"a;b", "c"}},
        {"#a;b#;c", ';', 0, 3, {"#a", "b#", "c"}},
        {"##;x", ';', '#', 2, {"##", "x"}},
        {"#ab#cd;x", ';', '#', 2, {"ab", "x"}},
        {"#a##b#", ';', '#', 1, {"a#b"}},
        {"#abc", ';', '#', 1, {"ab"}},
        {"#a;b", ';', '#', 1, {"a;"}},           // unclosed: the rest less its last character
        {"x,\"y,z\",w", ',', '"', 3, {"x", "y,z", "w"}},
        {"a b  c", ' ', 0, 4, {"a", "b", "", "c"}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FieldCount(c.text, c.delimiter, c.quote), c.count);
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(GetField(c.text, int(i) + 1, c.delimiter, c.quote), c.fields[i]) << "field " << i + 1;
    }
}

TEST(FieldHelpers, IndexOutOfRangeGivesTheLastField) {
    EXPECT_EQ(GetField("#a;b#;c", 5, ';', '#'), "c");
    EXPECT_EQ(GetField("#a;b#;c", 0, ';', '#'), "c");
    EXPECT_EQ(GetField("a;b;", 9, ';'), "");
    EXPECT_EQ(GetField("", 1, ';'), "");
}

TEST(FieldHelpers, ReplaceFieldKeepsTheOtherFields) {
    struct {
        const char* text;
        const char* field;
        int index;
        const char* result;
    } cases[] = {
        {"a;b;c", "X", 2, "a;X;c"}, {"a;b;c", "X", 9, "a;b;X"}, {"a;b;c", "X", 0, "a;b;X"},
        {"a;b;c", "X", 1, "X;b;c"}, {"", "X", 1, ""},             {"a;;c", "X", 2, "a;X;c"},
        {"a;b;", "X", 3, "a;b;X"},  {"#a;b#;c", "X", 2, "#a;X;c"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceField(c.text, c.field, c.index, ';'), c.result) << c.text;
}

TEST(FieldHelpers, PadAndCharacterSets) {
    EXPECT_EQ(PadLeft("42", 5, '0'), "00042");
    EXPECT_EQ(PadLeft("123456", 5, '0'), "123456");
    EXPECT_EQ(PadLeft("", 3, '0'), "000");
    CharSet digits = makeCharSet("0123456789");
    EXPECT_EQ(KeepCharsInSet("a1b22c333", digits), "122333");
    EXPECT_EQ(ReplaceCharsInSet("a1b2", digits, '_'), "a_b_");
    EXPECT_TRUE(StrInArray("abc", {"x", "abc"}));
    EXPECT_FALSE(StrInArray("ABC", {"x", "abc"}));
}

// --- masks ---------------------------------------------------------------------------------

TEST(MaskHelpers, MaskListsTable) {
    struct {
        const char* name;
        const char* masks;
        bool match;
    } cases[] = {
        {"unit.pas", "*.pas; *.inc", true},
        {"unit.inc", "*.pas; *.inc", true},
        {"UNIT.PAS", "*.pas", true},
        {"unit.pas", "   ", false},
        {"unit.pas", "", false},
        {"unit.pas", "*.inc;;*.txt", false},
        {"", "*.inc;", true},                  // the appended delimiter makes an empty mask
        {"", "*.inc", true},
        {"x", "*.inc;", false},
        {"data1.dat", "data?.dat", true},
        {"data10.dat", "data?.dat", false},
        {"b.txt", "[a-c].txt", true},
        {"d.txt", "[a-c].txt", false},
        {"d.txt", "[!a-c].txt", true},
        {"abcabd", "*ab?", true},
        {"ab", "a*b*", true},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesMaskList(c.name, c.masks, ';'), c.match) << c.name << " / " << c.masks;
}

TEST(MaskHelpers, MalformedMaskRaises) {
    EXPECT_THROW(MatchesMask("a", "[abc"), EMaskException);
    EXPECT_THROW(MatchesMaskList("a", "*.x;[", ';'), EMaskException);
}

TEST(MaskHelpers, LongStarPatternsStayLinear) {
    std::string name(5000, 'a');
    EXPECT_FALSE(MatchesMask(name, "*a*a*a*a*a*a*a*a*b"));
}

// --- hex and CRC-32 -------------------------------------------------------------------------

TEST(HexHelpers, RoundTripAndErrors) {
    EXPECT_EQ(StrToHex("abc"), "616263");
    EXPECT_EQ(HexToStr("616263"), "abc");
    EXPECT_EQ(HexToStr("6"), std::string(1, '\x06'));
    EXPECT_EQ(HexToStr("fF"), std::string(1, '\xFF'));
    EXPECT_THROW(HexToStr("zz"), EConvertError);
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    EXPECT_EQ(HexToStr(StrToHex(all)), all);
}

TEST(CRC32, MatchesZlibAndTheCheckValue) {
    EXPECT_EQ(StringCRC32("123456789"), 0xCBF43926u);
    EXPECT_EQ(StringCRC32(""), 0u);
    std::string data;
    for (int i = 0; i < 100000; ++i) data += char((i * 7919) >> 3);
    for (size_t length : {size_t(1), size_t(255), size_t(4096), data.size()}) {
        uint32_t oracle = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(length)));
        EXPECT_EQ(StringCRC32(std::string_view(data).substr(0, length)), oracle) << length;
    }
    CRC32Table table;
    MakeCRC32Table(table);
    EXPECT_EQ(table, crc32Table());
    EXPECT_EQ(table[1], 0x77073096u);
}

// --- small values --------------------------------------------------------------------------

TEST(SmallValues, RangesAndRectangles) {
    EXPECT_EQ(EnsureInRange(5, 1, 10), 5);
    EXPECT_EQ(EnsureInRange(-5, 1, 10), 1);
    EXPECT_EQ(EnsureInRange(50, 1, 10), 10);
    try {
        EnsureInRange(5, 10, 1);
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "10 is not less than or equal to 1");
    }
    TRect r{10, 20, 110, 70};
    EXPECT_EQ(RectWidth(r), 100);
    EXPECT_EQ(RectHeight(r), 50);
    EXPECT_TRUE(IsBetween(5, 5, 6));
    EXPECT_FALSE(IsBetween(7, 5, 6));
    EXPECT_TRUE(IfThenBool(false, false, true));
}

TEST(SmallValues, ListViewSortParameter) {
    EXPECT_EQ(MakeSortParam(true, 0), 1);
    EXPECT_EQ(MakeSortParam(false, 0), 0);
    EXPECT_EQ(MakeSortParam(true, 3), 7);
    std::vector<std::string> captions = {"beta", "Alpha", "gamma", "ALPHB"};
    auto sorted = captions;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return CompareListItemCaptions(a, b, 1) < 0; });
    EXPECT_EQ(sorted, (std::vector<std::string>{"Alpha", "ALPHB", "beta", "gamma"}));
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return CompareListItemCaptions(a, b, 0) < 0; });
    EXPECT_EQ(sorted, (std::vector<std::string>{"gamma", "beta", "ALPHB", "Alpha"}));
}

// --- command-line switches -----------------------------------------------------------------

TEST(Switches, FindSwitchValueTable) {
    const std::vector<std::string> arguments = {"file.lms", "LogFile:x", "-logfile:C:\\x.log", "/LogSections:Project,DDEModule",
                                                "-forceportable", "", "-L"};
    struct {
        const char* name;
        bool ignoreCase;
        bool found;
        const char* value;
    } cases[] = {
        {"LogFile:", true, true, "C:\\x.log"},
        {"LogFile:", false, false, "unchanged"},
        {"LogSections:", true, true, "Project,DDEModule"},
        {"ForcePortable", true, true, ""},
        {"nothing", true, false, "unchanged"},
    };
    for (const auto& c : cases) {
        std::string value = "unchanged";
        EXPECT_EQ(FindSwitchValueIn(arguments, c.name, editorSwitchChars(), c.ignoreCase, value), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    // With no switch characters the first character is skipped anyway.
    std::string value;
    EXPECT_TRUE(FindSwitchValueIn({"xLogFile:abc"}, "LogFile:", CharSet(), false, value));
    EXPECT_EQ(value, "abc");
}

// --- paths and files -------------------------------------------------------------------------

TEST(Paths, LongPathNames) {
    TempFolder folder;
    std::ofstream(folder / "Name.TXT").put('x');
    EXPECT_EQ(GetLongPathName("/"), "");
    EXPECT_EQ(GetLongPathName(folder / "Name.TXT"), folder / "Name.TXT");
    try {
        GetLongPathName(folder / "missing");
        FAIL();
    } catch (const EAbort& e) {
        EXPECT_EQ(std::string(e.what()), "Path " + (folder / "missing") + " does not exist (2)!");
    }
    EXPECT_THROW(GetLongPathName(folder / "no/such/file"), EAbort);
    EXPECT_EQ(ExpandFileName("/a/b/../c/./d"), "/a/c/d");
    EXPECT_EQ(ExpandLongPathName(folder / "sub/../Name.TXT"), folder / "Name.TXT");
}

TEST(Paths, ListFilesMatchesNamesOfFilesAndFolders) {
    TempFolder folder;
    std::ofstream(folder / "a.dic").put('x');
    std::ofstream(folder / "B.DIC").put('x');
    std::ofstream(folder / "c.txt").put('x');
    std::filesystem::create_directory(folder / "d.dic");
    std::vector<std::string> names = {"stale"};
    ListFiles(folder / "*.dic", &names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.DIC", "a.dic", "d.dic"}));
    try {
        ListFiles(folder / "*", nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Files variable is not assigned");
    }
    EXPECT_EQ(GetAppPath().back(), '/');
}

TEST(Registry, BooleanFromTheUserSettingsFile) {
    TempFolder folder;
    ScopedEnv config("XDG_CONFIG_HOME", folder.Path());
    EXPECT_EQ(registryFilePath(RootKey::HKEY_CURRENT_USER), folder / "lumora/lumora.ini");
    const std::string key = "Software\\Tarvell Works\\InkoraLM";
    EXPECT_TRUE(RegReadBool(RootKey::HKEY_CURRENT_USER, key, "ShellInstalled", true));  // no file
    std::filesystem::create_directories(folder / "lumora");
    std::ofstream(folder / "lumora/lumora.ini") << "[Software\\KRN\\Lumora!\\CurrentClient]\nx=1\n[" << key
                                                << "]\nShellInstalled=1\nNo=0\nWord=True\nJunk=maybe\n";
    EXPECT_TRUE(RegReadBool(RootKey::HKEY_CURRENT_USER, key, "ShellInstalled", false));
    EXPECT_FALSE(RegReadBool(RootKey::HKEY_CURRENT_USER, key, "No", true));
    EXPECT_TRUE(RegReadBool(RootKey::HKEY_CURRENT_USER, key, "Word", false));
    EXPECT_TRUE(RegReadBool(RootKey::HKEY_CURRENT_USER, key, "Junk", true));
    EXPECT_FALSE(RegReadBool(RootKey::HKEY_CURRENT_USER, key, "Missing", false));
    EXPECT_FALSE(RegReadBool(RootKey::HKEY_CURRENT_USER, "Software\\Other", "ShellInstalled", false));
}

}  // namespace
