#!/usr/bin/env bash
# Installs the Debian packages the game, its tools and its tests need, when they are missing.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev libsdl2-gfx-dev libpng-dev abcmidi
  dpkg-dev file)
if [ "${1:-}" = "--test" ]; then
  pkgs+=(googletest libgtest-dev xvfb xauth xdotool imagemagick sox x11-utils)
  # Fuzz targets: clang and its libFuzzer and sanitizer runtimes.
  pkgs+=(clang libclang-rt-dev)
  # The Debian package and its checks.
  pkgs+=(lintian desktop-file-utils appstream)
fi
missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
