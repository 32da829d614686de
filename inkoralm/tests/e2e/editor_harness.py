"""The harness of the editor's end-to-end tests: one Xvfb per test run, the
real inkoralm of a test build started in a temporary home, its state read
through its automation socket and its windows driven with xdotool.

Texts in the automation answers are byte strings whose bytes above 127 are
written \\u00XX: `as_bytes` turns them back into bytes."""
import argparse
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time


class Failure(Exception):
    pass


def as_bytes(text):
    return text.encode("latin-1")


def wait_for(condition, what, seconds=20, interval=0.05):
    deadline = time.time() + seconds
    last = None
    while time.time() < deadline:
        last = condition()
        if last:
            return last
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


class Display:
    """An Xvfb of its own on a display number unlikely to clash with others."""

    def __init__(self):
        for _ in range(50):
            number = 100 + random.randrange(800)
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            self.process = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % number) or self.process.poll() is not None,
                         "Xvfb", 10)
            except Failure:
                self.process.kill()
                continue
            if self.process.poll() is None:
                self.name = ":%d" % number
                return
        raise Failure("no free display for Xvfb")

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Home:
    """A user's home for the editor: config, data, runtime and temporary folders."""

    def __init__(self, root, name="home"):
        self.path = os.path.join(root, name)
        self.config = os.path.join(self.path, "config")
        self.data = os.path.join(self.path, "data")
        self.runtime = os.path.join(self.path, "runtime")
        self.tmp = os.path.join(self.path, "tmp")
        for folder in (self.config, self.data, self.runtime, self.tmp):
            os.makedirs(folder, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        # The installed editor keeps its data in the configuration folder.
        os.makedirs(os.path.join(self.config, "lumora"), exist_ok=True)
        with open(os.path.join(self.config, "lumora", "lumora.ini"), "w") as registry:
            registry.write("[Software\\Tarvell Works\\InkoraLM]\nShellInstalled=1\n")
        self.data_folder = os.path.join(self.config, "Tarvell Works", "InkoraLM")

    def env(self, display):
        env = dict(os.environ, HOME=self.path, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.data,
                   XDG_RUNTIME_DIR=self.runtime, TMPDIR=self.tmp, DISPLAY=display.name)
        env.pop("XAUTHORITY", None)
        return env


class Editor:
    def __init__(self, binary, display, home, args=(), name="editor"):
        self.display = display
        self.home = home
        self.automation = os.path.join(home.path, name + ".sock")
        env = home.env(display)
        env["INKORALM_AUTOMATION"] = self.automation
        self.log = open(os.path.join(home.path, name + ".out"), "wb")
        self.process = subprocess.Popen([binary] + list(args), env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.connection = None
        wait_for(lambda: os.path.exists(self.automation) or self.process.poll() is not None, "the editor's socket")
        if self.process.poll() is not None:
            raise Failure("the editor ended at start with %d" % self.process.returncode)
        # The socket's file appears when it is bound, a moment before the
        # editor listens on it: a refused connection is tried again.
        def connected():
            attempt = socket.socket(socket.AF_UNIX)
            try:
                attempt.connect(self.automation)
                return attempt
            except ConnectionRefusedError:
                attempt.close()
                if self.process.poll() is not None:
                    raise Failure("the editor ended at start with %d" % self.process.returncode)
                return None
        self.connection = wait_for(connected, "the editor to listen on its socket")
        self.reader = self.connection.makefile("rb")

    def ask(self, request):
        self.connection.sendall(request.encode() + b"\n")
        line = self.reader.readline()
        if not line:
            raise Failure("the automation socket closed on: " + request)
        answer = json.loads(line)
        if "error" in answer:
            raise Failure("%s: %s" % (request, answer["error"]))
        return answer

    def state(self):
        return self.ask("state")

    def text(self, index):
        return bytes.fromhex(self.ask("text %d" % index)["text"])

    def action(self, name):
        return self.ask("action " + name)

    def open(self, path):
        return self.ask("open " + path.encode().hex())

    def save_as(self, index, path):
        return self.ask("saveas %d %s" % (index, path.encode().hex()))

    def show(self, index):
        return self.ask("show %d" % index)

    def timings(self):
        return self.ask("timings")

    def wait_state(self, condition, what, seconds=20):
        return wait_for(lambda: (lambda s: s if condition(s) else None)(self.state()), what, seconds)

    def wait_dialog(self, text_part, seconds=20):
        """Waits until a dialog whose text or title holds text_part is open."""
        def found(state):
            return any(text_part in d["text"] or text_part in d["title"] for d in state["dialogs"])
        return self.wait_state(found, "a dialog with " + repr(text_part), seconds)

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.display.name),
                              capture_output=True, text=True, timeout=30)

    def window(self, name):
        """The newest visible window whose name matches."""
        result = wait_for(lambda: self.xdotool("search", "--onlyvisible", "--name", name).stdout.split(),
                          "a window named " + name)
        return result[-1]

    def keys(self, window_name, *keys):
        window = self.window(window_name)
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, window_name, text):
        window = self.window(window_name)
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("type", "--delay", "5", text)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=dict(os.environ, DISPLAY=self.display.name),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def kill(self, sig=signal.SIGKILL):
        self.process.send_signal(sig)
        self.process.wait(30)
        self.close_socket()

    def close_socket(self):
        if self.connection is not None:
            self.connection.close()
            self.connection = None

    def wait_exit(self, seconds=30):
        try:
            code = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise Failure("the editor did not end; its state: %r" % (self.state(),))
        self.close_socket()
        return code

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.close_socket()
        self.log.close()


