#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test once:
#  1. a plain build (build/): the game, its data and tools, and the tests that run the real game
#     in a real window (the end-to-end scripts under Xvfb and the Debian package test);
#  2. the browser build (build-web/), compiled from the start beside everything else at the
#     lowest priority, and its test in a headless Chromium, run beside the sanitizer's unit tests;
#  3. a build with AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/), compiled
#     beside the window tests: every unit test, the tool tests and the soak; the first memory
#     fault or undefined behaviour stops the program and fails its test;
#  4. every fuzz target for a minute from its seed corpus, beside the window tests too.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
started=$SECONDS
phase_started=$SECONDS
# Tests passed in every ctest run, added up for the closing line.
passed_total=0
count_passed() {
  local line
  line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -1)" || return 0
  [[ "$line" =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]] || return 0
  passed_total=$((passed_total + BASH_REMATCH[2] - BASH_REMATCH[1]))
}
phase_done() {
  echo "test.sh: $1 took $(((SECONDS - phase_started) / 60)) min $(((SECONDS - phase_started) % 60)) s"
  phase_started=$SECONDS
}
# Prints the processor time (user + system) of every program the script started and has waited
# for: divided by the cores, the least time the run can take. Called in the script's own shell (not
# in a $(...) subshell, which would count only itself).
print_processor_time() {
  local t u s
  t="$(mktemp)"
  times > "$t"
  { read -r _; read -r u s; } < "$t"
  rm -f "$t"
  awk -v u="$u" -v s="$s" 'function sec(v) { sub(/s$/, "", v); split(v, p, "m"); return p[1] * 60 + p[2] }
    BEGIN { printf "test.sh: processor time of everything run: %.1f min (user %.1f, system %.1f)\n",
      (sec(u) + sec(s)) / 60, sec(u) / 60, sec(s) / 60 }'
}
bash "$root/scripts/deps.sh" --test
phase_done "installing what is missing"

# Background jobs run at the lowest priority, each in a process group of its own that is stopped
# if the script ends early.
background=()
stop_background() {
  local pid
  for pid in "${background[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
}
trap stop_background EXIT

# The browser build: its libraries (SDL from Debian's sources, the longest part) at once, the
# game as soon as the plain build has made the data it preloads.
mkdir -p "$root/build"
web_log="$root/build/web-build.log"
rm -f "$root/build/plain-build.done"
setsid nice -n 19 bash -c '
  bash "$1/scripts/web.sh" --no-deps --libs-only || exit 1
  while [ ! -f "$1/build/plain-build.done" ]; do sleep 2; done
  bash "$1/scripts/web.sh" --no-deps --data "$1/build/run"' _ "$root" > "$web_log" 2>&1 &
web_pid=$!
background+=("$web_pid")

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=ON -DG2_TEST_SET=window
cmake --build "$root/build" -j"$jobs"
touch "$root/build/plain-build.done"
phase_done "the plain build"

# The window tests mostly wait on the game they drive, so the sanitizer build compiles beside
# them at the lowest priority (the game under test keeps the processor it needs), in a process
# group of its own that is stopped if the script ends early.
sanitize_log="$root/build/sanitize-build.log"
setsid nice -n 19 bash -c '
  cmake -S "$1" -B "$1/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=ON \
    -DG2_SANITIZE=ON -DG2_TEST_SET=unit && cmake --build "$1/build-sanitize" -j"$2"' _ "$root" "$jobs" \
  > "$sanitize_log" 2>&1 &
sanitize_pid=$!
background+=("$sanitize_pid")
# The fuzz targets too: built with clang and each run for its minute from its seed corpus (and the
# plain build's worlds and songs), two at a time, on the processor time the window tests leave.
fuzz_log="$root/build/fuzz.log"
setsid nice -n 19 bash "$root/scripts/fuzz.sh" 60 > "$fuzz_log" 2>&1 &
fuzz_pid=$!
background+=("$fuzz_pid")
# The browser test runs later, beside the sanitizer's unit tests.
(cd "$root/build" && ctest --output-on-failure -j"$jobs" -E '^web_browser$') 2>&1 | tee "$root/build/window-tests.log"
count_passed "$root/build/window-tests.log"
phase_done "the window tests (the sanitizer and browser builds and the fuzz runs beside them)"
if ! wait "$sanitize_pid"; then
  tail -40 "$sanitize_log"
  echo "test.sh: the sanitizer build failed; its whole output is in $sanitize_log"
  exit 1
fi
phase_done "the rest of the sanitizer build"
if ! wait "$web_pid"; then
  tail -40 "$web_log"
  echo "test.sh: the browser build failed; its whole output is in $web_log"
  exit 1
fi
phase_done "the rest of the browser build"
# The sanitizer's unit tests are checked at a low priority beside the browser test, which plays
# the game in real time.
setsid nice -n 10 bash -c 'cd "$1/build-sanitize" && ctest --output-on-failure -j"$2"' _ "$root" "$jobs" \
  > "$root/build/sanitize-tests.log" 2>&1 &
sanitize_tests_pid=$!
background+=("$sanitize_tests_pid")
web_status=0
(cd "$root/build" && ctest --output-on-failure -R '^web_browser$') 2>&1 | tee "$root/build/web-test.log" \
  || web_status=1
count_passed "$root/build/web-test.log"
phase_done "the browser test (the sanitizer's unit tests beside it)"
sanitize_status=0
wait "$sanitize_tests_pid" || sanitize_status=1
grep -E 'tests passed|Total Test time' "$root/build/sanitize-tests.log" || true
count_passed "$root/build/sanitize-tests.log"
if [ "$sanitize_status" != 0 ]; then
  grep -E "Failed|\*\*\*|Timeout" "$root/build/sanitize-tests.log" | tail -20
  echo "test.sh: unit tests failed under the sanitizers; the whole output is in $root/build/sanitize-tests.log"
fi
[ "$web_status" = 0 ] && [ "$sanitize_status" = 0 ] || exit 1
phase_done "the rest of the unit tests under the sanitizers"

fuzz_status=0
wait "$fuzz_pid" || fuzz_status=1
trap - EXIT
grep -E '^(ok|FAIL) ' "$fuzz_log" || true
if [ "$fuzz_status" != 0 ]; then
  tail -40 "$fuzz_log"
  echo "test.sh: a fuzz target failed or did not build; the whole output is in $fuzz_log"
  exit 1
fi
passed_total=$((passed_total + $(grep -c '^ok ' "$fuzz_log")))
phase_done "the rest of the fuzz runs"
print_processor_time
echo "tests: $passed_total passed, 0 failed"
echo "All tests passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s."
