// The bytes that CopyBytes moved onto a file ahead of the requests for them.
// A restore asks for one block of a piece at a time; copying a block per call
// costs the host's setup of a copy for every block. So a copy moves the rest
// of the source, as far as its size at opening and up to kCopyAhead bytes,
// and the following requests for those bytes find them there. Bytes moved
// ahead that are not asked for in order (the source grew since it was
// opened, the caller went another way) are cut off again before anything
// else is written to the file and at its close (Drop).
#ifndef SPLIX_FILES_COPY_AHEAD_POSIX_H_
#define SPLIX_FILES_COPY_AHEAD_POSIX_H_

#include <cstdint>

#include "files/check_value.h"

namespace splix {

// A copy moves up to this much of a source ahead of the caller's requests.
constexpr int64_t kCopyAhead = 8 << 20;

// The buffer of a copy that goes through the program (see WayFor), and the
// boundaries of the target that its writes end on.
constexpr int64_t kCopyBuffer = 256 << 10;
constexpr int64_t kCopyAlign = 64 << 10;

class CopiedAhead {
 public:
  // How much a copy of `n` bytes moves when `left` bytes of the source
  // remain, as far as its size at opening.
  static int64_t Wanted(int32_t n, int64_t left);

  // Whether the `n` bytes at `position` of this file, asked for from the
  // source opened as `source` at `source_position`, are here already.
  bool Holds(uint64_t source, int64_t source_position, int64_t position, int32_t n) const;

  // How a copy moves its bytes.
  enum class Way {
    kHost,    // by the host's own copy
    kBuffer,  // through the buffer, in writes that end on kCopyAlign boundaries
    // Through the buffer up to the target's next kCopyAlign boundary, then by
    // the host: its copy is fastest from and onto whole aligned pages.
    kHeadInBuffer,
  };

  // The way of a copy from `source_position` to `position`. Onto a file
  // system whose page cache gets small folios from writes that are not whole
  // pages (`small_folios`: ext4), through the buffer. Else, source and target
  // at the same place within a page: the head in the buffer; the source 1 to
  // 31 bytes behind the target within a page: through the buffer (the host's
  // copy is slower there); else by the host.
  static Way WayFor(int64_t source_position, int64_t position, bool small_folios);

  // Moves `wanted` bytes of `source` (its file descriptor `in` at
  // `source_position`) onto this file (`out` at `position`) the `way` given,
  // through `buffer` (kCopyBuffer bytes) where that way uses one, adding
  // each byte that got there to `check` when given (which needs the buffer).
  // kOk once at least `n` got there; otherwise kEndOfData when the source
  // ended first or kInvalidRequest, setting *unavailable when the host has
  // no such copy. What got there is held either way.
  int32_t Copy(int in, uint64_t source, int64_t source_position, int out, int64_t position,
               int32_t n, int64_t wanted, bool* unavailable, Way way = Way::kHost,
               char* buffer = nullptr, CheckValue* check = nullptr);

  // Whether bytes moved ahead lie beyond `end`, for Drop to cut off.
  bool Beyond(int64_t end) const { return end_ > end; }

  // Cuts what was moved ahead beyond `end` (how far the file has been
  // written) off the file `fd`, which also gives back room reserved beyond
  // it; false when that failed. No host call when nothing lies beyond.
  bool Drop(int fd, int64_t end);

 private:
  // Up to end_, from the source opened as source_, at delta_ bytes before
  // the same bytes here.
  int64_t end_ = 0;
  uint64_t source_ = 0;
  int64_t delta_ = 0;
};

}  // namespace splix

#endif  // SPLIX_FILES_COPY_AHEAD_POSIX_H_
