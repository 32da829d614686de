// Outside screen-manager screens (see dllscreen.h).
#include "dllscreen.h"

#include "dllcall.h"
#include "keyboard.h"
#include "msgids.h"
#include "screen.h"
#include "session.h"
#include "term.h"
#include "termdialogs.h"
#include "termport.h"
#include "testevents.h"

#include <sys/stat.h>

#include <bitset>
#include <thread>

namespace lmclient {

namespace {

std::bitset<DLL_SCREEN_SLOTS> s_slots;
bool s_directorySent = false;
bool s_timerRunning = false;  // DllTimer
bool s_boxShown = false;      // DllTaskBox

// Call-record words.
constexpr int RECORD_ERROR = 0, RECORD_COUNT = 1, RECORD_FIELD = 2, RECORD_KEY = 3;
// The wait of "--WAIT".
constexpr double SCREEN_WAIT = 99000;

ClientOperand numberOperand(double number) {
    ClientOperand o;
    o.value = std::make_unique<ProgramValue>();
    o.value->numbers = {number};
    return o;
}

ClientOperand textOperand(const std::string& text) {
    ClientOperand o;
    o.value = std::make_unique<ProgramValue>();
    o.value->flags = ProgramValue::STRING;
    o.value->maxLength = int32_t(text.size());
    o.value->strings = {text};
    return o;
}

// A program value lent to a call (moved back afterwards).
ClientOperand lentOperand(ProgramValue* value) {
    ClientOperand o;
    o.value.reset(value);
    return o;
}

// The library beside the client's executable when it is there, else by name
// (the system's search rules).
std::string libraryPath() {
    const std::string& folder = g_client.executableFolder;
    if (!folder.empty()) {
        std::string path = folder + (folder.back() == '/' ? "" : "/") + SCREEN_MANAGER_LIBRARY;
        struct stat info;
        if (::stat(path.c_str(), &info) == 0) return path;
    }
    return SCREEN_MANAGER_LIBRARY;
}

// The idle routine the library gets: it runs on the library's thread, while
// the client's own thread keeps serving the link and the toolkit, so it only
// gives the processor away.
extern "C" void screenManagerIdle() { std::this_thread::yield(); }

// A call with the descriptors of args: the call's error, else the library's.
int callWith(std::vector<ClientOperand>& args, int32_t* record) {
    std::vector<LmDllArgument> descriptors;
    std::vector<std::unique_ptr<char[]>> buffers;
    if (int rc = prepareDllArguments(args, descriptors, buffers)) return rc;
    int rc = callDllFunction(libraryPath().c_str(), SCREEN_MANAGER_ENTRY, int32_t(descriptors.size()),
                             descriptors.data(), record);
    finishDllArguments(args, descriptors);
    return rc != 0 ? rc : record[RECORD_ERROR];
}

void sendDirectoryOnce() {
    if (s_directorySent) return;
    s_directorySent = true;
    std::vector<ClientOperand> none;
    callScreenManager(0, "--CUR-DIR", none, nullptr);
    // setQdIdleProc: no arguments; the idle routine in the record's place
    // of a pointer (the first descriptor's data word, with no elements).
    LmDllArgument idle{LM_DLL_NUMBER, 8, 0, 0, reinterpret_cast<void*>(&screenManagerIdle)};
    int32_t record[4] = {};
    callDllFunction(libraryPath().c_str(), "setQdIdleProc", 0, &idle, record);
}

}  // namespace

int callScreenManager(int32_t window, const std::string& command, std::vector<ClientOperand>& operands,
                      InputState* state) {
    std::vector<ClientOperand> args;
    args.push_back(numberOperand(window));
    args.push_back(textOperand(command));
    // "--CUR-DIR" carries the executable folder.
    if (command == "--CUR-DIR") args.push_back(textOperand(g_client.executableFolder));
    for (ClientOperand& o : operands) args.push_back(std::move(o));
    int32_t record[4] = {0, 0, 0, 0};
    int rc = callWith(args, record);
    for (size_t i = 0; i < operands.size(); ++i) operands[i] = std::move(args[i + 2 + (command == "--CUR-DIR")]);
    signalTestEvent("screen manager %d %s %d", int(window), command.c_str(), rc);
    if (state) {
        state->CNT = record[RECORD_COUNT];
        if (record[RECORD_FIELD] > 0) state->CURFLD = record[RECORD_FIELD];
        if (record[RECORD_KEY] >= 0) state->keyValue = record[RECORD_KEY];
    }
    return rc;
}

int openDllScreen(const WindowChannel& window, const std::string& openText) {
    std::vector<ClientOperand> operands;
    operands.push_back(textOperand(openText));
    int rc = callScreenManager(window.ufnbr, "--OPEN-WINDOW", operands, nullptr);
    if (rc != 0) return rc;
    sendDirectoryOnce();
    if (window.ufnbr >= 0 && window.ufnbr < DLL_SCREEN_SLOTS) s_slots.set(size_t(window.ufnbr));
    showDllScreenFrame();
    return 0;
}

void openDllScreenHandler(const RemoteArgs& args) {
    WindowChannel record;
    int32_t rc = 0;
    if (!args.hasData(0) || deserializeRecord(args.data(0), args.dataLength(0), record) != 0) {
        rc = DAMAGED_MESSAGE;
    } else {
        // The open text travels as a serialized block (its length first).
        std::string text = args.hasData(2) ? readBlockAsText(SerializeObject(args.data(2), args.dataLength(2)))
                                           : std::string();
        while (!text.empty() && text.back() == '\0') text.pop_back();
        record.outsideLibrary = 1;
        rc = openDllScreen(record, text);
        if (rc == 0) storeWindowChannel(record);
    }
    sendClientMessage(OPENDLLSCREEN_RET, {remoteInt(rc)});
}

int dllScreenCloseWindow(int32_t window) {
    std::vector<ClientOperand> operands;
    operands.push_back(textOperand("--"));
    int rc = callScreenManager(window, "--CLOSE-WINDOW", operands, nullptr);
    if (window >= 0 && window < DLL_SCREEN_SLOTS) s_slots.reset(size_t(window));
    if (!isDllScreenOpen()) raiseTerminalFrame();
    return rc;
}

int dllScreenNewPage(int32_t window) {
    std::vector<ClientOperand> operands;
    operands.push_back(textOperand("--"));
    return callScreenManager(window, "--NEWPAGE", operands, nullptr);
}

int dllScreenCurrentField(int32_t window, int32_t field) {
    std::vector<ClientOperand> operands;
    operands.push_back(numberOperand(field));
    return callScreenManager(window, "--CURFLD", operands, nullptr);
}

bool isDllScreenOpen() { return s_slots.any(); }

int dllScreenFields(const WindowChannel& channel, int kind, ProgramValue* specs, ProgramValue* highlights,
                    ProgramValue* helps, std::vector<ClientOperand>& values, InputState& state) {
    const int32_t window = channel.ufnbr;
    const bool showsValues = (kind & 1) != 0;
    const bool input = kind != 1;
    // The element kind: BUTTON, LABEL or TEXT.
    std::string element;
    if (kind == 1) {
        element = state.mode == 32 ? "BUTTON" : "LABEL";
    } else if (state.mode != 0 && showsValues) {
        element = "LABEL";
    } else {
        element = "TEXT";
        int32_t field = (state.inputFlags & 1) ? state.cursorField + 1 : 1;
        if (int rc = dllScreenCurrentField(window, field)) return rc;
    }
    // Every array lent to the call is given back afterwards, also on errors.
    auto release = [](std::vector<ClientOperand>& operands) {
        for (ClientOperand& o : operands) (void)o.value.release();
    };
    std::vector<ClientOperand> operands;
    if (specs) operands.push_back(lentOperand(specs));
    if (input && state.mode == 0 && highlights) {
        operands.push_back(textOperand("--ATTR"));
        operands.push_back(lentOperand(highlights));
    }
    if (helps) {
        operands.push_back(textOperand("--" + element + "-HELP"));
        operands.push_back(lentOperand(helps));
    }
    operands.push_back(textOperand("--" + element));
    size_t firstValue = operands.size();
    if (showsValues)
        for (ClientOperand& v : values) operands.push_back(std::move(v));
    int rc = callScreenManager(window, "--" + element + "-SPEC", operands, &state);
    if (showsValues)
        for (size_t i = 0; i < values.size(); ++i) values[i] = std::move(operands[firstValue + i]);
    // The lent arrays are the caller's; the texts made here are freed.
    for (size_t i = 0; i < firstValue; ++i)
        if (operands[i].value.get() == specs || operands[i].value.get() == highlights ||
            operands[i].value.get() == helps)
            (void)operands[i].value.release();
    if (rc != 0) return rc;
    if (kind == 1) return 0;

    std::vector<ClientOperand> inputOperands;
    if (specs) inputOperands.push_back(lentOperand(specs));
    rc = callScreenManager(window, state.mode != 0 ? "--INPUT-SELECT" : "--INPUT", inputOperands, &state);
    release(inputOperands);
    if (rc != 0) return rc;
    std::vector<ClientOperand> wait;
    wait.push_back(numberOperand(SCREEN_WAIT));
    if ((rc = callScreenManager(window, "--WAIT", wait, &state)) != 0) return rc;
    if (state.mode != 0 && showsValues) return 0;
    rc = callScreenManager(window, "--READ", values, &state);
    return rc;
}

// ---- the waiting box and the main frame -------------------------------------

void startDllTimer() {
    if (s_timerRunning) return;
    s_timerRunning = true;
    if (g_terminalPort) g_terminalPort->startWaitTimer(DLL_TIMER_MS);
}

void dllTimerFired() {
    s_timerRunning = false;
    if (s_boxShown) return;
    s_boxShown = true;
    if (g_terminalPort) g_terminalPort->showWaitBox();
}

void closeDllTaskBox() {
    if (s_timerRunning && g_terminalPort) g_terminalPort->stopWaitTimer();
    if (s_boxShown && g_terminalPort) g_terminalPort->destroyWaitBox();
    s_timerRunning = s_boxShown = false;
}

void dllTaskBoxCancelled() {
    // The break key of the keyboard routine, as if typed.
    addKeyCode(1);
    if (s_boxShown && g_terminalPort) g_terminalPort->destroyWaitBox();
    s_boxShown = false;
}

bool dllTimerRunning() { return s_timerRunning; }
bool dllTaskBoxShown() { return s_boxShown; }

void showDllScreenFrame() {
    int kind = terminalKind();
    if (kind == CONSOLE_OFF_WHEN_SHELLED) {
        if (g_terminalPort) g_terminalPort->hideFrame();
    } else if (kind == CONSOLE_OFF_WHEN_SHELLED_ALWAYS) {
        closeDllTaskBox();
    }
}

void raiseTerminalFrame() {
    if (terminalKind() == CONSOLE_OFF_WHEN_SHELLED_ALWAYS)
        startDllTimer();
    else if (g_terminalPort && !isUnattended())
        g_terminalPort->raiseFrame();
}

#ifdef LM_TEST_HOOKS
void resetDllScreensForTest() {
    s_slots.reset();
    s_directorySent = false;
    s_timerRunning = false;
    s_boxShown = false;
}
#endif

}  // namespace lmclient
