// QD names: expansion, conversion to and from operating-system paths, the
// drive table, tokens and the COPY/RENAME pattern.
#include "common.h"
#include "file_os.h"
#include "names.h"
#include "qdfile.h"
#include "temp_drive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

int substituteWsid(char* name, int maxLength) {
    std::string text = name;
    size_t at;
    while ((at = text.find("[WSID]")) != std::string::npos) text.replace(at, 6, "07");
    if (text.find("[LOOP]") != std::string::npos) return -1;
    if (static_cast<int>(text.size()) >= maxLength) return -1;
    std::strcpy(name, text.c_str());
    return 0;
}

std::string s_statusText;
void recordStatus(const char* text) {
    s_statusText = text;
}

int syncPathAnswer(const char* clientPath, char* result, size_t size) {
    std::snprintf(result, size, "client:%s", clientPath ? clientPath : "(none)");
    return 0;
}

// Drive C rooted at a fresh folder holding DATA\ and a file, current
// directory \DATA\ and default drive C.
class NamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_noAutoMapDrives = false;
        g_nameHooks = {};
        g_qdClientLink = {};
        drive.setUp();
        root = drive.root;
        fs::create_directories(root + "/DATA/sub");
        std::ofstream(root + "/DATA/file.txt") << "x";
        ASSERT_EQ(setDriveCurrentDir(2, "\\DATA"), 0);
    }
    void TearDown() override {
        drive.tearDown();
        g_nameHooks = {};
        g_qdClientLink = {};
    }
    TempDrive drive;
    std::string root;
};

struct ExpandCase {
    int fileNameCase;
    const char* name;
    const char* expected;  // null: fails with error
    int error;
};

