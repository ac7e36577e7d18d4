#!/usr/bin/env bash
# Checks that every C and C++ file in the repository is laid out as .clang-format says and names
# the ones that are not; exit status 1 when any differs.
#   scripts/check-format.sh          check only
#   scripts/check-format.sh --fix    rewrite the files that differ
# The layout depends on the clang-format version: this uses Debian's clang-format 14, as CI does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

formatter="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$formatter" ]; then
  echo "check-format: clang-format not found (install the Debian package clang-format)" >&2
  exit 2
fi

fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; fi

mapfile -t files < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
different=()
for file in "${files[@]}"; do
  if ! "$formatter" --style=file "$file" | cmp -s - "$file"; then
    different+=("$file")
  fi
done

if [ ${#different[@]} -eq 0 ]; then
  echo "check-format: all ${#files[@]} files formatted"
  exit 0
fi
if [ "$fix" -eq 1 ]; then
  "$formatter" --style=file -i "${different[@]}"
  echo "check-format: reformatted ${#different[@]} files"
  exit 0
fi
printf 'check-format: not formatted: %s\n' "${different[@]}" >&2
echo "check-format: ${#different[@]} of ${#files[@]} files differ; scripts/check-format.sh --fix rewrites them" >&2
exit 1
