/* A small second X window that takes the input focus, for the end-to-end scripts: the game's
   window loses the focus to it as it would to any other program. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
/* focus_window SECONDS: maps a 200 x 100 window at (1000, 0), focuses it, prints its id, and
   stays for SECONDS seconds (or until killed). */
int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 10;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 3;
    int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 1000, 0, 200, 100, 0,
                                   BlackPixel(d, screen), WhitePixel(d, screen));
    XSelectInput(d, w, StructureNotifyMask | FocusChangeMask);
    XMapRaised(d, w);
    XEvent e;
    do XNextEvent(d, &e); while (e.type != MapNotify);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    printf("0x%lx\n", (unsigned long)w);
    fflush(stdout);
    sleep((unsigned)seconds);
    XCloseDisplay(d);
    return 0;
}
