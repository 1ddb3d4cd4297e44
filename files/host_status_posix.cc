/*
 * Turns errno values into statuses, separately for each operation because one errno can mean
 * different things: ENOENT is a missing file to an open, but a missing folder to a creation.
 * QueryStatus narrows the mapping of an open, and WriteAll reports every lasting failure as one
 * status.
 */
#include "files/host_status_posix.h"

#include <errno.h>
#include <unistd.h>

#include "files/status.h"

namespace splix {

int32_t OpenExistingStatus(int err) {
  switch (err) {
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kNoMemory;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case EINVAL:
      return kInvalidRequest;
    default:
      return kNotFound;
  }
}

int32_t OpenNewStatus(int err) {
  switch (err) {
    case EEXIST:
      return kAlreadyExists;
    case ENOENT:
    case ENOTDIR:
      return kNoSuchDirectory;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kNoMemory;
    default:
      return kCannotCreate;  // ENOSPC, EDQUOT, EROFS, an invalid name, ...
  }
}

int32_t QueryStatus(int err) {
  const int32_t status = OpenExistingStatus(err);
  return status == kTooManyFiles || status == kNoMemory ? status : kOk;
}

int32_t RemoveStatus(int err) {
  return err == ENOENT || err == ENOTDIR ? kNotFound : kCannotDelete;
}

int32_t WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since retrying without progress could loop forever.
    if (done <= 0) return kWriteFailed;
    // A short write is no error: after 4 of 10 bytes, the next round writes the remaining 6.
    data += done;
    size -= static_cast<size_t>(done);
  }
  return kOk;
}

}  // namespace splix
