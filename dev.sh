#!/usr/bin/env bash
# The two entry points of the project on a fresh Debian 12 machine:
#   ./dev.sh run    install what is missing, build everything, start Velmor
#   ./dev.sh test   install what is missing, build everything, run every test
set -euo pipefail
cd "$(dirname "$0")"
case "${1:-}" in
  run|test) ;;
  *) echo "usage: ./dev.sh run | test" >&2; exit 2 ;;
esac
scripts/setup.sh
exec make -j3 "$1"
