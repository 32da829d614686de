#!/usr/bin/env bash
# Keyed files next to embedded stores: records written and read by key per
# second, for a Lumora keyed file opened alone (NOSHR) and opened shared
# with record locks (SHR), next to SQLite (one transaction, prepared
# statements), Berkeley DB (B-tree) and LMDB on the same record shape (8-byte
# keys, 80-byte records, keys written and read in scattered orders). Then
# 16 sessions append to one shared keyed file at once; afterwards every
# record is read back by key and counted (no record may be lost).
#
#   bench/keyed.sh [--build DIR] [--before DIR] [--records "N1 N2"] [--rounds R] [--sessions S] [--append N]
#
# DIR is the bench build (cmake --preset bench && cmake --build --preset bench).
# Lumora runs through lmsession and times its phases with TIMER; the peers
# run bench_keyed_peers (built only with the libraries bench/install-peers.sh
# installs; a missing peer is reported and skipped). The median of R rounds
# counts, rounds interleaved across the stores. --append is the total number
# of records of the many-session test (default 100000). --before names
# another build (an earlier version) whose runtime is measured in the same
# rounds, for before/after figures taken under the same load.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
before=""
records="100000 1000000"
rounds=3
sessions=16
append=100000
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --records) records=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --sessions) sessions=$2; shift 2 ;;
    --append) append=$2; shift 2 ;;
    -h | --help) sed -n '2,21p' "$0"; exit 0 ;;
    *) echo "keyed: unknown argument $1" >&2; exit 2 ;;
    esac
done
for value in "$rounds" "$sessions" "$append" $records; do
    case "$value" in '' | *[!0-9]* | 0) echo "keyed: counts must be numbers above 0" >&2; exit 2 ;; esac
done

lmsession="$build/bin/lmsession"
peers_bin="$build/bin/bench_keyed_peers"
[ -x "$lmsession" ] || { echo "keyed: $lmsession not found; build the bench preset first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Lumora program: N records written by key in a scattered order, then
# read back by key in another; prints RESULT and the two phase times.
lumora_program() {
    local n=$1 share=$2
    cat <<EOF
10 OPEN #1: "NAME=KB.DAT,KFNAME=KB.KEY,RECL=80,KPS=1,KLN=8,REPLACE$share", INTERNAL, OUTIN, KEYED
15 DIM X\$*72,B\$*72
20 N=$n: X\$=RPT\$("X",72)
30 T0=TIMER
40 FOR I=0 TO N-1
50 WRITE #1, USING 900: STR\$(10000000+MOD(I*7919,N)), X\$
60 NEXT I
70 T1=TIMER
80 FOR I=0 TO N-1
90 K\$=STR\$(10000000+MOD(I*104729,N))
100 READ #1, USING 900, KEY=K\$: A\$, B\$
110 IF A\$<>K\$ OR B\$<>X\$ THEN 800
120 NEXT I
130 T2=TIMER
140 PRINT "RESULT";T1-T0;T2-T1
150 CLOSE #1:
160 STOP
800 PRINT "BAD RECORD ";K\$
810 STOP
900 FORM C 8,C 72
RUN
SYSTEM 0
EOF
}

# One run of a store: prints "write_seconds read_seconds" or fails.
run_store() {
    local store=$1 n=$2 dir="$work/run" output
    rm -rf "$dir" && mkdir -p "$dir"
    case "$store" in
    alone* | shared*)
        local share="" runtime="$lmsession"
        case "$store" in shared*) share=",SHR" ;; esac
        case "$store" in *_before) runtime="$before/bin/lmsession" ;; esac
        output=$(cd "$dir" && lumora_program "$n" "$share" | "$runtime" --dir "$dir" 2>&1)
        local line
        line=$(grep -E '^ *RESULT' <<<"$output" | head -1)
        if [ -z "$line" ]; then
            echo "keyed: the Lumora $store run failed; its output:" >&2
            head -c 2000 <<<"$output" >&2
            return 1
        fi
        awk '{ print $2 + 0, $3 + 0 }' <<<"$line"
        ;;
    *)
        output=$("$peers_bin" "$store" "$n" "$dir" 2>&1) || { echo "keyed: $store: $output" >&2; return 1; }
        awk '{ print $3, $4 }' <<<"$output"
        ;;
    esac
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

stores=(alone shared)
if [ -n "$before" ]; then
    [ -x "$before/bin/lmsession" ] || { echo "keyed: $before/bin/lmsession not found" >&2; exit 1; }
    stores=(alone_before alone shared_before shared)
fi
for peer in sqlite bdb lmdb; do
    if [ -x "$peers_bin" ] && "$peers_bin" "$peer" 1 "$(mktemp -d -p "$work")" >/dev/null 2>&1; then
        stores+=("$peer")
    else
        echo "keyed: $peer is not built into bench_keyed_peers; skipped (bench/install-peers.sh)"
    fi
done

declare -A label=([alone]="Lumora, opened alone" [shared]="Lumora, shared, record locks" [sqlite]="SQLite, one transaction"
                  [alone_before]="Lumora before, opened alone" [shared_before]="Lumora before, shared"
                  [bdb]="Berkeley DB B-tree" [lmdb]="LMDB")
