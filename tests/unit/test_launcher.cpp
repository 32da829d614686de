// The client launcher: the per-user settings store, choosing and remembering
// the client library, and driving it (start, update, end) with the stand-in
// libraries of tests/launcher, which record every call they receive.
#include "launcher.h"

#include "startup.h"
#include "version.h"

#include "file_text.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) { return readFileText(path.string()); }

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

const char* const TEST_CLIENT_VARIABLES[] = {"LMLAUNCHER_UPDATE_a", "LMLAUNCHER_UPDATE_b", "LMLAUNCHER_EXIT_a",
                                             "LMLAUNCHER_EXIT_b"};

// A temporary folder as the user's configuration home and the stand-in's log.
class LauncherTest : public testing::Test {
protected:
    fs::path folder;
    std::string savedPath, savedFolder, savedStart;

    void SetUp() override {
        char pattern[] = "/tmp/lmlauncherXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("LMLAUNCHER_LOG", (folder / "calls.log").c_str(), 1);
        for (const char* name : TEST_CLIENT_VARIABLES) unsetenv(name);
        savedPath = g_process.executablePath;
        savedFolder = g_process.executableFolder;
        savedStart = g_process.startFolder;
        g_process.executablePath = "/opt/lm/lmclient";
        g_process.executableFolder = folderOf(LM_LAUNCHER_CLIENT_A);
        g_process.startFolder = "/home/user/";
    }
    void TearDown() override {
        g_process.executablePath = savedPath;
        g_process.executableFolder = savedFolder;
        g_process.startFolder = savedStart;
        for (const char* name : TEST_CLIENT_VARIABLES) unsetenv(name);
        unsetenv("LMLAUNCHER_LOG");
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(folder);
    }

