// Copies by copy_file_range and by FICLONERANGE where the system has them,
// and through the buffer, with pread and pwrite, everywhere.
#include "platform/posix/copy_ahead_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#if defined(SPLIX_HAVE_FICLONERANGE)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include "files/status.h"
#include "platform/posix/file_times_posix.h"

namespace splix {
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

// Adds `n` bytes of `in` from `from` on to `value`, reading them through
// `buffer`: how many it read, fewer when the source ended or reading failed.
int64_t ReadFor(CheckValue* value, int in, off_t from, int64_t n, char* buffer) {
  int64_t read = 0;
  while (read < n) {
    const size_t part = static_cast<size_t>(std::min<int64_t>(n - read, kCopyBuffer));
    const ssize_t got = pread(in, buffer, part, from + read);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    value->Add(buffer, static_cast<size_t>(got));
    read += got;
  }
  return read;
}

// Shares `n` bytes of whole blocks of `in` at `from` onto `out` at `to`:
// whether the host did.
bool Share([[maybe_unused]] int in, [[maybe_unused]] off_t from, [[maybe_unused]] int out,
           [[maybe_unused]] off_t to, [[maybe_unused]] int64_t n) {
#if !defined(SPLIX_HAVE_FICLONERANGE)
  return false;
#else
  file_clone_range range = {};
  range.src_fd = in;
  range.src_offset = static_cast<uint64_t>(from);
  range.src_length = static_cast<uint64_t>(n);
  range.dest_offset = static_cast<uint64_t>(to);
  while (ioctl(out, FICLONERANGE, &range) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
#endif
}

// Copies up to `n` bytes inside the host, as copy_file_range, advancing both
// positions; -1 with ENOSYS where the system has no such copy.
ssize_t CopyInHost(int in, off_t* from, int out, off_t* to, size_t n) {
#if defined(SPLIX_HAVE_COPY_FILE_RANGE)
  return copy_file_range(in, from, out, to, n, 0);
#else
  (void)in, (void)from, (void)out, (void)to, (void)n;
  errno = ENOSYS;
  return -1;
#endif
}

// The change stamp of the file open as `fd`, or nothing when it cannot be
// told. Once it has been looked at, the host stamps the next change finely
// enough to tell it apart.
std::optional<timespec> ChangeStamp(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return ChangedTime(st);
}

bool SameStamp(const std::optional<timespec>& a, const std::optional<timespec>& b) {
  return a && b && a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

}  // namespace

int32_t HostCopy::Copy(int in, int64_t source_position, int out, int64_t position, int32_t n,
                       int64_t wanted, Refusals* refused, Way way, char* buffer, CheckValue* check,
                       int64_t* moved) {
  *moved = 0;
  off_t from = static_cast<off_t>(source_position);
  off_t to = static_cast<off_t>(position);
  while (*moved < wanted) {
    size_t rest = static_cast<size_t>(wanted - *moved);
    if (way == Way::kShared && (refused->share || (from - to) % kShareBlock != 0)) {
      way = Way::kBuffer;
    }
    if (way == Way::kShared && to % kShareBlock == 0 && (from - to) % kShareBlock == 0 &&
        static_cast<int64_t>(rest) >= kShareBlock) {
      const int64_t blocks = static_cast<int64_t>(rest) / kShareBlock * kShareBlock;
      // The value goes on with these bytes once they are there; read short,
      // they go through the buffer, which tells why.
      std::optional<CheckValue> value;
      std::optional<timespec> stamp;
      if (check != nullptr) {
        stamp = ChangeStamp(in);
        value = *check;
        if (buffer == nullptr || ReadFor(&*value, in, from, blocks, buffer) != blocks) {
          way = Way::kBuffer;
          continue;
        }
      }
      if (Share(in, from, out, to, blocks)) {
        // A source changed between the reading and the sharing may have
        // shared other bytes than those the value holds: the caller then
        // moves them itself, from a reading of their own.
        if (value && !SameStamp(stamp, ChangeStamp(in))) {
          *moved += blocks;
          return kInvalidRequest;
        }
        if (value) *check = *value;
        from += blocks;
        to += blocks;
        *moved += blocks;
        continue;
      }
      refused->share = true;
      way = Way::kBuffer;
    }
    const bool by_host = check == nullptr && (buffer == nullptr || way == Way::kHost ||
                                              (way == Way::kHeadInBuffer && to % kCopyAlign == 0));
    if (by_host == false && buffer == nullptr) return kInvalidRequest;
    if (!by_host && way == Way::kHeadInBuffer) {
      rest = std::min(rest, static_cast<size_t>(kCopyAlign - to % kCopyAlign));
    }
    if (way == Way::kShared && to % kShareBlock != 0) {
      rest = std::min(rest, static_cast<size_t>(kShareBlock - to % kShareBlock));
    }
    const ssize_t done = by_host ? CopyInHost(in, &from, out, &to, rest)
                                 : CopyThrough(in, &from, out, &to, rest, buffer, check);
    if (done > 0) {
      *moved += done;
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    // A host without a copy of its own has none for the rest either.
    if (done < 0 && errno == ENOSYS && by_host) refused->copy = true;
    if (*moved >= n) break;  // the rest is asked for later, and tried again then
    return done == 0 ? kEndOfData : kInvalidRequest;
  }
  return kOk;
}

}  // namespace splix
