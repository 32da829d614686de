// The listener service installer, run against a temporary unit folder with a
// recording stand-in for systemctl (never the real /etc/systemd or systemctl).
#include "launcherinstall.h"

#include "file_text.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

// ---- command line and unit text -------------------------------------------------

struct ParsedCase {
    std::vector<std::string> arguments;
    bool elevated, release, help, hasAlternate, alternateMissing;
    const char* alternate;
    const char* listenerPath;
    const char* serviceName;
};

TEST(InstallerArguments, OptionsPathsAndTheElevationMarker) {
    std::string longPath(300, 'p');
    ParsedCase cases[] = {
        {{}, false, false, false, false, false, "", "", "LM_Listener"},
        {{"/release"}, false, true, false, false, false, "", "", "LM_Listener"},
        {{"/Alternate", "test", "/RELEASE"}, false, true, false, true, false, "test", "", "LM_Listener-test"},
        {{"uac-elevate", "/RELEASE"}, true, true, false, false, false, "", "", "LM_Listener"},
        {{"/RELEASE", "UAC-ELEVATE"}, false, true, false, false, false, "", "UAC-ELEVATE", "LM_Listener"},
        {{"/?"}, false, false, true, false, false, "", "", "LM_Listener"},
        {{"/help", "bin/lmlistener"}, false, false, true, false, false, "", "bin/lmlistener", "LM_Listener"},
        // A later path replaces an earlier one; unknown options are ignored.
        {{"first", "/unknown", "/opt/lm/lmlistener"}, false, false, false, false, false, "", "/opt/lm/lmlistener",
         "LM_Listener"},
        {{"lmlistener", longPath}, false, false, false, false, false, "", "lmlistener", "LM_Listener"},
        {{"/ALTERNATE"}, false, false, false, true, true, "", "", "LM_Listener-"},
    };
    for (const ParsedCase& c : cases) {
        std::vector<std::string> words = {"lmlistenerinstaller"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        InstallerOptions options;
        parseInstallerArguments(int(argv.size()), argv.data(), options);
        std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(options.elevated, c.elevated) << label;
        EXPECT_EQ(options.release, c.release) << label;
        EXPECT_EQ(options.help, c.help) << label;
        EXPECT_EQ(options.hasAlternate, c.hasAlternate) << label;
        EXPECT_EQ(options.alternateMissing, c.alternateMissing) << label;
        EXPECT_EQ(options.alternate, c.alternate) << label;
        EXPECT_EQ(options.listenerPath, c.listenerPath) << label;
        EXPECT_EQ(listenerServiceName(options), c.serviceName) << label;
        // What an elevated instance receives: everything but the marker.
        std::vector<std::string> passed(c.arguments.begin() + (c.elevated ? 1 : 0), c.arguments.end());
        EXPECT_EQ(options.arguments, passed) << label;
    }
}

TEST(InstallerServiceName, OnlyNamesThatCanNameAUnitFile) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"LM_Listener", true},
        {"LM_Listener-test", true},
        {"LM_Listener-v2.3_b", true},
        {"LM_Listener-" + std::string(230, 'x'), true},
        {"LM_Listener-" + std::string(240, 'x'), false},  // the unit name would pass 255
        {"", false},
        {"LM_Listener-../../tmp/x", false},
        {"LM_Listener-a b", false},
        {"LM_Listener-a\nExecStart=/bin/sh", false},
        {"LM_Listener-x@y", false},
        {"LM_Listener-%n", false},
        {"LM_Listener-\xe9", false},
        {".hidden", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidServiceName(c.name), c.valid) << c.name;
}

TEST(InstallerUnitText, TheListenerPathIsOneEscapedWord) {
    struct Case {
        const char* path;
        int result;
        const char* quoted;
    } cases[] = {
        {"/usr/sbin/lmlistener", 0, "\"/usr/sbin/lmlistener\""},
        {"/opt/my lm/lmlistener", 0, "\"/opt/my lm/lmlistener\""},
        {"/opt/a%i$HOME\"q\\b", 0, "\"/opt/a%%i$$HOME\\\"q\\\\b\""},
        {"relative/lmlistener", -1, ""},
        {"", -1, ""},
        {"/opt/a\nExecStartPre=/bin/sh", -1, ""},
        {"/opt/a\tb", -1, ""},
    };
    for (const Case& c : cases) {
        std::string quoted = "old";
        EXPECT_EQ(unitExecPath(c.path, quoted), c.result) << c.path;
        EXPECT_EQ(quoted, c.quoted) << c.path;
    }
    EXPECT_EQ(listenerUnitText("LM_Listener-test", "\"/opt/lm/lmlistener\""),
              "[Unit]\nDescription=LM_Listener-test\nWants=network-online.target\nAfter=network-online.target\n\n"
              "[Service]\nType=simple\nExecStart=\"/opt/lm/lmlistener\"\nKillMode=process\n\n"
              "[Install]\nWantedBy=multi-user.target\n");
}

