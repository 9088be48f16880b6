#!/usr/bin/env bash
# Prints the project's C++ sources (.cpp, .h, .hpp), NUL-separated: every one below SOURCE_DIR except
# in hidden folders and in build trees (a folder holding a CMakeCache.txt). With --with-cmake it adds
# the CMakeLists.txt and .cmake files.
#   source-files.sh SOURCE_DIR [--with-cmake]
set -euo pipefail
root="${1:?usage: source-files.sh SOURCE_DIR [--with-cmake]}"
names=(-name '*.cpp' -o -name '*.h' -o -name '*.hpp')
[ "${2:-}" = "--with-cmake" ] && names+=(-o -name CMakeLists.txt -o -name '*.cmake')
find "$root" \( -name '.*' -not -path "$root" -prune \) \
  -o \( -type d -exec test -e '{}/CMakeCache.txt' \; -prune \) \
  -o \( -type f \( "${names[@]}" \) -print0 \) | sort -z
