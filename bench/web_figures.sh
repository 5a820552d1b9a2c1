#!/usr/bin/env bash
# Figures of the browser build in headless Chromium, measured from inside the page: the sizes of
# its files, the time from the start of loading to the first frame, and for the title story,
# the main menu and a game the presents per 10 s (one per 17 ms slot is 588; the game presents
# every second slot, 294), the CPU time per frame of the game's own work, and the audio work per
# second of sound. Builds build-web/ first (scripts/web.sh).
# Usage: bash bench/web_figures.sh [OUT]
set -u
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
source "$source_dir/tests/e2e/tools/lib.sh"
web="$source_dir/build-web"
out="${1:-$web/figures}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
failures=0
source "$source_dir/tests/web/page_lib.sh"
trap stop_page EXIT

bash "$source_dir/scripts/web.sh" > "$out/build.log" 2>&1 || { tail -20 "$out/build.log"; exit 1; }
sizes=0
for f in glimber2.js glimber2.wasm glimber2.data; do
  size=$(stat -c %s "$web/$f")
  printf '%-16s %9d bytes\n' "$f" "$size"
  sizes=$((sizes + size))
done
printf '%-16s %9d bytes (%.2f MB; at most 4 MB)\n' "together" "$sizes" "$(echo "$sizes / 1000000" | bc -l)"

start_page || { echo "the web server or the browser did not start"; exit 1; }
for n in 1 2 3; do
  if [ "$n" = 1 ]; then cdp open "$url"; else cdp reload; fi
  wait_first_frame || { echo "no frame shown"; exit 1; }
  echo "load $n: first frame $(figure firstFrameMs) ms after the page began to load"
done

# measure NAME: ten seconds of the screen now shown.
measure() {
  cdp eval 'Module.g2RestartFigures()' > /dev/null
  sleep 10.6
  local f
  f=$(figures)
  echo "$1: $f" >> "$out/figures.txt"
  echo "$1:" "$(echo "$f" | /usr/bin/python3 -c 'import json, sys
f = json.load(sys.stdin)
print("%d presents in 10 s, CPU per frame %.2f ms on average and %.2f ms at most, audio %.1f ms per second of sound"
      % (f["presentsPer10s"], f["cpuPerFrameMs"], f["cpuPerFrameMaxMs"], f["audioMsPerSecond"]))')"
}
: > "$out/figures.txt"
measure "title story"
for _ in $(seq 1 20); do
  shot menu
  [ "$(pixel menu 68 124)" = "$(palette_rgb "$web/native/run/data/palette4.pal" 83)" ] && break
  press space 0.5
done
measure "main menu"
press Return 0.5
press space 4
measure "game, stage 1-1"