TEST_F(NamesTest, ExpansionTable) {
    g_nameHooks.applySubstitutions = substituteWsid;
    const ExpandCase cases[] = {
        {FILENAMES_MIXED_CASE, "x.dat", "C:\\DATA\\x.dat", 0},
        {FILENAMES_MIXED_CASE, "x.dat  \t", "C:\\DATA\\x.dat", 0},
        {FILENAMES_MIXED_CASE, "\\x.dat", "C:\\x.dat", 0},
        {FILENAMES_MIXED_CASE, "..\\x.dat", "C:\\x.dat", 0},
        {FILENAMES_MIXED_CASE, "..\\..\\..\\..\\x.dat", "C:\\x.dat", 0},
        {FILENAMES_MIXED_CASE, "sub\\.\\a\\..\\b", "C:\\DATA\\sub\\b", 0},
        {FILENAMES_MIXED_CASE, "C:\\DATA\\.", "C:\\DATA", 0},
        {FILENAMES_MIXED_CASE, "C:\\DATA\\sub\\..", "C:\\DATA", 0},
        {FILENAMES_MIXED_CASE, "C:", "C:\\DATA", 0},
        {FILENAMES_MIXED_CASE, "D:", "D:\\", 0},
        {FILENAMES_MIXED_CASE, "C:\\DATA\\..", "C:\\", 0},
        {FILENAMES_MIXED_CASE, "", "C:\\DATA", 0},
        {FILENAMES_MIXED_CASE, "c:y.txt", "C:\\DATA\\y.txt", 0},
        {FILENAMES_MIXED_CASE, "D:y.txt", "D:\\y.txt", 0},
        {FILENAMES_MIXED_CASE, "1:y.txt", nullptr, 4215},
        {FILENAMES_MIXED_CASE, "[WSID].tmp", "C:\\DATA\\07.tmp", 0},
        {FILENAMES_MIXED_CASE, "[LOOP].tmp", nullptr, 600},
        {FILENAMES_MIXED_CASE, "REPORT//10", "PRN:REPORT", 0},
        {FILENAMES_MIXED_CASE, "LONGREPORTNAME//10", "PRN:LONGREPO", 0},
        {FILENAMES_MIXED_CASE, "A//11", ":AUX:", 0},
        {FILENAMES_MIXED_CASE, "x.dat/tmp", "C:\\DATA\\tmp\\x.dat", 0},
        {FILENAMES_MIXED_CASE, "x.dat/\\tmp", "C:\\tmp\\x.dat", 0},
        {FILENAMES_MIXED_CASE, "x.dat/tmp/2", "B:\\tmp\\x.dat", 0},
        {FILENAMES_MIXED_CASE, "x.dat//3", "C:\\DATA\\x.dat", 0},
        {FILENAMES_MIXED_CASE, "x.dat/tmp/0", nullptr, 4215},
        {FILENAMES_MIXED_CASE, "x.dat/tmp/12", nullptr, 4215},
        {FILENAMES_MIXED_CASE, ":/etc/Passwd", ":/etc/Passwd", 0},
        {FILENAMES_MIXED_CASE, ":[WSID]", ":[WSID]", 0},
        {FILENAMES_MIXED_CASE, "@:c:\\Temp\\X", "@:c:\\Temp\\X", 0},
        {FILENAMES_MIXED_CASE, "@::[WSID]", "@::[WSID]", 0},
        {FILENAMES_MIXED_CASE, "prn:/lpt1", "PRN:/lpt1", 0},
        {FILENAMES_MIXED_CASE, "preview:/My Printer", "PREVIEW:/My Printer", 0},
        {FILENAMES_MIXED_CASE, "pdf:", "PDF:/", 0},
        {FILENAMES_MIXED_CASE, "prn:", "PRN:/10", 0},
        {FILENAMES_MIXED_CASE, "prn:lpt1", nullptr, 609},
        {FILENAMES_MIXED_CASE, "win:", "WIN:/10", 0},      // nothing after the colon: the default printer
        {FILENAMES_MIXED_CASE, "Preview:", "PREVIEW:/10", 0},
        {FILENAMES_MIXED_CASE, "direct:", "DIRECT:/10", 0},
        {FILENAMES_MIXED_CASE, "debug:5", "DEBUG:5", 0},
        {FILENAMES_MIXED_CASE, "open:c:\\Data\\*.dat", "OPEN:c:\\Data\\*.dat", 0},
        {FILENAMES_MIXED_CASE, "std_out:", "STD_OUT:", 0},
        {FILENAMES_MIXED_CASE, "CON:", ":CON:", 0},
        {FILENAMES_MIXED_CASE, "\\\\server\\share\\f", ":\\\\server\\share\\f", 0},
        {FILENAMES_LOWER_CASE, "X.DAT", "C:\\DATA\\x.dat", 0},
        {FILENAMES_LOWER_CASE, "D:\\A\\B.TXT", "D:\\a\\b.txt", 0},
        {FILENAMES_LOWER_CASE, "CON:", ":con:", 0},
        {FILENAMES_LOWER_CASE, ":/Tmp/X", ":/Tmp/X", 0},
        {FILENAMES_LOWER_CASE, "PRN:/Laser", "PRN:/Laser", 0},
        {FILENAMES_UPPER_CASE, "x.dat", "C:\\DATA\\X.DAT", 0},
    };
    for (const ExpandCase& c : cases) {
        g_fileNameCase = c.fileNameCase;
        char result[LM_MAX_PATH] = "unchanged";
        int rc = expandFileName(c.name, result, sizeof result);
        if (c.expected) {
            EXPECT_EQ(rc, 0) << c.name;
            EXPECT_STREQ(result, c.expected) << c.name;
        } else {
            EXPECT_EQ(rc, -1) << c.name;
            EXPECT_EQ(getLmError(), c.error) << c.name;
        }
    }
}

TEST_F(NamesTest, ExpansionOfOverlongNamesFails) {
    std::string longName(600, 'a');
    char result[LM_MAX_PATH];
    EXPECT_EQ(expandFileName(longName.c_str(), result, sizeof result), -1);
    EXPECT_EQ(getLmError(), 4129);
    // Fits alone but not behind the current directory.
    std::string name(LM_MAX_PATH - 5, 'b');
    EXPECT_EQ(expandFileName(name.c_str(), result, sizeof result), -1);
    EXPECT_EQ(getLmError(), 4129);
    // A small caller buffer.
    char small[8];
    EXPECT_EQ(expandFileName("x.dat", small, sizeof small), -1);
    EXPECT_EQ(getLmError(), 4129);
}

