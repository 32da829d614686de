// The status line: stored parts, widths, the change test and the two update
// messages.
#include "statline.h"

#include "capture_client.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class StatusLine : public ::testing::Test {
protected:
    void SetUp() override {
        initStatusLine();
        CaptureClient::attach();
    }
    void TearDown() override {
        CaptureClient::detach();
        initStatusLine();
    }
    static ScreenAttribute colour(int32_t foreground) {
        ScreenAttribute a;
        a.flags = 0x3000;
        a.foreground = foreground;
        return a;
    }
};

TEST_F(StatusLine, PartIsSentOnlyWhenTextOrAttributeChanges) {
    ScreenAttribute plain = colour(1);
    setStatusLinePosition(10, plain, 2);
    setStatusLinePosition(10, plain, 2);
    ASSERT_EQ(CaptureClient::ids(), std::vector<int32_t>{SLUPDATE_PART_ASYNC});
    const RemoteArgs& first = CaptureClient::sent[0].args;
    EXPECT_EQ(first.intValue(0), STATUS_PART_POSITION);
    EXPECT_EQ(first.dataLength(1), SCREEN_ATTRIBUTE_LENGTH);
    ScreenAttribute sentAttribute;
    ASSERT_EQ(deserializeRecord(first.data(1), first.dataLength(1), sentAttribute), 0);
    EXPECT_EQ(sentAttribute, plain);
    EXPECT_EQ(first.dataLength(2), 9);  // "00010:02" and its terminator
    EXPECT_EQ(first.text(2), "00010:02");
    setStatusLinePosition(10, colour(2), 2);  // another attribute
    setStatusLinePosition(11, colour(2), 2);  // another text
    EXPECT_EQ(CaptureClient::count(SLUPDATE_PART_ASYNC), 3);
}

TEST_F(StatusLine, TextsAreCutToTheirPartWidth) {
    struct Case {
        int part;
        const char* text;
        const char* shown;
    } cases[] = {
        {STATUS_PART_VERSION, "4.3A12", "4.3A1"},
        {STATUS_PART_MODE, "PR-EDITOR", "PR-EDIT"},
        {STATUS_PART_NAME, "abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz012"},
        {STATUS_PART_LEVEL, "P12", "P1"},
        {STATUS_PART_PROGRAM, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        updateStatusLinePart(c.part, statusLineAttribute(), c.text);
        EXPECT_STREQ(statusLinePartText(c.part), c.shown);
    }
    // The neighbour of a full part is untouched.
    updateStatusLinePart(STATUS_PART_ERROR, statusLineAttribute(), "1234567");
    EXPECT_STREQ(statusLinePartText(STATUS_PART_ERROR), "1234");
    EXPECT_STREQ(statusLinePartText(STATUS_PART_POSITION), "");
}

TEST_F(StatusLine, ErrorLevelAndPositionFormats) {
    ScreenAttribute a = statusLineAttribute();
    struct Case {
        int error;
        const char* shown;
    } errors[] = {{-4270, "4270"}, {4270, "4270"}, {12, "  12"}, {0, ""}};
    for (const Case& c : errors) {
        setStatusLineError(a, c.error);
        EXPECT_STREQ(statusLinePartText(STATUS_PART_ERROR), c.shown) << c.error;
    }
    setStatusLineLevel(3, a);
    EXPECT_STREQ(statusLinePartText(STATUS_PART_LEVEL), "P3");
    setStatusLineLevel(0, a);
    EXPECT_STREQ(statusLinePartText(STATUS_PART_LEVEL), "");
    setStatusLinePosition(99999, a, 12);
    EXPECT_STREQ(statusLinePartText(STATUS_PART_POSITION), "99999:12");
}

TEST_F(StatusLine, MessageAndPartsSendTheWholeRecord) {
    std::string longMessage(90, 'm');
    setStatusLineMessage(longMessage.c_str());
    ASSERT_EQ(CaptureClient::ids(), std::vector<int32_t>{SLUPDATE_ALL_ASYNC});
    StatusLineRecord record;
    const RemoteArgs& args = CaptureClient::sent[0].args;
    ASSERT_EQ(args.dataLength(0), STATUS_LINE_RECORD_LENGTH);
    ASSERT_EQ(deserializeRecord(args.data(0), args.dataLength(0), record), 0);
    EXPECT_EQ(record.shown, 0);
    EXPECT_EQ(std::string(record.texts + StatusLineRecord::partOffset(STATUS_PART_MESSAGE)), std::string(80, 'm'));
    showStatusLineParts();
    EXPECT_EQ(g_statusLine.shown, 1);
    EXPECT_EQ(CaptureClient::count(SLUPDATE_ALL_ASYNC), 2);
}

TEST_F(StatusLine, AttributesGoToEveryPartAndBecomeTheCallersAttribute) {
    ScreenAttribute a = colour(5);
    setStatusLineAttributes(a);
    EXPECT_EQ(CaptureClient::ids(), std::vector<int32_t>{SLUPDATE_ALL_ASYNC});
    for (const ScreenAttribute& part : g_statusLine.attributes) EXPECT_EQ(part, a);
    EXPECT_EQ(statusLineAttribute(), a);
    // Same text with the attribute already stored: nothing more is sent.
    updateStatusLinePart(STATUS_PART_MODE, a, "");
    EXPECT_EQ(CaptureClient::sent.size(), 1u);
}

TEST_F(StatusLine, NothingIsSentWithoutAClientButPartsAreKept) {
    CaptureClient::detach();
    updateStatusLinePart(STATUS_PART_MODE, statusLineAttribute(), "READY");
    setStatusLineAttributes(colour(3));
    EXPECT_STREQ(statusLinePartText(STATUS_PART_MODE), "READY");
    EXPECT_TRUE(CaptureClient::sent.empty());
}

}  // namespace
