// Renaming a file without ever replacing another, on file systems that offer
// a rename that refuses an existing target, on those that offer only hard
// links, and on those that offer neither (vfat, some FUSE and network file
// systems).
#ifndef SPLIX_PLATFORM_POSIX_RENAME_POSIX_H_
#define SPLIX_PLATFORM_POSIX_RENAME_POSIX_H_

#include <sys/stat.h>

#include <string>

namespace splix {

// The host calls a rename makes, each as its POSIX namesake: -1 with errno
// set on failure. `renameat2` is given RENAME_NOREPLACE.
struct RenameCalls {
  int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  int (*unlinkat)(int dir, const char* path, int flags);
  int (*fstatat)(int dir, const char* path, struct stat* st, int flags);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
};

// The host's own calls.
const RenameCalls& HostRenameCalls();

// Gives the file `from` in the folder open as `from_dir` the name `to` in
// the folder open as `to_dir` (AT_FDCWD: the current folder), never replacing an existing `to`; on
// failure both names stay as they were. In order of preference: a rename
// that refuses an existing target; a new link, which fails where one exists,
// and the removal of the old one; and where the file system has neither, a
// plain rename once `to` is seen not to exist.
bool RenameNoReplace(int from_dir, const std::string& from, int to_dir, const std::string& to,
                     const RenameCalls& calls = HostRenameCalls());

}  // namespace splix

#endif  // SPLIX_PLATFORM_POSIX_RENAME_POSIX_H_
