#include "platform/posix/file_systems_posix.h"

#if defined(SPLIX_HAVE_STATFS_F_TYPE)
#include <sys/vfs.h>
#endif

namespace splix {
namespace {

using Way = HostCopy::Way;

// The statfs types (linux/magic.h); ext2 and ext3 share ext4's.
constexpr int64_t kExt4Type = 0xEF53;
constexpr int64_t kTmpfsType = 0x01021994;
constexpr int64_t kXfsType = 0x58465342;
constexpr int64_t kBtrfsType = 0x9123683E;

// The host copies page by page; a source 1 to 31 bytes behind its target
// within a page ((source - target) mod 4096 from here on) aliases on the
// same cache lines, and the buffer is faster there.
constexpr int64_t kPage = 4096;
constexpr int64_t kSlowBehind = kPage - 31;

// Measured on Linux 7.3 (docs/PERFORMANCE.md). xfs and btrfs share the
// blocks of a copy on its blocks, and fall back to a slow loop of their own
// for one off them; ext4 makes small folios of a host copy off its blocks
// and is faster through the buffer throughout; tmpfs copies pages fastest
// itself.
constexpr FileSystemWays kWays[] = {
    // kind, name, on, just behind, off, checked on, checked off, reserve
    {FileSystemKind::kExt4, "ext4", Way::kBuffer, Way::kBuffer, Way::kBuffer, Way::kBuffer,
     Way::kBuffer, true},
    {FileSystemKind::kTmpfs, "tmpfs", Way::kHeadInBuffer, Way::kBuffer, Way::kHost, Way::kBuffer,
     Way::kBuffer, false},
    {FileSystemKind::kXfs, "xfs", Way::kShared, Way::kBuffer, Way::kBuffer, Way::kShared,
     Way::kBuffer, false},
    {FileSystemKind::kBtrfs, "btrfs", Way::kShared, Way::kBuffer, Way::kBuffer, Way::kShared,
     Way::kBuffer, false},
    {FileSystemKind::kOther, "other", Way::kBuffer, Way::kBuffer, Way::kBuffer, Way::kBuffer,
     Way::kBuffer, false},
};

}  // namespace

FileSystemKind KindOfType(int64_t type) {
  switch (type) {
    case kExt4Type:
      return FileSystemKind::kExt4;
    case kTmpfsType:
      return FileSystemKind::kTmpfs;
    case kXfsType:
      return FileSystemKind::kXfs;
    case kBtrfsType:
      return FileSystemKind::kBtrfs;
    default:
      return FileSystemKind::kOther;
  }
}

const FileSystemWays& WaysOf(FileSystemKind kind) {
  for (const FileSystemWays& ways : kWays) {
    if (ways.kind == kind) return ways;
  }
  return kWays[sizeof kWays / sizeof kWays[0] - 1];
}

Way WayFor(const FileSystemWays& ways, int64_t source_position, int64_t position, bool checked,
           bool unshared) {
  const int64_t behind = ((source_position - position) % kPage + kPage) % kPage;
  Way way = ways.off_block;
  if (behind == 0) {
    way = checked ? ways.checked_on_block : ways.on_block;
  } else if (checked) {
    way = ways.checked_off_block;
  } else if (behind >= kSlowBehind) {
    way = ways.just_behind;
  }
  return way == Way::kShared && unshared ? Way::kBuffer : way;
}

const FileSystemWays& FolderFileSystem::For([[maybe_unused]] int fd, const std::string& dir) {
  if (!known_ || dir_ != dir) {
    kind_ = FileSystemKind::kOther;
#if defined(SPLIX_HAVE_STATFS_F_TYPE)
    struct statfs fs;
    if (fstatfs(fd, &fs) == 0) {
      kind_ = KindOfType(static_cast<int64_t>(static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFF));
    }
#endif
    known_ = true;
    unshared_ = false;
    dir_ = dir;
  }
  return WaysOf(kind_);
}

void FolderFileSystem::Unshared(const std::string& dir) {
  if (known_ && dir_ == dir) unshared_ = true;
}

}  // namespace splix
