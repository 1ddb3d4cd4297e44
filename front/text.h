// Helpers on fixed-length texts: finding words, upper-casing and reading
// whole numbers. Positions count from 1; every byte from 0 to 32 is
// a blank, every byte above 32 (those above 127 too) a word character.
// Double quotes group words as Windows programs group their arguments.
#ifndef SPLIX_FRONT_TEXT_H_
#define SPLIX_FRONT_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace splix {

// Finds the next word at or after ISTART; it is LINE(IBEG:IEND). A word
// ends at the first blank outside double quotes (or at the end of LINE).
bool NXTWRD(std::string_view LINE, int32_t ISTART, int32_t* IBEG, int32_t* IEND);

// The text of a word that NXTWRD found, its quotes taken away: "A B" is A B,
// \" a quote, "" inside quotes a quote, and backslashes before a quote halved.
std::string Unquoted(std::string_view WORD);

// Turns a to z into A to Z; every other byte stays.
void UPCASE(std::string* TEXT);

// The marker that RDINT gives for a text that is not a whole number.
int32_t BADINT();

// Reads an optionally signed decimal number filling the whole of TEXT.
int32_t RDINT(std::string_view TEXT);

}  // namespace splix

#endif  // SPLIX_FRONT_TEXT_H_
