#!/usr/bin/env bash
# End-to-end test of the main menu in the real game under a virtual X server: a 640 x 400
# window, the highlight box moving with Down, a window-close request changing nothing, Escape
# ending with status 0 and the quit menu's first entry with status 1.
# Usage: bash menu_main.sh RUN_DIR BUILD_DIR
set -u
source "$(dirname "$0")/tools/lib.sh"
e2e_begin menu_main "-screen 0 1280x1024x24 -ardelay 10000 -arinterval 1000" "$@"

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

# The highlight box colour: entry 83 of the menu palette.
box_rgb=$(palette_rgb "$run_dir/data/palette4.pal" 83)
echo "highlight box colour: $box_rgb"

# Takes screenshot $1 until window pixel ($2, $3) has the box colour (true) or 10 s pass.
shot_until_box() {
  for _ in $(seq 1 50); do
    shot "$1"
    [ "$(wpixel "$1" "$2" "$3")" = "$box_rgb" ] && return 0
    sleep 0.2
  done
  return 1
}

# Takes screenshot $1 until the shell test "$2" holds (true) or 10 s pass.
shot_until() {
  for _ in $(seq 1 50); do
    shot "$1"
    eval "$2" && return 0
    sleep 0.2
  done
  return 1
}

# How many pixels of window row y in a screenshot have the box colour (window width 640 or $3).
box_pixels_in_row() {
  wcolours "$1" 0 "$2" "${3:-640}" 1 | grep -c -x "$box_rgb"
}

# md5 of a whole picture.
picture_sum() { md5sum < "$(raw "$1")" | cut -d' ' -f1; }

# Waits for the main menu (the box around the first entry, corner at 2 x (68, 124)); keys
# skip whatever start-up sequence is still running.
wait_for_menu() {
  for i in $(seq 1 20); do
    shot "$1"
    if [ "$(wpixel "$1" 136 248)" = "$box_rgb" ]; then return 0; fi
    press space
    sleep 0.5
  done
  fail "the main menu did not appear"
  return 1
}

# --- Run 1: window, box, close request, Escape -------------------------------------------
start_game "$play_dir" "$out/stdout_1.txt"
geometry=$(xwininfo -id "$wid" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = "640x400" ] || fail "window is $geometry, not 640x400"
wait_for_menu menu_first || finish

press Down
# "START TWO PLAYERS GAME": 22 characters from x 72, so the box starts at 2 x (64, 134).
shot_until_box menu_second 128 268 || fail "the box did not move to the second entry"
[ "$(wpixel menu_second 136 248)" != "$box_rgb" ] || fail "the box is still on the first entry"
[ "$(box_pixels_in_row menu_first 248)" -gt 300 ] || fail "no box top line on the first entry"
[ "$(box_pixels_in_row menu_second 268)" -gt 300 ] || fail "no box top line on the second entry"
[ "$(picture_sum menu_first)" != "$(picture_sum menu_second)" ] || fail "the screen did not change with Down"

"$out/wm_close" "$wid"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the game ended on a window-close request"
shot after_close
[ "$(picture_sum menu_second)" = "$(picture_sum after_close)" ] || fail "the screen changed after a window-close request"
press Up
shot_until_box after_close_up 136 248 || fail "the menu stopped answering after a close request"

# The credits page replaces the menu until a key is pressed; the selection stays.
for _ in 1 2 3 4; do press Down; done
shot_until_box menu_on_credits 208 328 || fail "the box did not reach SHOW CREDITS"
press Return
shot_until credits '[ "$(box_pixels_in_row credits 328)" -lt 20 ]' || fail "the credits page still shows the menu box"
kill -0 "$pid" 2>/dev/null || fail "the game ended on the credits page"
press x
# "SHOW CREDITS": 12 characters from x 112, box from 2 x (104, 164).
shot_until_box after_credits 208 328 || fail "the menu did not come back on SHOW CREDITS"

# A resized window shows the whole picture stretched to its new size: the box's top line
# (x 68..251 at y 124 of the 320 x 200 screen) lands at y 186 of a 1000 x 300 window.
for _ in 1 2 3 4; do press Up; done
xdotool windowmove "$wid" 0 0
xdotool windowsize "$wid" 1000 300
sleep 1
focus_window
resized=$(xwininfo -id "$wid" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}')
if [ "$resized" = "1000x300" ]; then
  shot_until resized '[ "$(box_pixels_in_row resized 186 1000)" -gt 450 ]' || fail "the picture is not stretched to 1000x300"
else
  shot resized
  echo "note: the X server kept the window at $resized; stretch check skipped"
fi

press Escape
wait_exit
[ "$status" = "0" ] || fail "Escape in the main menu ended with status $status, not 0"

# --- Run 2: the quit menu's first entry --------------------------------------------------
start_game "$play_dir" "$out/stdout_2.txt"
wait_for_menu menu_run2 || finish
for _ in 1 2 3 4 5 6; do press Down; done
# "QUIT", the last entry (after OPTIONS): 4 characters from x 144, box from 2 x (136, 184).
shot_until_box menu_quit_selected 272 368 || fail "the box is not on QUIT"
press Return
# The quit menu: its first entry at y 140 is selected, so the box's top line is at 2 x 139.
shot_until quit_menu '[ "$(box_pixels_in_row quit_menu 278)" -gt 100 ]' || fail "the quit menu is not shown"
press Return
wait_exit
[ "$status" = "1" ] || fail "the quit menu's first entry ended with status $status, not 1"

for name in menu_first menu_second credits resized quit_menu; do png "$name"; done
finish
