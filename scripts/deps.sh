#!/usr/bin/env bash
# Installs the Debian packages the game, its tools and its tests need, when they are missing.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev libsdl2-gfx-dev libpng-dev zlib1g-dev abcmidi
  dpkg-dev file)
web=0
# --web: what scripts/web.sh needs (the browser build); --test includes it, with the browser the
# web end-to-end test drives.
if [ "${1:-}" = "--web" ] || [ "${1:-}" = "--test" ]; then
  web=1
  pkgs+=(emscripten)
fi
if [ "${1:-}" = "--test" ]; then
  pkgs+=(chromium python3-websocket)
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
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
updated=0
# The web build compiles SDL from Debian's source packages: apt needs source entries for the
# suites it already installs from (a copy of each binary entry as deb-src).
if [ "$web" = 1 ] && ! apt-cache showsrc libsdl2-gfx 2>/dev/null | grep -q '^Version:'; then
  list=/etc/apt/sources.list.d/glimber2-deb-src
  if compgen -G "/etc/apt/sources.list.d/*.sources" > /dev/null; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ "$f" = "$list.sources" ] && continue
      sed -n '/^Types:.*\bdeb\b/,/^$/p' "$f" | sed 's/^Types:.*/Types: deb-src/'
      echo
    done | $SUDO tee "$list.sources" > /dev/null
  fi
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee "$list.list" > /dev/null
  fi
  $SUDO apt-get update -qq
  updated=1
fi
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
echo "Installing missing packages: ${missing[*]}"
[ "$updated" = 1 ] || $SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
