#!/usr/bin/env bash
# Runs a GoogleTest program as PARTS parts side by side, each with every PARTS-th of its test cases
# (GoogleTest's shards), and waits for all of them:  run-parts.sh PARTS PROGRAM [ARGUMENTS...]
# For a program whose cases mostly wait and take a small share of a processor: the parts wait
# together in one place of a parallel run instead of holding several. Each part's output is printed
# whole, in the order of the parts; the run fails when any part fails.
set -uo pipefail
parts="$1"
shift
work="$(mktemp -d)"
pids=()
stop() {
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
  rm -rf "$work"
  exit 1
}
trap stop INT TERM
for ((index = 0; index < parts; index++)); do
  GTEST_TOTAL_SHARDS="$parts" GTEST_SHARD_INDEX="$index" "$@" >"$work/part-$index" 2>&1 &
  pids+=($!)
done
status=0
for ((index = 0; index < parts; index++)); do
  wait "${pids[$index]}" || status=1
  echo "--- part $((index + 1)) of $parts"
  cat "$work/part-$index"
done
rm -rf "$work"
exit $status
