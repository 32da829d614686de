#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time over its seed
# corpus in tests/fuzz-corpus/<target>. Any crash, leak or sanitizer report
# fails the run; the crashing input is left in build/fuzz/artifacts.
#
#   scripts/fuzz.sh [SECONDS]       every target for SECONDS (default 30)
#   scripts/fuzz.sh --budget TOTAL  the targets share TOTAL seconds (at least
#                                   5 each), so the run stays bounded as
#                                   targets are added
set -euo pipefail
cd "$(dirname "$0")/.."

budget=0
seconds=30
if [ "${1:-}" = "--budget" ]; then
  budget=${2:?"--budget needs a number of seconds"}
elif [ -n "${1:-}" ]; then
  seconds=$1
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${LM_BUILD_JOBS:-$(nproc)}"
mkdir -p build/fuzz/artifacts
shopt -s nullglob
targets=(build/fuzz/bin/fuzz_*)
if [ "$budget" -gt 0 ]; then
  seconds=$((budget / ${#targets[@]}))
  [ "$seconds" -lt 5 ] && seconds=5
fi

# Undefined behaviour and memory errors end the target at once (the build
# makes them fatal too); a report of any sanitizer in the log fails the run
# even where a target survived it.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
reports='runtime error:|ERROR: (Address|Leak|UndefinedBehavior|Memory|Thread)Sanitizer|WARNING: .*Sanitizer|SUMMARY: .*Sanitizer|libFuzzer disabled leak detection'

for bin in "${targets[@]}"; do
  name=$(basename "$bin"); name=${name#fuzz_}
  corpus=tests/fuzz-corpus/$name
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  echo "fuzz $name for ${seconds}s"
  log=build/fuzz/$name.log
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build/fuzz/artifacts/ "$work" "${seeds[@]}" >"$log" 2>&1; then
    tail -50 "$log"; echo "fuzz target $name failed"; exit 1
  fi
  if grep -Eq "$reports" "$log"; then
    grep -E -m 20 -B 2 -A 20 "$reports" "$log"; echo "fuzz target $name: sanitizer report"; exit 1
  fi
done
echo "fuzz: all targets ran clean"
