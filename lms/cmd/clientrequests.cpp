// The runtime's answers to its client's own messages (see clientrequests.h).
#include "clientrequests.h"

#include "basic.h"
#include "channels.h"
#include "command.h"
#include "dates.h"
#include "file_os.h"
#include "help.h"
#include "logger.h"
#include "oscmd.h"
#include "remote.h"
#include "run.h"
#include "runfile.h"
#include "startup.h"
#include "stubs.h"
#include "utils.h"

#include <cmath>

namespace {

// Screen action 80: the console beeps and the running program sees the close.
constexpr int SCREEN_BEEP = 80;
constexpr uint32_t KEYBOARD_SHELL_MODE = 3;
constexpr uint32_t KEYBOARD_SHELL_NO_WAIT_MODE = 11;

// The user closed the client. With a program running and code 0 the program
// is told (a beep on the console); otherwise the runtime ends with the code.
void clientClose(const RemoteArgs& args) {
    int32_t code = args.intValue(0);
    sendRemoteMessage(LMCLIENTCLOSE_RET, {});
    if (getBusyState() == 2 && code == 0 && g_currentScreenChain && g_currentScreenChain->console) {
        channelScreenCall(*g_currentScreenChain->console, SCREEN_BEEP, ScreenPosition{0, 0});
        return;
    }
    cleanupAndExit(code);
}

void keyboardShell(const RemoteArgs& args) {
    std::string command = args.text(0);
    uint32_t mode = args.intValue(1) != 0 ? KEYBOARD_SHELL_NO_WAIT_MODE : KEYBOARD_SHELL_MODE;
    int rc = executeOsCommand(mode, command.c_str());
    if (rc != 0) logMessage(1, "Shell command from the keyboard ended with %i.", rc);
    sendRemoteMessage(KEYBOARDSHELL_RET, {});
}

void currentDayNumber(const RemoteArgs&) {
    sendRemoteMessage(GETCURRENTDAYS_RET, {remoteInt(int32_t(std::floor(currentDays())))});
}

// Ctrl+Y on the client: 1 when the running program handles the help
// condition itself; an ignored condition gives 0; the system's handling
// shows the help of the current help context first, then gives 0.
void ctrlYHelp(const RemoteArgs&) {
    int16_t target = t.curpcb ? t.curpcb->onConditions[ON_HELP].target : ON_TARGET_SYSTEM;
    if (target == ON_TARGET_SYSTEM && g_currentScreenChain) showContextHelp(g_currentScreenChain->console);
    int32_t answer = target == ON_TARGET_IGNORE || target == ON_TARGET_SYSTEM ? 0 : 1;
    sendRemoteMessage(CTRLYHELP_RET, {remoteInt(answer)});
}

void unattendedInput(const RemoteArgs& args) {
    std::string text = args.text(0);
    const char* program = t.curpcb ? t.curpcb->progname : "";
    int line = t.curLineEntry ? t.curLineEntry->number() : 0;
    logMessage(0, "Input attempted in unattended mode while processing %s.  Program %s, line %i:%i", text.c_str(),
               program, line, currentLineOffset(t.clauseStart));
    sendRemoteMessage(UNATTENDED_INPUT_RET, {});
}

// The client names the field whose input failed: operand i1 of the running
// I/O statement's data items (the operand array of its FIELDS request) and
// its element i2, counted from 0. The element's address becomes the
// program's error-variable target (VARIABLE$). Anything that names no
// element of a variable is ignored.
void errorVariable(const RemoteArgs& args) {
    int32_t operand = args.intValue(0), element = args.intValue(1);
    if (!t.curpcb || !g_ioPlace.items || operand < 0 || operand >= g_ioPlace.itemCount) return;
    uintptr_t slot = g_ioPlace.items[operand];
    if (isImmediateSlot(slot)) return;
    void* data = nullptr;
    int size = 0, count = 0;
    getEntryStorage(slotEntry(slot), data, size, count);
    if (!data || size <= 0 || element < 0 || element >= count) return;
    t.curpcb->errorValueAddress = static_cast<uint8_t*>(data) + int64_t(size) * element;
}

// A system error of the client's that has no Lumora number.
void unknownClientError(const RemoteArgs& args) {
    rememberSystemError(SYSERR_KIND_CLIENT, args.intValue(0));
    setLmError(4320);
}

void clientLogEvent(const RemoteArgs& args) {
    std::string text = args.text(1);
    logMessage(args.intValue(0), "client user %s message %s", getSessionLoginName(), text.c_str());
}

}  // namespace

void bindClientRequests() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    setRemoteCallHandler(LMCLIENTCLOSE_CALL, clientClose);
    setRemoteCallHandler(KEYBOARDSHELL_CALL, keyboardShell);
    setRemoteCallHandler(GETCURRENTDAYS_CALL, currentDayNumber);
    setRemoteCallHandler(CTRLYHELP_CALL, ctrlYHelp);
    setRemoteCallHandler(UNATTENDED_INPUT_CALL, unattendedInput);
    setRemoteCallHandler(SET_UKNOWN_ERR_ASYNC, unknownClientError);
    setRemoteCallHandler(ERROR_VARIABLE_ASYNC, errorVariable);
    setRemoteCallHandler(LOG_EVENT_ASYNC, clientLogEvent);
}
