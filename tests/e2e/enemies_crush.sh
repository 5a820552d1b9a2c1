#!/usr/bin/env bash
# End-to-end test of enemies in the real game under a virtual X server, on a small world built
# for it: the player crushes a boxed-in enemy with a pushed block (the score changes, the enemy
# flies off and lands as fruit), walks to the fruit and takes it, crushes the last enemy with a
# second block, and the stage is cleared: the next stage's playfield appears.
# Usage: bash enemies_crush.sh RUN_DIR BUILD_DIR
set -u
source "$(dirname "$0")/tools/lib.sh"
e2e_begin enemies_crush "-screen 0 800x600x24" "$@"

# ---------------------------------------------------------------------------------------------
# The world: one area; stage 1 is a room (row 1) joined by a shaft at column 8 to a lane (row 5)
# where the player starts at (8, 5). Two enemies stand boxed in between blocks and walls, so
# neither can reach the player: enemy A at (10, 5) between blocks (9, 5) and (11, 5), enemy B at
# (2, 5) between blocks (1, 5) and (3, 5). Pushing (9, 5) to the right crushes A; pushing (3, 5)
# to the left from (4, 5) crushes B, the last enemy. Stage 2 opens rows 2 to 4.
src="$out/world_src"
mkdir -p "$src/area1"
cat > "$src/world.txt" <<'EOF'
title ENEMY TEST
author TESTS
ending WELL DONE
area area1
EOF
{
  echo "name TEST HALL"
  echo "password TEST"
  echo "music none"
  echo "text_colour 22"
  grep '^colour ' "$source_dir/assets/world/area1/area.txt"
  echo "tiles tiles.txt"
  for s in 1 2 3 4 5; do echo "stage stage$s.txt"; done
} > "$src/area1/area.txt"
cp "$source_dir/assets/world/area1/tiles.txt" "$src/area1/tiles.txt"
stage1='time 99
grid
####################
#Q.................#
########.###########
########.###########
########.###########
#o6o....Po1o########
####################
####################
####################
####################
####################
####################'
stage2='time 99
grid
####################
#Q.................#
#..................#
#..................#
#..................#
#o6o....Po1o########
####################
####################
####################
####################
####################
####################'
echo "$stage1" > "$src/area1/stage1.txt"
echo "$stage2" > "$src/area1/stage2.txt"
for s in 3 4 5; do echo "$stage1" > "$src/area1/stage$s.txt"; done

game_dir="$out/run"
mkdir -p "$game_dir/world"
"$build_dir/tools/worldc/worldc" build "$src" "$game_dir/world/GLIMBER2.GLD" > "$out/worldc.txt" 2>&1 ||
  { cat "$out/worldc.txt"; fail "worldc could not build the test world"; finish; }
ln -s "$run_dir/data" "$game_dir/data"
ln -s "$run_dir/glimber2" "$game_dir/glimber2"

# ---------------------------------------------------------------------------------------------
# Helpers.

box_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 83)

# Keys are held 0.15 s, with 0.35 s after each unless a pause is given.
press_hold=0.15
press_pause=0.35

# Presses key $1, $2 times: one cell of walking each.
walk_count=0
walk() {
  local i
  for ((i = 0; i < $2; i++)); do
    press "$1" 0.3
    walk_count=$((walk_count + 1))
    [ -n "${G2_E2E_TRACE:-}" ] && shot "walk_$walk_count"
  done
}

# One signature per playfield cell of a screenshot, row by row (240 lines) in $out/<name>.cells.
cell_signatures() {
  wregion "$1" 0 0 640 384 | convert -size 640x384 -depth 8 rgb:- -crop 32x32 +repage \
    -format "%#\n" info: > "$out/$1.cells"
}

# Signature of cell (col, row) from a signature file.
sig() {
  sed -n "$(($3 * 20 + $2 + 1))p" "$out/$1.cells"
}

# RMS amplitude (0..1) of the sound written between byte offsets $1 and $2 of the audio file.
audio_rms() {
  tail -c +$(($1 + 1)) "$audio" | head -c $(($2 - $1)) |
    sox -t raw -r 22050 -e signed -b 16 -c 2 -L - -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'
}
audio_bytes() {
  stat -c %s "$audio" 2>/dev/null || echo 0
}

# The seven score digits of the status line as one signature.
status_sig() {
  wregion "$1" 48 384 112 16 | md5sum | cut -d' ' -f1
}

# ---------------------------------------------------------------------------------------------
# Start the game and reach stage 1.

# Sound goes to a file (22050 Hz, 16-bit little-endian stereo): the crush must be audible.
audio="$out/audio.raw"
start_game "$game_dir" "$out/stdout.txt" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio"

menu_seen=0
for _ in $(seq 1 20); do
  shot menu
  if [ "$(pixel menu 68 124)" = "$box_rgb" ]; then menu_seen=1; break; fi
  press space 0.5
done
[ "$menu_seen" = 1 ] || { fail "the main menu did not appear"; finish; }

press Return 0.8   # START ONE PLAYER GAME
press space 0.2    # end the area page
sleep 4.0          # "GET READY!" blinks for 3.3 s
shot before
cell_signatures before
quiet_start=$(audio_bytes)
sleep 1.0
quiet_end=$(audio_bytes)

# ---------------------------------------------------------------------------------------------
# Crush enemy A: face right (the block does not let the player move), push.

