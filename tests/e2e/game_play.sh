#!/usr/bin/env bash
# End-to-end test of a one-player game in the real binary under a virtual X server: from the
# main menu to the area page, "GET READY!", the playfield with its status line, walking and a
# push that launches a block, then Escape, the abort question and YES back to the menu; the
# game's replay is kept and checks out.
# With G2_GAME_PLAYERS=2 (game_two_players.sh) the same for a two-player game, where both
# players walk and push with their own keys.
# Usage: bash game_play.sh RUN_DIR BUILD_DIR
set -u
players=${G2_GAME_PLAYERS:-1}
source "$(dirname "$0")/tools/lib.sh"
# Auto-repeat off (a very long delay): a slow machine may hold a key long enough to repeat it.
e2e_begin "game_play_$players" "-screen 0 800x600x24 -ardelay 60000" "$@"

menu_box_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 83)
game_box_rgb=$(palette_rgb "$run_dir/data/palette0.pal" 83)

# True when playfield cell (c1, r1) of picture $1 looks like cell (c2, r2) of picture $4.
same_cell() {
  [ "$(region "$1" $((16 * $2)) $((16 * $3)) 16 16 | md5sum)" = \
    "$(region "$4" $((16 * $5)) $((16 * $6)) 16 16 | md5sum)" ]
}

start_game "$play_dir" "$out/stdout.txt"

# The main menu: the highlight box around the selected entry, its top-left corner at ($2, $3):
# (68, 124) for the first entry, (64, 134) for the second. Keys skip whatever start-up
# sequence or score screen still runs.
wait_for_menu() {
  for _ in $(seq 1 30); do
    shot "$1"
    if [ "$(pixel "$1" "$2" "$3")" = "$menu_box_rgb" ]; then return 0; fi
    press space 0.5
  done
  return 1
}
wait_for_menu menu 68 124 || { fail "the main menu did not appear"; finish; }

# START ONE PLAYER GAME or START TWO PLAYERS GAME: the area page.
[ "$players" = "2" ] && press Down 0.3
press Return 0.5
shot area_page

# A key ends the wave; the stage intro blinks "AREA 1-1" and "GET READY!" for 3.3 s. Pictures
# are taken all through it and looked at afterwards, so that play is not held up.
press space 0
if [ "$players" = "2" ]; then
  # Only the start of play matters here: the stage clock shows 119 once play has run a second.
  # (Enemies roam near player 2's start, so the players set off as early as they can.)
  shot clock_start
  start_digits=$(region clock_start 176 192 24 8 | md5sum)
  for _ in $(seq 1 60); do
    shot playfield
    [ "$(region playfield 176 192 24 8 | md5sum)" != "$start_digits" ] && break
    sleep 0.1
  done
else
  shots intro 30 100
  shot playfield
fi

# Stage 1-1: player 1 starts at cell (1, 1), blocks at (4, 1) and (8, 1), open floor between;
# player 2 starts at (6, 10), blocks at (9, 10) and (12, 10). Holding Right walks player 1 to
# (3, 1), where the block stops it; its action key pushes the block, which slides to (7, 1).
# Player 2 (two players) walks right with left Ctrl to (8, 10) and pushes with Backspace; its
# block slides to (11, 10). Player 1 pushes with Tab then.
if [ "$players" = "2" ]; then
  xdotool keydown Right keydown Control_L
  sleep 1.2
  xdotool keyup Right keyup Control_L
  action_keys="Tab BackSpace"
else
  xdotool keydown Right
  sleep 1.2
  xdotool keyup Right
  action_keys="Control_L"
fi
# The players may still blink (invulnerable for their first 120 frames), so take a few pictures.
shots walked 6 150
for k in $action_keys; do xdotool keydown "$k"; done
sleep 0.1
for k in $action_keys; do xdotool keyup "$k"; done
sleep 2.0
shot pushed

# Escape: the abort question; Left selects YES, Return confirms; the menu comes back.
press Escape 0.5
shot abort_question
press Left 0.3
shot abort_yes
press Return 1.0
if [ "$players" = "2" ]; then
  wait_for_menu back_in_menu 64 134 || fail "the menu did not come back after YES"
else
  wait_for_menu back_in_menu 68 124 || fail "the menu did not come back after YES"
fi
kill -0 "$pid" 2>/dev/null || fail "the game ended"
kill "$pid"
pid=""

