#!/usr/bin/env bash
# Configures and builds Trelvan, its tools and tests into build/ (or $TRELVAN_BUILD_DIR).
#   build.sh [--warnings-as-errors]
# With --warnings-as-errors (CI's build, through scripts/test.sh) a compiler warning fails the build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TRELVAN_BUILD_DIR:-$root/build}"
werror=OFF
case "${1:-}" in
  --warnings-as-errors) werror=ON ;;
  "") ;;
  *) echo "build.sh: unknown option $1" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELVAN_WARNINGS_AS_ERRORS=$werror >/dev/null
cmake --build "$build" --parallel "$(nproc)"
