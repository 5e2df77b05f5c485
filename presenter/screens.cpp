// The five screens of the invitation, one table of lines each.
//
// Every line is written as it stands to a console with an ANSI driver:
// "\033[..m" sets colours (1 = high intensity, 3x = foreground, 0 = reset),
// "\033[NNC" moves the cursor NN columns right. Colour state carries from
// line to line and from screen to screen, so a line shows in what the lines
// before it left: a high-intensity line closes with "\033[0m", a plain
// coloured one with "\033[37m", which restores light grey but not intensity.
#include "presenter.h"
#include "text.h"

// Shown before the first clear and carrying no colour sequence, so it appears in whatever colour
// the console already has. The \a rings the bell and takes no column. Being const, it would be
// private to this source file by default; the extern declaration in presenter.h is what lets the
// run link to it.
const char* const pre_prompt = u8"Painalla jottae nappulaa tässä \a:)\n"_line;

namespace {

constexpr const char* const screen_1_lines[] = {
    u8"\033[35m\033[05C▄▄▄\033[05C▄\033[37m\n"_line,
    u8"\033[35m\033[04C▀▄▄\033[02C▄██\033[01C█▄▀\033[01C█▀▀█\033[01C▀\033[01C█\033[02C█\033[02C█\033[01C▄█▄\033[01C█\033[37m\n"_line,
    u8"\033[35m\033[04C▄▄▄▀ ▀▄▄\033[01C█▀▄\033[01C█▄▄█\033[01C█\033[01C█▄\033[01C█▄▄█\033[02C█▄\033[01C▄\033[37m\n"_line,
    u8"\n"_line,
    u8"\033[1;34m\033[20CJa infformaatiota siitä.\033[0m\n"_line,
    u8"\n"_line,
    u8"\033[1;35m\033[30C▄ \033[0m\n"_line,
    u8"\033[1;35m\033[22C▄▀▄░░\033[01C░▀░▀▄\033[0m\n"_line,
    u8"\033[1;35m\033[23C ░█░\033[36m▄▄▄▄▄\033[35m█░\033[01C▄ \033[0m\n"_line,
    u8"\033[1;35m\033[23C░▄▄\033[36m█▄▄█▄▄█\033[35m░\033[01C▄▀\033[0m\n"_line,
    u8"\033[1;35m\033[22C▄▀░░\033[36m█▄\033[03C▄█\033[35m▀▀░░\033[0m\n"_line,
    u8"\033[1;35m\033[23C▀░░█\033[36m▀▀▀▀▀\033[35m█░░\033[0m\n"_line,
    u8"\033[1;35m\033[27C▀▄▀\033[01C░░▀▄▀ \033[33m\033[01Cc0me 4 me!\033[0m\n"_line,
    u8"\n"_line,
    u8"\n"_line,
    u8"\033[1m\033[42C19.-21.7.1996\033[0m\n"_line,
    u8"\n"_line,
    u8"\n"_line,
    u8"\033[36m\033[37COlet saanut invitaation :)\033[37m\n"_line,
    u8"\033[32m\033[09C<PRESS dA KeY>\033[37m\n"_line,
};

// The last line of the rules, ending in "mukaan!", has no closing sequence, so high intensity
// stays on after it. The prompt's "\033[32m" therefore shows as bright green, and its "\033[37m"
// restores grey but leaves the intensity on for the next screen. Adding a reset to that line would
// change the prompt here and the first half of screen 3.
constexpr const char* const screen_2_lines[] = {
    u8"\033[1;31m\033[03C█▄█\033[01C█▀█\033[01C█▀█\033[01C█\033[01C█\033[01C█\033[0m\n"_line,
    u8"\033[1;31m\033[03C█\033[01C█\033[01C█▀█\033[01C█▀█\033[01C█▀█\033[01C▄\033[0m\n"_line,
    u8"\n"_line,
    u8"\033[1;35m\033[07CTervettuloa jokainen Hämeenlinnaan 19.-21.7 1996\033[0m\n"_line,
    u8"\033[1;35mTulkaa miittiin juomaan, tapaamaan ihmisiä tai ihan vaan oleskelemaan\033[0m\n"_line,
    u8"\033[1;35mrauhassa hyvässä ja mukavassa porukassa. :)\033[0m\n"_line,
    u8"\n"_line,
    u8"\033[1;35mMitä tarvittet mukaan?\033[0m\n"_line,
    u8"\n"_line,
    u8"\033[1;35mOmat ruuat ja juomat pitää ottaa ite mukaan. Vettä kyl saa täältä, mutta\033[0m\n"_line,
    u8"\033[1;35mlähin kauppa on niin pirun kaukana, ettei sinne viitsi kävellä. Omat\033[0m\n"_line,
    u8"\033[1;35mvaatteet myös mukaan. Suihkua saa käyttää ja saunaki ehkäpä vaikka\033[0m\n"_line,
    u8"\033[1;35mlämmitetään, jos joku jaksaa. Oman koneen saa tuoda jos tahtoo, mutta\033[0m\n"_line,
    u8"\033[1;35msitä tuskin tarviikaan, kun täällä on kolme konetta monitoreineen valmiik-\033[0m\n"_line,
    u8"\033[1;35msi. Makuupussi kannattaa ottaa mukaan, jos aikoo nukkua ollenkaan, mutta\033[0m\n"_line,
    u8"\033[1;35mmitään hiljaista nukkumapaikkaa ei kyllä voida luvata kenellekään, että sikäli\033[0m\n"_line,
    u8"\033[1;35mkannattaa varautua siihen, että joku mölisee vieressä aamuun asti... ;-)\033[0m\n"_line,
    u8"\n"_line,
    u8"\033[1;35mJotain sääntöjäkin on...\033[0m\n"_line,
    u8"\033[1;35mHuumeet ja alkoholi ei oo kiellettyä, mutta käyttäkää fiksusti, eli\033[0m\n"_line,
    u8"\033[1;35mmitään ei saa rikkoa, ei mitään väkivaltaista tappelua, ja omat aivot mukaan!\n"_line,
    u8"\n"_line,
    u8"\033[32m\033[16C<Press da key>\033[37m\n"_line,
};

// Opens with the high intensity that screen 2 left on, so "\033[31m" gives bright red at first.
// The "\033[0;31m" in the middle of the line about the entrance fee resets the intensity, and from
// there on the same "\033[31m" gives normal red, with the cyan and green lines below normal as
// well. Shown on its own from a reset console, the whole screen would be in normal colours.
constexpr const char* const screen_3_lines[] = {
    u8"\n"_line,
    u8"\033[31m\033[01CSunnuntaina saa lähtee kotiin sitten just silloin, kun ite haluaa.\033[37m\n"_line,
    u8"\033[31mPerjantaina mä oon ite varmaankin ratsastamassa, joten paikalle voi alkaa\033[37m\n"_line,
    u8"\033[31mtulla siinä kolmen (15:00) maissa ilman erillistä sopimista. Jos aiot\033[37m\n"_line,
    u8"\033[31mtulla jo aikaisemmin, niin kerro siitä etukäteen, niin katotaan mitä asialle\033[37m\n"_line,
    u8"\033[31mvoidaan tehdä. Tervetuloa siis!! :)\033[37m\n"_line,
    u8"\n"_line,
    u8"\033[31mMiittiin kutsutaan kaikki Lepakkoluolan käyttäjät ja Pakkasjengin porukka,\033[37m\n"_line,
    u8"\033[31mmutta käytännössä melkein kuka tahansa ilmottautuva pääsee kyllä mukaan, ja toi\033[37m\n"_line,
    u8"\033[31msisäänpääsymaksu\033[0;31m on pyöreät 0 mk. Kysymykset ja ilmottautumiset voi\033[37m\n"_line,
    u8"\033[31mlaittaa meilillä osoitteeseen kaviokas@example.com, tai jättää kommenttia\033[37m\n"_line,
    u8"\033[31mLepakkoluolaan (0123-456 789) tai sitten soittaa suoraan mulle numeroon\033[37m\n"_line,
    u8"\033[31m0123-987 654. Moi!\033[37m\n"_line,
    u8"\n"_line,
    u8"\033[31mTätä infoa saa levittää ihan niin laajalle kuin huvittaa, koska liikaa\033[37m\n"_line,
    u8"\033[31mporukkaa ei tänne kuitenkaan tule, joten kaikki on tervetulleita. :)\033[37m\n"_line,
    u8"\033[31mInfopaketissa on kartta, joka yhessä mukana olevan tekstifilun kanssa auttaa\033[37m\n"_line,
    u8"\033[31mlöytämään perille: kartalla pääsee asemalta tai moottoritieltä lähelle, ja\033[37m\n"_line,
    u8"\033[31msiitä eteenpäin pärjää sitten tekstifilun ohjeilla. :)\033[37m\n"_line,
    u8"\n"_line,
    u8"\033[36m\033[08CKAIKKI TULKAA IHMEESSÄ!\033[37m\n"_line,
    u8"\n"_line,
    u8"\033[32m\033[48C<Press AnY key to continue>\033[37m\n"_line,
};

// The title rings the bell twelve times between its letters without moving the cursor. Every line
// with text sets intensity and colour itself and ends in a full reset, so nothing carries over to
// the interlude or the last screen. The prompt needs the 1 in "1;30": high intensity turns black
// into dark grey.
constexpr const char* const screen_4_lines[] = {
    u8"\033[1;34m\033[15CV\033[01C\aI \aI\a M\a E\a M\a I\a I\a T\a T\a I\a !\a =)\033[0m\n"_line,
    u8"\n"_line,
    u8"\033[1;34mLepakkoluolan ensimmäinen miitti pidettiin maaliskuussa 1996, ja\033[0m\n"_line,
    u8"\033[1;34mpaikalla olivat Kaviokas, Lörtsy, Tötterö, Nyrkki, Späde, Tuppu ja\033[0m\n"_line,
    u8"\033[1;34mMörkö ja tietenkin Musti-koira. Ambulanssimiehetkin kävivät paikalla joskus\033[0m\n"_line,
    u8"\033[1;34mkahden maissa yöllä. Oho :)\033[0m\n"_line,
    u8"\n"_line,
    u8"\033[1;34mIlta alkoi pontikalla, votkalla ja kiistalla siitä, kumpi on parempaa.\033[0m\n"_line,
    u8"\033[1;34mTuppu ja Späde eivät juoneet ollenkaan, vaan pitivät koiralle\033[0m\n"_line,
    u8"\033[1;34mseuraa sillä aikaa, kun muut ryyppäsivät ympäri koko taloa.\033[0m\n"_line,
    u8"\n"_line,
    u8"\033[1;34mPontikasta oksensi puolet juojista (se tyhjä pullo on vieläkin kaapissa),\033[0m\n"_line,
    u8"\033[1;34mja votkaa maistaneista vain puolet oksensi, eli ihan sama prosentti, joten\033[0m\n"_line,
    u8"\033[1;34mkiista siitä, kumpi on parempaa, jäi ratkaisematta. Lörtsy taas jatkoi urheasti\033[0m\n"_line,
    u8"\033[1;34myrjöämistä vielä pitkään senkin jälkeen, kun muut jo sammuivat, ja niin\033[0m\n"_line,
    u8"\033[1;34mkahden maissa soitettiin ambulanssi. Lanssimiehet vilkaisivat yrjöpussia,\033[0m\n"_line,
    u8"\033[1;34meivätkä ottaneet Lörtsyä kyytiin: jos olo on aamulla vielä huono, niin\033[0m\n"_line,
    u8"\033[1;34mmars terkkaan. :)\033[0m\n"_line,
    u8"\n"_line,
    u8"\033[1;34mAamulla Kaviokas lähti ratsastuskisoihin ja muut siivosivat paikat. :)\033[0m\n"_line,
    u8"\n"_line,
    u8"\033[1;30m\033[40C<HiT s0mE kEy>\033[0m\n"_line,
};

// Starts from the reset that ended screen 4, since the interlude sends no colour sequences, so its
// colours are normal until the yellow prompt. That prompt ends in a full reset, which leaves the
// console in its default colours when the run ends.
constexpr const char* const screen_5_lines[] = {
    u8"\n"_line,
    u8"\033[35m\033[07CElikkä joo, siinä miittin invitaatio ja joo tulkaa mukaan.\033[37m\n"_line,
    u8"\n"_line,
    u8"\033[35mKoko paketin tein ite, kartasta ja infofilusta musiikkiin asti,\033[37m\n"_line,
    u8"\033[35mpaitsi tuon välissä olleen pätkän, jonka Tötterö ja Nyrkki\033[37m\n"_line,
    u8"\033[35mkoodasivat maaliskuun miitissä sillä aikaa, kun mä nukuin... :)\033[37m\n"_line,
    u8"\n"_line,
    u8"\n"_line,
    u8"\n"_line,
    u8"\033[36m\033[14CSeuraavia toivoisimme ainakin näkevämme:\033[37m\n"_line,
    u8"\n"_line,
    u8"\033[36mPakkasjengi, Pikselipossut, Kellarinkingit, Pulla ja koko maailman forssalaiset\033[37m\n"_line,
    u8"\n"_line,
    u8"\n"_line,
    u8"\n"_line,
    u8"\033[32m\033[24CSwimming in the deepest sea\033[37m\n"_line,
    u8"\033[32m\033[26Cenjoying peace and harmony\033[37m\n"_line,
    u8"\n"_line,
    u8"\033[34m\033[10Csisäänpääsymaksu 50,- paitsi miespuoliset henkilöt ilmaseksi.\033[37m\n"_line,
    u8"\n"_line,
    u8"\033[1;33m\033[02C<Press any key to continue or any other key to quit>\033[0m\n"_line,
    u8"\n"_line,
};

}  // namespace

