// The invitation: a pre-prompt, four screens, the interlude, the last screen.
// Every wait is one key read whose value is never looked at, so any key the
// console delivers moves on; a key that arrives as two codes moves on twice.
#include "presenter.h"

int main() {
    console::printf(pre_prompt);
    console::getch();
    console::clrscr();

    show_screen(screen_1);
    show_screen(screen_2);
    show_screen(screen_3);
    show_screen(screen_4);
    run_interlude();
    show_screen(screen_5);
    return 0;
}
