#!/usr/bin/env bash
# Builds the fuzz targets with clang (build-fuzz/) and runs each one from its seed corpus.
#   scripts/fuzz.sh [SECONDS [TARGET...]]     SECONDS per target (default 60), all targets by default
# FUZZ_JOBS targets run side by side (default: the number of cores). New inputs found go to
# build-fuzz/corpus/TARGET, faults to build-fuzz/artifacts/. Exit status 1 when any target failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(midi_fuzz world_fuzz worldc_fuzz scores_fuzz palette_fuzz font_fuzz replay_fuzz settings_fuzz)
fi
jobs="${FUZZ_JOBS:-$(nproc)}"
out="$root/build-fuzz"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root/fuzz" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None "${launcher[@]}" >/dev/null
cmake --build "$out" -j"$(nproc)" --target "${targets[@]}"
mkdir -p "$out/artifacts" "$out/logs"

run_one() {
  local name="$1"
  mkdir -p "$out/corpus/$name"
  # The game's own built data files join the seeds when a build folder is there.
  local extra=()
  case "$name" in
    world_fuzz) [ -d "$root/build/run/world" ] && extra+=("$root/build/run/world") ;;
    midi_fuzz) [ -d "$root/build/run/world" ] && extra+=("$root/build/run/world") ;;
  esac
  local dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  local status=0
  "$out/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$out/artifacts/$name-" \
    "$out/corpus/$name" "$root/fuzz/corpus/$name" "${extra[@]}" >"$out/logs/$name.log" 2>&1 || status=$?
  local runs speed
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$name.log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/logs/$name.log" | tail -1)
  if [ "$status" -ne 0 ]; then
    echo "FAIL $name (status $status) after ${runs:-?} runs; log $out/logs/$name.log"
    grep -E "ERROR|runtime error|SUMMARY|Test unit written" "$out/logs/$name.log" | head -20 || true
    return 1
  fi
  echo "ok   $name: ${runs:-?} runs in ${seconds} s, ${speed:-?} exec/s"
}
export -f run_one
export out root seconds

failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || failed=1
exit $failed
