// lmserver: the Lumora runtime process. Start-up, the main loop and exit are
// built in the startup module; this entry binds the fatal path and hands over.
#include "command.h"
#include "command1.h"
#include "common.h"
#include "startup.h"

int main(int argc, char** argv) {
    bindFatalPath();
    installCrashHandlers();
    initProcessPaths();
    bindCommandMode();
    bindCommands();
    return lmEntryPoint(argv, argc) & 255;
}
