// The scripted client of the display-window tests: a window of 24 rows that
// keeps its completed lines, the bottom row and every screen action, and
// answers line input from a queue of typed texts; and the fixture that runs
// programs through the executor harness with that window as the console.
#pragma once

#include "channels.h"
#include "link_state.h"
#include "printio.h"
#include "remote.h"
#include "run_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

float readFloatBE(const uint8_t* p) {
    uint32_t u = readBigEndian32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// One typed answer to a line input.
struct Typed {
    std::string text;
    int32_t result = 0;
    uint8_t state = 0;  // the window's state byte in the reply (101: time-out)
};

// The client: a window of 24 rows keeping its completed lines, the bottom
// row and every screen action in order.
struct Client {
    static inline std::vector<std::string> lines;    // scrolled off the bottom row
    static inline std::string bottom;                // the bottom row's text
    static inline std::vector<std::string> actions;  // "225 r<row> <text>", "48"
    static inline std::deque<Typed> typed;
    static inline std::vector<std::string> inputFields;  // initial texts of line inputs
    static inline std::vector<int32_t> inputKinds;
    static inline std::unique_ptr<SocketPacket> last;

    static void reset() {
        lines.clear();
        bottom.clear();
        actions.clear();
        typed.clear();
        inputFields.clear();
        inputKinds.clear();
    }
    static void transfer(const uint8_t* frame) {
        last = std::make_unique<SocketPacket>();
        last->allocatePacketBuffer(int32_t(readBigEndian32(frame)));
        std::memcpy(last->data(), frame, readBigEndian32(frame));
    }
    static int receive() {
        RemoteArgs a;
        if (!last || readRemoteArgs(*last, a, true) != 0)
            return 0;
        int32_t id = last->getMessageId();
        if (id == SCREEN_CALL) {
            int action = a.intValue(1);
            int row = a.hasData(2) ? int(readFloatBE(a.data(2))) : -1;
            if (action == SCREEN_SHOW_LINE) {
                const uint8_t* d = a.data(5);
                int n = d ? int(readBigEndian32(d)) : 0;
                std::string text(reinterpret_cast<const char*>(d + 4), size_t(n));
                actions.push_back("225 r" + std::to_string(row) + " " + rtrim(text));
                if (row == 23)
                    bottom = rtrim(text);
            } else {
                actions.push_back(std::to_string(action));
                if (action == SCREEN_SCROLL_LINE) {
                    lines.push_back(bottom);
                    bottom.clear();
                }
            }
            reply(SCREEN_RET, {remoteInt(0), remoteNull()});
        } else if (id == LINPUT_CALL) {
            const uint8_t* d = a.data(5);
            int capacity = d ? int(readBigEndian32(d)) : 0;
            inputFields.push_back(rtrim(std::string(reinterpret_cast<const char*>(d + 4), size_t(capacity))));
            inputKinds.push_back(a.intValue(2));
            Typed answer = typed.empty() ? Typed{"", 0, 0} : typed.front();
            if (!typed.empty())
                typed.pop_front();
            WindowChannel w;
            deserializeRecord(a.data(0), a.dataLength(0), w);
            w.state = answer.state;
            auto wb = serializeRecord(w);
            auto tb = newSerializeBufferFromText(answer.text.data(), int32_t(answer.text.size()));
            reply(LINPUT_RET, {remoteInt(answer.result), remoteBuffer(wb.get()), remoteNull(), remoteBuffer(tb.get()),
                               remoteInt(int32_t(answer.text.size()))});
        }
        return 0;
    }
    static void reply(int32_t id, std::initializer_list<RemoteArg> args) {
        receiveFromLocalClient(buildRemotePacket(id, args.begin(), int(args.size()), false, 0)->data());
    }
};

UFCB* s_console = nullptr;

class PrintIo : public ::testing::Test {
protected:
    SavedLinkState m_savedLink;
    RunHarness h;
    void SetUp() override {
        resetRemoteLink();
        g_connectionState = 0;
        g_versionMatched = true;
        Client::reset();
        useLocalClientTransport(Client::transfer, Client::receive);
        s_console = newChannel();
        s_console->uftype = FILETYPE_WINDOW_DISPLAY;
        s_console->ioMode = 3;
        s_console->ufreclen = 80;
        s_console->pageLength = 24;
        s_console->rows = 24;
        s_console->columns = 80;
        g_ioHooks = IoHooks{};
        g_ioHooks.currentConsole = [] { return s_console; };
        bindIoStatement();
    }
    void TearDown() override {
        clearClientTransport();
        g_ioHooks = IoHooks{};
        freeChannel(s_console);
        s_console = nullptr;
    }
    int run(const std::vector<std::string>& lines) {
        auto* p = h.program("MAIN", lines);
        return h.run(p);
    }
};

}  // namespace
