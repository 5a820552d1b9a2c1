// Score screens and the ending: short stand-ins until their full versions.
#include "frontend/frontend.h"

#include "gfx/gfx.h"
#include "shell/shell.h"

void enter_high_scores() {}

void show_high_scores(int marker1, int marker2) {
    (void)marker1;
    (void)marker2;
}

void show_ending() {}
