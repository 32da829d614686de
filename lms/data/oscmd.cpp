#include "oscmd.h"

#include "channels.h"
#include "common.h"
#include "file_os.h"
#include "logger.h"
#include "names.h"
#include "settings.h"
#include "stubs.h"
#include "process.h"

#include <cstring>
#include <string>

namespace {

constexpr int KEYBOARD_NO_WAIT = 1;

}  // namespace

int checkBreakKey() {
    pollWithPause();
    for (;;) {
        pollEvents();
        bool& waiting = g_stubSession.inputWaiting[2];
        if (!waiting) return 0;
        waiting = false;
        int32_t key = keyboardCall(KEYBOARD_NO_WAIT, 0);
        if (key > 0) waiting = true;
        if (key == 1 && g_stubHooks.attentionIgnored && g_stubHooks.attentionIgnored()) continue;
        return keyStatusToError(key);
    }
}

int runProcess(const char* directory, const char* command, uint32_t flags, int timeLimit) {
    ProcessWatch watch;
    watch.pollBreak = checkBreakKey;
    watch.nonZeroExit = [](int code) { rememberSystemError(SYSERR_KIND_OS, code); };
    return executeProcess(directory, command, flags, timeLimit, watch);
}

int runInDirectory(const char* directory, const char* command, uint32_t flags, int timeLimit) {
    // Every directory of a drive is reachable by its path here: no share
    // needs a drive letter for the command.
    return runProcess(directory, command, flags, timeLimit);
}

int runLocalCommand(const char* command, uint32_t flags, int timeLimit) {
    char qdName[LM_MAX_PATH];
    if (getDefaultDriveAndDir(qdName, sizeof qdName) < 0) return getLmError();
    char osPath[LM_MAX_PATH];
    if (qdNameToOsPath(qdName, osPath, sizeof osPath) < 0 || checkOsPath(osPath, qdName) < 0) return getLmError();
    return runInDirectory(osPath, command, flags, timeLimit);
}

int executeOsCommand(uint32_t flags, const char* command, int timeLimit) {
    lmassert(command != nullptr);
    int limit = (flags & SHELL_TIME_LIMIT) ? timeLimit : g_programSettings.shellLimit;
    if (g_clientServerMode && (flags & SHELL_CLIENT)) {
        UFCB* console = g_currentScreenChain ? g_currentScreenChain->console : nullptr;
        return clientShellCall(console ? console->ufnbr : 0, command, int32_t(flags), limit);
    }
    return runLocalCommand(command, flags, limit);
}
