// Runtime-to-client call stubs: one function per screen, keyboard, window,
// menu and client-side service that the runtime asks of its client. Each
// turns its arguments into one remote message, sends it, waits for the reply
// where there is one and hands the reply's values to its caller.
//
// Conventions of every stub:
//  - A window is given as its WindowChannel (the display-window members of
//    the channel record; null for none). It travels as the 63-byte record, or
//    as its window number (ufnbr, -1 for none).
//  - Texts travel with their terminating zero; a null text is absent (-2).
//  - A call returns the reply's result, or 4620 when the wait ends with the
//    link not connected. "Tolerant" stubs return 0 instead while the
//    interpreter already unwinds after a connection failure
//    (g_stubHooks.unwinding).
//  - A reply whose records do not decode (a block of the wrong size, a
//    damaged program value) is treated like a damaged message: the link is
//    failed (handleConnectionLoss) and the stub reports 4620.
//
// Session state that the stubs keep lives in g_stubSession; what they need of
// the executor and the debugger link is reached through g_stubHooks (an
// unbound hook means "not present": false, -1 or nothing).
#pragma once

#include "remote.h"
#include "serialize.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr int RPN_STACK_UNDERFLOW = 9301;
constexpr int KEY_EVENT_TAKEN = 10003;
constexpr int32_t KEY_NONE = -1;

// Screen actions that the runtime itself names.
constexpr int SCREEN_ACTION_OPEN = 1536;

// ---- session state ---------------------------------------------------------

// The texts GET_CLIENT_PLATFORM_RET describes the client with.
struct ClientPlatform {
    bool known = false;             // false until the reply arrived
    std::string platform;           // the client's platform text
    std::string description[6];     // OS version name, OS version number, OS bits, build type, bits, build date
    bool hasLoaderVersion = false;
    std::string loaderVersion;
};

// The four texts of GET_PLATFORM_CONFIG_RET.
struct PlatformConfig {
    std::string platform, build, release, kind;
};

// SESSIONID_RET: other sessions of this client.
struct SessionInfo {
    int32_t otherSessions = 0;
    int32_t wsid = -1;
    int32_t avoidMask = 0;
};

// The PRINTSCREEN setting and the options that choose where a printed
// screen goes (filled by the configuration reader).
struct PrintScreenSettings {
    std::string device;                     // the PRINTSCREEN device, empty when none
    bool gui = false;                       // its GUI option
    bool newPage = false;                   // its NEWPAGE option
    bool defaultPrinterOption = false;      // OPTION 34: Ctrl-P uses the default printer
    bool serverPrintingOption = false;      // OPTION 30: server-side printing for client-server
    bool defaultPrinterConfigured = false;  // a default printer is configured
    std::string selectionDevice;            // the device text that lets the user choose the printer
};

struct StubSession {
    FieldsConfig fieldsConfig;   // the runtime's copy (GETFIELDSCONFIG_RET, SETFIELDSCONFIG_ASYNC)
    InputState inputState;       // the block of LINPUT and FIELDS, replaced from their replies
    // Input-waiting flags of the keyboard requests: kind 10, kind 9, all
    // others. KEYBOARD_MOUSE_ASYNC sets all three.
    bool inputWaiting[3] = {};
    int32_t lastKeystroke = KEY_NONE;  // KEYSTROKE_VALUE_ASYNC; cleared after FIELDS
    int32_t lastExitKey = KEY_NONE;    // the key that ended the last FIELDS input
    ClientPlatform clientPlatform;
    // The reconnect id given to the client (SET_RECONNECT_ID); the listener
    // matches a reconnecting client with this runtime by it.
    uint8_t reconnectId[16] = {};
    std::string executableFolder;      // where system pictures are read from (with its trailing '/')
    PrintScreenSettings printScreen;
};
extern StubSession g_stubSession;
// The session's FieldsConfig (g_stubSession's), as the configuration and the
// attribute parser read and change it.
FieldsConfig& configFieldsConfig();

