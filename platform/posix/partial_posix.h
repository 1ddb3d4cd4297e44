// The run's partial result: the file that an interrupt removes, and only
// while its name still leads to it; beside it the files a cut made (its
// pieces, its check file), removed the same way. Each one's folder handle,
// path there and which file it is (device and inode) are kept in static
// storage so that RemoveMarkedPartialFromSignal neither allocates nor locks.
#ifndef SPLIX_PLATFORM_POSIX_PARTIAL_POSIX_H_
#define SPLIX_PLATFORM_POSIX_PARTIAL_POSIX_H_

#include <sys/types.h>

#include <string>

namespace splix {

class PartialResult {
 public:
  // Marks the file open as `fd`, at `path` in the folder open as `dir`
  // (AT_FDCWD: the current folder), as the partial result. The handle stays
  // open while the mark is set. A path too long to keep, or a file that
  // cannot be told, leaves nothing for an interrupt to remove.
  void Mark(int dir, const std::string& path, int fd);
  // Leaves nothing marked.
  void Clear();
  // Creates `path` in the folder open as `dir` as openat(2) does with `flags`
  // and `mode`: the file descriptor, or -1 with errno set. When `partial`,
  // the file is marked from the moment it exists: all signals are held back
  // from before its creation until it is marked.
  int Create(bool partial, int dir, const std::string& path, int flags, mode_t mode);

  // Adds the file open as `fd`, at `path` in the folder open as `dir`, to
  // the files made (at most kMostMade); a path too long to keep (past
  // NAME_MAX), or a file that cannot be told, is not added. The handle stays
  // open while the file is listed.
  void MarkMade(int dir, const std::string& path, int fd);
  // Lists no file made.
  void ForgetMade();
};

// Removes the file marked, if any, and each file made, when its path still
// leads to it (another file that has taken the name stays): what
// Files::RemovePartialFromSignal does on this host. Safe in a signal handler.
void RemoveMarkedPartialFromSignal();

}  // namespace splix

#endif  // SPLIX_PLATFORM_POSIX_PARTIAL_POSIX_H_
