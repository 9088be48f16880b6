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

# Every path a CMake file names (comments left out), made absolute, and every glob whose patterns
# take C++ files (or every file), by the line where it starts: one awk reads all CMake files, as a
# few processes for each file made the check slow on a busy machine.
declare -A listed=()
while IFS=$'\t' read -r kind cmake_file item; do
  if [ "$kind" = G ]; then
    fault "${cmake_file#"$root/"}:$item: sources are globbed; list them by name"
    continue
  fi
  dir="${cmake_file%/*}"
  case "$item" in
    '${CMAKE_CURRENT_SOURCE_DIR}/'* | '${CMAKE_CURRENT_LIST_DIR}/'*) path="$dir/${item#*\}/}" ;;
    '${CMAKE_SOURCE_DIR}/'* | '${PROJECT_SOURCE_DIR}/'*) path="$root/${item#*\}/}" ;;
    *'$'*) continue ;;
    *) path="$dir/$item" ;;
  esac
  listed["$path"]=1
done < <([ ${#cmake_files[@]} -eq 0 ] || awk '
  FNR == 1 { open = 0 }
  {
    sub(/#.*/, "")
    tokens = $0
    gsub(/[()"]/, " ", tokens)
    n = split(tokens, token, /[ \t]+/)
    for (i = 1; i <= n; i++)
      if (token[i] != "")
        print "T\t" FILENAME "\t" token[i]
  }
  !open && tolower($0) ~ /file[ \t]*\([ \t]*glob/ { open = 1; start = FNR; text = "" }
  open {
    text = text " " $0
    if (index($0, ")")) {
      open = 0
      if (text ~ /\*[^ \t")]*\.(cpp|cxx|cc|c|hpp|h)([ \t")]|$)/ || text ~ /\*([ \t")]|$)/)
        print "G\t" FILENAME "\t" start
    }
  }' "${cmake_files[@]}")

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
