#!/usr/bin/env bash
# The compiler launcher of every compile line:  compile.sh BUILD_DIR COMPILER_OR_CCACHE ARGUMENTS...
# Whether warnings fail the build is read from BUILD_DIR/warnings-as-errors (ON or OFF), written by the
# configure step, and is no part of the compile line: the developer's build (run.sh, build.sh) and CI's
# (test.sh) share their objects instead of recompiling everything when one follows the other.
# With OFF, an object that compiled with warnings is noted in BUILD_DIR/objects-with-warnings; the
# configure step of an ON build removes those objects, so that their warnings fail it.
set -uo pipefail
build_dir="$1"
shift
mode="OFF"
[ -f "$build_dir/warnings-as-errors" ] && read -r mode <"$build_dir/warnings-as-errors"
if [ "$mode" = "ON" ]; then
  exec "$@" -Werror
fi

object=""
previous=""
for arg in "$@"; do
  [ "$previous" = "-o" ] && object="$arg"
  previous="$arg"
done
messages="$(mktemp)"
trap 'rm -f "$messages"' EXIT
"$@" 2>"$messages"
status=$?
cat "$messages" >&2
if [ "$status" -eq 0 ] && [ -n "$object" ] && grep -q 'warning:' "$messages"; then
  echo "$object" >>"$build_dir/objects-with-warnings"
fi
exit "$status"
