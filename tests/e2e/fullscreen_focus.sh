#!/usr/bin/env bash
# End-to-end test of the fullscreen toggle and the focus pause in the real game under a virtual X
# server (1280 x 1024, no window manager): F11 makes the window fill the screen with the 16:10
# picture between black bars and F11 again brings back the 640 x 400 window; Alt+Return does the
# same without its Return choosing a menu entry or pausing a game; another window taking the
# focus during a game shows "PAUSE!" until the player comes back and presses Return.
# Usage: bash fullscreen_focus.sh RUN_DIR BUILD_DIR
set -u
source "$(dirname "$0")/tools/lib.sh"
# Auto-repeat off (a very long delay): a slow machine may hold a key long enough to repeat it.
e2e_begin fullscreen_focus "-screen 0 1280x1024x24 -ardelay 60000" "$@"

gcc -O1 -o "$out/focus_window" "$source_dir/tests/e2e/tools/focus_window.c" -lX11 ||
  { fail "cannot build the focus helper"; finish; }

menu_box_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 83)
# Texts of area 1 are drawn in an 8-colour gradient from its text colour down the rows.
text_colour=$(sed -n 's/^text_colour *\([0-9]*\).*/\1/p' "$(dirname "$0")/../../assets/world/area1/area.txt")
text_rgbs=$(for i in $(seq 0 7); do palette_rgb "$run_dir/data/palette0.pal" $((text_colour + i)); done)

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

# Pictures here are looked at in window coordinates: the window changes size.
# Number of pixels in the window rectangle x, y, w, h of picture $1 in the area's text colours.
text_pixels() {
  wcolours "$@" | grep -c -x -F "$text_rgbs"
}

# md5 of the window rectangle x, y, w, h of picture $1.
region_sum() {
  wregion "$@" | md5sum
}

start_game "$play_dir" "$out/stdout.txt"

# The main menu in the window: the highlight box's corner at game pixel (68, 124).
for _ in $(seq 1 30); do
  shot menu
  [ "$(wpixel menu 136 248)" = "$menu_box_rgb" ] && break
  press space 0.5
done
[ "$(wpixel menu 136 248)" = "$menu_box_rgb" ] || { fail "the main menu did not appear"; finish; }
[ "$(geometry)" = "640 400" ] || fail "the window is $(geometry), not 640 x 400"
windowed_at=$(position)

# F11: the whole 1280 x 1024 screen; the picture 1280 x 800 from y 112, black above and below.
press F11 0
wait_for_size "1280 1024" || fail "F11 did not fill the screen: $(geometry)"
[ "$(position)" = "0 0" ] || fail "the fullscreen window stands at $(position)"
sleep 0.5
shot menu_full
[ "$(wpixel menu_full 272 608)" = "$menu_box_rgb" ] || fail "no menu box at its fullscreen place"
[ "$(wlit_pixels menu_full 0 0 1280 112)" -eq 0 ] || fail "the bar above the picture is not black"
[ "$(wlit_pixels menu_full 0 912 1280 112)" -eq 0 ] || fail "the bar below the picture is not black"
[ "$(wlit_pixels menu_full 0 112 1280 40)" -gt 10000 ] || fail "the picture does not start at y 112"

# F11 again: the 640 x 400 window where it stood.
press F11 0
wait_for_size "640 400" || fail "F11 did not bring back the window: $(geometry)"
[ "$(position)" = "$windowed_at" ] || fail "the window came back at $(position), not $windowed_at"
sleep 0.5
shot menu_back
[ "$(wpixel menu_back 136 248)" = "$menu_box_rgb" ] || fail "no menu after leaving fullscreen"

# Alt+Return both ways; its Return does not choose the selected entry (a one-player game).
alt_return
[ "$(geometry)" = "1280 1024" ] || fail "Alt+Return did not fill the screen: $(geometry)"
shot menu_alt
[ "$(wpixel menu_alt 272 608)" = "$menu_box_rgb" ] || fail "Alt+Return left the menu"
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
others=$!
sleep 1.5
shot unfocused_a
sleep 1.5
shot unfocused_b
[ "$(text_pixels unfocused_a 272 192 96 16)" -gt 100 ] || fail "no PAUSE! when the focus went away"
[ "$(region_sum unfocused_a 0 0 640 384)" = "$(region_sum unfocused_b 0 0 640 384)" ] ||
  fail "the game went on without the focus"

# The player comes back: still paused until Return, then play goes on.
kill "$others"
others=""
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
abort_game end
sleep 0.5
for i in $(seq 1 30); do
  shot menu_end
  [ "$(wpixel menu_end 136 248)" = "$menu_box_rgb" ] && break
  cp "$out/menu_end.rgb" "$out/menu_end_$i.rgb"
  press space 0.5
done
[ "$(wpixel menu_end 136 248)" = "$menu_box_rgb" ] || fail "the menu did not come back"
kill -0 "$pid" 2>/dev/null || fail "the game ended"

for name in menu menu_full menu_back menu_alt game_full_a unfocused_a refocused resumed_b; do png "$name"; done
finish
