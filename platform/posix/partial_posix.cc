// The partial result's mark: a folder handle and a path in static storage and a flag, which the
// signal handler reads and clears without allocating.
#include "platform/posix/partial_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace splix {
namespace {

char g_partial_path[4096];
int g_partial_dir = AT_FDCWD;
volatile sig_atomic_t g_partial_set = 0;

void SetPartialPath(int dir, const std::string& path) {
  g_partial_set = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.empty() || path.size() >= sizeof g_partial_path) return;
  memcpy(g_partial_path, path.c_str(), path.size() + 1);
  g_partial_dir = dir;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_partial_set = 1;
}

}  // namespace

void PartialResult::Mark(int dir, const std::string& path) {
  SetPartialPath(dir, path);
}

void PartialResult::Clear() {
  SetPartialPath(AT_FDCWD, std::string());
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
    if (fd >= 0) Mark(dir, path);
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  errno = err;
  return fd;
}

void RemoveMarkedPartialFromSignal() {
  if (g_partial_set == 0) return;
  // Unlinked before the mark is cleared: a signal that comes in between
  // finds the mark still set, and unlinking twice does no harm.
  unlinkat(g_partial_dir, g_partial_path, 0);
  g_partial_set = 0;
}

}  // namespace splix
