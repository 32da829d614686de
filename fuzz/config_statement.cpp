// One configuration statement as the CONFIG command gives it: every handler
// must take any text without crashing, overrunning a buffer or hanging, and
// give 0, 1 or a Lumora error number. Statements that create or open files
// by name (LOGGING, INCLUDE, DRIVE) and SETENV are left out: their names
// would reach the machine running the fuzzer.
#include "basic.h"
#include "config.h"
#include "keywords.h"
#include "msgids.h"
#include "names.h"
#include "remote.h"
#include "settings.h"
#include "sock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

ProgramControlBlock s_program;

// The client: every call is answered with 0.
void transfer(const uint8_t* frame) {
    SocketPacket packet;
    packet.allocatePacketBuffer(int32_t(readBigEndian32(frame)));
    std::memcpy(packet.data(), frame, readBigEndian32(frame));
    int32_t id = packet.getMessageId();
    if (isCallId(id)) {
        RemoteArg reply[] = {remoteInt(0)};
        receiveFromLocalClient(buildRemotePacket(20000 - id, reply, 1, false, 0)->data());
    }
}
int receive() { return 0; }

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    g_fileNameCase = FILENAMES_MIXED_CASE;
    assignDrive("/fuzzroot/c", nullptr, 2);
    setDefaultDrive(2);
    g_programList = &s_program;  // statements come as CONFIG commands
    g_versionMatched = true;
    useLocalClientTransport(transfer, receive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    std::string line(reinterpret_cast<const char*>(data), size);
    size_t end = line.find_first_of(std::string("\0\n", 2));
    if (end != std::string::npos) line.resize(end);
    // The keyword (to the first blank) may be any leading part of a keyword.
    std::string word = line.substr(0, line.find(' '));
    for (char& c : word) c = upperChar(c);
    for (const char* name : {"LOGGING", "INCLUDE", "DRIVE", "SETENV"})
        if (std::string(name).compare(0, word.size(), word) == 0) return 0;
    int rc = processConfigStatement(line.c_str());
    if (rc < 0) std::abort();
    return 0;
}
