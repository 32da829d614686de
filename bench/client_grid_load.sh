#!/usr/bin/env bash
# A grid of 100,000 rows x 5 columns loaded with "=" from arrays, end to end
# through lmserver and the real graphical client under Xvfb: the program
# times its PRINT FIELDS (serialising the arrays, the link, the client's
# table load and first paint, the reply) with TIMER; the client's own part
# from the request's arrival to the grid painted is its "fields shown"
# measure. Goal: at most 1 s end to end. The plain-wxGrid peer of the
# client's part is bench_client_grid_view.
# Needs a build with the test hooks (the dev preset).
# Usage: bench/client_grid_load.sh [rounds] [build folder]   (default 5, build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
bin=${2:-build/dev}/bin
source bench/client_session.sh
cat > "$work/grid.lms" <<LMS
10 DIM H\$(5)*10,W(5),F\$(5)*10,A\$(100000)*10,B\$(100000)*10,C(100000),D(100000),E\$(100000)*10
20 FOR I=1 TO 5
30 LET H\$(I)="Col"&STR\$(I) : LET W(I)=10 : LET F\$(I)="C 10"
40 NEXT I
50 LET F\$(3)="N 10" : LET F\$(4)="N 10"
60 FOR I=1 TO 100000
70 LET A\$(I)="A"&STR\$(I) : LET B\$(I)="B"&STR\$(I) : LET C(I)=I : LET D(I)=I*2 : LET E\$(I)="E"&STR\$(I)
80 NEXT I
90 PRINT FIELDS "2,2,GRID 20/70,HEADERS": H\$,W,F\$
100 OPEN #1: "NAME=times.txt,REPLACE", DISPLAY, OUTPUT
110 FOR K=1 TO $rounds
120 LET T=TIMER
130 PRINT FIELDS "2,2,GRID 20/70,=": A\$,B\$,C,D,E\$
140 PRINT #1: TIMER-T
150 NEXT K
160 CLOSE #1:
LMS
printf 'LOAD grid,SOURCE\nRUN\nSYSTEM 0\n' > "$work/grid.prc"
cd "$work"
export DISPLAY=$display GDK_BACKEND=x11 XDG_CONFIG_HOME=$work/config LMCLIENT_EVENTS=$work/grid.events
: > grid.events
timeout 120 runtime/lmserver PROC grid.prc < /dev/null > /dev/null 2>&1 || { echo "the session failed"; tail grid.events; exit 1; }
python3 - <<'PY'
times = [float(x) for x in open("times.txt", encoding="latin-1").read().split()]
client = [int(x.split()[4]) / 1000 for x in open("grid.events", encoding="latin-1").read().split("\n")
          if x.startswith("fields shown 1 in")][1:]
times.sort()
client.sort()
print(f"100,000 x 5 grid loaded with '=' end to end: median {times[len(times) // 2] * 1000:.0f} ms "
      f"(min {times[0] * 1000:.0f}, max {times[-1] * 1000:.0f}; goal at most 1000 ms)")
print(f"the client's part (request to grid painted): median {client[len(client) // 2]:.0f} ms "
      f"(min {client[0]:.0f}, max {client[-1]:.0f})")
PY
