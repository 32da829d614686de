#!/usr/bin/env python3
"""The lint in the real editor over a 50,000-line program, next to the
runtime compiling the same file.

  bench/inkoralm/lint_bench.py [--build DIR] [--repeat N]

DIR is a test build (default build/dev: the editor's automation socket is a
test-build hook; lmsession is built beside it).

1. First pass: from the editor settling with the program open until the
   first lint pass is shown (list, marks, count pane). Goal: under 1 s.
2. Keystroke to results: a character typed at the end of the first line
   until the next pass is shown (the walk, the cross-reference analysis and
   the repainted list and marks).
Reference: lmsession running LOAD big.lms,SOURCE, shown with the time of
the same session without the LOAD. Clocks are CLOCK_MONOTONIC, shared by
this script and the editor; the state is polled every 2 ms. The best of N
runs counts, the median is shown beside it."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "inkoralm", "tests", "e2e"))
sys.path.insert(0, here)
from editor_bench import lumora_lines  # noqa: E402
from editor_harness import Display, Editor, Home, wait_for  # noqa: E402


def delivered(editor):
    return editor.ask("lint state")["passesDelivered"]


def measure_editor(binary, display, root, big, run):
    home = Home(root, "lint%d" % run)
    editor = Editor(binary, display, home, [big], "lint%d" % run)
    try:
        wait_for(lambda: editor.state()["settled"] and len(editor.state()["documents"]) == 1, "the editor to settle",
                 60)
        wait_for(lambda: delivered(editor) >= 1, "the first pass", 60, 0.002)
        seen = time.monotonic_ns()
        first = (seen - editor.timings()["settled"]) / 1e6
        time.sleep(0.3)
        before = delivered(editor)
        editor.ask("pane caret 1 200")
        sent = time.monotonic_ns()
        editor.ask("pane key 20")
        wait_for(lambda: delivered(editor) > before, "the pass after a keystroke", 60, 0.002)
        keystroke = (time.monotonic_ns() - sent) / 1e6
        return first, keystroke
    finally:
        editor.stop()


def session_ms(lmsession, folder, lines):
    script = os.path.join(folder, "typed.txt")
    with open(script, "w") as f:
        f.write(lines)
    started = time.monotonic_ns()
    with open(script) as typed:
        subprocess.run([lmsession], cwd=folder, stdin=typed, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120)
    return (time.monotonic_ns() - started) / 1e6


def main():
    root_dir = os.path.abspath(os.path.join(here, "..", ".."))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(root_dir, "build", "dev"))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    binary = os.path.join(args.build, "bin", "inkoralm")
    lmsession = os.path.join(args.build, "bin", "lmsession")
    for program in (binary, lmsession):
        if not os.access(program, os.X_OK):
            sys.exit("lint_bench: %s not found; build the dev preset first" % program)
    root = tempfile.mkdtemp(prefix="inkoralm-lint-bench-")
    display = Display()
    try:
        big = os.path.join(root, "big.lms")
        with open(big, "wb") as f:
            f.write(lumora_lines(50000, 3))
        firsts, keystrokes, loads, empties = [], [], [], []
        for run in range(args.repeat):
            first, keystroke = measure_editor(binary, display, root, big, run)
            firsts.append(first)
            keystrokes.append(keystroke)
            loads.append(session_ms(lmsession, root, "LOAD big.lms,SOURCE\nSYSTEM 0\n"))
            empties.append(session_ms(lmsession, root, "SYSTEM 0\n"))
        print("%-46s best %7.1f ms  median %7.1f ms   goal 1000 ms  %s" %
              ("first lint pass shown, 50,000 lines", min(firsts), statistics.median(firsts),
               "met" if min(firsts) < 1000 else "MISSED"))
        print("%-46s best %7.1f ms  median %7.1f ms" %
              ("keystroke to the next pass shown", min(keystrokes), statistics.median(keystrokes)))
        print("%-46s best %7.1f ms  median %7.1f ms   (the session alone: best %.1f ms)" %
              ("lmsession with LOAD big.lms,SOURCE", min(loads), statistics.median(loads), min(empties)))
    finally:
        display.close()
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(0 if min(firsts) < 1000 else 1)


if __name__ == "__main__":
    main()
