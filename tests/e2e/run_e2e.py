#!/usr/bin/env python3
"""Runs every end-to-end case file (*.lms) through lmsession and the real
lmserver, and compares the console and the exit status with the case.

Usage: run_e2e.py --lmsession PATH [--keep] [--only NAME] CASES_DIR
       run_e2e.py --gui --lmserver PATH --client PATH [--keep] [--only NAME] CASES_DIR

In GUI mode the real lmserver loads the real graphical client library under
one Xvfb display for the whole run; the client's readiness events (test
builds) let the cases wait on state changes instead of sleeping.

The case format is described in tests/e2e/README.md. Exit status: 0 when
every enabled case passed, 1 otherwise.
"""
import argparse
import glob
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import print_checks

SECTIONS = ("args", "input", "output", "exit", "keys", "status", "disabled", "timeout",
            "sent", "count", "workfiles", "args2", "input2", "exit2", "stderr2", "workfiles2", "config", "log",
            "start2", "continue", "output2", "kill", "files",
            "gui", "events", "stderr-lacks", "seconds", "terminate", "final-screen", "proc", "not-differential",
            "file", "pdf", "cups", "jobs", "no-component-host", "other-release-client")
# Sections a case may give more than once (each one is checked).
REPEATABLE = ("log",)

# The test build's copy of the graphical client that reports another release.
OTHER_RELEASE_CLIENT = "lmclientdll-otherrelease-Linux64-Release-gui.so"
KILLED_EXIT = 128 + signal.SIGKILL  # lmsession's status when lmserver was killed


def parse_case(path):
    """Returns the sections of a case file as a dict of name -> text; a
    repeatable section maps to the list of its texts."""
    sections = {}
    current = None
    with open(path, encoding="latin-1") as handle:
        for number, line in enumerate(handle, 1):
            if line.startswith("=== "):
                words = line[4:].strip().split(None, 1)
                if not words or words[0] not in SECTIONS:
                    raise ValueError(f"{path}:{number}: unknown section line {line.strip()!r}")
                name = words[0]
                text = words[1] + "\n" if len(words) > 1 else ""
                if name == "file":
                    # "=== file NAME": one section per file.
                    if len(words) < 2:
                        raise ValueError(f"{path}:{number}: a file section needs a name")
                    name, text = "file " + words[1], ""
                if name in REPEATABLE:
                    sections.setdefault(name, []).append(text)
                elif name in sections:
                    raise ValueError(f"{path}:{number}: a second '=== {name}' section (only one is allowed)")
                else:
                    sections[name] = text
                current = name
                continue
            if current is None:
                continue  # the description before the first section
            if current in REPEATABLE:
                sections[current][-1] += line
            else:
                sections[current] += line
    if "exit" not in sections and "kill" not in sections:
        raise ValueError(f"{path}: a case needs an '=== exit N' line")
    if "start2" in sections and "kill" in sections:
        raise ValueError(f"{path}: '=== start2' and '=== kill' do not go together")
    if ("start2" in sections or "continue" in sections) and "args2" not in sections and "input2" not in sections:
        raise ValueError(f"{path}: '=== start2' and '=== continue' need a second session")
    return sections


def free_port():
    """A TCP port that nobody listens on now (the system's choice)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def fill_in_port(sections):
    """Every '@PORT@' of the case becomes one free TCP port."""
    if not any("@PORT@" in text for value in sections.values()
               for text in (value if isinstance(value, list) else [value])):
        return
    port = str(free_port())
    for name, value in sections.items():
        sections[name] = [text.replace("@PORT@", port) for text in value] if isinstance(value, list) \
            else value.replace("@PORT@", port)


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


def check_present_files(work, sections):
    """'=== files': PATH exists, PATH missing, PATH empty or PATH bytes N,
    relative to the work folder."""
    problems = []
    for line in lines_of(sections, "files"):
        words = line.split()
        if len(words) == 3 and words[1] == "bytes" and words[2].isdigit():
            path = os.path.join(work, words[0])
            size = os.path.getsize(path) if os.path.isfile(path) else None
            if size != int(words[2]):
                problems.append(f"{words[0]} holds {size} bytes, expected {words[2]}")
            continue
        words = line.rsplit(None, 1)
        if len(words) != 2 or words[1] not in ("exists", "missing", "empty") or os.path.isabs(words[0]) \
                or ".." in words[0].split("/"):
            raise ValueError(f"bad files line {line!r}")
        path = os.path.join(work, words[0])
        if words[1] == "missing" and os.path.exists(path):
            problems.append(f"{words[0]} exists, expected missing")
        elif words[1] == "exists" and not (os.path.isfile(path) and os.path.getsize(path) > 0):
            problems.append(f"{words[0]} is missing or empty, expected it with contents")
        elif words[1] == "empty" and not (os.path.isfile(path) and os.path.getsize(path) == 0):
            problems.append(f"{words[0]} is missing or not empty, expected empty")
    return problems


def check_logs(work, sections):
    """Every '=== log FILE' section: each expected line must be a whole line of FILE."""
    problems = []
    for text in sections.get("log", []):
        name, _, expected = text.partition("\n")
        name = name.strip()
        if not name:
            raise ValueError("a '=== log' line needs a file name")
        log_path = os.path.join(work, name)
        lines = open(log_path, encoding="latin-1").read().splitlines() if os.path.exists(log_path) else []
        missing = [line for line in expected.splitlines() if line and line not in lines]
        if missing:
            problems.append(f"log {name} lacks:\n" + "\n".join(missing) + "\n--- log\n" + "\n".join(lines))
    return problems


def compare_console(expected, stdout, what):
    console = stdout.decode("latin-1")
    if console.rstrip("\n") != expected.rstrip("\n"):
        return [f"{what} differs:\n--- expected\n" + expected + "--- got\n" + console]
    return []


def trace_condition(words):
    """'NAME [@LINE]' as (name, '@LINE' or None)."""
    if not words or len(words) > 2 or (len(words) == 2 and not words[1].startswith("@")):
        raise ValueError(f"bad trace condition {' '.join(words)!r} (NAME [@LINE])")
    return words[0], words[1] if len(words) == 2 else None


def wait_for_message(trace, process, condition, timeout):
    """Waits until the session's trace holds a message NAME (sent at @LINE when
    given); False when the session ends or the time runs out first."""
    name, line = condition
    end = time.monotonic() + timeout
    while time.monotonic() < end and process.poll() is None:
        for _, found, args in trace_messages(trace):
            if found == name and (line is None or (args and args[-1] == line)):
                return True
        time.sleep(0.05)
    return False


def runtimes_of(work):
    """Process ids of lmserver processes started from the case's runtime folder."""
    server = os.path.join(work, "runtime", "lmserver")
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as handle:
                    if handle.read().split(b"\0")[0].decode("latin-1") == server:
                        pids.append(int(entry))
            except OSError:
                pass
    return pids


