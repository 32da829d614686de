// Channel records on the client link: channel 0's default open announces the
// main window, and the screen and line-input calls on a channel record carry
// the record out and take the reply's window record back.
#include "channels.h"

#include "link_state.h"
#include "remote.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// An in-process client: it records each runtime frame and answers calls
// through the test's reply function.
struct Client {
    static inline std::vector<std::unique_ptr<SocketPacket>> received;
    static inline std::function<std::unique_ptr<SocketPacket>(int32_t id, const RemoteArgs& args)> answer;
    static void transfer(const uint8_t* frame) {
        auto packet = std::make_unique<SocketPacket>();
        packet->allocatePacketBuffer(int32_t(readBigEndian32(frame)));
        std::memcpy(packet->data(), frame, readBigEndian32(frame));
        received.push_back(std::move(packet));
    }
    static int receive() {
        RemoteArgs args;
        const SocketPacket& call = *received.back();
        if (readRemoteArgs(call, args, true) != 0 || !answer) return 0;
        if (auto reply = answer(call.getMessageId(), args)) receiveFromLocalClient(reply->data());
        return 0;
    }
    static RemoteArgs lastArgs() {
        RemoteArgs args;
        EXPECT_EQ(readRemoteArgs(*received.back(), args, true), 0);
        return args;
    }
};

std::unique_ptr<SocketPacket> reply(int32_t id, std::initializer_list<RemoteArg> args) {
    return buildRemotePacket(id, args.begin(), int(args.size()), false, 0);
}

class Channels : public ::testing::Test {
protected:
    SavedLinkState m_savedLink;
    void SetUp() override {
        resetRemoteLink();
        g_connectionState = 0;
        g_suppressFatalErrors = 0;
        g_versionMatched = true;
        Client::received.clear();
        useLocalClientTransport(Client::transfer, Client::receive);
        console = newChannel();
        ASSERT_NE(console, nullptr);
    }
    void TearDown() override {
        freeChannel(console);
        clearClientTransport();
        Client::answer = nullptr;
    }
    // The client's record: the one sent, changed as the test says.
    static std::function<std::unique_ptr<SocketPacket>(int32_t, const RemoteArgs&)> echoWindow(
        int argument, std::function<void(WindowChannel&)> change, bool withResult) {
        return [=](int32_t id, const RemoteArgs& args) {
            WindowChannel record;
            EXPECT_EQ(deserializeRecord(args.data(argument), args.dataLength(argument), record), 0);
            change(record);
            auto block = serializeRecord(record);
            if (withResult) return reply(20000 - id, {remoteInt(0), remoteBuffer(block.get())});
            return reply(20000 - id, {remoteBuffer(block.get())});
        };
    }
    UFCB* console = nullptr;
};

