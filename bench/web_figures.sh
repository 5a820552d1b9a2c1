#!/usr/bin/env bash
# Figures of the browser build in headless Chromium, measured from inside the page, against a
# site already built (scripts/web.sh makes build-web/; nothing is built here): the time from the
# start of loading to the first frame on a cold load (empty browser profile) and a warm one (a
# reload), the bytes the page fetched (as the server sent them, and as precompressed copies would
# be), and for the title story, the main menu and a game the presents per 10 s (one per 17 ms
# slot is 588; the game presents every second slot, 294), the longest frame (from the display
# refresh a picture was made on to the next), the CPU time per frame of the game's own work, the
# audio work per second of sound and the audio buffers that came late.
# Usage: bash bench/web_figures.sh [--port N] [--timer-pacing] [SITE [OUT]]
#   --port N        serve on this port of 127.0.0.1 (8642 by default)
#   --timer-pacing  frames waited by timers alone, as the game did before it waited on the display
set -u
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
source "$source_dir/tests/e2e/tools/lib.sh"
port=8642
query=""
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="$2"; shift ;;
    --timer-pacing) query="?pacing=timer" ;;
    -*) echo "usage: bash bench/web_figures.sh [--port N] [--timer-pacing] [SITE [OUT]]"; exit 2 ;;
    *) break ;;
  esac
  shift
done
web="$(cd "${1:-$source_dir/build-web}" && pwd)" || exit 1
[ -f "$web/index.html" ] && [ -f "$web/glimber2.wasm" ] || { echo "no site in $web: run bash scripts/web.sh"; exit 1; }
out="${2:-$source_dir/build-web-work/figures}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
failures=0
source "$source_dir/tests/web/page_lib.sh"
trap stop_page EXIT

raw=0
packed=0
for f in index.html glimber2.js glimber2.wasm glimber2.data; do
  size=$(stat -c %s "$web/$f")
  gz=$size
  [ -f "$web/$f.gz" ] && gz=$(stat -c %s "$web/$f.gz")
  printf '%-16s %9d bytes, %9d gzipped\n' "$f" "$size" "$gz"
  raw=$((raw + size))
  packed=$((packed + gz))
done

page_port=$port start_page || { echo "the web server or the browser did not start"; exit 1; }
url="$url$query"
fetched() {
  cdp eval '(function () { var n = 0; performance.getEntriesByType("navigation").concat(
    performance.getEntriesByType("resource")).forEach(function (e) { n += e.transferSize; }); return n; })()'
}
for n in 1 2; do
  if [ "$n" = 1 ]; then cdp open "$url"; else cdp reload; fi
  wait_first_frame || { echo "no frame shown"; exit 1; }
  [ "$n" = 1 ] && what=cold || what=warm
  echo "$what load: first frame $(figure firstFrameMs) ms after the page began to load; $(fetched) bytes fetched"
done
echo "bytes to fetch: $raw as served here, $packed from the precompressed copies"

# measure NAME: ten seconds of the screen now shown.
measure() {
  cdp eval 'Module.g2RestartFigures()' > /dev/null
  sleep 10.6
  local f
  f=$(figures)
  echo "$1: $f" >> "$out/figures.txt"
  echo "$1:" "$(echo "$f" | /usr/bin/python3 -c 'import json, sys
f = json.load(sys.stdin)
print("%d presents in 10 s, longest frame %.1f ms (refresh %.1f ms), CPU per frame %.2f ms on average and %.2f ms at most, "
      "audio %.1f ms per second of sound, %d late audio buffers"
      % (f["presentsPer10s"], f["longestFrameMs"], f["refreshMs"], f["cpuPerFrameMs"], f["cpuPerFrameMaxMs"],
         f["audioMsPerSecond"], f["audioLate"]))')"
}
: > "$out/figures.txt"
measure "title story"
# The menu's box colour, from the palette of whichever native build made the data.
box=""
for run in "$source_dir/build-web-work/native/run" "$source_dir/build/run"; do
  [ -f "$run/data/palette4.pal" ] && { box=$(palette_rgb "$run/data/palette4.pal" 83); break; }
done
for _ in $(seq 1 20); do
  shot menu
  [ -n "$box" ] && [ "$(pixel menu 68 124)" = "$box" ] && break
  press space 0.5
done
measure "main menu"
press Return 0.5
press space 4
measure "game, stage 1-1"
