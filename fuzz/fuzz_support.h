// What several fuzz targets need: a temporary folder mapped as the default
// drive C, and a client that answers every call with 0, so that code which
// talks to the client (status line, screen, drive paths) runs without one.
#pragma once

#include "basic.h"
#include "msgids.h"
#include "names.h"
#include "qdserver.h"
#include "remote.h"
#include "sock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace fuzz_support {

inline void answerWithZero(const uint8_t* frame) {
    SocketPacket packet;
    packet.allocatePacketBuffer(int32_t(readBigEndian32(frame)));
    std::memcpy(packet.data(), frame, readBigEndian32(frame));
    int32_t id = packet.getMessageId();
    if (isCallId(id)) {
        RemoteArg reply[] = {remoteInt(0)};
        receiveFromLocalClient(buildRemotePacket(20000 - id, reply, 1, false, 0)->data());
    }
}
inline int nothingToReceive() { return 0; }

// Once per process: the folder (returned) as drive C and the client.
inline const std::string& setUpDriveAndClient(const char* prefix) {
    static std::string folder;
    if (!folder.empty()) return folder;
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    g_fileNameCase = FILENAMES_MIXED_CASE;
    assignDrive(folder.c_str(), nullptr, 2);
    setDefaultDrive(2);
    g_versionMatched = true;
    useLocalClientTransport(answerWithZero, nothingToReceive);
    return folder;
}

// Once per process, after setUpDriveAndClient: a workstation id in a
// qdserver.dat on drive C, which opens through the share layer need.
inline void registerWorkstation() {
    static bool done = false;
    if (done) return;
    done = true;
    if (setQdServerPath("C:\\") != 0) std::abort();
    std::string message;
    WsidRequest request;
    int assigned = -1;
    if (assignWorkstationId(message, request, &assigned) != 0) std::abort();
}

}  // namespace fuzz_support
