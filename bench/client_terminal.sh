#!/usr/bin/env bash
# Wall time of 20,000 PRINT lines to the console with the real graphical
# client under Xvfb, next to the same program through lmsession (the scripted
# client). Painting is coalesced: the goal is at most twice lmsession and at
# most 0.5 s for the output. Needs the bench build (cmake --preset bench &&
# cmake --build --preset bench) or a build folder given as the second argument.
# Usage: bench/client_terminal.sh [runs] [build folder]   (default 5, build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
bin=${2:-build/bench}/bin
source bench/client_session.sh
printf '10 FOR I=1 TO 20000\n20 PRINT "Line";I;" of the output, long enough to look like a report line"\n30 NEXT I\nRUN\nSYSTEM 0\n' > "$work/print.prc"
printf '10 REM\nRUN\nSYSTEM 0\n' > "$work/empty.prc"

time_runs() {  # the mean wall time in seconds of a command run $runs times
  local start end
  start=$(date +%s.%N)
  for _ in $(seq "$runs"); do "$@" >/dev/null 2>&1 </dev/null || true; done
  end=$(date +%s.%N)
  python3 -c "print(round(($end - $start) / $runs, 4))"
}
cd "$work"
export DISPLAY=$display GDK_BACKEND=x11 XDG_CONFIG_HOME=$work/config
gui=$(time_runs runtime/lmserver PROC print.prc)
gui_empty=$(time_runs runtime/lmserver PROC empty.prc)
scripted=$(time_runs "$OLDPWD/$bin/lmsession" -- PROC print.prc)
scripted_empty=$(time_runs "$OLDPWD/$bin/lmsession" -- PROC empty.prc)
python3 - "$gui" "$gui_empty" "$scripted" "$scripted_empty" <<'PY'
import sys
gui, gui_empty, scripted, scripted_empty = map(float, sys.argv[1:])
out_gui, out_scripted = gui - gui_empty, scripted - scripted_empty
print(f"20,000 PRINT lines, graphical client: {gui:.3f} s per session, {out_gui:.3f} s for the output")
print(f"20,000 PRINT lines, lmsession:        {scripted:.3f} s per session, {out_scripted:.3f} s for the output")
print(f"ratio of the output times: {out_gui / max(out_scripted, 1e-6):.2f} (goal: at most 2 and at most 0.5 s)")
PY
