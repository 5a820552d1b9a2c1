# Shared pieces of the end-to-end scripts: the virtual X server, failures and the summary line,
# palette colours, key presses, starting the game and finding its window, waiting for its end,
# pictures of the window and their pixels.
# A script sources this file, then calls e2e_begin NAME "XVFB SCREEN ARGS" RUN_DIR BUILD_DIR.

# Starts a virtual X server of the script's own (the server picks a free display number itself,
# so scripts may run side by side), then sets run_dir, build_dir, source_dir, the output folder
# out="$build_dir/e2e/NAME" (emptied) and play_dir="$out/play": a folder of the script's own
# with links to the game, its data and its worlds, where the game runs and writes its score
# tables, so no script sees another's files.
e2e_begin() {
  e2e_name=$1
  local screen=$2
  shift 2
  run_dir=$(cd "$1" && pwd)
  build_dir=$(cd "$2" && pwd)
  source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
  out="$build_dir/e2e/$e2e_name"
  rm -rf "$out"
  mkdir -p "$out"
  pid=""
  others=""
  xvfb_pid=""
  failures=0
  # Whatever ends the script, the game must not outlive it (it ignores SIGTERM), nor the X server.
  trap 'e2e_stop_all' EXIT
  start_x "$screen" || { echo "FAIL: no virtual X server"; exit 1; }
  play_dir="$out/play"
  mkdir -p "$play_dir"
  local name
  for name in glimber2 data world; do
    [ -e "$run_dir/$name" ] && ln -s "$run_dir/$name" "$play_dir/$name"
  done
  build_grab
}

# start_x "SCREEN ARGS": an Xvfb of this script's own on a display it chooses (-displayfd);
# sets DISPLAY and xvfb_pid.
start_x() {
  local fifo_dir number=""
  fifo_dir=$(mktemp -d)
  mkfifo "$fifo_dir/display"
  # shellcheck disable=SC2086
  Xvfb -displayfd 3 -nolisten tcp $1 3>"$fifo_dir/display" >"$out/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 30 number < "$fifo_dir/display"
  rm -rf "$fifo_dir"
  [ -n "$number" ] || return 1
  export DISPLAY=":$number"
}

