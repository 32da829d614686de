#!/usr/bin/env python3
"""Runs every frame table (*.tbl) through lmclienthost and the real client
library, under one Xvfb display for the whole run.

Usage: run_tables.py LMCLIENTHOST LIBRARY TABLES_DIR
A table whose first line is "#! no display" runs without a display. Each
table runs in a fresh work folder (its settings file too). Exit status 0
when every table held, 1 otherwise.
"""
import os
import shutil
import sys
import tempfile
import subprocess

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_e2e import start_display  # noqa: E402


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    host, library, folder = (os.path.abspath(a) for a in sys.argv[1:])
    tables = sorted(f for f in os.listdir(folder) if f.endswith(".tbl"))
    display = start_display()
    passed = failed = 0
    try:
        for name in tables:
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as handle:
                headless = handle.readline().strip() == "#! no display"
            work = tempfile.mkdtemp(prefix="lm-frames-")
            env = display.environment()
            env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
            env["XDG_DATA_HOME"] = os.path.join(work, "data")  # the self-update's folder
            if headless:
                env.pop("DISPLAY", None)
                env.pop("WAYLAND_DISPLAY", None)
            try:
                result = subprocess.run([host, library, path], cwd=work, env=env, capture_output=True, text=True,
                                        timeout=60)
                ok = result.returncode == 0
                output = result.stdout + result.stderr
            except subprocess.TimeoutExpired:
                ok, output = False, "timed out after 60 s"
            shutil.rmtree(work, ignore_errors=True)
            if ok:
                passed += 1
                print(f"ok   {name}")
            else:
                failed += 1
                print(f"FAIL {name}\n{output}")
    finally:
        display.stop()
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
