/*
 * Turns the reason why a path could not be reached into the status of the operation that asked.
 * The same reason can end differently: kNoEntry gives kNotFound for an existing file,
 * kNoSuchDirectory for a new one and kOk for a query. Beside this stand small calculations on size
 * limits and paths.
 */
#include "host/host.h"

#include <algorithm>

#include "files/status.h"

namespace splix {

int32_t OpenExistingStatus(PathError err) {
  switch (err) {
    case PathError::kTooManyFiles:
      return kTooManyFiles;
    case PathError::kNoMemory:
      return kNoMemory;
    case PathError::kDenied:
      return kAccessDenied;
    case PathError::kInvalid:
      return kInvalidRequest;
    default:
      return kNotFound;
  }
}

int32_t OpenNewStatus(PathError err) {
  switch (err) {
    case PathError::kExists:
      return kAlreadyExists;
    case PathError::kNoEntry:
    case PathError::kNotFolder:
      return kNoSuchDirectory;
    case PathError::kDenied:
      return kAccessDenied;
    case PathError::kTooManyFiles:
      return kTooManyFiles;
    case PathError::kNoMemory:
      return kNoMemory;
    default:
      return kCannotCreate;  // no room, a read-only file system, an invalid name, ...
  }
}

int32_t QueryStatus(PathError err) {
  const int32_t status = OpenExistingStatus(err);
  return status == kTooManyFiles || status == kNoMemory ? status : kOk;
}

int32_t RemoveStatus(PathError err) {
  return err == PathError::kNoEntry || err == PathError::kNotFolder ? kNotFound : kCannotDelete;
}

int64_t LargestForBits(int64_t bits) {
  if (bits <= 0 || bits >= 64) return kNoSizeLimit;
  if (bits == 1) return 0;
  // At most 63 bits get here, so the shift stays in range; 32 bits give 2147483647.
  return (int64_t{1} << (bits - 1)) - 1;
}

int64_t WithinLimit(int64_t largest, uint64_t limit, uint64_t unlimited) {
  // Tested before the cast below, where a limit beyond int64_t would turn negative and win the
  // minimum.
  if (limit == unlimited || limit > static_cast<uint64_t>(kNoSizeLimit)) return largest;
  return std::min(largest, static_cast<int64_t>(limit));
}

std::string_view FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

}  // namespace splix
