#!/usr/bin/env bash
# Installs what is missing, builds and starts Trelvan with three simulated Vireo instruments
# (generations 4, 5 and 6 at the bus addresses 1, 5 and 247) on a pseudo-terminal. "COM1" is pointed
# at the simulator in the settings file beside the program unless COM1 has a device of its own; the
# simulator stops when Trelvan exits. TRELVAN_NO_SIMULATOR=1 starts Trelvan alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TRELVAN_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

run_program() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting under a virtual X server (xvfb-run)."
    xvfb-run -a "$build/Trelvan"
  else
    "$build/Trelvan"
  fi
}

if [ "${TRELVAN_NO_SIMULATOR:-0}" = "1" ]; then
  run_program
  exit $?
fi

ini="$build/Trelvan.INI"
line="$build/instrument-sim.line"
simlog="$build/instrument-sim.log"

"$build/instrument-sim" --vireo 4.4.12@1:40000001 --vireo 5.4.15@5:40000005 --vireo 6.0.10@247:40000247 \
  --link "$line" >"$simlog" 2>&1 &
sim_pid=$!
stop_simulator() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}
trap stop_simulator EXIT

for _ in $(seq 1 100); do
  [ -L "$line" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "The instrument simulator did not start:" >&2
    cat "$simlog" >&2
    exit 1
  fi
  sleep 0.1
done
[ -L "$line" ] || { echo "The instrument simulator did not start in time." >&2; exit 1; }

# COM1's section: a Device key of its own is left alone; otherwise it names the simulator's line.
# A settings file that does not choose a port yet chooses COM1 (the first item of the port choice).
# The file keeps its CRLF line ends; section and key names compare without regard to case.
current_device="$( { [ -f "$ini" ] && cat "$ini" || true; } | tr -d '\r' | LC_ALL=C awk '
  /^\[/ { section = tolower($0); next }
  section == "[com1]" && tolower($0) ~ /^device=/ { sub(/^[^=]*=/, ""); print; exit }')"
if [ -n "$current_device" ] && [ "$current_device" != "$line" ]; then
  echo "COM1 names its own device ($current_device) in $ini: left as it is."
  echo "The simulated instruments are on $line."
else
  tmp="$ini.run-tmp"
  { [ -f "$ini" ] && cat "$ini" || true; } | tr -d '\r' | LC_ALL=C awk -v device="$line" '
    function closeSection() {
      if (section == "[com1]" && !deviceDone) { print "Device=" device; deviceDone = 1 }
      if (section == "[programm]" && !portDone) { print "interfaceIndex=0"; portDone = 1 }
    }
    /^\[/ { closeSection(); section = tolower($0); print; next }
    section == "[com1]" && tolower($0) ~ /^device=/ { if (!deviceDone) print "Device=" device; deviceDone = 1; next }
    section == "[programm]" && tolower($0) ~ /^interfaceindex=/ { portDone = 1 }
    { print }
    END {
      closeSection()
      if (!portDone) { print "[Programm]"; print "interfaceIndex=0" }
      if (!deviceDone) { print "[COM1]"; print "Device=" device }
    }' | sed 's/$/\r/' >"$tmp"
  mv "$tmp" "$ini"
  echo "Simulated Vireo instruments on COM1 ($line): bus addresses 1, 5 and 247. Press the search button."
fi

set +e
run_program
status=$?
set -e
exit $status
