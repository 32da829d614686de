// State of the process that tests change and must put back.
//
// The tables of bound services and hooks: every layer's bind
// function writes its entries here, and tests bind layers or replace entries
// with recording stand-ins. SavedServiceTables puts every table back as it
// was when the holder goes; the state guard (state_guard.cpp) compares them
// around each test.
#pragma once

#include "basic.h"
#include "bopen.h"
#include "btree.h"
#include "cmdout.h"
#include "command.h"
#include "command1.h"
#include "common.h"
#include "config.h"
#include "file.h"
#include "filecmd.h"
#include "httpserver.h"
#include "listing.h"
#include "logger.h"
#include "names.h"
#include "numfunct.h"
#include "printio.h"
#include "qdfile.h"
#include "remote.h"
#include "run.h"
#include "runfile.h"
#include "settings.h"
#include "startup.h"
#include "status.h"
#include "strfunct.h"
#include "stubs.h"
#include "stubs_files.h"
#include "testhooks.h"
#include "watch.h"

#include <string>
#include <tuple>

inline auto serviceTables() {
    return std::tie(g_commandHooks, g_commandOutputHooks, g_commandServices, g_configServices, g_databaseHooks,
                    g_fileCommandConsole, g_fileDeviceServices, g_httpChannelHooks, g_httpClientServices, g_ioHooks,
                    g_nameHooks, g_numericFunctionHooks, g_openHooks, g_qdDeviceHooks, g_runFileTestHooks,
                    g_runHooks, g_services, g_statusHooks, g_stubHooks, g_watchDebuggerHooks, g_lineInUseHook,
                    g_pollDebugSocket, g_btreeRecordReadHook, g_processIdleEvents, g_reloadProgramHook,
                    g_runReconnect, g_currentLineNumber, g_checkKeepAlive, g_processPendingEvents,
                    g_statusLinePartHook, g_qdClientLink);
}

// The names of the tables, in the order of serviceTables().
inline constexpr const char* kServiceTableNames[] = {
    "g_commandHooks", "g_commandOutputHooks", "g_commandServices", "g_configServices", "g_databaseHooks",
    "g_fileCommandConsole", "g_fileDeviceServices", "g_httpChannelHooks", "g_httpClientServices", "g_ioHooks",
    "g_nameHooks", "g_numericFunctionHooks", "g_openHooks", "g_qdDeviceHooks", "g_runFileTestHooks",
    "g_runHooks", "g_services", "g_statusHooks", "g_stubHooks", "g_watchDebuggerHooks", "g_lineInUseHook",
    "g_pollDebugSocket", "g_btreeRecordReadHook", "g_processIdleEvents", "g_reloadProgramHook",
    "g_runReconnect", "g_currentLineNumber", "g_checkKeepAlive", "g_processPendingEvents",
    "g_statusLinePartHook", "g_qdClientLink"};
static_assert(std::size(kServiceTableNames) == std::tuple_size_v<decltype(serviceTables())>);

// Every service table as it was when made, put back when it goes.
class SavedServiceTables {
    template <class... T>
    static std::tuple<T...> copyOf(const std::tuple<T&...>& tables) {
        return tables;
    }

public:
    SavedServiceTables() : m_values(copyOf(serviceTables())) {}
    ~SavedServiceTables() { serviceTables() = m_values; }
    SavedServiceTables(const SavedServiceTables&) = delete;
    SavedServiceTables& operator=(const SavedServiceTables&) = delete;

private:
    decltype(copyOf(serviceTables())) m_values;
};

// The log level and log file as they were when made, put back when it goes
// (a test that configures LOGGING changes both).
class SavedLog {
public:
    SavedLog() : m_level(getLogLevel()), m_path(getLogFilePath() ? getLogFilePath() : "") {}
    ~SavedLog() {
        const char* now = getLogFilePath();
        if (!now || m_path != now) {
            closeLogFile();
            if (!m_path.empty()) openLogFile(m_path.c_str());
        }
        setLogLevelForTest(m_level);
    }
    SavedLog(const SavedLog&) = delete;
    SavedLog& operator=(const SavedLog&) = delete;

private:
    int m_level;
    std::string m_path;
};

// The given variables as they were when made, put back when it goes:
//   SavedValues saved{g_httpSettings, g_optionSettings};
template <class... T>
class SavedValues {
public:
    explicit SavedValues(T&... variables) : m_variables(variables...), m_values(variables...) {}
    ~SavedValues() { m_variables = m_values; }
    SavedValues(const SavedValues&) = delete;
    SavedValues& operator=(const SavedValues&) = delete;

private:
    std::tuple<T&...> m_variables;
    std::tuple<T...> m_values;
};
