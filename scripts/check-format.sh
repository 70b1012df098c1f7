#!/usr/bin/env bash
# Checks that the tracked C++ sources are laid out as .clang-format says.
# Differences are reported; LUMAVELL_FORMAT_STRICT=1 (as the test command
# sets it) makes them fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null 2>&1; then
  echo "format check skipped: $formatter is not installed"
  exit 0
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.hpp')
unformatted=()
for file in "${files[@]}"; do
  if ! "$formatter" --dry-run --Werror "$file" >/dev/null 2>&1; then unformatted+=("$file"); fi
done

if [ ${#unformatted[@]} -eq 0 ]; then
  echo "format check: all ${#files[@]} files match .clang-format"
  exit 0
fi
printf 'not formatted: %s\n' "${unformatted[@]}"
echo "format check: ${#unformatted[@]} of ${#files[@]} files differ from .clang-format (run $formatter -i on them)"
if [ "${LUMAVELL_FORMAT_STRICT:-0}" = "1" ]; then exit 1; fi
echo "format check: not fatal without LUMAVELL_FORMAT_STRICT=1"
