#!/usr/bin/env bash
# End-to-end test of the world editor under a virtual X server, driven with mouse clicks and keys:
# a new world, walls, a block and an enemy placed on stage 1-1, saved with Ctrl+S; worldc check
# accepts the file and worldc render (the game's own loader and drawing) shows the placed cells;
# test play starts the stage in the real engine and Escape comes straight back to the editor
# where it was; Ctrl+Q quits. A foreign file is refused and left as it was. F1 shows the keys on
# pages of their own with the error and warning counts still in view; the Tab page stays open
# while things are picked on it; test play starts at the stage without the area's page. Ctrl+T
# has the computer play the stage eight times, silently, and shows the result in the status line.
# Usage: bash worldedit.sh RUN_DIR BUILD_DIR
set -u
source "$(dirname "$0")/tools/lib.sh"
e2e_begin worldedit "-screen 0 800x600x24 -ardelay 60000" "$1" "$2"

editor="$build_dir/tools/worldedit/worldedit"
worldc="$build_dir/tools/worldc/worldc"
world="$out/MINE.GLD"

# A key with Ctrl held.
ctrl() {
  xdotool keydown Control_L
  press "$1" 0.05
  xdotool keyup Control_L
  sleep "${2:-0.3}"
}

# Clicks the middle of stage cell (col, row) with button $3 (1 left, 3 right).
click_cell() {
  xdotool mousemove --window "$wid" $((32 * $1 + 16)) $((32 * $2 + 16))
  sleep 0.1
  xdotool click "${3:-1}"
  sleep 0.3
}

# snap NAME: a picture of the editor window, also as $out/NAME.png for comparisons and a look.
snap() { shot "$1" && png "$1"; }

audio_bytes() { stat -c %s "$audio" 2>/dev/null || echo 0; }
# The loudest sample (0..1) written between byte offsets $1 and $2 of the audio file.
audio_peak() {
  tail -c +$(($1 + 1)) "$audio" | head -c $(($2 - $1)) |
    sox -t raw -r 22050 -e signed -b 16 -c 2 -L - -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'
}

# md5 of cell (col, row) of a 320 x 200 PNG.
png_cell() {
  convert "$1" -crop "16x16+$((16 * $2))+$((16 * $3))" +repage -depth 8 rgb:- | md5sum
}

