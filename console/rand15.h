// The generator every platform uses, so that one seed gives the same numbers
// on a terminal, under DOS and on Windows: the 32-bit linear congruential
// recurrence of the period's DOS C runtimes, returning bits 16..30.
#ifndef INVITE_RAND15_H
#define INVITE_RAND15_H

namespace console {

inline unsigned long rand15_state = 1;

inline void rand15_seed(unsigned seed) { rand15_state = seed & 0xFFFFu; }

inline int rand15_next() {
    rand15_state = (rand15_state * 22695477ul + 1ul) & 0xFFFFFFFFul;
    return static_cast<int>((rand15_state >> 16) & 0x7FFFu);
}

}  // namespace console

#endif
