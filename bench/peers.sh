#!/usr/bin/env bash
# Runs the three run-loop kernels as whole processes, in the Lumora runtime
# (through lmsession) and in the same programs written for Lua 5.4, Python 3,
# yabasic and Brandy, and reports ns per loop iteration and the ratio of the
# runtime's time to each peer's.
#
#   bench/peers.sh [--build DIR] [--iterations N] [--repeat R] [--callgrind]
#
# --callgrind counts machine instructions per loop iteration instead of
# time (valgrind's callgrind, every process of a run counted, the run
# with one iteration taken out; default N 200000, one run each).
#
# DIR is the bench build (default build/bench: cmake --preset bench &&
# cmake --build --preset bench). Each program runs once with N loop
# iterations and once with one (a BBC BASIC FOR loop always runs once); the
# difference divided by N - 1 is the time of one iteration without the
# process start. The best of R runs counts.
# Every program prints its sum, which is checked, so a failed run is never
# timed. A peer whose command is missing is reported and skipped
# (bench/install-peers.sh installs them).
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
iterations=""
repeat=""
callgrind=0
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --iterations) iterations=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    -h | --help) sed -n '2,22p' "$0"; exit 0 ;;
    *) echo "peers: unknown argument $1" >&2; exit 2 ;;
    esac
done
if [ "$callgrind" = 1 ]; then
    : "${iterations:=200000}" "${repeat:=1}"
    command -v valgrind >/dev/null 2>&1 || { echo "peers: --callgrind needs valgrind" >&2; exit 1; }
else
    : "${iterations:=3000000}" "${repeat:=3}"
fi
case "$iterations" in '' | *[!0-9]*) echo "peers: --iterations needs a number" >&2; exit 2 ;; esac
case "$repeat" in '' | *[!0-9]* | 0) echo "peers: --repeat needs a number above 0" >&2; exit 2 ;; esac
[ "$iterations" -gt 1 ] || { echo "peers: --iterations must be above 1" >&2; exit 2; }

lmsession="$build/bin/lmsession"
if [ ! -x "$lmsession" ]; then
    echo "peers: $lmsession not found; build the bench preset first" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sum each kernel computes for n iterations.
expected() {
    local kernel=$1 n=$2
    case "$kernel" in
    for) echo $((42 * (n / 7) + (n % 7) * (n % 7 + 1))) ;;  # S = sum of 2 * MOD(I, 7)
    *) echo "$n" ;;
    esac
}

# Writes the program of a kernel for a language with n iterations to the
# file given, and prints the command that runs it.
program() {
    local language=$1 kernel=$2 n=$3 file=$4
    case "$language.$kernel" in
    lumora.for) printf '10 S=0: FOR I=1 TO %s: S=S+MOD(I,7)*2: NEXT I\n20 PRINT S\nRUN\nSYSTEM\n' "$n" ;;
    lumora.gosub) printf '10 S=0: FOR I=1 TO %s: GOSUB 100: NEXT I\n20 PRINT S\n30 END\n100 S=S+1: RETURN\nRUN\nSYSTEM\n' "$n" ;;
    lumora.deffn) printf '10 DEF FNA(X)=X+1\n20 S=0: FOR I=1 TO %s: S=FNA(S): NEXT I\n30 PRINT S\nRUN\nSYSTEM\n' "$n" ;;
    lua.for) printf 'local s = 0\nfor i = 1, %s do s = s + (i %% 7) * 2 end\nprint(s)\n' "$n" ;;
    lua.gosub) printf 's = 0\nlocal function sub() s = s + 1 end\nfor i = 1, %s do sub() end\nprint(s)\n' "$n" ;;
    lua.deffn) printf 'local function fna(x) return x + 1 end\nlocal s = 0\nfor i = 1, %s do s = fna(s) end\nprint(s)\n' "$n" ;;
    python.for) printf 's = 0\nfor i in range(1, %s + 1):\n    s = s + (i %% 7) * 2\nprint(s)\n' "$n" ;;
    python.gosub) printf 's = 0\ndef sub():\n    global s\n    s = s + 1\nfor i in range(1, %s + 1):\n    sub()\nprint(s)\n' "$n" ;;
    python.deffn) printf 'def fna(x):\n    return x + 1\ns = 0\nfor i in range(1, %s + 1):\n    s = fna(s)\nprint(s)\n' "$n" ;;
    yabasic.for) printf 's = 0\nfor i = 1 to %s: s = s + mod(i, 7) * 2: next i\nprint s\n' "$n" ;;
    yabasic.gosub) printf 's = 0\nfor i = 1 to %s: gosub inc: next i\nprint s\nend\nlabel inc\ns = s + 1\nreturn\n' "$n" ;;
    yabasic.deffn) printf 'sub fna(x)\nreturn x + 1\nend sub\ns = 0\nfor i = 1 to %s: s = fna(s): next i\nprint s\n' "$n" ;;
    # Brandy draws its screen itself: the sum goes to a file instead.
    brandy.for) printf '10 S=0: FOR I=1 TO %s: S=S+(I MOD 7)*2: NEXT I\n20 F%%=OPENOUT("%s"): BPUT#F%%,STR$(S): CLOSE#F%%\n' "$n" "$file.out" ;;
    brandy.gosub) printf '10 S=0: FOR I=1 TO %s: GOSUB 100: NEXT I\n20 F%%=OPENOUT("%s"): BPUT#F%%,STR$(S): CLOSE#F%%\n30 END\n100 S=S+1: RETURN\n' "$n" "$file.out" ;;
    brandy.deffn) printf '10 S=0: FOR I=1 TO %s: S=FNA(S): NEXT I\n20 F%%=OPENOUT("%s"): BPUT#F%%,STR$(S): CLOSE#F%%\n30 END\n40 DEF FNA(X)=X+1\n' "$n" "$file.out" ;;
    esac >"$file"
}

