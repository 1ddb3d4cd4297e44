// The partial result's mark: a folder handle, a path and the file's device
// and inode in static storage and a flag, which the signal handler reads and
// clears without allocating.
#include "platform/posix/partial_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace splix {
namespace {

char g_partial_path[4096];
int g_partial_dir = AT_FDCWD;
dev_t g_partial_device = 0;
ino_t g_partial_inode = 0;
volatile sig_atomic_t g_partial_set = 0;

void SetPartial(int dir, const std::string& path, int fd) {
  g_partial_set = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  struct stat st;
  if (path.empty() || path.size() >= sizeof g_partial_path || fd < 0 || fstat(fd, &st) != 0) {
    return;
  }
  memcpy(g_partial_path, path.c_str(), path.size() + 1);
  g_partial_dir = dir;
  g_partial_device = st.st_dev;
  g_partial_inode = st.st_ino;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_partial_set = 1;
}

}  // namespace

void PartialResult::Mark(int dir, const std::string& path, int fd) {
  SetPartial(dir, path, fd);
}

void PartialResult::Clear() {
  SetPartial(AT_FDCWD, std::string(), -1);
}

int PartialResult::Create(bool partial, int dir, const std::string& path, int flags, mode_t mode) {
  // Other new files (the pieces of a cut) need not hold interrupts back.
  sigset_t all, before;
  if (partial) {
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
  }
  const int fd = openat(dir, path.c_str(), flags, mode);
  const int err = errno;
  if (partial) {
    if (fd >= 0) Mark(dir, path, fd);
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  errno = err;
  return fd;
}

void RemoveMarkedPartialFromSignal() {
  if (g_partial_set == 0) return;
  // Only the file marked, never another one that has taken its name since.
  // Unlinked before the mark is cleared: a signal that comes in between
  // finds the mark still set, and the name gone or leading to another file.
  struct stat st;
  if (fstatat(g_partial_dir, g_partial_path, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      st.st_dev == g_partial_device && st.st_ino == g_partial_inode) {
    unlinkat(g_partial_dir, g_partial_path, 0);
  }
  g_partial_set = 0;
}

}  // namespace splix
