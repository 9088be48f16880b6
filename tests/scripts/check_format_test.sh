#!/usr/bin/env bash
# check-format.sh and format.sh against a small tree with the project's .clang-format: a tree laid
# out by it passes; a source laid out otherwise fails and is named; format.sh puts it right, after
# which the check passes; a build tree is neither checked nor formatted.
#   check_format_test.sh SOURCE_DIR
set -uo pipefail
source_dir="$1"
check="$source_dir/scripts/check-format.sh"
format="$source_dir/scripts/format.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/expect.sh"

tree="$work/tree"
write() { # write FILE TEXT
  make_folder_of "$tree/$1"
  printf '%b' "$2" >"$tree/$1"
}
clean_tree() {
  rm -rf "$tree"
  mkdir -p "$tree"
  cp "$source_dir/.clang-format" "$tree/.clang-format"
  write comm/CSerial.h '#pragma once\n\nclass CSerial\n{\npublic:\n    int read(char* buffer, int size);\n};\n'
  write comm/CSerial.cpp '#include "CSerial.h"\n\nint CSerial::read(char* buffer, int size)\n{\n    if (size > 0)\n        buffer[0] = 0;\n    return size;\n}\n'
  # generated code in a build tree is nobody's layout
  write build/CMakeCache.txt ''
  write build/moc_x.cpp 'int   f( ){return 0 ;}\n'
}

clean_tree
expect_status "sources laid out by .clang-format pass" 0 "every source follows" "$check" "$tree"

clean_tree
write comm/CModbus.cpp 'int crc(int a) {\n  return a;\n}\n'
expect_status "a function brace on the line and two-space indents fail" 1 "comm/CModbus.cpp" "$check" "$tree"

clean_tree
write device/deviceNew.cpp '#include "b.h"\n#include "a.h"\n\nvoid f()\n{\n    if (true) return;\n}\n'
expect_status "unsorted includes and an if on one line fail" 1 "device/deviceNew.cpp" "$check" "$tree"

expect_status "format.sh lays the sources out" 0 "" "$format" "$tree"
expect_status "after format.sh the check passes" 0 "every source follows" "$check" "$tree"
if ! grep -q '^int   f( ){return 0 ;}$' "$tree/build/moc_x.cpp"; then
  echo "FAIL format.sh changed a file in a build tree"
  failures=$((failures + 1))
fi

# Without the formatter the check says so instead of passing.
expect_status "a missing formatter is reported" 2 "not found" env CLANG_FORMAT=no-such-formatter "$check" "$tree"

exit $((failures > 0))
