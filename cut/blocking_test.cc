#include "cut/blocking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace splix {
namespace {

struct BlockingCase {
  const char* size_word;
  int32_t MAXSIZE;
  int32_t NBLK;
  int32_t BLKSIZE;
  int64_t piece;  // NBLK x BLKSIZE
};

const BlockingCase kBlockingCases[] = {
    {"(none)", 32768, 1, 32768, 32768},
    {"1", 1024, 1, 1024, 1024},
    {"32", 32768, 1, 32768, 32768},
    {"33", 33792, 2, 16896, 33792},
    {"100", 102400, 4, 25600, 102400},
    {"1000", 1024000, 32, 32000, 1024000},
    {"32769", 33555456, 2048, 16385, 33556480},
    {"999999", 1023998976, 32768, 31250, 1024000000},
    {"1000000", 1024000000, 32768, 31250, 1024000000},
};

TEST(Blocking, Table) {
  for (const BlockingCase& c : kBlockingCases) {
    SCOPED_TRACE(std::string("size word ") + c.size_word);
    int32_t NBLK = -1;
    int32_t BLKSIZE = -1;
    Blocking(c.MAXSIZE, &NBLK, &BLKSIZE);
    EXPECT_EQ(NBLK, c.NBLK);
    EXPECT_EQ(BLKSIZE, c.BLKSIZE);
    EXPECT_EQ(int64_t{NBLK} * BLKSIZE, c.piece);
  }
}

// For every size that the command line accepts: NBLK is the smallest power of
// two whose blocks of 32768 bytes reach MAXSIZE, a block is 1024 to 32768
// bytes, and NBLK blocks miss MAXSIZE by at most NBLK / 2 bytes (not at all up
// to 32768 K).
TEST(Blocking, EveryAcceptedSizeGivesBlocksThatFitTheBuffer) {
  int failures = 0;
  for (int32_t k = 1; k <= 1000000 && failures < 10; ++k) {
    const int32_t MAXSIZE = k * 1024;
    int32_t NBLK = 0;
    int32_t BLKSIZE = 0;
    Blocking(MAXSIZE, &NBLK, &BLKSIZE);
    const int64_t piece = int64_t{NBLK} * BLKSIZE;
    const int64_t miss = piece > MAXSIZE ? piece - MAXSIZE : MAXSIZE - piece;
    const bool power_of_two = NBLK >= 1 && NBLK <= 32768 && (NBLK & (NBLK - 1)) == 0;
    const bool smallest =
        int64_t{NBLK} * 32768 >= MAXSIZE && (NBLK == 1 || int64_t{NBLK / 2} * 32768 < MAXSIZE);
    const bool ok = power_of_two && smallest && BLKSIZE >= 1024 && BLKSIZE <= 32768 &&
                    miss <= NBLK / 2 && (k > 32768 || miss == 0);
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "size word " << k << ": MAXSIZE " << MAXSIZE << " gives NBLK " << NBLK
                    << ", BLKSIZE " << BLKSIZE;
    }
  }
}

// The smallest size word is the first whose pieces, as many as there can be,
// hold the file, and the one below it does not.
TEST(Blocking, SmallestSizeWordHoldsTheFileAndTheOneBelowDoesNot) {
  const auto capacity = [](int64_t k) {
    int32_t NBLK = 0;
    int32_t BLKSIZE = 0;
    Blocking(static_cast<int32_t>(k * 1024), &NBLK, &BLKSIZE);
    return int64_t{NBLK} * BLKSIZE * kMostPieces;
  };
  for (const int64_t size : {int64_t{1}, int64_t{3699} * 1024, int64_t{3699} * 1024 + 1,
                             int64_t{3699} * 2048 + 1, int64_t{1} << 31, int64_t{3699} * 33556480,
                             int64_t{3699} * 33556480 + 1, int64_t{3699} * 1024000000}) {
    SCOPED_TRACE(size);
    const std::optional<int32_t> k = SmallestSizeWord(size);
    ASSERT_TRUE(k.has_value());
    EXPECT_GE(capacity(*k), size);
    if (*k > 1) {
      EXPECT_LT(capacity(*k - 1), size);
    }
  }
  EXPECT_EQ(SmallestSizeWord(int64_t{3699} * 1024), 1);
  EXPECT_EQ(SmallestSizeWord(int64_t{3699} * 1024 + 1), 2);
  EXPECT_EQ(SmallestSizeWord(int64_t{3699} * 1024000000 + 1), std::nullopt);
}

// Up to the largest size a file can have, no size word holds it, and working
// that out cannot overflow.
TEST(Blocking, NoSizeWordHoldsTheLargestFiles) {
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  for (const int64_t size : {kLargest, kLargest - 1, kLargest - (kMostPieces - 2),
                             kLargest - (kMostPieces - 1), int64_t{1} << 62}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(SmallestSizeWord(size), std::nullopt);
  }
}

}  // namespace
}  // namespace splix
