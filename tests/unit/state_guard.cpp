// Every test leaves the process's shared state as it found it: after each
// test the service and hook tables, the log, the current folder, the
// debugger link, the database connections and the list of open files are
// compared with what they were before it, and a difference fails the test
// that left it. Tests run in one process in any order (--gtest_shuffle), so
// a leak shows up here, in the test that caused it, rather than as a failure
// of whichever test happens to run next.
#include "bopen.h"
#include "debug.h"
#include "logger.h"
#include "qdserver.h"
#include "saved_state.h"
#include "settings.h"
#include "sqlaccess.h"
#include "testhooks.h"
#include "watch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The bytes of a table of function pointers (no padding, so equal tables
// have equal bytes).
template <class T>
std::string bytesOf(const T& value) {
    static_assert(std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>);
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string currentFolder() {
    char path[PATH_MAX];
    return ::getcwd(path, sizeof path) ? path : "?";
}

template <class... T>
std::string pointers(const T*... values) {
    return ((std::to_string(reinterpret_cast<uintptr_t>(values)) + " ") + ...);
}

using Snapshot = std::vector<std::pair<const char*, std::string>>;

Snapshot takeSnapshot() {
    const char* logPath = getLogFilePath();
    Snapshot parts;
    std::apply(
        [&](const auto&... table) {
            size_t i = 0;
            (parts.emplace_back(kServiceTableNames[i++], bytesOf(table)), ...);
        },
        serviceTables());
    const Snapshot others = {
        {"log level", std::to_string(getLogLevel())},
        {"log file", logPath ? logPath : ""},
        {"current folder", currentFolder()},
        {"debugger link", debuggerConnected() ? "connected" : "closed"},
        {"break points and watches", watchStateClearForTest() ? "clear" : "set"},
        {"connected databases", std::to_string(connectedDatabaseCountForTest())},
        {"configured databases", std::to_string(g_databaseSettings.connections.size())},
        {"open data files", firstDataFile() ? "some" : "none"},
        {"client link state",
         std::to_string(g_connectionState) + " " + std::to_string(g_suppressFatalErrors) + " " +
             std::to_string(g_versionMatched) + " " + std::to_string(g_clientServerMode) + " " +
             std::to_string(g_traceLevel) + " " + std::to_string(g_reconnectAfterSeconds)},
        {"keyboard state of the client link",
         std::to_string(g_stubSession.inputWaiting[0]) + std::to_string(g_stubSession.inputWaiting[1]) +
             std::to_string(g_stubSession.inputWaiting[2]) + " " + std::to_string(g_stubSession.lastKeystroke) +
             " " + std::to_string(g_stubSession.lastExitKey)},
        {"screen chains", pointers(g_currentScreenChain, g_firstScreenChain, g_terminalDefaults)},
        {"program list", pointers(g_programList, g_pendingProgram, t.curpcb)},
        {"file name case and lock mode", std::to_string(g_fileNameCase) + " " + std::to_string(g_largeFileMode)},
    };
    parts.insert(parts.end(), others.begin(), others.end());
    return parts;
}

class StateGuard : public ::testing::EmptyTestEventListener {
    Snapshot m_before;

    void OnTestStart(const ::testing::TestInfo&) override { m_before = takeSnapshot(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        Snapshot after = takeSnapshot();
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i].second != m_before[i].second)
                ADD_FAILURE() << "the test left " << after[i].first << " changed";
    }
};

// Registered before the tests run (gtest_main calls RUN_ALL_TESTS later).
const bool s_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateGuard);
    return true;
}();

}  // namespace
