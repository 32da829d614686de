#!/usr/bin/env bash
# Kill torture of shared writers: S sessions write records to one keyed
# file opened shared with record locks, and runtimes are ended with SIGKILL
# at random moments (a killed session is replaced by a new one). Each
# writer notes every key whose WRITE came back (its acknowledgement file).
# Afterwards a fresh session reads every acknowledged key back and walks
# the whole file in key order: no acknowledged record may be missing or
# different, and the walk must reach the end without an error. A writer
# that finishes reads all its keys back through its own shared channel
# while the others go on inserting (its key-file nodes are kept in memory
# and must follow the others' changes); a key it misses is a stale read.
# With --alone there is one writer at a time, holding the file alone (no
# share word): its appends go into room allocated ahead, which a killed
# writer leaves behind as deleted records and the next writer's open cuts;
# afterwards the file may hold, besides the acknowledged records, at most
# one record per kill (written, not yet acknowledged) and no room.
#
#   bench/keyed_torture.sh [--build DIR] [--sessions S] [--records R] [--kills K] [--seed N] [--btree2] [--alone]
#
# DIR holds bin/lmsession (default build/bench; the dev build works too).
# Each writer writes R records (default 5000); K times (default 20), 50 to
# 300 ms apart, a writer's runtime is killed, or a writer that has finished
# is replaced, by a new writer. Prints the counts and exits 1 on a lost
# or damaged record, or when K is above 0 and no runtime was killed while
# it wrote. --btree2 makes the key file a version-2 B-tree.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
sessions=16
records=5000
kills=20
seed=$$
btree2=0
share=",SHR"
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --sessions) sessions=$2; shift 2 ;;
    --records) records=$2; shift 2 ;;
    --kills) kills=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --btree2) btree2=1; shift ;;
    --alone) share=""; sessions=1; shift ;;
    -h | --help) sed -n '2,25p' "$0"; exit 0 ;;
    *) echo "keyed_torture: unknown argument $1" >&2; exit 2 ;;
    esac
done
for value in "$sessions" "$records" "$kills" "$seed"; do
    case "$value" in '' | *[!0-9]*) echo "keyed_torture: counts must be numbers" >&2; exit 2 ;; esac
done
[ "$sessions" -gt 0 ] && [ "$records" -gt 0 ] || { echo "keyed_torture: --sessions and --records must be above 0" >&2; exit 2; }
RANDOM=$seed

