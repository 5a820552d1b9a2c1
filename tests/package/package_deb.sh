#!/usr/bin/env bash
# End-to-end test of the Debian package: cpack makes it, dpkg-deb unpacks it into a temporary
# root (nothing is installed on the system), and its launcher runs the game under a virtual X
# server with a temporary HOME:
#  1. the package names its section, dependencies and every installed file, and lintian finds
#     no error or warning in it;
#  2. from one working folder a game is abandoned at once and the score table appears under
#     HOME/.local/share/glimber2, beside links to the installed data and default world;
#  3. the unpacked tree is moved and one of its songs taken away (as an update may do), and the
#     game is started from a second working folder: it uses the same table (a row written in
#     by hand is still there after the game saved it again), its links follow the move, the
#     gone song's link is dropped and the player's own file is left alone;
#  4. no score file is ever written into the unpacked tree or the working folders, and the tree
#     is byte for byte as unpacked;
#  5. a launcher whose data is missing says so and ends with a non-zero status.
# Pictures of the score screens are left in BUILD_DIR/e2e/package_deb for a look.
# Usage: bash package_deb.sh RUN_DIR BUILD_DIR
set -u
source "$(dirname "$0")/../e2e/tools/lib.sh"
e2e_begin package_deb "-screen 0 800x600x24 -ardelay 60000" "$@"
# The package's own scratch folder: the unpacked tree, the temporary HOME, the working folders.
tmp="$out/tmp"
mkdir -p "$tmp"

# The same without the fireworks: their four colours (game palette 240..243) turned black.
text_region() {
  local masks=() c
  for c in 240 241 242 243; do
    masks+=(-fill black -opaque "rgb($(palette_rgb "$game_pal" $c | tr ' ' ','))")
  done
  convert -size 640x400 -depth 8 "rgb:$(raw "$1")" -crop "$((2 * $4))x$((2 * $5))+$((2 * $2))+$((2 * $3))" \
    +repage "${masks[@]}" -depth 8 rgb:-
}
# Every file of a tree with its kind, size and checksum (links by their targets).
tree_listing() {
  (cd "$1" && find . -printf '%y %p %s %l\n' | sort)
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum)
}

# Starts the unpacked launcher from folder $2 with the temporary HOME, abandons a one-player game
# at once and takes pictures of the score screen named $1; ends the game with Escape in the menu.
play_short_game() {
  local name=$1 folder=$2 launcher=$3
  (cd "$folder" && HOME="$tmp/home" SDL_AUDIODRIVER=dummy exec "$launcher" > "$out/stdout_$name.txt" 2>&1) &
  pid=$!
  find_window
  local menu_seen=0
  for _ in $(seq 1 30); do
    shot "${name}_menu"
    if [ "$(pixel "${name}_menu" 68 124)" = "$menu_box_rgb" ]; then menu_seen=1; break; fi
    press space 0.5
  done
  [ "$menu_seen" = 1 ] || { fail "$name: the main menu did not appear"; return 1; }
  press Return 0.8
  press space 4.0
  shot "${name}_game"
  png "${name}_game"
  abort_game "$name"
  sleep 1.0
  shot "${name}_scores"
  png "${name}_scores"
  press space 1.0
  press Escape 0.3
  wait_exit
  [ "$status" = "0" ] || fail "$name: Escape in the menu did not end the game (status $status)"
}

# --- 1. The package --------------------------------------------------------------------------
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$tmp/pack" > "$out/cpack.txt" 2>&1 \
  || { fail "cpack failed (see $out/cpack.txt)"; finish; }
