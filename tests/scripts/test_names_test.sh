#!/usr/bin/env bash
# trelvan_test refuses, at configure time, a test program whose name does not begin with its
# subsystem folder's name (lower case, "-" as "_"), and takes one that does.
#   test_names_test.sh SOURCE_DIR
set -uo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/expect.sh"

# expect_configure NAME EXPECTED_STATUS EXPECTED_TEXT TEST_NAME LABEL
expect_configure() {
  local project="$work/$4"
  mkdir -p "$project"
  cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(names LANGUAGES NONE)
include("$source_dir/cmake/Trelvan.cmake")
trelvan_test($4 LABEL $5 SOURCES)
CMAKE
  expect_status "$1" "$2" "$3" bash -c "cmake -S '$project' -B '$project/build' 2>&1 | grep -q 'must be named' && { echo 'refused: must be named'; exit 1; } || echo taken"
}

expect_configure "a subsystem's prefix is taken" 0 "taken" shell_zoom shell
expect_configure "a folder's last part, in lower case with _ for -" 0 "taken" instrument_sim_slaves tools/instrument-sim
expect_configure "a capital folder in lower case" 0 "taken" justierung_lut Justierung
expect_configure "another pattern is refused" 1 "must be named" test_platform platform
expect_configure "another subsystem's prefix is refused" 1 "must be named" core_modbus comm

exit $((failures > 0))
