/*
 * Checks the hash against known values, then against itself when the bytes come in pieces or go on
 * from a copy, and last the reading of check file lines, good and bad.
 */
#include "files/check_value.h"

#include <gtest/gtest.h>

#include <string>

namespace splix {
namespace {

// The values are those that `xxhsum -H2` prints for the same bytes.
TEST(CheckValue, GivesTheValuesXxhsumPrints) {
  CheckValue value;
  EXPECT_EQ(value.Hex(), "99aa06d3014798d86001c324468d497f");
  value.Add("hello", 5);
  EXPECT_EQ(value.Hex(), "b5e9c1ad071b3e7fc779cfaa5e523818");
  value.Reset();
  EXPECT_EQ(value.Hex(), "99aa06d3014798d86001c324468d497f");
}

// However the bytes are handed over, and from wherever a copy goes on, the
// value is that of all of them in order.
TEST(CheckValue, IsTheSameInPiecesAndFromACopy) {
  std::string bytes(1 << 20, '\0');
  // The product alone repeats every 256 bytes; the shifted term changes the pattern every 512, so
  // blocks swapped or hashed twice would show.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
  CheckValue whole;
  whole.Add(bytes.data(), bytes.size());
  CheckValue parts;
  size_t at = 0;
  // The steps add up to 366304 of the 1048576 bytes, so the copy below is taken in the middle of
  // the data.
  for (size_t step : {1u, 63u, 4096u, 100000u, 262144u}) {
    parts.Add(bytes.data() + at, step);
    at += step;
  }
  CheckValue copy = parts;
  copy.Add(bytes.data() + at, bytes.size() - at);
  // Added after the copy went on by itself: a state shared by the two would take these bytes
  // twice.
  parts.Add(bytes.data() + at, bytes.size() - at);
  EXPECT_EQ(parts.Hex(), whole.Hex());
  EXPECT_EQ(copy.Hex(), whole.Hex());
  copy = CheckValue();
  EXPECT_EQ(copy.Hex(), CheckValue().Hex());
}

TEST(CheckValue, ReadsTheLinesXxhsumWrites) {
  const std::string hex = "b5e9c1ad071b3e7fc779cfaa5e523818";
  // Among the lines refused, one has a single blank, one is 34 characters long with no name, and
  // one has 31 digits, so that a blank stands where the last digit should be.
  const struct {
    std::string line;
    bool parsed;
    std::string name;
  } cases[] = {
      {hex + "  big.001", true, "big.001"},
      {hex + " *big.001", true, "big.001"},
      {hex + "  name with  blanks", true, "name with  blanks"},
      {hex + "  big.001\r", true, "big.001"},
      {"B5E9C1AD071B3E7FC779CFAA5E523818  BIG.001", true, "BIG.001"},
      {hex + " big.001", false, ""},
      {hex + "  ", false, ""},
      {hex.substr(1) + "   big.001", false, ""},
      {"XXH128 (big.001) = " + hex, false, ""},
      {"g" + hex.substr(1) + "  big.001", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<CheckLine> parsed = ParseCheckLine(c.line);
    ASSERT_EQ(parsed.has_value(), c.parsed);
    if (!c.parsed) continue;
    EXPECT_EQ(parsed->hex, hex);
    EXPECT_EQ(parsed->name, c.name);
  }
}

}  // namespace
}  // namespace splix
