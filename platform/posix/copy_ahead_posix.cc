// Copies with copy_file_range on Linux; elsewhere nothing is copied ahead.
#include "platform/posix/copy_ahead_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "files/status.h"

namespace splix {

// The host copies page by page; when the source lies 1 to 31 bytes behind
// the target within a page ((source - target) mod 4096 from here on), the
// copies of neighbouring bytes alias on the same cache lines, and the
// buffer is faster (docs/PERFORMANCE.md).
constexpr int64_t kSlowBehind = 4096 - 31;

HostCopy::Way HostCopy::WayFor(int64_t source_position, int64_t position, bool small_folios) {
  const int64_t behind = ((source_position - position) % 4096 + 4096) % 4096;
  if (small_folios) return Way::kBuffer;
  if (behind == 0) return Way::kHeadInBuffer;
  return behind >= kSlowBehind ? Way::kBuffer : Way::kHost;
}

#if defined(__linux__)
namespace {

// Moves up to `n` bytes from `in` at *from to `out` at *to through `buffer`,
// advancing both and adding what got there to `check` when given: what got
// there, or -1 when nothing did because reading or writing failed (errno
// says why). 0 at the end of the source.
ssize_t CopyThrough(int in, off_t* from, int out, off_t* to, size_t n, char* buffer,
                    CheckValue* check) {
  n = std::min<size_t>(n, static_cast<size_t>(kCopyBuffer - *to % kCopyAlign));
  ssize_t got;
  do {
    got = pread(in, buffer, n, *from);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return got;
  ssize_t put = 0;
  while (put < got) {
    const ssize_t done = pwrite(out, buffer + put, static_cast<size_t>(got - put), *to + put);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    put += done;
  }
  if (check != nullptr && put > 0) check->Add(buffer, static_cast<size_t>(put));
  *from += put;
  *to += put;
  return put > 0 ? put : -1;
}

}  // namespace
#endif

int32_t HostCopy::Copy([[maybe_unused]] int in, [[maybe_unused]] int64_t source_position,
                       [[maybe_unused]] int out, [[maybe_unused]] int64_t position,
                       [[maybe_unused]] int32_t n, [[maybe_unused]] int64_t wanted,
                       [[maybe_unused]] bool* unavailable, [[maybe_unused]] Way way,
                       [[maybe_unused]] char* buffer, [[maybe_unused]] CheckValue* check,
                       int64_t* moved) {
  *moved = 0;
#if defined(__linux__)
  off_t from = static_cast<off_t>(source_position);
  off_t to = static_cast<off_t>(position);
  while (*moved < wanted) {
    size_t rest = static_cast<size_t>(wanted - *moved);
    const bool by_host = check == nullptr && (buffer == nullptr || way == Way::kHost ||
                                              (way == Way::kHeadInBuffer && to % kCopyAlign == 0));
    if (by_host == false && buffer == nullptr) return kInvalidRequest;
    if (!by_host && way == Way::kHeadInBuffer) {
      rest = std::min(rest, static_cast<size_t>(kCopyAlign - to % kCopyAlign));
    }
    const ssize_t done = by_host ? copy_file_range(in, &from, out, &to, rest, 0)
                                 : CopyThrough(in, &from, out, &to, rest, buffer, check);
    if (done > 0) {
      *moved += done;
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (*moved >= n) break;  // the rest is asked for later, and tried again then
    if (done < 0 && errno == ENOSYS && by_host) *unavailable = true;
    return done == 0 ? kEndOfData : kInvalidRequest;
  }
  return kOk;
#else
  return kInvalidRequest;
#endif
}

}  // namespace splix