def terminate_session(process, sections, trace, timeout):
    """Types the input without closing it; once the runtime has asked for
    every line, lmsession alone gets SIGTERM. Returns the problems found."""
    typed = len(sections.get("input", "").splitlines())
    process.stdin.write(sections.get("input", "").encode("latin-1"))
    process.stdin.flush()
    end = time.monotonic() + timeout
    while time.monotonic() < end and process.poll() is None:
        if sum(1 for _, name, _ in trace_messages(trace) if name == "LINPUT_CALL") >= typed:
            break
        time.sleep(0.05)
    time.sleep(float(sections["terminate"].strip() or 0))
    if process.poll() is not None:
        return ["the session ended before it was terminated"]
    process.send_signal(signal.SIGTERM)
    return []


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


def run_second_session(lmsession, work, sections, timeout):
    """A second session in the same runtime folder (shared qdserver.dat);
    returns the problems found."""
    command = session_command(lmsession, work, {}, os.path.join(work, "trace2.txt"), None, sections.get("args2", ""))
    try:
        second = subprocess.run(command, input=sections.get("input2", "").encode("latin-1"),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=work, timeout=timeout)
    except subprocess.TimeoutExpired:
        return [f"the second session did not end within {timeout} seconds"]
    with open(os.path.join(work, "console2.txt"), "wb") as handle:
        handle.write(second.stdout)
    problems = []
    expected_exit = int(sections.get("exit2", "0").strip())
    if second.returncode != expected_exit:
        problems.append(f"second session: exit status {second.returncode}, expected {expected_exit}")
    if "output2" in sections:
        problems += compare_console(sections["output2"], second.stdout, "second session: console")
    stderr = second.stderr.decode("latin-1")
    for line in lines_of(sections, "stderr2"):
        if line not in stderr:
            problems.append(f"second session: standard error lacks {line!r}:\n{stderr}")
    problems += check_files(work, work_files(sections, "workfiles2"), "after the second session")
    if problems and stderr:
        problems.append("--- second session's stderr\n" + stderr)
    return problems


def kill_setting(sections):
    """'=== kill POINT [N]' (the runtime kills itself at a named crash point)
    or '=== kill message NAME [@LINE]' (the runner kills it when its trace
    shows that message): ('point', 'POINT:N') or ('message', condition)."""
    words = sections["kill"].split()
    if not words:
        raise ValueError("'=== kill' needs a point or 'message NAME [@LINE]'")
    if words[0] == "message":
        return "message", trace_condition(words[1:])
    if len(words) > 2 or (len(words) == 2 and not words[1].isdigit()):
        raise ValueError(f"bad kill line {' '.join(words)!r} (POINT [N])")
    return "point", ":".join(words)


