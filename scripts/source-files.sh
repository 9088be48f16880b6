#!/usr/bin/env bash
# Prints the project's C++ sources (.cpp, .h, .hpp), NUL-separated: every one below SOURCE_DIR except
# in hidden folders and in build trees (a folder holding a CMakeCache.txt). With --with-cmake it adds
# the CMakeLists.txt and .cmake files.
#   source-files.sh SOURCE_DIR [--with-cmake]
set -euo pipefail
root="${1:?usage: source-files.sh SOURCE_DIR [--with-cmake]}"
names=(-name '*.cpp' -o -name '*.h' -o -name '*.hpp')
[ "${2:-}" = "--with-cmake" ] && names+=(-o -name CMakeLists.txt -o -name '*.cmake')
# One walk finds the build trees' caches with the sources; asking each folder whether it holds a
# cache started a process per folder, which made the checks slow on a busy machine.
mapfile -d '' -t found < <(find "$root" \( -name '.*' -not -path "$root" -prune \) \
  -o \( -type f \( -name CMakeCache.txt -o "${names[@]}" \) -print0 \))
builds=()
for file in "${found[@]}"; do
  [[ "$file" == */CMakeCache.txt ]] && builds+=("${file%CMakeCache.txt}")
done
for file in "${found[@]}"; do
  [[ "$file" == */CMakeCache.txt ]] && continue
  for build in "${builds[@]}"; do
    [[ "$file" == "$build"* ]] && continue 2
  done
  printf '%s\0' "$file"
done | sort -z
