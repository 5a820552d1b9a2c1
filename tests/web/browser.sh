#!/usr/bin/env bash
# End-to-end test of the browser build in a real headless Chromium, driven through its DevTools
# protocol (cdp.py): the page loads and shows its first frame, the title and the main menu; a
# one-player game started with key presses reaches stage 1-1 with its status line, player 1
# walks and pushes a block; Escape and YES lead to the score table, which holds the new entry,
# is kept in the browser's storage and is still there after a reload; the audio callback runs
# and the music sounds; the quit menu leaves the farewell frame. Then as a phone (touch
# emulation, portrait and landscape): every control inside the screen, taps pass the title, start
# a game, walk, push (a direction and PUSH held together reach the game as both), pause and go
# back to the score table; a fake game pad of the standard mapping moves the menu; with the
# server gone, a reload starts the game from the service worker's copy. Pictures are the canvas's
# own 640 x 400 pixels, checked by their colours with the desktop end-to-end helpers; they and
# pictures of the whole page are left in OUT for a look.
# Builds build-web/ first with scripts/web.sh (which reuses its library prefix and build), with
# the data of RUN_DIR when given (a native build's run folder) or of its own native build.
# Usage: bash tests/web/browser.sh [OUT [RUN_DIR]]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
source "$source_dir/tests/e2e/tools/lib.sh"
web="$source_dir/build-web"
out="${1:-$source_dir/build-web-work/e2e}"
rm -rf "$out"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
source "$here/page_lib.sh"
failures=0

finish() {
  stop_page
  wait 2>/dev/null
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s); pictures in $out"
    exit 1
  fi
  echo "web browser: all checks passed; pictures in $out"
  exit 0
}
trap stop_page EXIT

started=$(date +%s)
run_dir="$web/native/run"
data_args=()
if [ -n "${2:-}" ]; then
  run_dir="$(cd "$2" && pwd)"
  data_args=(--data "$run_dir")
fi
if ! bash "$source_dir/scripts/web.sh" "${data_args[@]}" > "$out/build.log" 2>&1; then
  tail -20 "$out/build.log"
  fail "scripts/web.sh failed"
  cdp eval 'Module.g2Log.join("\n")' | sed 's/\\n/\n/g' > "$out/page_log.txt"
finish
fi
tail -1 "$out/build.log"
echo "build: $(($(date +%s) - started)) s"
start_page || { fail "the web server or the browser did not start"; finish; }

# --- The page and the first frame ----------------------------------------------------------
cdp open "$url" || { fail "the page did not load"; finish; }
wait_first_frame || { fail "no frame was shown"; finish; }
echo "first frame: $(figures)"
sleep 1
shot logo
cdp screenshot "$out/page.png"
[ "$(lit_pixels logo 0 0 320 200)" -gt 5000 ] || fail "the logo sequence shows nothing"
# The canvas fits the window with its 16:10 shape and its 640 x 400 pixels; the page keeps its
# controls line and buttons.
layout=$(cdp eval 'var c = document.getElementById("canvas"); [c.width, c.height, c.clientWidth, c.clientHeight,
  document.getElementById("bar").offsetHeight, document.getElementById("fullscreen") != null,
  document.getElementById("addworld").disabled, document.getElementById("bar").scrollWidth <= window.innerWidth,
  window.scrollY].join(" ")')
echo "canvas width, height, shown width, height, controls line, fullscreen button, add disabled, line fits, scroll: $layout"
read -r cw ch sw sh barh fsb addd fits _ <<< "$(echo "$layout" | tr -d '"')"
[ "$cw $ch" = "640 400" ] || fail "the canvas has $cw x $ch pixels"
[ $((sw * 10)) -ge $((sh * 16 - 16)) ] && [ $((sw * 10)) -le $((sh * 16 + 16)) ] || fail "the canvas is shown $sw x $sh, not 16:10"
[ "$sw" -gt 640 ] || fail "the canvas is not scaled up to the window ($sw wide)"
[ "$barh" -gt 0 ] && [ "$fsb" = true ] && [ "$addd" = false ] || fail "controls line or buttons missing"
[ "$fits" = true ] || fail "the controls line is wider than the window"
# Its hints name the keys as set: the defaults on a first visit.
hints=$(cdp eval '["keys1", "keys2", "keys3"].map(function (id) { return document.getElementById(id).textContent; }).join(" | ")' | tr -d '"')
echo "hints: $hints"
[ "$hints" = "Arrows move, Left Ctrl pushes (Tab with two players) | Player 2: Space/Left Shift/Left Alt/Left Ctrl, Backspace pushes | Return pause, Esc back" ] ||
  fail "the hints name other keys than the defaults: $hints"

