#!/usr/bin/env python3
"""Client/server sessions end to end: the real lmclient under Xvfb connects
through the real lmlistener (TESTING mode, PAM through pam_wrapper and
pam_matrix with a test-only password) to the real lmserver, which the
listener starts as the test user.

Each case gets a fresh listener folder: certificates made here (one for the
listener and the runtime, naming 127.0.0.1; another that nobody trusts), the
password-encryption key, lmlistener.conf with one application whose first
command runs a program, and a TCP forwarder between the client and the
listener that can cut both connections and refuse new ones for a while.

Needs root (the listener starts the runtime as another user), pam_wrapper,
the user nobody, Xvfb and xdotool; without them it reports a skip (77).

  client_net.py --bin build/dev/bin [--only NAME] [--keep]
"""
import argparse
import os
import pwd
import random
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_e2e import Display, Events, dump_rows, type_line  # noqa: E402

PAM_WRAPPER = "/usr/lib/x86_64-linux-gnu/libpam_wrapper.so"
PAM_MATRIX = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so"
TEST_USER = "nobody"
TEST_PASSWORD = "test-only-secret"  # known only to this run's pam_matrix file
SKIP = 77


class Forwarder:
    """Forwards TCP connections from its own port to the listener's. cut()
    resets every forwarded connection and refuses new ones until restore()."""

    def __init__(self, target_port):
        self.target = target_port
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(16)
        self.port = self.server.getsockname()[1]
        self.refusing = False
        self.pairs = []
        self.lock = threading.Lock()
        self.done = False
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while not self.done:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            if self.refusing:
                reset(client)
                continue
            try:
                upstream = socket.create_connection(("127.0.0.1", self.target))
            except OSError:
                reset(client)
                continue
            with self.lock:
                self.pairs.append((client, upstream))
            threading.Thread(target=self.pump, args=(client, upstream), daemon=True).start()

    def pump(self, a, b):
        sockets = [a, b]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], 0.5)
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        return
                    (b if s is a else a).sendall(data)
        except OSError:
            return

    def cut(self):
        self.refusing = True
        with self.lock:
            for client, upstream in self.pairs:
                reset(client)
                reset(upstream)
            self.pairs = []

    def restore(self):
        self.refusing = False

    def stop(self):
        self.done = True
        self.cut()
        self.server.close()


def reset(s):
    """Closes with a TCP reset (SO_LINGER 0)."""
    try:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        s.close()
    except OSError:
        pass


