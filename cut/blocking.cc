#include "cut/blocking.h"

namespace splix {

void Blocking(int64_t MAXSIZE, int32_t* NBLK, int32_t* BLKSIZE) {
  *NBLK = 1;
  while (int64_t{*NBLK} * 32768 < MAXSIZE) *NBLK *= 2;
  *BLKSIZE = static_cast<int32_t>((int64_t{*NBLK} / 2 + MAXSIZE) / *NBLK);
}

std::optional<int64_t> SmallestSizeWord(int64_t size) {
  // A piece is at most NBLK / 2 (below 2^24) bytes larger than its size
  // word, so the search starts that far below the exact quotient. The
  // quotient is rounded up without adding to `size`, which may be as large
  // as an int64_t can be.
  const int64_t per_piece = size / kMostPieces + (size % kMostPieces != 0 ? 1 : 0);
  int64_t k = (per_piece - (int64_t{1} << 24)) / 1024;
  if (k < 1) k = 1;
  for (; k <= kLargestSize / 1024; ++k) {
    int32_t NBLK = 0;
    int32_t BLKSIZE = 0;
    Blocking(k * 1024, &NBLK, &BLKSIZE);
    if (int64_t{NBLK} * BLKSIZE * kMostPieces >= size) return k;
  }
  return std::nullopt;
}

std::string SizeWordText(int64_t k) {
  if (k <= 1000000) return std::to_string(k);
  if (k % (1024 * 1024) == 0) return std::to_string(k / (1024 * 1024)) + "G";
  if (k % 1024 == 0) return std::to_string(k / 1024) + "M";
  return std::to_string(k) + "K";
}

}  // namespace splix