// What the stubs ask of other modules. Bound by the executor and the
// debugger link.
struct StubHooks {
    // The run loop unwinds after a connection failure (4620).
    bool (*unwinding)() = nullptr;
    // The current statement tolerates a string overflow.
    bool (*soflowIgnored)() = nullptr;
    // The current program's attention condition is IGNORE.
    bool (*attentionIgnored)() = nullptr;
    // Offers a key event (key << 8) to the program; true when it takes it.
    bool (*keyEventAction)(int32_t key) = nullptr;
    // FIELDS came back with its error flag: the executor remembers the
    // current clause and sets the input flags to 1 when it reaches it again.
    void (*rememberFieldsClause)() = nullptr;
    // The debugger's pending key (reset to -1 when taken), -1 for none.
    int32_t (*takeDebuggerKey)() = nullptr;
    // Expands a QD name to an OS path for client file requests: 0 or an error.
    int (*expandQdName)(const char* name, char* path, int size) = nullptr;
    // Output display channel 254 of a printed screen: opens it on a device
    // with a record length (0, the OPEN error, or -1 when the channel cannot
    // be had), writes bytes to it, closes it.
    int (*openScreenPrintChannel)(const char* device, int32_t recordLength) = nullptr;
    int (*writeScreenPrintChannel)(const char* data, int32_t length) = nullptr;
    void (*closeScreenPrintChannel)() = nullptr;
};
extern StubHooks g_stubHooks;

// Clears the session state (start-up, tests).
void resetStubSession();

// ---- helpers ---------------------------------------------------------------

// Reads a reply's arguments: 0, or DAMAGED_MESSAGE when a record or value in
// it does not decode.
using ReplyReader = std::function<int(const RemoteArgs& reply)>;
// Sends a call and waits for its reply (id 20000 - call), handing it to read.
// nested: fatal errors are suppressed and other messages served while
// waiting. Returns the connection state; a reply that did not decode fails
// the link (handleConnectionLoss) and gives a non-zero state.
int stubExchange(int32_t callId, std::initializer_list<RemoteArg> args, const ReplyReader& read, bool nested = false);
// The error a stub reports for a wait state: 0 when connected; 4620, or 0
// for a tolerant stub while the interpreter unwinds after a connection failure.
int stubFailureCode(int state, bool tolerant);

// The window number of a window record, -1 for none.
int32_t windowNumberOf(const WindowChannel* window);
// Raw-byte actions (225, 305) carry a counted block; text actions (144, 241,
// 321, 353, 1536, 1568, 4096) a text with its terminator. Others assert.
bool isRawScreenAction(int action);
// The data block of a screen action from its bytes (null: no data, an empty
// buffer).
std::unique_ptr<SerializeBuffer> newActionBuffer(int action, const char* data, int32_t length);

// ---- screen and input ------------------------------------------------------

// One screen action (PRINT and every other screen change). The reply's
// window record updates *window. Returns the reply's result; 0 on a
// connection failure. A row other than -1 above 250, or a column above 250,
// is an assertion failure "Bad posn for screen.".
int screenCall(WindowChannel* window, int action, ScreenPosition position, int32_t value1, int32_t value2,
               const char* data, int32_t dataLength, int32_t value3, const ScreenAttribute* attribute);

// Reads length characters at a position into the counted buffer of the
// given capacity; blanks on a connection failure. Returns 0.
int readScreenCall(const WindowChannel* window, ScreenPosition position, int32_t length, bstring* buffer,
                   int32_t capacity);

// Line input. The current text of the counted buffer goes out; the entered
// text comes back into it (at most capacity bytes), the fifth reply value
// into *outValue. Replaces g_stubSession.inputState. Result or 4620.
int linputCall(bstring* buffer, int32_t capacity, WindowChannel* window, int32_t value1, int32_t value2,
               int32_t value3, int32_t value4, int32_t* outValue);

