#include "cut/blocking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace splix {
namespace {

struct BlockingCase {
  const char* size_word;
  int64_t MAXSIZE;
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
    {"650000", 665600000, 32768, 20313, 665616384},
    {"1000001", 1024001024, 32768, 31250, 1024000000},
    {"1G", 1073741824, 32768, 32768, 1073741824},
    {"1048577", 1073742848, 65536, 16384, 1073741824},
    {"4G", 4294967296, 131072, 32768, 4294967296},
    {"976562499", 999999998976, 33554432, 29802, 999989182464},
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

// Size words in K: every one up to `all_up_to`, and above it every 9973rd
// and those around each power of two, up to the largest.
std::vector<int64_t> SizeWords(int64_t all_up_to) {
  std::vector<int64_t> words;
  for (int64_t k = 1; k <= all_up_to; ++k) words.push_back(k);
  for (int64_t k = all_up_to; k <= kLargestSize / 1024; k += 9973) words.push_back(k);
  for (int64_t power = int64_t{1} << 20; power <= kLargestSize / 1024; power *= 2) {
    for (int64_t k = power - 64; k <= power + 64; ++k) words.push_back(k);
  }
  words.push_back(kLargestSize / 1024);
  return words;
}

// For every size word up to 1000000 K and, above, for every 9973rd and those
// around each power of two up to the largest: NBLK is the smallest power of
// two whose blocks of 32768 bytes reach MAXSIZE, a block is 1024 to 32768
// bytes, and NBLK blocks miss MAXSIZE by at most NBLK / 2 bytes (not at all
// up to 32768 K).
TEST(Blocking, EveryAcceptedSizeGivesBlocksThatFitTheBuffer) {
  int failures = 0;
  for (const int64_t k : SizeWords(1000000)) {
    if (failures >= 10) break;
    const int64_t MAXSIZE = k * 1024;
    int32_t NBLK = 0;
    int32_t BLKSIZE = 0;
    Blocking(MAXSIZE, &NBLK, &BLKSIZE);
    const int64_t piece = int64_t{NBLK} * BLKSIZE;
    const int64_t miss = piece > MAXSIZE ? piece - MAXSIZE : MAXSIZE - piece;
    const bool power_of_two = NBLK >= 1 && NBLK <= (1 << 25) && (NBLK & (NBLK - 1)) == 0;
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

struct FullPieceCase {
  const char* size_word;
  int64_t bytes;
  int32_t blocks;
  int32_t short_block;
};

// NBLK blocks where they hold no more than MAXSIZE; where they round above
// it, MAXSIZE, the block before the last giving up what is too many, down
// to a byte, and where that is more than a block, whole blocks too.
const FullPieceCase kFullPieceCases[] = {
    {"32", 32768, 1, 32768},
    {"100", 102400, 4, 25600},
    {"1000000", 1024000000, 32768, 31250},
    {"32769", 33555456, 2048, 15361},
    {"650000", 665600000, 32768, 3929},
    {"524304", 536887296, 32768, 1},
    {"1048608", 1073774592, 65535, 2},
    {"976562499", 999989182464, 33554432, 29802},
};

TEST(Blocking, FullPieceTable) {
  for (const FullPieceCase& c : kFullPieceCases) {
    SCOPED_TRACE(std::string("size word ") + c.size_word);
    const int64_t MAXSIZE = std::stoll(c.size_word) * 1024;
    int32_t NBLK = 0;
    int32_t BLKSIZE = 0;
    Blocking(MAXSIZE, &NBLK, &BLKSIZE);
    const FullPiece full = FullPieceOf(MAXSIZE, NBLK, BLKSIZE);
    EXPECT_EQ(full.bytes, c.bytes);
    EXPECT_EQ(full.blocks, c.blocks);
    EXPECT_EQ(full.short_block, c.short_block);
    EXPECT_EQ(BlockBytes(full, BLKSIZE, 0), 0);
    EXPECT_EQ(BlockBytes(full, BLKSIZE, 1), c.blocks == 2 ? c.short_block : BLKSIZE);
    EXPECT_EQ(BlockBytes(full, BLKSIZE, c.blocks - 1), c.blocks == 1 ? 0 : c.short_block);
    EXPECT_EQ(BlockBytes(full, BLKSIZE, c.blocks), BLKSIZE);
    EXPECT_EQ(BlockBytes(full, BLKSIZE, int64_t{c.blocks} + 1), 0);
  }
}

// For the same size words as above: a full piece is never larger than
// MAXSIZE and misses it by at most NBLK / 2 bytes (not at all up to 32768 K);
// its blocks add up to it, each 1 to BLKSIZE bytes, the first and the last
// BLKSIZE, at most NBLK of them, all NBLK where those fit.
TEST(Blocking, NoFullPieceIsLargerThanTheMaximum) {
  int failures = 0;
  for (const int64_t k : SizeWords(1100000)) {
    if (failures >= 10) break;
    const int64_t MAXSIZE = k * 1024;
    int32_t NBLK = 0;
    int32_t BLKSIZE = 0;
    Blocking(MAXSIZE, &NBLK, &BLKSIZE);
    const FullPiece full = FullPieceOf(MAXSIZE, NBLK, BLKSIZE);
    const int64_t sum = int64_t{full.blocks - 2} * BLKSIZE + full.short_block + BLKSIZE;
    const bool ok =
        full.bytes <= MAXSIZE && MAXSIZE - full.bytes <= NBLK / 2 &&
        (k > 32768 || full.bytes == MAXSIZE) && full.blocks >= 1 && full.blocks <= NBLK &&
        (int64_t{NBLK} * BLKSIZE > MAXSIZE || full.blocks == NBLK) &&
        (full.blocks == 1 ? full.bytes == BLKSIZE : sum == full.bytes) && full.short_block >= 1 &&
        full.short_block <= BLKSIZE &&
        (full.blocks == 1 || BlockBytes(full, BLKSIZE, 1) == BLKSIZE || full.blocks == 2) &&
        (full.blocks > 2 || full.short_block == BLKSIZE);
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "size word " << k << ": " << full.bytes << " bytes in " << full.blocks
                    << " blocks, the one before the last " << full.short_block;
    }
  }
}

// The smallest size word is the first whose pieces, as many as there can be,
// hold the file, and the one below it does not.
TEST(Blocking, SmallestSizeWordHoldsTheFileAndTheOneBelowDoesNot) {
  const auto capacity = [](int64_t k) {
    int32_t NBLK = 0;
    int32_t BLKSIZE = 0;
    Blocking(k * 1024, &NBLK, &BLKSIZE);
    return FullPieceOf(k * 1024, NBLK, BLKSIZE).bytes * kMostPieces;
  };
  for (const int64_t size :
       {int64_t{1}, int64_t{3699} * 1024, int64_t{3699} * 1024 + 1, int64_t{3699} * 2048 + 1,
        int64_t{1} << 31, int64_t{3699} * 33556480, int64_t{3699} * 33556480 + 1,
        int64_t{3699} * 1024000000, int64_t{3699} * 1024000000 + 1, int64_t{3699} * 999989182464}) {
    SCOPED_TRACE(size);
    const std::optional<int64_t> k = SmallestSizeWord(size);
    ASSERT_TRUE(k.has_value());
    EXPECT_GE(capacity(*k), size);
    // Above 32768 K a full piece may hold less than a smaller word's, so not
    // only the one below is looked at.
    for (int64_t below = std::max<int64_t>(1, *k - 20000); below < *k; ++below) {
      ASSERT_LT(capacity(below), size) << below;
    }
  }
  EXPECT_EQ(SmallestSizeWord(int64_t{3699} * 1024), 1);
  EXPECT_EQ(SmallestSizeWord(int64_t{3699} * 1024 + 1), 2);
  EXPECT_EQ(SmallestSizeWord(int64_t{3699} * 1024000000 + 1), 1000016);
  // The most that the largest size word's pieces hold, and one byte more.
  EXPECT_EQ(SmallestSizeWord(int64_t{3699} * 999989182464), 976551936);
  EXPECT_EQ(SmallestSizeWord(int64_t{3699} * 999989182464 + 1), std::nullopt);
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

// Up to 1000000 K a size word is the bare number, as ever; above, G or M
// where exact, else K; each reads back as the same size.
TEST(Blocking, SizeWordText) {
  const struct {
    int64_t k;
    const char* text;
  } cases[] = {
      {1, "1"},
      {1024, "1024"},
      {1000000, "1000000"},
      {1000016, "1000016K"},
      {1048576, "1G"},
      {2097152, "2G"},
      {1049600, "1025M"},
      {976562499, "976562499K"},
      {953674 * int64_t{1024}, "953674M"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(SizeWordText(c.k), c.text);
  }
}

}  // namespace
}  // namespace splix
