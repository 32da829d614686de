// Outside screen-manager screens: a window of the runtime drawn by an outside
// screen-manager library ("lmvb_mgr.so") instead of the client's own
// windows. The client turns the window requests into text commands
// ("--OPEN-WINDOW", "--TEXT-SPEC" ...) and calls the library's entry "LM_VB"
// through the outside-library call (dllcall.h): the window number as a
// number, the command as a text, then the operands, each an argument
// descriptor.
//
// Invariants:
//  1. A window's slot is set only after its "--OPEN-WINDOW" succeeded and
//     cleared at its "--CLOSE-WINDOW"; a library screen is open while any
//     slot is set (isDllScreenOpen).
//  2. The call record (four 32-bit integers) is zeroed before every call;
//     afterwards its field count, current field and key value go into the
//     InputState (CNT; CURFLD when above 0; the key when 0 or more).
//  3. The current directory and the idle hook go to the library once per
//     library load, after the first successful open.
//  4. At most one waiting-box timer runs and at most one waiting box shows:
//     startDllTimer starts the timer only when none runs, dllTimerFired
//     shows the box only when none shows, closeDllTaskBox ends both.
#pragma once

#include "clientserialize.h"
#include "remote.h"
#include "serialize.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lmclient {

// The screen-manager library and its entry.
constexpr const char* SCREEN_MANAGER_LIBRARY = "lmvb_mgr.so";
constexpr const char* SCREEN_MANAGER_ENTRY = "LM_VB";
constexpr int DLL_SCREEN_SLOTS = 1000;

// One call of the library: (window, command, operands...) as descriptors.
// The call's own error, else the library's (record word 0); the record's
// values go into state when one is given.
int callScreenManager(int32_t window, const std::string& command, std::vector<ClientOperand>& operands,
                      InputState* state);

// OPENDLLSCREEN_CALL: (window record, option, open text) -> OPENDLLSCREEN_RET.
void openDllScreenHandler(const RemoteArgs& args);
int openDllScreen(const WindowChannel& window, const std::string& openText);
// "--CLOSE-WINDOW" (screen action 1552 on a library window).
int dllScreenCloseWindow(int32_t window);
// "--NEWPAGE" (the clearing screen actions on a library window).
int dllScreenNewPage(int32_t window);
int dllScreenCurrentField(int32_t window, int32_t field);
// FIELDS_CALL on a library window: kind 1 print, 2 input, 3 both.
int dllScreenFields(const WindowChannel& window, int kind, ProgramValue* specs, ProgramValue* highlights,
                    ProgramValue* helps, std::vector<ClientOperand>& values, InputState& state);
bool isDllScreenOpen();

// The waiting box: "Processing" shows 3 seconds after startDllTimer unless
// closeDllTaskBox ran in between; its Cancel button (and its close box)
// queues the break key (code 1) and takes the box away.
constexpr int DLL_TIMER_MS = 3000;
void startDllTimer();
void closeDllTaskBox();
void dllTimerFired();
void dllTaskBoxCancelled();
bool dllTimerRunning();
bool dllTaskBoxShown();

// The main frame by terminal kind when a library window opens
// (showDllScreenFrame) and when the last one closes (raiseTerminalFrame).
void showDllScreenFrame();
void raiseTerminalFrame();

#ifdef LM_TEST_HOOKS
// Tests: every slot cleared, the directory to be sent again.
void resetDllScreensForTest();
#endif

}  // namespace lmclient
