#!/usr/bin/env bash
# Installs what is missing, builds the game and its data, and starts it from its run folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=OFF
cmake --build "$root/build" --target glimber2 -j"$(nproc)"
cd "$root/build/run"
exec ./glimber2 "$@"
