#!/usr/bin/env bash
# End-to-end test of OPTIONS in the real game under a virtual X server, with a settings file of
# the script's own (--settings): player 1's push set to X on the key page, a push played with X
# (and none with the old left Ctrl), the game quit and started again with X kept; then, with
# the music volume at 0 in the file, the sound page's song is silent in the disk audio while the
# menu's effects sound, and raising the music volume there brings the song in.
# Usage: bash options_keys.sh RUN_DIR BUILD_DIR
set -u
source "$(dirname "$0")/tools/lib.sh"
# Auto-repeat off (a very long delay): a slow machine may hold a key long enough to repeat it.
e2e_begin options_keys "-screen 0 800x600x24 -ardelay 60000" "$@"

box_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 83)
settings="$out/settings.ini"

# start_with LOG [VAR=VALUE ...]: the game in its play folder with the script's settings file.
start_with() {
  local log=$1
  shift
  (cd "$play_dir" && exec env SDL_AUDIODRIVER=dummy "$@" ./glimber2 --settings "$settings" > "$log" 2>&1) &
  pid=$!
  find_window
}

# until_box NAME X Y: pictures NAME until the highlight box's top-left corner is at game pixel
# (X, Y), for up to 5 s.
until_box() {
  for _ in $(seq 1 25); do
    shot "$1" || return 1
    [ "$(pixel "$1" "$2" "$3")" = "$box_rgb" ] && return 0
    sleep 0.2
  done
  return 1
}

# The main menu, its first entry selected: keys skip whatever start-up sequence still runs.
wait_for_menu() {
  for _ in $(seq 1 30); do
    shot "$1"
    [ "$(pixel "$1" 68 124)" = "$box_rgb" ] && return 0
    press space 0.5
  done
  fail "$1: the main menu did not appear"
  finish
}

# From the main menu (first entry selected) to OPTIONS, the sixth entry ("OPTIONS", 7 characters
# from x 132: box from (124, 174)), and into it (SOUND first, 5 characters from x 140).
open_options() {
  for _ in 1 2 3 4 5; do press Down 0.2; done
  until_box "$1_menu" 124 174 || { fail "$1: the box is not on OPTIONS"; finish; }
  press Return 0.5
  until_box "$1_options" 132 124 || { fail "$1: no OPTIONS menu"; finish; }
}

# From OPTIONS to PLAYER 1 KEYS ("PLAYER 1 KEYS", 13 characters from x 108 at y 145) and its page,
# whose entries UP DOWN LEFT RIGHT PUSH PAUSE are 20 characters from x 80 at y 120, 130, ...
open_keys_page() {
  press Down 0.2
  press Down 0.2
  until_box "$1_options_keys" 100 144 || { fail "$1: the box is not on PLAYER 1 KEYS"; finish; }
  press Return 0.5
  until_box "$1_keys" 72 119 || { fail "$1: no key page"; finish; }
}

same_cell() {
  [ "$(region "$1" $((16 * $2)) $((16 * $3)) 16 16 | md5sum)" = \
    "$(region "$4" $((16 * $5)) $((16 * $6)) 16 16 | md5sum)" ]
}

# --- Run 1: player 1's push becomes X, and X pushes -------------------------------------------
start_with "$out/stdout_1.txt"
wait_for_menu menu
open_options run1
open_keys_page run1
for _ in 1 2 3 4; do press Down 0.2; done
until_box push_selected 72 159 || { fail "the box is not on PUSH"; finish; }
push_before=$(region push_selected 80 160 160 8 | md5sum)
press Return 0.5
shot asking
press x 0.5
shot push_is_x
[ "$(region push_is_x 80 160 160 8 | md5sum)" != "$push_before" ] || fail "the PUSH line did not change"
# Left Ctrl is player 2's RIGHT: refused, with a message on the bottom line.
press Return 0.5
press Control_L 0.3
shot refused
# Out of the key page and OPTIONS, which saves.
press Escape 0.5
press Escape 0.5
grep -qx 'player1_push = X' "$settings" || fail "the settings file does not say player1_push = X"

