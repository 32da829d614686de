// The start-up state that the screen statements change: the current screen
// chain's GUI flag word, the console window record and the OPENDFLT text.
#include "config.h"

#include "startup.h"

void configSetConsoleAttribute(const ScreenAttribute& attribute) {
    if (g_currentScreenChain && g_currentScreenChain->console) g_currentScreenChain->console->attribute = attribute;
}

void configSetOpenDefault(const std::string& text) {
    clearOpenDefault();
    g_openDefault = text;
}

const std::string& configOpenDefault() { return g_openDefault; }

void configApplyOpenDefault() { applyOpenDefault(); }

std::string& configPendingInput() { return g_pendingInput; }

bool configCommandLineGaveWsid() { return commandLineWsid() > 0; }

void configSetWsid(int wsid, int step) {
    g_configuredWsid = wsid;
    g_configuredWsidStep = step;
}

void configSetWsidSwitches(bool session, bool unique) {
    if (session) g_process.wsidSession = true;
    if (unique) g_wsidUnique = true;
}

void configSetWorkPath(const std::string& path) { g_configuredWorkPath = path; }

void configSetUnattended(bool on) { g_unattended = on; }
