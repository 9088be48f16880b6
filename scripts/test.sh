#!/usr/bin/env bash
# Installs what is missing, builds (a compiler warning fails the build), checks that the install step
# covers what the build found, and runs every test headless.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TRELVAN_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --warnings-as-errors
# Fails when the build found a package that a new machine would not get from install-deps.sh.
"$root/scripts/check-deps.sh" "$build"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
