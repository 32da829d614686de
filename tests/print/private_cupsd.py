#!/usr/bin/env python3
"""A private CUPS server for print tests.

cupsd runs from a folder of its own: its configuration, spool, state and
logs there, listening on a Unix socket in that folder and on a free port of
127.0.0.1, with User lp (cupsd refuses root). Its ServerBin links the system's
filters and adds the backend "lmtest", which copies every job it is given to
the folder's jobs/ (one file per job: job-<id>). Clients reach it with
CUPS_SERVER=<folder>/cups.sock.

Usage:
  private_cupsd.py start FOLDER QUEUE[,QUEUE...] [DEFAULT]
      Starts the server, adds raw queues printing to the test backend, makes
      DEFAULT (else the first queue) the default, waits until it answers;
      prints "CUPS_SERVER=<socket>".
  private_cupsd.py stop FOLDER
      Stops the server started there (by its pid) and waits for it to end.
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

SYSTEM_SERVER_BIN = Path("/usr/lib/cups")

BACKEND = r"""#!/bin/sh
# The Lumora test backend: copies the job to the folder of its device URI.
if [ $# -eq 0 ]; then
  echo 'direct lmtest "Unknown" "Lumora test backend"'
  exit 0
fi
folder="${DEVICE_URI#lmtest:}"
target="$folder/job-$1"
if [ -n "$6" ]; then cat "$6" > "$target.part"; else cat > "$target.part"; fi
printf '%s' "$3" > "$target.title"
mv "$target.part" "$target"
exit 0
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_configuration(folder, port):
    for sub in ("etc", "spool", "spool/tmp", "cache", "state", "log", "jobs", "serverbin/backend"):
        (folder / sub).mkdir(parents=True, exist_ok=True)
    # lp must reach the folder, write its jobs and the spool's temporary files.
    os.chmod(folder, 0o755)
    shutil.chown(folder / "jobs", "lp", "lp")
    os.chmod(folder / "jobs", 0o775)
    shutil.chown(folder / "spool", "root", "lp")
    os.chmod(folder / "spool", 0o710)
    shutil.chown(folder / "spool/tmp", "root", "lp")
    os.chmod(folder / "spool/tmp", 0o1770)
    for sub in ("filter", "cgi-bin", "daemon", "monitor", "notifier", "driver"):
        link = folder / "serverbin" / sub
        if not link.exists() and (SYSTEM_SERVER_BIN / sub).exists():
            link.symlink_to(SYSTEM_SERVER_BIN / sub)
    backend = folder / "serverbin/backend/lmtest"
    backend.write_text(BACKEND)
    os.chmod(backend, 0o755)
    (folder / "etc/cups-files.conf").write_text(
        f"""User lp
Group lp
SystemGroup root
ServerRoot {folder}/etc
RequestRoot {folder}/spool
TempDir {folder}/spool/tmp
CacheDir {folder}/cache
StateDir {folder}/state
ServerBin {folder}/serverbin
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
ErrorLog {folder}/log/error_log
AccessLog {folder}/log/access_log
PageLog {folder}/log/page_log
FileDevice No
""")
    (folder / "etc/cupsd.conf").write_text(
        f"""LogLevel warn
Listen {folder}/cups.sock
Listen 127.0.0.1:{port}
Browsing No
WebInterface No
DefaultAuthType None
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
""")


def environment(folder):
    env = dict(os.environ)
    env["CUPS_SERVER"] = str(folder / "cups.sock")
    return env


def administer(arguments, env, folder):
    """Runs lpadmin against the private daemon. A daemon that has just begun
    to answer can still refuse a change for a moment on a loaded machine,
    so a refused change is tried again a few times before the start fails
    with lpadmin's own words and the daemon's error log."""
    for attempt in range(6):
        done = subprocess.run(["lpadmin"] + arguments, env=env, capture_output=True, text=True)
        if done.returncode == 0:
            return
        time.sleep(0.2 * (attempt + 1))
    error_log = folder / "log/error_log"
    if error_log.exists():
        sys.stderr.write(error_log.read_text(errors="replace")[-4000:])
    stop(folder)
    sys.exit("lpadmin %s failed: %s" % (" ".join(arguments), (done.stderr or done.stdout).strip()))


def start(folder, queues, default):
    folder = Path(folder).resolve()
    port = free_port()
    write_configuration(folder, port)
    (folder / "etc/printers.conf").unlink(missing_ok=True)
    daemon = subprocess.Popen(
        ["cupsd", "-f", "-c", str(folder / "etc/cupsd.conf"), "-s", str(folder / "etc/cups-files.conf")],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(folder / "log/cupsd.out", "wb"),
        start_new_session=True)
    (folder / "cupsd.pid").write_text(str(daemon.pid))
    env = environment(folder)
    deadline = time.monotonic() + 20
    while subprocess.run(["lpstat", "-r"], env=env, capture_output=True).returncode != 0:
        if daemon.poll() is not None or time.monotonic() > deadline:
            sys.stderr.write((folder / "log/cupsd.out").read_text(errors="replace"))
            error_log = folder / "log/error_log"
            if error_log.exists():
                sys.stderr.write(error_log.read_text(errors="replace"))
            stop(folder)
            sys.exit("cupsd did not start")
        time.sleep(0.05)
    for queue in queues:
        administer(["-p", queue, "-E", "-v", f"lmtest:{folder}/jobs", "-m", "raw",
                    "-D", f"Lumora test queue {queue}", "-L", f"test room {queue}"], env, folder)
    administer(["-d", default or queues[0]], env, folder)
    print(f"CUPS_SERVER={folder / 'cups.sock'}")


def stop(folder):
    folder = Path(folder).resolve()
    pid_file = folder / "cupsd.pid"
    if not pid_file.exists():
        return
    pid = int(pid_file.read_text())
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pid_file.unlink()
        return
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            done, _ = os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            done = 0
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
        if done:
            break
        time.sleep(0.05)
    else:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    pid_file.unlink()


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "start":
        start(sys.argv[2], sys.argv[3].split(","), sys.argv[4] if len(sys.argv) > 4 else None)
    elif len(sys.argv) == 3 and sys.argv[1] == "stop":
        stop(sys.argv[2])
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