// ---- installing and releasing -------------------------------------------------------

class InstallerTest : public testing::Test {
protected:
    fs::path folder, units, listener;
    std::string savedDirectory;

    void SetUp() override {
        char pattern[] = "/tmp/lminstallerXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        units = folder / "units";
        fs::create_directories(units);
        fs::create_directories(folder / "bin");
        listener = folder / "bin/lmlistener";
        writeScript(listener, "exit 0\n");
        // systemctl records its arguments and fails the verb named in LMTEST_SYSTEMCTL_FAIL.
        writeScript(folder / "systemctl",
                    "echo \"$*\" >> \"" + (folder / "systemctl.log").string() +
                        "\"\n[ \"$1\" = \"$LMTEST_SYSTEMCTL_FAIL\" ] && exit 3\nexit 0\n");
        setenv("LM_SYSTEMD_UNIT_DIR", units.c_str(), 1);
        setenv("LM_SYSTEMCTL", (folder / "systemctl").c_str(), 1);
        setenv("LM_ELEVATE_COMMAND", "", 1);
        unsetenv("LMTEST_SYSTEMCTL_FAIL");
        testSetSystemdRunning(1);
        testSetAdministrator(1);
        char cwd[4096];
        savedDirectory = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    }
    void TearDown() override {
        testSetSystemdRunning(-1);
        testSetAdministrator(-1);
        unsetenv("LM_SYSTEMD_UNIT_DIR");
        unsetenv("LM_SYSTEMCTL");
        unsetenv("LM_ELEVATE_COMMAND");
        unsetenv("LMTEST_SYSTEMCTL_FAIL");
        EXPECT_EQ(::chdir(savedDirectory.c_str()), 0);
        fs::remove_all(folder);
    }

    struct Result {
        int code;
        std::string out, err;
    };
    Result install(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "lmlistenerinstaller");
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int code = installerMain(int(arguments.size()), argv.data());
        std::string out = testing::internal::GetCapturedStdout();
        return {code, out, testing::internal::GetCapturedStderr()};
    }
    std::string systemctlCalls() { return readText(folder / "systemctl.log"); }
    std::vector<std::string> unitFiles() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(units)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(InstallerTest, InstallWritesEnablesAndStartsTheUnit) {
    Result result = install({listener.string()});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "LM listener installer: LM listener service 'LM_Listener' was successfully installed and "
                          "started using the lmlistener executable found at '" +
                              listener.string() +
                              "'.\nIt will start automatically each time you reboot this computer.\n");
    EXPECT_EQ(readText(units / "LM_Listener.service"),
              listenerUnitText("LM_Listener", "\"" + listener.string() + "\""));
    EXPECT_EQ(fs::status(units / "LM_Listener.service").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(systemctlCalls(), "daemon-reload\nenable LM_Listener.service\nstart LM_Listener.service\n");
    EXPECT_EQ(unitFiles(), std::vector<std::string>{"LM_Listener.service"});
}

