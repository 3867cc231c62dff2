#!/usr/bin/env bash
# Checks that the native host's C++ sources are formatted as host/.clang-format
# says; with --fix, formats them in place instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -- 'host/*.cpp' 'host/*.h')
if [ ${#files[@]} -eq 0 ]; then
  echo "check-host-format: no host sources found" >&2
  exit 1
fi
if [ "${1:-}" = "--fix" ]; then
  clang-format -i --style=file "${files[@]}"
else
  clang-format --dry-run -Werror --style=file "${files[@]}"
fi
