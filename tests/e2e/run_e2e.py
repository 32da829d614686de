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
import time

SECTIONS = ("args", "input", "output", "exit", "keys", "status", "disabled", "timeout",
            "sent", "count", "workfiles", "args2", "input2", "exit2", "stderr2", "workfiles2", "config", "log")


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


def lines_of(sections, name):
    return [line.strip() for line in sections.get(name, "").splitlines() if line.strip()]


def trace_messages(path):
    """The trace as (direction, name, argument words) per message."""
    messages = []
    if os.path.exists(path):
        with open(path, encoding="latin-1") as handle:
            for line in handle:
                words = line.split()
                if len(words) >= 3:
                    messages.append((words[0], words[2], words[3:]))
    return messages


def check_sent(sections, messages):
    """The runtime's messages in order; extra words must be arguments of the message."""
    if "sent" not in sections:
        return []
    expected = [line.split() for line in lines_of(sections, "sent")]
    sent = [(name, args) for direction, name, args in messages if direction == ">"]
    problems = []
    for i, words in enumerate(expected):
        if i >= len(sent):
            problems.append(f"sent message {i + 1}: expected {' '.join(words)}, the trace ends")
            break
        name, args = sent[i]
        if name != words[0] or any(word not in args for word in words[1:]):
            problems.append(f"sent message {i + 1}: expected {' '.join(words)}, got {name} {' '.join(args)}")
            break
    if not problems and len(sent) > len(expected):
        problems.append("sent messages after the expected ones: " + " ".join(n for n, _ in sent[len(expected):]))
    return problems


def check_counts(sections, messages):
    problems = []
    for line in lines_of(sections, "count"):
        name, count = line.split()
        found = sum(1 for _, n, _ in messages if n == name)
        if found != int(count):
            problems.append(f"{name} {found} times in the trace, expected {count}")
    return problems


def work_files(sections, name):
    """(file, 'kept' or 'deleted') lines of a section."""
    entries = []
    for line in lines_of(sections, name):
        file, state = line.split()
        if state not in ("kept", "deleted") or os.sep in file:
            raise ValueError(f"bad {name} line {line!r}")
        entries.append((file, state))
    return entries


def check_files(work, entries, when):
    problems = []
    for file, state in entries:
        if os.path.exists(os.path.join(work, file)) != (state == "kept"):
            problems.append(f"{file} not {state} {when}")
    return problems


def wait_for_prompt(trace, process, timeout):
    """Waits until the session's trace shows its first line input."""
    end = time.monotonic() + timeout
    while time.monotonic() < end and process.poll() is None:
        if any(name == "LINPUT_CALL" for _, name, _ in trace_messages(trace)):
            return True
        time.sleep(0.05)
    return False


def session_command(lmsession, work, sections, trace, status, arguments):
    command = [lmsession, "--dir", os.path.join(work, "runtime")]
    if "keys" in sections:
        keys = os.path.join(work, "keys.txt")
        with open(keys, "w", encoding="latin-1") as handle:
            handle.write(sections["keys"])
        command += ["--keys", keys]
    if status:
        command += ["--status", status]
    return command + ["--trace", trace, "--"] + arguments.split()


def run_second_session(lmsession, work, sections, first, timeout):
    """While the first session waits at its prompt, a second one runs in the
    same runtime folder; returns the problems found."""
    trace = os.path.join(work, "trace.txt")
    if not wait_for_prompt(trace, first, timeout):
        return ["the first session did not reach its prompt"]
    command = session_command(lmsession, work, {}, os.path.join(work, "trace2.txt"), None, sections.get("args2", ""))
    try:
        second = subprocess.run(command, input=sections.get("input2", "").encode("latin-1"),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=work, timeout=timeout)
    except subprocess.TimeoutExpired:
        return [f"the second session did not end within {timeout} seconds"]
    problems = []
    expected_exit = int(sections.get("exit2", "0").strip())
    if second.returncode != expected_exit:
        problems.append(f"second session: exit status {second.returncode}, expected {expected_exit}")
    stderr = second.stderr.decode("latin-1")
    for line in lines_of(sections, "stderr2"):
        if line not in stderr:
            problems.append(f"second session: standard error lacks {line!r}:\n{stderr}")
    problems += check_files(work, work_files(sections, "workfiles2"), "after the second session")
    return problems


def run_case(lmsession, path, keep):
    sections = parse_case(path)
    name = os.path.basename(path)
    if "disabled" in sections:
        return "disabled", sections["disabled"].strip()
    work = tempfile.mkdtemp(prefix="lm-e2e-")
    try:
        for file, _ in work_files(sections, "workfiles") + work_files(sections, "workfiles2"):
            with open(os.path.join(work, file), "w", encoding="latin-1") as handle:
                handle.write("work\n")
        if "config" in sections:
            # The start folder is searched for lmconfig.sys after the runtime's own.
            with open(os.path.join(work, "lmconfig.sys"), "w", encoding="latin-1") as handle:
                handle.write(sections["config"])
        status_file = os.path.join(work, "status.txt")
        trace_file = os.path.join(work, "trace.txt")
        command = session_command(lmsession, work, sections, trace_file, status_file, sections.get("args", ""))
        timeout = int(sections.get("timeout", "60").strip() or 60)
        problems = []
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   cwd=work)
        try:
            if "args2" in sections:
                problems += run_second_session(lmsession, work, sections, process, timeout)
            stdout, stderr = process.communicate(sections.get("input", "").encode("latin-1"), timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            return "failed", f"{name}: no end within {timeout} seconds"
        result = subprocess.CompletedProcess(command, process.returncode, stdout, stderr)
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
        messages = trace_messages(trace_file)
        problems += check_sent(sections, messages) + check_counts(sections, messages)
        problems += check_files(work, work_files(sections, "workfiles"), "at the end")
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