TEST_F(InstallerTest, ARelativeListenerPathIsMadeAbsolute) {
    ASSERT_EQ(::chdir((folder / "bin").c_str()), 0);
    Result result = install({"/ALTERNATE", "test", "../bin/./lmlistener"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(readText(units / "LM_Listener-test.service").find("ExecStart=\"" + listener.string() + "\"\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("found at '" + listener.string() + "'"), std::string::npos);
}

TEST_F(InstallerTest, InstallingTwiceFindsTheNameTaken) {
    ASSERT_EQ(install({listener.string()}).code, 0);
    std::string before = readText(units / "LM_Listener.service");
    writeScript(folder / "bin/other", "exit 0\n");
    Result result = install({(folder / "bin/other").string()});
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.err, "LM listener installer: The specified service name 'LM_Listener' already exists\n");
    EXPECT_EQ(readText(units / "LM_Listener.service"), before);
    EXPECT_EQ(unitFiles(), std::vector<std::string>{"LM_Listener.service"});
}

TEST_F(InstallerTest, ReleaseRemovesOnlyTheNamedService) {
    ASSERT_EQ(install({listener.string()}).code, 0);
    ASSERT_EQ(install({"/ALTERNATE", "test", listener.string()}).code, 0);
    fs::remove(folder / "systemctl.log");
    Result result = install({"/release", "/alternate", "test"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "LM listener installer: LM listener service 'LM_Listener-test' was successfully released.\n");
    EXPECT_EQ(systemctlCalls(), "stop LM_Listener-test.service\ndisable LM_Listener-test.service\ndaemon-reload\n");
    EXPECT_EQ(unitFiles(), std::vector<std::string>{"LM_Listener.service"});

    // Again: the service is gone.
    result = install({"/RELEASE", "/ALTERNATE", "test"});
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.err, "Opening service 'LM_Listener-test' failed: No such file or directory\n");
}

TEST_F(InstallerTest, FailuresShowOneMessageAndLeaveNoBrokenService) {
    writeScript(folder / "bin/plain", "exit 0\n");
    fs::permissions(folder / "bin/plain", fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        std::vector<std::string> arguments;
        const char* failVerb;
        std::string message;
        std::vector<std::string> unitsAfter;
        std::string calls;
    } cases[] = {
        {{(folder / "bin/missing").string()}, "",
         "LM Service Opening: Couldn't find lmlistener executable '" + (folder / "bin/missing").string() + "'\n",
         {}, ""},
        {{(folder / "bin/plain").string()}, "",
         "LM Service Opening: Couldn't find lmlistener executable '" + (folder / "bin/plain").string() + "'\n",
         {}, ""},
        {{folder.string() + "/bin/"}, "",
         "LM Service Opening: Couldn't find lmlistener executable '" + folder.string() + "/bin/'\n", {}, ""},
        {{"/ALTERNATE", "../../escape", listener.string()}, "",
         "LM CreateService failed: The service name is invalid.\n", {}, ""},
        // Enabling failed: the unit goes again.
        {{listener.string()}, "enable", "LM CreateService failed: " + (folder / "systemctl").string() +
                                            " enable LM_Listener.service ended with exit code 3\n",
         {}, "daemon-reload\nenable LM_Listener.service\ndaemon-reload\n"},
        // Starting failed: the service stays installed, as created.
        {{listener.string()}, "start", "LM StartService failed: " + (folder / "systemctl").string() +
                                           " start LM_Listener.service ended with exit code 3\n",
         {"LM_Listener.service"}, "daemon-reload\nenable LM_Listener.service\nstart LM_Listener.service\n"},
        {{"/RELEASE", "/ALTERNATE", "../../escape"}, "",
         "Opening service 'LM_Listener-../../escape' failed: The service name is invalid.\n", {}, ""},
    };
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(units)) fs::remove(entry.path());
        fs::remove(folder / "systemctl.log");
        setenv("LMTEST_SYSTEMCTL_FAIL", c.failVerb, 1);
        Result result = install(c.arguments);
        EXPECT_EQ(result.code, -1) << c.message;
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(unitFiles(), c.unitsAfter) << c.message;
        EXPECT_EQ(systemctlCalls(), c.calls) << c.message;
    }
    // Nothing escaped the unit folder.
    EXPECT_FALSE(fs::exists(folder / "escape.service"));
    EXPECT_FALSE(fs::exists(fs::path("/tmp/escape.service")));
}

TEST_F(InstallerTest, ARemovalThatSystemdRefusesKeepsTheUnit) {
    ASSERT_EQ(install({listener.string()}).code, 0);
    setenv("LMTEST_SYSTEMCTL_FAIL", "disable", 1);
    Result result = install({"/RELEASE"});
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.err, "Removing service 'LM_Listener' failed: " + (folder / "systemctl").string() +
                              " disable LM_Listener.service ended with exit code 3\n");
    EXPECT_EQ(unitFiles(), std::vector<std::string>{"LM_Listener.service"});
}

