#!/usr/bin/env bash
# The program's link line names each of our static libraries once (a library listed twice means the
# libraries depend on each other in a loop, or are listed against the layer order), and never the
# instrument simulator.
#   check_link_once_test.sh BUILD_DIR
set -uo pipefail
build_dir="$1"
ninja_file="$build_dir/build.ninja"
if [ ! -f "$ninja_file" ]; then
  echo "FAIL no $ninja_file: the check reads the Ninja build of the program"
  exit 1
fi
libs="$(awk '/^build Trelvan:/ { found = 1; next } found && /^build / { exit } found && /LINK_LIBRARIES =/ { print }' \
  "$ninja_file" | tr ' ' '\n' | grep -E '^[^-].*\.a$')"
if [ -z "$libs" ]; then
  echo "FAIL the link line of Trelvan names none of our libraries"
  exit 1
fi
twice="$(sort <<<"$libs" | uniq -d)"
if [ -n "$twice" ]; then
  echo "FAIL listed more than once on Trelvan's link line:"
  echo "$twice"
  exit 1
fi
# The instrument simulator is for the tests and the start command only.
if grep -q 'instrument_sim' <<<"$libs"; then
  echo "FAIL the instrument simulator is linked into Trelvan"
  exit 1
fi
echo "ok   each of the $(wc -l <<<"$libs") libraries is linked once, the simulator not among them"
