// lmlistener: the listener service, its console test run and the security
// process, chosen by the command line.
//
//   lmlistener            service run (foreground, for a service manager);
//                         configuration /etc/lmlistener.conf
//   lmlistener TESTING    console run; configuration ./lmlistener.conf
//   lmlistener <hex fd>   security process reading its start-up record
#include "listener.h"
#include "listenerconfig.h"
#include "listenerlog.h"
#include "security.h"
#include "text.h"
#include "version.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {
void onStopSignal(int) { requestListenerStop(); }

void installStopHandlers() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

// The pipe handle of the security process's argument: hexadecimal digits only.
bool parseHandle(const char* text, int* fd) {
    long value = 0;
    if (!*text) return false;
    for (const char* p = text; *p; ++p) {
        int digit = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                  : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10 : -1;
        if (digit < 0 || value > 0xFFFFFFF) return false;
        value = value * 16 + digit;
    }
    *fd = int(value);
    return true;
}

std::string ownExecutable(const char* argv0) {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) return std::string(path, size_t(n));
    return argv0;
}

// Standard streams that the starter left closed are opened on /dev/null, so
// that no socket or file ever gets their numbers (and is taken for them in
// a child).
void openStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) continue;
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

int listenerMain(int argc, char** argv) {
    openStandardStreams();
    installListenerCrashHandlers();
    setListenerExecutable(ownExecutable(argv[0]));
    loadListenerSslSettings();
    loadListenerLimits();
    if (argc == 2 && equalsNoCase(argv[1], "TESTING")) {
        setListenerConfigPath("lmlistener.conf");
        if (readListenerConfig(listenerConfigPath().c_str()) == 0) {
            installStopHandlers();
            listenerLoop();
        }
        return 0;
    }
    if (argc == 2) {
        int fd = -1;
        if (!parseHandle(argv[1], &fd)) {
            listenerLog(0, "Failed reading piped parameter.");
            return 0;
        }
        return securityProcessMain(fd);
    }
    // Service run: in the foreground under the service manager, which stops
    // it with SIGTERM.
    const char* configured = std::getenv("LM_LISTENER_CONF");
    setListenerConfigPath(configured && *configured ? configured : "/etc/lmlistener.conf");
    if (readListenerConfig(listenerConfigPath().c_str()) != 0) return -1;
    std::string release = getReleaseText();
    if (release.rfind("Release ", 0) == 0) release.erase(0, 8);
    listenerLog(6, "Starting lmlistener version %s on port %i.  lmlistener was made from lm source base %s on %s",
                LISTENER_VERSION_TEXT, configuredPort(), release.c_str(), __DATE__);
    installStopHandlers();
    listenerLoop();
    listenerLog(6, "LMListener is shutting down.");
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    try {
        return listenerMain(argc, argv) & 0xFF;
    } catch (const std::bad_alloc&) {
        listenerLog(0, "out of memory");
    } catch (...) {
        listenerLog(0, "An unhandled exception was encountered.  Exiting.");
    }
    return 255;
}