TEST_F(Channels, ConsoleOpenAnnouncesTheMainWindow) {
    struct Case {
        uint32_t mode;
        int32_t ufnbr;
    } cases[] = {{0, 0}, {CONFIG_GUI_CONSOLE, MAIN_WINDOW_CHANNEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Client::received.clear();
        Client::answer = echoWindow(9, [](WindowChannel& w) { w.state = 0x40; }, false);
        ScreenAttribute attribute;
        attribute.foreground = 7;
        ASSERT_EQ(openConsoleChannel(console, c.mode, attribute, nullptr), 0);
        ASSERT_EQ(Client::received.size(), 1u);
        EXPECT_EQ(Client::received[0]->getMessageId(), MAINWINDOW_CALL);
        RemoteArgs a = Client::lastArgs();
        ASSERT_EQ(a.count, 12);
        // SROW, SCOL, ROWS, COLS, no caption, BUTTONROWS 9999, no FONTSIZE, no flags.
        std::vector<int32_t> ints = {a.intValue(0), a.intValue(1), a.intValue(2), a.intValue(3),
                                     a.intValue(5), a.intValue(6), a.intValue(7), a.intValue(8)};
        EXPECT_EQ(ints, (std::vector<int32_t>{0, 0, 24, 80, NO_BUTTON_ROWS, 0, 0, 0}));
        EXPECT_FALSE(a.hasData(4));
        EXPECT_EQ(a.intValue(10), int32_t(c.mode));  // the chain's mode word
        EXPECT_FALSE(a.hasData(11));                 // no NAME=
        WindowChannel sent;
        ASSERT_EQ(deserializeRecord(a.data(9), a.dataLength(9), sent), 0);
        EXPECT_EQ(sent.ufnbr, c.ufnbr);
        EXPECT_EQ(sent.height, 24);
        EXPECT_EQ(sent.width, 80);
        EXPECT_EQ(sent.ufreclen, 80);
        EXPECT_EQ(sent.attribute.foreground, 7);
        // The reply's record is the channel's now; the buffer is one blank line.
        EXPECT_EQ(console->state, 0x40);
        EXPECT_EQ(console->uftype, FILETYPE_WINDOW_DISPLAY);
        ASSERT_EQ(console->ufbufferSize, 80 + 5);
        EXPECT_EQ(console->ufbuffer[4], ' ');
        EXPECT_EQ(console->ufbuffer[84], ' ');
    }
}

TEST_F(Channels, ConsoleOpenKeepsItsLineLengthAgainstAReplyThatCannotHoldALine) {
    Client::answer = echoWindow(9, [](WindowChannel& w) { w.ufreclen = -5; }, false);
    ASSERT_EQ(openConsoleChannel(console, 0, ScreenAttribute(), nullptr), 0);
    EXPECT_EQ(console->ufreclen, 80);
    EXPECT_EQ(console->ufbufferSize, 85);
}

TEST_F(Channels, ConsoleOpenWithABadOptionTextIsRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(openConsoleChannel(console, 0, ScreenAttribute(), "ROWS=10,BOGUS=1"), 605);
    EXPECT_TRUE(Client::received.empty());
}

TEST_F(Channels, ScreenCallOnAChannelCarriesTheRecordBothWays) {
    console->ufnbr = 3;
    console->rows = 10;
    console->cursor = 0x0102;
    Client::answer = echoWindow(0, [](WindowChannel& w) { w.cursorPosition = 0x0305; }, true);
    EXPECT_EQ(channelScreenCall(*console, 112, ScreenPosition{0, 1}), 0);
    RemoteArgs a = Client::lastArgs();
    EXPECT_EQ(a.intValue(1), 112);
    WindowChannel sent;
    ASSERT_EQ(deserializeRecord(a.data(0), a.dataLength(0), sent), 0);
    EXPECT_EQ(sent.ufnbr, 3);
    EXPECT_EQ(sent.height, 10);
    EXPECT_EQ(sent.cursorPosition, 0x0102);
    ScreenPosition position;
    ASSERT_EQ(deserializeRecord(a.data(2), a.dataLength(2), position), 0);
    EXPECT_EQ(position.row, 0);
    EXPECT_EQ(position.column, 1);
    EXPECT_EQ(console->cursor, 0x0305);
}

TEST_F(Channels, LineInputOnAChannelReturnsTheTextAndTheRecord) {
    console->ufnbr = 0;
    Client::answer = [](int32_t id, const RemoteArgs& args) {
        EXPECT_EQ(args.intValue(2), 2);   // kind
        EXPECT_EQ(args.intValue(3), 80);  // requested length
        WindowChannel record;
        EXPECT_EQ(deserializeRecord(args.data(0), args.dataLength(0), record), 0);
        record.state = 7;
        auto window = serializeRecord(record);
        InputState state;
        auto input = serializeRecord(state);
        auto text = newSerializeBufferFromText("SYSTEM 3  ", 10);
        return reply(20000 - id, {remoteInt(0), remoteBuffer(window.get()), remoteBuffer(input.get()),
                                  remoteBuffer(text.get()), remoteInt(10)});
    };
    std::string blanks(10, ' ');
    bstring* buffer = newCountedString(blanks.c_str());
    int32_t count = 0;
    EXPECT_EQ(channelLineInput(*console, buffer, 10, 2, 80, 0, 0, &count), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(std::string(buffer->text(), size_t(buffer->length)), "SYSTEM 3  ");
    EXPECT_EQ(console->state, 7);
    std::free(buffer);

    // A failed link: 4620 and the record unchanged.
    Client::answer = nullptr;
    buffer = newCountedString(blanks.c_str());
    EXPECT_EQ(channelLineInput(*console, buffer, 10, 2, 80, 0, 0, &count), 4620);
    EXPECT_EQ(console->state, 7);
    std::free(buffer);
}

}  // namespace
