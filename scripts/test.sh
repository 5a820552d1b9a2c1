#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh" --test
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=ON
cmake --build "$root/build" -j"$(nproc)"
(cd "$root/build" && ctest --output-on-failure -j"$(nproc)")
# The whole suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer: the first
# memory fault or undefined behaviour stops the program and fails its test.
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=ON \
  -DG2_SANITIZE=ON
cmake --build "$root/build-sanitize" -j"$(nproc)"
(cd "$root/build-sanitize" && ctest --output-on-failure -j"$(nproc)")
# Every fuzz target for a minute from its seed corpus.
bash "$root/scripts/fuzz.sh" 60
