// A scripted in-process client for tests of the runtime's client calls: the
// runtime's messages are recorded (id, arguments) and each call is answered
// with the reply arguments the test's script gives, through the client
// library transfer entry points.
//
//   ScriptedClientTest fixture: ScriptedClient::script = [](const Call& c, int n) { return {remoteInt(0)}; };
#pragma once

#include "capture_client.h"
#include "channels.h"
#include "printio.h"
#include "link_state.h"
#include "remote.h"
#include "serialize.h"
#include "sock.h"
#include "stubs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

struct ScriptedClient {
    // One argument as it was sent.
    struct Arg {
        enum Kind { INT, NONE, DATA } kind = NONE;
        int32_t value = 0;
        std::vector<uint8_t> bytes;
    };
    struct Call {
        int32_t id;
        std::vector<int32_t> ints;  // the int arguments in order
        ProgramValue array;         // the first block that reads as a program value
        std::vector<Arg> args;      // every argument in order
    };
    static inline std::vector<Call> calls;
    // The reply arguments for a call (by its number among the calls).
    static inline std::function<std::vector<RemoteArg>(const Call&, int)> script;
    // Buffers a script's reply points into, kept until the test ends.
    static inline std::vector<std::unique_ptr<SerializeBuffer>> keep;

    // A reply argument holding a serialized block (kept alive).
    static RemoteArg block(std::unique_ptr<SerializeBuffer> buffer) {
        keep.push_back(std::move(buffer));
        return remoteBuffer(keep.back().get());
    }

    static void transfer(const uint8_t* frame) {
        std::unique_ptr<SocketPacket> packet = copyClientFrame(frame);
        RemoteArgs args;
        ASSERT_EQ(readRemoteArgs(*packet, args, true), 0);
        Call c{packet->getMessageId(), {}, {}, {}};
        bool value = false;
        for (int i = 0; i < args.count; ++i) {
            Arg a;
            if (args.isInt(i)) {
                c.ints.push_back(args.intValue(i));
                a.kind = Arg::INT;
                a.value = args.intValue(i);
            } else if (args.hasData(i)) {
                a.kind = Arg::DATA;
                a.bytes.assign(args.data(i), args.data(i) + args.dataLength(i));
                if (!value)
                    value = deserializeValue(args.data(i), args.dataLength(i), c.array) == 0;
            }
            c.args.push_back(std::move(a));
        }
        calls.push_back(std::move(c));
    }
    static int receive() {
        if (calls.empty() || !isCallId(calls.back().id) || !script)
            return 0;
        std::vector<RemoteArg> reply = script(calls.back(), int(calls.size()) - 1);
        receiveFromLocalClient(buildRemotePacket(20000 - calls.back().id, reply.data(), int(reply.size()), false, 0)->data());
        return 0;
    }
};

// The link to the scripted client for the length of one test.
class ScriptedClientTest : public ::testing::Test {
protected:
    SavedLinkState m_savedLink;
    void SetUp() override {
        resetRemoteLink();
        resetStubSession();
        g_connectionState = 0;
        g_suppressFatalErrors = 0;
        g_versionMatched = true;
        g_stubHooks = StubHooks();
        ScriptedClient::calls.clear();
        ScriptedClient::script = nullptr;
        useLocalClientTransport(ScriptedClient::transfer, ScriptedClient::receive);
    }
    void TearDown() override {
        clearClientTransport();
        g_connectionState = 0;
        ScriptedClient::script = nullptr;
        ScriptedClient::keep.clear();
    }
    static std::vector<int32_t> ids() {
        std::vector<int32_t> v;
        for (const auto& c : ScriptedClient::calls)
            v.push_back(c.id);
        return v;
    }
};

// A channel list for the current screen chain: the console window (channel
// 0) first, then the given channels (number and type), reachable through
// findChannel while the object lives.
class TestChannels {
public:
    explicit TestChannels(std::initializer_list<std::pair<int, int>> channels) {
        s_console = makeChannel(0, FILETYPE_WINDOW_DISPLAY);
        UFCB* last = s_console;
        for (auto [number, type] : channels)
            last = last->next = makeChannel(number, type);
        g_ioHooks.currentConsole = [] { return s_console; };
    }
    ~TestChannels() {
        g_ioHooks.currentConsole = nullptr;
        while (UFCB* c = s_console) {
            s_console = c->next;
            freeChannel(c);
        }
    }

private:
    static UFCB* makeChannel(int number, int type) {
        UFCB* c = newChannel();
        c->ufnbr = number;
        c->uftype = type;
        return c;
    }
    static inline UFCB* s_console = nullptr;
};