def make_certificate(folder, name):
    key, cert = os.path.join(folder, f"{name}-key.pem"), os.path.join(folder, f"{name}-cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", f"/CN={name}", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.chmod(key, 0o644)  # test-only: the runtime, started as the test user, reads it
    return cert, key


class Setup:
    """One listener with its folder, one forwarder, one client environment."""

    def __init__(self, binaries, display, program, keep, anonymous=False):
        self.binaries, self.display, self.keep = binaries, display, keep
        self.folder = tempfile.mkdtemp(prefix="lmclientnet")
        os.chmod(self.folder, 0o755)
        self.run = os.path.join(self.folder, "run")
        os.mkdir(self.run)
        os.chmod(self.run, 0o777)
        self.certificate, key = make_certificate(self.folder, "server")
        self.untrusted, _ = make_certificate(self.folder, "stranger")
        self.password_key = os.path.join(self.folder, "password-key")
        with open(self.password_key, "wb") as handle:
            handle.write(os.urandom(32))
        os.chmod(self.password_key, 0o644)
        compile_program(binaries, program, self.run)
        shutil.copy(os.path.join(binaries, "lmserver"), os.path.join(self.run, "lmserver"))
        pam = os.path.join(self.folder, "pam")
        os.mkdir(pam)
        with open(os.path.join(self.folder, "passdb"), "w") as handle:
            handle.write(f"{TEST_USER}:{TEST_PASSWORD}:lmlistener\n")
        matrix = f"{PAM_MATRIX} passdb={self.folder}/passdb\n"
        with open(os.path.join(pam, "lmlistener"), "w") as handle:
            handle.write(f"auth required {matrix}account required {matrix}session required {matrix}")
        with open(os.path.join(pam, "other"), "w") as handle:
            handle.write("auth required pam_deny.so\naccount required pam_deny.so\n")
        self.port = free_port()
        with open(os.path.join(self.folder, "lmlistener.conf"), "w") as handle:
            handle.write(f"LOGFILE={self.folder}/listener.log\nLOGLEVEL=9\nPORT={self.port}\n"
                         f"[ LABEL=demo STARTDIR={self.run} EXECUTABLE={self.run}/lmserver WSID=5\n"
                         f" STDERR={self.run}/runtime.err\n CAPTION=\"Demo App\"\n ACTION=\"RUN counter\"\n"
                         + (f" ANONYMOUS={TEST_USER}@{TEST_PASSWORD}\n" if anonymous else "") + " ]\n")
        env = dict(os.environ)
        env.update(LD_PRELOAD=PAM_WRAPPER, PAM_WRAPPER="1", PAM_WRAPPER_SERVICE_DIR=pam,
                   LM_LISTENER_CERTIFICATE=self.certificate, LM_LISTENER_PRIVATE_KEY=key,
                   LM_SERVER_CERTIFICATE=self.certificate, LM_SERVER_PRIVATE_KEY=key,
                   LM_PASSWORD_KEY=self.password_key,
                   LM_LISTENER_HANDOVER_FOLDER=os.path.join(self.folder, "handover"))
        self.listener = subprocess.Popen([os.path.join(binaries, "lmlistener"), "testing"], cwd=self.folder, env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(self.port)
        self.forwarder = Forwarder(self.port)
        self.client = None
        self.events = None

    def start_client(self, trust=None):
        home = os.path.join(self.folder, "home")
        os.makedirs(home, exist_ok=True)
        os.mkfifo(os.path.join(self.folder, "requests"))
        self.events = Events(os.path.join(self.folder, "events"))
        env = self.display.environment()
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   LM_CLIENT_TRUST=trust or self.certificate, LM_PASSWORD_KEY=self.password_key,
                   LMCLIENT_EVENTS=os.path.join(self.folder, "events"),
                   LMCLIENT_REQUESTS=os.path.join(self.folder, "requests"))
        env.pop("LD_PRELOAD", None)
        self.started = time.monotonic()
        self.client = subprocess.Popen([os.path.join(self.binaries, "lmclient"), f"127.0.0.1:{self.forwarder.port}",
                                        "demo"], cwd=self.folder, env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)

    def log(self):
        try:
            with open(os.path.join(self.folder, "listener.log"), encoding="latin-1") as handle:
                return handle.read()
        except OSError:
            return ""

    def runtimes(self):
        """The lmserver processes started in this setup's folder: (pid, uid)."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.readlink(f"/proc/{entry}/exe").startswith(self.run):
                    found.append((int(entry), os.stat(f"/proc/{entry}").st_uid))
            except OSError:
                pass
        return found

    def key(self, keys, window_name=None):
        """Keys into the focused window (xdotool)."""
        command = ["xdotool"]
        if window_name:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", window_name],
                                   env=self.display.environment(), stdout=subprocess.PIPE, timeout=20)
            windows = found.stdout.split()
            if windows:
                command += ["windowfocus", "--sync", windows[0].decode()]
        subprocess.run(command + ["key", "--delay", "20"] + keys, env=self.display.environment(), check=False,
                       timeout=30)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "10", "--", text], env=self.display.environment(),
                       check=False, timeout=30)

    def login(self, password, seen=0):
        """Waits for the login dialog and answers it as the test user."""
        if not self.events.wait_for("dialog shown Demo App", 30, seen):
            return False
        self.key(["shift+Tab", "ctrl+a"], "Demo App")
        self.type(TEST_USER)
        self.key(["Tab"])
        self.type(password)
        self.key(["Return"])
        return True

    def dump(self, name):
        target = os.path.join(self.folder, name)
        since = len(self.events.lines)
        fd = os.open(os.path.join(self.folder, "requests"), os.O_WRONLY | os.O_NONBLOCK)
        os.write(fd, f"dump {target}\n".encode())
        os.close(fd)
        if not self.events.wait_for(f"dump written {target}", 15, since):
            return None
        rows, _ = dump_rows(target)
        return rows

    def stop(self):
        if self.client and self.client.poll() is None:
            self.client.kill()
            self.client.wait()
        if self.events:
            self.events.close()
        self.forwarder.stop()
        self.listener.terminate()
        try:
            self.listener.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.listener.kill()
            self.listener.wait()
        for pid, _ in self.runtimes():
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        if not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)
        else:
            print(f"kept {self.folder}")


def compile_program(binaries, source, target):
    """counter.lm in the target folder, compiled from the source by lmsession
    in a folder of its own."""
    folder = tempfile.mkdtemp(prefix="lmclientnetprogram")
    with open(os.path.join(folder, "counter.lms"), "w") as handle:
        handle.write(source)
    subprocess.run([os.path.join(binaries, "lmsession")], input=b"LOAD counter,SOURCE\nSAVE counter\nSYSTEM\n",
                   cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)
    shutil.copy(os.path.join(folder, "counter.lm"), os.path.join(target, "counter.lm"))
    os.chmod(os.path.join(target, "counter.lm"), 0o644)
    shutil.rmtree(folder, ignore_errors=True)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_port(port, timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


def screen_text(rows):
    return "\n".join(rows[number] for number in sorted(rows))


def wait_screen(setup, predicate, timeout):
    """Dumps the screen until predicate(text) holds; the last text."""
    end = time.monotonic() + timeout
    text = ""
    n = 0
    while time.monotonic() < end:
        n += 1
        rows = setup.dump(f"screen-{n}.txt")
        text = screen_text(rows) if rows else ""
        if predicate(text):
            return text
        time.sleep(0.3)
    return text


# ---- the cases -------------------------------------------------------------------

LOGIN_PROGRAM = "10 PRINT \"USER=\";LOGIN_NAME$\n20 INPUT A$\n"
COUNTER_PROGRAM = ("10 FOR I=1 TO 120\n20 PRINT STR$(I);\" \";\n30 LET X=SLEEP(0.1)\n40 NEXT I\n"
                   "50 PRINT \"END\"\n60 INPUT A$\n")


def case_login_runs_as_user(setup):
    """Log in through the dialog: the program shows the login name and the
    runtime runs with the user's uid; the quick connection shows no
    progress dialog."""
    setup.start_client()
    if not setup.login(TEST_PASSWORD):
        return "no login dialog"
    text = wait_screen(setup, lambda t: "USER=" in t, 30)
    if f"USER={TEST_USER}" not in text:
        return f"the program did not show the login name: {text!r}"
    uid = pwd.getpwnam(TEST_USER).pw_uid
    runtimes = setup.runtimes()
    if not runtimes or any(owner != uid for _, owner in runtimes):
        return f"runtime processes {runtimes}, expected uid {uid}"
    if setup.events.count("dialog shown connecting to server"):
        return "a progress dialog was shown for a connection of less than a second"
    return None


def case_wrong_password_then_right(setup):
    """A wrong password shows the security process's message in the dialog;
    the second try works."""
    setup.start_client()
    if not setup.login("wrong-password"):
        return "no login dialog"
    seen = len(setup.events.lines)
    if not setup.events.wait_for("login message ", 30, seen):
        return "the second login dialog showed no message"
    message = next(line for line in setup.events.lines[seen:] if line.startswith("login message "))
    if not setup.login(TEST_PASSWORD, seen):
        return "no second login dialog"
    text = wait_screen(setup, lambda t: "USER=" in t, 30)
    if f"USER={TEST_USER}" not in text:
        return f"the second try did not log in: {text!r} ({message})"
    return None


def case_cut_link_reconnects(setup):
    """The forwarder resets both connections and refuses new ones for 3 s:
    the client reconnects within 5 s after the link returns and the counter
    goes on with no gap and no repeated number."""
    setup.start_client()
    if not setup.login(TEST_PASSWORD):
        return "no login dialog"
    if " 20 " not in wait_screen(setup, lambda t: " 20 " in t, 30):
        return "the counter did not start"
    seen = len(setup.events.lines)
    setup.forwarder.cut()
    time.sleep(3)
    setup.forwarder.restore()
    restored = time.monotonic()
    if not setup.events.wait_for("reconnected", 30, seen):
        return "the client did not reconnect"
    took = time.monotonic() - restored
    if took > 5:
        return f"the reconnection took {took:.1f} s after the link returned"
    text = wait_screen(setup, lambda t: "END" in t, 60)
    if "END" not in text:
        return f"the counter did not finish after the reconnection: {text!r}"
    # The numbers run on from row to row; the full rows of 80 columns joined.
    rows = setup.dump("final.txt") or {}
    joined = "".join(rows[number].ljust(80)[:80] for number in sorted(rows))
    numbers = joined.split("END")[0].split()
    if numbers != [str(i) for i in range(1, 121)]:
        return f"counter {numbers}, expected 1 to 120 once each"
    if "Reconnecting the client with its lmserver." not in setup.log():
        return "the listener log shows no reconnection"
    return None


def case_slow_connection_shows_progress(setup):
    """While the listener cannot be reached the connection dialog appears
    after a second; once it can, the login goes on and the dialog goes."""
    setup.forwarder.cut()
    setup.start_client()
    started = time.monotonic()
    if not setup.events.wait_for("dialog shown connecting to server", 10):
        return "no progress dialog while the listener could not be reached"
    shown = time.monotonic() - started
    if shown < 0.9:
        return f"the progress dialog came after {shown:.2f} s, before a second had passed"
    setup.forwarder.restore()
    if not setup.login(TEST_PASSWORD):
        return "no login dialog after the listener came back"
    text = wait_screen(setup, lambda t: "USER=" in t, 30)
    if f"USER={TEST_USER}" not in text:
        return f"the program did not show the login name: {text!r}"
    return None


def case_untrusted_certificate(setup):
    """A server certificate that does not verify: the message, exit 255 and
    no runtime started."""
    setup.start_client(trust=setup.untrusted)
    if not setup.events.wait_for("dialog shown Error", 30):
        return "no error shown"
    setup.key(["Return"], "Error")
    try:
        setup.client.wait(timeout=20)
    except subprocess.TimeoutExpired:
        return "the client did not end"
    stderr = setup.client.stderr.read().decode("latin-1")
    if setup.client.returncode != 255:
        return f"exit {setup.client.returncode}, expected 255 ({stderr})"
    if "certificate" not in stderr:
        return f"the message does not name the certificate: {stderr!r}"
    if setup.runtimes() or "Executing command" in setup.log():
        return "a runtime was started"
    return None


OTHER_RELEASE_LIBRARY = "lmclientdll-otherrelease-Linux64-Release-gui.so"
UPDATE_PROGRAM = "10 PRINT \"AFTER THE SWAP\"\n20 INPUT A$\n30 PRINT \"TYPED \";A$\n40 END\n"


def remember_client_library(setup, library):
    """The launcher's remembered library (the settings store's value)."""
    folder = os.path.join(setup.folder, "home", ".config", "lumora")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "lumora.ini"), "w") as handle:
        handle.write("[Software\\KRN\\Lumora!\\CurrentClient]\n"
                     f"lmClientDllName-Linux64-Release-gui={library}\n")


def remembered_client_library(setup):
    try:
        with open(os.path.join(setup.folder, "home", ".config", "lumora", "lumora.ini")) as handle:
            for line in handle:
                if line.startswith("lmClientDllName-Linux64-Release-gui="):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return None


def case_update_swaps_the_client_library(setup):
    """The launcher starts a copy of the client library with another release
    text; the runtime sends the library of its own release, the client
    stores it in the application data folder, loads it beside itself and
    hands the socket over: the new copy answers the version check and the
    program's lines appear. The launcher remembers the new library."""
    old_copy = os.path.join(setup.folder, OTHER_RELEASE_LIBRARY)
    shutil.copy(os.path.join(setup.binaries, OTHER_RELEASE_LIBRARY), old_copy)
    runtime_library = next(name for name in os.listdir(setup.binaries)
                           if name.startswith("lmclientdll") and name.endswith("-Linux64-Release-gui.so")
                           and "otherrelease" not in name)
    shutil.copy(os.path.join(setup.binaries, runtime_library), os.path.join(setup.run, runtime_library))
    os.chmod(os.path.join(setup.run, runtime_library), 0o644)
    remember_client_library(setup, old_copy)
    setup.start_client()
    if not setup.login(TEST_PASSWORD):
        return "no login dialog"
    if not setup.events.wait_for("version checked 0", 30):
        return "the other release's copy was not asked for its release"
    if not setup.events.wait_for("update written 0", 60):
        return f"the library was not written: {setup.events.lines[-5:]}"
    stored = os.path.join(setup.folder, "home", ".local", "share", "KRN", runtime_library)
    with open(stored, "rb") as a, open(os.path.join(setup.binaries, runtime_library), "rb") as b:
        if a.read() != b.read():
            return "the stored library differs from the runtime's"
    for event in ("update loaded 1", "update handed over 1", "update link 1", "version checked 1"):
        if not setup.events.wait_for(event, 30):
            return f"no event {event!r}: {setup.events.lines[-8:]}"
    text = wait_screen(setup, lambda t: "AFTER THE SWAP" in t, 30)
    if "AFTER THE SWAP" not in text:
        return f"the program's line did not appear after the swap: {text!r}"
    # Input reaches the program through the new copy, and its next line shows
    # below the first.
    problem = type_line(setup.display, setup.client.pid, "swapped")
    if problem:
        return problem
    text = wait_screen(setup, lambda t: "TYPED swapped" in t, 30)
    if "TYPED swapped" not in text or text.find("AFTER THE SWAP") > text.find("TYPED swapped"):
        return f"the typed line did not appear below the first: {text!r}"
    setup.dump("swapped-screen.txt")
    # For a person to look at (kept with --keep).
    subprocess.run(["import", "-window", "root", os.path.join(setup.folder, "swapped.png")],
                   env=setup.display.environment(), check=False, timeout=30)
    if remembered_client_library(setup) != stored:
        return f"the launcher remembers {remembered_client_library(setup)!r}, not {stored!r}"
    # The session is the same: one runtime, and it goes on to the end.
    if len(setup.runtimes()) != 1:
        return f"runtimes {setup.runtimes()}"
    # The program has ended; the command SYSTEM ends the session.
    if not setup.events.wait_until(setup.events.waiting_for_input, 30):
        return "the runtime did not ask for a command"
    type_line(setup.display, setup.client.pid, "SYSTEM")
    try:
        setup.client.wait(timeout=30)
    except subprocess.TimeoutExpired:
        return f"the client did not end with the program: {setup.events.lines[-6:]}"
    if setup.client.returncode != 0:
        return f"exit {setup.client.returncode}: {setup.client.stderr.read().decode('latin-1')[-2000:]}"
    return None


