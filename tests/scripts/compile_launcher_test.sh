#!/usr/bin/env bash
# The compiler launcher: warnings fail a compile only when the build directory says so, the choice is
# no part of the program's compile lines (so that test.sh and run.sh share one build), and an object
# that compiled with warnings while they were allowed is noted for the next strict build.
#   compile_launcher_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="$1"
build_dir="$2"
. "$(dirname "$0")/expect.sh"
launcher="$source_dir/cmake/compile.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf 'int f() { int unused = 1; return 0; }\n' >"$work/warns.cpp"
printf 'int g() { return 0; }\n' >"$work/clean.cpp"
compile() { (cd "$work" && "$launcher" "$work" c++ -Wall -c "$1.cpp" -o "$1.o"); }

echo OFF >"$work/warnings-as-errors"
expect_status "a warning is reported and the object is made" 0 "warning:" compile warns
[ -f "$work/warns.o" ] || { echo "FAIL no object after a warning with warnings allowed"; failures=$((failures + 1)); }
grep -qx "warns.o" "$work/objects-with-warnings" 2>/dev/null ||
  { echo "FAIL the object that warned is not noted"; failures=$((failures + 1)); }
expect_status "a clean compile" 0 "" compile clean
grep -qx "clean.o" "$work/objects-with-warnings" &&
  { echo "FAIL a clean object is noted as warned"; failures=$((failures + 1)); }

echo ON >"$work/warnings-as-errors"
rm -f "$work/warns.o"
expect_status "a warning fails a strict compile" 1 "warning" compile warns
[ -f "$work/warns.o" ] && { echo "FAIL an object was left by the failed strict compile"; failures=$((failures + 1)); }
expect_status "a clean strict compile" 0 "" compile clean

# The program's own build: its compile lines never carry the choice.
if [ -f "$build_dir/build.ninja" ]; then
  # grep reads the files itself: with pipefail, a cat cut short by grep -q's early exit would turn a
  # match into a failed pipeline.
  ninja_files=("$build_dir/build.ninja" "$build_dir/CMakeFiles/rules.ninja")
  if grep -qs -- '-Werror' "${ninja_files[@]}"; then
    echo "FAIL the compile lines carry -Werror: switching between test.sh and run.sh recompiles everything"
    failures=$((failures + 1))
  else
    echo "ok   the compile lines do not depend on whether warnings are errors"
  fi
  # The launcher stands in the compile rules (Ninja keeps them in CMakeFiles/rules.ninja).
  grep -qs 'cmake/compile.sh' "${ninja_files[@]}" ||
    { echo "FAIL the compile lines do not go through the launcher"; failures=$((failures + 1)); }
fi
[ "$failures" -eq 0 ]
