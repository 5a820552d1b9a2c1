#!/usr/bin/env bash
# End-to-end test of the fullscreen toggle and the focus pause in the real game under a virtual X
# server (1280 x 1024, no window manager): F11 makes the window fill the screen with the 16:10
# picture between black bars and F11 again brings back the 640 x 400 window; Alt+Return does the
# same without its Return choosing a menu entry or pausing a game; another window taking the
# focus during a game shows "PAUSE!" until the player comes back and presses Return.
# Usage: bash fullscreen_focus.sh RUN_DIR BUILD_DIR
set -u
run_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)

if [ -z "${G2_FULLSCREEN_E2E_INNER:-}" ]; then
  export G2_FULLSCREEN_E2E_INNER=1
  # Auto-repeat off (a very long delay): a slow machine may hold a key long enough to repeat it.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -ardelay 60000" bash "$0" "$run_dir" "$build_dir"
fi

out="$build_dir/e2e/fullscreen_focus"
rm -rf "$out"
mkdir -p "$out"
pid=""
other=""
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish() {
  if [ -n "$other" ] && kill -0 "$other" 2>/dev/null; then kill "$other"; fi
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s); screenshots in $out"
    exit 1
  fi
  echo "fullscreen_focus: all checks passed; screenshots in $out"
  exit 0
}

tools="$(dirname "$0")/tools"
gcc -O1 -o "$out/grab" "$tools/grab.c" -lX11 || { fail "cannot build the screenshot helper"; finish; }
gcc -O1 -o "$out/focus_window" "$tools/focus_window.c" -lX11 || { fail "cannot build the focus helper"; finish; }

palette_rgb() {
  read -r r g b < <(od -An -tu1 -j $(($2 * 3)) -N 3 "$1")
  echo "$(((r * 4) & 255)) $(((g * 4) & 255)) $(((b * 4) & 255))"
}
menu_box_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 83)
# Texts of area 1 are drawn in an 8-colour gradient from its text colour down the rows.
text_colour=$(sed -n 's/^text_colour *\([0-9]*\).*/\1/p' "$(dirname "$0")/../../assets/world/area1/area.txt")
text_rgbs=$(for i in $(seq 0 7); do palette_rgb "$run_dir/data/palette0.pal" $((text_colour + i)); done)

press() {
  xdotool keydown "$1"
  sleep 0.12
  xdotool keyup "$1"
  sleep "${2:-0.3}"
}

# Alt+Return: Alt held around a press of Return.
alt_return() {
  xdotool keydown Alt_L
  sleep 0.05
  press Return 0.05
  xdotool keyup Alt_L
  sleep "${1:-1.5}"
}