def run_first_session(lmsession, work, sections, timeout):
    """Runs the case's (first) session and, where the case has one, the second
    session at its moment; returns (result or None, problems)."""
    status_file = os.path.join(work, "status.txt")
    trace_file = os.path.join(work, "trace.txt")
    command = session_command(lmsession, work, sections, trace_file, status_file, sections.get("args", ""))
    environment = dict(os.environ)
    kill = kill_setting(sections) if "kill" in sections else None
    if kill and kill[0] == "point":
        environment["LM_TEST_CRASH_AT"] = kill[1]
    second = "args2" in sections or "input2" in sections
    problems = []
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               cwd=work, env=environment)
    typed = sections.get("input", "").encode("latin-1")
    try:
        if kill:
            # The session is typed to, then killed; the second one sees what is left.
            if kill[0] == "message":
                process.stdin.write(typed)
                process.stdin.flush()
                if not wait_for_message(trace_file, process, kill[1], timeout):
                    problems.append(f"the trace never showed {' '.join(filter(None, kill[1]))}")
                elif not (runtimes := runtimes_of(work)):
                    problems.append("no runtime to kill")
                else:
                    for runtime in runtimes:
                        os.kill(runtime, signal.SIGKILL)
                typed = b""
            stdout, stderr = process.communicate(typed, timeout=timeout)
            if process.returncode != KILLED_EXIT and not problems:
                problems.append(f"exit status {process.returncode}: the runtime was not killed at {sections['kill'].strip()}")
            if second:
                problems += run_second_session(lmsession, work, sections, timeout)
        elif "start2" in sections:
            # The typed lines run up to the moment; the rest follows the second session.
            process.stdin.write(typed)
            process.stdin.flush()
            condition = trace_condition(sections["start2"].split())
            if wait_for_message(trace_file, process, condition, timeout):
                problems += run_second_session(lmsession, work, sections, timeout)
            else:
                problems.append(f"the first session never reached {' '.join(filter(None, condition))}")
            stdout, stderr = process.communicate(sections.get("continue", "").encode("latin-1"), timeout=timeout)
        else:
            if second:
                # The second session runs while the first waits at its first line input.
                if wait_for_message(trace_file, process, ("LINPUT_CALL", None), timeout):
                    problems += run_second_session(lmsession, work, sections, timeout)
                else:
                    problems.append("the first session did not reach its prompt")
            if "terminate" in sections:
                problems += terminate_session(process, sections, trace_file, timeout)
                stdout, stderr = process.communicate(timeout=timeout)
                if runtimes_of(work):
                    problems.append("lmserver still runs after lmsession ended")
            else:
                stdout, stderr = process.communicate(typed, timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        return None, [f"no end within {timeout} seconds"]
    return subprocess.CompletedProcess(command, process.returncode, stdout, stderr), problems


def run_case(lmsession, path, keep):
    sections = parse_case(path)
    name = os.path.basename(path)
    if "disabled" in sections:
        return "disabled", sections["disabled"].strip()
    fill_in_port(sections)
    work = tempfile.mkdtemp(prefix="lm-e2e-")
    try:
        for file, _ in work_files(sections, "workfiles") + work_files(sections, "workfiles2"):
            with open(os.path.join(work, file), "w", encoding="latin-1") as handle:
                handle.write("work\n")
        if "config" in sections:
            # The start folder is searched for lmconfig.sys after the runtime's own.
            with open(os.path.join(work, "lmconfig.sys"), "w", encoding="latin-1") as handle:
                handle.write(sections["config"])
        timeout = int(sections.get("timeout", "60").strip() or 60)
        result, problems = run_first_session(lmsession, work, sections, timeout)
        if result is None:
            return "failed", f"{name}: " + "\n".join(problems)
        with open(os.path.join(work, "console.txt"), "wb") as handle:
            handle.write(result.stdout)
        if "exit" in sections:
            expected_exit = int(sections["exit"].strip())
            if result.returncode != expected_exit:
                problems.append(f"exit status {result.returncode}, expected {expected_exit}")
        if "output" in sections:
            problems += compare_console(sections["output"], result.stdout, "console")
        if "status" in sections:
            status_file = os.path.join(work, "status.txt")
            status = open(status_file, encoding="latin-1").read() if os.path.exists(status_file) else ""
            if status.rstrip("\n") != sections["status"].rstrip("\n"):
                problems.append("status line differs:\n--- expected\n" + sections["status"] +
                                "--- got\n" + status)
        messages = trace_messages(os.path.join(work, "trace.txt"))
        problems += check_sent(sections, messages) + check_counts(sections, messages)
        problems += check_files(work, work_files(sections, "workfiles"), "at the end")
        problems += check_present_files(work, sections)
        problems += check_logs(work, sections)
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
    parser.add_argument("--lmsession")
    parser.add_argument("--gui", action="store_true", help="run the cases with the graphical client under Xvfb")
    parser.add_argument("--lmserver", help="GUI mode: the runtime")
    parser.add_argument("--client", help="GUI mode: the graphical client library")
    parser.add_argument("--differential", action="store_true",
                        help="GUI mode: each case without input statements, run as a PROC file, must leave the same "
                             "final screen with the real client as under lmsession")
    parser.add_argument("--typed", action="store_true",
                        help="GUI mode: each case's typed lines typed into the real client with xdotool must give "
                             "lmsession's final screen and exit status")
    parser.add_argument("--keep", action="store_true", help="keep each case's work folder")
    parser.add_argument("--only", help="run only the case with this file name")
    parser.add_argument("cases")
    options = parser.parse_args()
    if options.gui and not (options.lmserver and options.client):
        parser.error("--gui needs --lmserver and --client")
    if not options.gui and not options.lmsession:
        parser.error("--lmsession is required")
    if (options.differential or options.typed) and not (options.gui and options.lmsession):
        parser.error("--differential needs --gui and --lmsession")

    files = sorted(f for f in os.listdir(options.cases) if f.endswith(".lms"))
    if options.only:
        files = [f for f in files if f == options.only]
    display = start_display() if options.gui else None
    counts = {"passed": 0, "failed": 0, "disabled": 0}
    try:
        for file in files:
            outcome, detail = run_one(options, display, file)
            counts[outcome] += 1
            if outcome == "failed":
                print(f"FAIL {detail}")
            elif outcome == "disabled":
                print(f"disabled {file}: {detail}")
            else:
                print(f"ok   {file}")
    finally:
        if display:
            display.stop()
    print(f"{counts['passed']} passed, {counts['failed']} failed, {counts['disabled']} disabled")
    return 1 if counts["failed"] else 0


def run_one(options, display, file):
    path = os.path.join(options.cases, file)
    try:
        if options.typed:
            return run_typed_case(options, display, path)
        if options.differential:
            return run_differential_case(options, display, path)
        if display:
            return run_gui_case(os.path.abspath(options.lmserver), os.path.abspath(options.client), display,
                                path, options.keep)
        return run_case(os.path.abspath(options.lmsession), path, options.keep)
    except (ValueError, RuntimeError) as error:
        return "failed", f"{file}: {error}"


# ---- GUI mode ------------------------------------------------------------------


class Display:
    """One Xvfb for the whole run, on a display number unlikely to be taken."""

    def __init__(self):
        self.process = None
        for _ in range(20):
            number = random.randint(100, 899)
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            process = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            end = time.monotonic() + 10
            while time.monotonic() < end and process.poll() is None:
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    self.process, self.name = process, f":{number}"
                    return
                time.sleep(0.05)
            process.kill()
            process.wait()
        raise RuntimeError("no Xvfb display could be started")

    def environment(self):
        env = dict(os.environ)
        env.update(DISPLAY=self.name, GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        return env

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def start_display():
    return Display()


class Events:
    """The client's readiness events, read from a FIFO on a thread."""

    def __init__(self, path):
        os.mkfifo(path)
        # Open the reading end first, so that the client's open finds a reader.
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.lines = []
        self.condition = threading.Condition()
        self.done = False
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        buffer = b""
        while not self.done:
            try:
                chunk = os.read(self.fd, 4096)
            except BlockingIOError:
                time.sleep(0.01)
                continue
            if not chunk:
                time.sleep(0.01)  # no writer at the moment
                continue
            buffer += chunk
            *complete, buffer = buffer.split(b"\n")
            with self.condition:
                self.lines += [line.decode("latin-1") for line in complete]
                self.condition.notify_all()

    def wait_for(self, prefix, timeout, since=0):
        """An event line beginning with prefix, among those from index since on."""
        end = time.monotonic() + timeout
        with self.condition:
            while True:
                if any(line.startswith(prefix) for line in self.lines[since:]):
                    return True
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self.condition.wait(left)

    def count(self, prefix):
        with self.condition:
            return sum(1 for line in self.lines if line.startswith(prefix))

    def waiting_for_input(self):
        """Whether the client waits for a key or a line now."""
        with self.condition:
            return (sum(1 for line in self.lines if line.startswith("input wait")) >
                    sum(1 for line in self.lines if line.startswith("input end")))

    def wait_until(self, predicate, timeout):
        end = time.monotonic() + timeout
        with self.condition:
            while not predicate():
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self.condition.wait(left)
            return True

    def close(self):
        self.done = True
        self.thread.join(timeout=2)
        os.close(self.fd)


def send_request(work, line):
    """One request line to the client through its request FIFO; False when it reads none."""
    try:
        requests = os.open(os.path.join(work, "requests"), os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return False
    os.write(requests, f"{line}\n".encode())
    os.close(requests)
    return True


def hang_up_at_next_wait(events, work, process, timeout):
    """As a scripted session ends when its input runs out: once the client
    waits for a key or a line, the user leaves (the client's waits end as at
    shutdown). Returns when the process ended or the hang-up was taken."""
    end = time.monotonic() + timeout
    while process.poll() is None and time.monotonic() < end:
        if events.wait_until(lambda: events.waiting_for_input() or process.poll() is not None, 0.2):
            if process.poll() is None and send_request(work, "hangup"):
                events.wait_for("hangup taken", 5)
            return


def type_line(display, pid, text):
    """Types one line and Enter into the client's terminal frame with xdotool."""
    window = terminal_window(display, pid)
    if window is None:
        return "no visible client window to type into"
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=display.environment(), check=False)
    if text:
        subprocess.run(["xdotool", "type", "--delay", "2", "--", text], env=display.environment(), check=False)
    subprocess.run(["xdotool", "key", "Return"], env=display.environment(), check=False)
    return None


def client_window(display, pid=None, name=None):
    """The newest visible window of the client (no window manager: a dialog
    is a window of its own): by the runtime's process, else by its name."""
    query = ["--pid", str(pid)] if pid else ["--name", name or "Lumora"]
    if name and pid:
        query += ["--name", name]
    found = subprocess.run(["xdotool", "search", "--onlyvisible"] + query, env=display.environment(),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    windows = found.stdout.split()
    return windows[-1].decode() if windows else None


def window_origin(display, window):
    """The screen position of a window (xdotool getwindowgeometry)."""
    found = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=display.environment(),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    values = dict(line.split("=", 1) for line in found.stdout.split() if "=" in line)
    return int(values.get("X", 0)), int(values.get("Y", 0))


def screen_pixels(display, x, y, width, height):
    """The colours (RRGGBB) of a screen rectangle, row by row."""
    shot = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                          env=display.environment(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    data = shot.stdout
    return [f"{data[i]:02X}{data[i + 1]:02X}{data[i + 2]:02X}" for i in range(0, len(data) - 2, 3)]


def dump_rows(path, extra=None):
    """The text rows and attribute runs of a screen dump (extra receives the
    screen and cell sizes and the status line)."""
    rows, attributes = {}, {}
    with open(path, encoding="latin-1") as handle:
        for line in handle.read().split("\n"):
            if extra is not None and line.startswith(("screen ", "pixels ")):
                extra[line.split()[0]] = [int(word) for word in line.split()[1:]]
            elif extra is not None and line.startswith("status: "):
                extra["status"] = line[8:]
            elif line.startswith("text "):
                number, _, text = line[5:].partition(": ")
                rows[int(number)] = text
            elif line.startswith("attr "):
                number, _, runs = line[5:].partition(":")
                cells = {}
                for run in runs.split():
                    span, _, value = run.partition("=")
                    first, _, last = span.partition("-")
                    for column in range(int(first), int(last) + 1):
                        cells[column] = value
                attributes[int(number)] = cells
    return rows, attributes


def terminal_window(display, pid):
    """The terminal frame of the client (its first visible window)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=display.environment(),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    windows = found.stdout.split()
    return windows[0].decode() if windows else None


def dump_screen(events, work, name):
    """The client's character screen into NAME in the work folder; a problem text or None."""
    target = os.path.join(work, name)
    try:
        requests = os.open(os.path.join(work, "requests"), os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return "the client does not read its requests"
    since = len(events.lines)
    os.write(requests, f"dump {target}\n".encode())
    os.close(requests)
    return None if events.wait_for(f"dump written {target}", 15, since) else f"no dump of {name!r} within 15 s"


_pixel_dumps = 0


def cell_pixels(work, events):
    """The cell size of the client's character screen ("pixels W H" of a
    dump), or None when the client serves no dump."""
    global _pixel_dumps
    _pixel_dumps += 1
    target = os.path.join(work, f"cell-size-{_pixel_dumps}.txt")
    try:
        requests = os.open(os.path.join(work, "requests"), os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return None
    os.write(requests, f"dump {target}\n".encode())
    os.close(requests)
    if not events.wait_for(f"dump written {target}", 15):
        return None
    with open(target, encoding="latin-1") as handle:
        return next((line.strip() for line in handle if line.startswith("pixels ")), None)


def run_gui_step(step, display, events, work, pid=None):
    """One line of a '=== gui' section; returns a problem text or None."""
    words = step.split(None, 1)
    verb, rest = words[0], words[1] if len(words) > 1 else ""
    if verb == "wait":
        # "wait [Ns] EVENT": an event line beginning with EVENT (15 s by default).
        timeout = 15
        first = rest.split(None, 1)
        if len(first) == 2 and first[0].endswith("s") and first[0][:-1].isdigit():
            timeout, rest = int(first[0][:-1]), first[1]
        if events.wait_for(rest, timeout):
            return None
        last = [line for line in events.lines if not line.startswith("dump written")][-8:]
        return f"no event {rest!r} within {timeout} s; the last events:\n" + "\n".join(last)
    if verb == "no-event":
        # "no-event EVENT": no event line so far begins with EVENT.
        if events.count(rest) == 0:
            return None
        return f"an event {rest!r} came"
    if verb == "key":
        # "key [@TITLE] KEYS": to the client's newest window, or to its window titled TITLE.
        title = None
        if rest.startswith("@"):
            title, _, rest = rest[1:].partition(" ")
        window = None
        end = time.monotonic() + 5
        while window is None and time.monotonic() < end:
            window = client_window(display, pid, title)
            if window is None:
                time.sleep(0.05)
        if window is None:
            return "no visible client window for keys"
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key"] + rest.split(),
                       env=display.environment(), check=False)
        return None
    if verb == "keywait":
        # "keywait KEYS": once the client waits for a key or a line, the keys
        # (xdotool names) go to the terminal frame; then the wait must end.
        if not events.wait_until(events.waiting_for_input, 15):
            return "the client never waited for input"
        ended = events.count("input end")
        window = terminal_window(display, pid)
        if window is None:
            return "no visible client window for keys"
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key"] + rest.split(),
                       env=display.environment(), check=False)
        if not events.wait_until(lambda: events.count("input end") > ended, 15):
            return f"the input wait did not end after {rest!r}"
        return None
    if verb == "typeahead":
        # "typeahead N": N characters (a-z over and over) typed with xdotool at once.
        text = "".join(chr(ord("a") + i % 26) for i in range(int(rest)))
        window = terminal_window(display, pid)
        if window is None:
            return "no visible client window for keys"
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=display.environment(), check=False)
        subprocess.run(["xdotool", "type", "--delay", "1", text], env=display.environment(), check=False)
        return None
    if verb == "dump":
        # "dump NAME": the client's character screen into NAME in the work folder.
        return dump_screen(events, work, rest)
    if verb == "wait-row":
        # "wait-row NAME R C TEXT": dumps into NAME until row R holds TEXT from
        # column C (15 s): the program has printed it.
        name, row, column, text = (rest.split(None, 3) + [""])[:4]
        end = time.monotonic() + 15
        while True:
            problem = dump_screen(events, work, name)
            if problem:
                return problem
            rows, _ = dump_rows(os.path.join(work, name))
            got = rows.get(int(row), "")[int(column):int(column) + len(text)]
            if got == text:
                return None
            if time.monotonic() > end:
                return f"row {row} column {column} of {name} holds {got!r}, expected {text!r} within 15 s"
            time.sleep(0.1)
    if verb == "printscreen":
        # "printscreen": print-screen as the print-screen key starts it.
        try:
            requests = os.open(os.path.join(work, "requests"), os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            return "the client does not read its requests"
        os.write(requests, b"printscreen\n")
        os.close(requests)
        return None
    if verb == "click":
        # "click X Y": a left click at the screen position (no window manager: windows start at 0,0).
        subprocess.run(["xdotool", "mousemove", "--sync"] + rest.split() + ["click", "1"],
                       env=display.environment(), check=False)
        return None
    if verb == "touch":
        # "touch NAME": makes the file NAME in the work folder (a program waits for it).
        open(os.path.join(work, rest), "w").close()
        return None
    if verb == "row":
        # "row NAME R C TEXT": the dump NAME holds TEXT at row R from column C.
        name, row, column, text = (rest.split(None, 3) + [""])[:4]
        rows, _ = dump_rows(os.path.join(work, name))
        got = rows.get(int(row), "")[int(column):int(column) + len(text)]
        return None if got == text else f"row {row} column {column} of {name} holds {got!r}, expected {text!r}"
    if verb == "no-control":
        # "no-control NAME TYPE R C": the dump NAME lists no control of TYPE at cell R,C.
        name, kind, row, column = rest.split()[:4]
        for line in open(os.path.join(work, name), encoding="latin-1"):
            if line.startswith(f"control {kind} ") and re.search(rf" cell {row} {column} ", line):
                return f"{name} still lists a {kind} control at {row},{column}"
        return None
    if verb in ("control", "focus", "click-control", "checked", "click-control-at", "dblclick-control-at", "enabled",
                "control-holds", "control-lacks", "shift-click-control-at", "drag-control-at", "in-view",
                "out-of-view"):
        # "control NAME TYPE R C [TEXT]": the dump NAME lists a control of TYPE
        # (label, text, checkbox, ...) at cell R,C (0-based, on the screen)
        # showing TEXT; "focus NAME TYPE R C": that control has the focus;
        # "click-control NAME TYPE R C": a left click at its centre;
        # "checked NAME TYPE R C [checked|unchecked]": its state;
        # "click-control-at NAME TYPE R C DX DY": a left click DX, DY pixels
        # right of and below its top left corner (a grid's heading);
        # "dblclick-control-at NAME TYPE R C DX DY": a double click there;
        # "enabled NAME TYPE R C enabled|disabled": the look it shows;
        # "control-holds NAME TYPE R C RRGGBB": some pixel of it on the
        # display has the colour (a control in a frame of its own as well);
        # "control-lacks NAME TYPE R C RRGGBB": none of its pixels has it;
        # "shift-click-control-at NAME TYPE R C DX DY": a click there with
        # Shift held; "drag-control-at NAME TYPE R C DX DY DX2 DY2": the left
        # button pressed at DX, DY and released at DX2, DY2, moving between;
        # "in-view NAME TYPE R C": its pixel rectangle lies inside the
        # terminal frame's client area; "out-of-view NAME TYPE R C": not.
        words = rest.split(None, 4)
        name, kind, row, column = words[:4]
        text = words[4] if len(words) > 4 else None
        found = None
        for line in open(os.path.join(work, name), encoding="latin-1"):
            m = re.match(r"control (\S+) window (-?\d+) cell (\d+) (\d+) (\d+) (\d+) pixel (-?\d+) (-?\d+) (\d+) (\d+)"
                         r" focus (\d) value \[(.*)\]( checked| unchecked)?( disabled)?( screen (-?\d+) (-?\d+))?$",
                         line.rstrip("\n"))
            if m and m.group(1) == kind and m.group(3) == row and m.group(4) == column:
                found = m
        if found is None:
            return f"{name} lists no {kind} control at {row},{column}"
        if verb == "control":
            if text is None or found.group(12) == text:
                return None
            return f"the {kind} control at {row},{column} of {name} shows {found.group(12)!r}, expected {text!r}"
        if verb == "focus":
            return None if found.group(11) == "1" else f"the {kind} control at {row},{column} of {name} has no focus"
        if verb == "checked":
            state = (found.group(13) or "").strip()
            return None if state == (text or "checked") else f"the {kind} control at {row},{column} of {name} is {state}"
        if verb == "enabled":
            state = "disabled" if found.group(14) else "enabled"
            return None if state == text else f"the {kind} control at {row},{column} of {name} is {state}"
        if verb in ("in-view", "out-of-view"):
            window = terminal_window(display, pid)
            if window is None:
                return "no terminal window"
            found_geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                            env=display.environment(), stdout=subprocess.PIPE, text=True).stdout
            geometry = dict(line.split("=", 1) for line in found_geometry.split() if "=" in line)
            x, y, w, h = (int(found.group(k)) for k in (7, 8, 9, 10))
            inside = x >= 0 and y >= 0 and x + w <= int(geometry["WIDTH"]) and y + h <= int(geometry["HEIGHT"])
            if inside == (verb == "in-view"):
                return None
            where = "inside" if inside else "outside"
            return f"the {kind} control at {row},{column} of {name} lies at {x},{y} {w}x{h}, {where} the frame"
        if found.group(15):
            # The control's own place on the display: its pixels count from there.
            left = int(found.group(16)) - int(found.group(7))
            top = int(found.group(17)) - int(found.group(8))
        else:
            window = terminal_window(display, pid)
            if window is None:
                return "no terminal window to click in"
            left, top = window_origin(display, window)
        if verb in ("control-holds", "control-lacks"):
            # The control may still be painting what the dump lists: the
            # pixels are read again for a few seconds.
            x, y = left + int(found.group(7)), top + int(found.group(8))
            deadline = time.monotonic() + 5
            while True:
                colours = screen_pixels(display, x, y, int(found.group(9)), int(found.group(10)))
                if ((text or "").upper() in colours) == (verb == "control-holds"):
                    return None
                if time.monotonic() > deadline:
                    return f"{verb} {rest}: found {sorted(set(colours))[:8]}"
                time.sleep(0.1)
        x = left + int(found.group(7)) + int(found.group(9)) // 2
        y = top + int(found.group(8)) + int(found.group(10)) // 2
        if verb in ("click-control-at", "dblclick-control-at"):
            dx, dy = (text or "").split()
            x, y = left + int(found.group(7)) + int(dx), top + int(found.group(8)) + int(dy)
        if verb == "drag-control-at":
            dx, dy, dx2, dy2 = (int(v) for v in (text or "").split())
            x, y = left + int(found.group(7)), top + int(found.group(8))
            # A pause after each step: the toolkit sees the press, then each move.
            steps = ["mousemove", "--sync", str(x + dx), str(y + dy), "sleep", "0.1", "mousedown", "1", "sleep", "0.1"]
            for k in range(1, 5):
                steps += ["mousemove", "--sync", str(x + dx + (dx2 - dx) * k // 4), str(y + dy + (dy2 - dy) * k // 4),
                          "sleep", "0.05"]
            subprocess.run(["xdotool"] + steps + ["mouseup", "1"], env=display.environment(), check=False)
            return None
        if verb == "shift-click-control-at":
            dx, dy = (text or "").split()
            x, y = left + int(found.group(7)) + int(dx), top + int(found.group(8)) + int(dy)
            subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "keydown", "shift", "click", "1",
                            "keyup", "shift"], env=display.environment(), check=False)
            return None
        clicks = ["--repeat", "2"] if verb == "dblclick-control-at" else []
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", *clicks, "1"],
                       env=display.environment(), check=False)
        return None
    if verb == "blank":
        # "blank NAME R C N": N cells of the dump NAME from row R, column C are blanks.
        name, row, column, count = rest.split()
        rows, _ = dump_rows(os.path.join(work, name))
        got = rows.get(int(row), "")[int(column):int(column) + int(count)]
        return None if got == " " * int(count) else f"row {row} column {column} of {name} holds {got!r}, not blanks"
    if verb == "attr":
        # "attr NAME R C HEX": the attribute word of a cell of the dump NAME.
        name, row, column, value = rest.split()
        _, attributes = dump_rows(os.path.join(work, name))
        got = attributes.get(int(row), {}).get(int(column))
        return None if got == value.upper() else f"cell {row},{column} of {name} has {got}, expected {value}"
    if verb == "status":
        # "status NAME C TEXT": the dump NAME's status line holds TEXT from column C.
        name, column, text = (rest.split(None, 2) + [""])[:3]
        extra = {}
        dump_rows(os.path.join(work, name), extra)
        got = extra.get("status", "")[int(column):int(column) + len(text)]
        return None if got == text else f"status line of {name} holds {got!r} at {column}, expected {text!r}"
    if verb in ("click-cell", "dblclick-cell"):
        # "click-cell NAME R C": a left click at the centre of cell R,C of the
        # character screen (cell size from the dump NAME); "dblclick-cell": a
        # double click there.
        name, row, column = rest.split()
        extra = {}
        dump_rows(os.path.join(work, name), extra)
        width, height = extra.get("pixels", [0, 0])
        window = terminal_window(display, pid)
        if window is None or not width:
            return f"{verb}: no terminal window or cell size"
        left, top = window_origin(display, window)
        x, y = left + int(column) * width + width // 2, top + int(row) * height + height // 2
        clicks = ["--repeat", "2"] if verb == "dblclick-cell" else []
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", *clicks, "1"],
                       env=display.environment(), check=False)
        return None
    if verb in ("cell-pixel", "cell-holds", "visible"):
        # "cell-pixel NAME R C DX DY RRGGBB": the pixel DX,DY of cell R,C (cell
        # size from the dump NAME); "cell-holds NAME R C RRGGBB": some pixel of
        # the cell; "visible NAME": the whole grid lies inside the frame.
        words = rest.split()
        extra = {}
        dump_rows(os.path.join(work, words[0]), extra)
        width, height = extra.get("pixels", [0, 0])
        rows, columns = extra.get("screen", [0, 0])
        window = terminal_window(display, pid)
        if window is None or not width:
            return f"{verb}: no terminal window or cell size"
        left, top = window_origin(display, window)
        if verb == "visible":
            found = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=display.environment(),
                                   stdout=subprocess.PIPE, text=True).stdout
            geometry = dict(line.split("=", 1) for line in found.split() if "=" in line)
            frame_width, frame_height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
            if columns * width <= frame_width and rows * height <= frame_height:
                return None
            return f"{rows}x{columns} cells of {width}x{height} do not fit the frame {frame_width}x{frame_height}"
        row, column = int(words[1]), int(words[2])
        if verb == "cell-pixel":
            x, y, size = column * width + int(words[3]), row * height + int(words[4]), (1, 1)
        else:
            x, y, size = column * width, row * height, (width, height)
        # The paint may follow the keys a little later: looked at again for a while.
        end = time.monotonic() + 3
        while True:
            colours = screen_pixels(display, left + x, top + y, *size)
            if words[-1].upper() in colours:
                return None
            if time.monotonic() >= end:
                return f"{verb} {rest}: found {sorted(set(colours))[:8]}"
            time.sleep(0.1)
    if verb == "resize":
        # "resize W H": the terminal frame's new size.
        window = terminal_window(display, pid)
        if window is None:
            return "no terminal window to resize"
        width, height = rest.split()
        before = cell_pixels(work, events)
        subprocess.run(["xdotool", "windowsize", "--sync", window, width, height], env=display.environment(), check=False)
        # The client refits its font when the toolkit has delivered the new
        # size, which may be after xdotool returns: the next steps (a key that
        # lets the program read the cell size) wait until the cell changed.
        end = time.monotonic() + 10
        while before is not None and time.monotonic() < end and cell_pixels(work, events) == before:
            time.sleep(0.05)
        return None
    if verb in ("pixel", "pixels-hold", "frame-pixels-hold"):
        # "pixel X Y RRGGBB": a pixel of the terminal frame (from its origin);
        # "pixels-hold X Y W H RRGGBB": some pixel of the rectangle has the colour;
        # "frame-pixels-hold TITLE X Y W H RRGGBB": the same in the client's
        # window titled TITLE (a window's frame of its own).
        words = rest.split()
        if verb == "frame-pixels-hold":
            title, words = words[0], words[1:]
            window = client_window(display, None, title)
        else:
            window = terminal_window(display, pid)
        if window is None:
            return "no terminal window for pixels"
        left, top = window_origin(display, window)
        x, y = int(words[0]), int(words[1])
        width, height = (int(words[2]), int(words[3])) if verb != "pixel" else (1, 1)
        colours = screen_pixels(display, left + x, top + y, width, height)
        wanted = words[-1].upper()
        if wanted in colours:
            return None
        return f"{verb} {rest}: found {sorted(set(colours))[:8]}"
    if verb == "screenshot":
        os.makedirs(os.path.join(work, "screenshots"), exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(work, "screenshots", rest + ".png")],
                       env=display.environment(), check=False)
        return None
    raise ValueError(f"unknown gui step {step!r}")


