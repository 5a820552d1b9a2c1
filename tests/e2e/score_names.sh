#!/usr/bin/env bash
# End-to-end test of names on the score table, in the real game under a virtual X server: a name
# typed on OPTIONS' PLAYERS page is the name a high score is entered under, and after a restart
# the name is still set and the next entry takes it too. The first start shows a hint toward
# HOW TO PLAY at the top of the main menu; the restart does not.
# Usage: bash score_names.sh RUN_DIR BUILD_DIR
set -u
source "$(dirname "$0")/tools/lib.sh"
# Auto-repeat off (a very long delay): a slow machine may hold a key long enough to repeat it.
e2e_begin score_names "-screen 0 800x600x24 -ardelay 60000" "$@"

menu_box_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 83)
score_file="$play_dir/GLIMBER2.GLD.REC"
# A table any points beat.
for _ in 1 2 3 4 5 6 7 8 9 10; do echo "NOBODY 0 1 1"; done > "$score_file"

# colours NAME X Y W H: the colours "r g b" of a rectangle of game pixels, one a line.
colours() { wcolours "$1" $((2 * $2)) $((2 * $3)) $((2 * $4)) $((2 * $5)); }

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

# One player game from the main menu (first entry selected): stage 1-1 has player 1 at (1, 1)
# and blocks at (4, 1) and (8, 1). Right walks to the first block, a push slides it against the
# second, Right again and a push breaks it: points. Then the game is abandoned, the score screen
# comes and a key leaves it. Pictures are $1_*.
play_for_points() {
  press Return 0.5
  press space 0
  sleep 4
  shot "$1_playfield"
  xdotool keydown Right sleep 1.2 keyup Right
  press Control_L 1.5
  xdotool keydown Right sleep 1.0 keyup Right
  press Control_L 1.0
  shot "$1_pushed"
  abort_game "$1" || return 1
  sleep 2
  shot "$1_scores"
}

# --- First start: the hint, a name typed in OPTIONS, a game ----------------------------------
start_game "$play_dir" "$out/stdout1.txt"
until_box first_menu 68 124 || { fail "the main menu did not appear"; finish; }
# OPTIONS (sixth entry), its seventh entry PLAYERS ("PLAYERS", 7 characters centred at y 180).
for _ in 1 2 3 4 5; do press Down 0.2; done
until_box on_options 124 174 || fail "the box is not on OPTIONS"
press Return 0.5
for _ in 1 2 3 4 5 6; do press Down 0.2; done
until_box on_players 124 179 || fail "the box is not on PLAYERS"
press Return 0.5
# The page's strip of letters with the picked one boxed (from game pixel (158, 151)).
until_box players_page 158 151 || fail "no PLAYERS page"
for k in k a t e; do press "$k" 0.2; done
shot players_kate
press Return 0.5
press Escape 0.5
until_box back_on_options 124 174 || fail "OPTIONS did not go back to the main menu"
for _ in 1 2 3 4 5; do press Up 0.2; done
until_box on_start 68 124 || fail "the box is not on the first entry"
play_for_points run1
grep -q '^player1_name = KATE$' "$play_dir/settings.ini" || fail "the name is not in the settings file"
[ "$(head -1 "$score_file" | cut -d' ' -f1)" = "KATE" ] || fail "the entry is not under KATE: $(head -1 "$score_file")"
[ "$(head -1 "$score_file" | cut -d' ' -f2)" -gt 0 ] || fail "the game made no points"
cp "$score_file" "$out/after_run1.REC"
kill -9 "$pid"
wait "$pid" 2>/dev/null
pid=""

# --- Restart: no hint, the name still set, the next entry under it too -----------------------
start_game "$play_dir" "$out/stdout2.txt"
until_box second_menu 68 124 || { fail "the main menu did not come after the restart"; finish; }
play_for_points run2
cp "$score_file" "$out/after_run2.REC"
[ "$(sed -n 1p "$score_file" | cut -d' ' -f1)" = "KATE" ] || fail "run 1's entry was not kept"
[ "$(sed -n 2p "$score_file" | cut -d' ' -f1)" = "KATE" ] || fail "after the restart the entry is not under KATE"
[ "$(sed -n 3p "$score_file")" = "NOBODY 0 1 1" ] || fail "the table has more entries than the two games"

# The hint's line at the top of the first start's menu (in the headings' colour), not on the
# second's.
heading_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 255)
hint1=$(colours first_menu 0 6 320 8 | grep -c -x "$heading_rgb")
hint2=$(colours second_menu 0 6 320 8 | grep -c -x "$heading_rgb")
[ "$hint1" -gt 300 ] || fail "no hint on the first start ($hint1 pixels of its colour)"
[ "$hint2" -lt 10 ] || fail "the hint came again after the first start ($hint2 pixels of its colour)"

for name in first_menu players_kate run1_pushed run1_scores second_menu run2_scores; do png "$name"; done
finish
