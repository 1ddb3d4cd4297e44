// What the POSIX bodies of the file services and the terminal share: the
// mapping of host errors onto the program's statuses, one function per kind
// of operation, and writing a whole buffer.
#ifndef SPLIX_FILES_HOST_STATUS_POSIX_H_
#define SPLIX_FILES_HOST_STATUS_POSIX_H_

#include <cstddef>
#include <cstdint>

namespace splix {

// A failed open of an existing file or device, from its errno.
int32_t OpenExistingStatus(int err);

// A failed creation of a new file.
int32_t OpenNewStatus(int err);

// A failed query fails only for want of open files or memory, mapped as for
// an open; anything else makes the file count as not existing (0).
int32_t QueryStatus(int err);

// A failed removal.
int32_t RemoveStatus(int err);

// Writes all `size` bytes, retrying after signals: 0 or kWriteFailed.
int32_t WriteAll(int fd, const char* data, size_t size);

}  // namespace splix

#endif  // SPLIX_FILES_HOST_STATUS_POSIX_H_