# --- A foreign file is refused and left as it was ------------------------------------------------
printf 'PK\003\004 not a world at all' > "$out/FOREIGN.GLD"
before=$(md5sum < "$out/FOREIGN.GLD")
(cd "$play_dir" && SDL_AUDIODRIVER=dummy timeout 60 "$editor" "$out/FOREIGN.GLD" > "$out/foreign.txt" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "a foreign file gave status $status, not 1"
grep -q "not a Glimber 2 world" "$out/foreign.txt" || fail "no clear message for a foreign file: $(cat "$out/foreign.txt")"
[ "$(md5sum < "$out/FOREIGN.GLD")" = "$before" ] || fail "the foreign file was changed"

# --- A new world, edited with the mouse -----------------------------------------------------------
# The new world plays the game's first song; it is found beside the world, as in world/.
cp "$run_dir"/world/*.MID "$out"/ 2>/dev/null
audio="$out/audio.raw"
(cd "$play_dir" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" exec "$editor" "$world" > "$out/stdout.txt" 2>&1) &
pid=$!
find_window
sleep 0.5
snap new_world

# --- F1: the keys --------------------------------------------------------------------------------
# The counts at the right end of the status line ("E0 W0") stay in view on every page.
counts=$(region new_world 272 192 48 8 | md5sum)
press F1 0.6
snap help_1
press F1 0.6
snap help_2
press Escape 0.6
snap help_closed
[ "$(lit_pixels help_1 0 0 320 14)" -gt 100 ] || fail "F1 shows no heading"
[ "$(region help_1 0 0 320 192 | md5sum)" != "$(region new_world 0 0 320 192 | md5sum)" ] || fail "F1 showed no page"
[ "$(region help_2 0 16 320 176 | md5sum)" != "$(region help_1 0 16 320 176 | md5sum)" ] || fail "F1 again showed the same page"
[ "$(region help_1 272 192 48 8 | md5sum)" = "$counts" ] || fail "the counts are not in view on the keys' page"
[ "$(region help_closed 0 0 320 192 | md5sum)" = "$(region new_world 0 0 320 192 | md5sum)" ] ||
  fail "Escape did not close the keys' page"

# --- The Tab page stays open while things are picked ---------------------------------------------
# Game pixels of entries on the page: the letter O at (40, 104), enemy 2 at (40, 64).
tab_click() {
  xdotool mousemove --window "$wid" $((2 * $1 + 16)) $((2 * $2 + 16))
  sleep 0.2
  xdotool click 1
  sleep 0.4
}
press Tab 0.6
snap tab_open
tab_click 40 104
snap tab_item
tab_click 40 64
snap tab_enemy
press Tab 0.6
snap tab_closed
[ "$(region tab_item 0 0 320 20 | md5sum)" = "$(region tab_open 0 0 320 20 | md5sum)" ] ||
  fail "the Tab page closed after a thing was picked"
[ "$(region tab_enemy 0 0 320 20 | md5sum)" = "$(region tab_open 0 0 320 20 | md5sum)" ] ||
  fail "the Tab page closed after a second thing was picked"
[ "$(region tab_item 0 40 320 120 | md5sum)" != "$(region tab_enemy 0 40 320 120 | md5sum)" ] ||
  fail "the Tab page does not show the second pick"
[ "$(region tab_closed 0 0 320 192 | md5sum)" = "$(region new_world 0 0 320 192 | md5sum)" ] ||
  fail "Tab did not close the Tab page"

# Walls at (5, 8) and (6, 8), a block at (12, 8), an enemy of kind 2 at (14, 6); a right click
# clears a wall placed by mistake at (7, 8).
press w
click_cell 5 8
click_cell 6 8
click_cell 7 8
click_cell 7 8 3
press b
click_cell 12 8
press 2
click_cell 14 6
xdotool mousemove --window "$wid" 600 390
sleep 0.5
snap edited
ctrl s 1.0
snap saved
for _ in $(seq 1 20); do [ -f "$world" ] && break; sleep 0.5; done
[ -f "$world" ] || fail "Ctrl+S wrote no file"
ls "$out" | grep -q 'saving-' && fail "a temporary file was left behind"

# The game's checks accept the world; the game's loader and drawing show the placed cells.
"$worldc" check "$world" > "$out/check.txt" 2>&1 || fail "worldc check refused the saved world: $(cat "$out/check.txt")"
"$worldc" render "$world" 1 1 "$out/render.png" --data "$run_dir/data" > "$out/render.txt" 2>&1 ||
  fail "worldc render failed: $(cat "$out/render.txt")"
wall=$(png_cell "$out/render.png" 0 5)
[ "$(png_cell "$out/render.png" 5 8)" = "$wall" ] || fail "no wall at 5,8 in the saved world"
[ "$(png_cell "$out/render.png" 6 8)" = "$wall" ] || fail "no wall at 6,8 in the saved world"
[ "$(png_cell "$out/render.png" 7 8)" != "$wall" ] || fail "the wall at 7,8 was not cleared"
[ "$(png_cell "$out/render.png" 12 8)" = "$(png_cell "$out/render.png" 6 4)" ] || fail "no block at 12,8"
[ "$(png_cell "$out/render.png" 14 6)" != "$(png_cell "$out/render.png" 15 6)" ] || fail "no enemy at 14,6"
# The editor shows the stage as the game draws it.
convert "$out/render.png" -crop 320x192+0+0 +repage -depth 8 rgb:- | md5sum > "$out/render.md5"
convert "$out/edited.png" -sample 320x200 -crop 320x192+0+0 +repage -depth 8 rgb:- | md5sum > "$out/edited.md5"
cmp -s "$out/render.md5" "$out/edited.md5" || fail "the editor's stage differs from worldc render's"

# --- Ctrl+T: the computer plays the stage shown ---------------------------------------------------
# Eight runs, headless and silent; the result stays in the status line and the stage as it was.
quiet_start=$(audio_bytes)
ctrl t 0.5
for _ in $(seq 1 120); do grep -q "^playtest 1-1:" "$out/stdout.txt" && break; sleep 0.5; done
sleep 0.5
snap playtest
quiet_end=$(audio_bytes)
grep -q "^playtest 1-1: CLEARED [0-8]/8  [0-9.]* LIVES" "$out/stdout.txt" ||
  fail "Ctrl+T gave no result: $(grep playtest "$out/stdout.txt")"
grep "^playtest" "$out/stdout.txt"
[ "$(region playtest 0 192 232 8 | md5sum)" != "$(region saved 0 192 232 8 | md5sum)" ] ||
  fail "the status line does not show the result"
[ "$(region playtest 0 0 320 192 | md5sum)" = "$(region saved 0 0 320 192 | md5sum)" ] ||
  fail "the stage looks different after the computer played it"
# The designer sees playtest's own figures for the stage.
"$build_dir/tools/playtest/playtest" "$world" --area 1 --jobs 1 > "$out/playtest.txt" 2>&1 ||
  fail "playtest failed: $(tail -3 "$out/playtest.txt")"
table=$(awk '$1 == "1-1" { printf "CLEARED %s  %.1f LIVES", $2, $7 }' "$out/playtest.txt")
grep -q "^playtest 1-1: $table" "$out/stdout.txt" || fail "the editor's figures are not playtest's ($table)"
[ "$quiet_end" -gt "$quiet_start" ] || fail "no sound was written while the computer played"
peak=$(audio_peak "$quiet_start" "$quiet_end")
awk -v p="${peak:-1}" 'BEGIN { exit !(p < 0.001) }' || fail "the computer's games were heard (peak $peak)"

# --- Test play and back -------------------------------------------------------------------------
stage_before=$(region saved 0 0 320 192 | md5sum)
press t 1.5
snap test_start
# The stage at once (its "GET READY!"), not the black page of the area: a wall of the border
# is drawn as in the editor.
[ "$(region test_start 0 80 16 16 | md5sum)" = "$(region saved 0 80 16 16 | md5sum)" ] ||
  fail "test play did not start at the stage"
sleep 3.5
snap test_playing
xdotool keydown Right
sleep 0.8
xdotool keyup Right
sleep 0.3
snap test_walked
# Escape goes straight back to the editor, as its help says ("ESC: BACK"): no abort question.
press Escape 0.5
for _ in $(seq 1 20); do
  snap back_in_editor
  [ "$(region back_in_editor 0 0 320 192 | md5sum)" = "$stage_before" ] && break
  sleep 0.3
done
kill -0 "$pid" 2>/dev/null || fail "the editor ended during test play"
[ "$(region test_playing 0 0 320 192 | md5sum)" != "$stage_before" ] || fail "test play did not start"
[ "$(region back_in_editor 0 0 320 192 | md5sum)" = "$stage_before" ] || fail "the editor did not come back to the stage"

# --- Ctrl+Q quits (nothing unsaved) -------------------------------------------------------------
ctrl q 1.0
for _ in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$pid" 2>/dev/null; then
  fail "Ctrl+Q did not quit"
else
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "the editor ended with status $status"
  pid=""
fi
finish
