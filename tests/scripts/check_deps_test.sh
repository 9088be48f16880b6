#!/usr/bin/env bash
# check-deps.sh against this build's cache: it passes with the install list, fails naming the
# package when the list loses one that the build found (a CMake package, a pkg-config module, a
# program of the project's checks), and fails for a package configuration that no Debian package
# installed and for a program of the checks that the build did not find.
#   check_deps_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="$1"
build_dir="$2"
check="$source_dir/scripts/check-deps.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/expect.sh"

"$source_dir/scripts/install-deps.sh" --list >"$work/all"

# expect_result NAME EXPECTED_STATUS EXPECTED_TEXT BUILD_DIR LIST
# The cases run side by side, each printing to a file of its own: each one's look-up of the packages'
# dependencies takes seconds of waiting on the package tools.
cases=()
expect_result() {
  local out="$work/case-${#cases[@]}"
  cases+=("$out")
  (
    expect_status "$1" "$2" "$3" "$check" "$4" "$5"
    exit "$failures"
  ) >"$out" 2>&1 &
  case_pids+=($!)
}
case_pids=()

without() { grep -vx "$1" "$work/all" >"$work/without-$1"; echo "$work/without-$1"; }

expect_result "the install list covers the build" 0 "" "$build_dir" "$work/all"
expect_result "a CMake package left out" 1 "libqt6opengl6-dev" "$build_dir" "$(without libqt6opengl6-dev)"
expect_result "a pkg-config module left out" 1 "libmodbus-dev" "$build_dir" "$(without libmodbus-dev)"
expect_result "a program of the checks left out" 1 "clang-format-14" "$build_dir" "$(without clang-format-14)"

# A package configuration installed by hand, outside every Debian package.
mkdir -p "$work/fake-build" "$work/prefix/HandMade"
touch "$work/prefix/HandMade/HandMadeConfig.cmake"
cp "$build_dir/CMakeCache.txt" "$work/fake-build/CMakeCache.txt"
# The package cache the check keeps beside a build, where it has one: the copies need not build theirs.
share_package_cache() { cp "$build_dir/check-deps-pkgcache.bin" "$1/" 2>/dev/null || true; }
share_package_cache "$work/fake-build"
echo "HandMade_DIR:PATH=$work/prefix/HandMade" >>"$work/fake-build/CMakeCache.txt"
expect_result "a package installed by hand" 1 "HandMadeConfig.cmake" "$work/fake-build" "$work/all"

# A program of the checks that the build did not find (its package is missing on this machine).
mkdir -p "$work/unfound-build"
grep -v '^TRELVAN_CLANG_FORMAT_PROGRAM:' "$build_dir/CMakeCache.txt" >"$work/unfound-build/CMakeCache.txt"
echo "TRELVAN_CLANG_FORMAT_PROGRAM:FILEPATH=TRELVAN_CLANG_FORMAT_PROGRAM-NOTFOUND" >>"$work/unfound-build/CMakeCache.txt"
share_package_cache "$work/unfound-build"
expect_result "a program the build did not find" 1 "no program for TRELVAN_CLANG_FORMAT_PROGRAM" "$work/unfound-build" "$work/all"

expect_result "no configured build" 2 "configure first" "$work/prefix" "$work/all"

for i in "${!case_pids[@]}"; do
  wait "${case_pids[$i]}" || failures=$((failures + 1))
  cat "${cases[$i]}"
done
[ "$failures" -eq 0 ]
