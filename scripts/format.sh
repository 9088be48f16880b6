#!/usr/bin/env bash
# Formats every C++ source of the project in place with the layout of .clang-format.
#   format.sh [SOURCE_DIR]
# CLANG_FORMAT names the formatter (default clang-format-14: another version lays out differently).
set -euo pipefail
scripts="$(cd "$(dirname "$0")" && pwd)"
root="${1:-$scripts/..}"
formatter="${CLANG_FORMAT:-clang-format-14}"
command -v "$formatter" >/dev/null || { echo "format: $formatter not found: run scripts/install-deps.sh" >&2; exit 2; }
"$scripts/source-files.sh" "$root" | xargs -0 -r "$formatter" -i --style=file