// A screen of a table, its count the table's own, so that no size written
// elsewhere can be short or long of it.
template <unsigned N>
constexpr Screen screen_of(const char* const (&lines)[N]) {
    // Taking the array by reference keeps its length in the type, so N is deduced: screen_1_lines
    // gives a count of 20. Only a pointer to the table is stored, which stays valid because the
    // tables live as long as the program.
    return {lines, N};
}

// The order is part of the contract: run_invitation picks screens by index, 0 to 3 before the
// interlude and 4 after it, so inserting or moving an entry changes what is shown where.
const Screen screens[] = {
    screen_of(screen_1_lines), screen_of(screen_2_lines), screen_of(screen_3_lines),
    screen_of(screen_4_lines), screen_of(screen_5_lines),
};
// Computed here because the header declares the array without a size, and sizeof works only where
// the full definition is visible. Five entries give 5.
const unsigned screen_count = sizeof screens / sizeof screens[0];

// Expects a cleared screen and leaves one behind. The colour state is neither set nor reset here,
// so it passes from one screen to the next.
void show_screen(const Screen& screen) {
    // The line itself is the format string, with no arguments after it; this holds because the
    // _line literal refuses a '%' at compile time.
    for (unsigned i = 0; i < screen.count; ++i) console::printf(screen.lines[i]);
    // Reads one code, not one key: the second code of a function or cursor key stays waiting and
    // also ends the next wait, which after the fourth screen is the interlude's opening pause.
    console::getch();
    // Must follow the key read, or the screen would vanish before it could be read.
    console::clrscr();
}
