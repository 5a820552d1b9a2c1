#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test once:
#  1. a plain build (build/): the game, its data and tools, and the tests that run the real game
#     in a real window (the end-to-end scripts under Xvfb and the Debian package test);
#  2. a build with AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/), compiled
#     beside the window tests: every unit test, the tool tests and the soak; the first memory
#     fault or undefined behaviour stops the program and fails its test;
#  3. every fuzz target for a minute from its seed corpus.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
started=$SECONDS
phase_started=$SECONDS
phase_done() {
  echo "test.sh: $1 took $(((SECONDS - phase_started) / 60)) min $(((SECONDS - phase_started) % 60)) s"
  phase_started=$SECONDS
}
bash "$root/scripts/deps.sh" --test
phase_done "installing what is missing"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=ON -DG2_TEST_SET=window
cmake --build "$root/build" -j"$jobs"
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
trap 'kill -- -"$sanitize_pid" 2>/dev/null || true' EXIT
(cd "$root/build" && ctest --output-on-failure -j"$jobs")
phase_done "the window tests (the sanitizer build beside them)"
if ! wait "$sanitize_pid"; then
  tail -40 "$sanitize_log"
  echo "test.sh: the sanitizer build failed; its whole output is in $sanitize_log"
  exit 1
fi
trap - EXIT
phase_done "the rest of the sanitizer build"
(cd "$root/build-sanitize" && ctest --output-on-failure -j"$jobs")
phase_done "the unit tests under the sanitizers"

bash "$root/scripts/fuzz.sh" 60
phase_done "the fuzz runs"
echo "All tests passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s."
