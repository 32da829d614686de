#!/usr/bin/env bash
# A FIELDS screen of 200 labels and 200 text fields in GUI mode with the real
# graphical client under Xvfb: the time from a FIELDS request's arrival (its
# arguments read) to the screen ready for input, summed over the screen's
# requests, the first time and when the same screen is shown again with new
# values (the median of the rounds after the first). The client keeps its
# controls, so its first time is one figure a run: run the script several
# times for its median. Next to it, in the same run, the plain-wx peer
# (bench/fields/wx_fields_peer.cpp), which makes its screen afresh every
# round: the medians of its rounds.
# Goal: at most 1.5 x the peer both times.
#
# The same work on both sides:
# - first time: 200 labels and 200 text controls made on the 80 x 24 cells,
#   the fields showing their values, the first field focused with its caret,
#   and a synchronous repaint of what changed (wxWindow::Update). The client
#   ends its measure when the first field in input has shown its caret
#   ("fields ready": after its controls, their looks and the focus), or at
#   once after the paint for the label requests.
# - shown again: 200 new values set, the focus moved from the cell window to
#   the first field, the same repaint.
# - neither side counts the toolkit's deferred layout and first drawing of
#   newly made windows (GTK does them in its next frame, after Update), nor
#   the time before the measure (the client's program run, the peer's
#   clearing of the previous round). The client's labels are no toolkit
#   windows: the window they lie in paints them, and that paint is counted
#   (it happens in the client's Update), while the peer's labels are drawn
#   in the deferred first drawing.
# The client's screen comes in two requests, as a program shows one screen:
# one PRINT FIELDS of the 200 labels and one RINPUT FIELDS of the 200 fields,
# the values passed as whole arrays (MAT). That is the figure the goal is for.
# A second figure, for comparison only, shows the same screen in eight parts
# (16 requests of 25 labels or 25 fields, each listed by name): each of its
# eight input requests moves the focus to its first field and gives the other
# parts' fields their disabled look, as a program that shows its screen in
# parts gets, while the peer does this once.
# Needs a build with the test hooks (the dev preset, an optimised build).
# Usage: bench/client_fields.sh [rounds] [build folder]   (default 5, build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
bin=${2:-build/dev}/bin
source bench/client_session.sh
g++ -O2 -std=c++20 bench/fields/wx_fields_peer.cpp -o "$work/peer" $(wx-config --cxxflags --libs core,base)
# screen.lms: the screen shown in P parts (P = 1 or 8) for the given rounds.
write_screen() {
python3 - "$rounds" "$1" > "$work/screen$1.lms" <<'PY'
import sys
rounds, parts = int(sys.argv[1]), int(sys.argv[2])
per = 200 // parts
lines = ["10 DIM A$(200)*4,L$(200)*3,S$(8)*2400,F$(8)*2400",
         "20 FOR I=1 TO 200",
         f"30 LET Q=INT((I-1)/{per})+1 : LET R=INT((I-1)/10)+1 : LET C=MOD(I-1,10)*8+1",
         f"40 IF MOD(I-1,{per})>0 THEN LET S$(Q)=S$(Q)&\";\" : LET F$(Q)=F$(Q)&\";\"",
         "50 LET S$(Q)=S$(Q)&STR$(R)&\",\"&STR$(C)&\",C 3\" : LET F$(Q)=F$(Q)&STR$(R)&\",\"&STR$(C+3)&\",C 4\"",
         "60 LET L$(I)=STR$(MOD(I-1,10))",
         "70 NEXT I",
         # The first round makes the screen, the others show it again with
         # new values.
         f"80 FOR K=1 TO {rounds}",
         "81 FOR J=1 TO 200",
         "82 LET A$(J)=STR$(MOD(J*K,1000))",
         "83 NEXT J"]
number = 90
if parts == 1:
    lines.append(f"{number} PRINT FIELDS S$(1): MAT L$")
    lines.append(f"{number + 10} RINPUT FIELDS F$(1): MAT A$")
    number += 20
else:
    for q in range(parts):
        labels = ",".join(f"L$({i})" for i in range(q * per + 1, q * per + per + 1))
        fields = ",".join(f"A$({i})" for i in range(q * per + 1, q * per + per + 1))
        lines.append(f"{number} PRINT FIELDS S$({q + 1}): {labels}")
        lines.append(f"{number + 10} RINPUT FIELDS F$({q + 1}): {fields}")
        number += 20
lines += [f"{number} NEXT K", f"{number + 10} EXECUTE \"SYSTEM 0\""]
print("\n".join(lines))
PY
}
write_screen 1
write_screen 8
cd "$work"
export DISPLAY=$display GDK_BACKEND=x11 XDG_CONFIG_HOME=$work/config
measure() {
printf 'LOAD screen%s,SOURCE\nRUN\n' "$1" > screen.prc
python3 - "$rounds" "$1" <<'PY'
import os, subprocess, sys, time

rounds, parts = int(sys.argv[1]), int(sys.argv[2])
requests = 2 * parts
events = os.path.abspath("fields.events")
open(events, "w").close()
env = dict(os.environ, LMCLIENT_EVENTS=events)
process = subprocess.Popen(["runtime/lmserver", "PROC", "screen.prc"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def lines():
    return open(events, encoding="latin-1").read().split("\n")

window = None
for k in range(rounds * parts):
    end = time.monotonic() + 60
    while sum(x.startswith("input wait field") for x in lines()) <= k:
        if time.monotonic() > end or process.poll() is not None:
            raise SystemExit("the client never waited for the fields:\n" + "\n".join(lines()[-10:]))
        time.sleep(0.01)
    if window is None:
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
                                stdout=subprocess.PIPE, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "Return"])
process.wait(timeout=60)
if os.environ.get("FIELDS_TRACE"):
    print("\n".join(x for x in lines() if x.startswith(("fields", "control", "input"))))
ready = [int(x.split()[4]) / 1000 for x in lines() if x.startswith(f"fields ready {200 // parts} in")]
screens = [sum(ready[i:i + requests]) for i in range(0, len(ready) - requests + 1, requests)]
first, again = screens[0], sorted(screens[1:])
what = "one screen" if parts == 1 else f"in {parts} parts"
print(f"client ({what}): 200 labels + 200 fields ready for input, first time {first:.1f} ms, "
      f"shown again median {again[len(again) // 2]:.1f} ms (min {again[0]:.1f}, max {again[-1]:.1f})")
PY
}
measure 1
measure 8
./peer "$rounds"
