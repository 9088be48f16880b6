# Sourced by the tests of the project's scripts: runs a script and compares its exit status and output.
# Each failed expectation is printed and counted in $failures.
failures=0

# expect_status NAME EXPECTED_STATUS EXPECTED_TEXT COMMAND [ARGUMENTS...]
# EXPECTED_TEXT empty: any output.
expect_status() {
  local name="$1" want="$2" text="$3"
  shift 3
  local out status
  out="$("$@" 2>&1)"
  status=$?
  if [ "$status" -ne "$want" ]; then
    echo "FAIL $name: status $status, expected $want. Output: $out"
    failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $name: the output does not name \"$text\". Output: $out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# make_folder_of FILE: makes the folder FILE lies in, when it is not there yet (without starting a
# process for the name: a fixture tree is written many hundred times).
make_folder_of() {
  local folder="${1%/*}"
  [ "$folder" = "$1" ] || [ -d "$folder" ] || mkdir -p "$folder"
}

# copy_fixture WRITER TREE: makes TREE what the function WRITER writes into $tree, writing it once into a
# folder of $work and copying it for each case: writing it anew took a process for each of its
# folders, which made the tests slow on a busy machine.
copy_fixture() {
  local writer="$1" target="$2" made="$work/fixture-$1"
  if [ ! -d "$made" ]; then
    tree="$made"
    "$writer"
    tree="$target"
  fi
  rm -rf "$target"
  cp -a "$made" "$target"
}
