// A client that only records: every frame the runtime sends is kept with its
// argument list read back. For tests of modules that send one-way messages.
#pragma once

#include "link_state.h"
#include "remote.h"
#include "startup.h"
#include "testhooks.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>

// A copy of a frame the runtime handed to the client library.
inline std::unique_ptr<SocketPacket> copyClientFrame(const uint8_t* frame) {
    auto packet = std::make_unique<SocketPacket>();
    packet->allocatePacketBuffer(int32_t(readBigEndian32(frame)));
    std::memcpy(packet->data(), frame, readBigEndian32(frame));
    return packet;
}

struct CapturedMessage {
    std::unique_ptr<SocketPacket> packet;
    RemoteArgs args;
    int32_t id() const { return packet->getMessageId(); }
};

struct CaptureClient {
    static inline std::vector<CapturedMessage> sent;
    static void transfer(const uint8_t* frame) {
        CapturedMessage m;
        m.packet = copyClientFrame(frame);
        EXPECT_EQ(readRemoteArgs(*m.packet, m.args, true), 0);
        sent.push_back(std::move(m));
    }
    static int receive() { return 0; }
    // Connects the runtime's send path to this client.
    static void attach() {
        saved().capture();
        resetRemoteLink();
        g_versionMatched = true;
        g_connectionState = 0;
        useLocalClientTransport(transfer, receive);
        setClientLinkUpForTest(true);
        sent.clear();
    }
    static void detach() {
        setClientLinkUpForTest(false);
        clearClientTransport();
        sent.clear();
        saved().restore();
    }
    // The link state attach found, put back by detach.
    static SavedLinkState& saved() {
        static SavedLinkState s_saved;
        return s_saved;
    }
    static std::vector<int32_t> ids() {
        std::vector<int32_t> v;
        for (const CapturedMessage& m : sent) v.push_back(m.id());
        return v;
    }
    static int count(int32_t id) {
        int n = 0;
        for (const CapturedMessage& m : sent) n += m.id() == id;
        return n;
    }
};