# "W H" of the game window as X sees it, and "X Y" of its position.
geometry() { xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p'; }
position() { xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'; }

# Waits up to 5 s for the window to reach the size "W H".
wait_for_size() {
  for _ in $(seq 1 25); do
    [ "$(geometry)" = "$1" ] && return 0
    sleep 0.2
  done
  return 1
}

# shot NAME: the window as $out/NAME.rgb, with its size in $out/NAME.size.
shot() {
  local size
  size=$(geometry)
  "$out/grab" "$wid" 1 0 "$out/$1" || fail "screenshot $1 failed"
  mv "$out/$1_1.rgb" "$out/$1.rgb"
  echo "$size" > "$out/$1.size"
}
width_of() { cut -d' ' -f1 "$out/$1.size"; }

# The colour "r g b" of window pixel (x, y) of picture $1.
pixel() {
  od -An -tu1 -j $((($3 * $(width_of "$1") + $2) * 3)) -N 3 "$out/$1.rgb" | tr -s ' ' | sed 's/^ //; s/ $//'
}

# Number of non-black pixels in the window rectangle x, y, w, h of picture $1.
lit_pixels() {
  local size
  size=$(tr ' ' x < "$out/$1.size")
  convert -size "$size" -depth 8 "rgb:$out/$1.rgb" -crop "$4x$5+$2+$3" +repage -depth 8 rgb:- |
    od -An -tu1 -v -w3 | tr -s ' ' | sed 's/^ //; s/ $//' | grep -c -v -x "0 0 0"
}

# Number of pixels in the window rectangle x, y, w, h of picture $1 in the area's text colours.
text_pixels() {
  local size
  size=$(tr ' ' x < "$out/$1.size")
  convert -size "$size" -depth 8 "rgb:$out/$1.rgb" -crop "$4x$5+$2+$3" +repage -depth 8 rgb:- |
    od -An -tu1 -v -w3 | tr -s ' ' | sed 's/^ //; s/ $//' | grep -c -x -F "$text_rgbs"
}

# md5 of the window rectangle x, y, w, h of picture $1.
region_sum() {
  local size
  size=$(tr ' ' x < "$out/$1.size")
  convert -size "$size" -depth 8 "rgb:$out/$1.rgb" -crop "$4x$5+$2+$3" +repage -depth 8 rgb:- | md5sum
}

png() {
  convert -size "$(tr ' ' x < "$out/$1.size")" -depth 8 "rgb:$out/$1.rgb" "$out/$1.png"
}

(cd "$run_dir" && SDL_AUDIODRIVER=dummy exec ./glimber2 > "$out/stdout.txt" 2>&1) &
pid=$!
wid=""
for _ in $(seq 1 300); do
  wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  sleep 0.2
done
[ -n "$wid" ] || { fail "no window appeared"; finish; }
xdotool mousemove --window "$wid" 320 200
xdotool windowfocus "$wid" 2>/dev/null

# The main menu in the window: the highlight box's corner at game pixel (68, 124).
for _ in $(seq 1 30); do
  shot menu
  [ "$(pixel menu 136 248)" = "$menu_box_rgb" ] && break
  press space 0.5
done
[ "$(pixel menu 136 248)" = "$menu_box_rgb" ] || { fail "the main menu did not appear"; finish; }
[ "$(geometry)" = "640 400" ] || fail "the window is $(geometry), not 640 x 400"
windowed_at=$(position)

# F11: the whole 1280 x 1024 screen; the picture 1280 x 800 from y 112, black above and below.
press F11 0
wait_for_size "1280 1024" || fail "F11 did not fill the screen: $(geometry)"
[ "$(position)" = "0 0" ] || fail "the fullscreen window stands at $(position)"
sleep 0.5
shot menu_full
[ "$(pixel menu_full 272 608)" = "$menu_box_rgb" ] || fail "no menu box at its fullscreen place"
[ "$(lit_pixels menu_full 0 0 1280 112)" -eq 0 ] || fail "the bar above the picture is not black"
[ "$(lit_pixels menu_full 0 912 1280 112)" -eq 0 ] || fail "the bar below the picture is not black"
[ "$(lit_pixels menu_full 0 112 1280 40)" -gt 10000 ] || fail "the picture does not start at y 112"

# F11 again: the 640 x 400 window where it stood.
press F11 0
wait_for_size "640 400" || fail "F11 did not bring back the window: $(geometry)"
[ "$(position)" = "$windowed_at" ] || fail "the window came back at $(position), not $windowed_at"
sleep 0.5
shot menu_back
[ "$(pixel menu_back 136 248)" = "$menu_box_rgb" ] || fail "no menu after leaving fullscreen"

# Alt+Return both ways; its Return does not choose the selected entry (a one-player game).
alt_return
[ "$(geometry)" = "1280 1024" ] || fail "Alt+Return did not fill the screen: $(geometry)"
shot menu_alt
[ "$(pixel menu_alt 272 608)" = "$menu_box_rgb" ] || fail "Alt+Return left the menu"
alt_return
[ "$(geometry)" = "640 400" ] || fail "Alt+Return did not bring back the window: $(geometry)"

# A game: the area page, then the stage; play has begun once the clock digits change.
press Return 0.5
press space 0
shot clock_start
start_digits=$(region_sum clock_start 352 384 48 16)
for _ in $(seq 1 100); do
  shot playing
  [ "$(region_sum playing 352 384 48 16)" != "$start_digits" ] && break
  sleep 0.1
done

# Alt+Return during play: fullscreen, and the game plays on (no pause).
alt_return 0.5
[ "$(geometry)" = "1280 1024" ] || fail "Alt+Return in a game did not fill the screen"
shot game_full_a
sleep 1.5
shot game_full_b
[ "$(region_sum game_full_a 0 112 1280 768)" != "$(region_sum game_full_b 0 112 1280 768)" ] ||
  fail "the game stood still after Alt+Return"
alt_return 1
[ "$(geometry)" = "640 400" ] || fail "Alt+Return in a game did not bring back the window"

# Another window takes the focus: "PAUSE!" at game pixel (136, 96), and nothing moves.
"$out/focus_window" 30 > "$out/focus_window.txt" &
other=$!
sleep 1.5
shot unfocused_a
sleep 1.5
shot unfocused_b
[ "$(text_pixels unfocused_a 272 192 96 16)" -gt 100 ] || fail "no PAUSE! when the focus went away"
[ "$(region_sum unfocused_a 0 0 640 384)" = "$(region_sum unfocused_b 0 0 640 384)" ] ||
  fail "the game went on without the focus"

# The player comes back: still paused until Return, then play goes on.
kill "$other"
other=""
xdotool windowfocus "$wid" 2>/dev/null
sleep 1.5
shot refocused
[ "$(region_sum refocused 0 0 640 384)" = "$(region_sum unfocused_b 0 0 640 384)" ] ||
  fail "coming back alone ended the pause"
press Return 1.5
shot resumed_a
sleep 1.5
shot resumed_b
[ "$(region_sum resumed_a 0 0 640 384)" != "$(region_sum resumed_b 0 0 640 384)" ] ||
  fail "Return did not end the pause"

# Escape, Left (YES), Return: back in the menu.
press Escape 0.5
press Left 0.3
press Return 1.5
for i in $(seq 1 30); do
  shot menu_end
  [ "$(pixel menu_end 136 248)" = "$menu_box_rgb" ] && break
  cp "$out/menu_end.rgb" "$out/menu_end_$i.rgb"
  press space 0.5
done
[ "$(pixel menu_end 136 248)" = "$menu_box_rgb" ] || fail "the menu did not come back"
kill -0 "$pid" 2>/dev/null || fail "the game ended"

for name in menu menu_full menu_back menu_alt game_full_a unfocused_a refocused resumed_b; do png "$name"; done
finish
