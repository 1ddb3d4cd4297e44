/*
 * Runs TRUNC over a table of texts and checks that each stored length ends at the last byte above
 * 32.
 */
#include "files/log_format.h"

#include <gtest/gtest.h>

#include <string>

namespace splix {
namespace {

using namespace std::string_literals;

struct TruncCase {
  const char* name;
  std::string text;
  int32_t length;
};

// The s suffix keeps bytes after an embedded zero, where a plain literal would end.
const TruncCase kTruncCases[] = {
    {"word then blanks", "ABC      ", 3},
    {"blanks inside are counted", "A  B   ", 4},
    {"all blanks", "        ", 0},
    {"empty text", "", 0},
    {"trailing tab, zero byte and control bytes", "AB\t\0\x01\x1f "s, 2},
    {"leading blanks are counted", " \tX  ", 3},
    {"no trailing blanks", "BIG.001", 7},
    {"byte 200 is a word character", "X\xc8  ", 2},
    {"only control bytes", "\0\r\n\x1a"s, 0},
};

TEST(LogFormatTrunc, MeasuresUpToTheLastWordCharacter) {
  for (const TruncCase& c : kTruncCases) {
    SCOPED_TRACE(c.name);
    // No case expects -99, so a TRUNC that stored nothing would fail even where 0 is expected.
    int32_t length = -99;
    TRUNC(c.text, &length);
    EXPECT_EQ(length, c.length);
  }
}

}  // namespace
}  // namespace splix
