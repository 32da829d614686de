#!/usr/bin/env bash
# Runs the editor's highlighting benchmarks and reports them next to their
# peer, Scintilla's own lexer for Visual Basic on the same text:
# - the Lumora tokenizer headless (MB/s; the goal is at least 20);
# - opening 100,000 lines and styling all of it in the editing control, and
#   the styling alone (the goal: at most 2x Scintilla's lexer);
# - one keystroke at line 10 and the restyling of the view (the goal: under 5 ms).
#
#   bench/editor/styling.sh [--build DIR]
#
# DIR is the bench build (default build/bench: cmake --preset bench &&
# cmake --build --preset bench). The editing control runs under xvfb-run.
set -u

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/bench"
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "styling: unknown argument $1" >&2; exit 2 ;;
    esac
done
for program in bench_editor_highlight bench_editor_styling; do
    if [ ! -x "$build/bin/$program" ]; then
        echo "styling: $build/bin/$program not found; build the bench preset first" >&2
        exit 1
    fi
done

headless=$(mktemp) && control=$(mktemp) && log=$(mktemp) || exit 1
trap 'rm -f "$headless" "$control" "$log"' EXIT
"$build/bin/bench_editor_highlight" --benchmark_out="$headless" --benchmark_out_format=json >"$log" 2>&1 ||
    { cat "$log"; exit 1; }
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/bench_editor_styling" \
    --benchmark_out="$control" --benchmark_out_format=json >"$log" 2>&1 || { cat "$log"; exit 1; }

python3 - "$headless" "$control" <<'PY'
import json, sys

def runs(path):
    return {r["name"]: r for r in json.load(open(path))["benchmarks"] if r.get("run_type", "iteration") == "iteration"}

headless, control = runs(sys.argv[1]), runs(sys.argv[2])
print("headless (100,000 lines)")
for name, r in headless.items():
    print(f"  {name:<40} {r['real_time']:9.1f} {r['time_unit']}  {r['bytes_per_second'] / 1e6:8.1f} MB/s  {r.get('label', '')}")

def ms(name):
    r = control[name]
    return r["real_time"] * {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[r["time_unit"]]

print("editing control (100,000 lines)")
for what in ("BM_OpenAndStyle", "BM_StyleAll"):
    ours, peer = ms(f"{what}/0/min_time:2.000"), ms(f"{what}/1/min_time:2.000")
    print(f"  {what:<24} Lumora highlighter {ours:8.1f} ms   Scintilla VB {peer:8.1f} ms   ratio {ours / peer:4.2f}")
loading = ms("BM_OpenAndStyle/2/min_time:2.000")
print(f"  {'loading the text alone':<24} {loading:8.1f} ms")
for name, r in control.items():
    if name.startswith("BM_Keystroke"):
        print(f"  keystroke: {r['label']:<42} {ms(name):7.2f} ms")
PY
