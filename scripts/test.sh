#!/usr/bin/env bash
# Installs what is missing, builds (a compiler warning fails the build), checks that the install step
# covers what the build found, and runs every test headless: once under the C locale and once under a
# German desktop's locale (de_DE.UTF-8, whose decimal mark is the comma). Both runs must pass.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TRELVAN_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --warnings-as-errors
# Fails when the build found a package that a new machine would not get from install-deps.sh.
"$root/scripts/check-deps.sh" "$build"
export QT_QPA_PLATFORM=offscreen
cd "$build"
status=0
for lang in C de_DE.UTF-8; do
  echo "== The tests under LC_ALL=$lang"
  LC_ALL=$lang LANG=$lang ctest --output-on-failure --parallel "$(nproc)" "$@" || status=1
done
exit $status
