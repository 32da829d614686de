#!/usr/bin/env python3
"""The client's connection through the listener on loopback, next to three
`openssl s_client` handshakes to the same listener (the client makes three
TLS handshakes on its socket: listener, security process, runtime).

  connect:    lmclient started -> the runtime's CHECK_VERSION_CALL served
              (library load, toolkit start, TCP, three handshakes, the
              anonymous login, the runtime's start)
  s_client:   three `openssl s_client` processes in a row, each a full
              handshake with the listener and its certificate verified
  reconnect:  link back (after a 3-second cut) -> the client's session resumed

Needs what tests/e2e/client_net.py needs (root, pam_wrapper, Xvfb).
  python3 bench/client_connect.py --bin build/bench/bin [--runs 5]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import client_net  # noqa: E402
from run_e2e import Display  # noqa: E402

PROGRAM = "10 FOR I=1 TO 100000\n20 LET X=SLEEP(0.1)\n30 NEXT I\n"


def s_client_three(setup):
    started = time.monotonic()
    for _ in range(3):
        subprocess.run(["openssl", "s_client", "-connect", f"127.0.0.1:{setup.port}", "-CAfile", setup.certificate,
                        "-verify_return_error", "-verify_ip", "127.0.0.1"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=30)
    return time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    display = Display()
    connects, handshakes, reconnects = [], [], []
    try:
        for _ in range(options.runs):
            setup = client_net.Setup(os.path.abspath(options.bin), display, PROGRAM, False, anonymous=True)
            try:
                handshakes.append(s_client_three(setup))
                setup.start_client()
                if not setup.events.wait_for("version checked", 30):
                    raise RuntimeError("no CHECK_VERSION_CALL within 30 s")
                connects.append(time.monotonic() - setup.started)
                time.sleep(1)
                seen = len(setup.events.lines)
                setup.forwarder.cut()
                time.sleep(3)
                setup.forwarder.restore()
                restored = time.monotonic()
                if not setup.events.wait_for("reconnected", 30, seen):
                    raise RuntimeError("no reconnection within 30 s")
                reconnects.append(time.monotonic() - restored)
            finally:
                setup.stop()
    finally:
        display.stop()

    def show(name, values, limit):
        print(f"{name:<34} median {statistics.median(values) * 1000:7.1f} ms  "
              f"min {min(values) * 1000:7.1f} ms  max {max(values) * 1000:7.1f} ms  (goal {limit})")

    show("lmclient start -> CHECK_VERSION", connects, "<= 300 ms")
    show("3 x openssl s_client handshakes", handshakes, "peer")
    show("link back -> session resumed", reconnects, "<= 2000 ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