def final_screen_lines(path):
    """The rows of a final dump as the console shows them: trailing blanks and
    trailing empty rows removed."""
    if not os.path.exists(path):
        return None
    rows, _ = dump_rows(path)
    lines = [rows[r].rstrip(" \0") for r in sorted(rows)]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def check_final_screen(work, expected):
    lines = final_screen_lines(os.path.join(work, "final-screen.txt"))
    if lines is None:
        return ["no final screen was written"]
    wanted = expected.rstrip("\n").split("\n") if expected.strip() else []
    while wanted and not wanted[-1].rstrip():
        wanted.pop()
    if [w.rstrip() for w in wanted] != lines:
        return ["final screen differs:\n--- expected\n" + "\n".join(wanted) + "\n--- got\n" + "\n".join(lines)]
    return []


# Sections of cases that need more than typed lines to run alike in both clients.
NOT_DIFFERENTIAL = ("keys", "args", "args2", "terminate", "workfiles2", "disabled", "not-differential")


def printable_screen(lines):
    """The rows as print-screen shows them: characters it does not print become blanks."""
    keep = set(range(32, 127)) | {179, 180, 191, 192, 193, 194, 195, 197, 217, 218}
    shown = ["".join(c if ord(c) in keep else " " for c in line).rstrip() for line in lines]
    while shown and not shown[-1]:
        shown.pop()
    return shown


