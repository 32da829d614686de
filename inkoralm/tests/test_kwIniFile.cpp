// Ini files with profile semantics and the one-call ini routines.
#include "TestFolders.h"

#include "kw/kwExceptions.h"
#include "kw/kwIniFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kw;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

TEST(IniProfile, ReadsFollowProfileRules) {
    const std::string text =
        "; leading comment\n"
        "orphan=before any section\n"
        "[Main]\n"
        "  Key One  =  spaced value  \n"
        "quoted=\"  kept blanks  \"\n"
        "single='x'\n"
        "mismatched=\"x'\n"
        "no equals sign here\n"
        ";commented=1\n"
        "dup=first\n"
        "dup=second\n"
        "url=http://host/a/b\n"
        "\n"
        "[ main ]\n"
        "later=second section of the same name\n"
        "[Other]\r\n"
        "x=1\r\n";
    IniProfile profile(text);
    struct {
        const char* section;
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"main", "key one", true, "spaced value"},
        {"MAIN", "quoted", true, "  kept blanks  "},
        {"Main", "single", true, "x"},
        {"Main", "mismatched", true, "\"x'"},
        {"Main", "no equals sign here", false, ""},
        {"Main", "commented", false, ""},
        {"Main", ";commented", false, ""},
        {"Main", "dup", true, "first"},
        {"Main", "url", true, "http://host/a/b"},
        {"Main", "later", false, ""},
        {"Main", "orphan", false, ""},
        {"Other", "x", true, "1"},
        {"Missing", "x", false, ""},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(profile.ReadValue(c.section, c.key, value), c.found) << c.section << "/" << c.key;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.key;
        }
    }
    EXPECT_EQ(profile.SectionNames(), (std::vector<std::string>{"Main", "Other"}));
}

TEST(IniProfile, WritesKeepUntouchedLines) {
    IniProfile profile("; my comment\r\n[A]\r\nk=1\r\njunk line\r\n\r\n[B]\r\nz=9\r\n");
    profile.WriteValue("a", "K", "2");     // replaces in place
    profile.WriteValue("A", "new", "3");   // after the section's last non-blank line
    profile.WriteValue("C", "c", "4");     // a new section at the end
    EXPECT_EQ(profile.Text(), "; my comment\r\n[A]\r\nK=2\r\njunk line\r\nnew=3\r\n\r\n[B]\r\nz=9\r\n[C]\r\nc=4\r\n");
    profile.DeleteKey("a", "new");
    profile.EraseSection("b");
    EXPECT_EQ(profile.Text(), "; my comment\r\n[A]\r\nK=2\r\njunk line\r\n\r\n[C]\r\nc=4\r\n");
}

TEST(IniProfile, LineBreaksAndReservedCharactersAreRefused) {
    IniProfile profile;
    EXPECT_THROW(profile.WriteValue("S", "k", "two\nlines"), Exception);
    EXPECT_THROW(profile.WriteValue("S", "k=x", "v"), Exception);
    EXPECT_THROW(profile.WriteValue("S]", "k", "v"), Exception);
    EXPECT_THROW(profile.WriteValue("S", ";k", "v"), Exception);
    EXPECT_TRUE(profile.Lines().empty());
    profile.WriteValue("S", "path", "C:\\a/b=c");  // "=" in a value is fine
    std::string value;
    EXPECT_TRUE(profile.ReadValue("S", "path", value));
    EXPECT_EQ(value, "C:\\a/b=c");
}

TEST(IniRoutines, MissingFilesGiveDefaultsAndAreNotCreated) {
    TempFolder folder;
    std::string file = folder / "x.ini";
    EXPECT_EQ(IniReadString(file, "S", "k", "dflt"), "dflt");
    EXPECT_EQ(IniReadInteger(file, "S", "k", 7), 7);
    EXPECT_TRUE(IniReadBool(file, "S", "k", true));
    EXPECT_FALSE(IniSectionExists(file, "S"));
    EXPECT_FALSE(IniValueExists(file, "S", "k"));
    std::vector<std::string> list = {"stale"};
    EXPECT_FALSE(IniReadSections(file, list));
    EXPECT_FALSE(IniReadSectionValues(file, "S", list));
    IniWriteSectionValues(file, "S", {"a=1"});
    IniDeleteKey(file, "S", "k");
    IniEraseSection(file, "S");
    EXPECT_FALSE(fileExists(file));
}

