/*
 * Maps one PathError to the status that each kind of operation reports for it, so the same reason
 * can end differently in an open, a query or a removal.
 */
#include "files/host.h"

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
    // The file itself is yet to be created, so a missing entry here means a folder on the way to
    // it.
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
  // kDenied, for example, becomes kAccessDenied in OpenExistingStatus and then kOk here.
  return status == kTooManyFiles || status == kNoMemory ? status : kOk;
}

int32_t RemoveStatus(PathError err) {
  return err == PathError::kNoEntry || err == PathError::kNotFolder ? kNotFound : kCannotDelete;
}

std::string_view FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  // Keeping the slash lets a leaf be appended directly: "a/b" gives "a/", "/b" gives "/".
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

}  // namespace splix