# The game just played was recorded: its replay is among the latest games in replays/ and plays
# back headless with every state hash as recorded.
replay_file=$(ls "$play_dir"/replays/game-*.g2r 2>/dev/null | head -1)
if [ -z "$replay_file" ]; then
  fail "the game left no replay in replays/"
elif ! (cd "$play_dir" && "$build_dir/tools/replay/replay" verify "$replay_file" > "$out/verify.txt" 2>&1); then
  fail "the game's replay does not check: $(tail -1 "$out/verify.txt")"
fi

# --- The pictures ------------------------------------------------------------------------
for name in menu area_page playfield walked_1 pushed abort_question abort_yes back_in_menu; do png "$name"; done

# The area page: "ENTERING AREA 1 ..." at y 60, the world title at y 50, the player at y 110,
# the password at y 140, and nothing in the top rows.
[ "$(lit_pixels area_page 0 60 320 8)" -gt 100 ] || fail "no ENTERING AREA line"
[ "$(lit_pixels area_page 0 50 320 8)" -gt 50 ] || fail "no world title"
if [ "$players" = "2" ]; then
  [ "$(lit_pixels area_page 132 110 16 16)" -gt 30 ] || fail "no first player picture"
  [ "$(lit_pixels area_page 172 110 16 16)" -gt 30 ] || fail "no second player picture"
else
  [ "$(lit_pixels area_page 152 110 16 16)" -gt 30 ] || fail "no player picture"
fi
[ "$(lit_pixels area_page 140 140 40 8)" -gt 40 ] || fail "no password"
[ "$(lit_pixels area_page 0 0 320 40)" -eq 0 ] || fail "the area page is not on a black screen"

if [ "$players" = "1" ]; then
  # The intro: while the texts blink the enemies stand still, so pictures of the intro differ
  # only in the text band y 88..103: with and without "AREA 1-1" and "GET READY!".
  with_text=""
  without_text=""
  for i in $(seq 1 30); do
    f="$out/intro_$i.rgb"
    [ -s "$f" ] || continue
    # Colour of the text rows: "GET READY!" covers x 120..199 at y 96..103.
    lit=$(convert -size 640x400 -depth 8 "rgb:$f" -crop 160x16+240+192 +repage -depth 8 rgb:- | md5sum)
    if [ -z "$without_text" ]; then without_text=$lit; first=$i; continue; fi
    if [ "$lit" != "$without_text" ] && [ -z "$with_text" ]; then with_text=$lit; second=$i; fi
  done
  if [ -n "$with_text" ]; then
    convert -size 640x400 -depth 8 "rgb:$out/intro_$first.rgb" "$out/intro_a.png"
    convert -size 640x400 -depth 8 "rgb:$out/intro_$second.rgb" "$out/intro_b.png"
  else
    fail "the GET READY! text did not blink"
  fi
fi

[ "$(lit_pixels playfield 0 0 320 192)" -gt 50000 ] || fail "no playfield"
[ "$(lit_pixels playfield 0 192 128 8)" -gt 100 ] || fail "no player status text"
[ "$(lit_pixels playfield 128 192 80 8)" -gt 40 ] || fail "no TIME text"
same_cell playfield 4 1 playfield 8 1 || fail "cell (4, 1) does not show a block at the start"
walked=0
for i in $(seq 1 6); do same_cell "walked_$i" 3 1 playfield 3 1 || walked=1; done
[ "$walked" = "1" ] || fail "player 1 did not walk to (3, 1)"
if [ "$players" = "2" ]; then
  [ "$(lit_pixels playfield 192 192 128 8)" -gt 100 ] || fail "no second player status text"
  walked=0
  for i in $(seq 1 6); do same_cell "walked_$i" 8 10 playfield 8 10 || walked=1; done
  [ "$walked" = "1" ] || fail "player 2 did not walk to (8, 10)"
  same_cell pushed 11 10 pushed 12 10 || fail "player 2's block is not at (11, 10)"
  same_cell pushed 9 10 pushed 12 10 && fail "cell (9, 10) still shows a block after the push"
fi
# The block slid from (4, 1) to (7, 1), against the block at (8, 1).
same_cell pushed 7 1 pushed 8 1 || fail "the pushed block is not at (7, 1)"
same_cell pushed 4 1 pushed 8 1 && fail "cell (4, 1) still shows a block after the push"
[ "$(lit_pixels abort_question 60 96 224 8)" -gt 200 ] || fail "no abort question"
[ "$(pixel abort_yes 219 100)" = "$game_box_rgb" ] || fail "YES is not boxed after Left"

finish