TEST_F(NamesTest, RawExpansionSkipsSubstitution) {
    g_nameHooks.applySubstitutions = substituteWsid;
    char result[LM_MAX_PATH];
    ASSERT_EQ(expandFileNameRaw("[WSID].tmp", result, sizeof result), 0);
    EXPECT_STREQ(result, "C:\\DATA\\[WSID].tmp");
    ASSERT_EQ(expandFileNameFrom("a\\b", result, sizeof result, 3, "\\X\\"), 0);
    EXPECT_STREQ(result, "D:\\X\\a\\b");
}

TEST_F(NamesTest, QdNamesAndOsPathsRoundTrip) {
    const char* names[] = {"C:\\DATA\\x.dat", "C:\\DATA\\sub", "C:\\a b\\c.d.e", "C:\\"};
    for (const char* name : names) {
        char osPath[LM_MAX_PATH];
        char back[LM_MAX_PATH];
        ASSERT_EQ(qdNameToOsPath(name, osPath, sizeof osPath), 0) << name;
        EXPECT_EQ(std::string(osPath).rfind(root, 0), 0u) << osPath;
        EXPECT_EQ(std::strchr(osPath, '\\'), nullptr) << osPath;
        ASSERT_EQ(osPathToQdName(osPath, back, sizeof back), 0) << osPath;
        EXPECT_STREQ(back, name);
    }
    char osPath[LM_MAX_PATH];
    ASSERT_EQ(qdNameToOsPath("C:\\DATA\\x.dat", osPath, sizeof osPath), 0);
    EXPECT_EQ(std::string(osPath), root + "/DATA/x.dat");
    ASSERT_EQ(qdNameToOsPath("C:\\", osPath, sizeof osPath), 0);
    EXPECT_EQ(std::string(osPath), root);  // the root without its trailing separator

    // Raw paths go both ways unchanged; paths outside every drive stay raw.
    char back[LM_MAX_PATH];
    ASSERT_EQ(qdNameToOsPath(":/etc/hosts", osPath, sizeof osPath), 0);
    EXPECT_STREQ(osPath, "/etc/hosts");
    ASSERT_EQ(osPathToQdName("/etc/hosts", back, sizeof back), 0);
    EXPECT_STREQ(back, ":/etc/hosts");
    // A root is matched at a component boundary only.
    ASSERT_EQ(osPathToQdName((root + "X/f").c_str(), back, sizeof back), 0);
    EXPECT_EQ(std::string(back), ":" + root + "X/f");
    // Relative paths are taken from the current folder.
    fs::path saved = fs::current_path();
    fs::current_path(root + "/DATA");
    EXPECT_EQ(osPathToQdName("sub/../file.txt", back, sizeof back), 0);
    fs::current_path(saved);
    EXPECT_STREQ(back, "C:\\DATA\\file.txt");
}

TEST_F(NamesTest, ConversionNeverLeavesTheDriveRoot) {
    const char* names[] = {"C:\\..\\..\\etc\\passwd", "C:\\DATA\\..\\..\\..\\etc\\passwd",
                           "C:\\a/../../etc/passwd", "c:\\.\\..\\etc\\passwd"};
    for (const char* name : names) {
        char osPath[LM_MAX_PATH];
        ASSERT_EQ(qdNameToOsPath(name, osPath, sizeof osPath), 0) << name;
        EXPECT_EQ(std::string(osPath), root + "/etc/passwd") << name;
    }
}

