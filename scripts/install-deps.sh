#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Lumora need.
# Only missing packages are installed; when everything is present this is a no-op.
set -euo pipefail

packages=(
  # build and unit tests
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # runtime
  libssl-dev openssl ca-certificates
  libcurl4-openssl-dev libmicrohttpd-dev libpcre2-dev zlib1g-dev
  # databases: the ODBC driver manager, and SQLite's ODBC driver for the tests
  unixodbc-dev odbcinst libsqliteodbc sqlite3
  # logon through PAM; pam_wrapper and pam_matrix for the tests
  libpam0g-dev libpam-wrapper
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
