#!/usr/bin/env bash
# End-to-end look at the score screen and the ending under a virtual X server:
#  1. the real game: a one-player game abandoned at once shows the world's table (read from a
#     prepared score file, with a row at area 2-3 and a finished one showing END) and returns
#     to the menu on a key; the file stays as it was since 0 points earn no entry;
#  2. a two-player entry (30000 and 20000 points) and its score screen with blinking heroes;
#  3. the whole ending with its music, ending on a key on the last page.
# Pictures of every step are left in BUILD_DIR/e2e/scores_screens for a look.
# Usage: bash scores_screens.sh RUN_DIR BUILD_DIR
set -u
source "$(dirname "$0")/tools/lib.sh"
e2e_begin scores_screens "-screen 0 800x600x24 -ardelay 60000" "$@"
# The game plays in the script's own folder: the score table it reads and writes is its own.
score_file="$play_dir/.//GLIMBER2.GLD.REC"

menu_box_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 83)

# Waits up to $1 seconds for process $pid to end; prints its status or "running".
exit_status_within() {
  for _ in $(seq 1 $(($1 * 5))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      echo $?
      return
    fi
    sleep 0.2
  done
  echo running
}

# Ends process $pid if it still runs (SIGKILL: the game ignores close requests).
stop_process() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
  fi
  pid=""
}

# Checks of a score screen picture: the title, the heading, the column names and ten rows.
check_table() {
  [ "$(lit_pixels "$1" 0 2 320 8)" -gt 50 ] || fail "$1: no world title"
  [ "$(lit_pixels "$1" 84 10 152 8)" -gt 100 ] || fail "$1: no TOP 10 BEST PLAYERS"
  [ "$(lit_pixels "$1" 36 24 248 8)" -gt 50 ] || fail "$1: no column names"
  for i in 0 1 2 3 4 5 6 7 8 9; do
    [ "$(lit_pixels "$1" 36 $((40 + 16 * i)) 248 8)" -gt 80 ] || fail "$1: row $i is empty"
  done
}

# --- 1. The real game: abandon a game, see the prepared table ------------------------------
printf '%s\n' "CHAMPION 99999 99 1" "ANNA 50000 2 3" "BOB 40000 1 5" "CARLA 30000 1 4" \
  "DAN 20000 1 3" "EVE 15000 1 2" "FRANK 12000 1 2" "GINA 11000 1 1" "HUGO 10500 1 1" \
  "IRIS 10000 1 1" > "$score_file"
cp "$score_file" "$out/prepared.REC"

start_game "$play_dir" "$out/stdout_game.txt"
menu_seen=0
for _ in $(seq 1 30); do
  shot menu
  if [ "$(pixel menu 68 124)" = "$menu_box_rgb" ]; then menu_seen=1; break; fi
  press space 0.5
done
[ "$menu_seen" = 1 ] || { fail "the main menu did not appear"; finish; }
press Return 0.8
press space 4.0
abort_game game
sleep 0.5
shots game_scores 6 400
for n in 1 6; do png "game_scores_$n"; done
check_table game_scores_6
cmp -s "$score_file" "$out/prepared.REC" || fail "a game without points changed the score file"
press space 1.0
shot after_scores
png after_scores
[ "$(pixel after_scores 68 124)" = "$menu_box_rgb" ] || fail "the menu did not come back after the score screen"
press Escape 0.3
status=$(exit_status_within 10)
[ "$status" = "0" ] || fail "Escape in the menu did not end the game (status $status)"
stop_process

# --- 2. A two-player entry and its score screen -------------------------------------------
mkdir -p "$out/entry"
(cd "$play_dir" && G2_SHOW_SCORES="$out/entry" SDL_AUDIODRIVER=dummy exec "$build_dir/tests/test_scores" \
  --gtest_filter=ScoresOnScreen.Show > "$out/stdout_entry.txt" 2>&1) &
