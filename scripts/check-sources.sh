#!/usr/bin/env bash
# Checks that every source file of the tree (.cpp, .h, .hpp, .cmake) is named in a CMakeLists.txt or
# an included .cmake file of its own folder or of a folder above it, by its path relative to that
# file's folder, or by ${CMAKE_CURRENT_SOURCE_DIR}/..., ${CMAKE_CURRENT_LIST_DIR}/... or
# ${CMAKE_SOURCE_DIR}/... . Sources are listed, never globbed: a file(GLOB) that picks up C++ files
# fails too, so that a file added on one branch cannot drop out of the build unseen when branches
# merge. A test source outside tests/support must be named <What>Test.cpp, the one pattern of test
# files. A folder holding a CMakeCache.txt is a build tree and is left out, and so are hidden folders.
#   check-sources.sh SOURCE_DIR
# Prints one line per fault and ends with status 1 when there is any.
set -uo pipefail
root="${1:?usage: check-sources.sh SOURCE_DIR}"
root="$(cd "$root" && pwd)" || exit 2

# The source files and the CMake files, build trees and hidden folders left out.
sources=()
cmake_files=()
while IFS= read -r -d '' file; do
  case "$file" in
    */CMakeLists.txt) cmake_files+=("$file") ;;
    *.cmake) cmake_files+=("$file"); sources+=("$file") ;;
    *) sources+=("$file") ;;
  esac
done < <("$(dirname "$0")/source-files.sh" "$root" --with-cmake)

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

# Every path a CMake file names (comments left out), made absolute.
declare -A listed=()
for cmake_file in "${cmake_files[@]}"; do
  dir="${cmake_file%/*}"
  rel_cmake="${cmake_file#"$root/"}"
  while IFS= read -r token; do
    case "$token" in
      '${CMAKE_CURRENT_SOURCE_DIR}/'* | '${CMAKE_CURRENT_LIST_DIR}/'*) path="$dir/${token#*\}/}" ;;
      '${CMAKE_SOURCE_DIR}/'* | '${PROJECT_SOURCE_DIR}/'*) path="$root/${token#*\}/}" ;;
      *'$'*) continue ;;
      *) path="$dir/$token" ;;
    esac
    listed["$path"]=1
  done < <(sed -e 's/#.*$//' -e 's/[()"]/ /g' "$cmake_file" | tr -s ' \t' '\n\n' | grep -v '^$')
  # A glob whose patterns take C++ files (or every file), by the line where it starts.
  while IFS= read -r lineno; do
    fault "$rel_cmake:$lineno: sources are globbed; list them by name"
  done < <(awk '
    { sub(/#.*/, "") }
    !open && tolower($0) ~ /file[ \t]*\([ \t]*glob/ { open = 1; start = NR; text = "" }
    open {
      text = text " " $0
      if (index($0, ")")) {
        open = 0
        if (text ~ /\*[^ \t")]*\.(cpp|cxx|cc|c|hpp|h)([ \t")]|$)/ || text ~ /\*([ \t")]|$)/)
          print start
      }
    }' "$cmake_file")
done

for file in "${sources[@]}"; do
  rel="${file#"$root/"}"
  # One naming pattern for test programs' sources: <What>Test.cpp.
  case "$rel" in
    tests/support/*) ;;
    tests/*.cpp) [[ "$rel" == *Test.cpp ]] || fault "$rel: a test source is named <What>Test.cpp" ;;
  esac
  [ -n "${listed[$file]:-}" ] && continue
  fault "$rel: listed in no CMakeLists"
done

if [ "$faults" -gt 0 ]; then
  echo "check-sources: $faults fault(s) in the source lists"
  exit 1
fi
echo "check-sources: every source file is listed"