TEST_F(NamesTest, ConversionErrors) {
    struct Case {
        const char* name;
        int error;
    } cases[] = {
        {"PRN:/lpt1", 4152}, {"@:c:\\x", 626}, {"DEBUG:3", 626}, {"OPEN:c:\\x", 626},
        {"hello", 4215},     {"E:\\x", 4215},  {"1:\\x", 4215},
    };
    for (const Case& c : cases) {
        char osPath[LM_MAX_PATH];
        EXPECT_EQ(qdNameToOsPath(c.name, osPath, sizeof osPath), -1) << c.name;
        EXPECT_EQ(getLmError(), c.error) << c.name;
    }
    char osPath[LM_MAX_PATH];
    ASSERT_EQ(qdNameToOsPath("std_out:", osPath, sizeof osPath), 0);
    EXPECT_STREQ(osPath, "std_out:");
    ASSERT_EQ(qdNameToOsPath("", osPath, sizeof osPath), 0);
    EXPECT_STREQ(osPath, "");
    std::string longName = "C:\\" + std::string(LM_MAX_PATH, 'n');
    EXPECT_EQ(qdNameToOsPath(longName.c_str(), osPath, sizeof osPath), -1);
    EXPECT_EQ(getLmError(), 4129);
}

TEST(NameChecks, CheckOsPath) {
    struct Case {
        const char* path;
        const char* qdName;
        const char* expected;  // null: 600
    } cases[] = {
        {"/d/a?b", "C:\\a?b", nullptr},  {"/d/*.dat", "C:\\*.dat", nullptr}, {"/d/x.", "C:\\x.", "/d/x"},
        {"/d/x..", "C:\\x..", "/d/x.."}, {"/d/.", "C:\\.", "/d/."},          {"/d/a*", ":/d/a*", "/d/a*"},
    };
    for (const Case& c : cases) {
        char path[LM_MAX_PATH];
        std::strcpy(path, c.path);
        int rc = checkOsPath(path, c.qdName);
        if (c.expected) {
            EXPECT_EQ(rc, 0) << c.path;
            EXPECT_STREQ(path, c.expected);
        } else {
            EXPECT_EQ(rc, -1) << c.path;
            EXPECT_EQ(getLmError(), 600);
        }
    }
}

TEST_F(NamesTest, DriveTable) {
    EXPECT_EQ(assignDrive("/other", nullptr, 2), -1);
    EXPECT_EQ(getLmError(), 4184);  // drive is already mapped
    ASSERT_EQ(assignDrive("/srv/lumora/data", "X:", 3), 0);
    EXPECT_STREQ(getDriveRoot(3), "\\srv\\lumora\\data\\");
    EXPECT_STREQ(getDriveClientPath(3), "X:");
    EXPECT_EQ(getDriveClientPath(2), nullptr);
    EXPECT_EQ(getDriveRoot(4), nullptr);

    // The client's answer becomes the drive's client path.
    g_qdClientLink.makeSyncPath = syncPathAnswer;
    ASSERT_EQ(assignDrive("/srv", nullptr, 4), 0);
    EXPECT_STREQ(getDriveClientPath(4), "client:(none)");

    std::string longRoot(LM_MAX_PATH - 1, 'r');
    EXPECT_EQ(assignDrive(longRoot.c_str(), nullptr, 5), -1);
    EXPECT_EQ(getLmError(), 4129);
    EXPECT_EQ(assignDrive("/x", nullptr, 26), -1);
    EXPECT_EQ(getLmError(), 4215);

    EXPECT_EQ(isDriveUsable(3, true), 0);
    EXPECT_EQ(isDriveUsable(6, false), 0);
    g_noAutoMapDrives = true;
    EXPECT_EQ(isDriveUsable(6, false), -1);
    EXPECT_EQ(getLmError(), 4215);
    g_noAutoMapDrives = false;
    excludeUnassignedDrive(6);
    EXPECT_EQ(isDriveUsable(6, false), -1);
    char result[LM_MAX_PATH];
    EXPECT_EQ(expandFileName("G:x", result, sizeof result), -1);
    EXPECT_EQ(getLmError(), 4215);
    excludeUnassignedDrive(3);  // assigned drives are not excluded
    EXPECT_EQ(isDriveUsable(3, false), 0);
    clearDrive(3);
    EXPECT_EQ(getDriveRoot(3), nullptr);
    EXPECT_EQ(assignDrive("/again", nullptr, 3), 0);
}