# --- Title and main menu -------------------------------------------------------------------
menu_box_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 83)
menu_seen=0
for i in $(seq 1 30); do
  shot menu
  [ "$i" = 2 ] && cp "$out/menu.png" "$out/title.png"
  if [ "$(pixel menu 68 124)" = "$menu_box_rgb" ]; then menu_seen=1; break; fi
  press space 0.5
done
[ "$menu_seen" = 1 ] || { fail "the main menu did not appear"; finish; }
# Space and the arrow keys never scroll the page.
press Down 0.3
press Up 0.3
shot menu
[ "$(pixel menu 68 124)" = "$menu_box_rgb" ] || fail "Down and Up did not bring the box back to the first entry"
[ "$(cdp eval 'window.scrollX + window.scrollY')" = 0 ] || fail "the keys scrolled the page"

# A distinctive table for this world (scores of 5 points) replaces whatever the game would
# make, so an entry of player 1 is certain and a reload that lost the table would show.
cdp eval 'var rows = ""; for (var i = 0; i < 10; ++i) rows += "WEBTEST" + i + " 5 1 1\n";
  FS.writeFile("/play/GLIMBER2.GLD.REC", rows); true' > /dev/null

# --- A one-player game ---------------------------------------------------------------------
press Return 0.5
shot area_page
[ "$(lit_pixels area_page 0 0 320 200)" -gt 1000 ] || fail "no area page"
press space 0
# "AREA 1-1" and "GET READY!" take 3.3 s; then the clock runs.
sleep 4
shot playfield
[ "$(lit_pixels playfield 0 0 320 192)" -gt 50000 ] || fail "no playfield"
[ "$(lit_pixels playfield 0 192 128 8)" -gt 100 ] || fail "no player status text"
[ "$(lit_pixels playfield 128 192 80 8)" -gt 40 ] || fail "no TIME text"
# The status line's clock in the game palette's white (entry 56 and its gradient).
white=$(palette_rgb "$run_dir/data/palette0.pal" 56)
region playfield 128 192 80 8 | od -An -tu1 -v -w3 | tr -s ' ' | sed 's/^ //; s/ $//' |
  grep -q -x "$white" || fail "the TIME text is not drawn in the palette's white ($white)"

# Stage 1-1: player 1 starts at cell (1, 1) with blocks at (4, 1) and (8, 1). Holding Right
# walks it to (3, 1); its action key pushes the first block, which slides to (7, 1). Walking on
# to (6, 1) and pushing again breaks that block against the other one: 10 points.
shot before_walk
press_hold_ms=1200 press Right 0.2
press Control_L 1.0
shot after_push
[ "$(region before_walk 64 16 16 16 | md5sum)" != "$(region after_push 64 16 16 16 | md5sum)" ] ||
  fail "the block at (4, 1) did not move"
press_hold_ms=1200 press Right 0.2
press Control_L 1.0
shot after_break
[ "$(region after_push 112 16 16 16 | md5sum)" != "$(region after_break 112 16 16 16 | md5sum)" ] ||
  fail "the block at (7, 1) did not break"
echo "during the game: $(figures)"

# The audio callback runs, and the music and effects reach it.
blocks1=$(cdp eval 'Module.g2Figures().audioBlocks')
sleep 1
read -r blocks2 loudest state < <(cdp eval 'var f = Module.g2Figures(); [f.audioBlocks, f.audioLoudest, f.audioState].join(" ")' | tr -d '"')
echo "audio: $blocks1 then $blocks2 blocks mixed, loudest sample $loudest, context $state"
[ "$state" = running ] || fail "the audio context is $state"
[ "${blocks2:-0}" -gt $((${blocks1:-0} + 5)) ] || fail "the audio callback is not running"
[ "${loudest:-0}" -gt 500 ] || fail "the mixed sound is silent (loudest sample $loudest)"
[ "$(cdp eval 'document.getElementById("sound").hidden')" = true ] || fail "the sound notice stays while sound runs"

# --- Escape, YES: the score table ----------------------------------------------------------
abort_game game || finish
sleep 1
shot scores
[ "$(lit_pixels scores 84 10 152 8)" -gt 100 ] || fail "no TOP 10 BEST PLAYERS"
for i in 0 1 2 3 4 5 6 7 8 9; do
  [ "$(lit_pixels scores 36 $((40 + 16 * i)) 248 8)" -gt 80 ] || fail "score row $i is empty"
