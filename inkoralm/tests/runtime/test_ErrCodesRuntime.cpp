// The editor's error-code file against the runtime's own error table: every
// number the runtime has a text for reads back as that text through the
// editor, and only the numbers it has none for read as unknown.
#include "TestFolders.h"
#include "common.h"
#include "lumora/LMDebugClasses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace inkora;

fs::path builtErrCodesFile() { return fs::read_symlink("/proc/self/exe").parent_path() / "ErrCodes.dat"; }

std::string runtimeText(int code) {
    char buffer[4096];
    getErrorText(code, buffer, sizeof buffer);
    return buffer;
}

bool runtimeKnows(int code) { return runtimeText(code) != "Unknown LM error code " + std::to_string(code) + "."; }

std::string unknownText(int code) { return "(Unknown error code [" + std::to_string(code) + "])"; }

TEST(ErrCodesFile, EveryRuntimeNumberReadsAsTheRuntimesText) {
    const std::string file = builtErrCodesFile().string();
    ASSERT_TRUE(fs::exists(file)) << file << " is written by the build (target inkoralm_errcodes_file)";
    int known = 0;
    for (int code = 0; code <= 10100; ++code) {
        if (runtimeKnows(code)) {
            ++known;
            EXPECT_EQ(ErrorCodeTextFrom(file, code), runtimeText(code)) << code;
        } else if (runtimeKnows(code - 1) || runtimeKnows(code + 1)) {
            // The unknown neighbours of known numbers: a key padded the wrong
            // way would show a neighbour's text here.
            EXPECT_EQ(ErrorCodeTextFrom(file, code), unknownText(code)) << code;
        }
    }
    EXPECT_GT(known, 500);
    // Spot checks of the padding: a two-digit, a four-digit and a five-digit number.
    EXPECT_EQ(ErrorCodeTextFrom(file, 2), "conversion error");
    EXPECT_EQ(ErrorCodeTextFrom(file, 4201).rfind("DEPRECATED ERROR: DOS/Windows/Novell error 1", 0), 0u);
    EXPECT_EQ(ErrorCodeTextFrom(file, -1), unknownText(-1));
}

// ErrorCodeText reads the data folder's file and, when the data folder has
// none (an installed editor's per-user folder), the one beside the program.
class ErrCodesLookup : public ::testing::Test {
protected:
    testing_support::TempFolder home;
    testing_support::ScopedEnv config{"XDG_CONFIG_HOME", home / "config"};
    void SetUp() override { SetInstalledModeForTesting(true); }
    void TearDown() override { SetInstalledModeForTesting(false); }
};

TEST_F(ErrCodesLookup, DataFolderFileFirstThenTheOneBesideTheProgram) {
    ASSERT_FALSE(fs::exists(DataFilePath(DataFile::ErrCodes)));
    EXPECT_EQ(ErrCodesFilePath(), builtErrCodesFile().string());
    EXPECT_EQ(ErrorCodeText(2), runtimeText(2));
    EXPECT_EQ(ErrorCodeText(3), unknownText(3));

    fs::create_directories(GetDataFolder());
    std::ofstream(DataFilePath(DataFile::ErrCodes), std::ios::binary) << "[codes]\r\n0002=our own text\r\n";
    EXPECT_EQ(ErrorCodeText(2), "our own text");
    EXPECT_EQ(ErrorCodeText(4), unknownText(4));
}

}  // namespace
