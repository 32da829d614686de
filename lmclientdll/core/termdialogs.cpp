// The terminal's dialogs and small requests (see termdialogs.h).
#include "termdialogs.h"

#include "dllscreen.h"
#include "image.h"

#include "term.h"
#include "session.h"
#include "handlers.h"
#include "termport.h"
#include "screen.h"
#include "text.h"

#include <vector>

namespace lmclient {

namespace {
bool s_canClose = false;
int s_tipLength = 0;
bool s_consoleShown = false;

TerminalPort& port() {
    static TerminalPort none;
    return g_terminalPort ? *g_terminalPort : none;
}
}  // namespace

bool canCloseFrames() { return s_canClose; }
int tipLength() { return s_tipLength; }
void resetTerminalRequests() {
    s_canClose = false;
    s_tipLength = 0;
    s_consoleShown = false;
}

// ---- the command console ------------------------------------------------------------

int terminalKind() {
    int kind = g_client.fieldsConfig.values[FCV_CONSOLE];
    return kind >= CONSOLE_ON && kind <= CONSOLE_OFF_WHEN_SHELLED_ALWAYS ? kind : CONSOLE_OFF;
}

bool commandConsoleShown() { return s_consoleShown; }

void showCommandConsole(bool shown) {
    ScreenChain* chain = currentScreenChain();
    // Only a graphical chain shows its console; unattended nothing is shown.
    if (shown && (!chain || !chain->graphical() || isUnattended())) shown = false;
    if (shown == s_consoleShown) return;
    s_consoleShown = shown;
    port().showConsole(shown);
}

void hideCommandConsole() { showCommandConsole(false); }

void showConsoleByText() {
    ScreenChain* chain = currentScreenChain();
    showCommandConsole(chain && chain->textWin && chain->textWin->hasText());
}

void programControl(int32_t value) {
    // The frames keep no modal stack here, so taking the console off it
    // changes nothing; what shows is decided by the kind.
    if (terminalKind() == CONSOLE_DATA_ONLY)
        showConsoleByText();
    else if (value == 0)
        hideCommandConsole();
}

void raiseTerminalFrames() {
    ScreenChain* chain = currentScreenChain();
    switch (terminalKind()) {
    case CONSOLE_ON:
        if (chain && chain->graphical())
            showCommandConsole(true);
        else if (!isUnattended())
            port().raiseFrame();
        break;
    case CONSOLE_DATA_ONLY:
        showConsoleByText();
        break;
    default:
        hideCommandConsole();
        break;
    }
    // The main frame: kinds 4 and 5 leave the screen to an open outside
    // screen manager; kind 5 hides the frame always and, while no library
    // screen is open, shows the waiting box after a while.
    bool libraryScreen = isDllScreenOpen();
    switch (terminalKind()) {
    case CONSOLE_OFF_WHEN_SHELLED:
        if (libraryScreen)
            port().hideFrame();
        else if (!isUnattended())
            port().raiseFrame();
        closeDllTaskBox();
        break;
    case CONSOLE_OFF_WHEN_SHELLED_ALWAYS:
        port().hideFrame();
        if (!libraryScreen) startDllTimer();
        break;
    default:
        if (libraryScreen && !isUnattended()) port().raiseFrame();
        closeDllTaskBox();
        break;
    }
}

int messageBoxButtons(const std::string& text, bool present, bool& defaultNo) {
    defaultNo = text.size() >= 2 && text[0] == 'y' && text[1] == 'N';
    if (!present || text.empty() || equalsNoCase(text, "OK")) return MSGBOX_OK;
    if (equalsNoCase(text, "OKC")) return MSGBOX_OK_CANCEL;
    if (equalsNoCase(text, "YN")) return MSGBOX_YES_NO;
    if (equalsNoCase(text, "YNC")) return MSGBOX_YES_NO_CANCEL;
    return -1;
}

int messageBoxIcon(const std::string& text, bool present) {
    if (!present || text.empty() || equalsNoCase(text, "INF")) return MSGBOX_ICON_INFORMATION;
    if (equalsNoCase(text, "ERR")) return MSGBOX_ICON_ERROR;
    if (equalsNoCase(text, "EXCL")) return MSGBOX_ICON_EXCLAMATION;
    if (equalsNoCase(text, "QST")) return MSGBOX_ICON_QUESTION;
    return -1;
}

int showMessageBox(const std::string& text, const std::string& caption, const std::string* buttons,
                   const std::string* icon) {
    if (isUnattended()) reportUnattendedError("message box");
    bool defaultNo = false;
    int set = messageBoxButtons(buttons ? *buttons : std::string(), buttons != nullptr, defaultNo);
    if (set < 0) return -MSGBOX_BAD_BUTTONS;
    int picture = messageBoxIcon(icon ? *icon : std::string(), icon != nullptr);
    if (picture < 0) return -MSGBOX_BAD_ICON;
    return port().messageBox(text, caption, set, picture, defaultNo);
}

// ---- handlers --------------------------------------------------------------------

void messageBoxHandler(const RemoteArgs& args) {
    std::string buttons = args.hasData(2) ? args.text(2) : std::string();
    std::string icon = args.hasData(3) ? args.text(3) : std::string();
    int result = showMessageBox(args.hasData(0) ? args.text(0) : std::string(),
                                args.hasData(1) ? args.text(1) : std::string(), args.hasData(2) ? &buttons : nullptr,
                                args.hasData(3) ? &icon : nullptr);
    sendClientMessage(MSGBOX_RET, {remoteInt(result)});
}

void selectChoiceHandler(const RemoteArgs& args) {
    int32_t initial = args.intValue(3);
    std::vector<std::string> entries;
    if (args.hasData(2)) {
        SerializeArray list;
        if (list.readInPlace(args.data(2), args.dataLength(2)) == 0) {
            for (int32_t i = 0; i < list.count(); ++i) {
                const SerializeObject& e = list.element(i);
                std::string entry(reinterpret_cast<const char*>(e.m_data), size_t(std::max(e.m_length, 0)));
                entries.push_back(entry.substr(0, entry.find('\0')));
            }
        }
    }
    int32_t result = initial;
    if (!entries.empty()) result = port().selectChoice(args.hasData(1) ? args.text(1) : std::string(), entries, initial);
    sendClientMessage(SELECT_CHOICE_RET, {remoteInt(result)});
}

// SET_ICON_CALL: the named picture of the runtime's becomes the frames'
// icon; one that cannot be loaded answers its error and changes nothing.
void setIconHandler(const RemoteArgs& args) {
    PictureRef picture;
    int32_t e = loadPicture(args.hasData(0) ? args.text(0) : std::string(), nullptr, &picture);
    if (e == 0) port().setIcon(*picture.picture);
    sendClientMessage(SET_ICON_RET, {remoteInt(e)});
}

void setCanCloseHandler(const RemoteArgs& args) { s_canClose = args.intValue(0) != 0; }

void setTipLengthHandler(const RemoteArgs& args) { s_tipLength = std::max(args.intValue(0), 0); }

void fatalErrorHandler(const RemoteArgs& args) {
    std::string text = args.hasData(0) ? args.text(0) : std::string();
    int32_t result = 0;
    if (args.intValue(1)) {
        std::string both = text + "\nPress yes to retry.";
        result = port().messageBox(both, "Error", MSGBOX_YES_NO, MSGBOX_ICON_EXCLAMATION, false) == 2 ? 1 : 0;
    } else {
        port().messageBox(text, "Error", MSGBOX_OK, MSGBOX_ICON_EXCLAMATION, false);
    }
    sendClientMessage(FATALERROR_RET, {remoteInt(result)});
}

void debugConsoleOffHandler(const RemoteArgs&) { hideCommandConsole(); }
void programControlHandler(const RemoteArgs& args) { programControl(args.intValue(0)); }

void fontSizePositionHandler(const RemoteArgs&) {
    port().saveFontSizePosition();
    sendClientMessage(FONT_SIZE_POSN_RET, {remoteInt(0)}); }

}  // namespace lmclient