TEST_F(NamesTest, CurrentDirectories) {
    char dir[LM_MAX_PATH];
    ASSERT_EQ(getDriveCurrentDir(2, dir, sizeof dir), 0);
    EXPECT_STREQ(dir, "\\DATA\\");
    ASSERT_EQ(setDriveCurrentDir(2, "C:\\DATA\\sub\\"), 0);
    ASSERT_EQ(getDriveCurrentDir(2, dir, sizeof dir), 0);
    EXPECT_STREQ(dir, "\\DATA\\sub\\");
    g_fileNameCase = FILENAMES_LOWER_CASE;
    ASSERT_EQ(getDefaultDriveAndDir(dir, sizeof dir), 0);
    EXPECT_STREQ(dir, "c:\\data\\sub\\");
    ASSERT_EQ(getDriveCurrentDir(7, dir, sizeof dir), 0);
    EXPECT_STREQ(dir, "\\");

    EXPECT_EQ(setDriveCurrentDir(2, "\\DATA\\file.txt"), -1);
    EXPECT_EQ(getLmError(), 4203);
    EXPECT_EQ(setDriveCurrentDir(2, "\\missing"), -1);
    EXPECT_EQ(getLmError(), 4152);
    EXPECT_EQ(setDriveCurrentDir(2, "D:\\DATA"), -1);
    EXPECT_EQ(getLmError(), 4215);
    EXPECT_EQ(setDriveCurrentDir(2, std::string(LM_MAX_PATH - 2, 'd').c_str()), -1);
    EXPECT_EQ(getLmError(), 4129);
    EXPECT_EQ(getDriveCurrentDir(26, dir, sizeof dir), -1);
    EXPECT_EQ(getLmError(), 4215);
    // A failed CHDIR keeps the directory.
    ASSERT_EQ(getDriveCurrentDir(2, dir, sizeof dir), 0);
    EXPECT_STREQ(dir, "\\data\\sub\\");
}

TEST_F(NamesTest, ResolveDirectoryPath) {
    char* path = resolveDirectoryPath("sub");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), root + "/DATA/sub/");
    std::free(path);
    EXPECT_EQ(resolveDirectoryPath("file.txt"), nullptr);
    EXPECT_EQ(getLmError(), 4203);
    EXPECT_EQ(resolveDirectoryPath("nothing"), nullptr);
    EXPECT_EQ(getLmError(), 4152);
}

TEST(NameChecks, WildcardPattern) {
    struct Case {
        const char* source;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"a.dat", "*.bak", "a.bak"},
        {"ab.dat", "x?.*", "xb.dat"},
        {"C:\\src\\readme", "C:\\dst\\*.*", "C:\\dst\\readme"},
        {"C:\\src\\abc.txt", "C:\\dst\\*", "C:\\dst\\abc"},
        {"a.b.c", "*.*", "a.b"},
        {"abc.txt", "??.*", "ab.txt"},
        {"a.txt", "???.*", "a.txt"},
        {"abcdef.txt", "x*.old", "xbcdef.old"},
        {"@:c:/x/a.dat", "@:d:/y/*.old", "@:d:/y/a.old"},
    };
    for (const Case& c : cases) {
        char result[LM_MAX_PATH];
        ASSERT_EQ(applyWildcardPattern(c.source, c.pattern, result, sizeof result), 0) << c.pattern;
        EXPECT_STREQ(result, c.expected) << c.source << " " << c.pattern;
    }
    std::string longPattern = std::string(LM_MAX_PATH - 3, 'p') + "\\*";
    char result[LM_MAX_PATH];
    EXPECT_EQ(applyWildcardPattern("abcdef", longPattern.c_str(), result, sizeof result), -1);
    EXPECT_EQ(getLmError(), 4129);
}