def run_differential_case(options, display, path):
    """A case's typed lines as a PROC file: the final screen of the real client
    must equal the final screen under lmsession."""
    sections = parse_case(path)
    name = os.path.basename(path)
    program = sections.get("input", "")
    if any(section in sections for section in NOT_DIFFERENTIAL) or not program.strip():
        return "disabled", "not a differential case"
    if re.search(r"\bL?INPUT\b", program, re.IGNORECASE):
        return "disabled", "reads input"
    work = tempfile.mkdtemp(prefix="lm-e2e-diff-")
    try:
        results = {}
        for side in ("lmsession", "gui"):
            folder = os.path.join(work, side)
            runtime = os.path.join(folder, "runtime")
            os.makedirs(runtime)
            with open(os.path.join(folder, "case.prc"), "w", encoding="latin-1") as handle:
                handle.write(program)
            for file, _ in work_files(sections, "workfiles"):
                with open(os.path.join(folder, file), "w", encoding="latin-1") as handle:
                    handle.write("work\n")
            # Character mode, as the scripted client asks for, after the case's own configuration.
            config = sections.get("config", "") + ("GUI OFF\n" if side == "gui" else "")
            if config:
                with open(os.path.join(folder, "lmconfig.sys"), "w", encoding="latin-1") as handle:
                    handle.write(config)
            if side == "lmsession":
                command = [os.path.abspath(options.lmsession), "--dir", runtime, "--", "PROC", "case.prc"]
                env = None
            else:
                shutil.copy2(os.path.abspath(options.lmserver), os.path.join(runtime, "lmserver"))
                client = os.path.abspath(options.client)
                os.symlink(client, os.path.join(runtime, os.path.basename(client)))
                command = [os.path.join(runtime, "lmserver"), "PROC", "case.prc"]
                env = display.environment()
                env.update(LMCLIENT_FINAL_DUMP=os.path.join(folder, "final-screen.txt"),
                           XDG_CONFIG_HOME=os.path.join(folder, "config"))
            events = None
            if env is not None:
                # The run ends as lmsession's does: at the first wait for input
                # after the PROC file, the user has gone.
                events = Events(os.path.join(folder, "events"))
                os.mkfifo(os.path.join(folder, "requests"))
                env.update(LMCLIENT_EVENTS=os.path.join(folder, "events"),
                           LMCLIENT_REQUESTS=os.path.join(folder, "requests"))
            try:
                process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, cwd=folder, env=env)
                if events:
                    hang_up_at_next_wait(events, folder, process, 60)
                try:
                    stdout, stderr = process.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.communicate()
                    return "failed", f"{name}: {side} did not end within 60 seconds"
            finally:
                if events:
                    events.close()
            done = subprocess.CompletedProcess(command, process.returncode, stdout, stderr)
            if side == "lmsession":
                results[side] = done.stdout.decode("latin-1").split("\n")
            else:
                lines = final_screen_lines(os.path.join(folder, "final-screen.txt"))
                if lines is None:
                    return "failed", f"{name}: the client wrote no final screen\n" + done.stderr.decode("latin-1")
                results[side] = lines
        gui = printable_screen(results["gui"])
        console = printable_screen(results["lmsession"])
        tail = console[-len(gui):] if gui else []
        if gui != tail:
            return "failed", (f"{name}: final screens differ\n--- lmsession\n" + "\n".join(console[-24:]) +
                              "\n--- real client\n" + "\n".join(gui))
        return "passed", ""
    finally:
        if options.keep:
            print(f"{name}: kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def run_typed_case(options, display, path):
    """A case's typed lines typed for real into the real client with xdotool,
    one line at each line input (waiting on the client's readiness events):
    the final screen must equal the end of lmsession's console, and the exit
    status must be lmsession's."""
    sections = parse_case(path)
    name = os.path.basename(path)
    if any(section in sections for section in NOT_DIFFERENTIAL + ("kill", "input2", "start2")):
        return "disabled", "not a typed case"
    if "input" not in sections:
        return "disabled", "no typed lines"
    lines = sections["input"].split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if any(any(ord(c) > 126 for c in line) for line in lines):
        return "disabled", "typed bytes above 126 (not on the test keyboard)"
    if re.search(r"\bR?INPUT\s+FIELDS\b", sections["input"], re.IGNORECASE):
        return "disabled", "input in fields (served with the FIELDS requests)"
    fill_in_port(sections)
    timeout = int(sections.get("timeout", "60").strip() or 60)
    work = tempfile.mkdtemp(prefix="lm-e2e-typed-")
    events = None
    try:
        results = {}
        for side in ("lmsession", "gui"):
            folder = os.path.join(work, side)
            runtime = os.path.join(folder, "runtime")
            os.makedirs(runtime)
            for file, _ in work_files(sections, "workfiles"):
                with open(os.path.join(folder, file), "w", encoding="latin-1") as handle:
                    handle.write("work\n")
            # The scripted client types over what a field shows: the real one
            # does the same with insert mode off (in both sessions, so that
            # the configuration they show is the same).
            config = sections.get("config", "") + "INSERT OFF\n" + ("GUI OFF\n" if side == "gui" else "")
            with open(os.path.join(folder, "lmconfig.sys"), "w", encoding="latin-1") as handle:
                handle.write(config)
            if side == "lmsession":
                command = [os.path.abspath(options.lmsession), "--dir", runtime]
                try:
                    done = subprocess.run(command, input=sections["input"].encode("latin-1"), stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, cwd=folder, timeout=timeout)
                except subprocess.TimeoutExpired:
                    return "failed", f"{name}: lmsession did not end within {timeout} seconds"
                results[side] = (done.returncode, done.stdout.decode("latin-1").split("\n"))
                continue
            shutil.copy2(os.path.abspath(options.lmserver), os.path.join(runtime, "lmserver"))
            client = os.path.abspath(options.client)
            os.symlink(client, os.path.join(runtime, os.path.basename(client)))
            events = Events(os.path.join(folder, "events"))
            os.mkfifo(os.path.join(folder, "requests"))
            env = display.environment()
            env.update(LMCLIENT_EVENTS=os.path.join(folder, "events"), LMCLIENT_REQUESTS=os.path.join(folder, "requests"),
                       LMCLIENT_FINAL_DUMP=os.path.join(folder, "final-screen.txt"),
                       XDG_CONFIG_HOME=os.path.join(folder, "config"))
            process = subprocess.Popen([os.path.join(runtime, "lmserver")], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=folder, env=env)
            problem = None
            end = time.monotonic() + timeout
            for line in lines:
                ended = events.count("input end")
                if not events.wait_until(lambda: events.waiting_for_input() or process.poll() is not None,
                                         max(end - time.monotonic(), 0)):
                    problem = "the client never waited for the next line"
                    break
                if process.poll() is not None:
                    break  # the session ended before its input did, as it may under lmsession
                last_wait = [l for l in events.lines if l.startswith("input wait")][-1]
                if not last_wait.startswith("input wait line"):
                    break  # a key wait: the scripted client has no keys either
                problem = type_line(display, process.pid, line)
                if problem:
                    break
                if not events.wait_until(lambda: events.count("input end") > ended or process.poll() is not None,
                                         max(end - time.monotonic(), 0)):
                    problem = f"the line {line!r} was never taken"
                    break
            if problem:
                process.kill()
                process.communicate()
                return "failed", f"{name}: {problem}"
            hang_up_at_next_wait(events, folder, process, max(end - time.monotonic(), 1))
            try:
                stdout, stderr = process.communicate(timeout=max(end - time.monotonic(), 1))
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                return "failed", f"{name}: no end within {timeout} seconds"
            screen = final_screen_lines(os.path.join(folder, "final-screen.txt"))
            if screen is None:
                return "failed", f"{name}: the client wrote no final screen\n" + stderr.decode("latin-1")
            results[side] = (process.returncode, screen)
        gui = printable_screen(results["gui"][1])
        console = printable_screen(results["lmsession"][1])
        tail = console[-len(gui):] if gui else []
        problems = []
        if gui != tail:
            problems.append("final screens differ\n--- lmsession\n" + "\n".join(console[-24:]) +
                            "\n--- real client\n" + "\n".join(gui))
        if results["gui"][0] != results["lmsession"][0]:
            problems.append(f"exit status {results['gui'][0]}, lmsession {results['lmsession'][0]}")
        if problems:
            return "failed", f"{name}: " + "\n".join(problems)
        return "passed", ""
    finally:
        if events:
            events.close()
        if options.keep:
            print(f"{name}: kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def check_stored_client(work, client, sent):
    """The update stored the library beside the runtime, byte for byte, in
    the application data folder."""
    stored = os.path.join(work, "data", "KRN", os.path.basename(client))
    try:
        with open(stored, "rb") as a, open(sent, "rb") as b:
            return [] if a.read() == b.read() else [f"{stored} differs from {sent}"]
    except OSError as error:
        return [f"the stored client library: {error}"]


def run_gui_case(lmserver, client, display, path, keep):
    """A session of the real lmserver with the real graphical client."""
    sections = parse_case(path)
    name = os.path.basename(path)
    if "disabled" in sections:
        return "disabled", sections["disabled"].strip()
    work = tempfile.mkdtemp(prefix="lm-e2e-gui-")
    events = None
    try:
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime)
        # The runtime finds the client library beside itself, under its own name;
        # the client finds the PDF library beside itself.
        shutil.copy2(lmserver, os.path.join(runtime, "lmserver"))
        # "=== other-release-client [sends-other|beside]": which library the
        # runtime hosts and which one an update sends.
        other_release = sections["other-release-client"].strip() if "other-release-client" in sections else None
        other = os.path.join(os.path.dirname(client), OTHER_RELEASE_CLIENT)
        sent_client = client
        if other_release == "sends-other":
            # A copy (a file of its own) of the other release beside the runtime.
            sent_client = os.path.join(runtime, os.path.basename(client))
            shutil.copy(other, sent_client)
        else:
            os.symlink(other if other_release == "beside" else client, os.path.join(runtime, os.path.basename(client)))
        # The outside library of the outside-library calls, built beside lmserver.
        for library in glob.glob(os.path.join(os.path.dirname(lmserver), "liblmoutside.so")) + \
                glob.glob(os.path.join(os.path.dirname(lmserver), "lmvb_mgr.so")):
            os.symlink(library, os.path.join(runtime, os.path.basename(library)))
        for library in glob.glob(os.path.join(os.path.dirname(client), "pdflib*.so")):
            os.symlink(library, os.path.join(runtime, os.path.basename(library)))
        hosted_env = {}
        if other_release in ("", "sends-other"):
            # The runtime hosts the copy of the client with another release
            # text, under the usual name but from a folder of its own; the
            # library beside the runtime is what it sends.
            hosted = os.path.join(work, "hosted")
            os.makedirs(hosted)
            os.symlink(other, os.path.join(hosted, os.path.basename(client)))
            hosted_env["LM_TEST_CLIENT_LIBRARY_FOLDER"] = hosted
        # The test component host beside the runtime, unless the case runs without it.
        if "no-component-host" not in sections:
            for library in glob.glob(os.path.join(os.path.dirname(lmserver), "vexnet-*.so")):
                os.symlink(library, os.path.join(runtime, os.path.basename(library)))
        for key, text in sections.items():
            if key.startswith("file "):
                # Lumora's text files end their lines with CR LF; shell scripts with LF.
                newline = "\n" if key.endswith(".sh") else "\r\n"
                with open(os.path.join(work, key[5:]), "w", encoding="latin-1", newline=newline) as handle:
                    handle.write(text)
        if "config" in sections:
            with open(os.path.join(work, "lmconfig.sys"), "w", encoding="latin-1") as handle:
                handle.write(sections["config"])
        # The toolkit's caret stays on (it blinks and fades otherwise), so
        # that its pixels can be looked at.
        os.makedirs(os.path.join(work, "config", "gtk-3.0"), exist_ok=True)
        with open(os.path.join(work, "config", "gtk-3.0", "settings.ini"), "w") as handle:
            handle.write("[Settings]\ngtk-cursor-blink=false\n")
        events = Events(os.path.join(work, "events"))
        os.mkfifo(os.path.join(work, "requests"))
        env = display.environment()
        env.update(LMCLIENT_EVENTS=os.path.join(work, "events"), LMCLIENT_REQUESTS=os.path.join(work, "requests"),
                   LMCLIENT_FINAL_DUMP=os.path.join(work, "final-screen.txt"), XDG_CONFIG_HOME=os.path.join(work, "config"),
                   LM_VEX_LOG=os.path.join(work, "vex.log"), LM_VB_LOG=os.path.join(work, "vb.log"),
                   XDG_DATA_HOME=os.path.join(work, "data"), **hosted_env)
        if "cups" in sections:
            env["CUPS_SERVER"] = print_checks.start_cups(sections["cups"], work)
        timeout = int(sections.get("timeout", "60").strip() or 60)
        started = time.monotonic()
        arguments = sections.get("args", "").split()
        if "proc" in sections:
            # The program's lines as a PROC file, run as the first command.
            with open(os.path.join(work, "case.prc"), "w", encoding="latin-1") as handle:
                handle.write(sections["proc"])
            arguments = arguments or ["PROC", "case.prc"]
        process = subprocess.Popen([os.path.join(runtime, "lmserver")] + arguments,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   cwd=work, env=env)
        problems = []
        for step in lines_of(sections, "gui"):
            problem = run_gui_step(step, display, events, work, process.pid)
            if problem:
                problems.append(f"step {step!r}: {problem}")
                break
        if problems:
            process.kill()  # the session would wait for the steps that did not come
        else:
            hang_up_at_next_wait(events, work, process, timeout)
        try:
            stdout, stderr = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            return "failed", f"{name}: no end within {timeout} seconds" + "".join("\n" + p for p in problems)
        elapsed = time.monotonic() - started
        stderr = stderr.decode("latin-1")
        expected_exit = int(sections["exit"].strip())
        if process.returncode != expected_exit:
            problems.append(f"exit status {process.returncode}, expected {expected_exit}")
        if "seconds" in sections and elapsed > float(sections["seconds"].strip()):
            problems.append(f"the session took {elapsed:.2f} s, at most {sections['seconds'].strip()} s expected")
        for text in lines_of(sections, "stderr-lacks"):
            if text in stderr:
                problems.append(f"standard error holds {text!r}")
        events.wait_for("session end", 2)
        if "final-screen" in sections:
            problems += check_final_screen(work, sections["final-screen"])
        for expected in lines_of(sections, "events"):
            # The client has ended, but its last events may still be on their
            # way through the FIFO to the reading thread.
            if not events.wait_for(expected, 10):
                problems.append(f"no event {expected!r}; events:\n" + "\n".join(events.lines))
        if "pdf" in sections:
            spec, _, checks = sections["pdf"].partition("\n")
            problems += print_checks.check_pdf(spec, lines_of({"c": checks}, "c"), work)
        if "jobs" in sections:
            problems += print_checks.check_jobs(lines_of(sections, "jobs"), work)
        if other_release in ("", "sends-other"):
            problems += check_stored_client(work, client, sent_client)
        elif other_release == "beside" and os.path.exists(os.path.join(work, "data", "KRN")):
            problems.append("an update was stored, but none can help")
        problems += check_logs(work, sections)
        if problems:
            return "failed", f"{name}: " + "\n".join(problems) + ("\n--- stderr\n" + stderr if stderr else "")
        return "passed", ""
    finally:
        print_checks.stop_cups(work)
        if events:
            events.close()
        if keep:
            print(f"{name}: kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
