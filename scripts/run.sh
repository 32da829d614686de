#!/usr/bin/env bash
# Installs what is missing, builds the runtime and runs it at this terminal:
# lmsession starts lmserver with the terminal client loaded in its process, so
# lines typed here go to the Lumora console and the console is printed back.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/bin/lmsession -- "$@"
