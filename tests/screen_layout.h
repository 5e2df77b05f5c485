// The screens as the program must write them: the independent oracle the
// screen tests hold the program against, written from what the screens must
// show and not from the program. One row a line, each with its kind, the
// prefix and indent it opens with, the body where it is fixed, its
// terminator and its width; and the colour points, what the driver shows in
// cells of each screen. The C++ tests include it; the build writes it as
// JSON (tests/screen-layout.json in the build folder, by
// screen_layout_json.cpp) for the tests in other languages.
#ifndef INVITE_TESTS_SCREEN_LAYOUT_H
#define INVITE_TESTS_SCREEN_LAYOUT_H

#include <vector>

namespace screen_layout {

enum class Kind {
    empty,   // a lone line feed
    quoted,  // the body is fixed, byte for byte
    prose,   // the wording is free, within the width and the rules
    banner,  // screen 1's title lettering: glyphs and gaps only
};

struct Row {
    Kind kind;
    const char* prefix;      // nullptr: none
    int indent;              // cursor-forward count at the start; -1: none
    const char8_t* body;     // UTF-8 as a reader sees it; only for quoted rows
    const char* terminator;  // nullptr: none
    int width;               // columns, trailing spaces included
};

inline constexpr Row empty{Kind::empty, nullptr, -1, nullptr, nullptr, 0};

inline constexpr const char* reset = "\033[0m";
inline constexpr const char* grey = "\033[37m";

inline Row quoted(const char* prefix, int indent, const char8_t* body, const char* terminator, int width) {
    return {Kind::quoted, prefix, indent, body, terminator, width};
}
inline Row prose(const char* prefix, int indent, const char* terminator, int width) {
    return {Kind::prose, prefix, indent, nullptr, terminator, width};
}

inline const std::vector<Row> screen_1_layout = {
    {Kind::banner, "\033[35m", 5, nullptr, grey, 14},
    {Kind::banner, "\033[35m", 4, nullptr, grey, 37},
    {Kind::banner, "\033[35m", 4, nullptr, grey, 37},
    empty,
    quoted("\033[1;34m", 20, u8"Ja infformaatiota siitä.", reset, 44),
    empty,
    quoted("\033[1;35m", 30, u8"▄ ", reset, 32),
    quoted("\033[1;35m", 22, u8"▄▀▄░░\033[01C░▀░▀▄", reset, 33),
    quoted("\033[1;35m", 23, u8" ░█░\033[36m▄▄▄▄▄\033[35m█░\033[01C▄ ", reset, 37),
    quoted("\033[1;35m", 23, u8"░▄▄\033[36m█▄▄█▄▄█\033[35m░\033[01C▄▀", reset, 37),
    quoted("\033[1;35m", 22, u8"▄▀░░\033[36m█▄\033[03C▄█\033[35m▀▀░░", reset, 37),
    quoted("\033[1;35m", 23, u8"▀░░█\033[36m▀▀▀▀▀\033[35m█░░", reset, 35),
    quoted("\033[1;35m", 27, u8"▀▄▀\033[01C░░▀▄▀ \033[33m\033[01Cc0me 4 me!", reset, 48),
    empty,
    empty,
    quoted("\033[1m", 42, u8"19.-21.7.1996", reset, 55),
    empty,
    empty,
    quoted("\033[36m", 37, u8"Olet saanut invitaation :)", grey, 63),
    quoted("\033[32m", 9, u8"<PRESS dA KeY>", grey, 23),
};

inline const std::vector<Row> screen_2_layout = {
    quoted("\033[1;31m", 3, u8"█▄█\033[01C█▀█\033[01C█▀█\033[01C█\033[01C█\033[01C█", reset, 20),
    quoted("\033[1;31m", 3, u8"█\033[01C█\033[01C█▀█\033[01C█▀█\033[01C█▀█\033[01C▄", reset, 20),
    empty,
    quoted("\033[1;35m", 7, u8"Tervettuloa jokainen Hämeenlinnaan 19.-21.7 1996", reset, 55),
    prose("\033[1;35m", -1, reset, 69),
    prose("\033[1;35m", -1, reset, 43),
    empty,
    quoted("\033[1;35m", -1, u8"Mitä tarvittet mukaan?", reset, 22),
    empty,
    prose("\033[1;35m", -1, reset, 72),
    prose("\033[1;35m", -1, reset, 68),
    prose("\033[1;35m", -1, reset, 66),
    prose("\033[1;35m", -1, reset, 69),
    prose("\033[1;35m", -1, reset, 74),
    prose("\033[1;35m", -1, reset, 72),
    prose("\033[1;35m", -1, reset, 78),
    prose("\033[1;35m", -1, reset, 72),
    empty,
    quoted("\033[1;35m", -1, u8"Jotain sääntöjäkin on...", reset, 24),
    prose("\033[1;35m", -1, reset, 67),
    prose("\033[1;35m", -1, nullptr, 77),  // no terminator: magenta and intensity stay on
    empty,
    quoted("\033[32m", 16, u8"<Press da key>", grey, 30),
};

inline const std::vector<Row> screen_3_layout = {
    empty,
    prose("\033[31m", 1, grey, 67),
    prose("\033[31m", -1, grey, 73),
    prose("\033[31m", -1, grey, 69),
    prose("\033[31m", -1, grey, 76),
    prose("\033[31m", -1, grey, 35),
    empty,
    prose("\033[31m", -1, grey, 74),
    prose("\033[31m", -1, grey, 79),
    prose("\033[31m", -1, grey, 67),  // opens with the word that drops the intensity
    prose("\033[31m", -1, grey, 73),
    prose("\033[31m", -1, grey, 71),
    prose("\033[31m", -1, grey, 18),
    empty,
    prose("\033[31m", -1, grey, 70),
    prose("\033[31m", -1, grey, 68),
    prose("\033[31m", -1, grey, 76),
    prose("\033[31m", -1, grey, 74),
    prose("\033[31m", -1, grey, 54),
    empty,
    quoted("\033[36m", 8, u8"KAIKKI TULKAA IHMEESSÄ!", grey, 31),
    empty,
    quoted("\033[32m", 48, u8"<Press AnY key to continue>", grey, 75),
};

inline const std::vector<Row> screen_4_layout = {
    quoted("\033[1;34m", 15, u8"V\033[01C\aI \aI\a M\a E\a M\a I\a I\a T\a T\a I\a !\a =)", reset, 41),
    empty,
    prose("\033[1;34m", -1, reset, 64),
    prose("\033[1;34m", -1, reset, 66),
    prose("\033[1;34m", -1, reset, 75),
    prose("\033[1;34m", -1, reset, 27),
    empty,
    prose("\033[1;34m", -1, reset, 70),
    prose("\033[1;34m", -1, reset, 61),
    prose("\033[1;34m", -1, reset, 59),
    empty,
    prose("\033[1;34m", -1, reset, 73),
    prose("\033[1;34m", -1, reset, 74),
    prose("\033[1;34m", -1, reset, 79),
    prose("\033[1;34m", -1, reset, 71),
    prose("\033[1;34m", -1, reset, 73),
    prose("\033[1;34m", -1, reset, 70),
    prose("\033[1;34m", -1, reset, 17),
    empty,
    prose("\033[1;34m", -1, reset, 70),
    empty,
    quoted("\033[1;30m", 40, u8"<HiT s0mE kEy>", reset, 54),
};

inline const std::vector<Row> screen_5_layout = {
    empty,
    quoted("\033[35m", 7, u8"Elikkä joo, siinä miittin invitaatio ja joo tulkaa mukaan.", grey, 65),
    empty,
    prose("\033[35m", -1, grey, 63),
    prose("\033[35m", -1, grey, 58),
    prose("\033[35m", -1, grey, 63),
    empty,
    empty,
    empty,
    quoted("\033[36m", 14, u8"Seuraavia toivoisimme ainakin näkevämme:", grey, 54),
    empty,
    prose("\033[36m", -1, grey, 79),
    empty,
    empty,
    empty,
    prose("\033[32m", 24, grey, 51),
    prose("\033[32m", 26, grey, 52),
    empty,
    quoted("\033[34m", 10, u8"sisäänpääsymaksu 50,- paitsi miespuoliset henkilöt ilmaseksi.", grey, 71),
    empty,
    quoted("\033[1;33m", 2, u8"<Press any key to continue or any other key to quit>", reset, 54),
    empty,
};

// The screens in the order of the run; the interlude stands after the
// first interlude_after_screens of them.
inline const std::vector<Row>* const layouts[] = {&screen_1_layout, &screen_2_layout, &screen_3_layout,
                                          &screen_4_layout, &screen_5_layout};
inline constexpr unsigned interlude_after_screens = 4;

// The program's words outside the screens, as a reader sees them: the line
// before the first clear (the bell and the line feed as written) and the
// interlude's closing remark. The tests take them from invite-facts
// (program_words.h, words.py); the facts and sequence tests hold the program
// to these.
inline constexpr const char8_t* pre_prompt = u8"Painalla jottae nappulaa tässä \a:)\n";
inline constexpr const char8_t* closing_remark = u8"Lörtsy yrjöää taas!";

// Rows of each paragraph of free wording, in order.
inline constexpr int prose_paragraph_rows[] = {2, 8, 2, 5, 6, 5, 4, 3, 7, 1, 3, 1, 2};

// ---------------------------------------------------------------------------
// Colours, as the driver shows them in the cells.

enum Colour { black, red, green, yellow, blue, magenta, cyan, white };
inline const char* const colour_names[8] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};

