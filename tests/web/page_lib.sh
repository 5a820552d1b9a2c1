# Shared pieces of the browser test and the browser figures script: build-web/ served on a free
# port of 127.0.0.1, a headless Chromium with a new empty profile driven through cdp.py, canvas
# pictures as the raw RGB the desktop end-to-end helpers read, key presses, the page's figures.
# A script sets out (its output folder, which holds the browser profile) and web (build-web),
# then calls start_page; stop_page ends the server and the browser.

page_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
server=""
browser=""

# Serves $web (on page_port, or a free port) and starts the browser on about:blank; sets url
# (the game page) and profile.
# Returns 1 when either does not come up.
start_page() {
  /usr/bin/python3 -u -m http.server "${page_port:-0}" --bind 127.0.0.1 --directory "$web" > "$out/http.log" 2>&1 &
  server=$!
  local port=""
  for _ in $(seq 1 100); do
    port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$out/http.log" | head -1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || return 1
  url="http://127.0.0.1:$port/"
  profile="$out/profile"
  rm -rf "$profile"
  mkdir -p "$profile"
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --remote-debugging-port=0 \
    --remote-debugging-address=127.0.0.1 --autoplay-policy=no-user-gesture-required --window-size=1100,800 \
    about:blank > "$out/chromium.log" 2>&1 &
  browser=$!
  for _ in $(seq 1 300); do
    [ -s "$profile/DevToolsActivePort" ] && return 0
    sleep 0.1
  done
  return 1
}

stop_page() {
  [ -n "$browser" ] && kill "$browser" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  browser=""
  server=""
}

cdp() { /usr/bin/python3 "$page_here/cdp.py" "$profile" "$@"; }

# shot NAME: the canvas as $out/NAME.png, and as $out/NAME.rgb (raw RGB) with its size in
# $out/NAME.size, as the desktop helpers read pictures.
shot() {
  cdp canvas "$out/$1.png" || { fail "no picture $1"; return 1; }
  convert "$out/$1.png" -depth 8 "rgb:$out/$1.rgb"
  identify -format '%w %h\n' "$out/$1.png" > "$out/$1.size"
}

# press KEY [PAUSE]: held press_hold_ms (120 ms), then PAUSE seconds (0.3).
press() {
  cdp key "$1" "${press_hold_ms:-120}"
  sleep "${2:-0.3}"
}

# The page's figures as one JSON line.
figures() { cdp eval 'JSON.stringify(Module.g2Figures())' | sed 's/\\"/"/g; s/^"//; s/"$//'; }

# A field of the figures.
figure() { cdp eval "Module.g2Figures().$1"; }

# Waits up to 30 s for the game's first frame.
wait_first_frame() {
  cdp wait 'typeof Module == "object" && Module.g2Figures && Module.g2Figures().firstFrameMs > 0' 30
}