lmsession="$build/bin/lmsession"
[ -x "$lmsession" ] || { echo "keyed_torture: $lmsession not found" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
filler=$(printf 'T%.0s' $(seq 72))
# The runtimes start in this folder and read its configuration.
[ "$btree2" = 1 ] && printf 'OPTION 22\n' >lmconfig.sys

printf '10 OPEN #1: "NAME=T.DAT,KFNAME=T.KEY,RECL=80,KPS=1,KLN=8,REPLACE", INTERNAL, OUTIN, KEYED\n20 CLOSE #1:\nRUN\nSYSTEM 0\n' |
    "$lmsession" --dir "$work/runtime" >/dev/null 2>&1

# Starts writer number id: keys 10000000 + id x R + i, acknowledged in ACKid.TXT.
start_writer() {
    local id=$1
    cat >"writer.$id" <<EOF
10 OPEN #1: "NAME=T.DAT,KFNAME=T.KEY$share", INTERNAL, OUTIN, KEYED
20 OPEN #2: "NAME=ACK$id.TXT,REPLACE", DISPLAY, OUTPUT
30 DIM X\$*72,B\$*72
40 X\$="$filler"
50 FOR I=0 TO $records-1
60 K\$=STR\$(10000000+$id*$records+I)
70 WRITE #1, USING 900: K\$, X\$
80 PRINT #2: K\$
90 NEXT I
91 FOR I=0 TO $records-1
92 K\$=STR\$(10000000+$id*$records+I)
93 READ #1, USING 900, KEY=K\$, RELEASE: A\$, B\$ NOKEY 97
94 IF A\$<>K\$ OR B\$<>X\$ THEN 97
95 NEXT I
96 PRINT "READ BACK": GOTO 100
97 PRINT "STALE READ ";K\$
100 CLOSE #2:
110 CLOSE #1:
900 FORM C 8,C 72
RUN
SYSTEM 0
EOF
    "$lmsession" --dir "$work/runtime" <"writer.$id" >"writer.$id.out" 2>&1 &
    pids[$2]=$!
}

next_id=0
for ((s = 0; s < sessions; ++s)); do
    start_writer "$next_id" "$s"
    next_id=$((next_id + 1))
done

killed=0
for ((k = 0; k < kills; ++k)); do
    sleep "$(printf '0.%03d' $((50 + RANDOM % 250)))"
    s=$((RANDOM % sessions))
    pid=${pids[$s]}
    # The runtime is the child of that session's lmsession. A writer that
    # has finished is replaced, so that the writers keep running.
    runtime=$(pgrep -P "$pid" | head -1)
    if [ -n "$runtime" ] && kill -9 "$runtime" 2>/dev/null; then
        killed=$((killed + 1))
    elif kill -0 "$pid" 2>/dev/null; then
        continue  # still starting its runtime
    fi
    wait "$pid" 2>/dev/null
    start_writer "$next_id" "$s"
    next_id=$((next_id + 1))
done
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
pids=()

# The runtime makes its file names lower case. A killed writer may have
# left a part of its last line: only whole keys count.
for file in ack[0-9]*.txt; do tr -d '\r' <"$file" | grep -E '^[0-9]{8}$'; done >acks.txt
acknowledged=$(grep -c . acks.txt)
cat >check <<EOF
4 DIM B\$*72
5 OPEN #3: "NAME=T.DAT", INTERNAL, OUTIN, SEQUENTIAL
6 READ #3, USING 900: A\$, B\$ EOF 8
7 D=D+1: GOTO 6
8 PRINT "SLOTS";LREC(3);D
9 CLOSE #3:
10 OPEN #1: "NAME=T.DAT,KFNAME=T.KEY", INTERNAL, INPUT, KEYED
20 OPEN #2: "NAME=ACKS.TXT", DISPLAY, INPUT
30 DIM X\$*72,B\$*72
40 X\$="$filler"
50 LINPUT #2: K\$ EOF 100
60 READ #1, USING 900, KEY=K\$: A\$, B\$ NOKEY 80
70 IF A\$<>K\$ OR B\$<>X\$ THEN 80
75 F=F+1: GOTO 50
80 M=M+1: PRINT "LOST ";K\$: GOTO 50
100 RESTORE #1:
110 READ #1, USING 900: A\$, B\$ EOF 130
120 C=C+1: GOTO 110
130 PRINT "CHECKED";F;M;C
140 CLOSE #1:
150 CLOSE #2:
900 FORM C 8,C 72
RUN
SYSTEM 0
EOF
console=$("$lmsession" --dir "$work/runtime" --status "$work/check.status" <check 2>&1)
result=$(grep -E '^ *(CHECKED|LOST|SLOTS)' <<<"$console")
echo "$sessions writers, $killed runtimes killed, $next_id writers started"
read -r found lost walked < <(grep CHECKED <<<"$result" | awk '{ print $2, $3, $4 }')
echo "acknowledged $acknowledged, found ${found:-?}, lost ${lost:-?}, records in key order ${walked:-?}"
read_back=$(cat writer.*.out | grep -cE '^ *READ BACK')
stale=$(cat writer.*.out | grep -cE '^ *STALE READ')
echo "writers that read their keys back: $read_back, stale reads: $stale"
read -r slots live < <(grep SLOTS <<<"$result" | awk '{ print $2, $3 }')
echo "data file: ${slots:-?} slots, ${live:-?} live records"
if [ "$kills" -gt 0 ] && [ "$killed" -eq 0 ]; then
    echo "keyed_torture: no runtime was killed while it wrote (the writers ended first): give them more records" >&2
    exit 1
fi
if [ "$stale" != 0 ] || [ "$read_back" -eq 0 ]; then
    cat writer.*.out | grep -E '^ *STALE READ' | head -5
    echo "keyed_torture: a writer read its own keys wrong or none read them back" >&2
    exit 1
fi
if [ -z "${found:-}" ] || [ "$found" != "$acknowledged" ] || [ "$lost" != 0 ] || [ "$walked" -lt "$found" ] ||
    [ "$acknowledged" -eq 0 ]; then
    grep LOST <<<"$result" | head -5
    [ -n "${found:-}" ] || { tail -5 <<<"$console"; tail -8 "$work/check.status"; }
    if [ -n "${KEYED_TORTURE_KEEP:-}" ]; then cp -r "$work" "$KEYED_TORTURE_KEEP" && echo "files kept in $KEYED_TORTURE_KEEP"; fi
    echo "keyed_torture: acknowledged records were lost or the file is damaged" >&2
    exit 1
fi
# Held alone, each kill may leave one record that was written and not yet
# acknowledged, live or (copied halfway) deleted, but no room.
if [ -z "$share" ] && { [ -z "${slots:-}" ] || [ "$live" -lt "$acknowledged" ] ||
    [ "$slots" -gt $((acknowledged + killed)) ]; }; then
    echo "keyed_torture: the data file holds more than its records (room left behind?)" >&2
    exit 1
fi
echo "keyed_torture: no acknowledged record lost"
