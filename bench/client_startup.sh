#!/usr/bin/env bash
# Wall time of "lmserver SYSTEM 0" with the real graphical client under Xvfb,
# next to the same session through lmsession (the scripted client). Needs the
# bench build (cmake --preset bench && cmake --build --preset bench).
# Usage: bench/client_startup.sh [runs]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
bin=build/bench/bin
source bench/client_session.sh

time_runs() {  # prints the mean wall time in seconds of a command run $runs times
  local start end
  start=$(date +%s.%N)
  for _ in $(seq "$runs"); do "$@" >/dev/null 2>&1 </dev/null || true; done
  end=$(date +%s.%N)
  python3 -c "print(round(($end - $start) / $runs, 4))"
}
cd "$work"
gui=$(DISPLAY=$display GDK_BACKEND=x11 XDG_CONFIG_HOME=$work/config time_runs runtime/lmserver SYSTEM 0)
scripted=$(time_runs "$OLDPWD/$bin/lmsession" -- SYSTEM 0)
echo "lmserver SYSTEM 0, graphical client: ${gui} s per session"
echo "lmsession -- SYSTEM 0, scripted client: ${scripted} s per session"
echo "graphical start adds: $(python3 -c "print(round($gui - $scripted, 4))") s (goal: at most 0.4 s)"
