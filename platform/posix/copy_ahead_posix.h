// The copy of bytes from one file onto another inside the host, with the
// ways it may take: by the host's own copy (copy_file_range), by blocks
// shared with the source (FICLONERANGE), or through the program's buffer
// where the host's copy is slower or the bytes are wanted for their check
// value. Which way suits which file system is in file_systems_posix.h.
#ifndef SPLIX_PLATFORM_POSIX_COPY_AHEAD_POSIX_H_
#define SPLIX_PLATFORM_POSIX_COPY_AHEAD_POSIX_H_

#include <cstdint>

#include "files/check_value.h"

namespace splix {

// The buffer of a copy that goes through the program, and the boundaries of
// the target that its writes end on.
constexpr int64_t kCopyBuffer = 256 << 10;
constexpr int64_t kCopyAlign = 64 << 10;
// The blocks that a shared copy shares: whole ones, at the same place in
// source and target.
constexpr int64_t kShareBlock = 4096;

struct HostCopy {
  // How a copy moves its bytes.
  enum class Way {
    kHost,    // by the host's own copy
    kBuffer,  // through the buffer, in writes that end on kCopyAlign boundaries
    // Through the buffer up to the target's next kCopyAlign boundary, then by
    // the host: its copy is fastest from and onto whole aligned pages.
    kHeadInBuffer,
    // Through the buffer up to the target's next kShareBlock boundary, then
    // whole blocks shared with the source, read first for the check value
    // when there is one, and the rest through the buffer. Where the host
    // does not share them, through the buffer.
    kShared,
  };

  // What the host turned down during a copy, for the later ones.
  struct Refusals {
    bool copy = false;   // it has no copy of its own (copy_file_range)
    bool share = false;  // it shares no blocks between these files
  };

  // Moves `wanted` bytes of the file `in` from `source_position` onto the
  // file `out` at `position` the `way` given, through `buffer` (kCopyBuffer
  // bytes) where that way uses one, adding each byte that got there to
  // `check` when given (which needs the buffer, and takes it for kHost and
  // kHeadInBuffer). kOk once at least `n` got there; otherwise kEndOfData
  // when the source ended first or kInvalidRequest, with what the host
  // refused in *refused. *moved tells how many got there either way.
  static int32_t Copy(int in, int64_t source_position, int out, int64_t position, int32_t n,
                      int64_t wanted, Refusals* refused, Way way, char* buffer, CheckValue* check,
                      int64_t* moved);
};

}  // namespace splix

#endif  // SPLIX_PLATFORM_POSIX_COPY_AHEAD_POSIX_H_