deb=$(ls "$tmp"/pack/glimber2_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { fail "cpack made no glimber2 package"; finish; }
cp "$deb" "$out/"
dpkg-deb -I "$deb" > "$out/info.txt"
dpkg-deb -c "$deb" > "$out/contents.txt"
for field in "Package: glimber2" "Section: games" "Architecture: $(dpkg --print-architecture)"; do
  grep -q -x " $field" "$out/info.txt" || fail "control field missing: $field"
done
grep -q "^ Depends: .*libsdl2-2.0-0.*libsdl2-mixer-2.0-0" "$out/info.txt" \
  || grep -q "^ Depends: .*libsdl2-mixer-2.0-0.*libsdl2-2.0-0" "$out/info.txt" \
  || fail "the dependencies do not name SDL2 and SDL2_mixer: $(grep Depends "$out/info.txt")"
grep -q "^ Depends: .*libsdl2-gfx" "$out/info.txt" || fail "the dependencies do not name SDL2_gfx"
for path in usr/games/glimber2 usr/lib/games/glimber2/glimber2 usr/games/glimber2-worldc \
  usr/games/glimber2-midi2wav usr/games/glimber2-replay usr/share/man/man6/glimber2-replay.6.gz \
  usr/share/games/glimber2/data/sprites.bmp \
  usr/share/games/glimber2/data/snd18.wav usr/share/games/glimber2/world/GLIMBER2.GLD \
  usr/share/games/glimber2/world/THEEND.MID usr/share/games/glimber2/world/LIGHTHOUSE/LIGHTHOUSE.GLD \
  usr/share/applications/org.glimber2.glimber2.desktop \
  usr/share/metainfo/org.glimber2.glimber2.metainfo.xml usr/share/man/man6/glimber2.6.gz \
  usr/share/doc/glimber2/copyright usr/share/icons/hicolor/16x16/apps/glimber2.png \
  usr/share/icons/hicolor/48x48/apps/glimber2.png usr/share/icons/hicolor/256x256/apps/glimber2.png; do
  grep -q " \./$path\( ->.*\)\?$" "$out/contents.txt" || fail "the package lacks /$path"
done

# Lintian: errors and warnings fail; its remarks at info level are listed in packaging/README.md.
if command -v lintian > /dev/null; then
  lintian --info "$deb" > "$out/lintian.txt" 2>&1
  grep -E "^(E|W): " "$out/lintian.txt" && fail "lintian found errors or warnings (see $out/lintian.txt)"
else
  fail "lintian is not installed (scripts/deps.sh --test installs it)"
fi

root="$tmp/root"
dpkg-deb -x "$deb" "$root" || { fail "dpkg-deb -x failed"; finish; }
tree_listing "$root" > "$out/tree_before.txt"
menu_box_rgb=$(palette_rgb "$root/usr/share/games/glimber2/data/palette4.pal" 83)
game_pal="$tmp/palette0.pal"
cp "$root/usr/share/games/glimber2/data/palette0.pal" "$game_pal"
mkdir -p "$tmp/home" "$tmp/folder1" "$tmp/folder2"
unset XDG_DATA_HOME
work="$tmp/home/.local/share/glimber2"
table="$work/GLIMBER2.GLD.REC"

# --- 2. First game, from the first folder ------------------------------------------------------
play_short_game first "$tmp/folder1" "$root/usr/games/glimber2"
if [ -f "$table" ]; then
  [ "$(grep -c -x 'NOBODY 10000 1 1' "$table")" = 10 ] || fail "the new table is not the default one"
else
  fail "no score table under HOME/.local/share/glimber2"
fi
[ "$(readlink "$work/data")" = "$root/usr/share/games/glimber2/data" ] || fail "data is not linked to the installed data"
[ "$(readlink "$work/world/GLIMBER2.GLD")" = "$root/usr/share/games/glimber2/world/GLIMBER2.GLD" ] \
  || fail "the default world is not linked"
[ -L "$work/world/AREA1.MID" ] && [ -L "$work/world/THEEND.MID" ] || fail "the songs are not linked"
[ -f "$work/world/LIGHTHOUSE/LIGHTHOUSE.GLD" ] && [ -L "$work/world/LIGHTHOUSE" ] || fail "the second world's folder is not linked"

# --- 3. Second game, from another folder, after a moved and changed install --------------------
if [ -f "$table" ]; then
  sed -i '1s/.*/TESTER 55555 2 3/' "$table"
fi
inode_before=$(stat -c %i "$table" 2>/dev/null)
mv "$root" "$tmp/moved"
root="$tmp/moved"
rm -f "$root/usr/share/games/glimber2/world/AREA5.MID"
sed -i '\| ./usr/share/games/glimber2/world/AREA5.MID |d' "$out/tree_before.txt"
sed -i '\|  ./usr/share/games/glimber2/world/AREA5.MID$|d' "$out/tree_before.txt"
rm -f "$work/world/AREA4.MID"
echo "my own song" > "$work/world/AREA4.MID"
mkdir -p "$work/world/extra"
cp "$root/usr/share/games/glimber2/world/GLIMBER2.GLD" "$work/world/extra/MINE.GLD"
play_short_game second "$tmp/folder2" "$root/usr/games/glimber2"
[ "$(sed -n 1p "$table")" = "TESTER 55555 2 3" ] || fail "the second game did not use the same table: $(sed -n 1p "$table")"
[ "$(stat -c %i "$table" 2>/dev/null)" != "$inode_before" ] || fail "the second game did not save the table"
[ "$(readlink "$work/data")" = "$root/usr/share/games/glimber2/data" ] || fail "the data link did not follow the move"
[ "$(readlink "$work/world/AREA1.MID")" = "$root/usr/share/games/glimber2/world/AREA1.MID" ] \
  || fail "the song links did not follow the move"
[ ! -e "$work/world/AREA5.MID" ] && [ ! -L "$work/world/AREA5.MID" ] || fail "the link to a gone song stayed"
[ ! -L "$work/world/AREA4.MID" ] && [ "$(cat "$work/world/AREA4.MID")" = "my own song" ] \
  || fail "the player's own file was replaced"
[ -f "$work/world/extra/MINE.GLD" ] || fail "the player's extra world was touched"
# Row 0 of the second score screen shows the row written by hand, so its picture differs from the
# first one there, and only there (the fireworks' colours are blacked out before comparing).
if [ -f "$(raw first_scores)" ] && [ -f "$(raw second_scores)" ]; then
  for row in 0 1 2 9; do
    if cmp -s <(text_region first_scores 36 $((40 + 16 * row)) 248 8) \
      <(text_region second_scores 36 $((40 + 16 * row)) 248 8); then same=1; else same=0; fi
    if [ "$row" = 0 ]; then
      [ "$same" = 0 ] || fail "the second score screen does not show the changed row 0"
    else
      [ "$same" = 1 ] || fail "the second score screen differs from the first in row $row"
    fi
  done
fi

# --- 4. Nothing written anywhere else ----------------------------------------------------------
stray=$(find "$root" "$tmp/folder1" "$tmp/folder2" -name '*.REC*')
[ -z "$stray" ] || fail "score files outside HOME: $stray"
[ -z "$(find "$tmp/folder1" "$tmp/folder2" -mindepth 1)" ] || fail "files were left in the working folders"
tree_listing "$root" > "$out/tree_after.txt"
diff "$out/tree_before.txt" "$out/tree_after.txt" > "$out/tree_diff.txt" || fail "the unpacked tree changed (see $out/tree_diff.txt)"
find "$tmp/home" -printf '%y %P %l\n' | sort > "$out/home.txt"

# --- 5. Missing data --------------------------------------------------------------------------
mv "$root/usr/share/games/glimber2/data" "$root/usr/share/games/glimber2/data.gone"
HOME="$tmp/home" "$root/usr/games/glimber2" > "$out/missing_out.txt" 2> "$out/missing_err.txt"
status=$?
[ "$status" != 0 ] || fail "a launcher without its data ended with status 0"
grep -q "game's files are missing" "$out/missing_err.txt" || fail "no clear line about the missing data: $(cat "$out/missing_err.txt")"

finish
