#!/usr/bin/env bash
# End-to-end test of the main menu in the real game under a virtual X server: a 640 x 400
# window, the highlight box moving with Down, a window-close request changing nothing, Escape
# ending with status 0 and the quit menu's first entry with status 1.
# Usage: bash menu_main.sh RUN_DIR BUILD_DIR
set -u
run_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)

if [ -z "${G2_MENU_E2E_INNER:-}" ]; then
  export G2_MENU_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$run_dir" "$build_dir"
fi

out="$build_dir/e2e/menu_main"
rm -rf "$out"
mkdir -p "$out"
pid=""
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s); screenshots in $out"
    exit 1
  fi
  echo "menu_main: all checks passed; screenshots in $out"
  exit 0
}

# A window manager's close button sends WM_DELETE_WINDOW in a WM_PROTOCOLS client message;
# xdotool's windowclose destroys the window instead, so this small helper sends the request.
cat > "$out/wm_close.c" <<'CSRC'
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 3;
    Window w = (Window)strtoul(argv[1], NULL, 0);
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
CSRC
gcc -O1 -o "$out/wm_close" "$out/wm_close.c" -lX11 || { fail "cannot build the close helper"; finish; }

# The highlight box colour: entry 83 of the menu palette, each 6-bit component times 4.
read -r br bg bb < <(od -An -tu1 -j $((83 * 3)) -N 3 "$run_dir/data/palette4.pal")
box_rgb="$(((br * 4) & 255)) $(((bg * 4) & 255)) $(((bb * 4) & 255))"
echo "highlight box colour: $box_rgb"

press() {
  xdotool keydown "$1"
  sleep 0.1
  xdotool keyup "$1"
  sleep 0.3
}

shot() {
  import -window root "$out/$1.png"
}

# The colour "r g b" of window pixel (x, y) in a screenshot.
pixel() {
  convert "$out/$1.png" -crop "1x1+$((win_x + $2))+$((win_y + $3))" +repage -depth 8 rgb:- |
    od -An -tu1 | tr -s ' ' | sed 's/^ //; s/ $//'
}

# How many pixels of window row y in a screenshot have the box colour.
box_pixels_in_row() {
  convert "$out/$1.png" -crop "640x1+$win_x+$((win_y + $2))" +repage -depth 8 rgb:- |
    od -An -tu1 -v -w3 | tr -s ' ' | sed 's/^ //; s/ $//' | grep -c -x "$box_rgb"
}

start_game() {
  (cd "$run_dir" && SDL_AUDIODRIVER=dummy exec ./glimber2 > "$out/stdout_$1.txt" 2>&1) &
  pid=$!
  wid=""
  for _ in $(seq 1 100); do
    wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.2
  done
  if [ -z "$wid" ]; then
    fail "no window appeared"
    finish
  fi
  xdotool mousemove --window "$wid" 320 200
  xdotool windowfocus "$wid" 2>/dev/null
  read -r win_x win_y < <(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
}

# Waits for the main menu (the box around the first entry, corner at 2 x (68, 124)); keys
# skip whatever start-up sequence is still running.
wait_for_menu() {
  for i in $(seq 1 20); do
    shot "$1"
    if [ "$(pixel "$1" 136 248)" = "$box_rgb" ]; then return 0; fi
    press space
    sleep 0.5
  done
  fail "the main menu did not appear"
  return 1
}

# Waits up to 10 s for the game to end; prints its status.
wait_exit() {
  for _ in $(seq 1 50); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      echo $?
      return
    fi
    sleep 0.2
  done
  kill "$pid"
  wait "$pid" 2>/dev/null
  echo "still running"
}

# --- Run 1: window, box, close request, Escape -------------------------------------------
start_game 1
geometry=$(xwininfo -id "$wid" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = "640x400" ] || fail "window is $geometry, not 640x400"
wait_for_menu menu_first || finish

press Down
shot menu_second
# "START TWO PLAYERS GAME": 22 characters from x 72, so the box starts at 2 x (64, 134).
[ "$(pixel menu_second 128 268)" = "$box_rgb" ] || fail "the box did not move to the second entry"
[ "$(pixel menu_second 136 248)" != "$box_rgb" ] || fail "the box is still on the first entry"
[ "$(box_pixels_in_row menu_first 248)" -gt 300 ] || fail "no box top line on the first entry"
[ "$(box_pixels_in_row menu_second 268)" -gt 300 ] || fail "no box top line on the second entry"
diff_pixels=$(compare -metric AE "$out/menu_first.png" "$out/menu_second.png" null: 2>&1)
[ "${diff_pixels%% *}" != "0" ] || fail "the screen did not change with Down"

"$out/wm_close" "$wid"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the game ended on a window-close request"
shot after_close
same=$(compare -metric AE "$out/menu_second.png" "$out/after_close.png" null: 2>&1)
[ "${same%% *}" = "0" ] || fail "the screen changed after a window-close request ($same pixels)"
press Up
shot after_close_up
[ "$(pixel after_close_up 136 248)" = "$box_rgb" ] || fail "the menu stopped answering after a close request"

press Escape
status=$(wait_exit)
[ "$status" = "0" ] || fail "Escape in the main menu ended with status $status, not 0"
pid=""

# --- Run 2: the quit menu's first entry --------------------------------------------------
start_game 2
wait_for_menu menu_run2 || finish
for _ in 1 2 3 4 5; do press Down; done
shot menu_quit_selected
# "QUIT": 4 characters from x 144, box from 2 x (136, 174).
[ "$(pixel menu_quit_selected 272 348)" = "$box_rgb" ] || fail "the box is not on QUIT"
press Return
shot quit_menu
# The quit menu: its first entry at y 140 is selected, so the box's top line is at 2 x 139.
[ "$(box_pixels_in_row quit_menu 278)" -gt 100 ] || fail "the quit menu is not shown"
press Return
status=$(wait_exit)
[ "$status" = "1" ] || fail "the quit menu's first entry ended with status $status, not 1"
pid=""

finish
