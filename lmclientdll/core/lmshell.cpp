// The client's copy of the shell service (see lmshell.h).
#include "lmshell.h"

#include "clientcommon.h"
#include "clientfile_os.h"
#include "handlers.h"
#include "osprocess.h"
#include "session.h"
#include "term.h"

#include <string>

namespace lmclient {

namespace {

// One idle step, then the keyboard status: leaving the main loop is the
// pending break that KEY_EXIT_LOOP stands for.
int pollBreakKey() {
    pollWithPause();
    return (g_client.loopFlags & LOOP_END) ? keyStatusToError(KEY_EXIT_LOOP) : 0;
}

void reportExitCode(int code) { reportUnknownSystemError(code); }

}  // namespace

int runShellCommand(int32_t, const char* command, uint32_t flags, int timeLimit) {
    std::string directory;
    if (mapClientPath("@:", directory) != 0) return 4129;
    ProcessWatch watch;
    watch.pollBreak = pollBreakKey;
    watch.nonZeroExit = reportExitCode;
    return executeProcess(directory.c_str(), command, flags, timeLimit, watch);
}

void clientShellCall(const RemoteArgs& args) {
    std::string command = args.text(1);
    int result = runShellCommand(args.intValue(0), command.c_str(), uint32_t(args.intValue(2)), args.intValue(3));
    sendClientMessage(CLIENTSHELL_RET, {remoteInt(result)});
}

}  // namespace lmclient