struct Painted {
    int screen;           // from 1
    int row;              // 1..25
    int first, last;      // columns, from 0; last -1: to the end of the row
    Colour colour;
    bool bright;
    const char8_t* text;  // what the first written cells read, or nullptr
};

inline const Painted painted[] = {
    // Screen 1: the banner in the intensity the console started with.
    {1, 1, 0, -1, magenta, false, nullptr},
    {1, 2, 0, -1, magenta, false, nullptr},
    {1, 3, 0, -1, magenta, false, nullptr},
    {1, 5, 20, -1, blue, true, u8"Ja infformaatiota siitä."},
    {1, 7, 30, -1, magenta, true, u8"▄ "},
    {1, 8, 22, -1, magenta, true, u8"▄▀▄░░"},
    // The face: bright magenta, its eyes and mouth bright cyan.
    {1, 9, 23, 26, magenta, true, u8" ░█░"},
    {1, 9, 27, 31, cyan, true, u8"▄▄▄▄▄"},
    {1, 9, 32, -1, magenta, true, u8"█░"},
    {1, 10, 23, 25, magenta, true, u8"░▄▄"},
    {1, 10, 26, 32, cyan, true, u8"█▄▄█▄▄█"},
    {1, 10, 33, -1, magenta, true, u8"░"},
    {1, 11, 22, 25, magenta, true, u8"▄▀░░"},
    {1, 11, 26, 32, cyan, true, u8"█▄"},
    {1, 11, 33, -1, magenta, true, u8"▀▀░░"},
    {1, 12, 23, 26, magenta, true, u8"▀░░█"},
    {1, 12, 27, 31, cyan, true, u8"▀▀▀▀▀"},
    {1, 12, 32, -1, magenta, true, u8"█░░"},
    {1, 13, 27, 36, magenta, true, u8"▀▄▀"},
    {1, 13, 37, -1, yellow, true, u8"c0me 4 me!"},
    {1, 16, 42, -1, white, true, u8"19.-21.7.1996"},
    {1, 19, 37, -1, cyan, false, u8"Olet saanut invitaation :)"},
    {1, 20, 9, -1, green, false, u8"<PRESS dA KeY>"},
    // Screen 2: the last text row leaves intensity on, so the prompt is bright.
    {2, 1, 0, -1, red, true, u8"█▄█"},
    {2, 2, 0, -1, red, true, u8"█"},
    {2, 4, 7, -1, magenta, true, u8"Tervettuloa"},
    {2, 5, 0, -1, magenta, true, nullptr},
    {2, 6, 0, -1, magenta, true, nullptr},
    {2, 8, 0, -1, magenta, true, u8"Mitä tarvittet mukaan?"},
    {2, 10, 0, -1, magenta, true, nullptr},
    {2, 14, 0, -1, magenta, true, nullptr},
    {2, 17, 0, -1, magenta, true, nullptr},
    {2, 19, 0, -1, magenta, true, u8"Jotain sääntöjäkin on..."},
    {2, 20, 0, -1, magenta, true, nullptr},
    {2, 21, 0, -1, magenta, true, nullptr},
    {2, 23, 16, -1, green, true, u8"<Press da key>"},
    // Screen 3: bright red until the switch in row 10, normal red after it.
    {3, 2, 0, -1, red, true, nullptr},
    {3, 3, 0, -1, red, true, nullptr},
    {3, 4, 0, -1, red, true, nullptr},
    {3, 5, 0, -1, red, true, nullptr},
    {3, 6, 0, -1, red, true, nullptr},
    {3, 8, 0, -1, red, true, nullptr},
    {3, 9, 0, -1, red, true, nullptr},
    {3, 10, 0, 15, red, true, u8"sisäänpääsymaksu"},
    {3, 10, 16, -1, red, false, nullptr},
    {3, 11, 0, -1, red, false, nullptr},
    {3, 12, 0, -1, red, false, nullptr},
    {3, 13, 0, -1, red, false, nullptr},
    {3, 15, 0, -1, red, false, nullptr},
    {3, 16, 0, -1, red, false, nullptr},
    {3, 17, 0, -1, red, false, nullptr},
    {3, 18, 0, -1, red, false, nullptr},
    {3, 19, 0, -1, red, false, nullptr},
    {3, 21, 8, -1, cyan, false, u8"KAIKKI TULKAA IHMEESSÄ!"},
    {3, 23, 48, -1, green, false, u8"<Press AnY key to continue>"},
    // Screen 4: bright blue, the prompt dark grey.
    {4, 1, 15, 15, blue, true, u8"V"},
    {4, 1, 16, -1, blue, true, u8"I I M E M I I T T I ! =)"},
    {4, 3, 0, -1, blue, true, nullptr},
    {4, 6, 0, -1, blue, true, nullptr},
    {4, 8, 0, -1, blue, true, nullptr},
    {4, 10, 0, -1, blue, true, nullptr},
    {4, 12, 0, -1, blue, true, nullptr},
    {4, 18, 0, -1, blue, true, nullptr},
    {4, 20, 0, -1, blue, true, nullptr},
    {4, 22, 40, -1, black, true, u8"<HiT s0mE kEy>"},
    // Screen 5: a colour a part, all normal but the prompt.
    {5, 2, 7, -1, magenta, false, u8"Elikkä joo,"},
    {5, 4, 0, -1, magenta, false, nullptr},
    {5, 5, 0, -1, magenta, false, nullptr},
    {5, 6, 0, -1, magenta, false, nullptr},
    {5, 10, 14, -1, cyan, false, u8"Seuraavia toivoisimme ainakin näkevämme:"},
    {5, 12, 0, -1, cyan, false, nullptr},
    {5, 16, 24, -1, green, false, nullptr},
    {5, 17, 26, -1, green, false, nullptr},
    {5, 19, 10, -1, blue, false, u8"sisäänpääsymaksu 50,-"},
    {5, 21, 2, -1, yellow, true, u8"<Press any key to continue or any other key to quit>"},
};

}  // namespace screen_layout

#endif
