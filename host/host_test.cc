/*
 * Checks, over tables of cases, how a count of file size bits becomes a largest file size and how
 * a process limit narrows it.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace splix {
namespace {

TEST(LargestFileTest, TheBitsOfAFileSizeGiveTheLargestFile) {
  // Counts from 1 to 63 give 2^(bits-1) - 1, one bit being the sign's: 33 bits give 2^32 - 1 =
  // 4294967295.
  const struct {
    int64_t bits;
    int64_t largest;
  } cases[] = {
      {-1, kNoSizeLimit},  // not told
      {0, kNoSizeLimit},
      {1, 0},
      {2, 1},
      {32, 2147483647},
      {33, 4294967295},
      {63, 4611686018427387903},
      {64, kNoSizeLimit},
      {255, kNoSizeLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(LargestForBits(c.bits), c.largest);
  }
  EXPECT_EQ(kLargestOnFat, 4294967295);
}

TEST(LargestFileTest, TheProcessLimitTakesTheSmallerOfTheTwo) {
  // The value meaning no limit is handed to WithinLimit, so a limit of 0 is a real one and yields
  // 0.
  constexpr uint64_t kUnlimited = ~uint64_t{0};
  const struct {
    int64_t largest;
    uint64_t limit;
    int64_t within;
  } cases[] = {
      {kNoSizeLimit, kUnlimited, kNoSizeLimit},
      {kNoSizeLimit, 102400, 102400},
      {kLargestOnFat, 102400, 102400},
      {kLargestOnFat, 8589934592, kLargestOnFat},
      {kNoSizeLimit, 0, 0},
      {kNoSizeLimit, uint64_t{1} << 63, kNoSizeLimit},  // beyond any int64_t
      {1000, kUnlimited, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(WithinLimit(c.largest, c.limit, kUnlimited), c.within);
  }
}

}  // namespace
}  // namespace splix
