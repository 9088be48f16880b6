#!/usr/bin/env bash
# Installs what is missing, builds and starts Trelvan with simulated instruments on pseudo-terminals:
# three Vireo instruments (generations 4, 5 and 6 at the bus addresses 1, 5 and 247) and a pressure
# controller (generation 6 at bus address 12) on "COM1", and an Ostra instrument on "COM2". Each port is pointed at its line in the settings file beside the program
# unless it names a device of its own; the simulator stops when Trelvan exits. TRELVAN_NO_SIMULATOR=1 starts Trelvan alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TRELVAN_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
# The program, the simulator it starts and what they read at run time (Resources/ with the device
# database, the sample reference instrument beside the program, the adjust library); the test programs
# are left to scripts/test.sh.
"$root/scripts/build.sh" Trelvan instrument-sim device_db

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
ostra_line="$build/instrument-sim-ostra.line"
simlog="$build/instrument-sim.log"

# Serial numbers of six digits, as real instruments have (the reference list takes 100000 to 1000000).
"$build/instrument-sim" --vireo 4.4.12@1:400001 --vireo 5.4.15@5:500005 --vireo 6.0.10@247:600247 \
  --pressure 6.0.11@12:600012 --link "$line" --ostra "$ostra_line" --ostra-serial 200123 >"$simlog" 2>&1 &
sim_pid=$!
stop_simulator() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}
trap stop_simulator EXIT

for _ in $(seq 1 100); do
  [ -L "$line" ] && [ -L "$ostra_line" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "The instrument simulator did not start:" >&2
    cat "$simlog" >&2
    exit 1
  fi
  sleep 0.1
done
{ [ -L "$line" ] && [ -L "$ostra_line" ]; } || { echo "The instrument simulator did not start in time." >&2; exit 1; }

# The settings file keeps its CRLF line ends; section and key names compare without regard to case.
ini_text() { { [ -f "$ini" ] && cat "$ini" || true; } | tr -d '\r'; }

# set_keys SECTION KEY=VALUE...: sets the keys in the section (replaced where they stand, else added at
# its end; the section is added when missing). With ONLY_MISSING=1 a key that exists is left alone.
set_keys() {
  local section="$1"; shift
  local tmp="$ini.run-tmp"
  local pairs
  pairs="$(IFS=$'\034'; printf '%s' "$*")"
  ini_text | LC_ALL=C awk -v target="[$(printf '%s' "$section" | tr 'A-Z' 'a-z')]" -v header="[$section]" \
      -v onlyMissing="${ONLY_MISSING:-0}" -v pairs="$pairs" '
    BEGIN { n = split(pairs, kv, "\034"); for (i = 1; i <= n; i++) { k = kv[i]; sub(/=.*/, "", k); key[i] = tolower(k); done[i] = 0 } }
    function addMissing() { for (i = 1; i <= n; i++) if (!done[i]) { print kv[i]; done[i] = 1 } }
    /^\[/ { if (section == target) addMissing(); section = tolower($0); if (section == target) seen = 1; print; next }
    section == target {
      k = $0; sub(/=.*/, "", k); k = tolower(k)
      for (i = 1; i <= n; i++) if (k == key[i] && !done[i]) { done[i] = 1; if (!onlyMissing) { print kv[i]; next } }
    }
    { print }
    END { if (section == target) addMissing(); if (!seen) { print header; addMissing() } }' | sed 's/$/\r/' >"$tmp"
  mv "$tmp" "$ini"
}

# key_of SECTION KEY: the value of a key, empty when the section has none.
key_of() {
  ini_text | LC_ALL=C awk -v target="[$(printf '%s' "$1" | tr 'A-Z' 'a-z')]" \
      -v key="$(printf '%s' "$2" | tr 'A-Z' 'a-z')" '
    /^\[/ { section = tolower($0); next }
    section == target { k = $0; sub(/=.*/, "", k); if (tolower(k) == key) { sub(/^[^=]*=/, ""); print; exit } }'
}

# device_of SECTION: the Device key of a port section, empty when it has none.
device_of() { key_of "$1" Device; }

# A port whose section names a device of its own is left alone; otherwise it names the simulator's line.
point_port() {
  local port="$1" link="$2" what="$3"; shift 3
  local current
  current="$(device_of "$port")"
  if [ -n "$current" ] && [ "$current" != "$link" ]; then
    echo "$port names its own device ($current) in $ini: left as it is. $what is on $link."
  else
    set_keys "$port" "Device=$link" "$@"
    echo "$what on $port ($link)."
  fi
}

point_port COM1 "$line" "Simulated Vireo instruments at bus addresses 1, 5 and 247 and a pressure controller at 12"
# The Ostra series speaks at 19200 bit/s, 8 data bits, no parity, one stop bit.
point_port COM2 "$ostra_line" "A simulated Ostra instrument" \
  protocol=0 baudRate=19200 parity=0 stopBits=0 byteSize=8
# A settings file that does not choose a port yet chooses COM1 (the first item of the port choice).
ONLY_MISSING=1 set_keys Programm interfaceIndex=0
# The production data correction and the LUT data page read the simulated instruments' production
# data files below the folder of [Produktion] DeviceDatPath: a copy of the samples, made once, so that
# what a correction appends stays; a settings file that names a folder of its own keeps it. A copy
# made earlier gets the sample files it lacks, and a file of it without any lookup table section gets
# the sample's table sections appended (its data sets stay as they are).
production="$build/Produktionsdaten"
samples="$root/Resources/Samples/Produktionsdaten"
if [ ! -d "$production" ]; then
  cp -R "$samples" "$production"
else
  (cd "$samples" && find . -type f -name '*.dat' -print0) | while IFS= read -r -d '' file; do
    copy="$production/${file#./}"
    if [ ! -e "$copy" ]; then
      mkdir -p "$(dirname "$copy")"
      cp "$samples/${file#./}" "$copy"
    elif ! grep -qi '^\[LOOKUP' "$copy" && grep -qi '^\[LOOKUP' "$samples/${file#./}"; then
      # a last line without its line end is ended first, then the table sections follow
      if [ -s "$copy" ] && [ -n "$(tail -c 1 "$copy")" ]; then printf '\r\n' >>"$copy"; fi
      LC_ALL=C awk '/^\[/ { keep = toupper($0) ~ /^\[LOOKUP/ } keep { print }' "$samples/${file#./}" \
        | LC_ALL=C awk 'BEGIN { printf "\r\n" } { print }' >>"$copy"
    fi
  done
fi
ONLY_MISSING=1 set_keys Produktion "DeviceDatPath=$production/"
echo "Production data files below $(key_of Produktion DeviceDatPath)"
echo "Choose the port and press the search button."

set +e
run_program
status=$?
set -e
exit $status
