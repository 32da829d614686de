#!/usr/bin/env python3
"""The editor starts and closes under Xvfb: its data folder (installed and
portable), option files that persist between runs, and the sectioned log.

Each run gets its own HOME and XDG_CONFIG_HOME. The window is closed the
orderly way with SIGTERM; a screenshot of the running editor is kept beside
the test's files for a person to look at."""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SUB_FOLDERS = ["Colors", "CodeTemplates", "CompletionCode", "Macros", "Dictionary", "UserDictionary",
               "Sessions", "Plugins", "Highlighters", "HelpContext", "Vault"]


def short_string(text):
    return bytes([len(text)]) + text.encode()


# The general options as the component stream writes them: MatchTokens on,
# RightEdge 120, everything else at its default.
GENOPS = (b"TPF0" + short_string("TGenOptions") + short_string("") +
          short_string("MatchTokens") + b"\x09" +
          short_string("RightEdge") + b"\x02\x78" + b"\x00\x00")
GENOPS_DEFAULT = b"TPF0" + short_string("TGenOptions") + b"\x00\x00\x00"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(condition, what, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def run_editor(binary, home, args, ready, screenshot=None):
    """Starts the editor under its own Xvfb, waits until ready() holds,
    closes it with SIGTERM and returns its exit status."""
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"))
    env.pop("DISPLAY", None)
    pid_file = os.path.join(home, "editor.pid")
    script = 'echo $$ > "%s"; exec "$0" "$@"' % pid_file
    process = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "sh", "-c", script, binary] + args,
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        wait_for(lambda: os.path.exists(pid_file) and open(pid_file).read().strip(), "the editor's process id")
        pid = int(open(pid_file).read().strip())
        wait_for(ready, "the editor's start-up")
        if screenshot:
            # The editor's display and X authority, as xvfb-run gave them to it.
            x_env = {}
            with open("/proc/%d/environ" % pid, "rb") as environ:
                for entry in environ.read().split(b"\0"):
                    name, _, value = entry.partition(b"=")
                    if name in (b"DISPLAY", b"XAUTHORITY"):
                        x_env[name.decode()] = value.decode()
            time.sleep(0.5)
            if "DISPLAY" in x_env:
                subprocess.run(["import", "-window", "root", screenshot], env=dict(env, **x_env),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.kill(pid, signal.SIGTERM)
        output, _ = process.communicate(timeout=30)
    except BaseException:
        process.kill()
        raise
    if process.returncode != 0:
        fail("the editor ended with %d:\n%s" % (process.returncode, output.decode(errors="replace")))
    return output


def installed_run(binary, root, artefacts):
    home = os.path.join(root, "installed")
    config = os.path.join(home, "config")
    os.makedirs(os.path.join(config, "lumora"))
    with open(os.path.join(config, "lumora", "lumora.ini"), "w") as registry:
        registry.write("[Software\\Tarvell Works\\InkoraLM]\nShellInstalled=1\n")
    data = os.path.join(config, "Tarvell Works", "InkoraLM")
    os.makedirs(data)
    with open(os.path.join(data, "InkoraLM.genops"), "wb") as genops:
        genops.write(GENOPS)
    log = os.path.join(root, "logs", "ik.log")
    os.makedirs(os.path.dirname(log))

    def ready():
        return os.path.exists(log) and b"Open File CommandLine" in open(log, "rb").read()

    run_editor(binary, home, ["-LogFile:" + log, "/logsections:project,MainForm", "first.lms", "-AutoFCReload",
                              "second file.qds"], ready, os.path.join(artefacts, "inkoralm-start.png"))

    for sub in SUB_FOLDERS:
        if not os.path.isdir(os.path.join(data, sub)):
            fail("installed data folder lacks " + sub)
    with open(os.path.join(data, "InkoraLM.genops"), "rb") as genops:
        if genops.read() != GENOPS:
            fail("the general options did not persist")
    visparm = open(os.path.join(data, "InkoraLM.visparm")).read()
    if "[FormState:frmInkoraMain]" not in visparm or not re.search(r"^Width=\d+$", visparm, re.M):
        fail("the window state was not saved:\n" + visparm)
    lines = open(log, "rb").read().split(b"\r\n")
    expected = [b"Open File CommandLine: first.lms", b"Open File CommandLine: second file.qds"]
    stamp = re.compile(rb"^::Project:: \[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] (.*)$")
    found = [stamp.match(line).group(1) for line in lines if stamp.match(line)]
    if found != expected or lines[-1] != b"":
        fail("unexpected log: %r" % lines)
    if os.path.exists(os.path.join(os.path.dirname(binary), "Colors")):
        fail("the installed editor wrote into its program folder")


def portable_run(binary, root):
    program = os.path.join(root, "program")
    os.makedirs(program)
    copy = os.path.join(program, "inkoralm")
    shutil.copy2(binary, copy)
    home = os.path.join(root, "portable")
    os.makedirs(os.path.join(home, "config", "lumora"))
    with open(os.path.join(home, "config", "lumora", "lumora.ini"), "w") as registry:
        registry.write("[Software\\Tarvell Works\\InkoraLM]\nShellInstalled=1\n")
    # The log goes to a folder that does not exist: logging turns itself off.
    missing_log = os.path.join(root, "no such folder", "ik.log")
    run_editor(copy, home, ["-FORCEPORTABLE", "-LogFile:" + missing_log, "-LogSections:Project", "x.lms"],
               lambda: all(os.path.isdir(os.path.join(program, sub)) for sub in SUB_FOLDERS))
    wait_for(lambda: os.path.exists(os.path.join(program, "InkoraLM.genops")), "the portable options file", 5)
    with open(os.path.join(program, "InkoraLM.genops"), "rb") as genops:
        if genops.read() != GENOPS_DEFAULT:
            fail("portable options are not the defaults with no properties")
    if os.path.exists(os.path.join(home, "config", "Tarvell Works")):
        fail("the portable editor wrote into the user's folder")
    if os.path.exists(os.path.dirname(missing_log)):
        fail("logging created a folder")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--inkoralm", required=True)
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="inkoralm-start-")
    artefacts = os.environ.get("INKORALM_ARTEFACTS", root)
    os.makedirs(artefacts, exist_ok=True)
    try:
        installed_run(os.path.abspath(args.inkoralm), root, artefacts)
        portable_run(os.path.abspath(args.inkoralm), root)
    finally:
        if artefacts != root:
            shutil.rmtree(root, ignore_errors=True)
    print("inkoralm start: data folders, option files and the log behave (artefacts in %s)" % artefacts)


if __name__ == "__main__":
    main()
