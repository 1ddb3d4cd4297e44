// The status of a failed open of an existing file or device on a POSIX host,
// from its errno; shared by the file services and the terminal.
#ifndef SPLIX_FILES_HOST_STATUS_POSIX_H_
#define SPLIX_FILES_HOST_STATUS_POSIX_H_

#include <cstdint>

namespace splix {

int32_t OpenExistingStatus(int err);

}  // namespace splix

#endif  // SPLIX_FILES_HOST_STATUS_POSIX_H_
