#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test once:
#  1. a plain build (build/): the game, its data and tools, and the tests that run the real game
#     in a real window (the end-to-end scripts under Xvfb and the Debian package test);
#  2. a build with AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/): every unit
#     test, the tool tests and the soak; the first memory fault or undefined behaviour stops the
#     program and fails its test;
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
(cd "$root/build" && ctest --output-on-failure -j"$jobs")
phase_done "the window tests"

cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=ON \
  -DG2_SANITIZE=ON -DG2_TEST_SET=unit
cmake --build "$root/build-sanitize" -j"$jobs"
phase_done "the sanitizer build"
(cd "$root/build-sanitize" && ctest --output-on-failure -j"$jobs")
phase_done "the unit tests under the sanitizers"

bash "$root/scripts/fuzz.sh" 60
phase_done "the fuzz runs"
echo "All tests passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s."
