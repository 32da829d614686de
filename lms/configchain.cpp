// The start-up state that the screen statements change: the current screen
// chain's GUI flag word, the console window record and the OPENDFLT text.
#include "config.h"

#include "startup.h"

uint32_t* configGuiModeWord() { return g_currentScreenChain ? &g_currentScreenChain->configGuiMode : nullptr; }

void configSetConsoleAttribute(const ScreenAttribute& attribute) {
    if (g_currentScreenChain && g_currentScreenChain->console) g_currentScreenChain->console->attribute = attribute;
}

void configSetOpenDefault(const std::string& text) {
    clearOpenDefault();
    g_openDefault = text;
}

const std::string& configOpenDefault() { return g_openDefault; }

void configApplyOpenDefault() { applyOpenDefault(); }
