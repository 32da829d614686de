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
  # databases: the ODBC driver manager, and SQLite's and PostgreSQL's ODBC
  # drivers with their servers for the tests (each test starts a private
  # PostgreSQL cluster)
  unixodbc-dev odbcinst libsqliteodbc sqlite3 odbc-postgresql postgresql
  # logon through PAM; pam_wrapper and pam_matrix for the tests
  libpam0g-dev libpam-wrapper
  # the graphical client and the editor: wxWidgets (GTK 3, stc and aui
  # included), GLib and GObject (the toolkit's widget properties), X11, the
  # built-in fixed-pitch fonts
  libwxgtk3.2-dev libglib2.0-dev libx11-dev fonts-dejavu-core
  # keys sent to other windows (window messages): XTEST, loaded by name
  libxtst6
  # graphical tests: a virtual display, key input, window queries, screenshots
  xvfb xauth xdotool x11-utils imagemagick
  # the editor's file associations: xdg-mime, the MIME database and the desktop database
  xdg-utils shared-mime-info desktop-file-utils
  # client printing: PDF output over cairo (fonts through fontconfig and FreeType, imported
  # pages through poppler), printers and raw jobs through CUPS; a private cupsd and the PDF
  # tools for the print tests
  libcairo2-dev libpoppler-glib-dev libfontconfig-dev libfreetype-dev
  libcups2-dev cups-daemon cups-client poppler-utils
  # the editor's spell checker: Hunspell and its English dictionary
  libhunspell-dev hunspell-en-us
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
