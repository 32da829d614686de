#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the test build (unit and end-to-end tests), the unit tests again under
# AddressSanitizer/UndefinedBehaviorSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)

echo "== test build"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev

echo "== unit tests under sanitizers"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs" --target lm_unit_tests
ctest --preset asan

echo "== fuzz targets (bounded)"
./scripts/fuzz.sh 20
