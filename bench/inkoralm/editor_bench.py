#!/usr/bin/env python3
"""The editor's start-up and file-opening benchmarks, next to a bare frame
with the editing control measured in the same run.

  bench/inkoralm/editor_bench.py [--build DIR] [--repeat N]

DIR is a test build (default build/dev: the editor's automation socket is a
test-build hook; the bare reference is built beside it).

1. Start to first idle with 20 files of 5,000 lines: from the moment the
   program is started until its first idle pass with every file open (goal:
   at most 1.5 s). Reference: the bare frame loading the same 20 files into
   documents of the control until its first idle.
2. Opening a 50,000-line file to its first paint: from the open request until
   the editing control's first paint (goal: at most 400 ms). Reference: the
   bare frame putting the same text into the control until its first paint.
Both clocks are CLOCK_MONOTONIC, shared by this script and the programs.
The best of N runs counts, the median is shown beside it."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "inkoralm", "tests", "e2e"))
from editor_harness import Display, Home, Editor, wait_for  # noqa: E402


def lumora_lines(count, seed):
    lines = []
    for n in range(1, count + 1):
        number = n * 10
        kind = (n + seed) % 5
        if kind == 0:
            lines.append('%05d PRINT "Line %d of the report";TAB(40);X%d' % (number, n, n % 7))
        elif kind == 1:
            lines.append("%05d LET TOTAL=TOTAL+AMOUNT(%d)*1.5 ! running sum" % (number, n % 99))
        elif kind == 2:
            lines.append("%05d IF X>%d THEN GOSUB %05d ELSE GOTO %05d" % (number, n, number + 100, number + 20))
        elif kind == 3:
            lines.append('%05d FORM POS 1,C 30,N 10.2,C "text %d"' % (number, n))
        else:
            lines.append("%05d READ #1,USING 1000: NAME$,AMOUNT EOF %05d" % (number, number + 40))
    return ("\r\n".join(lines) + "\r\n").encode()


def bare(binary, display, args):
    env = dict(os.environ, DISPLAY=display.name)
    started = time.monotonic_ns()
    result = subprocess.run([binary] + args, env=env, capture_output=True, text=True, timeout=120)
    values = dict(line.split() for line in result.stdout.split("\n") if line.strip())
    return started, {k: int(v) for k, v in values.items()}


def measure_start(editor_binary, display, root, files, run):
    home = Home(root, "start%d" % run)
    started = time.monotonic_ns()
    editor = Editor(editor_binary, display, home, files, "start%d" % run)
    try:
        wait_for(lambda: editor.state()["settled"] and len(editor.state()["documents"]) == len(files),
                 "the editor to settle", 60)
        return (editor.timings()["settled"] - started) / 1e6
    finally:
        editor.stop()


def measure_open(editor_binary, display, root, big, run):
    home = Home(root, "open%d" % run)
    editor = Editor(editor_binary, display, home, [], "open%d" % run)
    try:
        wait_for(lambda: editor.state()["settled"], "the editor to settle", 60)
        time.sleep(0.2)
        sent = time.monotonic_ns()
        editor.open(big)
        timings = wait_for(lambda: (lambda t: t if t["painted"] > sent and t["showRequested"] > sent else None)(
            editor.timings()), "the first paint", 60, 0.005)
        state = editor.state()
        if len(state["documents"]) != 2:
            raise RuntimeError("the big file did not open: %r" % state["documents"])
        return (timings["painted"] - sent) / 1e6
    finally:
        editor.stop()


def report(name, goal, editor_times, bare_times):
    best, median = min(editor_times), statistics.median(editor_times)
    print("%-44s editor best %7.1f ms  median %7.1f ms   bare frame best %7.1f ms  median %7.1f ms   goal %d ms  %s" %
          (name, best, median, min(bare_times), statistics.median(bare_times), goal, "met" if best <= goal else "MISSED"))
    return best <= goal


def main():
    root_dir = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(root_dir, "build", "dev"))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    editor_binary = os.path.join(args.build, "bin", "inkoralm")
    bare_binary = os.path.join(args.build, "bin", "inkoralm_bare_stc")
    for binary in (editor_binary, bare_binary):
        if not os.access(binary, os.X_OK):
            sys.exit("editor_bench: %s not found; build the dev preset first" % binary)
    root = tempfile.mkdtemp(prefix="inkoralm-bench-")
    display = Display()
    try:
        files = []
        for i in range(20):
            path = os.path.join(root, "program%02d.lms" % i)
            with open(path, "wb") as f:
                f.write(lumora_lines(5000, i))
            files.append(path)
        big = os.path.join(root, "big.lms")
        with open(big, "wb") as f:
            f.write(lumora_lines(50000, 3))

        start_editor, start_bare, open_editor, open_bare = [], [], [], []
        for run in range(args.repeat):
            start_editor.append(measure_start(editor_binary, display, root, files, run))
            started, values = bare(bare_binary, display, ["--idle"] + files)
            start_bare.append((values["idle"] - started) / 1e6)
            open_editor.append(measure_open(editor_binary, display, root, big, run))
            _, values = bare(bare_binary, display, ["--paint", big])
            open_bare.append(values["paint"] / 1e6)
        ok = report("start to first idle, 20 files x 5,000 lines", 1500, start_editor, start_bare)
        ok = report("open a 50,000-line file to first paint", 400, open_editor, open_bare) and ok
    finally:
        display.close()
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