TEST(NameChecks, ParseQuotedName) {
    struct Case {
        const char* text;
        const char* name;  // null: fails
        int consumed;      // or the error
    } cases[] = {
        {"'a b'.txt rest", "a b.txt", 9}, {"abc,def", "abc", 3},
        {"\"x\"'y'z next", "xyz", 7},     {"  name", "name", 6},
        {"\"it's\"", "it's", 6},          {"", "", 0},
        {"'abc", nullptr, 1003},
    };
    for (const Case& c : cases) {
        char buffer[LM_MAX_PATH];
        int consumed = -5;
        int rc = parseQuotedName(c.text, &consumed, buffer, sizeof buffer);
        if (c.name) {
            EXPECT_EQ(rc, c.consumed) << c.text;
            EXPECT_EQ(consumed, c.consumed) << c.text;
            EXPECT_STREQ(buffer, c.name) << c.text;
        } else {
            EXPECT_EQ(rc, -1) << c.text;
            EXPECT_EQ(getLmError(), c.consumed) << c.text;
        }
    }
    std::string longToken = "'" + std::string(LM_MAX_PATH, 'q') + "'";
    char buffer[LM_MAX_PATH];
    EXPECT_EQ(parseQuotedName(longToken.c_str(), nullptr, buffer, sizeof buffer), -1);
    EXPECT_EQ(getLmError(), 4129);
}

TEST(NameChecks, NameParts) {
    EXPECT_STREQ(fileNamePart("C:\\a\\b.c"), "b.c");
    EXPECT_STREQ(fileNamePart("@:x/y.z"), "y.z");
    EXPECT_STREQ(fileNamePart("plain"), "plain");
    EXPECT_TRUE(hasExtension("C:\\a\\b.c"));
    EXPECT_FALSE(hasExtension("C:\\a.b\\c"));

    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {{"\\a", "\\a\\"}, {"\\a\\", "\\a\\"}, {":/tmp", ":/tmp/"}, {":/tmp/", ":/tmp/"}, {"", "\\"}};
    for (const Case& c : cases) {
        char result[LM_MAX_PATH];
        ASSERT_EQ(qduserDirSeparate(c.path, result, sizeof result), 0);
        EXPECT_STREQ(result, c.expected);
    }
    char result[LM_MAX_PATH];
    EXPECT_EQ(qduserDirSeparate(std::string(LM_MAX_PATH - 1, 'd').c_str(), result, sizeof result), -1);
    EXPECT_EQ(getLmError(), 4129);
}

TEST(NameChecks, DeviceNameTests) {
    for (const char* name : {"PRN:/x", "win:/y", "Preview:/p", "direct:/d", "pdf:"})
        EXPECT_TRUE(isPrinterName(name));
    for (const char* name : {"PRNX:/x", "C:\\PRN", "pd:"}) EXPECT_FALSE(isPrinterName(name));
    EXPECT_TRUE(isFileDialogName("replace:c:\\x"));
    EXPECT_FALSE(isFileDialogName("OPENX:"));
    EXPECT_EQ(isDebugName("Debug:12"), 6);
    EXPECT_EQ(isDebugName("DEBUGX"), 0);
    EXPECT_TRUE(isConsoleName("con:"));
    EXPECT_TRUE(isConsoleName(":CON:"));
    EXPECT_FALSE(isConsoleName("CONX:"));
    EXPECT_TRUE(isRemotePath("@:x"));
    EXPECT_FALSE(isRemotePath("@x"));
}

TEST(NameChecks, SystemErrorsReachTheStatusLine) {
    g_nameHooks.showStatusMessage = recordStatus;
    s_statusText.clear();
    EXPECT_EQ(reportSystemError(4179), 4179);
    EXPECT_EQ(s_statusText, "");
    g_showSystemErrorStatus = true;
    EXPECT_EQ(reportSystemError(61), 61);
    EXPECT_EQ(s_statusText, "System Error    61");
    g_showSystemErrorStatus = false;
    g_nameHooks = {};
}

}  // namespace
