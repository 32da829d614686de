// The client library's process-wide state and its exit path (see term.h).
#include "term.h"
#include "keyboard.h"
#include "fieldin.h"
#include "clientfield.h"
#include "clientstatline.h"

#include "session.h"
#include "connection.h"
#include "uiport.h"
#include "testevents.h"
#include "version.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lmclient {

ClientState g_client;

namespace {

#ifdef LM_TEST_HOOKS
void (*s_exitHandlerForTest)(int code) = nullptr;
#endif

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// Leading blanks and tabs off the front, every character of code 32 or below
// off the end.
std::string trimParameter(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    size_t end = text.size();
    while (end > start && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    return text.substr(start, end - start);
}

// The leading decimal digits of a text (0 without any).
int leadingNumber(const char* text) {
    int value = 0;
    for (; text && *text >= '0' && *text <= '9'; ++text) {
        if (value > 100000000) break;
        value = value * 10 + (*text - '0');
    }
    return value;
}

}  // namespace

void resetClientState() {
    g_client = ClientState();
    resetKeyboard();
    resetInsertModes();
    clearAttributes();
    clearColors();
    resetStatusLine();
    setUserName("anonymous");
}

namespace {
// Constant-initialised, so a static constructor of another file may replace it.
const char* s_libraryRelease = LM_RELEASE_TEXT;
}  // namespace

const char* libraryReleaseText() { return s_libraryRelease; }

void setLibraryReleaseText(const char* text) { s_libraryRelease = text; }

void setUserName(const char* name) {
    uint8_t* member = g_client.fieldsConfig.loginName;
    std::memset(member, 0, sizeof g_client.fieldsConfig.loginName);
    if (name) std::strncpy(reinterpret_cast<char*>(member), name, sizeof g_client.fieldsConfig.loginName - 1);
}

std::string userName() {
    const char* name = reinterpret_cast<const char*>(g_client.fieldsConfig.loginName);
    return std::string(name, strnlen(name, sizeof g_client.fieldsConfig.loginName));
}

bool isUnattended() { return g_client.fieldsConfig.switches[FIELDS_SWITCH_UNATTENDED] != 0; }

int clientLogLevel() { return g_client.fieldsConfig.switches[FIELDS_SWITCH_LOG_LEVEL]; }

// ---- parameters --------------------------------------------------------------

void applyParameterText(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > 199) line.resize(199);
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = trimParameter(line.substr(0, equals));
        std::string value = trimParameter(line.substr(equals + 1));
        if (equalsIgnoringCase(key.c_str(), "HOST")) {
            g_client.host = value;
            g_client.hasHost = true;
        } else if (equalsIgnoringCase(key.c_str(), "LABEL")) {
            g_client.label = value;
            g_client.hasLabel = true;
        }
    }
}

void setCommandLineArguments(int argc, const char* const* argv) {
    if (argc == 3 && argv != nullptr) {
        g_client.host = argv[1] ? argv[1] : "";
        g_client.label = argv[2] ? argv[2] : "";
        g_client.hasHost = g_client.hasLabel = true;
        return;
    }
    // The executable folder ends in a separator.
    std::ifstream file(g_client.executableFolder + "lm_parms.txt");
    if (!file) return;
    std::ostringstream text;
    text << file.rdbuf();
    applyParameterText(text.str());
}

PluginParameters parsePluginParameters(void* hostWindow, int count, const char* const* names,
                                       const char* const* values) {
    PluginParameters result;
    result.hostWindow = hostWindow;
    for (int i = 0; i < count && names && values; ++i) {
        const char* name = names[i] ? names[i] : "";
        const char* value = values[i] ? values[i] : "";
        if (equalsIgnoringCase(name, "HOST")) {
            g_client.host = value;
            g_client.hasHost = true;
        } else if (equalsIgnoringCase(name, "LABEL")) {
            g_client.label = value;
            g_client.hasLabel = true;
        } else if (equalsIgnoringCase(name, "WIDTH")) {
            result.width = leadingNumber(value);
        } else if (equalsIgnoringCase(name, "HEIGHT")) {
            result.height = leadingNumber(value);
        } else if (equalsIgnoringCase(name, "HIDDEN")) {
            result.hidden = true;
        }
    }
    return result;
}

// ---- exit path -------------------------------------------------------------

void fatalExit(int code) {
    signalTestEvent("session end %i", code);
#ifdef LM_TEST_HOOKS
    if (s_exitHandlerForTest) {
        s_exitHandlerForTest(code);
        std::abort();  // the handler must not return
    }
#endif
    if (g_client.exitCallback) g_client.exitCallback(g_client.exitContext, code);
    // The host's callback is the end of the session; a host whose callback
    // returns gets the process exit all the same.
    std::fflush(nullptr);
    std::exit(code & 255);
}

void fatalError(const char* message, int code) {
    clientLog(0, "%s", message);
    // While connecting or reconnecting the error is shown in the connection
    // dialog.
    if (g_connectionUi && g_connectionUi->showConnectionError(message, g_connection.connectedToListener) == 0)
        std::fprintf(stderr, "%s\n", message);
    else if (g_client.ui)
        g_client.ui->showFatalError(message);
    else
        std::fprintf(stderr, "%s\n", message);
    fatalExit(code);
}

void assertionFailed(const char* text) {
    if (g_client.fatalUnderway) fatalExit(-1);
    g_client.fatalUnderway = true;
    fatalError(text, -1);
}

#ifdef LM_TEST_HOOKS
void setExitHandlerForTest(void (*handler)(int code)) { s_exitHandlerForTest = handler; }
#endif

}  // namespace lmclient
