// The copy of bytes from one file onto another inside the host, with the
// ways it may take: by the host's own copy (copy_file_range), or through the
// program's buffer where the host's copy is slower or the bytes are wanted
// for their check value.
#ifndef SPLIX_PLATFORM_POSIX_COPY_AHEAD_POSIX_H_
#define SPLIX_PLATFORM_POSIX_COPY_AHEAD_POSIX_H_

#include <cstdint>

#include "files/check_value.h"

namespace splix {

// The buffer of a copy that goes through the program (see WayFor), and the
// boundaries of the target that its writes end on.
constexpr int64_t kCopyBuffer = 256 << 10;
constexpr int64_t kCopyAlign = 64 << 10;

struct HostCopy {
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
  // at the same place within a page: the head in the buffer; the source 1
  // to 31 bytes behind the target within a page: through the buffer (the
  // host's copy is slower there); else by the host.
  static Way WayFor(int64_t source_position, int64_t position, bool small_folios);

  // Moves `wanted` bytes of the file `in` from `source_position` onto the
  // file `out` at `position` the `way` given, through `buffer` (kCopyBuffer
  // bytes) where that way uses one, adding each byte that got there to
  // `check` when given (which needs the buffer). kOk once at least `n` got
  // there; otherwise kEndOfData when the source ended first or
  // kInvalidRequest, setting *unavailable when the host has no such copy.
  // *moved tells how many got there either way.
  static int32_t Copy(int in, int64_t source_position, int out, int64_t position, int32_t n,
                      int64_t wanted, bool* unavailable, Way way, char* buffer, CheckValue* check,
                      int64_t* moved);
};

}  // namespace splix

#endif  // SPLIX_PLATFORM_POSIX_COPY_AHEAD_POSIX_H_
