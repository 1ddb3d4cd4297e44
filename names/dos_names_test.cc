/*
 * Checks the name functions with tables of inputs and expected results, each row passed through
 * one function. The rows gather around the edges: empty and blank names, doubled or trailing
 * separators, trailing dots, bytes next to the letter ranges, and typed spellings shorter than the
 * name.
 */
#include "names/dos_names.h"

#include <gtest/gtest.h>

namespace splix {
namespace {

// The doubled blank in "MY  HOLIDAY.001" must survive, since only the padding at the two ends is
// cut. Text of nothing but blanks gives an empty name.
TEST(DosNamesTest, ExtractNameSkipsLeadingAndTrailingBlanks) {
  const struct {
    std::string_view text;
    std::string_view name;
  } cases[] = {
      {"BIG.ZIP", "BIG.ZIP"},
      {"  BIG.ZIP   ", "BIG.ZIP"},
      {"MY HOLIDAY.MP4", "MY HOLIDAY.MP4"},
      {" MY  HOLIDAY.001  ", "MY  HOLIDAY.001"},
      {"", ""},
      {"     ", ""},
      {"A\\B C", "A\\B C"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractName(c.text), c.name) << '"' << c.text << '"';
}

// "C:\DATA\BIG.ZIP" is not rooted, because its first character is C and not a separator; the drive
// stays in `parts` as "C:", where HostNames::Locate looks for it. "DATA\" keeps an empty last
// part, which is how a folder is told from a file.
TEST(DosNamesTest, SplitDosNameTakesTheNameApart) {
  const struct {
    std::string_view name;
    bool rooted;
    bool drive;
    std::vector<std::string> parts;
  } cases[] = {
      {"BIG.ZIP", false, false, {"BIG.ZIP"}},
      {"DATA\\BIG.ZIP", false, false, {"DATA", "BIG.ZIP"}},
      {"DATA/SUB\\BIG.ZIP", false, false, {"DATA", "SUB", "BIG.ZIP"}},
      {"\\TMP\\BIG.ZIP", true, false, {"TMP", "BIG.ZIP"}},
      {"/TMP//BIG.ZIP", true, false, {"TMP", "BIG.ZIP"}},
      {"BIG.", false, false, {"BIG"}},
      {"BIG..", false, false, {"BIG."}},
      {"DIR.\\BIG", false, false, {"DIR.", "BIG"}},  // only the last component loses its dot
      {"..\\.", false, false, {"..", "."}},
      {"..", false, false, {".."}},
      {"DATA\\", false, false, {"DATA", ""}},
      {"\\", true, false, {""}},
      {"", false, false, {""}},
      {"A:BIG.ZIP", false, true, {"A:BIG.ZIP"}},
      {"C:\\DATA\\BIG.ZIP", false, true, {"C:", "DATA", "BIG.ZIP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DosPath path = SplitDosName(c.name);
    EXPECT_EQ(path.rooted, c.rooted);
    EXPECT_EQ(path.drive, c.drive);
    EXPECT_EQ(path.parts, c.parts);
  }
}

TEST(DosNamesTest, FoldingIgnoresTheCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(SameFolded("big.zip", "BIG.ZIP"));
  EXPECT_TRUE(SameFolded("Big.$$$", "bIG.$$$"));
  EXPECT_FALSE(SameFolded("BIG.ZIP", "BIG.ZI"));
  EXPECT_FALSE(SameFolded("\xe4.TXT", "\xc4.TXT"));  // Latin-1 letters are other bytes
  // In ASCII these two differ by 0x20, just as the two cases of a letter do, so folding by
  // clearing that bit would wrongly make them equal.
  EXPECT_FALSE(SameFolded("[", "{"));
  // The characters @, ` and { lie directly beside the ranges A-Z and a-z and catch a range test
  // that is off by one.
  EXPECT_EQ(Folded("a1z_@`{"), "A1Z_@`{");
  EXPECT_EQ(FoldedHash("big.001"), FoldedHash("BIG.001"));
  // Holds for these two names; different names may in principle share a hash.
  EXPECT_NE(FoldedHash("BIG.001"), FoldedHash("BIG.002"));
}

TEST(DosNamesTest, NameKeyIsSharedByEveryWayOfWritingTheSameName) {
  // Both sides become "DATA/BIG": the separator is unified, the dot dropped and the letters
  // folded.
  EXPECT_EQ(NameKey("data\\big."), NameKey("DATA/BIG"));
  EXPECT_EQ(NameKey("  BIG.ZIP  "), NameKey("big.zip"));
  EXPECT_EQ(NameKey("\\TMP\\A"), NameKey("/tmp//a"));
  // The leading separator is part of the key: "/TMP/A" against "TMP/A".
  EXPECT_NE(NameKey("\\TMP\\A"), NameKey("TMP\\A"));
  EXPECT_NE(NameKey("BIG.001"), NameKey("BIG.002"));
}

// An exact spelling wins wherever it stands in the list, at index 1 in the first row and 2 in the
// second. Without one, a single entry is taken at index 0 and two entries give kSeveralMatch.
TEST(DosNamesTest, ChooseMatchTakesTheProgramsSpellingOrTheOnlyOneAndNeverGuesses) {
  const struct {
    std::string_view preferred;
    std::vector<std::string> entries;
    size_t chosen;
  } cases[] = {
      {"big.001", {"BIG.001", "big.001", "Big.001"}, 1},
      {"BIG.001", {"big.001", "Big.001", "BIG.001"}, 2},
      {"Big.001", {"big.001"}, 0},
      {"big.001", {"BIG.001"}, 0},
      {"big.001", {"BIG.001", "Big.001"}, kSeveralMatch},
      {"BIG.001", {"big.001", "bIG.001"}, kSeveralMatch},
      {"big.001", {}, std::string_view::npos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferred);
    EXPECT_EQ(ChooseMatch(c.preferred, c.entries), c.chosen);
  }
}

// In the row "A1b" with "ABCDEF", A sets upper case, the digit keeps it for B, and b switches to
// lower case from C on, which gives "ABcdef".
TEST(DosNamesTest, SpellAfterFollowsTheTypedCasePositionByPosition) {
  const struct {
    std::string_view typed;
    std::string_view name;
    std::string_view spelled;
  } cases[] = {
      {"big.zip", "BIG.001", "big.001"},
      {"big", "BIG.A00", "big.a00"},  // past the end: the last typed letter
      {"Big.Zip", "BIG.000", "Big.000"},
      {"BIG.ZIP", "BIG.$$$", "BIG.$$$"},
      {"bIG.zIP", "BIG.ZIP", "bIG.zIP"},
      {"data\\Big.zip", "DATA\\BIG.001", "data\\Big.001"},
      {"x1.abc", "X1.ABC", "x1.abc"},  // a digit takes the case before it
      {"A1b", "ABCDEF", "ABcdef"},
      {"123", "A23BC", "A23BC"},  // no letter typed yet: as given
      {"1a", "AB", "Ab"},
      {"", "BIG.001", "BIG.001"},
      {"big.zip", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpellAfter(c.typed, c.name), c.spelled) << c.typed << " " << c.name;
  }
}

}  // namespace
}  // namespace splix
