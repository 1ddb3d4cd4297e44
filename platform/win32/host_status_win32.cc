/*
 * Sorts Windows error codes into the reasons and statuses that callers tell apart, and writes
 * whole buffers to a handle. PathErrorOf feeds the status functions for opening, querying and
 * removing, while WriteAll reports its failures through WriteStatus.
 */
#include "platform/win32/host_status_win32.h"

#include <windows.h>

#include <algorithm>

#include "files/status.h"

namespace splix {

PathError PathErrorOf(unsigned long err) {
  switch (err) {
    case ERROR_SUCCESS:
      return PathError::kNone;
    case ERROR_FILE_NOT_FOUND:
    // A server or share that is not found counts as a missing entry, not as a missing folder.
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return PathError::kNoEntry;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return PathError::kNotFolder;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return PathError::kDenied;
    case ERROR_TOO_MANY_OPEN_FILES:
      return PathError::kTooManyFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return PathError::kNoMemory;
    // OpenDiskFile turns kInvalid into "file not found", so a code added to this group makes its
    // opens report no file.
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_HANDLE:
      return PathError::kInvalid;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return PathError::kExists;
    default:
      // A bad or too long name (123, 161, 206), a full disk (39, 112), a
      // write-protected or missing medium (19, 21), ...: the open finds no
      // file, the creation cannot create one.
      return PathError::kOther;
  }
}

int32_t WriteStatus(unsigned long err) {
  return err == ERROR_FILE_TOO_LARGE ? kFileTooLarge : kWriteFailed;
}

int32_t WriteAll(void* handle, const char* data, size_t size) {
  while (size > 0) {
    // WriteFile counts in 32 bits, so a larger size_t is cut into parts of at most 1 GiB.
    const DWORD part = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD done = 0;
    if (!WriteFile(static_cast<HANDLE>(handle), data, part, &done, nullptr)) {
      return WriteStatus(GetLastError());
    }
    // Success with nothing written would repeat this loop forever, so it ends as a failed write.
    if (done == 0) return kWriteFailed;
    data += done;
    size -= done;
  }
  return kOk;
}

}  // namespace splix
