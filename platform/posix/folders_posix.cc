/*
 * Keeps open folder descriptors in a list searched by exact path string and lends them out
 * unowned; once a use's quota is full, the caller owns the new descriptor instead.
 */
#include "platform/posix/folders_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace splix {
namespace {

// A handle that only locates the folder, where the host has one: it needs no
// right to read the folder.
#if defined(SPLIX_HAVE_O_PATH)
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (owned_ && fd_ >= 0) close(fd_);
    // The source is left at -1 and unowned, so its destructor closes nothing.
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

FolderHandle::~FolderHandle() {
  if (owned_ && fd_ >= 0) close(fd_);
}

Folders::~Folders() {
  // Handles lent by Get carry these same descriptors, so they must not be used after this.
  for (const Held& held : held_) close(held.fd);
}

FolderHandle Folders::Get(const std::string& dir, Use use) {
  const bool own = use == Use::kOwn;
  for (Held& held : held_) {
    if (held.dir != dir) continue;
    // Promotion also frees a place on the way, since that count is held_.size() - own_.
    if (own && !held.own && own_ < kOwnHeld) {
      held.own = true;
      ++own_;
    }
    return FolderHandle(held.fd, false);
  }
  int fd;
  do {
    fd = openat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), kFolderFlags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FolderHandle();
  // With 20 held, 4 of them own, 20 - 4 = 16 fills the on-the-way quota.
  if (own ? own_ == kOwnHeld : held_.size() - own_ == kOnTheWayHeld) return FolderHandle(fd, true);
  held_.push_back({dir, fd, own});
  if (own) ++own_;
  return FolderHandle(fd, false);
}

const RemoveCalls& HostRemoveCalls() {
  static const RemoveCalls calls = {::fstatat, ::unlinkat};
  return calls;
}

bool RemoveIfHeld(int dir, const char* leaf, int fd, const RemoveCalls& calls) {
  struct stat held, named;
  if (fstat(fd, &held) != 0 || calls.fstatat(dir, leaf, &named, 0) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return false;
  return calls.unlinkat(dir, leaf, 0) == 0;
}

}  // namespace splix
