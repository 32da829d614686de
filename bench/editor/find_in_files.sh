#!/usr/bin/env bash
# Find in files over 10,000 files (about 500 MB, warm cache) next to
# `grep -rF` and ripgrep (`rg -F`) on the same tree: the best of five runs of
# each, the hit counts (they must agree), and the cancel latency of the
# editor's search between files and inside a 1 GB file. The goal: within 3x
# of grep; a cancel within 200 ms.
#
#   bench/editor/find_in_files.sh [--build DIR] [--tree DIR]
#
# DIR is the bench build (default build/bench). The tree is generated once
# into a temporary folder unless --tree names one to keep between runs.
# bench/install-peers.sh installs ripgrep.
set -u

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/bench"
tree=""
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --tree) tree=$2; shift 2 ;;
    -h | --help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "find_in_files: unknown argument $1" >&2; exit 2 ;;
    esac
done
program="$build/bin/bench_editor_find_in_files"
if [ ! -x "$program" ]; then
    echo "find_in_files: $program not found; build the bench preset first" >&2
    exit 1
fi
if [ -z "$tree" ]; then
    tree=$(mktemp -d)/tree
    trap 'rm -rf "$(dirname "$tree")"' EXIT
fi
if [ ! -d "$tree" ]; then
    echo "generating $tree ..."
    "$program" --generate "$tree" || exit 1
fi
echo "tree: $(find "$tree" -type f | wc -l) files, $(du -sm "$tree" | cut -f1) MB"
cat $(find "$tree" -type f) > /dev/null  # warm the cache

best_ms() {  # the best wall time of five runs of a command
    local best=999999999 start end ms
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        "$@" > /dev/null 2>&1
        end=$(date +%s%N)
        ms=$(( (end - start) / 1000000 ))
        [ "$ms" -lt "$best" ] && best=$ms
    done
    echo "$best"
}

grep_hits=$(grep -rF -c Needle "$tree" | awk -F: '{s+=$NF} END {print s}')
grep_ms=$(best_ms grep -rF Needle "$tree")
printf "%-28s %8s ms  %s hits\n" "grep -rF" "$grep_ms" "$grep_hits"
if command -v rg > /dev/null 2>&1; then
    rg_hits=$(rg -F -c --no-ignore --hidden Needle "$tree" | awk -F: '{s+=$NF} END {print s}')
    rg_ms=$(best_ms rg -F --no-ignore --hidden Needle "$tree")
    printf "%-28s %8s ms  %s hits\n" "ripgrep -F" "$rg_ms" "$rg_hits"
    rg_ms_j1=$(best_ms rg -F -j1 --no-ignore --hidden Needle "$tree")
    printf "%-28s %8s ms\n" "ripgrep -F -j1" "$rg_ms_j1"
else
    echo "ripgrep not installed (bench/install-peers.sh installs it)"
fi
ours_best=999999999
ours_hits=0
for _ in 1 2 3 4 5; do
    read -r _ hits _ ms _ < <("$program" --search "$tree" Needle)
    ms=${ms%.*}
    [ "$ms" -lt "$ours_best" ] && ours_best=$ms
    ours_hits=$hits
done
printf "%-28s %8s ms  %s hits\n" "inkoralm find in files" "$ours_best" "$ours_hits"
[ "$ours_hits" = "$grep_hits" ] || echo "find_in_files: hit counts differ from grep" >&2
awk -v o="$ours_best" -v g="$grep_ms" 'BEGIN { printf "ratio to grep: %.2f (goal: at most 3)\n", o / (g > 0 ? g : 1) }'
"$program" --cancel "$tree" Needle
