#include "profiler.h"

#include "basic.h"
#include "compiler.h"
#include "run.h"
#include "temp_drive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int be16(const std::vector<uint8_t>& b, size_t at) { return b[at] << 8 | b[at + 1]; }

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override { drive.setUp(); }
    void TearDown() override {
        stopProfiler();
        drive.tearDown();
    }
    TempDrive drive;
};

TEST_F(ProfilerTest, CommandForms) {
    EXPECT_EQ(profileCommand("STOP"), 0);  // nothing running
    EXPECT_EQ(profileCommand("XYZ"), 1006);
    EXPECT_EQ(profileCommand("TIMED"), 1006);  // no file
    EXPECT_EQ(profileCommand("timed prof.bin"), 0);
    EXPECT_EQ(profileMode(), PROFILE_TIMED);
    EXPECT_EQ(profileCommand(" stop"), 0);
    EXPECT_EQ(profileMode(), PROFILE_OFF);
}

TEST_F(ProfilerTest, TimedStepsNameTheProgramFirst) {
    ProgramControlBlock* pcb = newProgramControlBlock("PAYROLL", 10, 10);
    ASSERT_NE(pcb, nullptr);
    ASSERT_EQ(profileCommand("TIMED prof.bin"), 0);
    profileLine(pcb, 10, 1);
    profileLine(pcb, 20, 2);
    profileLine(pcb, 0, 1);  // an immediate line is not profiled
    profileLine(pcb, 30, 1);
    stopProfiler();
    EXPECT_EQ(pcb->profileProgramId, 0);  // ids are forgotten at the stop
    std::vector<uint8_t> b = readBytes(drive.root + "/prof.bin");
    // 1: id 1 "PAYROLL"; then for 20 and 30 a step: 3 (previous position), 4, 6.
    ASSERT_GE(b.size(), 12u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(be16(b, 1), 1);
    EXPECT_EQ(be16(b, 3), 7);
    EXPECT_EQ(std::string(b.begin() + 5, b.begin() + 12), "PAYROLL");
    size_t at = 12;
    for (int line : {10, 20}) {
        ASSERT_GE(b.size(), at + 8 + 9 + 1);
        EXPECT_EQ(b[at], 3);
        EXPECT_EQ(be16(b, at + 1), 1);
        EXPECT_EQ(int(b[at + 3] << 24 | b[at + 4] << 16 | b[at + 5] << 8 | b[at + 6]), line);
        EXPECT_EQ(b[at + 8], 4);
        EXPECT_EQ(b[at + 17], 6);
        at += 18;
    }
    EXPECT_EQ(at, b.size());
    deleteProgram(pcb);
}

TEST_F(ProfilerTest, SamplesEndWithStackWalkMarks) {
    ASSERT_EQ(profileCommand("SAMPLED prof.bin"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stopProfiler();
    std::vector<uint8_t> b = readBytes(drive.root + "/prof.bin");
    // Without a run each sample is 3 (8 bytes), 9, 6.
    ASSERT_GE(b.size(), 10u);
    ASSERT_EQ(b.size() % 10, 0u);
    for (size_t at = 0; at < b.size(); at += 10) {
        EXPECT_EQ(b[at], 3);
        EXPECT_EQ(b[at + 8], 9);
        EXPECT_EQ(b[at + 9], 6);
    }
}

}  // namespace
