// Where a run with redirected output is, in the words the screen is told:
// the output goes to a file, so the screen the user watches stays blank, and
// a line at each wait says what has gone out and that a key goes on; when
// the stream starts, a line says it runs until a key (it fills a disk fast).
// The next clear wipes the line. The DOS and Windows consoles say it in
// these words, which are the terminal build's.
#ifndef INVITE_RUN_PLACE_H
#define INVITE_RUN_PLACE_H

namespace console {

struct RunPlace {
    unsigned clears;
    unsigned screens_out;  // pages of text before this one, the pre-prompt not counted
    bool text_on_page;     // written since the last clear
    bool stream_on_page;   // a key test has found no key since the last clear
};

inline void place_after_clear(RunPlace* place) {
    if (place->clears > 0 && place->text_on_page && !place->stream_on_page) ++place->screens_out;
    ++place->clears;
    place->text_on_page = place->stream_on_page = false;
}

// Every line begins with this.
inline constexpr char place_told_by[] = "invite: ";

inline constexpr char stream_starts_words[] = "numbers stream into the output until a key is pressed";

// Says the line at a wait through tell(subject, screen, rest): after
// place_told_by, `subject`, then the screen's number when it is not 0,
// then `rest`.
template <class Tell>
[[gnu::always_inline]] inline void tell_wait_words(const RunPlace& place, Tell&& tell) {
    constexpr const char* in_the_output = " is in the output; press a key to go on";
    constexpr const char* go_on = "; press a key to go on";
    if (place.clears == 0) tell("the pre-prompt", 0u, in_the_output);
    else if (place.stream_on_page) tell("the stream has stopped", 0u, go_on);
    else if (place.text_on_page) tell("screen ", place.screens_out + 1, in_the_output);
    else tell("a blank pause", 0u, go_on);
}

}  // namespace console

#endif
