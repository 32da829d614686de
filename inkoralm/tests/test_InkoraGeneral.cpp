// The data folder, its files and the general unit's shared routines.
#include "TestFolders.h"

#include "kw/kwIniFile.h"
#include "shell/InkoraGeneral.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

using namespace inkora;
using testing_support::ScopedArguments;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

namespace {

TEST(InstalledMode, DecisionTable) {
    struct {
        bool forcePortable;
        std::optional<bool> shellInstalled;
        bool programFolderWritable;
        bool installed;
    } cases[] = {
        {false, true, true, true},            // the registry says installed
        {false, true, false, true},
        {true, true, true, false},            // forceportable wins
        {true, std::nullopt, false, false},
        {false, false, false, false},         // present but False: portable
        {false, false, true, false},
        {false, std::nullopt, true, false},   // no value, writable program folder: portable
        {false, std::nullopt, false, true},   // no value, system-wide program folder: per user
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideInstalledMode(c.forcePortable, c.shellInstalled, c.programFolderWritable), c.installed);
}

class DataFolderTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetInstalledModeForTesting(false);
    }
    TempFolder home;
    ScopedEnv config{"XDG_CONFIG_HOME", home / "config"};
};

TEST_F(DataFolderTest, InstalledUsesTheUsersConfigurationFolder) {
    EXPECT_EQ(DataFolderFor(true, "/home/u/.config/", "/usr/bin/"), "/home/u/.config/Tarvell Works/InkoraLM/");
    EXPECT_EQ(DataFolderFor(false, "/home/u/.config/", "/opt/inkoralm/"), "/opt/inkoralm/");
    EXPECT_EQ(DataFolderFor(true, "", "/opt/inkoralm"), "/opt/inkoralm/");
    SetInstalledModeForTesting(true);
    EXPECT_EQ(GetDataFolder(), home / "config/Tarvell Works/InkoraLM/");
    EXPECT_EQ(DataFilePath(DataFile::GenOps), home / "config/Tarvell Works/InkoraLM/InkoraLM.genops");
    SetInstalledModeForTesting(false);
    EXPECT_EQ(GetDataFolder(), kw::GetAppPath());
}

TEST_F(DataFolderTest, StartUpReadsTheRegistryAndTheSwitch) {
    std::filesystem::create_directories(home / "config/lumora");
    std::ofstream(home / "config/lumora/lumora.ini") << "[Software\\Tarvell Works\\InkoraLM]\nShellInstalled=1\n";
    {
        ScopedArguments arguments({"x.lms"});
        InitInstalledMode();
        EXPECT_TRUE(InstalledMode());
    }
    {
        ScopedArguments arguments({"x.lms", "/FORCEportable"});
        InitInstalledMode();
        EXPECT_FALSE(InstalledMode());
    }
    std::ofstream(home / "config/lumora/lumora.ini") << "[Software\\Tarvell Works\\InkoraLM]\nShellInstalled=0\n";
    ScopedArguments arguments({});
    InitInstalledMode();
    EXPECT_FALSE(InstalledMode());
}

TEST_F(DataFolderTest, SubFoldersAreCreated) {
    std::string data = home / "data/";
    CreateDataSubFolders(data);
    for (const char* sub : DATA_SUB_FOLDERS) EXPECT_TRUE(kw::folderExists(data + sub)) << sub;
    EXPECT_EQ(std::size(DATA_SUB_FOLDERS), 11u);
    testing_support::WriteFile(home / "blocked", "a file where a folder should go");
    CreateDataSubFolders(home / "blocked");  // failures pass in silence
}

TEST(DataFiles, NamesAreDeclaredOnce) {
    EXPECT_STREQ(DataFileName(DataFile::LMOptions), "InkoraLM.lmoptions");
    EXPECT_STREQ(DataFileName(DataFile::BPInfo), "InkoraLM.BPInfo");
    EXPECT_STREQ(DataFileName(DataFile::ErrCodes), "ErrCodes.dat");
    EXPECT_STREQ(DataFileName(DataFile::WebUpdate2), "Inkora.webupdate2");
}

TEST(GridColumns, WidthsRoundTripAndExtraColumnsKeepTheirWidth) {
    TempFolder folder;
    std::string ini = folder / "InkoraLM.visparm";
    SaveGridColumnWidths(ini, "frmSearch", "grdResults", {120, 80});
    EXPECT_EQ(kw::IniReadInteger(ini, "frmSearch_grdResults", "Column1", 0), 80);
    std::vector<int> widths = {10, 10, 10};
    LoadGridColumnWidths(ini, "frmSearch", "grdResults", widths);
    EXPECT_EQ(widths, (std::vector<int>{120, 80, 10}));
    std::vector<int> fewer = {1};
    LoadGridColumnWidths(ini, "frmSearch", "grdResults", fewer);
    EXPECT_EQ(fewer, std::vector<int>{120});
}

TEST(ErrorTexts, SystemTextsAndTheFallback) {
    std::string text;
    EXPECT_FALSE(GetErrorString(ENOENT, text));
    EXPECT_EQ(text, "No such file or directory");
    EXPECT_TRUE(GetErrorString(99999, text));
    EXPECT_EQ(text, "Call to FormatMessage failed in:\r\nfunction GetErrorString");
    errno = EACCES;
    EXPECT_FALSE(GetLastErrorText(EACCES, text));
    EXPECT_EQ(text, "");
    errno = EACCES;
    EXPECT_TRUE(GetLastErrorText(0, text));
    EXPECT_EQ(text, "Permission denied");
    errno = 0;
    EXPECT_EQ(LastErrorText(), "");
}

TEST(SortedLists, SortedAndWithoutDuplicates) {
    kw::TStringList list = CreateSortedStringList();
    list.Add("pas");
    list.Add("asm");
    list.Add("PAS");
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"asm", "pas"}));
}

}  // namespace
