#!/usr/bin/env bash
# Installs the interpreters that bench/peers.sh measures the runtime against:
# the Debian packages lua5.4, python3, yabasic and brandy, each only when its
# command is missing. For benchmark machines only: the tests never need it.
set -u

declare -A command_of=([lua5.4]=lua5.4 [python3]=python3 [yabasic]=yabasic [brandy]=brandy)
missing=()
for package in lua5.4 python3 yabasic brandy; do
    command -v "${command_of[$package]}" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-peers: every peer is installed"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo="sudo"
    else
        echo "install-peers: not root and no sudo; install ${missing[*]} by hand" >&2
        exit 1
    fi
fi

$sudo apt-get update -qq || echo "install-peers: apt-get update failed; trying the cached package lists" >&2
status=0
for package in "${missing[@]}"; do
    if apt-cache show "$package" >/dev/null 2>&1; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$package" >/dev/null ||
            { echo "install-peers: $package failed to install" >&2; status=1; }
    else
        echo "install-peers: package $package is not available here; peers.sh will skip it"
    fi
done
exit $status
