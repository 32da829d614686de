#!/usr/bin/env bash
# Keystroke latency of the real graphical client under Xvfb: from the X key
# event (the server's time stamp) to the echoed character painted in a line
# input at the console, one key at a time; goal p50 at most 5 ms, p99 at most
# 20 ms (physical reference: 1.4 ms with a 1-ms pump). Then 2,000 characters
# typed with a 1 ms delay must all reach a program reading them with KSTAT$,
# in order. Needs a build with the test hooks (the dev preset).
# Usage: bench/client_keys.sh [keys] [build folder]   (default 200, build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
keys=${1:-200}
bin=${2:-build/dev}/bin
source bench/client_session.sh
cat > "$work/order.lms" <<'LMS'
10 DIM K$*2
20 LET BAD=0
30 FOR I=0 TO 1999
40 LET K$=KSTAT$(1,0)
50 IF K$<>CHR$(97+MOD(I,26)) THEN LET BAD=BAD+1
60 NEXT I
70 IF BAD=0 THEN EXECUTE "SYSTEM 3"
80 EXECUTE "SYSTEM 4"
LMS
printf 'LOAD order,SOURCE\nRUN\n' > "$work/order.prc"
cd "$work"
export DISPLAY=$display GDK_BACKEND=x11 XDG_CONFIG_HOME=$work/config
python3 - "$keys" <<'PY'
import os, subprocess, sys, time

keys = int(sys.argv[1])

def events_of(path):
    try:
        return open(path, encoding="latin-1").read().split("\n")
    except OSError:
        return []

def wait_for(path, predicate, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        lines = events_of(path)
        if predicate(lines):
            return lines
        time.sleep(0.001)
    raise SystemExit(f"timed out waiting in {path}")

def start(events, arguments, latency):
    open(events, "w").close()
    env = dict(os.environ, LMCLIENT_EVENTS=os.path.abspath(events))
    if latency:
        env["LMCLIENT_KEY_LATENCY"] = "1"
    return subprocess.Popen(["runtime/lmserver"] + arguments, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def window_of(process):
    for _ in range(200):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.split()
        if found:
            return found[0].decode()
        time.sleep(0.05)
    raise SystemExit("no client window")

# Latency: one key at a time into the console's line input.
process = start("latency.events", [], True)
wait_for("latency.events", lambda l: any(x.startswith("input wait line") for x in l))
subprocess.run(["xdotool", "windowfocus", "--sync", window_of(process)])
samples = []
for i in range(keys):
    if i % 60 == 0 and i:
        subprocess.run(["xdotool", "key", "Escape"])  # the line input ends (a fresh line follows)
        wait_for("latency.events", lambda l, n=i // 60: sum(x.startswith("input wait line") for x in l) > n)
    subprocess.run(["xdotool", "key", "a"])
    lines = wait_for("latency.events", lambda l, n=len(samples) + 1: sum(x.startswith("key painted") for x in l) >= n)
    samples = [int(x.split()[2]) for x in lines if x.startswith("key painted")]
process.kill()
process.wait()
samples.sort()
p50 = samples[len(samples) // 2]
p99 = samples[min(len(samples) - 1, int(len(samples) * 0.99))]
print(f"keystroke to echo painted, {len(samples)} keys: p50 {p50} ms, p99 {p99} ms, max {samples[-1]} ms "
      f"(goal p50 <= 5 ms, p99 <= 20 ms; physical reference 1.4 ms)")

# Order: 2,000 characters typed with a 1 ms delay, read by KSTAT$.
process = start("order.events", ["PROC", "order.prc"], False)
wait_for("order.events", lambda l: any(x.startswith("input wait key") for x in l))
text = "".join(chr(97 + i % 26) for i in range(2000))
started = time.monotonic()
subprocess.run(["xdotool", "windowfocus", "--sync", window_of(process), "type", "--delay", "1", text])
try:
    status = process.wait(timeout=60)
except subprocess.TimeoutExpired:
    process.kill()
    status = "hung"
elapsed = time.monotonic() - started
verdict = "all arrived in order" if status == 3 else f"NOT all in order (exit {status})"
print(f"2,000 characters typed with a 1 ms delay: {verdict}, {elapsed:.2f} s")
PY
