// The QD file-handle layer: dispatch on handles and name forms, local name
// operations, and the client, debugger, console and printer hooks.
#include "common.h"
#include "file_os.h"
#include "names.h"
#include "qdfile.h"
#include "temp_drive.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What the device hooks saw.
struct DeviceLog {
    std::string debugData;
    int debugChannel = -1;
    std::string console;
    std::string printer;
    std::string printerOpened;
    int printerCloses = 0;
};
DeviceLog s_devices;

int hookDebug(int channel, const void* data, int size) {
    s_devices.debugChannel = channel;
    s_devices.debugData.append(static_cast<const char*>(data), size);
    return size;
}
int hookConsole(const char* text, int size) {
    s_devices.console.append(text, size);
    return size;
}
int hookOpenPrinter(const char* name) {
    s_devices.printerOpened = name;
    return 0;
}
int hookWritePrinter(const char* text, int size) {
    s_devices.printer.append(text, size);
    return size;
}
int hookClosePrinter() {
    ++s_devices.printerCloses;
    return 0;
}

// A client that answers every open with one handle of its range or, for
// names holding "bad", with a number outside it.
std::string s_clientOpened;
int s_clientCloses = 0;
int clientOpen(const char* name, int, int) {
    s_clientOpened = name;
    return std::strstr(name, "bad") ? 42 : 512;
}
int clientClose(int) {
    ++s_clientCloses;
    return 0;
}
int clientRead(int, void* buffer, int size) {
    std::memset(buffer, 'c', size);
    return size + (size == 7 ? 1 : 0);  // a 7-byte request gets one byte too many
}
// The user takes the default the dialog offers.
std::string s_dialogShown;
int clientDialog(const char* dialogName, const char* defaultPath, char* chosen, size_t size) {
    s_dialogShown = std::string(dialogName) + "|" + defaultPath;
    std::snprintf(chosen, size, "%s", defaultPath);
    return 0;
}

class QdFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_qdClientLink = {};
        g_qdDeviceHooks = {};
        s_devices = DeviceLog();
        s_clientOpened.clear();
        s_clientCloses = 0;
        s_dialogShown.clear();
        drive.setUp();
        root = drive.root;
        fs::create_directories(root + "/DATA");
    }
    void TearDown() override {
        qdCloseFile(QD_PRINTER_HANDLE);
        drive.tearDown();
        g_qdClientLink = {};
        g_qdDeviceHooks = {};
    }
    TempDrive drive;
    std::string root;
};