def case_update_that_cannot_match_ends_the_session(setup):
    """The launcher starts a copy of the client library with another release
    text, and the runtime's own library file reports that release too: the
    runtime sends it, the launcher swaps to the sent copy, and that copy
    answers the next version check with the release it had before. An
    update cannot help any more: the runtime ends with the mismatch message
    (once, not an endless round of updates) and the client ends."""
    old_copy = os.path.join(setup.folder, OTHER_RELEASE_LIBRARY)
    shutil.copy(os.path.join(setup.binaries, OTHER_RELEASE_LIBRARY), old_copy)
    runtime_library = next(name for name in os.listdir(setup.binaries)
                           if name.startswith("lmclientdll") and name.endswith("-Linux64-Release-gui.so")
                           and "otherrelease" not in name)
    sent = os.path.join(setup.run, runtime_library)
    shutil.copy(os.path.join(setup.binaries, OTHER_RELEASE_LIBRARY), sent)
    os.chmod(sent, 0o644)
    remember_client_library(setup, old_copy)
    setup.start_client()
    if not setup.login(TEST_PASSWORD):
        return "no login dialog"
    for event in ("version checked 0", "update written 0", "update loaded 1", "update handed over 1",
                  "update link 1"):
        if not setup.events.wait_for(event, 60):
            return f"no event {event!r}: {setup.events.lines[-8:]}"
    # The sent copy is asked again and still differs.
    since = setup.events.lines.index("update link 1")
    if not setup.events.wait_for("version checked 0", 30, since):
        return f"the sent copy was not asked for its release: {setup.events.lines[-6:]}"
    if not setup.events.wait_for("dialog shown", 30, since):
        return f"no message: {setup.events.lines[-6:]}"
    setup.key(["Return"])
    try:
        setup.client.wait(timeout=30)
    except subprocess.TimeoutExpired:
        return f"the client did not end: {setup.events.lines[-6:]}"
    if sum(1 for line in setup.events.lines if line.startswith("update written")) != 1:
        return f"more than one update: {setup.events.lines}"
    deadline = time.monotonic() + 10
    while setup.runtimes() and time.monotonic() < deadline:
        time.sleep(0.1)
    if setup.runtimes():
        return f"the runtime still runs: {setup.runtimes()}"
    errors = open(os.path.join(setup.run, "runtime.err"), encoding="latin-1").read() \
        if os.path.exists(os.path.join(setup.run, "runtime.err")) else ""
    stderr = setup.client.stderr.read().decode("latin-1")
    if "version mismatch" not in stderr + errors:
        return f"the mismatch message was not shown: {stderr[-500:]!r} {errors[-500:]!r}"
    return None


