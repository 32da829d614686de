// The client's resynchronisation after a reconnection comes from the wire:
// a RESYNC_CALL frame with its counts and the frames it resends. Any frames
// and counts must be taken (the missing ones queued) or refused as damaged,
// never a crash, an assertion or an overrun.
//
// Input: 4 bytes the frames the runtime has received so far; then the
// header frame's 16 bytes; then frames, each a 4-byte big-endian length and
// that many bytes (the frame source fails when the input ends).
#include "reconnect.h"
#include "remote.h"
#include "sock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t read32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::unique_ptr<SocketPacket> packetOf(const uint8_t* bytes, uint32_t length) {
    auto packet = std::make_unique<SocketPacket>();
    packet->allocatePacketBuffer(int32_t(length));
    std::memcpy(packet->data(), bytes, length);
    return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 + 16 || size > 100000) return 0;
    RemoteLink& link = g_remoteLink;
    link.receivedCount = int32_t(read32(data));
    size_t at = 4;
    std::unique_ptr<SocketPacket> header = packetOf(data + at, 16);
    at += 16;
    auto next = [&](std::unique_ptr<SocketPacket>* frame) {
        if (size - at < 4) return 635;
        uint32_t length = read32(data + at);
        if (length < SOCKET_PACKET_HEADER_LENGTH || length > size - at) return 635;
        *frame = packetOf(data + at, length);
        at += length;
        return 0;
    };
    int rc = takeResync(std::move(header), next);
    if (rc != 0 && rc != 635 && rc != 4618) std::abort();
    // Every input starts from a link in working order.
    link.resentReceived.clear();
    link.resentPending = 0;
    link.receivedCount = 0;
    g_connectionState = 0;
    return 0;
}
