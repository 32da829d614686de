// Outside library call round trips in process: the runtime's DLL call
// (serialized values, DLLCALL_CALL, the client's worker thread, the library
// function, the values copied back), next to the same function called
// directly through dlsym and the KEYBOARD_CALL round trip (a key read
// without waiting) through the same client core.
#include "dllcall.h"
#include "keyboard.h"
#include "lmclient_host.h"
#include "remote.h"
#include "session.h"
#include "stubs.h"
#include "term.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>

namespace {

void coreTransfer(const uint8_t* frame) { lmclient::setPendingPacket(frame); }
int coreReceive() { return lmclient::receivePendingMessage(); }

// The runtime linked to the graphical client's core in this process.
void linkRuntimeToCore() {
    resetRemoteLink();
    g_versionMatched = true;
    g_connectionState = 0;
    lmclient::resetClientState();
    lmclient::resetClientLink();
    lmclient::g_link.versionMatched = true;
    lmclient::g_client.packetCallback = receiveFromLocalClient;
    useLocalClientTransport(coreTransfer, coreReceive);
}

ProgramValue text(const std::string& value, int32_t capacity) {
    return ProgramValue{ProgramValue::STRING, capacity, {}, {}, {value}};
}

void BM_OutsideLibraryCallThroughClient(benchmark::State& state) {
    linkRuntimeToCore();
    ProgramValue library = text(LM_OUTSIDE_LIBRARY, 300), entry = text("add", 20);
    ProgramValue a{0, 0, {}, {2}, {}}, b{0, 0, {}, {3}, {}}, sum{0, 0, {}, {0}, {}};
    RpnOperand operands[5] = {{0, &library}, {0, &entry}, {0, &a}, {0, &b}, {0, &sum}};
    CallRecord record;
    if (dllCall(operands, 5, &record, 128) != 0 || sum.numbers[0] != 5)
        state.SkipWithError("the outside library call did not give 5");
    for (auto _ : state) {
        record = CallRecord();
        benchmark::DoNotOptimize(dllCall(operands, 5, &record, 128));
    }
    state.SetItemsProcessed(state.iterations());
    lmclient::stopDllWorker();
    clearClientTransport();
}
BENCHMARK(BM_OutsideLibraryCallThroughClient)->Iterations(20000);

void BM_OutsideLibraryCallDirect(benchmark::State& state) {
    void* library = dlopen(LM_OUTSIDE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    auto add = library ? reinterpret_cast<lmclient::LmDllEntry>(dlsym(library, "add")) : nullptr;
    if (!add) {
        state.SkipWithError("the outside library is missing");
        return;
    }
    double a = 2, b = 3, sum = 0;
    lmclient::LmDllArgument arguments[3] = {{1, 8, 1, 0, &a}, {1, 8, 1, 0, &b}, {1, 8, 1, 0, &sum}};
    int32_t record[4] = {0, 0, 0, -1};
    for (auto _ : state) benchmark::DoNotOptimize(add(3, arguments, record));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutsideLibraryCallDirect);

void BM_KeyboardReadRoundTrip(benchmark::State& state) {
    linkRuntimeToCore();
    auto roundTrip = [] {
        sendRemoteMessage(KEYBOARD_CALL, {remoteInt(1), remoteInt(lmclient::KEYBOARD_NO_WAIT)});
        int32_t key = 0;
        waitForReply(KEYBOARD_RET, [&](const RemoteArgs& r) { key = r.intValue(0); });
        return key;
    };
    for (auto _ : state) benchmark::DoNotOptimize(roundTrip());
    state.SetItemsProcessed(state.iterations());
    clearClientTransport();
}
BENCHMARK(BM_KeyboardReadRoundTrip)->Iterations(20000);

}  // namespace
