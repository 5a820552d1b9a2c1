# Shared pieces of the end-to-end scripts: the virtual X server, failures and the summary line,
# palette colours, key presses, starting the game and finding its window, waiting for its end.
# A script sources this file, then calls e2e_begin NAME "XVFB SCREEN ARGS" RUN_DIR BUILD_DIR.

# Runs the calling script again inside xvfb-run (once), then sets run_dir, build_dir,
# source_dir and the output folder out="$build_dir/e2e/NAME" (emptied).
e2e_begin() {
  e2e_name=$1
  local screen=$2
  shift 2
  run_dir=$(cd "$1" && pwd)
  build_dir=$(cd "$2" && pwd)
  source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
  if [ -z "${G2_E2E_INNER:-}" ]; then
    export G2_E2E_INNER=1
    exec xvfb-run -a -s "$screen" bash "$0" "$run_dir" "$build_dir"
  fi
  out="$build_dir/e2e/$e2e_name"
  rm -rf "$out"
  mkdir -p "$out"
  pid=""
  failures=0
  # Whatever ends the script, the game must not outlive it (it ignores SIGTERM).
  trap '[ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null' EXIT
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the script: the game stopped for good, the summary line, status 1 on any failure.
finish() {
  # SDL turns SIGTERM into a quit request, which the game may ignore: end it for good.
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fi
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s); screenshots in $out"
    exit 1
  fi
  echo "$e2e_name: all checks passed; screenshots in $out"
  exit 0
}

# Colour "r g b" of entry $2 of palette file $1 (6-bit components times 4, kept to 8 bits).
palette_rgb() {
  local r g b
  read -r r g b < <(od -An -tu1 -j $(($2 * 3)) -N 3 "$1")
  echo "$(((r * 4) & 255)) $(((g * 4) & 255)) $(((b * 4) & 255))"
}

# press KEY [PAUSE]: holds the key in one xdotool run (separate runs can hold it long enough on
# a busy machine for the X server to repeat it), then waits PAUSE seconds. A script may set
# press_hold (0.12 s) and press_pause (0.3 s).
press() {
  xdotool keydown "$1" sleep "${press_hold:-0.12}" keyup "$1"
  sleep "${2:-${press_pause:-0.3}}"
}

# Puts the pointer over the game window and gives it the keyboard focus.
focus_window() {
  xdotool mousemove --window "$wid" 320 200
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid" 2>/dev/null
}

# start_game DIR LOG [VAR=VALUE ...]: starts ./glimber2 in DIR (dummy audio unless a VAR sets
# another driver), output to LOG; waits up to 60 s for its window, focuses it and sets pid,
# wid, win_x and win_y. Fails and finishes when no window appears.
start_game() {
  local dir=$1 log=$2
  shift 2
  (cd "$dir" && exec env SDL_AUDIODRIVER=dummy "$@" ./glimber2 > "$log" 2>&1) &
  pid=$!
  wid=""
  for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.2
  done
  if [ -z "$wid" ]; then
    fail "no window appeared"
    finish
  fi
  sleep 0.5
  focus_window
  read -r win_x win_y < <(xwininfo -id "$wid" |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
}

# Waits up to 30 s for the game to end and puts its exit status into $status. Runs in the
# script's own shell (never in a command substitution): only the parent can wait for the game.
wait_exit() {
  status="still running"
  for _ in $(seq 1 150); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      pid=""
      return
    fi
    sleep 0.2
  done
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  pid=""
}

# Builds the small X client that grabs the game window as raw RGB (see grab.c) into $out/grab.
build_grab() {
  gcc -O1 -o "$out/grab" "$source_dir/tests/e2e/tools/grab.c" -lX11 ||
    { fail "cannot build the screenshot helper"; finish; }
}

# Pictures taken with grab are raw RGB files of the 640 x 400 window; coordinates below are the
# game's own 320 x 200 ones. raw NAME: NAME.rgb of a series (intro_3) or a single picture.
raw() {
  if [ -f "$out/$1.rgb" ]; then echo "$out/$1.rgb"; else echo "$out/$1_1.rgb"; fi
}

# The colour "r g b" of game pixel (x, y) of picture $1.
pixel() {
  od -An -tu1 -j $(((2 * $3 * 640 + 2 * $2) * 3)) -N 3 "$(raw "$1")" | tr -s ' ' | sed 's/^ //; s/ $//'
}

# The RGB bytes of the game rectangle x, y, w, h of picture $1.
region() {
  convert -size 640x400 -depth 8 "rgb:$(raw "$1")" -crop "$((2 * $4))x$((2 * $5))+$((2 * $2))+$((2 * $3))" \
    +repage -depth 8 rgb:-
}

# Number of non-black pixels in the game rectangle x, y, w, h of picture $1.
lit_pixels() {
  region "$@" | od -An -tu1 -v -w3 | tr -s ' ' | sed 's/^ //; s/ $//' | grep -c -v -x "0 0 0"
}

# Picture $1 as $out/$1.png, for a look.
png() {
  convert -size 640x400 -depth 8 "rgb:$(raw "$1")" "$out/$1.png"
}
