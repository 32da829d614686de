#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (seconds, default 30)
# over its seed corpus in tests/fuzz-corpus/<target>. Any crash, leak or sanitizer
# report fails the run; the crashing input is left in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
mkdir -p build/fuzz/artifacts
shopt -s nullglob
for bin in build/fuzz/bin/fuzz_*; do
  name=$(basename "$bin"); name=${name#fuzz_}
  corpus=tests/fuzz-corpus/$name
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  echo "fuzz $name for ${seconds}s"
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build/fuzz/artifacts/ "$work" "${seeds[@]}" >build/fuzz/$name.log 2>&1 || {
    tail -50 build/fuzz/$name.log; echo "fuzz target $name failed"; exit 1; }
done
echo "fuzz: all targets ran clean"
