// What the POSIX bodies of the file services and the terminal share: the one
// mapping of host errors onto the reasons the statuses tell apart, the
// statuses of each kind of operation for an errno, and writing a whole buffer.
#ifndef SPLIX_PLATFORM_POSIX_HOST_STATUS_POSIX_H_
#define SPLIX_PLATFORM_POSIX_HOST_STATUS_POSIX_H_

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace splix {

// Why a call failed, from its errno (0: it did not).
PathError PathErrorOf(int err);

// A failed open of an existing file or device, from its errno.
inline int32_t OpenExistingStatus(int err) {
  return OpenExistingStatus(PathErrorOf(err));
}
// A failed creation of a new file.
inline int32_t OpenNewStatus(int err) {
  return OpenNewStatus(PathErrorOf(err));
}
// A failed query.
inline int32_t QueryStatus(int err) {
  return QueryStatus(PathErrorOf(err));
}
// A failed removal.
inline int32_t RemoveStatus(int err) {
  return RemoveStatus(PathErrorOf(err));
}

// A failed write, from its errno: kFileTooLarge at the file-size limit,
// otherwise kWriteFailed.
int32_t WriteStatus(int err);

// Writes all `size` bytes, retrying after signals: 0 or a failed write's
// status.
int32_t WriteAll(int fd, const char* data, size_t size);

}  // namespace splix

#endif  // SPLIX_PLATFORM_POSIX_HOST_STATUS_POSIX_H_
