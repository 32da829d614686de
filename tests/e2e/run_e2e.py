#!/usr/bin/env python3
"""Runs every end-to-end case file (*.lms) through lmsession and the real
lmserver, and compares the console and the exit status with the case.

Usage: run_e2e.py --lmsession PATH [--keep] [--only NAME] CASES_DIR

The case format is described in tests/e2e/README.md. Exit status: 0 when
every enabled case passed, 1 otherwise.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SECTIONS = ("args", "input", "output", "exit", "keys", "status", "disabled", "timeout", "config", "log")


def parse_case(path):
    """Returns the sections of a case file as a dict of name -> text."""
    sections = {}
    current = None
    with open(path, encoding="latin-1") as handle:
        for line in handle:
            if line.startswith("=== "):
                words = line[4:].strip().split(None, 1)
                if not words or words[0] not in SECTIONS:
                    raise ValueError(f"{path}: unknown section line {line.strip()!r}")
                current = words[0]
                sections[current] = words[1] + "\n" if len(words) > 1 else ""
                continue
            if current is None:
                continue  # the description before the first section
            sections[current] += line
    if "exit" not in sections:
        raise ValueError(f"{path}: a case needs an '=== exit N' line")
    return sections


def run_case(lmsession, path, keep):
    sections = parse_case(path)
    name = os.path.basename(path)
    if "disabled" in sections:
        return "disabled", sections["disabled"].strip()
    work = tempfile.mkdtemp(prefix="lm-e2e-")
    try:
        command = [lmsession, "--dir", os.path.join(work, "runtime")]
        if "config" in sections:
            # The start folder is searched for lmconfig.sys after the runtime's own.
            with open(os.path.join(work, "lmconfig.sys"), "w", encoding="latin-1") as handle:
                handle.write(sections["config"])
        if "keys" in sections:
            keys = os.path.join(work, "keys.txt")
            with open(keys, "w", encoding="latin-1") as handle:
                handle.write(sections["keys"])
            command += ["--keys", keys]
        status_file = os.path.join(work, "status.txt")
        command += ["--status", status_file, "--trace", os.path.join(work, "trace.txt"), "--"]
        command += sections.get("args", "").split()
        timeout = int(sections.get("timeout", "60").strip() or 60)
        try:
            result = subprocess.run(command, input=sections.get("input", "").encode("latin-1"),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=work, timeout=timeout)
        except subprocess.TimeoutExpired:
            return "failed", f"{name}: no end within {timeout} seconds"
        problems = []
        expected_exit = int(sections["exit"].strip())
        if result.returncode != expected_exit:
            problems.append(f"exit status {result.returncode}, expected {expected_exit}")
        if "output" in sections:
            console = result.stdout.decode("latin-1")
            if console.rstrip("\n") != sections["output"].rstrip("\n"):
                problems.append("console differs:\n--- expected\n" + sections["output"] +
                                "--- got\n" + console)
        if "status" in sections:
            status = open(status_file, encoding="latin-1").read() if os.path.exists(status_file) else ""
            if status.rstrip("\n") != sections["status"].rstrip("\n"):
                problems.append("status line differs:\n--- expected\n" + sections["status"] +
                                "--- got\n" + status)
        if "log" in sections:
            name, _, expected = sections["log"].partition("\n")
            log_path = os.path.join(work, name.strip())
            lines = open(log_path, encoding="latin-1").read().splitlines() if os.path.exists(log_path) else []
            missing = [line for line in expected.splitlines() if line and line not in lines]
            if missing:
                problems.append(f"log {name.strip()} lacks:\n" + "\n".join(missing) + "\n--- log\n" + "\n".join(lines))
        if problems:
            stderr = result.stderr.decode("latin-1")
            return "failed", f"{name}: " + "\n".join(problems) + ("\n--- stderr\n" + stderr if stderr else "")
        return "passed", ""
    finally:
        if keep:
            print(f"{name}: kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lmsession", required=True)
    parser.add_argument("--keep", action="store_true", help="keep each case's work folder")
    parser.add_argument("--only", help="run only the case with this file name")
    parser.add_argument("cases")
    options = parser.parse_args()

    files = sorted(f for f in os.listdir(options.cases) if f.endswith(".lms"))
    if options.only:
        files = [f for f in files if f == options.only]
    counts = {"passed": 0, "failed": 0, "disabled": 0}
    for file in files:
        try:
            outcome, detail = run_case(os.path.abspath(options.lmsession), os.path.join(options.cases, file), options.keep)
        except ValueError as error:
            outcome, detail = "failed", str(error)
        counts[outcome] += 1
        if outcome == "failed":
            print(f"FAIL {detail}")
        elif outcome == "disabled":
            print(f"disabled {file}: {detail}")
        else:
            print(f"ok   {file}")
    print(f"{counts['passed']} passed, {counts['failed']} failed, {counts['disabled']} disabled")
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
