// A screen chain with an 80-column console window record, made the current
// and first chain for tests that open channels; tearDown closes what the
// test left open and puts the earlier chain and console defaults back.
#pragma once

#include "bopen.h"
#include "channels.h"
#include "run.h"
#include "startup.h"

struct TestScreenChain {
    ScreenChain chain;
    ScreenChain* savedCurrent = nullptr;
    ScreenChain* savedFirst = nullptr;
    DataFile* savedTerminal = nullptr;

    void setUp() {
        savedCurrent = g_currentScreenChain;
        savedFirst = g_firstScreenChain;
        savedTerminal = g_terminalDefaults;
        g_terminalDefaults = newConsoleDataFile();
        UFCB* console = newChannel();
        console->uftype = FILETYPE_WINDOW_DISPLAY;
        console->ioMode = IOMODE_OUTIN;
        console->rows = 24;
        console->columns = 80;
        console->ufreclen = 80;
        console->dataFile = g_terminalDefaults;
        chain.console = console;
        g_currentScreenChain = g_firstScreenChain = &chain;
    }
    // Closes the channels a run would close at its end; the console stays.
    void closeChannels() { closeRunChannels(3, nullptr); }
    void tearDown() {
        freeUfcb(chain.console);
        freeConsoleDataFile(g_terminalDefaults);
        g_terminalDefaults = savedTerminal;
        g_currentScreenChain = savedCurrent;
        g_firstScreenChain = savedFirst;
    }
};
