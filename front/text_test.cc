/*
 * Checks the text helpers with tables of inputs and results: finding words, taking their quotes
 * away, upper-casing, and reading whole numbers. The rows sit mostly at the edges of the rules,
 * such as the byte codes around the blank, the neighbours of the letters and the largest number
 * accepted. Texts with a zero byte carry the s suffix, without which they would end at that byte.
 */
#include "front/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace splix {
namespace {

using namespace std::string_literals;

// The value RDINT gives for every text that is not a whole number.
constexpr int32_t kMarker = -2147483647;

struct WordCase {
  const char* name;
  std::string line;
  int32_t start;
  bool found;
  int32_t begin;  // only looked at when found
  int32_t end;
};

// Positions count from 1 and the end is the word's last character: in the row with "A B.ZIP" the
// opening quote is at 5 and the closing one at 13, both part of the word. "\xc8" stands apart from
// the "B" after it because B is a hex digit and would be read into the escape.
const WordCase kWordCases[] = {
    {"first word of a command line", "  /C  BIG.ZIP", 1, true, 3, 4},
    {"second word, from just after the first", "  /C  BIG.ZIP", 5, true, 7, 13},
    {"start on the first character of a word", "  /C  BIG.ZIP", 3, true, 3, 4},
    {"start inside a word takes its rest", "  /C  BIG.ZIP", 4, true, 4, 4},
    {"last character alone", "  /C  BIG.ZIP", 13, true, 13, 13},
    {"past the last word", "  /C  BIG.ZIP", 14, false, 0, 0},
    {"start far beyond the length", "  /C  BIG.ZIP", 1000, false, 0, 0},
    {"empty line", "", 1, false, 0, 0},
    {"all blanks", "     ", 1, false, 0, 0},
    {"trailing blanks only after the start", "AB   ", 3, false, 0, 0},
    {"tab separates words", "\t/R\tBIG", 1, true, 2, 3},
    {"tab after the first word", "\t/R\tBIG", 4, true, 5, 7},
    {"zero byte separates words", "AB\0CD"s, 1, true, 1, 2},
    {"word after a zero byte", "AB\0CD"s, 3, true, 4, 5},
    {"code 31 is a blank",
     "\x1f"
     "X",
     1, true, 2, 2},
    {"code 33 is a word character", " !", 1, true, 2, 2},
    {"code 127 is a word character", " \x7f ", 1, true, 2, 2},
    {"code 200 is part of a word",
     " A\xc8"
     "B ",
     1, true, 2, 4},
    {"code 255 is part of a word", "\xff", 1, true, 1, 1},
    {"word filling the whole line", "BIG.ZIP", 1, true, 1, 7},
    {"a quoted blank stays in the word", " /C \"A B.ZIP\" 10", 4, true, 5, 13},
    {"quotes inside a word", "A\" \"B C", 1, true, 1, 5},
    {"an escaped quote begins no quoted run", "A\\\" B", 1, true, 1, 3},
    {"an unclosed quote runs to the end", "\"A B  ", 1, true, 1, 6},
    {"an empty quoted word", " \"\" X", 1, true, 2, 3},
    {"a tab inside quotes stays", "\"A\tB\"", 1, true, 1, 5},
};

// The text of a word, its quotes taken away.
TEST(TextUnquoted, TakesTheQuotesAway) {
  // Backslashes count only before a quote: three of them give one backslash and a plain quote, two
  // give one backslash and leave the quote to open or close a run.
  const struct {
    std::string word;
    std::string text;
  } cases[] = {
      {"BIG.ZIP", "BIG.ZIP"},
      {"\"MY BIG.ZIP\"", "MY BIG.ZIP"},
      {"MY\" \"BIG.ZIP", "MY BIG.ZIP"},
      {"A\\\"B", "A\"B"},
      {"\"A\"\"B\"", "A\"B"},
      {"SUB\\A.ZIP", "SUB\\A.ZIP"},
      {"\"SUB\\\\\"", "SUB\\"},
      {"A\\\\\\\"B", "A\\\"B"},
      {"\"\"", ""},
      {"\"UNCLOSED", "UNCLOSED"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Unquoted(c.word), c.text) << c.word;
}

TEST(TextNxtwrd, FindsWordsAndTheirEnds) {
  for (const WordCase& c : kWordCases) {
    SCOPED_TRACE(c.name);
    int32_t begin = -99;
    int32_t end = -99;
    ASSERT_EQ(NXTWRD(c.line, c.start, &begin, &end), c.found);
    // NXTWRD moves IBEG along while it searches, so a failed search can leave it changed: "AB   "
    // from 3 ends with 5 in it.
    if (!c.found) continue;
    EXPECT_EQ(begin, c.begin);
    EXPECT_EQ(end, c.end);
  }
}

struct UpcaseCase {
  const char* name;
  std::string text;
  std::string upper;
};

// The characters just outside a to z and A to Z catch a range that is one too wide.
const UpcaseCase kUpcaseCases[] = {
    {"command line", "/c big.zip", "/C BIG.ZIP"},
    {"already upper case", "/R BIG.ZIP", "/R BIG.ZIP"},
    {"neighbours of a and z stay", "`az{", "`AZ{"},
    {"neighbours of A and Z stay", "@AZ[", "@AZ["},
    {"digits and punctuation stay", "0123456789-+.:\\$", "0123456789-+.:\\$"},
    {"bytes above 127 stay", "\xe4\xe1\xff\x80", "\xe4\xe1\xff\x80"},
    {"letters beside control bytes", "a\0b\tc"s, "A\0B\tC"s},
    {"empty text", "", ""},
};

TEST(TextUpcase, RaisesOnlyAsciiLetters) {
  for (const UpcaseCase& c : kUpcaseCases) {
    SCOPED_TRACE(c.name);
    // UPCASE works in place, so the constant row is copied first.
    std::string text = c.text;
    UPCASE(&text);
    EXPECT_EQ(text, c.upper);
  }
}

struct NumberCase {
  std::string text;
  int32_t value;
};

// RDINT refuses a further digit once the value has reached 214748364. 2147483639 passes, with
// 214748363 before its last digit, and is the largest number read; leading zeros keep the value at
// 0 and cost nothing.
const NumberCase kNumbers[] = {
    {"32", 32},
    {"+32", 32},
    {"-32", -32},
    {"0032", 32},
    {"0", 0},
    {"-0", 0},
    {"+0", 0},
    {"7", 7},
    {"1000000", 1000000},
    {"2147483639", 2147483639},
    {"-2147483639", -2147483639},
    {"214748363", 214748363},
    {"0000000000000002147483639", 2147483639},
};

TEST(TextRdint, ReadsWholeNumbers) {
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(RDINT(c.text), c.value);
  }
}

// 2147483640 fits an int32_t but is refused, as its first nine digits already reach the bound.
// Only one sign is skipped, so a second one counts as a character that is no digit.
const std::string kNotNumbers[] = {
    "",           "-",           "+",           "+-5",         "-+5",
    "--5",        "++5",         "12K",         "64K",         "1.5",
    "3E4",        "0x10",        "2147483640",  "2147483641",  "2147483647",
    "2147483648", "-2147483640", "-2147483647", "-2147483648", "99999999999",
    "1 2",        " 12",         "12 ",         "\t5",         "5\0"s,
    "K",          "-K",
};

TEST(TextRdint, GivesTheMarkerForAnythingElse) {
  // Compared with a number written out here, so that a change of the marker shows. No accepted
  // text gives it, the lowest value read being -2147483639.
  EXPECT_EQ(BADINT(), kMarker);
  for (const std::string& text : kNotNumbers) {
    SCOPED_TRACE("\"" + text + "\"");
    EXPECT_EQ(RDINT(text), kMarker);
  }
}

}  // namespace
}  // namespace splix