    std::vector<std::string> calls() {
        std::vector<std::string> lines;
        std::istringstream in(readText(folder / "calls.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string remembered() {
        char buffer[CLIENT_DLL_SETTING_SIZE];
        return readClientDllSetting(buffer) == 0 ? std::string(buffer) : std::string("(none)");
    }
    // Runs the launcher with arguments; its standard error.
    std::string run(std::vector<std::string> arguments, int expected = 0) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(runClientLibrary(int(arguments.size()), argv.data()), expected);
        return testing::internal::GetCapturedStderr();
    }
};

// ---- the settings store ---------------------------------------------------------

TEST_F(LauncherTest, SettingsFileFollowsTheConfigurationHome) {
    EXPECT_EQ(settingsFilePath(), (folder / "config/lumora/lumora.ini").string());
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules require.
    const char* home = std::getenv("HOME");
    std::string savedHome = home ? home : "";
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/home/someone/", 1);
    EXPECT_EQ(settingsFilePath(), "/home/someone/.config/lumora/lumora.ini");
    if (home) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

TEST_F(LauncherTest, ValuesAreWrittenIntoTheirSectionKeepingTheRest) {
    fs::path file = folder / "config/lumora/lumora.ini";
    writeText(file,
              "; kept\n[Other]\nx=1\n[Software\\KRN\\Lumora!\\CurrentClient]\nwindow=10,20\n\n[Last]\ny=2\n");
    ASSERT_EQ(writeSettingValue("Software\\KRN\\Lumora!\\CurrentClient", "lib", "/a/b=c.so"), 0);
    ASSERT_EQ(writeSettingValue("Software\\KRN\\Lumora!\\CurrentClient", "window", "1,2"), 0);
    ASSERT_EQ(writeSettingValue("New", "z", ""), 0);
    EXPECT_EQ(readText(file),
              "; kept\n[Other]\nx=1\n[Software\\KRN\\Lumora!\\CurrentClient]\nwindow=1,2\nlib=/a/b=c.so\n\n"
              "[Last]\ny=2\n[New]\nz=\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    struct Case {
        const char* section;
        const char* name;
        size_t size;
        int result;
        const char* value;
    } cases[] = {
        {"Software\\KRN\\Lumora!\\CurrentClient", "lib", 512, 0, "/a/b=c.so"},
        {"Software\\KRN\\Lumora!\\CurrentClient", "li", 512, -1, ""},      // a prefix of a name is no name
        {"Other", "lib", 512, -1, ""},                                     // another section's value
        {"Last", "y", 512, 0, "2"},
        {"Software\\KRN\\Lumora!\\CurrentClient", "lib", 9, -1, ""},       // does not fit the buffer
        {"Software\\KRN\\Lumora!\\CurrentClient", "lib", 10, 0, "/a/b=c.so"},
    };
    for (const Case& c : cases) {
        std::string value = "old";
        EXPECT_EQ(readSettingValue(c.section, c.name, value, c.size), c.result) << c.section << " " << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST_F(LauncherTest, BadValuesAndDamagedFilesAreRefused) {
    fs::path file = folder / "config/lumora/lumora.ini";
    std::string value;
    EXPECT_EQ(readSettingValue("S", "v", value, 512), -1);  // no file yet
    EXPECT_EQ(writeSettingValue("S", "v", "two\nlines"), -1);
    EXPECT_EQ(writeSettingValue("S", "v", std::string("nul\0byte", 8)), -1);
    EXPECT_FALSE(fs::exists(file));

    writeText(file, std::string("[S]\nv=1\0", 8));
    EXPECT_EQ(readSettingValue("S", "v", value, 512), -1);
    EXPECT_EQ(writeSettingValue("S", "v", "2"), -1);  // a damaged file is not overwritten
    EXPECT_EQ(readText(file), std::string("[S]\nv=1\0", 8));

    writeText(file, "[S]\nv=" + std::string(SETTINGS_FILE_LIMIT, 'x') + "\n");
    EXPECT_EQ(readSettingValue("S", "v", value, SETTINGS_FILE_LIMIT * 2), -1);
}

TEST_F(LauncherTest, TheRememberedLibraryHasOneValuePerPlatformBuildAndKind) {
    EXPECT_EQ(clientDllValueName("Linux64", "Release", "gui"), "lmClientDllName-Linux64-Release-gui");
    EXPECT_EQ(remembered(), "(none)");
    ASSERT_EQ(writeClientDllSetting("/opt/lm/lib.so"), 0);
    EXPECT_EQ(remembered(), "/opt/lm/lib.so");
    EXPECT_NE(readText(folder / "config/lumora/lumora.ini")
                  .find("[Software\\KRN\\Lumora!\\CurrentClient]\nlmClientDllName-" LM_PLATFORM_WORD
                        "-Release-gui=/opt/lm/lib.so\n"),
              std::string::npos);
    EXPECT_EQ(writeClientDllSetting(std::string(CLIENT_DLL_SETTING_SIZE, 'p').c_str()), -1);
    EXPECT_EQ(remembered(), "/opt/lm/lib.so");
}

// ---- choosing, starting and updating the library ----------------------------------

TEST_F(LauncherTest, FirstStartLoadsTheBuiltNameAndRemembersIt) {
    std::string errors = run({"lmclient", "server.example:8555", "ORDERS"});
    EXPECT_EQ(errors, "");
    std::vector<std::string> expected = {
        "a initClient mode=1 release=" LM_RELEASE_TEXT
        " exe=/opt/lm/lmclient cwd=/home/user/ folder=" + folderOf(LM_LAUNCHER_CLIENT_A) +
            " loader=set exit=null pending=null idle=null",
        "a setCommandLineArguments 3 |lmclient|server.example:8555|ORDERS",
        "a connectToServer",
        "a enterClientMainLoop",
        "a getUpdatedClient",
        "a unloaded",
    };
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(remembered(), LM_LAUNCHER_CLIENT_A);
}

TEST_F(LauncherTest, WithoutArgumentsTheLibraryGetsTheBareCommandLine) {
    // The library then reads lm_parms.txt from the executable folder it was given.
    run({"lmclient"});
    std::vector<std::string> lines = calls();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "a setCommandLineArguments 1 |lmclient");
}

TEST_F(LauncherTest, TheRememberedLibraryIsTriedFirst) {
    struct Case {
        std::string remembered;
        const char* firstCall;
        std::string reported;
        std::string rememberedAfter;
    } cases[] = {
        {LM_LAUNCHER_CLIENT_B, "b initClient", "", LM_LAUNCHER_CLIENT_B},
        // Gone: reported, then the built name is loaded and remembered instead.
        {"/nonexistent/lmclient.so", "a initClient",
         "LoadLibrary /nonexistent/lmclient.so failed with syserr code", LM_LAUNCHER_CLIENT_A},
        // A library without all entry points is passed over like a missing one.
        {std::string(LM_MISSING_EXPORT_CLIENT_DIR) + fs::path(LM_LAUNCHER_CLIENT_A).filename().string(),
         "a initClient", "Dll symbol error setPluginArguments", LM_LAUNCHER_CLIENT_A},
    };
    for (const Case& c : cases) {
        fs::remove(folder / "calls.log");
        ASSERT_EQ(writeClientDllSetting(c.remembered.c_str()), 0);
        std::string errors = run({"lmclient", "h", "l"});
        std::vector<std::string> lines = calls();
        ASSERT_FALSE(lines.empty()) << c.remembered;
        EXPECT_EQ(lines[0].substr(0, 12), c.firstCall) << c.remembered;
        if (c.reported.empty()) {
            EXPECT_EQ(errors, "") << c.remembered;
        } else {
            EXPECT_NE(errors.find(c.reported), std::string::npos) << errors;
        }
        EXPECT_EQ(remembered(), c.rememberedAfter) << c.remembered;
    }
}

TEST_F(LauncherTest, AnUpdateReplacesTheLibraryWithoutReconnecting) {
    setenv("LMLAUNCHER_UPDATE_a", LM_LAUNCHER_CLIENT_B, 1);
    EXPECT_EQ(run({"lmclient", "h", "l"}), "");
    std::vector<std::string> lines = calls();
    std::vector<std::string> expected = {
        "a setCommandLineArguments 3 |lmclient|h|l",
        "a connectToServer",
        "a enterClientMainLoop",
        "a update set",
        "a getUpdatedClient",
        "a unloaded",  // the old library leaves before the new one starts
        "b setCommandLineArguments 3 |lmclient|h|l",
        "b enterClientMainLoop",
        "b getUpdatedClient",
        "b unloaded",
    };
    ASSERT_EQ(lines.size(), expected.size() + 2);
    EXPECT_EQ(lines[0].substr(0, 19), "a initClient mode=1");
    EXPECT_EQ(lines[7].substr(0, 19), "b initClient mode=1");
    lines.erase(lines.begin() + 7);
    lines.erase(lines.begin());
    EXPECT_EQ(lines, expected);
    // The next start goes straight to the update.
    EXPECT_EQ(remembered(), LM_LAUNCHER_CLIENT_B);
}

TEST_F(LauncherTest, AFailedUpdateEndsTheLauncherAndIsNotRemembered) {
    setenv("LMLAUNCHER_UPDATE_a", "/nonexistent/update.so", 1);
    std::string errors = run({"lmclient", "h", "l"});
    EXPECT_NE(errors.find("LoadLibrary /nonexistent/update.so failed"), std::string::npos);
    std::vector<std::string> lines = calls();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "a getUpdatedClient");
    EXPECT_EQ(lines.back(), "a unloaded");
    EXPECT_EQ(remembered(), LM_LAUNCHER_CLIENT_A);
}

TEST_F(LauncherTest, NoUsableLibraryIsReportedAndEndsWithCodeZero) {
    struct Case {
        std::string executableFolder;
        const char* reported;
    } cases[] = {
        {(fs::temp_directory_path() / "lm-no-such-folder/").string(), "LoadLibrary "},
        {LM_MISSING_EXPORT_CLIENT_DIR, "Dll symbol error setPluginArguments"},
        // The built name would reach 512 characters: nothing is even tried.
        {"/" + std::string(600, 'd') + "/", "Failed to load lmclient dll."},
    };
    for (const Case& c : cases) {
        g_process.executableFolder = c.executableFolder;
        std::string errors = run({"lmclient", "h", "l"});
        EXPECT_NE(errors.find(c.reported), std::string::npos) << errors;
        EXPECT_NE(errors.find("Failed to load lmclient dll."), std::string::npos) << errors;
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(remembered(), "(none)");
    }
}

TEST_F(LauncherTest, TheLoaderCallbackReportsOnlyWhenAsked) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadClientCallback("/nonexistent/quiet.so", 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loadClientCallback(nullptr, 1), nullptr);

    void* functions = loadClientCallback(LM_LAUNCHER_CLIENT_B, 0);
    ASSERT_NE(functions, nullptr);
    EXPECT_EQ(static_cast<ClientDllFunctions*>(functions)->path, LM_LAUNCHER_CLIENT_B);
    EXPECT_EQ(remembered(), LM_LAUNCHER_CLIENT_B);
    freeClientLibrary(static_cast<ClientDllFunctions*>(functions));
}

// ---- the lmclient program ---------------------------------------------------------

// Runs a copy of lmclient placed in its own folder beside a copy of the
// stand-in under the built name; the exit code.
int runLmclient(const fs::path& folder, const std::vector<std::string>& arguments) {
    pid_t child = ::fork();
    if (child == 0) {
        std::vector<std::string> words = {(folder / "bin/lmclient").string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (::chdir(folder.c_str()) != 0) ::_exit(120);
        // The reports of a failed load are checked in process; keep them out of the test's output.
        if (!std::freopen((folder / "stderr.txt").c_str(), "w", stderr)) ::_exit(122);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LauncherTest, TheProgramPassesItsPathsAndTheLibraryEndsTheProcess) {
    fs::create_directories(folder / "bin");
    fs::copy_file(LM_LMCLIENT_PATH, folder / "bin/lmclient");
    fs::copy_file(LM_LAUNCHER_CLIENT_A, folder / "bin" / fs::path(LM_LAUNCHER_CLIENT_A).filename());
    setenv("LMLAUNCHER_EXIT_a", "7", 1);
    EXPECT_EQ(runLmclient(folder, {"host", "APP"}), 7);
    std::string bin = (folder / "bin").string();
    std::vector<std::string> expected = {
        "a initClient mode=1 release=" LM_RELEASE_TEXT " exe=" + bin + "/lmclient cwd=" + folder.string() +
            "/ folder=" + bin + "/ loader=set exit=null pending=null idle=null",
        "a setCommandLineArguments 3 |" + bin + "/lmclient|host|APP",
        "a connectToServer",
        "a enterClientMainLoop",
        "a exit 7",
        "a unloaded",
    };
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(remembered(), (folder / "bin" / fs::path(LM_LAUNCHER_CLIENT_A).filename()).string());
}

TEST_F(LauncherTest, TheProgramWithoutALibraryEndsWithCodeZero) {
    fs::create_directories(folder / "bin");
    fs::copy_file(LM_LMCLIENT_PATH, folder / "bin/lmclient");
    EXPECT_EQ(runLmclient(folder, {"host", "APP"}), 0);
    EXPECT_TRUE(calls().empty());
}

}  // namespace
