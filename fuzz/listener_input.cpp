// The listener's readers of outside bytes: every listener packet body and
// the configuration file scanner must give a result or a refusal for any
// input, never a crash, an overrun or a hang.
//
// Input: byte 0 selects the reader (even: a packet whose type is byte 1;
// odd: the bytes from byte 1 on as lmlistener.conf).
#include "listenerconfig.h"
#include "listenerlog.h"
#include "listenerpackets.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 64 * 1024) return 0;
    if (data[0] % 2 == 0) {
        auto packet = makeListenerPacket(data[1] % 24, data + 2, int(size - 2));
        FindApplicationRequest request;
        int labelLength = 0;
        parseFindApplication(*packet, &request, &labelLength);
        PasswordAnswer answer;
        parsePasswordAnswer(*packet, &answer);
        MultisessionData multisession;
        parseMultisessionData(*packet, &multisession);
        ListenerId id;
        parseIdPacket(*packet, &id);
        return 0;
    }
    static const std::string path = "/tmp/lmfuzz_listener_" + std::to_string(::getpid()) + ".conf";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    readListenerConfig(path.c_str());
    // LOGFILE may have named anything: logging goes back to standard error.
    resetListenerLog();
    std::string message;
    findApplication(reinterpret_cast<const char*>(data + 1), int(size - 1), &message);
    return 0;
}
