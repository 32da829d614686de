// The client's side of the terminal start and the start-up frame's
// requests (see lmterm.h).
#include "lmterm.h"

#include "dllcall.h"
#include "dllscreen.h"
#include "keyboard.h"
#include "menu.h"

#include "image.h"

#include "term.h"
#include "session.h"
#include "handlers.h"
#include "clientsettings.h"
#include "testevents.h"
#include "uiport.h"
#include "screen.h"
#include "clientstatline.h"
#include "fonts.h"
#include "termdialogs.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace lmclient {

StartupState g_startup;

namespace {

// The seconds the frame waits for the user after configuration messages.
constexpr int STARTUP_WAIT_SECONDS = 20;

void ensureStartupFrame() {
    if (g_client.ui == nullptr || g_client.ui->hasStartupFrame()) return;
    std::vector<uint8_t> picture = requestSystemPicture("startup.bmp");
    g_client.ui->createStartupFrame(picture.data(), picture.size());
}

// The login name of the process, as the in-process client's user name.
void takeProcessUserName() {
    struct passwd entry, *found = nullptr;
    char buffer[1024];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        setUserName(found->pw_name);
}

// The last-used date becomes today's (UTC) when it differs.
void updateLastUsedDate() {
    std::time_t now = std::time(nullptr);
    std::tm today{};
    gmtime_r(&now, &today);
    int year = 0, month = 0, day = 0;
    readLastUsedDate(year, month, day);
    if (year == today.tm_year + 1900 && month == today.tm_mon + 1 && day == today.tm_mday) return;
    writeLastUsedDate(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    g_client.lastUsedDateUpdated = true;
}

}  // namespace

int StartupModel::addMessage(const std::string& text, int indentation) {
    size_t blanks = size_t(std::clamp(indentation, 0, 9));
    if (m_text.size() + blanks + text.size() + 2 > TEXT_LIMIT) return 1;
    m_text.append(blanks, ' ');
    m_text += text;
    m_text += "\r\n";
    return 0;
}

int StartupModel::addPrefix(const std::string& text) {
    if (m_text.size() + text.size() + 2 > TEXT_LIMIT) return 1;
    m_text.insert(0, text + "\r\n");
    return 0;
}

int closeStartupFrame(int) {
    // The frame waits only when it has something to show: configuration
    // messages. (A first session of the day or of the machine starts at once.)
    int seconds = g_startup.messagesShown ? STARTUP_WAIT_SECONDS : 0;
    int result = 0;
    if (g_client.ui && g_client.ui->hasStartupFrame()) {
        if (seconds != 0 && !isUnattended()) result = g_client.ui->waitStartupFrame(g_startup.model, seconds);
        g_client.ui->destroyStartupFrame();
    }
    g_startup = StartupState();
    return result;
}

void closeTerminalWindows() {
    // The outside libraries the program called are released with its windows.
    stopDllWorker();
    closeDllTaskBox();
    clearKeyRemapTable();
    resetMenus(true);
    writeFinalDump();
    clearAllScreenChains();
    resetStatusLine();
    resetFonts();
    clearPictureCache();
    resetTerminalRequests();
}

void closeClientWindows() {
    closeTerminalWindows();
    if (g_client.ui == nullptr) return;
    if (g_client.ui->hasStartupFrame()) g_client.ui->destroyStartupFrame();
    g_client.ui->shutdown();
}

void termInit(const RemoteArgs&) {
    if (g_client.mode == CLIENT_MODE_IN_PROCESS) takeProcessUserName();
    updateLastUsedDate();
    resetScreenDefaults();
    g_startup = StartupState();
    ensureStartupFrame();
}

void configMessage(const RemoteArgs& args) {
    ensureStartupFrame();
    if (!g_startup.messagesShown) g_startup.model.addMessage("Configuration Messages:", 0);
    g_startup.messagesShown = true;
    g_startup.model.addMessage(args.text(0), 0);
    signalTestEvent("startup-frame message %s", args.text(0).c_str());
}

void configPrefix(const RemoteArgs& args) {
    ensureStartupFrame();
    g_startup.model.addPrefix(args.text(0));
}

void configPrint(const RemoteArgs& args) {
    ensureStartupFrame();
    if (g_client.ui) g_client.ui->printOnStartupFrame(args.intValue(0), args.intValue(1), args.text(2));
}

void configExit(const RemoteArgs&) {
    if (g_client.ui && g_client.ui->hasStartupFrame()) g_client.ui->showStartupFrame(g_startup.model);
}

void configWait(const RemoteArgs& args) {
    int result = closeStartupFrame(args.intValue(0));
    sendClientMessage(CONFIGWAIT_RET, {remoteInt(result)});
}

}  // namespace lmclient
