#!/usr/bin/env bash
# End-to-end test of the turn buffer in the real game under a virtual X server. Stage 1-1 has
# player 1 at (1, 1), open floor right to (3, 1) (a block at (4, 1)) and below (2, 1) at (2, 2).
# Right is held and Down tapped for 60 ms while the player walks from (1, 1) to (2, 1): with the
# buffer off (the default) the tap is lost and the player walks on to (3, 1); switched on in
# OPTIONS (PLAYERS page, TURN BUFFER), the player turns down at (2, 1) to (2, 2).
# Usage: bash turn_buffer.sh RUN_DIR BUILD_DIR
set -u
source "$(dirname "$0")/tools/lib.sh"
# Auto-repeat off (a very long delay): a slow machine may hold a key long enough to repeat it.
e2e_begin turn_buffer "-screen 0 800x600x24 -ardelay 60000" "$@"

menu_box_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 83)

# Takes picture $1 until game pixel ($2, $3) has the menu's box colour, pressing Space meanwhile
# (it cuts the start-up sequence and the score screen short).
until_box() {
  for _ in $(seq 1 40); do
    shot "$1"
    [ "$(pixel "$1" "$2" "$3")" = "$menu_box_rgb" ] && return 0
    press space 0.5
  done
  return 1
}

cell() { region "$1" $((16 * $2)) $((16 * $3)) 16 16 | md5sum; }
# occupied NAME COL ROW: one of the pictures NAME_1..6 shows cell (COL, ROW) otherwise than
# NAME_start does (the player blinks while invulnerable, so one picture may miss it).
occupied() {
  local i
  for i in 1 2 3 4 5 6; do
    [ "$(cell "$1_$i" "$2" "$3")" != "$(cell "$1_start" "$2" "$3")" ] && return 0
  done
  return 1
}

# A one-player game from the main menu (first entry selected): the tap, then the game abandoned
# and the score screen left. Pictures are $1_*.
tap_in_game() {
  press Return 0.5
  press space 0
  sleep 4.5
  shot "$1_start"
  xdotool keydown Right sleep 0.1 keydown Down sleep 0.06 keyup Down sleep 0.7 keyup Right
  sleep 0.2
  shots "$1" 6 150
  abort_game "$1" || return 1
  until_box "$1_back" 68 124 || fail "$1: the main menu did not come back"
}

start_game "$play_dir" "$out/stdout.txt"
until_box menu 68 124 || { fail "the main menu did not appear"; finish; }

# --- Off, as the game always played: the tap is lost ------------------------------------------
tap_in_game off
occupied off 3 1 || fail "off: the player did not walk on to (3, 1)"
occupied off 2 2 && fail "off: the player turned down at (2, 1)"

# --- On: OPTIONS (sixth entry), PLAYERS (its seventh), TURN BUFFER (the page's third) ---------
for _ in 1 2 3 4 5; do press Down 0.2; done
until_box on_options 124 174 || fail "the box is not on OPTIONS"
press Return 0.5
for _ in 1 2 3 4 5 6; do press Down 0.2; done
until_box on_players 124 179 || fail "the box is not on PLAYERS"
press Return 0.5
until_box players_page 158 151 || fail "no PLAYERS page"
press Down 0.2
press Down 0.2
press Right 0.3
shot buffer_on
press Escape 0.5
press Escape 0.5
grep -q '^turn_buffer = on$' "$play_dir/settings.ini" || fail "the turn buffer is not on in the settings file"
for _ in 1 2 3 4 5; do press Up 0.2; done
until_box on_start 68 124 || fail "the box is not on the first entry"
tap_in_game on
occupied on 2 2 || fail "on: the player did not turn down at (2, 1)"
occupied on 3 1 && fail "on: the player walked on to (3, 1)"

for name in off_start off_1 buffer_on on_start on_1; do png "$name"; done
finish
