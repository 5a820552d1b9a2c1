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
bash "$root/scripts/deps.sh" --test

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=ON -DG2_TEST_SET=window
cmake --build "$root/build" -j"$jobs"
(cd "$root/build" && ctest --output-on-failure -j"$jobs")

cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=ON \
  -DG2_SANITIZE=ON -DG2_TEST_SET=unit
cmake --build "$root/build-sanitize" -j"$jobs"
(cd "$root/build-sanitize" && ctest --output-on-failure -j"$jobs")

bash "$root/scripts/fuzz.sh" 60
echo "All tests passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s."
