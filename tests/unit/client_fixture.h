// A fixture for the client library's core without a display: a fake front
// end, a runtime stand-in that receives the client's frames (and answers the
// client's own calls from a table), and helpers that hand runtime frames to
// the client as the in-process host does.
#pragma once

#include "term.h"
#include "session.h"
#include "clientfile_os.h"
#include "remoteargs.h"
#include "handlers.h"
#include "lmterm.h"
#include "uiport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace clienttest {

// A front end that records what the core asks of it.
class FakeUi : public lmclient::ClientUi {
public:
    int pendingDispatches = 0, idleRounds = 0, idleMoreRounds = 0, shutdowns = 0;
    bool frame = false;
    std::vector<int> waits;  // seconds of each modal wait
    int waitResult = 0;
    std::string clipboard;
    std::map<uint64_t, std::string> windows;  // live windows and their classes

    void dispatchPendingMessages() override { ++pendingDispatches; }
    bool runIdleProcessing() override {
        ++idleRounds;
        return idleMoreRounds-- > 0;
    }
    void waitForInput(int64_t) override {}
    void shutdown() override { ++shutdowns; }
    void showFatalError(const std::string&) override {}
    void createStartupFrame(const uint8_t*, size_t) override { frame = true; }
    bool hasStartupFrame() const override { return frame; }
    int waitStartupFrame(const lmclient::StartupModel&, int seconds) override {
        waits.push_back(seconds);
        return waitResult;
    }
    void showStartupFrame(const lmclient::StartupModel&) override {}
    void printOnStartupFrame(int, int, const std::string&) override {}
    void destroyStartupFrame() override { frame = false; }
    bool clipboardText(std::string& text) override {
        text = clipboard;
        return true;
    }
    void setClipboardText(const std::string& text) override { clipboard = text; }
    uint32_t systemColour(int paletteIndex) override { return 0x120000u + uint32_t(paletteIndex); }
    int displayCount() override { return 2; }
    bool windowClassName(uint64_t window, std::string& className) override {
        auto it = windows.find(window);
        if (it == windows.end()) return false;
        className = it->second;
        return true;
    }
};

// A one-dimensional string array of the program with these elements.
inline ProgramValue stringArray(std::vector<std::string> items, int capacity = 40) {
    ProgramValue v;
    v.flags = ProgramValue::STRING | 1;
    v.maxLength = capacity;
    v.dimensions = {int32_t(items.size())};
    v.strings = std::move(items);
    return v;
}

// A frame the client sent, with its arguments read back.
struct SentFrame {
    std::unique_ptr<SocketPacket> packet;
    RemoteArgs args;
    int32_t id() const { return packet->getMessageId(); }
};

class ClientCoreTest : public ::testing::Test {
public:
    // The runtime's answers to the client's calls: call id -> reply arguments.
    static inline std::map<int32_t, std::function<void()>> s_runtime;
    static inline std::vector<SentFrame> s_sent;
    // The texts of the client's log lines (LOG_EVENT_ASYNC), kept apart.
    static inline std::vector<std::string> s_logged;

protected:
    void SetUp() override {
        lmclient::resetClientState();
        lmclient::resetClientLink();
        lmclient::setClientDirectory("");
        lmclient::g_startup = lmclient::StartupState();
        lmclient::g_client.ui = &m_ui;
        lmclient::g_client.packetCallback = receiveFromClient;
        lmclient::g_link.versionMatched = true;
        s_sent.clear();
        s_logged.clear();
        s_runtime.clear();
        m_folder = std::filesystem::temp_directory_path() / ("lmclient-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        const char* config = std::getenv("XDG_CONFIG_HOME");
        m_savedConfig = config ? std::make_unique<std::string>(config) : nullptr;
        ::setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
    }

    void TearDown() override {
        lmclient::closeTerminalWindows();
        lmclient::closeClientFiles();
        lmclient::resetClientState();
        lmclient::resetClientLink();
        lmclient::setClientDirectory("");
        lmclient::g_startup = lmclient::StartupState();
        s_sent.clear();
        s_runtime.clear();
        if (m_savedConfig)
            ::setenv("XDG_CONFIG_HOME", m_savedConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }

    // The runtime's packet callback: keeps the frame, and answers a call of
    // the client's from the table (the reply lands in the pending slot, as
    // the runtime's receiveFromLocalClient makes it).
    static void receiveFromClient(const uint8_t* frame) {
        SentFrame sent;
        sent.packet = std::make_unique<SocketPacket>();
        sent.packet->allocatePacketBuffer(int32_t(readBigEndian32(frame)));
        std::memcpy(sent.packet->data(), frame, readBigEndian32(frame));
        EXPECT_EQ(readRemoteArgs(*sent.packet, sent.args, false), 0);
        int32_t id = sent.packet->getMessageId();
        if (id == LOG_EVENT_ASYNC) {
            s_logged.push_back(sent.args.text(1));
            return;
        }
        s_sent.push_back(std::move(sent));
        auto answer = s_runtime.find(id);
        if (answer != s_runtime.end()) answer->second();
    }

    // A runtime frame (with its line number) handed to the client and served.
    static void deliver(int32_t id, std::initializer_list<RemoteArg> args, int32_t line = 10) {
        std::unique_ptr<SocketPacket> packet = buildRemotePacket(id, args.begin(), int(args.size()), true, line);
        lmclient::setPendingPacket(packet->data());
        if (!isReplyId(id)) lmclient::receivePendingMessage();
    }
    // Raw bytes as a frame (damaged frames).
    static void deliverBytes(int32_t id, const std::vector<uint8_t>& body) {
        SocketPacket packet;
        packet.init(int(body.size()), id);
        if (!body.empty()) std::memcpy(packet.body(), body.data(), body.size());
        lmclient::setPendingPacket(packet.data());
        lmclient::receivePendingMessage();
    }
    // The runtime's reply to a client call, put into the pending slot.
    static void answer(int32_t replyId, std::initializer_list<RemoteArg> args) {
        std::unique_ptr<SocketPacket> packet = buildRemotePacket(replyId, args.begin(), int(args.size()), true, 0);
        lmclient::setPendingPacket(packet->data());
    }

    // The only frame sent since the last call (fails otherwise).
    static const SentFrame& onlySent() {
        EXPECT_EQ(s_sent.size(), 1u);
        static SentFrame none;
        return s_sent.empty() ? none : s_sent.back();
    }
    static const SentFrame& lastSent() { return s_sent.back(); }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }

    FakeUi m_ui;
    std::filesystem::path m_folder;
    std::unique_ptr<std::string> m_savedConfig;
};

}  // namespace clienttest
