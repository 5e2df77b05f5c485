// The invitation: a pre-prompt, four screens, the interlude, the last screen.
// Every wait is one key read whose value is never looked at, so any key the
// console delivers moves on; a key that arrives as two codes moves on twice.
#include "presenter.h"

void run_invitation() {
    console::printf(pre_prompt);
    console::getch();
    console::clrscr();

    show_screen(screens[0]);
    show_screen(screens[1]);
    show_screen(screens[2]);
    show_screen(screens[3]);
    run_interlude();
    show_screen(screens[4]);
}
