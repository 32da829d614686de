# Sourced by the graphical-client benchmarks: checks that $bin holds the
# runtime, lmsession and the client library, starts a private Xvfb (its
# display in $display) and prepares $work/runtime with the runtime and the
# client library beside it; everything goes when the script exits.
for f in lmserver lmsession lmclientdll43A-Linux64-Release-gui.so; do
  [ -e "$bin/$f" ] || { echo "missing $bin/$f (build the bench preset)"; exit 2; }
done
work=$(mktemp -d)
display=""
cleanup() { [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 20); do
  n=$((100 + RANDOM % 800))
  [ -e /tmp/.X$n-lock ] && continue
  Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
  [ -e /tmp/.X11-unix/X$n ] && { display=:$n; break; }
  kill $xvfb 2>/dev/null || true
done
[ -n "$display" ] || { echo "no Xvfb display"; exit 2; }
mkdir -p "$work/runtime" "$work/config"
cp "$bin/lmserver" "$work/runtime/"
ln -s "$PWD/$bin/lmclientdll43A-Linux64-Release-gui.so" "$work/runtime/"
