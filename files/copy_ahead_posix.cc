// Copies with copy_file_range on Linux; elsewhere nothing is copied ahead.
#include "files/copy_ahead_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "files/status.h"

namespace splix {

int64_t CopiedAhead::Wanted(int32_t n, int64_t left) {
  // Never less than `n`, even when `left` is smaller: the source may have grown since it was
  // opened.
  return std::max<int64_t>(n, std::min(left, kCopyAhead));
}

bool CopiedAhead::Holds(uint64_t source, int64_t source_position, int64_t position,
                        int32_t n) const {
  return end_ > position && source_ == source && delta_ == position - source_position &&
         position + n <= end_;
}

int32_t CopiedAhead::Copy([[maybe_unused]] int in, [[maybe_unused]] uint64_t source,
                          [[maybe_unused]] int64_t source_position, [[maybe_unused]] int out,
                          [[maybe_unused]] int64_t position, [[maybe_unused]] int32_t n,
                          [[maybe_unused]] int64_t wanted, [[maybe_unused]] bool* unavailable) {
#if defined(__linux__)
  // The call advances these two offsets itself and leaves the file positions of both descriptors
  // alone.
  off_t from = static_cast<off_t>(source_position);
  off_t to = static_cast<off_t>(position);
  int64_t moved = 0;
  while (moved < wanted) {
    const ssize_t done =
        copy_file_range(in, &from, out, &to, static_cast<size_t>(wanted - moved), 0);
    if (done > 0) {
      moved += done;
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    // The request itself is met, so what stopped the copy is not reported.
    if (moved >= n) break;  // the rest is asked for later, and tried again then
    // Counts what did get there, so that Drop can cut it off after a failure too.
    end_ = position + moved;
    if (done < 0 && errno == ENOSYS) *unavailable = true;
    return done == 0 ? kEndOfData : kInvalidRequest;
  }
  end_ = position + moved;
  source_ = source;
  delta_ = position - source_position;
  return kOk;
#else
  return kInvalidRequest;
#endif
}

bool CopiedAhead::Drop(int fd, int64_t end) {
  // Nothing moved ahead lies beyond `end`, so the file keeps its length, even if it is longer for
  // another reason.
  if (end_ <= end) {
    end_ = 0;
    return true;
  }
  // On failure end_ stays, and a later Drop tries again.
  if (ftruncate(fd, static_cast<off_t>(end)) != 0) return false;
  end_ = 0;
  return true;
}

}  // namespace splix