// A keyboard request; the key, -1 for none (or a failed call), 1 the
// attention key, 4097 a break, -2 the client shutting down.
int32_t keyboardCall(int32_t kind, int32_t value);
// keyboardCall again while it answers 1 and the program ignores attention.
int32_t keyboardCallRepeat(int32_t kind, int32_t value);

// INPUT, RINPUT and PRINT FIELDS. The operands are the RPN operands of the
// current function level (bottom first); their returned values are written
// back. The caller drops them from the RPN stack afterwards.
struct FieldsRequest {
    int32_t window = -1;  // window number of the current window
    int32_t mode = 0;     // 1 PRINT/DISPLAY, 2 INPUT, 3 RINPUT
    int32_t flags = 0;
    const ProgramValue* fieldSpecs = nullptr;
    const ProgramValue* highlightSpecs = nullptr;
    const ProgramValue* helpSpecs = nullptr;
    RpnOperand* operands = nullptr;
    int operandCount = 0;
};
int fieldsCall(const FieldsRequest& request);

// Opens a window on the client; the reply's record updates *request.window.
// Returns the wait state (0 connected).
struct ScreenOpenRequest {
    WindowChannel* window = nullptr;
    int32_t parentWindow = -1;
    int32_t value1 = 0;
    const ScreenAttribute* attribute = nullptr;
    const char* openText = nullptr;  // the data of action 1536
    const char* texts[6] = {};
    int32_t value2 = 0;
    const ScreenAttribute* attribute2 = nullptr;
    ScreenPosition position;
    int32_t value3 = 0;
    const char* text = nullptr;
};
int screenOpenCall(const ScreenOpenRequest& request);

// The main window of the client; the reply's record updates *request.window.
// Returns the wait state.
struct MainWindowRequest {
    int32_t openValues[2] = {};
    int32_t rows = 0, columns = 0;
    const char* name = nullptr;
    int32_t values[4] = {};
    WindowChannel* window = nullptr;
    int32_t openFlags = 0;
    const char* text = nullptr;
};
int mainWindowCall(const MainWindowRequest& request);

// A screen of the outside screen manager. Result or 4620.
int openDllScreenCall(const WindowChannel* window, int32_t option, const char* parameters, int32_t length);

// Puts text (length bytes, no terminator sent) into the console's input line.
void fieldsPrintlnAsync(int32_t window, const char* text, int32_t length, int32_t kind);

// Message box: the chosen answer in *choice and 0; a negative answer is
// returned negated; 4620 on failure.
int msgboxCall(const char* text, const char* caption, const char* buttons, const char* icon, int32_t* choice);


// ---- menus -----------------------------------------------------------------

// INPUT MENU: fills the target string array (the operand of the caller)
// with the client's texts. 0, 4 (a text did not fit), 9301 without a target,
// or 4620.
int menuInputInfoCall(int32_t window, int32_t option, ProgramValue* target);
// DISPLAY MENU with the three values of the RPN stack (exactly three, else
// 9301). Tolerant.
int menuDisplayCall(int32_t window, const ProgramValue* const* values, int count);
// DISPLAY MENU TEXT/DATA/STATUS with the popped value (null: 9301). Tolerant.
int menuChangeCall(int32_t window, const ProgramValue* value, int32_t option);
// The data text of a menu item into out (capacity bytes); its length, 0 on failure.
int menuGetDataCall(int32_t item, char* out, int32_t capacity);

// ---- numeric built-ins -----------------------------------------------------

// SCR_FREEZE (FREEZE_ASYNC) and SCR_THAW (THAW_ASYNC).
void screenFreezeAsync(bool freeze);
// MENU(n): selects menu option n - 1 (MENUSETOPTION_ASYNC).
void menuSetOptionAsync(int32_t option);
// MENU: the selected option in *option; 0 or 4620.
int menuGetOptionCall(int32_t* option);
// SETENV("SCRN_SIZE_POSN"): the client saves its window size and position;
// the client's answer (0 success). Tolerant.
int fontSizePosnCall();