press Right 0.3
press Control_L 0.25
shot crushed
cell_signatures crushed
sleep 0.8
crush_end=$(audio_bytes)
quiet_rms=$(audio_rms "$quiet_start" "$quiet_end")
crush_rms=$(audio_rms "$quiet_end" "$crush_end")
echo "sound level: $quiet_rms while standing, $crush_rms around the push and the crush"
awk -v q="${quiet_rms:-1}" -v c="${crush_rms:-0}" 'BEGIN { exit !(q < 0.001 && c > 0.01) }' ||
  fail "the push and the crush were not heard over a quiet stage"
score_after_crush=$(status_sig crushed)
[ "$score_after_crush" != "$(status_sig before)" ] || fail "the score did not change after the crush"

# Watch the enemy fly and find where it lands: a candidate cell that differs from the floor it
# showed before and stays the same over two looks (the flying enemy moves every frame). Cell
# (9, 5) lost its block, so its floor looks like (7, 5) did (same floor, wall above).
sleep 1.8  # the rising point number is gone after 40 frames
candidates=""
for c in $(seq 1 18); do candidates="$candidates $c,1"; done
candidates="$candidates 8,2 8,3 8,4 4,5 5,5 6,5 7,5 9,5 2,5"
fruit=""
mapfile -t before_cells < "$out/before.cells"
previous_cells=()
for n in $(seq 1 60); do
  shot "fly_$n"
  cell_signatures "fly_$n"
  if [ "$(status_sig "fly_$n")" != "$score_after_crush" ]; then
    fruit="8,5"  # landed where the player stands, and taken at once
    break
  fi
  mapfile -t now_cells < "$out/fly_$n.cells"
  if [ "${#previous_cells[@]}" -eq 240 ]; then
    for cell in $candidates; do
      c=${cell%,*}
      r=${cell#*,}
      i=$((r * 20 + c))
      if [ "$cell" = "9,5" ]; then ref=${before_cells[$((5 * 20 + 7))]}; else ref=${before_cells[$i]}; fi
      if [ "${now_cells[$i]}" != "$ref" ] && [ "${now_cells[$i]}" = "${previous_cells[$i]}" ]; then
        fruit="$cell"
        break
      fi
    done
  fi
  [ -n "$fruit" ] && break
  previous_cells=("${now_cells[@]}")
  sleep 0.2
done
echo "the fruit landed at ${fruit:-nowhere}"
[ -n "$fruit" ] || fail "enemy A did not land as fruit"
png "fly_$n" && cp "$out/fly_$n.png" "$out/landed.png"
[ "$(sig "fly_$n" 10 5)" = "$(sig before 9 5)" ] || fail "the block did not stop at (10, 5), on enemy A's cell"
if [ "$fruit" != "9,5" ]; then
  [ "$(sig "fly_$n" 9 5)" = "$(sig before 7 5)" ] || fail "cell (9, 5) is not open floor after the push"
fi

# Walk to the fruit from (8, 5) and back to the lane; the player ends at (8, 5).
px=8
py=5
if [ "$fruit" = "8,5" ]; then
  echo "the fruit landed under the player and was taken at once"
elif [ -n "$fruit" ] && [ "$fruit" != "2,5" ]; then
  fc=${fruit%,*}
  fr=${fruit#*,}
  if [ "$fr" = 5 ]; then
    if [ "$fc" -lt 8 ]; then walk Left $((8 - fc)); else walk Right $((fc - 8)); fi
    px=$fc
  else
    walk Up $((5 - fr))
    py=$fr
    if [ "$fr" = 1 ]; then
      if [ "$fc" -lt 8 ]; then walk Left $((8 - fc)); else walk Right $((fc - 8)); fi
      px=$fc
    fi
  fi
  sleep 0.3
  shot collected
  cell_signatures collected
  [ "$(status_sig collected)" != "$score_after_crush" ] || fail "taking the fruit gave no points"
  [ "$(sig collected "$fc" "$fr")" != "$(sig "fly_$n" "$fc" "$fr")" ] || fail "the fruit is still at $fruit"
  # Back to (8, 5).
  if [ "$px" -lt 8 ]; then walk Right $((8 - px)); elif [ "$px" -gt 8 ]; then walk Left $((px - 8)); fi
  if [ "$py" -lt 5 ]; then walk Down $((5 - py)); fi
elif [ "$fruit" = "2,5" ]; then
  echo "the fruit landed in enemy B's pocket, where the next block will stop: not taken"
fi

# ---------------------------------------------------------------------------------------------
# Crush enemy B, the last one: walk to (4, 5), face left, push. The stage ends 300 frames later.

walk Left 4
press Left 0.3
press Control_L 0.25
shot last_crushed
cell_signatures last_crushed
[ "$(sig last_crushed 2 5)" = "$(sig before 3 5)" ] || fail "the second block did not stop at (2, 5)"

# Cleared: the celebration, then stage 2, whose rows 2 to 4 are open floor.
cleared=0
for n in $(seq 1 40); do
  sleep 0.5
  shot "after_$n"
  cell_signatures "after_$n"
  if [ "$(sig "after_$n" 5 3)" != "$(sig before 5 3)" ] && [ "$(sig "after_$n" 14 3)" != "$(sig before 14 3)" ]; then
    cleared=1
    break
  fi
done
[ "$cleared" = 1 ] || fail "the stage was not cleared: stage 2 did not appear"
sleep 4.0
shot stage2
for name in before crushed collected last_crushed stage2; do png "$name"; done

# The menus and the way out are other tests' business: end the game here.
kill -0 "$pid" 2>/dev/null || fail "the game ended on its own"
finish
