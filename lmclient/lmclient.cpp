// lmclient: the program a user starts to reach an application. It records the
// process folders and hands its command line (host and application label, or
// none to take them from lm_parms.txt) to the client library it loads.
#include "launcher.h"
#include "process.h"

#include <csignal>

int main(int argc, char** argv) {
    // The client library writes to sockets; a closed peer must give an error,
    // not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    initProcessPaths();
    return runClientLibrary(argc, argv) & 0xFF;
}
