// Outside library calls (DLLCALL_CALL): a program calls a function of a
// shared library on the client machine. The library is loaded by name and
// kept loaded (up to LM_DLL_SLOTS libraries) until the worker is stopped;
// the function runs on the library's one worker thread while the main
// thread keeps serving the link and the window events.
#pragma once

#include "clientserialize.h"
#include "remote.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lmclient {

// One argument as the called function sees it. The four 32-bit words come
// first; the data word is a pointer (8 bytes on 64-bit Linux).
struct LmDllArgument {
    int32_t kind;   // LM_DLL_NUMBER or LM_DLL_STRING
    int32_t size;   // numbers: bytes of one element; strings: capacity + 2
    int32_t count;  // elements (1 for a scalar)
    int32_t flag;   // the value's constant bit (0x20) as the runtime sent it
    void* data;     // numbers: the 8-byte elements; strings: count slots of size bytes
};
constexpr int32_t LM_DLL_NUMBER = 1;
constexpr int32_t LM_DLL_STRING = 2;
constexpr int LM_DLL_SLOTS = 9;
constexpr int LM_DLL_MAX_STRING = 32767;

// The called function: argument count, first argument, call record (four
// 32-bit integers) -> its result.
using LmDllEntry = int32_t (*)(int32_t count, LmDllArgument* arguments, int32_t* record);

// The DLLCALL_CALL handler: (values, call record, sub-code) -> DLLCALL_RET.
void dllCallHandler(const RemoteArgs& args);

// Calls entry of library with the arguments on the worker thread, serving
// the link and the toolkit until it is done. The result: 331 the library
// cannot be loaded, 332 no such entry, 9000 no worker thread, else the
// function's own result.
int callDllFunction(const char* library, const char* entry, int32_t count, LmDllArgument* arguments,
                    int32_t* record);

// The descriptors of values: numbers in place, each string in a buffer of
// its capacity plus 2 per element (owned by buffers). 0, or 370 for a string
// longer than LM_DLL_MAX_STRING.
int prepareDllArguments(std::vector<ClientOperand>& values, std::vector<LmDllArgument>& arguments,
                        std::vector<std::unique_ptr<char[]>>& buffers);
// Copies every string buffer back into its value (lengths clamped to the
// capacity).
void finishDllArguments(std::vector<ClientOperand>& values, const std::vector<LmDllArgument>& arguments);

// Unloads every recorded library (calling its "end_" hook) and waits for
// it; the worker thread itself stays. Nothing happens when no call ever ran.
void stopDllWorker();

// Tests: the function that starts the worker thread (null: the system's).
using DllThreadStarter = int (*)(void (*routine)(void*), void* parameter);
void setDllThreadStarter(DllThreadStarter starter);
// Tests: how many libraries are recorded in the table.
int recordedDllCount();

}  // namespace lmclient
