// The status every file operation returns, and the console too: 0 success,
// -1 end of data, a failure category * 256 + number. Explained to the user
// by console/ioerr.h.
#ifndef SPLIX_FILES_STATUS_H_
#define SPLIX_FILES_STATUS_H_

#include <cstdint>

namespace splix {

enum : int32_t {
  kOk = 0,
  kEndOfData = -1,
  kNoMemory = 1,
  kTooManyFiles = 62,
  kCannotCreate = 16406,
  kCannotPosition = 16426,
  kCannotClose = 16427,
  kCannotDelete = 16435,
  kNoSuchDirectory = 16449,
  kAlreadyExists = 16454,
  kNotFound = 16455,
  kNameTooLong = 16457,
  kAmbiguous = 16459,
  kFolderReadOnly = 16461,  // the file's folder cannot be written: read-only, or no permission
  kAccessDenied = 16463,
  kInvalidRequest = 16464,
  kReadFailed = 18476,
  kWriteFailed = 18477,
  kFileTooLarge = 18478,  // beyond the largest file the file system or the process allows
};

}  // namespace splix

#endif  // SPLIX_FILES_STATUS_H_
