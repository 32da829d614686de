// lmserver: the Lumora runtime process. Start-up, the main loop and exit are
// built in the startup module; this entry binds the fatal path and the
// interpreter's modules and hands over.
#include "common.h"
#include "interp.h"
#include "startup.h"

int main(int argc, char** argv) {
    bindFatalPath();
    installCrashHandlers();
    initProcessPaths();
    bindInterpreter();
    return lmEntryPoint(argv, argc) & 255;
}
