#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the test build (unit and end-to-end tests, then the unit tests in one process
# in three random orders), the unit tests again under
# AddressSanitizer/UndefinedBehaviorSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)

echo "== test build"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev

# CTest runs each unit test in a process of its own; here they all run in one
# process, three times over, each time in another random order (Google Test
# takes the seeds S, S+1 and S+2), so that a test that leaves shared state
# behind, or cannot run twice, fails (the state guard names it) instead of
# passing by luck.
echo "== unit tests in one process, shuffled, three orders"
seed=$((RANDOM + 1))
echo "seeds $seed to $((seed + 2)) (again: LM_TEST_DATA=tests/data build/dev/bin/lm_unit_tests" \
    "--gtest_shuffle --gtest_repeat=3 --gtest_random_seed=$seed)"
if ! LM_TEST_DATA="$PWD/tests/data" build/dev/bin/lm_unit_tests --gtest_shuffle --gtest_repeat=3 \
        --gtest_random_seed="$seed" --gtest_brief=1 2>build/dev/unit-shuffled.stderr; then
    echo "-- standard error (last 100 lines)"
    tail -n 100 build/dev/unit-shuffled.stderr
    exit 1
fi

echo "== unit tests under sanitizers"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs" --target lm_unit_tests inkoralm_unit_tests
ctest --preset asan

echo "== fuzz targets (bounded)"
./scripts/fuzz.sh --budget 360