def start_second(binary, display, home, args):
    """A second start of the editor: runs to its end and gives its exit status and output."""
    env = home.env(display)
    result = subprocess.run([binary] + list(args), env=env, capture_output=True, timeout=60)
    return result.returncode, result.stdout + result.stderr


class Run:
    """One test run: a display, a temporary root and the artefact folder."""

    def __init__(self, binary, prefix):
        self.binary = os.path.abspath(binary)
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.artefacts = os.environ.get("INKORALM_ARTEFACTS", self.root)
        os.makedirs(self.artefacts, exist_ok=True)
        self.display = Display()
        self.editors = []

    def editor(self, home, args=(), name="editor"):
        editor = Editor(self.binary, self.display, home, args, name)
        self.editors.append(editor)
        return editor

    def close(self, keep_root=False):
        for editor in self.editors:
            editor.stop()
        self.display.close()
        if not keep_root and self.artefacts != self.root:
            shutil.rmtree(self.root, ignore_errors=True)


def run_cases(cases, prefix, title):
    """Runs the cases (all, or those named with --case) in one Run; a failed
    case leaves a screenshot of each editor still running and its files."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--inkoralm", required=True)
    parser.add_argument("--case", action="append", help="run only these cases")
    args = parser.parse_args()
    run = Run(args.inkoralm, prefix)
    failed = []
    try:
        for case in cases:
            if args.case and case.__name__ not in args.case:
                continue
            started = time.time()
            try:
                case(run)
                print("ok   %s (%.1f s)" % (case.__name__, time.time() - started))
            except Failure as failure:
                failed.append(case.__name__)
                print("FAIL %s: %s" % (case.__name__, failure))
                for editor in run.editors:
                    if editor.process.poll() is None:
                        try:
                            editor.screenshot(os.path.join(run.artefacts, case.__name__ + "-failure.png"))
                        except Exception:
                            pass
                    editor.stop()
                run.editors.clear()
    finally:
        run.close(keep_root=bool(failed))
    if failed:
        print("failed: " + ", ".join(failed) + " (files in %s)" % run.root)
        sys.exit(1)
    print("%s: every case passed (artefacts in %s)" % (title, run.artefacts))
