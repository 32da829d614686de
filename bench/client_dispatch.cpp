// GET_ENV_VALUE round trips in process: the runtime's send and wait, the
// graphical client's real dispatcher (its core, without a display), and the
// reply back; next to the scripted test client serving the same frames.
#include "term.h"
#include "session.h"
#include "lmclient_host.h"
#include "remote.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

void coreTransfer(const uint8_t* frame) { lmclient::setPendingPacket(frame); }
int coreReceive() { return lmclient::receivePendingMessage(); }

void prepareRuntimeLink() {
    resetRemoteLink();
    g_versionMatched = true;
    g_connectionState = 0;
}

int32_t roundTrip() {
    sendRemoteMessage(GET_ENV_VALUE_CALL, {remoteInt(15), remoteInt(256)});
    int32_t result = -1;
    waitForReply(GET_ENV_VALUE_RET, [&](const RemoteArgs& r) { result = r.intValue(0); });
    return result;
}

void BM_GetEnvValueGraphicalClient(benchmark::State& state) {
    prepareRuntimeLink();
    lmclient::resetClientState();
    lmclient::resetClientLink();
    lmclient::g_link.versionMatched = true;
    lmclient::g_client.packetCallback = receiveFromLocalClient;
    useLocalClientTransport(coreTransfer, coreReceive);
    if (roundTrip() != 0) state.SkipWithError("the client did not answer GET_ENV_VALUE");
    for (auto _ : state) benchmark::DoNotOptimize(roundTrip());
    state.SetItemsProcessed(state.iterations());
    clearClientTransport();
}
BENCHMARK(BM_GetEnvValueGraphicalClient)->Iterations(100000);

void BM_GetEnvValueScriptedClient(benchmark::State& state) {
    void* library = dlopen(LM_SCRIPTED_CLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        state.SkipWithError("the scripted client library is missing");
        return;
    }
    ClientExports* exports = bindClientExports(library, LM_SCRIPTED_CLIENT_PATH, false);
    // The scripted client reports every call it answers with an empty reply
    // on standard error; that output is not part of the measure.
    int savedError = dup(2);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, 2);
    prepareRuntimeLink();
    exports->initTransferFunctions(receiveFromLocalClient);
    exports->initClient(CLIENT_MODE_IN_PROCESS, "bench", "", "", "", nullptr, nullptr, nullptr, nullptr);
    useLocalClientTransport(exports->transferMessage, exports->receiveMessage);
    roundTrip();
    for (auto _ : state) benchmark::DoNotOptimize(roundTrip());
    state.SetItemsProcessed(state.iterations());
    clearClientTransport();
    dup2(savedError, 2);
    close(savedError);
    close(null);
}
BENCHMARK(BM_GetEnvValueScriptedClient)->Iterations(100000);

}  // namespace
