// The credits page shown from the main menu until a key is pressed.
#include "frontend/frontend.h"

#include "gfx/gfx.h"
#include "shell/shell.h"

namespace {

struct CreditLine {
    int y;
    const char* text;
};

// Each line keeps a margin of at least two characters on either side: 36 characters at most.
const CreditLine credit_lines[7] = {
    {108, "GLIMBER 2 REMAKE"},
    {122, "PORTED TO C++ AND SDL2"},
    {132, "BY THE GLIMBER 2 TEAM, 2026"},
    {146, "FIRST WRITTEN IN A BASIC DIALECT"},
    {156, "BY VARNO LESKIT, 1997-1999"},
    {170, "ART AND SOUND BY THE GLIMBER 2 TEAM"},
    {180, "MUSIC FILES BELONG TO THEIR OWNERS"},
};

void any_key_ends(void*, int) { screen_done = 1; }

void draw_credits(void*) {
    copy_image(title_image);
    for (const CreditLine& line : credit_lines)
        draw_text_centred(line.text, line.y, menu_heading_colour, menu_shadow_colour);
}

}  // namespace

void show_credits_page() {
    run_screen(Screen{any_key_ends, draw_credits, nullptr, nullptr});
    screen_done = 0;
}