CASES = [
    ("login_runs_as_user", LOGIN_PROGRAM, case_login_runs_as_user),
    ("wrong_password_then_right", LOGIN_PROGRAM, case_wrong_password_then_right),
    ("cut_link_reconnects", COUNTER_PROGRAM, case_cut_link_reconnects),
    ("untrusted_certificate", LOGIN_PROGRAM, case_untrusted_certificate),
    ("slow_connection_shows_progress", LOGIN_PROGRAM, case_slow_connection_shows_progress),
    ("update_swaps_the_client_library", UPDATE_PROGRAM, case_update_swaps_the_client_library),
    ("update_that_cannot_match_ends_the_session", UPDATE_PROGRAM, case_update_that_cannot_match_ends_the_session),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the folder of lmclient, lmlistener and lmserver")
    parser.add_argument("--only")
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args()
    if os.geteuid() != 0 or not os.path.exists(PAM_WRAPPER) or not shutil.which("xdotool"):
        print("skipped: needs root, pam_wrapper and xdotool")
        return SKIP
    try:
        pwd.getpwnam(TEST_USER)
    except KeyError:
        print(f"skipped: needs the user {TEST_USER}")
        return SKIP
    display = Display()
    failures = 0
    try:
        for name, program, run in CASES:
            if options.only and options.only != name:
                continue
            setup = Setup(os.path.abspath(options.bin), display, program, options.keep)
            started = time.monotonic()
            try:
                problem = run(setup)
            except Exception as error:  # a broken case is a failure, not a crash of the run
                problem = f"{type(error).__name__}: {error}"
            finally:
                setup.stop()
            print(f"{'FAIL' if problem else 'ok  '} {name} ({time.monotonic() - started:.1f} s)"
                  + (f": {problem}" if problem else ""))
            if problem:
                failures += 1
                print(setup.log()[-3000:])
    finally:
        display.stop()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