# Back on the main menu (OPTIONS still selected): up to the first entry and a one-player game.
until_box run1_back 124 174 || fail "the main menu did not come back on OPTIONS"
for _ in 1 2 3 4 5; do press Up 0.2; done
until_box run1_first 68 124 || { fail "the box is not on START ONE PLAYER GAME"; finish; }
press Return 0.5
press space 0
sleep 4
shot playfield
# Stage 1-1: player 1 walks right from (1, 1) to (3, 1), before the block at (4, 1).
xdotool keydown Right
sleep 1.2
xdotool keyup Right
sleep 0.3
press Control_L 1.5
shot old_key
press x 2.0
shot pushed
abort_game run1 || finish
wait_for_menu run1_menu_again
press Escape 0.5
wait_exit
[ "$status" = "0" ] || fail "Escape in the main menu ended with status $status"

# --- Run 2: X is kept ------------------------------------------------------------------------
start_with "$out/stdout_2.txt"
wait_for_menu menu_2
open_options run2
open_keys_page run2
for _ in 1 2 3 4; do press Down 0.2; done
until_box kept 72 159 || fail "run 2: the box is not on PUSH"
[ "$(region kept 80 160 160 8 | md5sum)" = "$(region push_is_x 80 160 160 8 | md5sum)" ] ||
  fail "the PUSH line after starting again differs from the one set"
kill -9 "$pid"
wait "$pid" 2>/dev/null
pid=""

# --- Run 3: music volume 0 in the disk audio -------------------------------------------------
sed -i 's/^music_volume = .*/music_volume = 0/' "$settings"
audio="$out/audio.raw"
start_with "$out/stdout_3.txt" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio"
wait_for_menu menu_3
open_options run3
press Return 1.0
# "MUSIC VOLUME    10": 18 characters from x 88 at y 125.
until_box sound_page 80 124 || { fail "no sound page"; finish; }
# The song plays from the page's opening; the file grows as the sound is played out.
size() { stat -c %s "$audio"; }
quiet_from=$(size)
sleep 3
quiet_to=$(size)
for k in Down Up Down Up; do press "$k" 0.3; done
effects_to=$(size)
for _ in $(seq 1 10); do press Right 0.1; done
sleep 0.5
loud_from=$(size)
sleep 3
loud_to=$(size)
shot sound_page_loud
press Escape 0.5
press Escape 0.5
until_box run3_back 124 174 || fail "run 3: the main menu did not come back on OPTIONS"
press Escape 0.5
wait_exit
grep -qx 'music_volume = 10' "$settings" || fail "the settings file does not keep music_volume = 10"

# stat FROM TO: the largest sample of the stretch of the disk audio between two sizes (bytes,
# 22050 Hz, 16-bit stereo), a little trimmed at the ends, as sox gives it (0 .. 1).
peak() {
  local from=$(($1 / 4 + 2205)) to=$(($2 / 4 - 2205))
  sox -t raw -r 22050 -e signed -b 16 -c 2 -L "$audio" -n trim "${from}s" "=${to}s" stat 2>&1 |
    awk '/Maximum amplitude/ {print $3}'
}
quiet=$(peak "$quiet_from" "$quiet_to")
effects=$(peak "$quiet_to" "$effects_to")
loud=$(peak "$loud_from" "$loud_to")
echo "peaks: music at 0 $quiet, effects $effects, music at 10 $loud"
awk -v p="$quiet" 'BEGIN { exit !(p != "" && p + 0 < 0.001) }' || fail "the music at volume 0 is not silent ($quiet)"
awk -v p="$effects" 'BEGIN { exit !(p != "" && p + 0 > 0.05) }' || fail "the effects are not heard ($effects)"
awk -v p="$loud" 'BEGIN { exit !(p != "" && p + 0 > 0.05) }' || fail "the music at volume 10 is not heard ($loud)"

# --- The pictures ----------------------------------------------------------------------------
for name in run1_menu run1_options run1_keys asking push_is_x refused playfield old_key pushed kept \
  sound_page sound_page_loud; do png "$name"; done
[ "$(lit_pixels asking 80 160 160 8)" -gt 100 ] || fail "no PRESS A KEY on the PUSH line"
[ "$(lit_pixels refused 0 191 320 8)" -gt 100 ] || fail "no message for a key already taken"
[ "$(region refused 0 191 320 8 | md5sum)" != "$(region push_is_x 0 191 320 8 | md5sum)" ] ||
  fail "the bottom line did not change for a key already taken"
same_cell old_key 4 1 playfield 4 1 || fail "left Ctrl still pushed the block at (4, 1)"
same_cell pushed 7 1 pushed 8 1 || fail "X did not push the block to (7, 1)"
same_cell pushed 4 1 pushed 8 1 && fail "cell (4, 1) still shows a block after X"

finish
