// ext4 allocates the blocks of a file only when it writes them out, and
// reserves room for them at every write until then; a large file written a
// block at a time costs more that way than one whose room was allocated
// ahead in large steps (a tenth of a restore of 1 GiB). So room is reserved
// in steps once a file is large, which is too much by less than its size so
// far. For files of about 1 MiB, the pieces of a usual cut, reserving gains
// nothing measurable. The room is reserved without changing the file's size;
// when a step does not fit, reserving stops, and the write that finds the
// disk full reports it.
#include "platform/posix/reserve_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace splix {
namespace {

// Room is reserved past kReserveAfter bytes, in steps of the file's size so
// far, from kReserveMin up to kReserveMax bytes.
constexpr int64_t kReserveAfter = 4 << 20;
constexpr int64_t kReserveMin = 4 << 20;
constexpr int64_t kReserveMax = 64 << 20;

// The files that may have room reserved beyond their end, by slot, as their
// file descriptor plus one (0: none). Set before room is first reserved,
// cleared before the file is closed.
std::atomic<int> g_reserved_fd[kReserveSlots];
static_assert(std::atomic<int>::is_always_lock_free);

// Frees the blocks beyond the end of a file by a truncation to its own size;
// should that fail, they stay allocated, which costs only room.
void FreeBeyondEnd(int fd, off_t end) {
  if (ftruncate(fd, end) != 0) return;
}

}  // namespace

void ReservedRoom::Ahead([[maybe_unused]] FolderFileSystem* fs,
                         [[maybe_unused]] const std::string& dir, int64_t position, int32_t n) {
  const int64_t end = position + n;
  if (state_ == State::kNo || end <= reserved_) return;
  if (end <= kReserveAfter) return;
  [[maybe_unused]] const int64_t length =
      std::max<int64_t>(std::clamp(position, kReserveMin, kReserveMax), n);
#if defined(SPLIX_HAVE_FALLOCATE_KEEP_SIZE)
  if (state_ == State::kUnknown) {
    state_ = fs->For(fd_, dir).reserve ? State::kYes : State::kNo;
    if (state_ == State::kNo) return;
    g_reserved_fd[slot_] = fd_ + 1;
  }
  const int result = fallocate(fd_, FALLOC_FL_KEEP_SIZE, position, length);
  // A step that failed may still have been taken in part.
  reserved_ = position + length;
  if (result == 0) return;
#endif
  state_ = State::kNo;
}

void ReservedRoom::GiveBack(int64_t end, bool kept) {
  if (slot_ < 0) return;
  if (kept && reserved_ > end) FreeBeyondEnd(fd_, static_cast<off_t>(end));
  g_reserved_fd[slot_] = 0;
}

void ForgetReservedRoom() {
  for (std::atomic<int>& reserved : g_reserved_fd) reserved = 0;
}

void GiveBackReservedRoomFromSignal() {
  for (const std::atomic<int>& reserved : g_reserved_fd) {
    const int fd = reserved - 1;
    if (fd < 0) continue;
    // The room was reserved without changing the file's size, which is the
    // end of what was written.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) FreeBeyondEnd(fd, st.st_size);
  }
}

}  // namespace splix
