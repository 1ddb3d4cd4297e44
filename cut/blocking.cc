#include "cut/blocking.h"

#include <algorithm>

namespace splix {

void Blocking(int64_t MAXSIZE, int32_t* NBLK, int32_t* BLKSIZE) {
  *NBLK = 1;
  while (int64_t{*NBLK} * 32768 < MAXSIZE) *NBLK *= 2;
  *BLKSIZE = static_cast<int32_t>((int64_t{*NBLK} / 2 + MAXSIZE) / *NBLK);
}

FullPiece FullPieceOf(int64_t MAXSIZE, int32_t NBLK, int32_t BLKSIZE) {
  FullPiece piece;
  piece.bytes = std::min(MAXSIZE, int64_t{NBLK} * BLKSIZE);
  const int32_t rest = static_cast<int32_t>(piece.bytes % BLKSIZE);
  piece.blocks = static_cast<int32_t>(piece.bytes / BLKSIZE) + (rest != 0 ? 1 : 0);
  piece.short_block = rest != 0 ? rest : BLKSIZE;
  return piece;
}

int32_t BlockBytes(const FullPiece& piece, int32_t BLKSIZE, int64_t n) {
  if (n < 1 || n > piece.blocks) return 0;
  return n == piece.blocks - 1 ? piece.short_block : BLKSIZE;
}

std::optional<int64_t> SmallestSizeWord(int64_t size) {
  // A full piece is never larger than its size word, and at most NBLK / 2
  // (below 2^24) bytes smaller: the search starts at the exact quotient and
  // takes some thousands of steps at most. The quotient is rounded up
  // without adding to `size`, which may be as large as an int64_t can be.
  const int64_t per_piece = size / kMostPieces + (size % kMostPieces != 0 ? 1 : 0);
  int64_t k = per_piece / 1024 + (per_piece % 1024 != 0 ? 1 : 0);
  if (k < 1) k = 1;
  for (; k <= kLargestSize / 1024; ++k) {
    int32_t NBLK = 0;
    int32_t BLKSIZE = 0;
    Blocking(k * 1024, &NBLK, &BLKSIZE);
    if (FullPieceOf(k * 1024, NBLK, BLKSIZE).bytes >= per_piece) return k;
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
