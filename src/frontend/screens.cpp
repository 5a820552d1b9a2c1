// Start-up sequences, score screens and the ending: short stand-ins until their full versions.
#include "frontend/frontend.h"

#include "gfx/gfx.h"
#include "shell/shell.h"

void show_logo() { flush_events(); }

void show_title_story() { flush_events(); }

void enter_high_scores() {}

void show_high_scores(int marker1, int marker2) {
    (void)marker1;
    (void)marker2;
}

void show_ending() {}
