#!/usr/bin/env bash
# Checks that the source folders only include downwards:
#   adjust (the adjust library includes nothing of ours)
#   platform <- core <- comm, catalogue <- device <- Justierung, models <- datalogger <- recorder
#            <- control <- shell <- params, logger, lookup <- mixer, pressure <- app
# A file may include headers of its own folder and of any folder below it; an include of a folder
# above it, or of another folder on the same level, fails. Below shell no file includes a Qt widget
# header; the traffic monitor window is the one exception (platform's UI service lies in platform,
# which this rule does not cover). A test folder includes no header of another test folder: shared
# fixtures live in tests/support.
#   check-layers.sh SOURCE_DIR QTWIDGETS_INCLUDE_DIR
# Prints one line per fault and ends with status 1 when there is any.
set -uo pipefail
root="$1"
widgets_dir="$2"

declare -A level=(
  [adjust]=0 [platform]=0 [core]=1 [comm]=2 [catalogue]=2 [device]=3 [Justierung]=4 [models]=4 [datalogger]=5
  [recorder]=6 [control]=7 [shell]=8 [params]=9 [logger]=9 [mixer]=10 [pressure]=10 [lookup]=9 [app]=11)
# The folders where no widget header may appear, and the files among them that are windows.
widget_free=" adjust core comm catalogue device Justierung models datalogger recorder control "
widget_exempt=" comm/TComMonitor.h comm/TComMonitor.cpp "

if [ ! -d "$widgets_dir" ] || [ ! -e "$widgets_dir/QWidget" ]; then
  echo "check-layers: $widgets_dir is not the QtWidgets include folder" >&2
  exit 2
fi

# Every header of a layer folder, by its path relative to the folder and by its path below any
# subfolder (includes name "serial/SerialPort.h" or, with the subfolder on the include path, the bare
# name): name -> owning folder(s).
declare -A owner=()
add_owner() {
  local name="$1" folder="$2"
  case " ${owner[$name]:-} " in
    *" $folder "*) ;;
    *) owner[$name]="${owner[$name]:+${owner[$name]} }$folder" ;;
  esac
}
# The layer folders there are; one find and one grep go through all of them, as a few processes for
# each folder made the check slow on a busy machine.
folders=()
for folder in "${!level[@]}"; do
  [ -d "$root/$folder" ] && folders+=("$root/$folder")
done
if [ ${#folders[@]} -gt 0 ]; then
  while IFS= read -r -d '' header; do
    rel="${header#"$root/"}"
    folder="${rel%%/*}"
    rel="${rel#*/}"
    add_owner "$rel" "$folder"
    add_owner "${rel##*/}" "$folder"
  done < <(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.hpp' \) -print0)
fi

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

# Takes apart an include line as grep -n gives it (file:line:text) into file, lineno, line and rel_file.
split_entry() {
  file="${1%%:*}"
  local rest="${1#*:}"
  lineno="${rest%%:*}"
  line="${rest#*:}"
  rel_file="${file#"$root/"}"
}

# The include lines of the folders' sources as file:line:text, picked out by one grep: reading every
# line in the shell took minutes on a busy machine.
while IFS= read -r entry; do
  split_entry "$entry"
  folder="${rel_file%%/*}"
  mine=${level[$folder]}
  [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
  kind="${BASH_REMATCH[1]}"
  name="${BASH_REMATCH[2]}"
  where="$rel_file:$lineno"
  if [ "$kind" = "<" ]; then
    case "$widget_free" in *" $folder "*) ;; *) continue ;; esac
    case "$widget_exempt" in *" $rel_file "*) continue ;; esac
    base="${name#QtWidgets/}"
    if [ "$name" = "QtWidgets" ] || [ -e "$widgets_dir/$base" ]; then
      fault "$where: widget header <$name> in $folder/"
    fi
    continue
  fi
  # A header beside the including file is its own folder's.
  [ -e "${file%/*}/$name" ] && continue
  owners="${owner[$name]:-}"
  [ -n "$owners" ] || continue   # generated or outside the layer folders
  case " $owners " in *" $folder "*) continue ;; esac
  for target in $owners; do
    theirs=${level[$target]}
    if [ "$theirs" -gt "$mine" ]; then
      fault "$where: $folder/ includes \"$name\" of $target/, which lies above it"
    elif [ "$theirs" -eq "$mine" ]; then
      fault "$where: $folder/ includes \"$name\" of $target/, which lies on the same level"
    fi
  done
done < <([ ${#folders[@]} -eq 0 ] ||
         grep -rnaE --include='*.h' --include='*.hpp' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include' \
           "${folders[@]}")

# Test folders: a test includes headers of its own folder, of tests/support and of the program's
# folders; a fixture that two test folders need lives in tests/support, never in one of them.
if [ -d "$root/tests" ]; then
  declare -A test_owner=()
  while IFS= read -r -d '' header; do
    folder="${header#"$root/tests/"}"
    case "$folder" in */*) folder="${folder%/*}" ;; *) folder=. ;; esac
    case "$folder" in support | support/*) continue ;; esac
    test_owner["${header##*/}"]="$folder"
  done < <(find "$root/tests" -type f \( -name '*.h' -o -name '*.hpp' \) -print0)
  while IFS= read -r entry; do
    split_entry "$entry"
    folder="${file#"$root/tests/"}"
    case "$folder" in */*) folder="${folder%/*}" ;; *) folder=. ;; esac
    [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    name="${BASH_REMATCH[1]}"
    [ -e "${file%/*}/$name" ] && continue
    theirs="${test_owner[${name##*/}]:-}"
    if [ -n "$theirs" ] && [ "$theirs" != "$folder" ]; then
      fault "$rel_file:$lineno: tests/$folder/ includes \"$name\" of tests/$theirs/; a shared fixture belongs in tests/support"
    fi
  done < <(grep -rnaE --include='*.h' --include='*.hpp' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include' "$root/tests")
  # Nor does a test folder put another one on its include path.
  while IFS=: read -r cmake_file lineno _; do
    fault "${cmake_file#"$root/"}:$lineno: a test folder's include path names another test folder; a shared fixture belongs in tests/support"
  done < <(grep -rn -E 'include_directories\(.*/tests/([^s/]|s[^u]|su[^p])' "$root/tests" \
             --include=CMakeLists.txt --include='*.cmake' || true)
fi

if [ "$faults" -gt 0 ]; then
  echo "check-layers: $faults include(s) against the layer order"
  exit 1
fi
echo "check-layers: every include points down"