// ---- client settings -------------------------------------------------------

// Writes each font name as a STATUS line "%s\n"; *stop takes the last
// write's result. 0 or 4620.
int statusFontsCall(const std::function<int(const char* line)>& writeStatusLine, int* stop);
void sendFieldsConfig();
// Sets the picture-cache switch, sends the record and CONFIGPICTCACHE_ASYNC.
void sendPictureCacheConfig(bool on);
void programControlAsync(int32_t flag);
int setIconCall(const char* fileName);  // tolerant
void configColorAsync(const char* name, int32_t value);
// Defines a named attribute; the reply's font flags go into both attributes.
// 0 or 4620.
int configAttributeCall(const char* name, ScreenAttribute* attributeA, ScreenAttribute* attributeB,
                        const char* fontText);
void attributeClearAsync();
// Nothing is sent for an empty list (returns option); else the choice in *chosen and 0, or 4620.
int selectChoiceCall(int32_t window, const std::vector<std::string>& choices, int32_t option, int32_t* chosen);
// The current tab in *tab (0 on failure). Tolerant.
int curtabCall(int32_t window, int32_t option, int32_t* tab);
// Tolerant. clientBase null: absent.
int setDirectoryCall(const char* directory, const char* clientBase);
int32_t monitorCountCall();  // 1 on failure
// A client setting of ENV$ (item 3 CLIPBOARD to 16) into out, at most
// capacity bytes; its length in *length. 0 or 4620.
int getEnvValueCall(int32_t item, char* out, int32_t capacity, int32_t* length);
// SETENV("CLIPBOARD"): item 3 and the text.
void setEnvValueAsync(int32_t item, const char* text);
int clientShellCall(int32_t consoleWindow, const char* command, int32_t flags, int32_t option);
// Saved screen areas: the id of the saved area (0 none) in *id.
int saveScreenCall(int32_t window, int32_t* id);
void restoreScreenAsync(int32_t window, int32_t id);
void deleteScreenAsync(int32_t id);

// ---- built-in functions -----------------------------------------------------

// DLL (function 128) or MSG (129): the operands go out as an array with the
// call record; the reply's call record replaces *record and its values are
// written back into the operands. The client's result, or 4620.
int dllCall(RpnOperand* operands, int count, CallRecord* record, int32_t functionNumber);
// GET$ (get) and SET$: an absent or empty argument travels as absent. The
// result text goes into out (at most capacity bytes, no terminator) and its
// length into *length. The client's error; 9001 (length 0) when the text
// does not fit; 4620 on failure.
int vexPropertyCall(const ProgramValue* object, const ProgramValue* property, bool get, char* out,
                    int32_t capacity, int32_t* length);
// INVOKE$: as GET$; the third argument takes the value the client returns,
// whatever the result.
int vexInvokeCall(const ProgramValue* first, const ProgramValue* second, ProgramValue* third, char* out,
                  int32_t capacity, int32_t* length);
// ENV$("OPEN#n.FONT...") of a window: item 1 labels, 2 text, 3 buttons. The
// text as for getEnvValueCall.
int getEnvOpenCall(int32_t window, int32_t item, char* out, int32_t capacity, int32_t* length);
// ENV$("MONITORn"): x, y, width and height of monitor n into values. The
// client's error, or 4620.
int monitorInfoCall(int32_t monitor, double values[4]);
// CURWINDOW with its argument count (0 or 1) and argument: the client's
// error, else 0 and the value in *value. Tolerant (value 0).
int curWindowCall(int32_t argumentCount, int32_t argument, int32_t* value);
// WINDOW_RECT (item 1) and USABLE_RECT (2) give 4 numbers, FONTSIZE (3) 2:
// count numbers into values (zeros when the client sends none). 0 or 4620.
int getWindowInfoCall(int32_t window, int32_t item, double* values, int32_t count);
// PRINTER_LIST: sends the string array and -1; *answer is the client's count
// (the number of printers, -n asking for n elements, or a negated error);
// with an answer of 0 or more the returned array replaces *names (same
// element size, redimensioned). Tolerant.
int getPrinterListCall(ProgramValue* names, int32_t* answer);
// The name of a font id into out (at most capacity - 1 bytes and a zero). 0 or 4620.
int getFontNameCall(int32_t fontId, char* out, int32_t capacity);

