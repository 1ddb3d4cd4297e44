// The pieces: naming each one after the file with a running number, skipping
// names that are taken, ending a piece after a line end near its end, and
// listing each finished piece in the temporary log file.
#ifndef SPLIX_CUT_PIECE_WRITER_H_
#define SPLIX_CUT_PIECE_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "console/run_record.h"

namespace splix {

// A piece as it was when it was closed, to know it again, with its name on
// the disk and the check value of its bytes.
struct WrittenPiece {
  std::string name;
  FileInfo info;
  std::string spelled;
  std::string check;
};

// The current piece; FRAGNAME and FRAGLEN are in the run.
struct Pieces {
  int32_t BLKCNT = 0;                 // blocks given to the current piece
  int64_t PCBYTES = 0;                // bytes written into it
  std::vector<WrittenPiece> written;  // every piece finished, in order
};

// The bytes of the current piece's next block (cut/blocking.h, FullPiece).
int32_t NextBlock(const Run& run, const Pieces& pieces);

// Advances the piece number of FRAGNAME: 001 to 999, A00 to Z99, _00 to _99.
// After _99 it says that there are too many pieces, removes the temporary log
// file (channel 3) and comes to exit code 4.
Outcome NXTNAM(Run& run);

// Moves the next block of the file to cut into the current piece inside the
// host, when it is one that passes through unchanged: neither the first of
// the piece (which names it) nor its last (where a line end is looked for)
// nor the file's last. Returns false, having moved nothing, when it is not
// such a block or did not get there that way: the caller then reads it and
// hands it to PUTBLK, so a failed read and a failed write keep their own
// reports. NLEFT is what the file to cut still holds beyond BUF, NFILL what
// BUF holds.
bool MoveMiddleBlock(Run& run, Pieces& pieces, int32_t NFILL, int64_t* NLEFT);

// Writes the first bytes of BUF(1:NFILL) to the current piece, opening and
// finishing pieces as needed, and moves what it keeps to the front of BUF.
// NLEFT is what the file to cut still holds beyond BUF. A failure is
// explained, removes the temporary log file and comes to exit code 4.
Outcome PUTBLK(Run& run, Pieces& pieces, int32_t* NFILL, int64_t NLEFT);

}  // namespace splix

#endif  // SPLIX_CUT_PIECE_WRITER_H_
