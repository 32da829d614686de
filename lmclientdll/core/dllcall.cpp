// Outside library calls (see dllcall.h).
#include "dllcall.h"

#include "clientcommon.h"
#include "clientserialize.h"
#include "dllscreen.h"
#include "lmthreads.h"
#include "lmsync.h"
#include "msgids.h"
#include "screen.h"
#include "session.h"
#include "term.h"
#include "text.h"
#include "winmsg.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lmclient {

namespace {

constexpr size_t NAME_LIMIT = 79;         // library and entry names are cut to this
constexpr int32_t HOOK_MIN_VERSION = 409;  // hooks only for runtimes above this version

struct LibrarySlot {
    std::string name;  // lower-cased; empty: free
    std::string base;  // file name without folder and extension
    void* handle = nullptr;
};

// Touched only by the worker thread.
LibrarySlot s_libraries[LM_DLL_SLOTS];

// One call handed to the worker; deleted by the thread that posted it.
class DLLCall {
public:
    DLLCall(const char* library, const char* entry, int32_t count, LmDllArgument* arguments, int32_t* record,
            bool unloadAll)
        : m_library(library ? library : ""), m_entry(entry ? entry : ""), m_count(count), m_arguments(arguments),
          m_record(record), m_unloadAll(unloadAll) {}
    virtual ~DLLCall() = default;
    int run();

private:
    int unloadLibraries();
    std::string m_library, m_entry;
    int32_t m_count;
    LmDllArgument* m_arguments;
    int32_t* m_record;
    bool m_unloadAll;
};

// The worker's state, made on first use and never destroyed.
DLLCall* s_current = nullptr;
std::atomic<bool> s_busy{false};
int s_result = 0;
lmSemaphore* s_start = nullptr;  // released once per call
lmSemaphore* s_done = nullptr;   // released by the worker after each call
std::atomic<bool> s_workerRunning{false};
DllThreadStarter s_starter = startThread;

std::string baseName(const std::string& name) {
    size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = base.find('.');
    if (dot != std::string::npos) base.resize(dot);
    return base;
}

void callLibraryHook(void* handle, const char* prefix, const std::string& base) {
    if (g_client.runtimeVersion <= HOOK_MIN_VERSION) return;
    std::string name = prefix + base;
    auto hook = reinterpret_cast<void (*)()>(::dlsym(handle, name.c_str()));
    if (hook) hook();
}

int DLLCall::unloadLibraries() {
    for (LibrarySlot& slot : s_libraries) {
        if (slot.name.empty()) continue;
        callLibraryHook(slot.handle, "end_", slot.base);
        ::dlclose(slot.handle);
        slot = LibrarySlot();
    }
    return 0;
}

int DLLCall::run() {
    if (m_unloadAll) return unloadLibraries();
    std::string key = m_library;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    void* handle = nullptr;
    bool recorded = false;
    for (const LibrarySlot& slot : s_libraries) {
        if (!slot.name.empty() && slot.name == key) {
            handle = slot.handle;
            recorded = true;
            break;
        }
    }
    if (!handle) {
        // Linux file names keep their case: the library is opened by the
        // name as the program gave it; the table knows it lower-cased.
        handle = ::dlopen(m_library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            clientLog(3, "Library %s cannot be loaded: %s", m_library.c_str(), ::dlerror());
            return 331;
        }
        for (LibrarySlot& slot : s_libraries) {
            if (!slot.name.empty()) continue;
            slot.name = key;
            slot.base = baseName(key);
            slot.handle = handle;
            recorded = true;
            callLibraryHook(handle, "start_", slot.base);
            break;
        }
    }
    auto function = reinterpret_cast<LmDllEntry>(::dlsym(handle, m_entry.c_str()));
    int result = 332;
    if (function) {
        result = function(m_count, m_arguments, m_record);
        if (m_record && m_record[3] == -2) m_record[0] = 9999;
    }
    // A library beyond the table's slots is used for this call only.
    if (!recorded) ::dlclose(handle);
    return result;
}

// A sleeping thread takes tens of microseconds to wake on a virtual
// machine, longer than a short library call: both sides watch the busy flag
// for a moment before they sleep. Programs call a library in loops, so the
// worker catches the next call that way, and the caller the end of a short one.
constexpr auto HANDOVER_SPIN = std::chrono::microseconds(200);

bool spinWhileBusyIs(bool busy) {
    const auto until = std::chrono::steady_clock::now() + HANDOVER_SPIN;
    do {
        for (int i = 0; i < 64; ++i)
            if (s_busy.load(std::memory_order_acquire) != busy) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void dllWorkerThread(void*) {
    for (;;) {
        // A call seen while spinning leaves its start post behind: the wait
        // after the next call takes it and finds nothing to do.
        if (!spinWhileBusyIs(false)) s_start->wait();
        if (!s_busy.load(std::memory_order_acquire)) continue;
        s_result = s_current->run();
        s_busy.store(false, std::memory_order_release);
        s_done->post();
    }
}

// Starts the worker when it does not run yet: 0, or 9000. A failed start is
// tried again by the next call.
int ensureWorker() {
    if (s_workerRunning) return 0;
    if (!s_start) {
        s_start = new lmSemaphore();
        s_done = new lmSemaphore();
    }
    if (s_starter(dllWorkerThread, nullptr) != 0) return 9000;
    s_workerRunning = true;
    return 0;
}

// Hands the call to the worker and serves the link and the toolkit until
// it is done. The wait is woken by the worker, so a short call costs
// microseconds, not an idle step.
int runDllCallOnWorker(std::unique_ptr<DLLCall> call) {
    // A request served while a call runs would overwrite it: refused.
    if (s_busy.load(std::memory_order_acquire)) {
        clientLog(1, "An outside library call was refused: another one still runs.");
        setLmError(9000);
        return 9000;
    }
    if (int error = ensureWorker()) {
        setLmError(error);
        return error;
    }
    s_current = call.get();
    s_busy.store(true, std::memory_order_release);
    s_start->post();
    spinWhileBusyIs(true);
    while (s_busy.load(std::memory_order_acquire)) {
        if (s_done->waitFor(10000)) break;
        processGuiEvents();
    }
    while (s_busy.load(std::memory_order_acquire)) std::this_thread::yield();
    s_done->tryWait();
    s_current = nullptr;
    return s_result;
}

}  // namespace

// One descriptor per value; string buffers are owned by buffers.
int prepareDllArguments(std::vector<ClientOperand>& values, std::vector<LmDllArgument>& arguments,
                        std::vector<std::unique_ptr<char[]>>& buffers) {
    arguments.assign(values.size(), LmDllArgument{});
    buffers.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        ProgramValue* value = values[i].value.get();
        LmDllArgument& argument = arguments[i];
        if (!value) {
            // An immediate code: passed as a number without elements.
            argument = {LM_DLL_NUMBER, 8, 0, 0, nullptr};
            continue;
        }
        argument.flag = value->flags & ProgramValue::CONSTANT;
        if (!value->isString()) {
            argument.kind = LM_DLL_NUMBER;
            argument.size = 8;
            argument.count = int32_t(value->numbers.size());
            argument.data = value->numbers.data();
            continue;
        }
        if (value->maxLength > LM_DLL_MAX_STRING || value->maxLength < 0) return 370;
        argument.kind = LM_DLL_STRING;
        argument.size = value->maxLength + 2;
        argument.count = int32_t(value->strings.size());
        size_t bytes = size_t(argument.size) * value->strings.size();
        buffers[i] = std::make_unique<char[]>(std::max<size_t>(bytes, 1));
        char* slot = buffers[i].get();
        for (const std::string& text : value->strings) {
            uint16_t length = uint16_t(std::min<size_t>(text.size(), size_t(value->maxLength)));
            std::memcpy(slot, &length, 2);
            std::memcpy(slot + 2, text.data(), length);
            slot += argument.size;
        }
        argument.data = buffers[i].get();
    }
    return 0;
}

// Copies every string buffer back into its value. A length the function
// wrote outside 0 .. capacity is clamped to that range.
void finishDllArguments(std::vector<ClientOperand>& values, const std::vector<LmDllArgument>& arguments) {
    for (size_t i = 0; i < values.size(); ++i) {
        ProgramValue* value = values[i].value.get();
        const LmDllArgument& argument = arguments[i];
        if (!value || argument.kind != LM_DLL_STRING || !argument.data) continue;
        const char* slot = static_cast<const char*>(argument.data);
        for (std::string& text : value->strings) {
            int16_t written;
            std::memcpy(&written, slot, 2);
            int32_t length = std::clamp<int32_t>(written, 0, value->maxLength);
            text.assign(slot + 2, size_t(length));
            slot += argument.size;
        }
    }
}

namespace {

// The screen manager as a program names it: its file name here, or the name
// it has on the platform the programs were written for (any case).
bool isScreenManagerName(const std::string& library) {
    return equalsNoCase(library, SCREEN_MANAGER_LIBRARY) || equalsNoCase(library, "lmvb_mgr.dll");
}

std::string nameOf(const ClientOperand& operand) {
    std::string text = operand.value->strings.empty() ? std::string() : operand.value->strings.front();
    if (text.size() > NAME_LIMIT) text.resize(NAME_LIMIT);
    return text;
}

int dllCallRequest(int32_t subCode, std::vector<ClientOperand>& values, int32_t* record) {
    if (values.empty()) return 320;
    if (subCode != 128 && subCode != 129) return 320;
    std::vector<LmDllArgument> arguments;
    std::vector<std::unique_ptr<char[]>> buffers;
    if (int error = prepareDllArguments(values, arguments, buffers)) return error;
    int result = 0;
    if (subCode == 128) {
        auto isText = [](const ClientOperand& o) { return o.value && o.value->isString(); };
        // The library and entry names come first; anything else is refused
        // as a wrong argument instead of failing an assertion.
        if (values.size() < 2 || !isText(values[0]) || !isText(values[1])) return 320;
        std::string library = nameOf(values[0]), entry = nameOf(values[1]);
        // A chain can pass the program's own calls of the screen manager over.
        ScreenChain* chain = currentScreenChain();
        if (chain && (chain->configGuiMode & CONFIG_GUI_SKIP_SCREEN_MANAGER) && isScreenManagerName(library))
            result = 0;
        else
            result = callDllFunction(library.c_str(), entry.c_str(), int32_t(values.size() - 2),
                                     arguments.data() + 2, record);
    } else {
        result = windowMessageCommand(int32_t(arguments.size()), arguments.data(), record);
    }
    finishDllArguments(values, arguments);
    return result;
}

}  // namespace

int callDllFunction(const char* library, const char* entry, int32_t count, LmDllArgument* arguments,
                    int32_t* record) {
    return runDllCallOnWorker(std::make_unique<DLLCall>(library, entry, count, arguments, record, false));
}

void stopDllWorker() {
    if (!s_workerRunning) return;
    auto call = std::make_unique<DLLCall>(nullptr, nullptr, 0, nullptr, nullptr, true);
    s_current = call.get();
    s_busy.store(true, std::memory_order_release);
    s_start->post();
    while (s_busy.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    s_done->tryWait();
    s_current = nullptr;
}

void setDllThreadStarter(DllThreadStarter starter) { s_starter = starter ? starter : startThread; }

int recordedDllCount() {
    int count = 0;
    for (const LibrarySlot& slot : s_libraries) count += slot.name.empty() ? 0 : 1;
    return count;
}

void dllCallHandler(const RemoteArgs& args) {
    std::vector<ClientOperand> values;
    CallRecord record;
    int32_t result = 0;
    if (readOperandArray(args.data(0), args.dataLength(0), values) != 0 || !args.hasData(1) ||
        deserializeRecord(args.data(1), args.dataLength(1), record) != 0) {
        clientLog(0, "Damaged outside library call refused.");
        result = 320;
        values.clear();
    } else {
        result = dllCallRequest(args.intValue(2), values, record.values);
    }
    auto recordBack = serializeRecord(record);
    std::unique_ptr<SerializeBuffer> valuesBack;
    if (!values.empty()) valuesBack = writeOperandArray(values);
    sendClientMessage(DLLCALL_RET, {remoteInt(result), remoteBuffer(recordBack.get()), remoteBuffer(valuesBack.get())});
}

}  // namespace lmclient
