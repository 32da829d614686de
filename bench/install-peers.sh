#!/usr/bin/env bash
# Installs what the bench scripts measure the runtime against, each only
# when it is missing: the interpreters of bench/peers.sh (lua5.4, python3,
# yabasic, brandy) and the embedded stores of bench/keyed.sh (the SQLite,
# Berkeley DB and LMDB development packages, compiled into
# bench_keyed_peers at the next configure of the bench preset) and ripgrep
# (bench/editor/find_in_files.sh). For
# benchmark machines only: the tests never need it. When another
# installation holds the package lock, it waits for it (up to 10 minutes).
set -u

declare -A command_of=([lua5.4]=lua5.4 [python3]=python3 [yabasic]=yabasic [brandy]=brandy [ripgrep]=rg)
declare -A header_of=([libsqlite3-dev]=/usr/include/sqlite3.h [libdb5.3-dev]=/usr/include/db.h
                      [liblmdb-dev]=/usr/include/lmdb.h)
missing=()
for package in lua5.4 python3 yabasic brandy ripgrep; do
    command -v "${command_of[$package]}" >/dev/null 2>&1 || missing+=("$package")
done
for package in libsqlite3-dev libdb5.3-dev liblmdb-dev; do
    [ -e "${header_of[$package]}" ] || missing+=("$package")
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

# apt-get waits for the dpkg lock held by another installation instead of
# failing at once.
apt=($sudo apt-get -o DPkg::Lock::Timeout=600)
"${apt[@]}" update -qq || echo "install-peers: apt-get update failed; trying the cached package lists" >&2
status=0
for package in "${missing[@]}"; do
    if apt-cache show "$package" >/dev/null 2>&1; then
        DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends "$package" >/dev/null ||
            { echo "install-peers: $package failed to install" >&2; status=1; }
    else
        echo "install-peers: package $package is not available here; the bench scripts will skip it"
    fi
done
exit $status