pid=$!
find_window
sleep 1
# 16 pictures 200 ms apart: the heroes blink every 20 frames (0.34 s), fireworks rise and burst.
shots entry 16 200
for n in $(seq 1 16); do png "entry_$n"; done
check_table entry_1
# Player 2's hero beside row 0 (x 18, y 36), player 1's beside row 1 (x 18, y 52): each is seen
# in some pictures and missing in others; no hero beside row 2 (a hero lights about 600 window
# pixels of its square, a passing firework far fewer).
shown2=0; hidden2=0; shown1=0; hidden1=0
for n in $(seq 1 16); do
  [ "$(lit_pixels "entry_$n" 0 68 34 16)" -lt 300 ] || fail "entry_$n: a hero beside row 2"
  if [ "$(lit_pixels "entry_$n" 18 36 16 16)" -gt 300 ]; then shown2=$((shown2 + 1)); else hidden2=$((hidden2 + 1)); fi
  if [ "$(lit_pixels "entry_$n" 18 52 16 16)" -gt 300 ]; then shown1=$((shown1 + 1)); else hidden1=$((hidden1 + 1)); fi
done
echo "hero of player 2: shown $shown2, hidden $hidden2; player 1: shown $shown1, hidden $hidden1"
[ "$shown2" -gt 0 ] && [ "$hidden2" -gt 0 ] || fail "player 2's hero does not blink beside row 0"
[ "$shown1" -gt 0 ] && [ "$hidden1" -gt 0 ] || fail "player 1's hero does not blink beside row 1"
press space 0.5
status=$(exit_status_within 10)
[ "$status" = "0" ] || fail "the score screen did not end on a key (status $status)"
stop_process
rec="$out/entry/GLIMBER2.GLD.REC"
head -2 "$rec" > "$out/entry_rows.txt"
grep -q -x "PLAYER-2 30000 [0-9]* 1" <(sed -n 1p "$rec") || fail "row 0 of the new file: $(sed -n 1p "$rec")"
grep -q -x "PLAYER-1 20000 2 3" <(sed -n 2p "$rec") || fail "row 1 of the new file: $(sed -n 2p "$rec")"
[ "$(grep -c -x 'NOBODY 10000 1 1' "$rec")" = 8 ] || fail "the new file does not end in eight default rows"

# --- 3. The ending ------------------------------------------------------------------------
audio="$out/ending.raw"
(cd "$play_dir" && G2_SHOW_ENDING=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" \
  exec "$build_dir/tests/test_ending" --gtest_filter=EndingOnScreen.Show > "$out/stdout_ending.txt" 2>&1) &
pid=$!
find_window
# The chase takes 11.6 s, the return 3.1 s and the pose 0.8 s; then the last page waits.
shots ending 40 500
for n in $(seq 1 40); do png "ending_$n"; done
kill -0 "$pid" 2>/dev/null || fail "the ending did not wait on its last page"
press space 0.5
status=$(exit_status_within 10)
[ "$status" = "0" ] || fail "the ending did not end on a key (status $status)"
stop_process
# The corridor: lit rows 76..123 in the chase, black above and below.
[ "$(lit_pixels ending_4 0 76 320 48)" -gt 5000 ] || fail "no corridor in the chase"
[ "$(lit_pixels ending_4 0 0 320 60)" -eq 0 ] || fail "the chase is not on a black screen"
# The last page: the picture over the whole screen.
[ "$(lit_pixels ending_40 0 0 320 200)" -gt 20000 ] || fail "no last page"
# The music: the disk output holds sound, not silence.
if [ -s "$audio" ]; then
  rms=$(sox -t raw -r 22050 -e signed -b 16 -c 2 "$audio" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
  echo "ending music RMS amplitude: $rms"
  awk -v r="$rms" 'BEGIN { exit !(r > 0.005) }' || fail "the ending music is silent (RMS $rms)"
else
  fail "no audio written"
fi

finish
