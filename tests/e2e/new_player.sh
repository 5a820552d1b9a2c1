#!/usr/bin/env bash
# End-to-end test of what a new player meets first, in the real game under a virtual X server:
# HOW TO PLAY beside OPTIONS in the main menu and its pages, and the password screen: letters
# typed on the keyboard, Backspace taking the last one back, and a typed password starting its
# area.
# Usage: bash new_player.sh RUN_DIR BUILD_DIR
set -u
source "$(dirname "$0")/tools/lib.sh"
# Auto-repeat off (a very long delay): a slow machine may hold a key long enough to repeat it.
e2e_begin new_player "-screen 0 800x600x24 -ardelay 60000" "$@"

menu_box_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 83)

start_game "$play_dir" "$out/stdout.txt"

# Takes picture $1 until game pixel ($2, $3) has the menu's box colour, pressing Space meanwhile
# when $4 is "skip" (it cuts the start-up sequence short).
until_box() {
  for _ in $(seq 1 30); do
    shot "$1"
    [ "$(pixel "$1" "$2" "$3")" = "$menu_box_rgb" ] && return 0
    [ "${4:-}" = "skip" ] && press space 0.5 || sleep 0.3
  done
  return 1
}
until_box menu 68 124 skip || { fail "the main menu did not appear"; finish; }

# HOW TO PLAY: on the OPTIONS row (the sixth), Right moves the box from OPTIONS (x 124) to
# HOW TO PLAY beside it (x 204); Return opens its first page, Right the second.
for _ in 1 2 3 4 5; do press Down 0.2; done
until_box on_options 124 174 || fail "the box is not on OPTIONS"
press Right 0.3
until_box on_how_to_play 204 174 || fail "Right did not move the box to HOW TO PLAY"
[ "$(pixel on_how_to_play 124 174)" = "$menu_box_rgb" ] && fail "OPTIONS is still boxed"
press Return 0.5
shot_until_text how_to_play_1 "$(((320 - 8 * 17) / 2))" 3 "rr HOW TO PLAY ss" || fail "HOW TO PLAY did not open"
press Right 0.5
shot_until_text how_to_play_2 "$(((320 - 8 * 15) / 2))" 3 "rr THE RULES ss" || fail "no page of the rules"
press Right 0.5
shot_until_text how_to_play_3 "$(((320 - 8 * 15) / 2))" 3 "rr THE ITEMS ss" || fail "no page of the items"
press Escape 0.5
until_box back_from_how_to_play 204 174 || fail "Escape did not go back to the main menu"

# The password screen: ENTER PASSWORD is the third entry.
press Up 0.2
press Up 0.2
press Up 0.2
until_box on_password 96 144 || fail "the box is not on ENTER PASSWORD"
press Return 0.5
until_box password_empty 134 148 || { fail "the password screen did not open"; finish; }
# The entry box: x 134..184, y 148..160.
entry() { region "$1" 134 148 51 13 | md5sum; }
for k in c o l; do press "$k" 0.2; done
shot typed_col
press x 0.3
shot typed_colx
press BackSpace 0.3
shot typed_back
[ "$(entry typed_col)" != "$(entry password_empty)" ] || fail "typed letters did not show in the entry"
[ "$(entry typed_colx)" != "$(entry typed_col)" ] || fail "a fourth typed letter did not show"
[ "$(entry typed_back)" = "$(entry typed_col)" ] || fail "Backspace did not take the last letter back"

# COLD is the second area's password: typed with the player count, Return starts that area.
press d 0.2
press 1 0.2
shot typed_cold1
press Return 0.3
shot_until_text area_page "$(((320 - 8 * 19) / 2))" 60 "ENTERING AREA 2 ..." ||
  fail "the typed password did not start area 2"
text_shown area_page 140 140 "COLD1" || fail "the area page does not show COLD1"
kill -0 "$pid" 2>/dev/null || fail "the game ended"

for name in menu on_how_to_play how_to_play_1 how_to_play_2 how_to_play_3 typed_colx typed_back typed_cold1 area_page; do
  png "$name"
done
finish
