#!/usr/bin/env bash
# Configures and builds Trelvan, its tools and tests into build/ (or $TRELVAN_BUILD_DIR).
#   build.sh [--warnings-as-errors] [TARGET...]
# With --warnings-as-errors (CI's build, through scripts/test.sh) a compiler warning fails the build.
# With targets, only they and what they need are built (run.sh builds the program and the simulator,
# not the test programs).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TRELVAN_BUILD_DIR:-$root/build}"
werror=OFF
targets=()
for arg in "$@"; do
  case "$arg" in
    --warnings-as-errors) werror=ON ;;
    -*) echo "build.sh: unknown option $arg" >&2; exit 2 ;;
    *) targets+=("$arg") ;;
  esac
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELVAN_WARNINGS_AS_ERRORS=$werror >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$build" --parallel "$(nproc)"
fi
