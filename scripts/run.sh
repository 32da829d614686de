#!/usr/bin/env bash
# Installs what is missing, builds the runtime and runs it. At a desktop (a
# display, and a terminal on standard input) lmserver starts with the
# graphical client library beside it; otherwise lmsession starts lmserver with
# the terminal client loaded in its process, so lines typed or piped here go to
# the Lumora console and the console is printed back.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ -n "${DISPLAY:-}" ] && [ -t 0 ]; then
  exec build/release/bin/lmserver "$@"
fi
exec build/release/bin/lmsession -- "$@"
