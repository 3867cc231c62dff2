#!/usr/bin/env bash
# Runs the host's libFuzzer targets (host/fuzz/) from their seed corpus.
#   scripts/fuzz.sh TARGET SECONDS   one target, e.g. overnight: scripts/fuzz.sh deep_link_url 28800
#   scripts/fuzz.sh all SECONDS      every target in turn (the bench step runs `all 30`), at most
#                                    FUZZ_TOTAL_LIMIT seconds in all (240 unless set)
#   scripts/fuzz.sh list             the targets
# Targets are built in host/build-sanitize (cmake --preset sanitize) when
# needed. Inputs that add coverage collect in .run/fuzz/<target>/ and are the
# starting point of the next run on this machine; a crash's reproducer is
# written to .run/logs/fuzz-<target>-crash-<hash> and the script fails. A
# reproducer joins host/fuzz/corpus/<target>/ with its fix, where ctest
# replays it.
# For each target it prints
#   [bench] fuzz <target>: <execs> execs, <n> crashes (goal 0)
#   [bench] fuzz <target>: <execs/s> execs/s, coverage <cov> -> <cov> edges, <ft> -> <ft> features
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=host/build-sanitize
fuzz_dir=host/fuzz
logs=.run/logs

targets() { find "$fuzz_dir/corpus" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort; }

usage() {
  echo "usage: scripts/fuzz.sh TARGET|all SECONDS | list" >&2
  echo "targets: $(targets | tr '\n' ' ')" >&2
  exit 2
}

[ $# -ge 1 ] || usage
if [ "$1" = list ]; then targets; exit 0; fi
[ $# -eq 2 ] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -gt 0 ] || usage
seconds=$2
if [ "$1" = all ]; then
  mapfile -t chosen < <(targets)
  # The bench step's fuzzing stays under five minutes with start-up and
  # corpus loading: at most 240 s of fuzzing in all.
  if [ -n "${FUZZ_TOTAL_LIMIT:-240}" ] && [ $(( seconds * ${#chosen[@]} )) -gt "${FUZZ_TOTAL_LIMIT:-240}" ]; then
    seconds=$(( ${FUZZ_TOTAL_LIMIT:-240} / ${#chosen[@]} ))
  fi
else
  [ -d "$fuzz_dir/corpus/$1" ] || usage
  chosen=("$1")
fi

if [ ! -f "$build/build.ninja" ]; then
  (cd host && cmake --preset sanitize >/dev/null) || { echo "fuzz: configuring $build failed" >&2; exit 1; }
fi
ninja -C "$build" $(printf 'fuzz_%s ' "${chosen[@]}") >/dev/null || { echo "fuzz: building the targets failed" >&2; exit 1; }

mkdir -p "$logs"
failed=0
for target in "${chosen[@]}"; do
  work=".run/fuzz/$target"
  mkdir -p "$work"
  log="$logs/fuzz-$target.log"
  rm -f "$logs/fuzz-$target-"*-*
  dict=()
  [ -f "$fuzz_dir/dict/$target.dict" ] && dict=(-dict="$fuzz_dir/dict/$target.dict")
  # New inputs go to the work folder (the first one named), never into the
  # checked-in seeds.
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$logs/fuzz-$target-" "${dict[@]}" "$work" "$fuzz_dir/corpus/$target" >"$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov() { grep -E "^#[0-9]+[[:space:]]+$1 " "$log" | tail -1 | sed -nE "s/.* $2: ([0-9]+).*/\1/p"; }
  crashes=$(find "$logs" -maxdepth 1 -name "fuzz-$target-*" \
              \( -name '*-crash-*' -o -name '*-leak-*' -o -name '*-timeout-*' -o -name '*-oom-*' \) | wc -l)
  if [ "$rc" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi
  echo "[bench] fuzz $target: ${execs:-0} execs, $crashes crashes (goal 0)"
  echo "[bench] fuzz $target: ${rate:-0} execs/s, coverage $(cov INITED cov) -> $(cov DONE cov) edges, $(cov INITED ft) -> $(cov DONE ft) features"
  if [ "$crashes" -gt 0 ]; then
    failed=1
    echo "fuzz: $target failed (exit $rc); its log is $log, the reproducer:"
    find "$logs" -maxdepth 1 -name "fuzz-$target-*-*" ! -name '*.log' -printf '  %p\n'
    grep -m1 -A6 -E "^(property failed|==[0-9]+==ERROR|SUMMARY)" "$log" | sed 's/^/  /'
  fi
done
exit $failed
