#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Trelvan need, when they are missing,
# and generates the German locale de_DE.UTF-8 that the tests also run under, when it is missing.
# With --list it only prints the packages' names, one a line (scripts/check-deps.sh reads them).
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite libgl1-mesa-dev
  qt6-translations-l10n
  libgtest-dev libgmock-dev libmodbus-dev
  sqlite3 xvfb xauth
  locales
  clang-format-14
)
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The suite runs under a German desktop's locale as well as under C (scripts/test.sh).
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Generating the locale de_DE.UTF-8"
  # localedef ends with status 1 for mere warnings of the definition; what counts is the locale made
  $SUDO localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 || true
  locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' || { echo "install-deps: could not generate de_DE.UTF-8" >&2; exit 1; }
fi