done
cdp wait 'Module.g2Figures().kept > 0' 10 || fail "the saved table was not kept in the browser's storage"
table=$(cdp eval 'FS.readFile("/play/GLIMBER2.GLD.REC", {encoding: "utf8"})' | tr -d '"')
echo "table: $(echo "$table" | sed 's/\\n/ | /g')"
case "$table" in
  "PLAYER-1 10 1 1\\nWEBTEST0 5 1 1\\n"*) ;;
  *) fail "the table does not start with player 1's entry" ;;
esac
stored=$(cdp eval 'new Promise(function (done) { var r = indexedDB.open("glimber2");
  r.onsuccess = function () { var g = r.result.transaction("files").objectStore("files").get("/play/GLIMBER2.GLD.REC");
  g.onsuccess = function () { done(g.result ? new TextDecoder().decode(g.result) : ""); }; }; })' | tr -d '"')
[ "$stored" = "$table" ] || fail "the stored table differs from the saved one"

# --- A reload: the table is still there ----------------------------------------------------
cdp reload || fail "the page did not load again"
wait_first_frame || fail "no frame after the reload"
after=$(cdp eval 'FS.analyzePath("/play/GLIMBER2.GLD.REC").exists ? FS.readFile("/play/GLIMBER2.GLD.REC", {encoding: "utf8"}) : "missing"' | tr -d '"')
[ "$after" = "$table" ] || fail "after the reload the table is $after"

