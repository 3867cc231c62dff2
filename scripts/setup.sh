#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Velmor:
# the Debian packages of scripts/debian-packages.txt and the npm dependencies of
# every Node project (npm ci, skipped while the lockfile is unchanged).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

need_node_major=20
if ! command -v node >/dev/null 2>&1; then
  echo "setup: Node.js $need_node_major or newer is required (node not found)" >&2
  exit 1
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt "$need_node_major" ]; then
  echo "setup: Node.js $need_node_major or newer is required (found $(node -v))" >&2
  exit 1
fi

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$root/scripts/debian-packages.txt")
missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# npm ci per Node project, only when its lockfile changed since the last install.
for dir in web backend host/tests/desktop; do
  [ -f "$root/$dir/package-lock.json" ] || continue
  stamp="$root/$dir/node_modules/.velmor-lock-hash"
  hash=$(sha256sum "$root/$dir/package-lock.json" | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$hash" ]; then
    echo "setup: npm ci in $dir"
    (cd "$root/$dir" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$hash" > "$stamp"
  fi
done
