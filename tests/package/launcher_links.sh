#!/bin/bash
# The launcher on a small stand-in install: it makes its links in the player's own world/ folder,
# and refuses a world/ that is a symbolic link instead of making its links wherever that points.
# Arguments: the configured launcher, and the install's games, libexec and data folders.
set -u
launcher=$1 gamesdir=$2 libexecdir=$3 datadir=$4
tmp=$(mktemp -d "${TMPDIR:-/tmp}/g2launcherXXXXXX") || exit 1
trap 'rm -rf -- "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The install: the launcher, a game that only says where it ran, data and one world.
root=$tmp/root
mkdir -p "$root/$gamesdir" "$root/$libexecdir" "$root/$datadir/data" "$root/$datadir/world"
cp "$launcher" "$root/$gamesdir/glimber2"
printf '#!/bin/sh\necho "ran in $(pwd)"\nfor a do echo "arg: $a"; done\n' > "$root/$libexecdir/glimber2"
chmod +x "$root/$gamesdir/glimber2" "$root/$libexecdir/glimber2"
: > "$root/$datadir/data/sprites.bmp"
: > "$root/$datadir/world/GLIMBER2.GLD"
: > "$root/$datadir/world/AREA1.MID"

# A plain world/ folder: the links are made there and the game runs in the player's folder.
home=$tmp/home
out=$(env -u XDG_DATA_HOME HOME="$home" "$root/$gamesdir/glimber2" 2>&1) || fail "a first start failed: $out"
work=$home/.local/share/glimber2
[ "$(echo "$out" | head -1)" = "ran in $work" ] || fail "the game did not run in $work: $out"
[ -L "$work/world/GLIMBER2.GLD" ] && [ -L "$work/world/AREA1.MID" ] && [ -L "$work/data" ] \
  || fail "the links were not made"

# The settings file in ~/.config/glimber2 (made), or in XDG_CONFIG_HOME when that is absolute;
# the player's flags follow, their relative paths made absolute from where the launcher started.
[ "$(echo "$out" | tail -n +2)" = "arg: --settings
arg: $home/.config/glimber2/settings.ini" ] || fail "the settings file was not given: $out"
[ -d "$home/.config/glimber2" ] || fail "the settings folder was not made"
mkdir -p "$tmp/here"
out=$(cd "$tmp/here" && env XDG_CONFIG_HOME="$tmp/config" HOME="$home" "$root/$gamesdir/glimber2" --mute \
  --world mine/W.GLD --wor=/abs/X.GLD --settings=s.ini --scale 2 --replay r.g2r --rep=/abs/y.g2r --world '' \
  -- --world rel 2>&1) \
  || fail "a start with flags failed: $out"
expected="ran in $work
arg: --settings
arg: $tmp/config/glimber2/settings.ini
arg: --mute
arg: --world
arg: $tmp/here/mine/W.GLD
arg: --wor=/abs/X.GLD
arg: --settings=$tmp/here/s.ini
arg: --scale
arg: 2
arg: --replay
arg: $tmp/here/r.g2r
arg: --rep=/abs/y.g2r
arg: --world
arg: 
arg: --
arg: --world
arg: rel"
[ "$out" = "$expected" ] || fail "the flags did not reach the game as expected: $out"
out=$(env XDG_CONFIG_HOME=relative/config HOME="$home" "$root/$gamesdir/glimber2" 2>&1) || fail "$out"
case "$out" in *"arg: $home/.config/glimber2/settings.ini"*) ;; *) fail "a relative XDG_CONFIG_HOME was used: $out" ;; esac

# world/ a link to another folder (it could as well be /): refused with a message, nothing is
# made through it.
rm -rf -- "$work/world"
mkdir -p "$tmp/elsewhere"
ln -s "$tmp/elsewhere" "$work/world"
out=$(env -u XDG_DATA_HOME HOME="$home" "$root/$gamesdir/glimber2" 2>&1) && fail "a linked world/ was taken"
case "$out" in
  *"$work/world is a symbolic link"*) ;;
  *) fail "no word about the linked world/: $out" ;;
esac
case "$out" in *"ran in"*) fail "the game ran with a linked world/" ;; esac
[ -z "$(ls -A "$tmp/elsewhere")" ] || fail "links were made in the folder world/ pointed at: $(ls -A "$tmp/elsewhere")"
[ -L "$work/world" ] || fail "the player's link was replaced"
echo "launcher links: all checks passed"
