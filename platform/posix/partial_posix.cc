// The partial result's mark: a folder handle, a path and the file's device
// and inode in static storage and a flag, which the signal handler reads and
// clears without allocating; the files made, a table of the same marks and
// a count.
#include "platform/posix/partial_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "host/host.h"

namespace splix {
namespace {

char g_partial_path[4096];
int g_partial_dir = AT_FDCWD;
dev_t g_partial_device = 0;
ino_t g_partial_inode = 0;
volatile sig_atomic_t g_partial_set = 0;

// The files made: an entry is written in full before the count takes it in.
struct Made {
  int dir;
  dev_t device;
  ino_t inode;
  char path[256];  // a name in its folder: NAME_MAX and its end
};
Made g_made[kMostMade];
volatile sig_atomic_t g_made_count = 0;

// Unlinks `path` in `dir` while it leads to the file `device` and `inode`.
void RemoveIfStill(int dir, const char* path, dev_t device, ino_t inode) {
  struct stat st;
  if (fstatat(dir, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device &&
      st.st_ino == inode) {
    unlinkat(dir, path, 0);
  }
}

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

void PartialResult::MarkMade(int dir, const std::string& path, int fd) {
  const int n = g_made_count;
  struct stat st;
  if (n >= kMostMade || path.empty() || path.size() >= sizeof g_made[0].path || fd < 0 ||
      fstat(fd, &st) != 0) {
    return;
  }
  Made& made = g_made[n];
  memcpy(made.path, path.c_str(), path.size() + 1);
  made.dir = dir;
  made.device = st.st_dev;
  made.inode = st.st_ino;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_made_count = n + 1;
}

void PartialResult::ForgetMade() {
  g_made_count = 0;
}

void RemoveMarkedPartialFromSignal() {
  // Only the files marked, never another one that has taken a name since.
  // Unlinked before the mark is cleared: a signal that comes in between
  // finds the mark still set, and the name gone or leading to another file.
  if (g_partial_set != 0) {
    RemoveIfStill(g_partial_dir, g_partial_path, g_partial_device, g_partial_inode);
    g_partial_set = 0;
  }
  const int n = g_made_count;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  for (int i = 0; i < n; ++i) {
    RemoveIfStill(g_made[i].dir, g_made[i].path, g_made[i].device, g_made[i].inode);
  }
  g_made_count = 0;
}

}  // namespace splix
