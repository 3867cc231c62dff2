#!/usr/bin/env bash
# Runs every test suite of the project in parallel against the build that
# `make build` made, each bounded in time, and prints a summary. Each suite's
# whole output is kept in .run/logs/<suite>.log; a failing suite's log is shown.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
logs="$root/.run/logs"
rm -rf "$logs" && mkdir -p "$logs"

# name | time limit in seconds | command
# The benchmarks run alone after the rest, so their figures are not skewed by
# the other suites and they do not slow the end-to-end tests down.
suites=(
  "host|1200|ctest --test-dir host/build --output-on-failure --timeout 300 -j2"
  "host-sanitize|1200|ctest --test-dir host/build-sanitize --output-on-failure --timeout 300 -j2"
  "web-unit|900|cd web && npm test --silent"
  "web-e2e|2400|cd web && npm run --silent test:e2e"
  "backend|900|cd backend && npm test --silent"
  "lint|600|(cd web && npm run --silent lint) && (cd backend && npm run --silent lint && npm run --silent typecheck) && scripts/check-host-format.sh"
)

declare -A pids started
for entry in "${suites[@]}"; do
  IFS='|' read -r name limit cmd <<<"$entry"
  started[$name]=$(date +%s)
  ( timeout --kill-after=30 "$limit" bash -c "$cmd" >"$logs/$name.log" 2>&1 ) &
  pids[$name]=$!
  echo "test: started $name"
done

failed=()
for entry in "${suites[@]}"; do
  IFS='|' read -r name _ _ <<<"$entry"
  wait "${pids[$name]}"; rc=$?
  secs=$(( $(date +%s) - ${started[$name]} ))
  if [ $rc -eq 0 ]; then
    echo "test: PASS $name (${secs}s)"
  else
    [ $rc -eq 124 ] && echo "test: TIMEOUT $name (${secs}s)" || echo "test: FAIL $name (exit $rc, ${secs}s)"
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -eq 0 ]; then
  bench_t0=$(date +%s)
  echo "test: started bench"
  # The web benchmarks measure the host as users run it: its release build.
  timeout --kill-after=30 1200 bash -c "ninja -C host/build bench && make --no-print-directory host-release && cd web && npm run --silent bench" >"$logs/bench.log" 2>&1; rc=$?
  secs=$(( $(date +%s) - bench_t0 ))
  if [ $rc -eq 0 ]; then echo "test: PASS bench (${secs}s)"; else echo "test: FAIL bench (exit $rc, ${secs}s)"; failed+=(bench); fi

  # The fuzz targets, each for a fixed time, alone like the benchmarks.
  fuzz_t0=$(date +%s)
  echo "test: started bench-fuzz"
  timeout --kill-after=30 420 scripts/fuzz.sh all 30 >"$logs/bench-fuzz.log" 2>&1; rc=$?
  secs=$(( $(date +%s) - fuzz_t0 ))
  if [ $rc -eq 0 ]; then echo "test: PASS bench-fuzz (${secs}s)"; else echo "test: FAIL bench-fuzz (exit $rc, ${secs}s)"; failed+=(bench-fuzz); fi
fi

for name in "${failed[@]}"; do
  echo
  echo "===== $name (last 200 lines of .run/logs/$name.log) ====="
  tail -n 200 "$logs/$name.log"
done

if [ ${#failed[@]} -gt 0 ]; then
  # Only the end of this output may reach whoever reads a CI result: close it
  # with each failed suite's failing tests and their first error lines.
  for name in "${failed[@]}"; do
    echo
    echo "===== $name: failing tests and errors ====="
    sed -e 's/\x1b\[[0-9;]*m//g' "$logs/$name.log" \
      | grep -E "^ *(FAIL|×|✗) |(Error|error):|^ *❯ .*:[0-9]+:[0-9]+|Test timed out|\(retry x[0-9]+\)|^[0-9]+% tests passed|^ *[0-9]+ - .*\(Failed\)" \
      | awk '!seen[$0]++' | head -n 60
  done
  echo
  echo "test: ${#failed[@]} suite(s) failed: ${failed[*]}"
  exit 1
fi
grep -hE "goal|\[bench\]" "$logs"/bench*.log 2>/dev/null | sed -e 's/\x1b\[[0-9;]*m//g' -e 's/^/bench: /'
echo "test: all suites passed"