TEST_F(QdFileTest, OperatingSystemFilesThroughQdNames) {
    char resolved[LM_MAX_PATH] = "";
    int handle = qdOpenFile("C:\\DATA\\new.dat", resolved, 2, 1);
    ASSERT_GE(handle, QD_OS_HANDLE_FIRST);
    ASSERT_LE(handle, QD_OS_HANDLE_LAST);
    EXPECT_EQ(std::string(resolved), root + "/DATA/new.dat");
    EXPECT_EQ(qdIsRegularHandle(handle), 1);
    ASSERT_EQ(qdWriteFile(handle, "hello world", 11), 11);
    EXPECT_EQ(qdFileSize(handle), 11);
    EXPECT_EQ(qdSeekFile(handle, 6, LM_SEEK_SET), 6);
    char buffer[16] = {};
    EXPECT_EQ(qdReadFile(handle, buffer, 5), 5);
    EXPECT_STREQ(buffer, "world");
    ASSERT_EQ(qdRewindFile(handle), 0);
    EXPECT_EQ(qdReadFile(handle, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    int64_t modified = 0;
    ASSERT_EQ(qdGetFileTime(handle, &modified), 0);
    EXPECT_GT(modified, FILETIME_UNIX_EPOCH);
    // The time set on the name is the time the next open reads.
    int64_t stamp = FILETIME_UNIX_EPOCH + int64_t{1234567890} * 10000000;
    ASSERT_EQ(qdSetFileTime("C:\\DATA\\new.dat", stamp), 0);
    int again = qdOpenFile("C:\\DATA\\new.dat", nullptr, 0, 0);
    ASSERT_GT(again, 0);
    ASSERT_EQ(qdGetFileTime(again, &modified), 0);
    EXPECT_EQ(modified, stamp);
    EXPECT_EQ(qdCloseFile(again), 0);
    ASSERT_EQ(qdTruncateFile(handle), 0);
    EXPECT_EQ(qdFileSize(handle), 0);
    ASSERT_EQ(qdCloseFile(handle), 0);
    EXPECT_EQ(qdReadFile(handle, buffer, 1), -1);
    EXPECT_EQ(getLmError(), 4206);

    // Mode 1 refuses an existing file; mode 0 a missing one.
    EXPECT_EQ(qdOpenFile("C:\\DATA\\new.dat", nullptr, 2, 1), -1);
    EXPECT_EQ(getLmError(), 4150);
    EXPECT_EQ(qdOpenFile("C:\\DATA\\missing.dat", nullptr, 0, 0), -1);
    EXPECT_EQ(getLmError(), 4152);
    // Wildcards never reach the file system.
    EXPECT_EQ(qdOpenFile("C:\\DATA\\*.dat", nullptr, 0, 0), -1);
    EXPECT_EQ(getLmError(), 600);
    // Raw paths are opened as they are.
    handle = qdOpenFile((":" + root + "/DATA/new.dat").c_str(), nullptr, 0, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(qdCloseFile(handle), 0);
}

// A transfer at an offset is a seek there and the transfer: the slot stands
// after the bytes moved, and a handle that cannot be placed there moves
// nothing and says so (-2) apart from a transfer that failed (-1).
TEST_F(QdFileTest, TransfersAtAnOffset) {
    int handle = qdOpenFile("C:\\DATA\\at.dat", nullptr, 2, 1);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(qdWriteFileAt(handle, 0, "0123456789", 10), 10);
    EXPECT_EQ(qdWriteFileAt(handle, 4, "ab", 2), 2);
    EXPECT_EQ(qdSeekFile(handle, 0, LM_SEEK_CUR), 6);
    char buffer[16] = {};
    EXPECT_EQ(qdReadFileAt(handle, 2, buffer, 5), 5);
    EXPECT_STREQ(buffer, "23ab6");
    EXPECT_EQ(qdSeekFile(handle, 0, LM_SEEK_CUR), 7);
    // Past the end: what is there, then nothing.
    EXPECT_EQ(qdReadFileAt(handle, 8, buffer, 5), 2);
    EXPECT_EQ(qdReadFileAt(handle, 10, buffer, 5), 0);
    // An append at the end grows the file as a seek and a write do.
    EXPECT_EQ(qdWriteFileAt(handle, 10, "xy", 2), 2);
    EXPECT_EQ(qdFileSize(handle), 12);

    struct Case {
        const char* what;
        int handle;
        int64_t offset;
        int error;
    };
    const Case unplaced[] = {
        {"before the start", handle, -1, 731},
        {"outside every range", 99999, 0, 4206},
        {"a slot not in use", QD_OS_HANDLE_LAST, 0, 4206},
        {"a client without a link", 600, 0, 4620},
    };
    for (const Case& c : unplaced) {
        setLmError(0);
        EXPECT_EQ(qdReadFileAt(c.handle, c.offset, buffer, 1), -2) << c.what;
        EXPECT_EQ(getLmError(), c.error) << c.what;
        setLmError(0);
        EXPECT_EQ(qdWriteFileAt(c.handle, c.offset, "z", 1), -2) << c.what;
        EXPECT_EQ(getLmError(), c.error) << c.what;
    }
    EXPECT_EQ(qdFileSize(handle), 12);  // nothing written by the refused ones
    EXPECT_EQ(qdSeekFile(handle, 0, LM_SEEK_CUR), 12);
    EXPECT_EQ(qdWriteFileAt(handle, 0, "z", -1), -1);
    EXPECT_EQ(getLmError(), 4513);
    ASSERT_EQ(qdCloseFile(handle), 0);
}

TEST_F(QdFileTest, LocksOfOneFile) {
    int first = qdOpenFile("C:\\DATA\\locks.dat", nullptr, 2, 3);
    ASSERT_GT(first, 0);
    ASSERT_EQ(qdLockFile(first, 100, 10, 0, 1), 0);
    // The same slot never takes an overlapping range twice.
    EXPECT_EQ(qdLockFile(first, 105, 1, 0, 2), -1);
    EXPECT_EQ(qdUnlockFile(first, 100, 10), 0);
    EXPECT_EQ(qdUnlockFile(first, 100, 10), -1);
    EXPECT_EQ(qdLockFile(first, -1, 10, 0, 3), -1);
    EXPECT_EQ(getLmError(), 4513);
    EXPECT_EQ(qdCloseFile(first), 0);
}

TEST_F(QdFileTest, HandlesOutsideEveryRange) {
    char buffer[4];
    for (int handle : {0, -3, 11002, 99999}) {
        EXPECT_EQ(qdReadFile(handle, buffer, 1), -1);
        EXPECT_EQ(getLmError(), 4206);
        EXPECT_EQ(qdCloseFile(handle), -1);
        EXPECT_EQ(qdSeekFile(handle, 0, LM_SEEK_SET), -1);
        EXPECT_EQ(qdIsRegularHandle(handle), -1);
    }
    EXPECT_EQ(qdReadFile(QD_OS_HANDLE_LAST, buffer, 1), -1);  // a slot not in use
    EXPECT_EQ(getLmError(), 4206);
}

TEST_F(QdFileTest, DebuggerChannels) {
    EXPECT_EQ(qdOpenFile("DEBUG:5", nullptr, 2, 3), 1005);
    EXPECT_EQ(qdOpenFile("debug:9999 rest", nullptr, 2, 3), 10999);
    EXPECT_EQ(qdOpenFile("DEBUG:0", nullptr, 2, 3), 1000);
    for (const char* bad : {"DEBUG:10000", "DEBUG:", "DEBUG:5x", "DEBUG:-1"}) {
        EXPECT_EQ(qdOpenFile(bad, nullptr, 2, 3), -1) << bad;
        EXPECT_EQ(getLmError(), 4129) << bad;
    }
    char buffer[4];
    EXPECT_EQ(qdReadFile(1005, buffer, 4), -1);
    EXPECT_EQ(getLmError(), 626);
    EXPECT_EQ(qdSeekFile(1005, 0, LM_SEEK_SET), -1);
    EXPECT_EQ(getLmError(), 626);
    EXPECT_EQ(qdLockFile(1005, 0, 1, 0, 0), -1);
    EXPECT_EQ(getLmError(), 626);
    EXPECT_EQ(qdWriteFile(1005, "abc", 3), -1);  // no debugger link bound
    EXPECT_EQ(getLmError(), 626);
    g_qdDeviceHooks.writeDebugData = hookDebug;
    EXPECT_EQ(qdWriteFile(1005, "abc", 3), 3);
    EXPECT_EQ(s_devices.debugChannel, 5);
    EXPECT_EQ(s_devices.debugData, "abc");
    EXPECT_EQ(qdIsRegularHandle(1005), 0);
    EXPECT_EQ(qdCloseFile(1005), 0);
}

TEST_F(QdFileTest, ConsoleAndPrinter) {
    EXPECT_EQ(qdOpenFile("con:", nullptr, 2, 3), QD_CONSOLE_HANDLE);
    EXPECT_EQ(qdOpenFile(":CON:", nullptr, 2, 3), QD_CONSOLE_HANDLE);
    char buffer[4];
    EXPECT_EQ(qdReadFile(QD_CONSOLE_HANDLE, buffer, 4), -1);
    EXPECT_EQ(getLmError(), 4206);
    g_qdDeviceHooks.writeConsole = hookConsole;
    EXPECT_EQ(qdWriteFile(QD_CONSOLE_HANDLE, "line\n", 5), 5);
    EXPECT_EQ(s_devices.console, "line\n");
    EXPECT_EQ(qdCloseFile(QD_CONSOLE_HANDLE), 0);

    EXPECT_EQ(qdWriteFile(QD_PRINTER_HANDLE, "x", 1), -1);
    EXPECT_EQ(getLmError(), 9308);
    EXPECT_EQ(qdCloseFile(QD_PRINTER_HANDLE), -1);
    EXPECT_EQ(getLmError(), 9308);
    g_qdDeviceHooks.openPrintChannel = hookOpenPrinter;
    g_qdDeviceHooks.writePrintChannel = hookWritePrinter;
    g_qdDeviceHooks.closePrintChannel = hookClosePrinter;
    EXPECT_EQ(qdOpenFile("PRN:/laser", nullptr, 2, 3), QD_PRINTER_HANDLE);
    EXPECT_EQ(s_devices.printerOpened, "PRN:/laser");
    // A second printer open closes the first channel.
    EXPECT_EQ(qdOpenFile("PDF:/", nullptr, 2, 3), QD_PRINTER_HANDLE);
    EXPECT_EQ(s_devices.printerCloses, 1);
    EXPECT_EQ(qdWriteFile(QD_PRINTER_HANDLE, "page", 4), 4);
    EXPECT_EQ(s_devices.printer, "page");
    EXPECT_EQ(qdReadFile(QD_PRINTER_HANDLE, buffer, 1), -1);
    EXPECT_EQ(getLmError(), 4206);
    EXPECT_EQ(qdCloseFile(QD_PRINTER_HANDLE), 0);
    EXPECT_EQ(s_devices.printerCloses, 2);
    EXPECT_EQ(qdCloseFile(QD_PRINTER_HANDLE), -1);
    EXPECT_EQ(getLmError(), 9308);
}

TEST_F(QdFileTest, ClientFilesWithoutAndWithALink) {
    char buffer[8];
    // No client link: every client operation is a lost connection.
    EXPECT_EQ(qdOpenFile("@:c:\\x.dat", nullptr, 2, 3), -1);
    EXPECT_EQ(getLmError(), 4620);
    auto expectLost = [](int rc, const char* what) {
        EXPECT_EQ(rc, -1) << what;
        EXPECT_EQ(getLmError(), 4620) << what;
    };
    expectLost(qdReadFile(600, buffer, 1), "read");
    expectLost(qdWriteFile(600, "x", 1), "write");
    expectLost(qdCloseFile(600), "close");
    expectLost(qdDeleteFile("@:c:\\x"), "delete");
    expectLost(qdIsDirectory("@:c:\\"), "is directory");
    expectLost(qdTruncateFile(600), "truncate");
    expectLost(qdLockFile(600, 0, 1, 0, 0), "lock");
    expectLost(static_cast<int>(qdSeekFile(600, 0, LM_SEEK_SET)), "seek");
    EXPECT_EQ(qdSetFileAttributes("@:c:\\x", 1), -1);
    EXPECT_EQ(getLmError(), 626);

    g_qdClientLink.openFile = clientOpen;
    g_qdClientLink.closeFile = clientClose;
    g_qdClientLink.readFile = clientRead;
    char resolved[LM_MAX_PATH];
    EXPECT_EQ(qdOpenFile("@:c:\\x.dat", resolved, 2, 3), 512);
    EXPECT_STREQ(resolved, "@:c:\\x.dat");
    EXPECT_EQ(qdReadFile(512, buffer, 4), 4);
    // A reply that cannot have fitted, or a handle outside the client's range,
    // is a broken exchange.
    EXPECT_EQ(qdReadFile(512, buffer, 7), -1);
    EXPECT_EQ(getLmError(), 4620);
    EXPECT_EQ(qdOpenFile("@:bad", nullptr, 2, 3), -1);
    EXPECT_EQ(getLmError(), 4620);
    EXPECT_EQ(s_clientCloses, 1);

    EXPECT_EQ(qdRenameFile("C:\\DATA\\x", "@:c:\\x", 0), -1);
    EXPECT_EQ(getLmError(), 4138);
    EXPECT_EQ(qdRenameFile("@:c:\\y", "C:\\DATA\\x", 0), -1);
    EXPECT_EQ(getLmError(), 4138);
}

TEST_F(QdFileTest, FileDialogs) {
    g_qdClientLink.fileDialog = clientDialog;
    char chosen[LM_MAX_PATH];
    // Stand-alone: the default is expanded and converted, the answer converted back.
    ASSERT_EQ(qdFileDialog("OPEN:x.dat", chosen, sizeof chosen), 0);
    EXPECT_EQ(s_dialogShown, "OPEN:x.dat|" + root + "/x.dat");
    EXPECT_STREQ(chosen, "C:\\x.dat");
    // Client/server: the default must be a client name.
    g_clientServerMode = true;
    EXPECT_EQ(qdFileDialog("SAVE:C:\\x.dat", chosen, sizeof chosen), -1);
    EXPECT_EQ(getLmError(), 626);
    ASSERT_EQ(qdFileDialog("SAVE:@:c:\\x.dat", chosen, sizeof chosen), 0);
    EXPECT_EQ(s_dialogShown, "SAVE:@:c:\\x.dat|@:c:\\x.dat");
    EXPECT_STREQ(chosen, "@:c:\\x.dat");
    g_qdClientLink.fileDialog = nullptr;
    EXPECT_EQ(qdFileDialog("SAVE:@:c:\\x.dat", chosen, sizeof chosen), -1);
    EXPECT_EQ(getLmError(), 4620);
    g_clientServerMode = false;
}

TEST_F(QdFileTest, NameOperations) {
    ASSERT_EQ(qdMakeDirectory("C:\\DATA\\dir"), 0);
    EXPECT_EQ(qdMakeDirectory("C:\\DATA\\dir"), -1);
    EXPECT_EQ(getLmError(), 4150);
    EXPECT_EQ(qdIsDirectory("C:\\DATA\\dir"), 1);
    std::ofstream(root + "/DATA/dir/f.txt") << "text";
    EXPECT_EQ(qdIsDirectory("C:\\DATA\\dir\\f.txt"), 0);
    EXPECT_EQ(qdIsDirectory("C:\\DATA\\none"), -1);
    EXPECT_EQ(getLmError(), 4152);
    EXPECT_EQ(qdRemoveDirectory("C:\\DATA\\dir"), -1);
    EXPECT_EQ(getLmError(), 4216);

    EXPECT_EQ(qdIsRegularName("C:\\DATA\\dir\\f.txt"), 1);
    EXPECT_EQ(qdIsRegularName("STD_OUT:"), 0);
    EXPECT_EQ(qdIsRegularName("COM1:"), 0);

    // Read-only and back.
    std::string file = root + "/DATA/dir/f.txt";
    ASSERT_EQ(qdSetFileAttributes("C:\\DATA\\dir\\f.txt", 0x01), 0);
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    ASSERT_EQ(qdSetFileAttributes("C:\\DATA\\dir\\f.txt.", 0x80), 0);  // a trailing "." is dropped
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(qdSetFileAttributes("C:\\DATA\\*.txt", 0x80), -1);
    EXPECT_EQ(getLmError(), 600);

    ASSERT_EQ(qdRenameFile("C:\\DATA\\dir\\g.txt", "C:\\DATA\\dir\\f.txt", 0), 0);
    EXPECT_TRUE(fs::exists(root + "/DATA/dir/g.txt"));
    EXPECT_FALSE(fs::exists(file));

    std::vector<DirectoryEntry> entries;
    ASSERT_EQ(qdFindFiles("C:\\DATA\\dir\\*.TXT", 1, entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].name, "g.txt");

    double freeBytes = -1;
    ASSERT_EQ(qdFileSpace(&freeBytes, "C:\\DATA"), 0);
    EXPECT_GT(freeBytes, 0);

    ASSERT_EQ(qdDeleteFile("C:\\DATA\\dir\\g.txt"), 0);
    EXPECT_EQ(qdDeleteFile("C:\\DATA\\dir\\g.txt"), -1);
    EXPECT_EQ(getLmError(), 4152);
    ASSERT_EQ(qdRemoveDirectory("C:\\DATA\\dir"), 0);
    EXPECT_FALSE(fs::exists(root + "/DATA/dir"));
    // Printer names are no files.
    EXPECT_EQ(qdDeleteFile("PRN:/x"), -1);
    EXPECT_EQ(getLmError(), 4152);
}

// Deleting and inspecting by name go through the file layer: a fault it
// injects reaches the caller as a Lumora error and leaves the file alone.
TEST_F(QdFileTest, NameOperationsMeetInjectedFaults) {
    std::ofstream(root + "/DATA/kept.txt") << "text";
    struct Case {
        OsCall call;
        int error;
        std::function<int()> operation;
        int lmError;
    } cases[] = {
        {OsCall::remove, EACCES, [] { return qdDeleteFile("C:\\DATA\\kept.txt"); }, 4205},
        {OsCall::remove, EROFS, [] { return qdDeleteFile("C:\\DATA\\kept.txt"); }, 4205},
        {OsCall::stat, EIO, [] { return qdIsDirectory("C:\\DATA\\kept.txt"); }, 0},
    };
    for (const Case& c : cases) {
        setOsCallHook([&c](OsCall call, size_t*) { return call == c.call ? c.error : 0; });
        EXPECT_EQ(c.operation(), -1) << int(c.call);
        if (c.lmError) {
            EXPECT_EQ(getLmError(), c.lmError) << int(c.call);
        }
        setOsCallHook(nullptr);
        EXPECT_TRUE(fs::exists(root + "/DATA/kept.txt"));
    }
    EXPECT_EQ(qdIsDirectory("C:\\DATA\\kept.txt"), 0);
    EXPECT_EQ(qdDeleteFile("C:\\DATA\\kept.txt"), 0);
    EXPECT_FALSE(fs::exists(root + "/DATA/kept.txt"));
}

}  // namespace