status=0
for n in $records; do
    declare -A writes=() reads=()
    for ((r = 0; r < rounds; ++r)); do
        for store in "${stores[@]}"; do
            if times=$(run_store "$store" "$n"); then
                writes[$store]+="${times% *} "
                reads[$store]+="${times#* } "
            else
                status=1
            fi
        done
    done
    echo
    echo "$n records, median of $rounds rounds; records/s (Lumora alone / store in brackets)"
    printf '%-32s %12s %12s\n' store write "read by key"
    declare -A wrate=() rrate=()
    for store in "${stores[@]}"; do
        [ -n "${writes[$store]:-}" ] || continue
        w=$(tr ' ' '\n' <<<"${writes[$store]}" | grep . | median)
        rd=$(tr ' ' '\n' <<<"${reads[$store]}" | grep . | median)
        wrate[$store]=$(awk -v n="$n" -v t="$w" 'BEGIN { printf "%.0f", (t > 0 ? n / t : 0) }')
        rrate[$store]=$(awk -v n="$n" -v t="$rd" 'BEGIN { printf "%.0f", (t > 0 ? n / t : 0) }')
    done
    for store in "${stores[@]}"; do
        [ -n "${wrate[$store]:-}" ] || continue
        ratios=""
        if [ "$store" != alone ] && [ -n "${wrate[alone]:-}" ]; then
            ratios=$(awk -v a="${wrate[alone]}" -v b="${wrate[$store]}" -v c="${rrate[alone]}" -v d="${rrate[$store]}" \
                'BEGIN { printf "(%.2f / %.2f)", b ? a / b : 0, d ? c / d : 0 }')
        fi
        printf '%-32s %12s %12s  %s\n' "${label[$store]}" "${wrate[$store]}" "${rrate[$store]}" "$ratios"
    done
    unset writes reads wrate rrate
done

# Many sessions appending to one shared keyed file, with the runtime of
# the lmsession given; the label names the run.
per=$((append / sessions))
[ "$per" -gt 0 ] || { echo "keyed: --append must be at least --sessions" >&2; exit 2; }
append_test() {
    local runtime=$1 label=$2
    dir="$work/append.$label"
    rm -rf "$dir"
    mkdir -p "$dir"
    # The files are made in the runtime's current folder: the sessions run in
    # the folder of their files.
    cd "$dir" || exit 1
    printf '10 OPEN #1: "NAME=KA.DAT,KFNAME=KA.KEY,RECL=80,KPS=1,KLN=8,REPLACE", INTERNAL, OUTIN, KEYED\n20 CLOSE #1:\nRUN\nSYSTEM 0\n' |
        "$runtime" --dir "$dir" >/dev/null 2>&1
    for ((s = 0; s < sessions; ++s)); do
        cat >"$dir/session.$s" <<EOF
10 OPEN #1: "NAME=KA.DAT,KFNAME=KA.KEY,SHR", INTERNAL, OUTIN, KEYED
15 DIM X\$*72
20 X\$=RPT\$("Y",72): T0=TIMER
30 FOR I=0 TO $per-1
40 WRITE #1, USING 900: STR\$(10000000+I*$sessions+$s), X\$
50 NEXT I
60 PRINT "RESULT";TIMER-T0
70 CLOSE #1:
80 STOP
900 FORM C 8,C 72
RUN
SYSTEM 0
EOF
    done
    start=$(date +%s%N)
    for ((s = 0; s < sessions; ++s)); do
        "$runtime" --dir "$dir" <"$dir/session.$s" >"$dir/session.$s.out" 2>&1 &
    done
    wait
    end=$(date +%s%N)
    cat >"$dir/count" <<EOF
10 OPEN #1: "NAME=KA.DAT,KFNAME=KA.KEY", INTERNAL, INPUT, KEYED
20 C=0: M=0
30 FOR I=0 TO $((per * sessions))-1
40 READ #1, USING 900, KEY=STR\$(10000000+I): K\$ NOKEY 60
50 C=C+1: GOTO 70
60 M=M+1
70 NEXT I
80 PRINT "COUNT";C;M
90 STOP
900 FORM C 8
RUN
SYSTEM 0
EOF
    count=$("$runtime" --dir "$dir" <"$dir/count" 2>&1 | grep -E '^ *COUNT' | awk '{ print $2, $3 }')
    session_times=$(cat "$dir"/session.*.out | grep -E '^ *RESULT' | awk '{ print $2 + 0 }' | sort -g | tr '\n' ' ')
    finished=$(wc -w <<<"$session_times")
    echo
    echo "$label: $sessions sessions appending $per records each to one shared keyed file"
    awk -v n="$((per * sessions))" -v s="$start" -v e="$end" \
        'BEGIN { printf "total %.0f records/s (wall %.2f s, process starts included)\n", n / ((e - s) / 1e9), (e - s) / 1e9 }'
    echo "session times (s): $session_times"
    echo "records found afterwards: ${count% *} of $((per * sessions)), missing ${count#* }"
    if [ "$finished" -ne "$sessions" ] || [ "${count% *}" != "$((per * sessions))" ]; then
        echo "keyed: sessions failed or records were lost" >&2
        status=1
    fi
}

[ -n "$before" ] && append_test "$before/bin/lmsession" before
append_test "$lmsession" Lumora
exit $status
