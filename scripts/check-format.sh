#!/usr/bin/env bash
# Checks that every C++ source of the project follows .clang-format; prints each place that does not
# and ends with status 1 (scripts/format.sh puts them right).
#   check-format.sh [SOURCE_DIR]
# CLANG_FORMAT names the formatter (default clang-format-14: another version lays out differently).
set -uo pipefail
scripts="$(cd "$(dirname "$0")" && pwd)"
root="${1:-$scripts/..}"
formatter="${CLANG_FORMAT:-clang-format-14}"
command -v "$formatter" >/dev/null || { echo "check-format: $formatter not found: run scripts/install-deps.sh" >&2; exit 2; }
[ -f "$root/.clang-format" ] || { echo "check-format: no .clang-format in $root" >&2; exit 2; }
# The files are shared out among the processors: one formatter over the whole tree took most of the
# check's time.
if "$scripts/source-files.sh" "$root" | xargs -0 -r -n 100 -P "$(nproc)" "$formatter" --dry-run -Werror --style=file; then
  echo "check-format: every source follows .clang-format"
else
  echo "check-format: sources differ from .clang-format: run scripts/format.sh"
  exit 1
fi
