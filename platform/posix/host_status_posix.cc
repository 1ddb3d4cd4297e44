/*
 * Sorts errno values into coarse reasons from which the status of each kind of operation is
 * chosen. A failed write takes its status straight from errno instead, since PathErrorOf would
 * fold EFBIG into kOther.
 */
#include "platform/posix/host_status_posix.h"

#include <errno.h>
#include <unistd.h>

#include "files/status.h"

namespace splix {

PathError PathErrorOf(int err) {
  switch (err) {
    case 0:
      return PathError::kNone;
    case ENOENT:
      return PathError::kNoEntry;
    case ENOTDIR:
      return PathError::kNotFolder;
    case EACCES:
    case EPERM:
      return PathError::kDenied;
    case EMFILE:
    case ENFILE:
      return PathError::kTooManyFiles;
    case ENOMEM:
      return PathError::kNoMemory;
    case EINVAL:
      return PathError::kInvalid;
    case EEXIST:
      return PathError::kExists;
    default:
      return PathError::kOther;
  }
}

int32_t WriteStatus(int err) {
  return err == EFBIG ? kFileTooLarge : kWriteFailed;
}

int32_t WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return WriteStatus(errno);
    // A count of zero sets no errno and moves nothing, so going round again could loop forever.
    if (done == 0) return kWriteFailed;
    // A write may take part of the buffer: after 4 of 10 bytes, the next round writes the
    // remaining 6.
    data += done;
    size -= static_cast<size_t>(done);
  }
  return kOk;
}

}  // namespace splix
