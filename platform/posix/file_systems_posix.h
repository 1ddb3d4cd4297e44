// The file systems whose copies were measured (docs/PERFORMANCE.md, "Which
// way a copy takes on each file system"), in one table: the way each moves
// a copy's bytes and whether it gains by room reserved ahead of the writes.
// Any other file system takes the safest ways, through the buffer.
#ifndef SPLIX_PLATFORM_POSIX_FILE_SYSTEMS_POSIX_H_
#define SPLIX_PLATFORM_POSIX_FILE_SYSTEMS_POSIX_H_

#include <cstdint>
#include <string>

#include "platform/posix/copy_ahead_posix.h"

namespace splix {

enum class FileSystemKind : int8_t { kExt4, kTmpfs, kXfs, kBtrfs, kOther };

// What one kind of file system does. A copy lies on its blocks when its
// source and target lie at the same place within a block (of kShareBlock
// bytes), just behind when its source lies 1 to 31 bytes behind its target
// within one, and off its blocks otherwise.
struct FileSystemWays {
  FileSystemKind kind;
  const char* name;
  HostCopy::Way on_block;
  HostCopy::Way just_behind;
  HostCopy::Way off_block;
  // The same for a copy whose bytes are added to a check value, which must
  // pass through the program.
  HostCopy::Way checked_on_block;
  HostCopy::Way checked_off_block;
  bool reserve;  // room is reserved ahead of large writes (ReservedRoom)
};

// The kind of the file system whose statfs type is `type`.
FileSystemKind KindOfType(int64_t type);

// The row of `kind`.
const FileSystemWays& WaysOf(FileSystemKind kind);

// The way a copy from `source_position` onto `position` takes on a file
// system that `ways` tells of; `checked` when its bytes are added to a
// check value, `unshared` when the host refused to share blocks there
// (kShared then goes through the buffer).
HostCopy::Way WayFor(const FileSystemWays& ways, int64_t source_position, int64_t position,
                     bool checked, bool unshared);

// The file system of the folder that files are written in: probed once for
// the files of one folder in a row, which are on one file system.
class FolderFileSystem {
 public:
  // The ways of the file system of folder `dir`, which holds the file open
  // as `fd`.
  const FileSystemWays& For(int fd, const std::string& dir);
  // The host refused to share blocks in folder `dir`: later copies there
  // take another way.
  void Unshared(const std::string& dir);
  bool unshared(const std::string& dir) const { return known_ && dir_ == dir && unshared_; }

 private:
  bool known_ = false;
  bool unshared_ = false;
  FileSystemKind kind_ = FileSystemKind::kOther;
  std::string dir_;
};

}  // namespace splix

#endif  // SPLIX_PLATFORM_POSIX_FILE_SYSTEMS_POSIX_H_
