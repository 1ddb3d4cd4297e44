#include "platform/posix/rename_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace splix {
namespace {

int HostRenameAt2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
#if defined(SPLIX_HAVE_RENAMEAT2)
  return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
#else
  (void)from_dir, (void)from, (void)to_dir, (void)to, (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

// Whether a link failed because the file system makes no hard links, rather
// than because of the names.
bool NoLinksHere(int err) {
  switch (err) {
    case EPERM:  // vfat and others that have no links
    case EOPNOTSUPP:
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOSYS:
    case EXDEV:  // some network file systems
    case EMLINK:
      return true;
    default:
      return false;
  }
}

}  // namespace

const RenameCalls& HostRenameCalls() {
  static const RenameCalls calls = {HostRenameAt2, ::linkat, ::unlinkat, ::fstatat, ::renameat};
  return calls;
}

bool RenameNoReplace(int from_dir, const std::string& from, int to_dir, const std::string& to,
                     const RenameCalls& calls) {
  if (calls.renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;  // EEXIST among them
  // The file system cannot rename that way: a new link fails where one exists.
  if (calls.linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) == 0) {
    if (calls.unlinkat(from_dir, from.c_str(), 0) == 0) return true;
    calls.unlinkat(to_dir, to.c_str(), 0);
    return false;
  }
  if (!NoLinksHere(errno)) return false;  // EEXIST among them
  // Nor links: a plain rename, which would replace `to`, once `to` is seen
  // not to exist. Only a file made under that name between the look and the
  // rename, by someone else, could still be replaced.
  struct stat st;
  if (calls.fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
    return false;
  }
  return calls.renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0;
}

}  // namespace splix