# Runs one program: prints its wall time in ns, or fails when its output
# lacks the expected sum.
run_once() {
    local language=$1 file=$2 sum=$3 start end output
    local -a tool=()
    rm -f "$file.out" "$work"/callgrind.*
    [ "$callgrind" = 1 ] &&
        tool=(valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/callgrind.%p" -q)
    start=$(date +%s%N)
    case "$language" in
    lumora) output=$("${tool[@]}" "$lmsession" --dir "$work/session" <"$file" 2>&1) ;;
    lua) output=$("${tool[@]}" lua5.4 "$file" 2>&1) ;;
    python) output=$("${tool[@]}" python3 "$file" 2>&1) ;;
    yabasic) output=$("${tool[@]}" yabasic "$file" </dev/null 2>&1) ;;
    brandy) SDL_VIDEODRIVER=dummy "${tool[@]}" brandy -quit "$file" </dev/null >/dev/null 2>&1; output=$(cat "$file.out" 2>/dev/null) ;;
    esac
    end=$(date +%s%N)
    if ! grep -Eq "(^|[^0-9])$sum([^0-9]|$)" <<<"$output"; then
        echo "peers: $language did not print $sum; its output:" >&2
        head -c 2000 <<<"$output" >&2
        echo >&2
        return 1
    fi
    if [ "$callgrind" = 1 ]; then
        # Instructions of every process of the run.
        cat "$work"/callgrind.* | awk '/^summary:/ { n += $2 } END { printf "%.0f\n", n }'
    else
        echo $((end - start))
    fi
}

# ns per iteration of a kernel in a language (best of the repeats).
measure() {
    local language=$1 kernel=$2 best_full="" best_empty="" r t
    local full="$work/$language.$kernel.full" empty="$work/$language.$kernel.one"
    program "$language" "$kernel" "$iterations" "$full"
    program "$language" "$kernel" 1 "$empty"
    for ((r = 0; r < repeat; ++r)); do
        t=$(run_once "$language" "$full" "$(expected "$kernel" "$iterations")") || return 1
        [ -z "$best_full" ] || [ "$t" -lt "$best_full" ] && best_full=$t
        t=$(run_once "$language" "$empty" "$(expected "$kernel" 1)") || return 1
        [ -z "$best_empty" ] || [ "$t" -lt "$best_empty" ] && best_empty=$t
    done
    awk -v f="$best_full" -v e="$best_empty" -v n="$iterations" 'BEGIN { v = (f - e) / (n - 1); if (v < 0) v = 0; printf "%.1f\n", v }'
}

mkdir -p "$work/session"
declare -A peer_command=([lua]=lua5.4 [python]=python3 [yabasic]=yabasic [brandy]=brandy)
peers=()
for language in lua python yabasic brandy; do
    if command -v "${peer_command[$language]}" >/dev/null 2>&1; then
        peers+=("$language")
    else
        echo "peers: ${peer_command[$language]} is not installed; $language skipped (bench/install-peers.sh)"
    fi
done

unit="ns"
[ "$callgrind" = 1 ] && unit="instructions"
echo "kernels with $iterations iterations, best of $repeat; $unit per iteration (ratio = Lumora / peer)"
printf '%-8s %10s' kernel lumora
for language in "${peers[@]}"; do printf ' %18s' "$language"; done
echo
status=0
for kernel in for gosub deffn; do
    ours=$(measure lumora "$kernel") || { status=1; continue; }
    printf '%-8s %10s' "$kernel" "$ours"
    for language in "${peers[@]}"; do
        if theirs=$(measure "$language" "$kernel"); then
            ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
            printf ' %10s (%5s)' "$theirs" "$ratio"
        else
            printf ' %18s' failed
            status=1
        fi
    done
    echo
done
exit $status
