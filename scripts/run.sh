#!/usr/bin/env bash
# Installs what is missing, builds and starts Trelvan.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TRELVAN_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under a virtual X server (xvfb-run)."
  exec xvfb-run -a "$build/Trelvan"
fi
exec "$build/Trelvan"