TEST(IniRoutines, TypedValuesRoundTrip) {
    TempFolder folder;
    std::string file = folder / "typed.ini";
    IniWriteString(file, "S", "text", "hello");
    IniWriteInteger(file, "S", "int", -42);
    IniWriteBool(file, "S", "yes", true);
    IniWriteBool(file, "S", "no", false);
    TDateTime when = EncodeDateTime(2024, 2, 29, 13, 5, 9);
    IniWriteDateTime(file, "S", "when", when);
    IniWriteString(file, "S", "hex", "$1F");
    IniWriteString(file, "S", "bad", "12abc");
    EXPECT_EQ(IniReadString(file, "s", "TEXT", ""), "hello");
    EXPECT_EQ(IniReadInteger(file, "S", "int", 0), -42);
    EXPECT_EQ(IniReadInteger(file, "S", "hex", 0), 31);
    EXPECT_EQ(IniReadInteger(file, "S", "bad", 5), 5);
    EXPECT_TRUE(IniReadBool(file, "S", "yes", false));
    EXPECT_FALSE(IniReadBool(file, "S", "no", true));
    EXPECT_DOUBLE_EQ(IniReadDateTime(file, "S", "when", 0), when);
    EXPECT_EQ(IniReadString(file, "S", "when", ""), "2024-02-29 13:05:09");
    EXPECT_DOUBLE_EQ(IniReadDateTime(file, "S", "text", 1.5), 1.5);
    EXPECT_EQ(ReadFile(file), "[S]\ntext=hello\nint=-42\nyes=1\nno=0\nwhen=2024-02-29 13:05:09\nhex=$1F\nbad=12abc\n");
}

TEST(IniRoutines, SectionsAndSectionValues) {
    TempFolder folder;
    std::string file = folder / "s.ini";
    WriteFile(file, "[One]\na=1\nb = 2\n[Empty]\n[Two]\nc=3\n");
    std::vector<std::string> list;
    ASSERT_TRUE(IniReadSections(file, list));
    EXPECT_EQ(list, (std::vector<std::string>{"One", "Empty", "Two"}));
    ASSERT_TRUE(IniReadSectionValues(file, "one", list));
    EXPECT_EQ(list, (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_TRUE(IniReadSectionValues(file, "Empty", list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(IniReadSectionValues(file, "Missing", list));
    EXPECT_FALSE(IniSectionExists(file, "Empty"));  // a section exists when it holds a value
    EXPECT_TRUE(IniSectionExists(file, "Two"));
    IniWriteSectionValues(file, "Two", {"c=30", "d=4"});
    EXPECT_EQ(IniReadString(file, "Two", "c", ""), "30");
    EXPECT_EQ(IniReadString(file, "Two", "d", ""), "4");
    IniEraseSection(file, "One");
    IniDeleteKey(file, "Two", "c");
    EXPECT_EQ(ReadFile(file), "[Empty]\n[Two]\nd=4\n");
}

TEST(IniRoutines, LongValuesAndJunk) {
    TempFolder folder;
    std::string file = folder / "long.ini";
    std::string exact(65536, 'x');
    std::string longer(70000, 'y');
    IniWriteString(file, "S", "exact", exact);
    IniWriteString(file, "S", "long", longer);
    EXPECT_EQ(IniReadString(file, "S", "exact", ""), exact);
    EXPECT_EQ(IniReadString(file, "S", "long", ""), std::string(65536, 'y'));
    EXPECT_EQ(TIniFile(file).ReadString("S", "long", ""), longer);  // the file keeps it whole

    const char raw[] = "\x01\x02\xFF\x00[bin\x00" "ary]\n\xFE=\xFD\n[S]\n\x00\x00k=v\n";
    std::string junk(raw, sizeof raw - 1);
    junk += std::string(1000, '\0');
    WriteFile(file, junk);
    EXPECT_EQ(IniReadString(file, "S", "missing", "d"), "d");
    IniWriteString(file, "S", "k2", "v2");
    EXPECT_EQ(IniReadString(file, "S", "k2", ""), "v2");
}

TEST(IniRoutines, WriteFailuresRaiseAndKeepTheFile) {
    if (::geteuid() == 0) {
        // Root writes read-only folders anyway: show the refusal through a folder that is a file.
        TempFolder folder;
        std::string file = folder / "not-a-folder/x.ini";
        WriteFile(folder / "not-a-folder", "plain file");
        EXPECT_THROW(IniWriteString(file, "S", "k", "v"), Exception);
        return;
    }
    TempFolder folder;
    std::string file = folder / "ro.ini";
    WriteFile(file, "[S]\nk=1\n");
    ::chmod(folder.Path().c_str(), 0500);
    EXPECT_THROW(IniWriteString(file, "S", "k", "2"), Exception);
    ::chmod(folder.Path().c_str(), 0700);
    EXPECT_EQ(IniReadString(file, "S", "k", ""), "1");
}

TEST(IniRoutines, ValuesOfOtherProgramsStayAsWritten) {
    TempFolder folder;
    std::string file = folder / "keep.ini";
    WriteFile(file, "[FormState:frmMain]\r\nLeft=10\r\n; note\r\n");
    IniWriteInteger(file, "FormState:frmMain", "Top", 20);
    EXPECT_EQ(ReadFile(file), "[FormState:frmMain]\r\nLeft=10\r\n; note\r\nTop=20\r\n");
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

}  // namespace
