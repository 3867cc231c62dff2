#!/usr/bin/env bash
# Starts Velmor from the build: the local back end on a loopback port with the
# demo account seeded, then the desktop client pointed at it. Without a display
# the web build of the client is served on a loopback address instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

export VELMOR_BACKEND_HOST=${VELMOR_BACKEND_HOST:-127.0.0.1}
export VELMOR_BACKEND_PORT=${VELMOR_BACKEND_PORT:-8787}
export VELMOR_DATA_DIR=${VELMOR_DATA_DIR:-$root/.data/backend}
export VELMOR_DEV_MODE=${VELMOR_DEV_MODE:-1}
export VELMOR_DEMO_PASSWORD=${VELMOR_DEMO_PASSWORD:-velmor-demo}
mkdir -p "$VELMOR_DATA_DIR" "$root/.run"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

(cd backend && npm run --silent seed)
(cd backend && exec node dist/main.js) > "$root/.run/backend.log" 2>&1 &
pids+=($!)

backend="http://$VELMOR_BACKEND_HOST:$VELMOR_BACKEND_PORT"
for _ in $(seq 1 100); do
  curl -fsS "$backend/api/status" >/dev/null 2>&1 && break
  kill -0 "${pids[0]}" 2>/dev/null || { echo "run: the back end did not start; see .run/backend.log" >&2; tail -n 40 "$root/.run/backend.log" >&2; exit 1; }
  sleep 0.2
done
echo "run: back end at $backend (log: .run/backend.log)"
echo "run: demo account demo@velmor.local / $VELMOR_DEMO_PASSWORD"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
  [ -x scripts/install-desktop-entry.sh ] && scripts/install-desktop-entry.sh ${VELMOR_DESKTOP_BIN:+"$VELMOR_DESKTOP_BIN"}
  echo "run: starting the desktop client"
  "${VELMOR_DESKTOP_BIN:-host/build/velmor}" "$@"
else
  port=${VELMOR_WEB_PORT:-4500}
  echo "run: no display found (DISPLAY and WAYLAND_DISPLAY are unset), so the desktop window cannot open."
  echo "run: serving the web build of the client instead at http://127.0.0.1:$port/"
  echo "run: sign in with demo@velmor.local / $VELMOR_DEMO_PASSWORD; press Ctrl+C to stop"
  (cd web && exec npx vite preview --host 127.0.0.1 --port "$port" --strictPort) &
  pids+=($!)
  wait "${pids[-1]}"
fi
