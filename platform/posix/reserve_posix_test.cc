/*
 * Writes files block by block through ReservedRoom::Ahead and judges the room by comparing the
 * blocks allocated with the file size. One test checks GiveBack for files on both sides of the
 * size threshold, the other checks what the signal function does to files still registered. Both
 * share the static slot registry, so entries must not outlive their test. Outside ext4 the tests
 * are skipped.
 */
#include "platform/posix/reserve_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#if defined(SPLIX_HAVE_STATFS_F_TYPE)
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <string>

#include "files/files.h"
#include "testing/files_test_util.h"

namespace splix {
namespace {

using files_test::TempDir;

bool OnExt4(const TempDir& dir) {
#if defined(SPLIX_HAVE_STATFS_F_TYPE)
  struct statfs fs;
  return statfs(dir.path().c_str(), &fs) == 0 && fs.f_type == 0xEF53;
#else
  (void)dir;
  return false;
#endif
}

// The bytes allocated to `fd` beyond its size.
int64_t Beyond(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  // st_blocks counts units of 512 bytes whatever the block size of the file system.
  return int64_t{st.st_blocks} * 512 - st.st_size;
}

class ReservedRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
#if !defined(SPLIX_HAVE_FALLOCATE_KEEP_SIZE) || !defined(SPLIX_HAVE_STATFS_F_TYPE)
    GTEST_SKIP() << "this build reserves no room (no fallocate or no file system types)";
#endif
    if (!OnExt4(dir_)) GTEST_SKIP() << "room is reserved only on ext4";
  }

  // A new file `name`, written `size` bytes far in blocks as the services
  // write it, with its room in `slot`.
  int Write(const std::string& name, int slot, int64_t size, ReservedRoom* room) {
    const int fd = open(dir_.Path(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_GE(fd, 0);
    *room = ReservedRoom(slot, fd);
    const std::string block(32000, 'x');
    for (int64_t at = 0; at < size; at += 32000) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(32000, size - at));
      room->Ahead(&fs_, dir_.path() + "/", at, n);
      EXPECT_EQ(pwrite(fd, block.data(), static_cast<size_t>(n), at), n);
    }
    return fd;
  }

  TempDir dir_;
  FolderFileSystem fs_;
};

// At 4 MiB + 1 the last block starts at 4192000 and ends one byte past the threshold, so 4 MiB are
// reserved from there, up to 8386304. At exactly 4 MiB nothing is.
TEST_F(ReservedRoomTest, OnlyLargeFilesHaveRoomAheadUntilItIsGivenBack) {
  constexpr int64_t kMiB = 1 << 20;
  const struct {
    int64_t size;
    bool kept;
    bool room_ahead;  // before GiveBack
    bool room_after;  // after it
  } cases[] = {
      {1024000, true, false, false},       {4 * kMiB, true, false, false},
      {4 * kMiB + 1, true, true, false},   {9 * kMiB + 123, true, true, false},
      {9 * kMiB + 123, false, true, true},  // a file about to be removed is left as it is
  };
  int slot = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ReservedRoom room;
    const int fd = Write("F" + std::to_string(slot), slot, c.size, &room);
    ++slot;
    // The 1 MiB margin keeps the rounding up to whole blocks from counting as room.
    EXPECT_EQ(Beyond(fd) > kMiB, c.room_ahead);
    room.GiveBack(c.size, c.kept);
    EXPECT_EQ(Beyond(fd) > kMiB, c.room_after);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, c.size);
    close(fd);
  }
}

TEST_F(ReservedRoomTest, ASignalGivesBackTheRoomOfTheFilesStillRegistered) {
  const int64_t size = 5 << 20;
  ReservedRoom forgotten, registered, given_back;
  const int x = Write("X", 4, size, &forgotten);
  // Must come before A and B are written, or it would drop their entries too.
  ForgetReservedRoom();
  const int a = Write("A", 1, size, &registered);
  const int b = Write("B", 2, size, &given_back);
  given_back.GiveBack(size, false);  // leaves the registry, keeps its room
  GiveBackReservedRoomFromSignal();
  EXPECT_GT(Beyond(x), 1 << 20);
  EXPECT_LT(Beyond(a), 1 << 20);
  EXPECT_GT(Beyond(b), 1 << 20);
  for (const int fd : {x, a, b}) {
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, size);  // the bytes stay as they are
    close(fd);
  }
  // The signal function leaves A's slot set, and its descriptor number may be reused once closed.
  ForgetReservedRoom();
}

}  // namespace
}  // namespace splix
