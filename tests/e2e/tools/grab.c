/* Screenshots of one X window as raw RGB files, for the end-to-end scripts: on a busy machine
   an ImageMagick screenshot can take seconds, longer than the screens it should catch. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
/* grab WINDOW COUNT INTERVAL_MS PREFIX: writes COUNT pictures of WINDOW to PREFIX_<n>.rgb, each
   with its size "WIDTH HEIGHT" in PREFIX_<n>.size (the window may change size between them). */
static int shift_of(unsigned long mask) { int s = 0; while (mask && !(mask & 1)) { mask >>= 1; ++s; } return s; }
int main(int argc, char** argv) {
    if (argc < 5) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 3;
    Window w = (Window)strtoul(argv[1], NULL, 0);
    int count = atoi(argv[2]), interval = atoi(argv[3]);
    XWindowAttributes a;
    for (int n = 1; n <= count; ++n) {
        if (!XGetWindowAttributes(d, w, &a)) return 4;
        XImage* im = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!im) return 5;
        char name[4096];
        snprintf(name, sizeof name, "%s_%d.size", argv[4], n);
        FILE* f = fopen(name, "w");
        if (!f) return 6;
        fprintf(f, "%d %d\n", a.width, a.height);
        fclose(f);
        snprintf(name, sizeof name, "%s_%d.rgb", argv[4], n);
        f = fopen(name, "wb");
        if (!f) return 6;
        int rs = shift_of(im->red_mask), gs = shift_of(im->green_mask), bs = shift_of(im->blue_mask);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                unsigned long p = XGetPixel(im, x, y);
                fputc((int)((p & im->red_mask) >> rs), f);
                fputc((int)((p & im->green_mask) >> gs), f);
                fputc((int)((p & im->blue_mask) >> bs), f);
            }
        fclose(f);
        XDestroyImage(im);
        if (n < count) usleep(interval * 1000);
    }
    XCloseDisplay(d);
    return 0;
}
