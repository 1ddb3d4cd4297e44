// What the Windows bodies of the file services and the terminal share: the
// one mapping of GetLastError codes onto the reasons the statuses tell apart,
// the statuses of each kind of operation for such a code, and writing a whole
// buffer.
#ifndef SPLIX_PLATFORM_WIN32_HOST_STATUS_WIN32_H_
#define SPLIX_PLATFORM_WIN32_HOST_STATUS_WIN32_H_

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace splix {

// Why a call failed, from its GetLastError code (0: it did not).
PathError PathErrorOf(unsigned long err);

inline int32_t OpenExistingStatus(unsigned long err) {
  return OpenExistingStatus(PathErrorOf(err));
}
inline int32_t OpenNewStatus(unsigned long err) {
  return OpenNewStatus(PathErrorOf(err));
}
inline int32_t QueryStatus(unsigned long err) {
  return QueryStatus(PathErrorOf(err));
}
inline int32_t RemoveStatus(unsigned long err) {
  return RemoveStatus(PathErrorOf(err));
}

// A failed write, from its GetLastError code: kFileTooLarge beyond the
// largest file the file system holds, otherwise kWriteFailed.
int32_t WriteStatus(unsigned long err);

// Writes all `size` bytes to the handle `handle` (a HANDLE) as they are:
// 0 or a failed write's status.
int32_t WriteAll(void* handle, const char* data, size_t size);

}  // namespace splix

#endif  // SPLIX_PLATFORM_WIN32_HOST_STATUS_WIN32_H_
