// How a piece is moved: in NBLK blocks of BLKSIZE bytes, each at most the
// size of the buffer, and how large a piece has to be for a file to fit the
// numbers that pieces can have.
#ifndef SPLIX_CUT_BLOCKING_H_
#define SPLIX_CUT_BLOCKING_H_

#include <cstdint>
#include <optional>
#include <string>

namespace splix {

// The largest maximum size of a piece: its byte count just fills the 12
// columns of "Maximum size of the pieces:".
constexpr int64_t kLargestSize = 999999999999;

// How many blocks of what size make a piece of MAXSIZE bytes.
void Blocking(int64_t MAXSIZE, int32_t* NBLK, int32_t* BLKSIZE);

// A full piece: NBLK blocks of BLKSIZE, but never more bytes than MAXSIZE.
// Where the blocks would round above it, the block before the last is cut
// short, and above 32768 blocks, where they may round by more than a block,
// whole blocks go before it too; the last keeps BLKSIZE, so a line end is
// looked for in as many bytes as ever.
struct FullPiece {
  int64_t bytes = 0;        // at most MAXSIZE
  int32_t blocks = 0;       // at most NBLK
  int32_t short_block = 0;  // the bytes of the block before the last
};
FullPiece FullPieceOf(int64_t MAXSIZE, int32_t NBLK, int32_t BLKSIZE);

// The bytes of block `n` (from 1) of a full piece; 0 after its last.
int32_t BlockBytes(const FullPiece& piece, int32_t BLKSIZE, int64_t n);

// The most pieces one file can be cut into: 001 to 999, A00 to Z99, _00 to _99.
constexpr int64_t kMostPieces = 999 + 26 * 100 + 100;

// The smallest size word in K (1 to kLargestSize / 1024) whose pieces can
// hold `size` bytes in kMostPieces of them; empty when none can.
std::optional<int64_t> SmallestSizeWord(int64_t size);

// How a size word of `k` K is written: up to 1000000 as the bare number, as
// ever; above, in G or M where that is exact, else with a K.
std::string SizeWordText(int64_t k);

}  // namespace splix

#endif  // SPLIX_CUT_BLOCKING_H_
