#!/usr/bin/env python3
"""The editing pane's response in a 100,000-line Lumora program: a caret move
and a keystroke, each through the repaint of the pane (goal: median under
10 ms each), timed by the editor of a test build and read through its
automation socket. Matched tokens are on, with the FOR/NEXT and bracket pairs,
so every caret move also runs the token matcher. The peer: the bare editing
control (inkoralm_bare_stc) moving its caret to the same lines, unstyled.

  bench/inkoralm/pane_bench.py [--build DIR] [--moves N]

The caret moves to lines spread over the whole file (each move scrolls, so the
pane restyles what it shows); the keystrokes are typed at the last place."""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "inkoralm", "tests", "e2e"))
from editor_harness import Display, Editor, Home, wait_for  # noqa: E402


def program(count):
    lines = []
    for n in range(1, count + 1):
        kind = n % 4
        if kind == 0:
            lines.append("%05d FOR I%d=1 TO %d" % (n % 100000, n % 9, n))
        elif kind == 1:
            lines.append('%05d PRINT "Line %d";TAB(40);A(B(%d))' % (n % 100000, n, n % 7))
        elif kind == 2:
            lines.append("%05d LET TOTAL=TOTAL+AMOUNT(%d)*1.5 ! running sum" % (n % 100000, n % 99))
        else:
            lines.append("%05d NEXT I%d" % (n % 100000, (n - 3) % 9))
    return ("\r\n".join(lines) + "\r\n").encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/dev")
    parser.add_argument("--moves", type=int, default=200)
    args = parser.parse_args()
    binary = os.path.abspath(os.path.join(args.build, "bin", "inkoralm"))
    root = tempfile.mkdtemp(prefix="inkoralm-pane-bench-")
    display = Display()
    editor = None
    try:
        home = Home(root)
        os.makedirs(os.path.join(home.data_folder, "CompletionCode"), exist_ok=True)
        with open(os.path.join(home.data_folder, "CompletionCode", "syn_qds.ini"), "wb") as f:
            f.write(b"[tokenmatches]\r\n1=FOR,NEXT,key\r\n2=(,),symbol\r\n")
        path = os.path.join(root, "big.lms")
        lines = 100000
        with open(path, "wb") as f:
            f.write(program(lines))
        editor = Editor(binary, display, home, [path])
        editor.wait_state(lambda s: s["settled"] and len(s["documents"]) == 1, "the file open", 60)
        editor.action("ViewShowMatchedTokens")
        rng = random.Random(7)
        targets = [rng.randrange(1, lines + 1) for _ in range(args.moves)]
        moves = []
        for line in targets:
            moves.append(editor.ask("pane caret %d 7" % line)["elapsedNs"] / 1e6)
        keys = []
        for i in range(args.moves):
            keys.append(editor.ask("pane key %02x" % ord("ABCDEFGH"[i % 8]))["elapsedNs"] / 1e6)
        wait_for(lambda: editor.state()["documents"][0]["modified"], "the typed text")
        bare = os.path.abspath(os.path.join(args.build, "bin", "inkoralm_bare_stc"))
        result = subprocess.run([bare, "--caret", path] + [str(line) for line in targets],
                                env=dict(os.environ, DISPLAY=display.name), capture_output=True, text=True,
                                timeout=300)
        bare_moves = [int(line.split()[1]) / 1e6 for line in result.stdout.split("\n") if line.startswith("caret")]
        for name, times in (("caret move", moves), ("keystroke", keys), ("bare caret", bare_moves)):
            if not times:
                print("%-11s no samples" % name)
                continue
            print("%-11s median %6.2f ms  p90 %6.2f ms  max %6.2f ms  (goal: median under 10 ms; %d samples)" %
                  (name, statistics.median(times), sorted(times)[int(len(times) * 0.9)], max(times), len(times)))
    finally:
        if editor is not None:
            editor.stop()
        display.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