# Ends the game, any helper programs in $others and the X server.
e2e_stop_all() {
  local p
  for p in $pid $others; do kill -9 "$p" 2>/dev/null; done
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the script: the game stopped for good, the summary line, status 1 on any failure.
finish() {
  # SDL turns SIGTERM into a quit request, which the game may ignore: end it for good.
  local p
  for p in $pid $others; do kill -0 "$p" 2>/dev/null && kill -9 "$p"; done
  pid=""
  others=""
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

# wait_window SECONDS: waits for a visible window of process $pid and sets wid (empty if none).
wait_window() {
  wid=""
  for _ in $(seq 1 $(($1 * 5))); do
    wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
}

# The window found: focused, win_x and win_y set.
take_window() {
  sleep 0.5
  focus_window
  read -r win_x win_y < <(xwininfo -id "$wid" |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
}

# find_window: waits up to 60 s for a visible window of process $pid, focuses it and sets wid,
# win_x and win_y. Fails and finishes when no window appears.
find_window() {
  wait_window 60
  if [ -z "$wid" ]; then
    fail "no window appeared"
    finish
  fi
  take_window
}

# start_game DIR LOG [VAR=VALUE ...]: starts ./glimber2 in DIR (dummy audio unless a VAR sets
# another driver), output to LOG, and finds its window (find_window). Now and then the virtual X
# server refuses a new client's connection; the game then plays on without a window (SDL tries
# Wayland and says XDG_RUNTIME_DIR is not set). Such a start is tried once more, said in the log.
start_game() {
  local dir=$1 log=$2 attempt
  shift 2
  for attempt in 1 2; do
    (cd "$dir" && exec env SDL_AUDIODRIVER=dummy "$@" ./glimber2 > "$log" 2>&1) &
    pid=$!
    wait_window 30
    [ -n "$wid" ] && break
    echo "note: start $attempt of the game in $dir showed no window within 30 s ($(head -1 "$log"))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if [ -z "$wid" ]; then
    fail "no window appeared"
    finish
  fi
  take_window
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

# Pictures are raw RGB files of the game window, each with its size "W H" beside it.
# shot NAME: one picture, $out/NAME.rgb and $out/NAME.size.
shot() {
  if "$out/grab" "$wid" 1 0 "$out/$1"; then
    mv -f "$out/$1_1.rgb" "$out/$1.rgb"
    mv -f "$out/$1_1.size" "$out/$1.size"
  else
    fail "picture $1 failed"
    return 1
  fi
}

# shots NAME COUNT INTERVAL_MS: a series of pictures NAME_1 .. NAME_COUNT.
shots() {
  "$out/grab" "$wid" "$2" "$3" "$out/$1" || fail "pictures $1 failed"
}

# raw NAME: the file of picture NAME, a single one (menu) or one of a series (intro_3).
raw() {
  if [ -f "$out/$1.rgb" ]; then echo "$out/$1.rgb"; else echo "$out/$1_1.rgb"; fi
}

# size_of NAME: "W H" of picture NAME.
size_of() {
  local f="${1}.size"
  [ -f "$out/$f" ] || f="${1}_1.size"
  cat "$out/$f"
}

# Window coordinates (pixels of the picture as taken):
# wpixel NAME X Y: the colour "r g b" of one pixel.
wpixel() {
  local w
  read -r w _ < <(size_of "$1")
  od -An -tu1 -j $((($3 * w + $2) * 3)) -N 3 "$(raw "$1")" | tr -s ' ' | sed 's/^ //; s/ $//'
}

# wregion NAME X Y W H: the RGB bytes of a rectangle.
wregion() {
  convert -size "$(size_of "$1" | tr ' ' x)" -depth 8 "rgb:$(raw "$1")" -crop "$4x$5+$2+$3" +repage -depth 8 rgb:-
}

# wcolours NAME X Y W H: the colours "r g b" of a rectangle, one pixel a line.
wcolours() {
  wregion "$@" | od -An -tu1 -v -w3 | tr -s ' ' | sed 's/^ //; s/ $//'
}

# wlit_pixels NAME X Y W H: how many pixels of a rectangle are not black.
wlit_pixels() {
  wcolours "$@" | grep -c -v -x "0 0 0"
}

# Game coordinates (the game's own 320 x 200, drawn twice the size in a 640 x 400 window):
pixel() { wpixel "$1" $((2 * $2)) $((2 * $3)); }
region() { wregion "$1" $((2 * $2)) $((2 * $3)) $((2 * $4)) $((2 * $5)); }
lit_pixels() { wlit_pixels "$1" $((2 * $2)) $((2 * $3)) $((2 * $4)) $((2 * $5)); }

# Picture NAME as $out/NAME.png, for a look.
png() {
  convert -size "$(size_of "$1" | tr ' ' x)" -depth 8 "rgb:$(raw "$1")" "$out/$1.png"
}

# abort_game NAME: in a running game, brings up the abort question and answers YES. The game
# reads held keys once a frame there, so on a busy machine a short press can pass unseen, and
# what it did can reach the screen late. Each key is pressed once and the screen watched for up
# to 4 s for its effect before the key is pressed again: a second Escape would close a question
# that was only slow to show, and a Return in play would pause the game. The highlight box is
# around YES at game pixel (219, 100), around NO at (251, 100). Pictures are NAME_abort.
abort_game() {
  local box i
  box=$(palette_rgb "$run_dir/data/palette0.pal" 83)
  abort_shown() {
    [ "$(pixel "$1_abort" 251 100)" = "$box" ] || [ "$(pixel "$1_abort" 219 100)" = "$box" ]
  }
  yes_chosen() { [ "$(pixel "$1_abort" 219 100)" = "$box" ]; }
  # watch_abort NAME TEST: true once TEST NAME holds on a fresh picture, within about 4 s.
  watch_abort() {
    local j
    for j in $(seq 1 20); do
      shot "$1_abort" || return 1
      "$2" "$1" && return 0
      sleep 0.2
    done
    return 1
  }
  for i in 1 2 3 4 5; do
    shot "$1_abort" || return 1
    abort_shown "$1" && break
    press Escape 0.1
    watch_abort "$1" abort_shown && break
  done
  abort_shown "$1" || { fail "$1: the abort question did not appear"; return 1; }
  for i in 1 2 3 4 5; do
    yes_chosen "$1" && break
    press Left 0.1
    watch_abort "$1" yes_chosen && break
  done
  yes_chosen "$1" || { fail "$1: YES could not be chosen"; return 1; }
  not_shown() { ! abort_shown "$1"; }
  for i in 1 2 3 4 5; do
    press Return 0.1
    watch_abort "$1" not_shown && return 0
  done
  fail "$1: the abort question did not take YES"
  return 1
}

# text_shown NAME X Y TEXT: true when the game's pixels from (X, Y) show TEXT in the game's font
# on a black background: lit exactly where the glyphs of data/font.dat have ink, 8 x 8 a letter.
text_shown() {
  local name=$1 x=$2 y=$3 text=$4
  local n=${#text} i r k code lit want
  local -a px rows
  mapfile -t px < <(region "$name" "$x" "$y" $((8 * n)) 8 | od -An -tu1 -v -w3 | tr -s ' ' | sed 's/^ //; s/ $//')
  [ "${#px[@]}" -eq $((256 * n)) ] || return 1
  for ((i = 0; i < n; i++)); do
    code=$(printf '%d' "'${text:i:1}")
    read -r -a rows < <(od -An -tu1 -v -j $(((code - 32) * 8)) -N 8 "$run_dir/data/font.dat")
    for ((r = 0; r < 8; r++)); do
      for ((k = 0; k < 8; k++)); do
        want=$(((rows[r] >> (7 - k)) & 1))
        lit=1
        [ "${px[$((2 * r * 16 * n + 2 * (8 * i + k)))]}" = "0 0 0" ] && lit=0
        [ "$lit" = "$want" ] || return 1
      done
    done
  done
  return 0
}

# shot_until_text NAME X Y TEXT [TRIES]: pictures NAME until text_shown holds (5 a second).
shot_until_text() {
  local tries=${5:-50}
  for _ in $(seq 1 "$tries"); do
    shot "$1" || return 1
    text_shown "$1" "$2" "$3" "$4" && return 0
    sleep 0.2
  done
  return 1
}
