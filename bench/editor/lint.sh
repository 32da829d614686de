#!/usr/bin/env bash
# The editor's full lint pass over a program of 50,000 lines (the goal: under
# one second) next to the runtime compiling the same file: LOAD big.lms,SOURCE
# timed in lmsession (the session with the LOAD minus the same session
# without it, best of three).
#
#   bench/editor/lint.sh [--build DIR]
#
# DIR is the bench build (default build/bench: cmake --preset bench &&
# cmake --build --preset bench).
set -u

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/bench"
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    -h | --help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "lint: unknown argument $1" >&2; exit 2 ;;
    esac
done
for program in bench_editor_lint lmsession; do
    if [ ! -x "$build/bin/$program" ]; then
        echo "lint: $build/bin/$program not found; build the bench preset first" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/bench_editor_lint" --write-program "$work/big.lms" || exit 1

# Milliseconds of one lmsession run with the typed lines of file $1.
session_ms() {
    local start end
    start=$(date +%s%N)
    (cd "$work" && "$build/bin/lmsession" < "$1" > /dev/null 2>&1)
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}
printf 'LOAD big.lms,SOURCE\nSYSTEM 0\n' > "$work/load.txt"
printf 'SYSTEM 0\n' > "$work/empty.txt"
best=""
for _ in 1 2 3; do
    with=$(session_ms "$work/load.txt")
    without=$(session_ms "$work/empty.txt")
    ms=$(( with - without ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done

LINT_SOURCE="$work/big.lms" "$build/bin/bench_editor_lint" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true
echo
echo "runtime LOAD big.lms,SOURCE (50,000 lines): ${best} ms"
