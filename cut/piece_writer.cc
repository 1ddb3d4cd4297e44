/*
 * Cuts a stream of blocks into piece files whose names carry a three-character number. PUTBLK
 * starts each piece by picking its name, opening it and writing the first block; MoveMiddleBlock
 * can then carry inner blocks past BUF, and PUTBLK ends the piece. Both advance BLKCNT, where 0
 * means that no piece is under way. Bytes held back at a piece's end stay at the front of BUF and
 * begin the next.
 */
#include "cut/piece_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/ioerr.h"
#include "cut/blocking.h"
#include "files/log_format.h"

namespace splix {
namespace {

// How far back a piece's end looks for a line end: a 132-column line and its CR LF.
constexpr int32_t kLineEndLookBack = 134;

// Finds a free name for the next piece.
Outcome NameNextPiece(Run& run) {
  for (;;) {
    // A taken name still uses up its number, so the numbers of a set can have gaps; the loop ends
    // at the latest when NXTNAM runs out.
    if (Outcome stop = NXTNAM(run)) return stop;
    FileInfo info;
    const int32_t status = run.files->Query(run.Fragname(), &info);
    if (status != kOk) {
      return Fail(run, status,
                  "Unexpected error checking for the next file fragment:", run.Fragname());
    }
    if (!info.exists) return std::nullopt;
    run.out.CLEANPL();
    run.out.RecordAsIs(std::string("+") + std::string(kPrefix) +
                       "Proposed file name already exists. Skipping file" + std::string(15, ' ') +
                       "\t\tname:");
    run.out.Message({kIndent, run.Fragname()});
    run.out.Message({});
  }
}

// The bytes of block `n` of a full piece.
int32_t BlockOfPiece(const Run& run, int64_t n) {
  return BlockBytes(FullPieceOf(run.MAXSIZE, run.NBLK, run.BLKSIZE), run.BLKSIZE, n);
}

}  // namespace

int32_t NextBlock(const Run& run, const Pieces& pieces) {
  return BlockOfPiece(run, pieces.BLKCNT + 1);
}

Outcome NXTNAM(Run& run) {
  char* c = &run.FRAGNAME[run.DOTPOS];  // c[0], c[1], c[2]: the piece number
  if (c[2] != '9') {
    ++c[2];
    return std::nullopt;
  }
  c[2] = '0';
  if (c[1] != '9') {
    ++c[1];
    return std::nullopt;
  }
  c[1] = '0';
  ++c[0];
  // The carry relies on ASCII order: ':' follows '9' and '[' follows 'Z', so 999 becomes A00 and
  // Z99 becomes _00.
  if (c[0] == ':') c[0] = 'A';
  if (c[0] == '[') c[0] = '_';
  if (c[0] == '`') {
    run.out.Message({kPrefix, "too many file fragments"});
    return DeleteExit(run);
  }
  return std::nullopt;
}

bool MoveMiddleBlock(Run& run, Pieces& pieces, int32_t NFILL, int64_t* NLEFT) {
  const int32_t size = NextBlock(run, pieces);
  // BUF must be empty, or the copied bytes would overtake those still waiting in it.
  if (NFILL != 0 || pieces.BLKCNT < 1 || BlockOfPiece(run, pieces.BLKCNT + 2) == 0 ||
      *NLEFT <= size) {
    return false;
  }
  if (pieces.BLKCNT == 1) {
    // The blocks up to the piece's last that more of the file follows: those
    // of BLKSIZE, then the one before the last, which may be short.
    const FullPiece full = FullPieceOf(run.MAXSIZE, run.NBLK, run.BLKSIZE);
    // The - 1 leaves out a block that would finish the file, as the test of NLEFT above does. With
    // blocks of 16385, 16385, 16384 and 16385 and NLEFT at 32769, whole is 1 and 16384 bytes
    // remain, no more than the short block, so only 16385 are announced.
    const int64_t whole = std::min<int64_t>(full.blocks - 3, (*NLEFT - 1) / run.BLKSIZE);
    int64_t ahead = whole * run.BLKSIZE;
    if (whole == full.blocks - 3 && *NLEFT - ahead > full.short_block) ahead += full.short_block;
    run.files->WillCopy(kMainChannel, kPieceChannel, ahead);
  }
  if (run.files->CopyBytes(kMainChannel, kPieceChannel, size) != kOk) return false;
  ++pieces.BLKCNT;
  pieces.PCBYTES += size;
  *NLEFT -= size;
  return true;
}

Outcome PUTBLK(Run& run, Pieces& pieces, int32_t* NFILL, int64_t NLEFT) {
  char* BUF = run.BUF.data();
  ++pieces.BLKCNT;
  if (pieces.BLKCNT == 1) {
    if (Outcome stop = NameNextPiece(run)) return stop;
  }

  const bool last = BlockOfPiece(run, pieces.BLKCNT + 1) == 0;
  int32_t NWRITE = *NFILL;
  if (NLEFT > 0 && last) {
    bool found = false;
    // Here end is a length, kept at 2 or more so that end - 2 is a valid index. Searching downward
    // finds the latest line end and holds back at most 134 bytes.
    for (int32_t end = NWRITE; end >= std::max(2, NWRITE - kLineEndLookBack); --end) {
      if (BUF[end - 2] == '\r' && BUF[end - 1] == '\n') {
        NWRITE = end;
        found = true;
        break;
      }
    }
    if (!found) {
      // The LF of this CR may still be unread, so the CR waits for the next piece, unless it is
      // the only byte.
      if (NWRITE > 1 && BUF[NWRITE - 1] == '\r') --NWRITE;
      run.out.CLEANPL();
      run.out.Record("+The next file fragment will end in the middle of a line:");
      run.out.Message({run.Fragname()});
      run.out.Message({});
    }
  }

  if (pieces.BLKCNT == 1) {
    const int32_t opened =
        run.files->Open(kPieceChannel, run.Fragname(), Disposition::kNew, Access::kBytes);
    if (opened != kOk) {
      return Fail(run, opened, "Unable to create the next file fragment:", run.Fragname());
    }
    run.files->MarkMade(kPieceChannel);  // an interrupt removes it, until the set is complete
    run.CHECK.Reset();
    const int32_t checked = run.files->Check(kPieceChannel, &run.CHECK);
    if (checked != kOk) {
      return Fail(run, checked, "Unable to add to the file fragment:", run.Fragname());
    }
  }
  const int32_t written = run.files->WriteBytes(kPieceChannel, BUF, NWRITE);
  if (written != kOk) {
    return Fail(run, written, "Unable to add to the file fragment:", run.Fragname());
  }

  *NFILL -= NWRITE;
  pieces.PCBYTES += NWRITE;
  // The ranges can overlap: with 200 bytes filled and a line end at 70, 130 bytes move down by 70.
  std::memmove(BUF, BUF + NWRITE, *NFILL);

  if (last || (NLEFT == 0 && *NFILL == 0)) {
    WrittenPiece piece{run.Fragname(), {}, run.files->Spelled(kPieceChannel), {}};
    const int32_t closed = run.files->CloseKeeping(kPieceChannel, &piece.info);
    piece.check = run.CHECK.Hex();
    pieces.written.push_back(std::move(piece));  // made, saved or not
    if (closed != kOk) {
      return Fail(run, closed, "Unable to save the file fragment:", run.Fragname());
    }
    run.out.Record("+" + run.Fragname() + Field(pieces.PCBYTES, 6) + " bytes");
    // Zero makes the next PUTBLK name and open a new piece.
    pieces.BLKCNT = 0;
    pieces.PCBYTES = 0;
    const int32_t listed = WriteLogName(run.files, kLogChannel, run.Fragname());
    if (listed != kOk) {
      return Fail(run, listed, "Error writing to the log file:", run.Tmpname());
    }
  }
  return std::nullopt;
}

}  // namespace splix
