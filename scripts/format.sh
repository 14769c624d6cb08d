#!/usr/bin/env bash
# Formats every C++ file of src/, tests/ and bench/ with the repository's .clang-format; with --check only
# lists the files that differ (exit status 1). Debian 12's clang-format 14 alone: other versions place some
# constructs differently, so the check would flip between machines.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
mapfile -d '' files < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
if [ "${1:-}" = --check ]; then
  differ=()
  for f in "${files[@]}"; do
    "$format" --dry-run -Werror "$f" 2>/dev/null || differ+=("$f")
  done
  if [ ${#differ[@]} -gt 0 ]; then
    echo "not formatted ($format, .clang-format; scripts/format.sh formats them):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    exit 1
  fi
else
  "$format" -i "${files[@]}"
fi
