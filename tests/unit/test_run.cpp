// Executor behaviours: small programs run through the harness, one per
// behaviour, with the values or the error they must leave.
#include "run_harness.h"

#include <gtest/gtest.h>

namespace {

struct ProgramCase {
    const char* name;
    std::vector<std::string> lines;
    const char* variable;   // numeric variable to check
    double expected;
    int error;              // expected t.currentError
};

class RunPrograms : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(RunPrograms, LeavesTheExpectedValue) {
    const ProgramCase& c = GetParam();
    RunHarness h;
    auto* p = h.program("MAIN", c.lines);
    int err = h.run(p);
    EXPECT_EQ(err, c.error) << c.name;
    if (c.variable)
        EXPECT_DOUBLE_EQ(RunHarness::num(c.variable), c.expected) << c.name;
}

const ProgramCase kPrograms[] = {
    {"assignment and arithmetic", {"10 X=2", "20 Y=X*3+1", "30 Z=Y/2-X**2"}, "Z", -0.5, 0},
    {"FOR with non-integer step runs 11 passes", {"10 N=0", "20 FOR I=1 TO 2 STEP 0.1", "30 N=N+1", "40 NEXT I"}, "N", 11, 0},
    {"FOR 1 TO 0 skips the body", {"10 N=5", "20 FOR I=1 TO 0", "30 N=N+1", "40 NEXT I"}, "N", 5, 0},
    {"nested FOR", {"10 S=0", "20 FOR I=1 TO 3", "30 FOR J=0.5 TO 1.5 STEP 0.5", "40 S=S+I*J", "50 NEXT J", "60 NEXT I"}, "S", 18, 0},
    {"one-line FOR loop", {"10 S=0", "20 FOR I=1 TO 10: S=S+I: NEXT I"}, "S", 55, 0},
    {"downward FOR", {"10 S=0", "20 FOR I=10 TO 1 STEP -3", "30 S=S+I", "40 NEXT I"}, "S", 22, 0},
};

INSTANTIATE_TEST_SUITE_P(Executor, RunPrograms, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
