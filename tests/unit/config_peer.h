// A scripted client for the configuration tests: records every frame sent
// to it (the id and the first text or block argument, every FieldsConfig),
// and answers every call with 0.
#pragma once

#include "capture_client.h"
#include "msgids.h"
#include "remote.h"
#include "serialize.h"
#include "sock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace config_test {

// The scripted client: records every frame, answers every call with 0.
struct Peer {
    static inline std::vector<std::pair<int32_t, std::string>> sent;  // id and first text/block argument
    static inline std::vector<FieldsConfig> configs;                  // every FieldsConfig sent
    static void transfer(const uint8_t* frame) {
        std::unique_ptr<SocketPacket> packet = copyClientFrame(frame);
        RemoteArgs args;
        ASSERT_EQ(readRemoteArgs(*packet, args, true), 0);
        int32_t id = packet->getMessageId();
        std::string first = args.hasData(0) ? std::string(reinterpret_cast<const char*>(args.data(0)),
                                                          size_t(args.dataLength(0)))
                                            : std::string();
        if (id == SETFIELDSCONFIG_ASYNC) {
            FieldsConfig record;
            EXPECT_EQ(deserializeRecord(args.data(0), args.dataLength(0), record), 0);
            configs.push_back(record);
        }
        sent.emplace_back(id, first);
        if (isCallId(id)) {
            RemoteArg reply[] = {remoteInt(0)};
            receiveFromLocalClient(buildRemotePacket(20000 - id, reply, 1, false, 0)->data());
        }
    }
    static int receive() { return 0; }
    static int count(int32_t id) {
        int n = 0;
        for (auto& s : sent) n += s.first == id;
        return n;
    }
    static std::vector<std::string> texts(int32_t id) {
        std::vector<std::string> v;
        for (auto& s : sent)
            if (s.first == id) v.push_back(s.first == CONFIG_MSG_ASYNC ? std::string(s.second.c_str()) : s.second);
        return v;
    }
};

}  // namespace config_test