# --- Add a world: a copy of the second world under a title of its own, with its songs ------
worldc="$(dirname "$run_dir")/tools/worldc/worldc"
[ -x "$worldc" ] || worldc="$web/native/tools/worldc/worldc"
lighthouse="$run_dir/world/LIGHTHOUSE"
if "$worldc" dump "$lighthouse/LIGHTHOUSE.GLD" "$out/added_src" > "$out/worldc.log" 2>&1 &&
  sed -i 's/^title .*/title WEB ADDED WORLD/' "$out/added_src/world.txt" &&
  "$worldc" build "$out/added_src" "$out/WEBADDED.GLD" >> "$out/worldc.log" 2>&1; then
  kept=$(figure kept)
  cdp files '#worldfile' "$out/WEBADDED.GLD" "$lighthouse"/*.MID || fail "the files could not be chosen"
  cdp wait "FS.analyzePath('/play/world/added/WEBADDED/WEBADDED.GLD').exists && Module.g2Figures().kept > $kept" 10 ||
    fail "the added world was not kept"
  # "Added" is said once the storage has it.
  notice=$(cdp eval 'document.getElementById("notice").textContent' | tr -d '"')
  case "$notice" in Added\ WEBADDED.GLD\ with\ 3\ songs*) ;; *) fail "after adding, the page says: $notice" ;; esac
  # A world named like a built-in one would share its score table: refused, with the reason.
  cp "$out/WEBADDED.GLD" "$out/GLIMBER2.GLD"
  cdp files '#worldfile' "$out/GLIMBER2.GLD" || fail "the file could not be chosen"
  sleep 1
  notice=$(cdp eval 'document.getElementById("notice").textContent' | tr -d '"')
  case "$notice" in *"Not added: GLIMBER2.GLD (a built-in world"*) ;; *) fail "a built-in world's name was not refused: $notice" ;; esac
  [ "$(cdp eval "FS.analyzePath('/play/world/added/GLIMBER2').exists")" = false ] || fail "the built-in world's name was added"
  cdp reload || fail "the page did not load again"
  wait_first_frame || fail "no frame after the second reload"
  [ "$(cdp eval "FS.readdir('/play/world/added/WEBADDED').join(' ')")" = "\". .. AREA3.MID AREA4.MID AREA5.MID WEBADDED.GLD\"" ] ||
    fail "after the reload the added files are $(cdp eval "FS.readdir('/play/world/added/WEBADDED').join(' ')")"
  back=$(cdp eval "crypto.subtle.digest('SHA-256', FS.readFile('/play/world/added/WEBADDED/WEBADDED.GLD')).then(function (d) {
    return Array.from(new Uint8Array(d)).map(function (b) { return (b + 256).toString(16).slice(1); }).join(''); })" | tr -d '"')
  [ "$back" = "$(sha256sum < "$out/WEBADDED.GLD" | cut -c1-64)" ] || fail "the added world came back changed"
  # Added worlds are kept up to 64 MiB in all: a file that would take the total one byte past it
  # is refused with the reason, and nothing of it is kept.
  kept_bytes=$(cat "$out/WEBADDED.GLD" "$lighthouse"/AREA3.MID "$lighthouse"/AREA4.MID "$lighthouse"/AREA5.MID | wc -c)
  truncate -s $((64 * 1048576 - kept_bytes + 1)) "$out/TOOBIG.GLD"
  cdp files '#worldfile' "$out/TOOBIG.GLD" || fail "the file could not be chosen"
  cdp wait 'document.getElementById("notice").textContent.indexOf("TOOBIG") >= 0' 20 || fail "nothing was said of TOOBIG.GLD"
  notice=$(cdp eval 'document.getElementById("notice").textContent' | tr -d '"')
  case "$notice" in *"Not added: TOOBIG.GLD (added worlds would take 64.0 MiB, more than the 64 MiB kept"*) ;;
    *) fail "a world past the 64 MiB kept was not refused: $notice" ;; esac
  [ "$(cdp eval "FS.analyzePath('/play/world/added/TOOBIG').exists")" = false ] || fail "the world past the cap was added"
  rm -f "$out/TOOBIG.GLD"
  # The list of added worlds names the file and its title.
  cdp eval 'document.getElementById("manageworlds").click(); true' > /dev/null
  listed=$(cdp eval 'document.querySelector("#worlds ul").textContent' | tr -d '"')
  case "$listed" in "WEBADDED.GLD: WEB ADDED WORLD ("*) ;; *) fail "the added worlds list shows: $listed" ;; esac
  cdp screenshot "$out/added_worlds.png"
  cdp eval 'document.querySelector("#worlds .close").click(); true' > /dev/null
  # The world browser steps through every world it finds: three titles, the added one among them.
  for _ in $(seq 1 30); do
    shot menu3
    [ "$(pixel menu3 68 124)" = "$menu_box_rgb" ] && break
    press space 0.5
  done
  for _ in 1 2 3; do press Down 0.2; done
  press Return 1.0
  # It opens on the world being played; from the first entry, Right steps through them all.
  for _ in 1 2 3; do press Left 0.3; done
  titles=""
  for i in 1 2 3 4; do
    shot "worlds_$i"
    titles="$titles $(region "worlds_$i" 0 130 320 8 | md5sum | cut -c1-8)"
    press Right 0.5
  done
  distinct=$(echo "$titles" | tr ' ' '\n' | sed '/^$/d' | sort -u | wc -l)
  echo "world browser title lines: $titles ($distinct different)"
  [ "$distinct" = 3 ] || fail "the world browser shows $distinct worlds, not the two built in and the added one"
  press Escape 0.5
  # Removing it takes its songs, its table and its stored copies with it.
  cdp eval 'FS.writeFile("/play/WEBADDED.GLD.REC", "WEBTEST 5 1 1\n"); Module.g2KeepFile("WEBADDED.GLD.REC"); true' > /dev/null
  sleep 1
  cdp eval 'document.getElementById("manageworlds").click(); true' > /dev/null
  cdp eval 'document.querySelector("#worlds li button").click(); true' > /dev/null
  cdp wait '!FS.analyzePath("/play/world/added/WEBADDED").exists && !FS.analyzePath("/play/WEBADDED.GLD.REC").exists' 5 ||
    fail "the removed world's files are still there"
  sleep 1
  left=$(cdp eval 'new Promise(function (done) { var r = indexedDB.open("glimber2");
    r.onsuccess = function () { var g = r.result.transaction("files").objectStore("files").getAllKeys();
    g.onsuccess = function () { done(g.result.filter(function (k) { return k.indexOf("WEBADDED") >= 0; }).join(" ")); }; }; })' | tr -d '"')
  [ -z "$left" ] || fail "the storage still holds $left"
  cdp eval 'document.querySelector("#worlds .close").click(); true' > /dev/null
else
  fail "worldc could not make the world to add (see $out/worldc.log)"
fi

# --- The quit menu and the farewell frame --------------------------------------------------
# Back in the main menu on LOAD EXTERNAL WORLD: Up three times selects the first entry again.
for _ in 1 2 3; do press Up 0.2; done
for _ in $(seq 1 30); do
  shot menu4
  [ "$(pixel menu4 68 124)" = "$menu_box_rgb" ] && break
  press space 0.5
done
echo "figures now: $(figures)"
# QUIT is the last of seven entries.
for _ in 1 2 3 4 5 6; do press Down 0.2; done
press Return 0.5
press Return 1.0
shot farewell
cdp screenshot "$out/farewell_page.png"
[ "$(lit_pixels farewell 0 120 320 40)" -gt 200 ] || fail "no farewell text"
[ "$(cdp eval 'document.getElementById("again").hidden')" = false ] || fail "the page shows no way back in"
cdp eval 'Module.g2Log.join("\n")' | sed 's/\\n/\n/g' > "$out/page_log.txt"

# --- A phone -------------------------------------------------------------------------------
holder=""
# phone W H: the page as a touch screen of W x H, loaded again.
phone() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  cdp phone "$1" "$2" > "$out/phone_$1x$2.log" 2>&1 &
  holder=$!
  for _ in $(seq 1 50); do
    grep -q phone "$out/phone_$1x$2.log" && break
    sleep 0.1
  done
  cdp reload || fail "the page did not load as a phone of $1 x $2"
  wait_first_frame || fail "no frame as a phone of $1 x $2"
}
trap 'stop_page; [ -n "$holder" ] && kill "$holder" 2>/dev/null' EXIT
# The keys the shared helpers press, as touches on the controls; held press_hold_ms (120 ms).
press() {
  local target
  case "$1" in
    Escape) target='#tback' ;;
    Return) target='#tpause' ;;
    Left | Right | Up | Down) target="#dpad .$(echo "$1" | tr 'A-Z' 'a-z')" ;;
    *) target='#tpush' ;;
  esac
  cdp tap "$target" "${press_hold_ms:-120}"
  sleep "${2:-0.3}"
}
# layout NAME: a picture of the page, and every control and the canvas wholly inside it.
layout() {
  cdp screenshot "$out/$1.png"
  local outside
  outside=$(cdp eval '(function () { var out = [];
    ["canvas", "dpad", "tpush", "tpause", "tback", "fullscreen", "addworld", "bar"].forEach(function (id) {
      var r = document.getElementById(id).getBoundingClientRect();
      if (r.width < 1 || r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5)
        out.push(id);
    });
    var c = document.getElementById("canvas");
    if (Math.abs(c.clientWidth * 10 - c.clientHeight * 16) > 16) out.push("16:10");
    if (document.getElementById("bar").scrollWidth > document.getElementById("bar").clientWidth + 1) out.push("wrap");
    return out.join(" "); })()' | tr -d '"')
  [ -z "$outside" ] || fail "$1: outside the screen or misshapen: $outside"
  echo "$1: canvas $(cdp eval 'document.getElementById("canvas").clientWidth') CSS pixels wide"
}
# to_menu NAME: taps PUSH until the main menu shows.
to_menu() {
  for _ in $(seq 1 30); do
    shot "$1"
    [ "$(pixel "$1" 68 124)" = "$menu_box_rgb" ] && return 0
    press space 0.5
  done
  fail "$1: taps did not reach the main menu"
  return 1
}

phone 390 844
layout phone_portrait
[ "$(cdp eval 'document.body.classList.contains("touch")')" = true ] || fail "no touch controls on a touch screen"
if to_menu phone_menu; then
  # PUSH chooses the first entry (one player); a tap passes the area page.
  press space 0.5
  press space 0
  sleep 4
  shot phone_play
  [ "$(lit_pixels phone_play 0 0 320 192)" -gt 50000 ] || fail "no playfield after taps"
  # The pad walks player 1 to the first block; PUSH sends it sliding. On a busy machine the stage
  # may still be getting ready: the walk and push are tried again until the block has gone.
  moved=0
  for _ in 1 2 3; do
    press_hold_ms=1200 press Right 0.2
    press space 1.0
    shot phone_push
    if [ "$(region phone_play 64 16 16 16 | md5sum)" != "$(region phone_push 64 16 16 16 | md5sum)" ]; then
      moved=1
      break
    fi
  done
  [ "$moved" = 1 ] || fail "touch: the block at (4, 1) did not move"
  # Two fingers: a direction and PUSH held together reach the game as both.
  cdp hold 1500 '#dpad .left' '#tpush' &
  touching=$!
  sleep 0.8
  both=$(cdp eval 'Module._web_controls(0)')
  wait "$touching"
  [ "$both" = 5 ] || fail "touch: left and PUSH held together read as controls $both, not 5"
  # PAUSE stops the clock and the enemies until it is tapped again. On a busy machine a short tap
  # can fall between two frames of the game, so each is tapped until its effect shows.
  still() { # still NAME: two pictures a second apart are the same
    shot "$1_a"
    sleep 1.2
    shot "$1_b"
    [ "$(region "$1_a" 0 0 320 200 | md5sum)" = "$(region "$1_b" 0 0 320 200 | md5sum)" ]
  }
  paused=0
  for _ in 1 2 3; do
    press_hold_ms=300 press Return 0.5
    if still phone_paused; then paused=1; break; fi
  done
  [ "$paused" = 1 ] || fail "touch: PAUSE did not pause the game"
  resumed=0
  for _ in 1 2 3; do
    press_hold_ms=300 press Return 0.5
    if ! still phone_resumed; then resumed=1; break; fi
  done
  [ "$resumed" = 1 ] || fail "touch: PAUSE again did not resume the game"
  # BACK asks whether to abort; the pad chooses YES and PAUSE answers: the score table.
  if abort_game phone; then
    sleep 1
    shot phone_scores
    [ "$(lit_pixels phone_scores 84 10 152 8)" -gt 100 ] || fail "touch: no score table after BACK and YES"
  fi
fi

phone 844 390
layout phone_landscape
if to_menu landscape_menu; then
  # A game pad with the standard mapping, as the browser shows one after a button press: its
  # D-pad down moves the menu's box to the second entry.
  cdp eval '(function () {
    var buttons = []; for (var i = 0; i < 17; ++i) buttons.push({pressed: false, touched: false, value: 0});
    var pad = {id: "Test pad (STANDARD GAMEPAD)", index: 0, connected: true, mapping: "standard",
      timestamp: 1, axes: [0, 0, 0, 0], buttons: buttons};
    window.g2TestPad = pad;
    navigator.getGamepads = function () { return [pad, null, null, null]; };
    var e = new Event("gamepadconnected"); e.gamepad = pad; window.dispatchEvent(e);
    return true; })()' > /dev/null
  sleep 0.5
  cdp eval 'g2TestPad.buttons[13] = {pressed: true, touched: true, value: 1}; g2TestPad.timestamp++; true' > /dev/null
  sleep 0.3
  cdp eval 'g2TestPad.buttons[13] = {pressed: false, touched: false, value: 0}; g2TestPad.timestamp++; true' > /dev/null
  sleep 0.5
  shot pad_menu
  [ "$(pixel pad_menu 68 124)" != "$menu_box_rgb" ] || fail "the game pad did not move the menu"
fi

# --- Offline: the service worker's copy starts the game without the server -----------------
cdp wait '(async function () { var names = await caches.keys(); if (names.length != 1) return false;
  var kept = await (await caches.open(names[0])).keys(); return kept.length >= 8; })()' 30 ||
  fail "the service worker did not keep the game's files"
kill "$server" 2>/dev/null
server=""
# A reload past the browser's cache would pass the service worker by too: a plain visit.
cdp open "$url" || fail "the page did not load offline"
wait_first_frame || fail "no frame offline"
# The logo fades in from black: its picture is looked at for up to 5 s.
for _ in $(seq 1 10); do
  shot offline
  [ "$(lit_pixels offline 0 0 320 200)" -gt 1000 ] && break
  sleep 0.5
done
[ "$(lit_pixels offline 0 0 320 200)" -gt 1000 ] || fail "offline, the page shows nothing"
cdp screenshot "$out/offline_page.png"
kill "$holder" 2>/dev/null
holder=""

# --- Keys as set in the settings: the page's hints name them -------------------------------
cdp eval 'FS.writeFile("/play/settings.ini", "[keys]\nplayer1_up = W\nplayer1_left = A\nplayer1_down = S\nplayer1_right = D\nplayer1_push = Z\n");
  Module.g2KeepFile("settings.ini"); true' > /dev/null
cdp wait 'Module.g2Figures().kept > 0' 10 || fail "the settings were not kept"
sleep 1
cdp open "$url" || fail "the page did not load again offline"
wait_first_frame || fail "no frame with the keys set"
hints=$(cdp eval '["keys1", "keys3"].map(function (id) { return document.getElementById(id).textContent; }).join(" | ")' | tr -d '"')
echo "hints with the keys set: $hints"
[ "$hints" = "W/A/S/D move, Z pushes | Return pause, Esc back" ] || fail "the hints do not name the keys as set: $hints"
cdp screenshot "$out/keys_page.png"

cdp eval 'Module.g2Log.join("\n")' | sed 's/\\n/\n/g' >> "$out/page_log.txt"
finish
