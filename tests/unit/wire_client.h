// A client that answers the runtime's calls on the wire, for tests that run
// the real runtime (in client/server mode over TLS, or stand-alone through
// the transfer entry points): each call gets a reply of the shape the
// runtime expects; line input is answered from a list of typed lines.
#pragma once

#include "msgids.h"
#include "remote.h"
#include "serialize.h"
#include "sock.h"
#include "stubs.h"
#include "version.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The client's answers: a reply frame for each call the runtime sends.
struct WireClient {
    std::string release = LM_RELEASE_TEXT;
    std::vector<int32_t> received;  // ids in arrival order
    std::string fatalText;
    // Answers to line input, in order: the result and the text typed. When
    // they run out the client shuts down (10022).
    std::vector<std::pair<int32_t, std::string>> typed;

    std::unique_ptr<SocketPacket> replyTo(int32_t id, const RemoteArgs& args) {
        static FieldsConfig config = [] {
            FieldsConfig c;
            std::memcpy(c.loginName, "tester", 6);
            return c;
        }();
        static std::unique_ptr<SerializeBuffer> configBlock = serializeRecord(config);
        static const char platformText[] = "Linux64";
        std::vector<RemoteArg> reply;
        switch (id) {
        case CHECK_VERSION_CALL:
            reply.push_back(remoteInt(args.text(0) == release ? 1 : 0));
            break;
        case GET_PLATFORM_CONFIG_CALL:
            for (const char* t : {platformText, "Release", release.c_str(), "gui"}) reply.push_back(remoteText(t));
            break;
        case GETFIELDSCONFIG_CALL:
            reply.push_back(remoteBuffer(configBlock.get()));
            break;
        case SESSIONID_CALL:
            for (int i = 0; i < 3; ++i) reply.push_back(remoteInt(0));
            break;
        case GET_CLIENT_PLATFORM_CALL:
            for (int i = 0; i < 7; ++i) reply.push_back(remoteText(platformText));
            break;
        case FATALERROR_CALL:
            fatalText = args.text(0);
            reply.push_back(remoteInt(0));
            break;
        case LMMAINEXITTING_CALL:
            break;
        case LINPUT_CALL: {
            std::pair<int32_t, std::string> answer{10022, ""};
            if (!typed.empty()) {
                answer = typed.front();
                typed.erase(typed.begin());
            }
            static std::unique_ptr<SerializeBuffer> text;
            text = answer.second.empty()
                       ? nullptr
                       : newSerializeBufferFromText(answer.second.data(), int32_t(answer.second.size()));
            for (RemoteArg a : {remoteInt(answer.first), remoteNull(), remoteNull(), remoteBuffer(text.get()),
                                remoteInt(int32_t(answer.second.size()))})
                reply.push_back(a);
            break;
        }
        default: {
            // A reply of the shape the runtime expects: zeros and absent blocks.
            const char* shape = messageInfo(20000 - id).received;
            for (const char* k = shape ? shape : ""; *k; ++k)
                if (*k != '|') reply.push_back(*k == 'b' ? remoteNull() : remoteInt(0));
            break;
        }
        }
        return buildRemotePacket(20000 - id, reply.data(), int(reply.size()), false, 0);
    }

    // Takes one runtime frame; the reply for a call, else null.
    std::unique_ptr<SocketPacket> take(const SocketPacket& frame) {
        int32_t id = frame.getMessageId();
        received.push_back(id);
        if (!isCallId(id)) return nullptr;
        RemoteArgs args;
        if (readRemoteArgs(frame, args, true) != 0) return nullptr;
        return replyTo(id, args);
    }
};