// A screen the client asks to print (PRINTSCREEN_CALL): lineCount lines of
// lineWidth characters. With the GUI option and a WIN: or PREVIEW: device
// the client prints it (GUIPRINTSCREEN_ASYNC); otherwise it goes to output
// channel 254 on the chosen device. 0, the OPEN error, or -1 when the
// channel cannot be had.
int printScreenToPrinter(int32_t lineWidth, int32_t lineCount, const char* text, int32_t textLength);

// Answers a client's file request (GETPICTUREDATA_RET, GET_SYSTEM_PICTURE_RET
// or GET_PDF_DATA_RET) with the file's bytes and a status.
void sendFileToClient(const char* name, int32_t replyId);

// ---- start-up and end of the session ---------------------------------------
// Each returns 0 or 4620 (the wait failed); start-up decides what a failure means.

// CHECK_VERSION: *matched when the client has the same release; sets g_versionMatched.
int checkVersionCall(const char* releaseText, bool* matched);
int getPlatformConfigCall(PlatformConfig* config);
// The first screen chain's flag word (fatal errors suppressed while waiting).
int initConfigGuiCall(int32_t* flagWord);
// Replaces g_stubSession.fieldsConfig (fatal errors suppressed while waiting).
int getFieldsConfigCall();
int sessionIdCall(SessionInfo* info);
// The client closes its start-up window; *answer non-zero ends the session.
int configWaitCall(int32_t flag, int32_t* answer);
// Stores the reply in g_stubSession.clientPlatform (fatal errors suppressed).
int getClientPlatformCall();
void termInitAsync();
void screenChainAsync(int32_t chainId);
void statusLineUpdateAllAsync(const StatusLineRecord& record);
// Tells the client the runtime ends (the exit clean-up sets g_suppressFatalErrors
// to 2 first, so that other messages are dropped while waiting).
int mainExitingCall();
// Shows a fatal error; the user's answer (non-zero: retry) in *answer.
int fatalErrorCall(const char* message, bool retryAllowed, int32_t* answer);
void configExitAsync();
void setCanCloseAsync(bool canClose);
void menuNonRetainedAsync();
// LOAD_ALTERNATE_VERSION: value 0 asks whether the client has the library
// (answer 0: it has), 1 loads it.
int loadAlternateVersionCall(const char* fileName, int32_t value, int32_t* answer);
// Sends a client-library file: INIT, the 51200-byte blocks, FINISH. 0, the
// client's non-zero answer, or the error of opening or reading the file,
// with the failing step described in *failure; 4620 with *failure left empty
// when a wait failed.
constexpr int PROGRAM_FILE_BLOCK = 51200;
int transferProgramFile(const char* path, const char* name, std::string* failure);
// Draws the 16-byte reconnect id (g_stubSession.reconnectId) and gives it to
// the client with SET_RECONNECT_ID. 0 or 4620.
int sendReconnectId();
// Hands the kept socket over to the updated client library: announces it
// (START_ALTERNATE_VERSION_CALL), forgets the unacknowledged messages (they
// were meant for the old library), shuts TLS down both ways, accepts a new
// TLS session on the same socket and waits for START_ALTERNATE_VERSION_RET.
// A failure of the TLS steps reconnects through the listener
// (handleConnectionLoss). 0, or 4620 when the wait fails.
int startAlternateVersionCall();
