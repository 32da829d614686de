// The runtime's answers to its client's own messages, through the real
// dispatcher of received messages.
#include "capture_client.h"
#include "clientrequests.h"
#include "dates.h"
#include "file_os.h"

#include <cmath>

namespace {

class ClientRequests : public ::testing::Test {
protected:
    void SetUp() override {
        bindClientRequests();
        CaptureClient::attach();
    }
    void TearDown() override {
        CaptureClient::detach();
        setLmError(0);
    }
    // A frame from the client (no line number), served as it arrives.
    static void fromClient(int32_t id, std::initializer_list<RemoteArg> args) {
        std::unique_ptr<SocketPacket> packet = buildRemotePacket(id, args.begin(), int(args.size()), false, 0);
        receiveFromLocalClient(packet->data());
    }
};

TEST_F(ClientRequests, TodaysDayNumber) {
    fromClient(GETCURRENTDAYS_CALL, {});
    ASSERT_EQ(CaptureClient::ids(), std::vector<int32_t>{GETCURRENTDAYS_RET});
    EXPECT_EQ(CaptureClient::sent[0].args.intValue(0), int32_t(std::floor(currentDays())));
}

TEST_F(ClientRequests, CtrlYHelpWithoutAProgramHandlerIsZero) {
    fromClient(CTRLYHELP_CALL, {});
    ASSERT_EQ(CaptureClient::ids(), std::vector<int32_t>{CTRLYHELP_RET});
    EXPECT_EQ(CaptureClient::sent[0].args.intValue(0), 0);
}

TEST_F(ClientRequests, UnknownClientErrorBecomesTheCurrentError) {
    fromClient(SET_UKNOWN_ERR_ASYNC, {remoteInt(200)});
    EXPECT_TRUE(CaptureClient::sent.empty());
    EXPECT_EQ(getLmError(), 4320);
    EXPECT_EQ(getLastSystemError().kind, SYSERR_KIND_CLIENT);
    EXPECT_EQ(getLastSystemError().code, 200);
}

TEST_F(ClientRequests, UnattendedInputIsAnsweredAndALogLineTakesNoAnswer) {
    fromClient(UNATTENDED_INPUT_CALL, {remoteText("INPUT")});
    fromClient(LOG_EVENT_ASYNC, {remoteInt(20), remoteText("quiet")});
    EXPECT_EQ(CaptureClient::ids(), std::vector<int32_t>{UNATTENDED_INPUT_RET});
}

}  // namespace