TEST_F(InstallerTest, WithoutSystemdTheUnitIsWrittenButNotStarted) {
    testSetSystemdRunning(0);
    Result result = install({listener.string()});
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.err, "LM StartService failed: systemd is not running.\n");
    EXPECT_EQ(unitFiles(), std::vector<std::string>{"LM_Listener.service"});
    result = install({"/RELEASE"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(unitFiles().empty());
    EXPECT_EQ(systemctlCalls(), "");
}

TEST_F(InstallerTest, AnUnusableUnitFolderIsTheServiceManagerFailing) {
    struct Case {
        fs::path unitFolder;
        const char* text;
    } cases[] = {
        {folder / "none", "No such file or directory"},
        {listener, "Not a directory"},
    };
    for (const Case& c : cases) {
        setenv("LM_SYSTEMD_UNIT_DIR", c.unitFolder.c_str(), 1);
        for (const char* option : {"", "/RELEASE"}) {
            Result result = install(*option ? std::vector<std::string>{option} : std::vector<std::string>{});
            EXPECT_EQ(result.code, -1);
            EXPECT_EQ(result.err, std::string("OpenSCManager failed: ") + c.text + "\n");
        }
    }
}

TEST_F(InstallerTest, HelpShowsTheUsageAndDoesNothingElse) {
    Result result = install({"/ALTERNATE", "x", "/HELP", listener.string()});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out,
              "lmlistenerinstaller [/RELEASE] [/ALTERNATE alternate] [lmlistener-path]\n\n"
              "[/RELEASE]\t\tRemove this service.\n"
              "[/ALTERNATE alternate]\tUse an alternate service name.\n"
              "\t\t\tThis will result in a service named\n"
              "\t\t\tLM_Listener-(alternate)\n"
              "[/?] or [/HELP]\t\tShow this message.\n");
    EXPECT_TRUE(unitFiles().empty());
    EXPECT_EQ(systemctlCalls(), "");

    // An alternate without its name names no service: the usage, as a failure.
    result = install({"/ALTERNATE"});
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.err, installerUsageText());
    EXPECT_TRUE(unitFiles().empty());
}

// ---- elevation --------------------------------------------------------------------------

// Runs installerMain without administrator rights in a child process (a
// relaunch replaces the process); the child's exit code.
int runUnelevated(const std::vector<std::string>& arguments, const fs::path& output) {
    std::ofstream{output};  // empty; both streams of the child append to it
    pid_t child = ::fork();
    if (child == 0) {
        if (!std::freopen(output.c_str(), "a", stderr) || !std::freopen(output.c_str(), "a", stdout)) ::_exit(120);
        testSetAdministrator(0);
        std::vector<std::string> words = {"lmlistenerinstaller"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        ::_exit(installerMain(int(words.size()), argv.data()) & 0xFF);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstallerTest, WithoutRightsTheInstallerStartsItselfAgainElevated) {
    fs::path record = folder / "elevate.log";
    writeScript(folder / "elevate", "for a in \"$@\"; do echo \"[$a]\"; done > \"" + record.string() + "\"\nexit 0\n");
    setenv("LM_ELEVATE_COMMAND", (folder / "elevate").c_str(), 1);
    EXPECT_EQ(runUnelevated({"/RELEASE", "/opt/my lm/lmlistener"}, folder / "out.txt"), 0);
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(readText(record),
              "[" + std::string(self, size_t(length)) + "]\n[UAC-ELEVATE]\n[/RELEASE]\n[/opt/my lm/lmlistener]\n");

    // An elevated instance never relaunches: it goes on (and here finds no service).
    fs::remove(record);
    EXPECT_EQ(runUnelevated({"uac-elevate", "/RELEASE"}, folder / "out.txt"), 255);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(readText(folder / "out.txt"), "Opening service 'LM_Listener' failed: No such file or directory\n");

    // A relaunch that cannot start is shown and passed over.
    setenv("LM_ELEVATE_COMMAND", (folder / "no-such-command").c_str(), 1);
    EXPECT_EQ(runUnelevated({"/RELEASE"}, folder / "out.txt"), 255);
    EXPECT_EQ(readText(folder / "out.txt"),
              "LM Listener installer error: Elevating UAC privileges failed ShellExecute 2.  The installer will "
              "attempt to continue the requested action.\n"
              "Opening service 'LM_Listener' failed: No such file or directory\n");
}

// ---- the program -------------------------------------------------------------------------

TEST_F(InstallerTest, TheProgramEndsWith255AfterAFailure) {
    struct Case {
        std::string arguments;
        int code;
    } cases[] = {
        {"/?", 0},
        {"/RELEASE", 255},
    };
    for (const Case& c : cases) {
        std::string command = std::string(LM_INSTALLER_PATH) + " " + c.arguments + " > /dev/null 2>&1";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.arguments;
    }
}

}  // namespace
