#include "platform/posix/file_systems_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/files_test_util.h"

namespace splix {
namespace {

using Kind = FileSystemKind;
using Way = HostCopy::Way;

TEST(FileSystemsTest, TheKindIsTheStatfsType) {
  const struct {
    int64_t type;
    Kind kind;
  } cases[] = {
      {0xEF53, Kind::kExt4},      {0x01021994, Kind::kTmpfs}, {0x58465342, Kind::kXfs},
      {0x9123683E, Kind::kBtrfs}, {0x6969, Kind::kOther},     {0, Kind::kOther},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfType(c.type), c.kind) << std::hex << c.type;
}

// Which way each copy takes on each file system: on its blocks (the source a
// whole number of pages behind or ahead), just behind (1 to 31 bytes within
// a page) or off them, with a check value or without, and where the host
// refused to share blocks.
TEST(FileSystemsTest, EachFileSystemHasItsWayForEachCopy) {
  constexpr int64_t kOn = 1056000;        // 32000 onto 32000 + 1024000
  constexpr int64_t kBehind = 1023999;    // onto 1024000: 1 byte behind
  constexpr int64_t kAhead = 1024001;     // onto 1024000: 1 byte ahead
  constexpr int64_t kFar = 1024000 - 98;  // after a line end
  const struct {
    Kind kind;
    int64_t source;
    int64_t target;
    bool checked;
    bool unshared;
    Way way;
  } cases[] = {
      {Kind::kExt4, kOn, 32000, false, false, Way::kBuffer},
      {Kind::kExt4, kBehind, 1024000, false, false, Way::kBuffer},
      {Kind::kExt4, kAhead, 1024000, false, false, Way::kBuffer},
      {Kind::kExt4, kOn, 32000, true, false, Way::kBuffer},
      {Kind::kExt4, kFar, 1024000, true, false, Way::kBuffer},

      {Kind::kTmpfs, kOn, 32000, false, false, Way::kHeadInBuffer},
      {Kind::kTmpfs, 0, 0, false, false, Way::kHeadInBuffer},
      {Kind::kTmpfs, kBehind, 1024000, false, false, Way::kBuffer},
      {Kind::kTmpfs, 4096 - 31, 4096, false, false, Way::kBuffer},
      {Kind::kTmpfs, 4096 - 32, 4096, false, false, Way::kHost},
      {Kind::kTmpfs, kAhead, 1024000, false, false, Way::kHost},
      {Kind::kTmpfs, kFar, 1024000, false, false, Way::kHost},
      {Kind::kTmpfs, kOn, 32000, true, false, Way::kBuffer},
      {Kind::kTmpfs, kAhead, 1024000, true, false, Way::kBuffer},

      {Kind::kXfs, kOn, 32000, false, false, Way::kShared},
      {Kind::kXfs, kOn, 32000, true, false, Way::kShared},
      {Kind::kXfs, 0, 1024000, true, false, Way::kShared},  // a restored piece
      {Kind::kXfs, kOn, 32000, true, true, Way::kBuffer},
      {Kind::kXfs, kOn, 32000, false, true, Way::kBuffer},
      {Kind::kXfs, kBehind, 1024000, false, false, Way::kBuffer},
      {Kind::kXfs, kAhead, 1024000, false, false, Way::kBuffer},
      {Kind::kXfs, kFar, 1024000, true, false, Way::kBuffer},

      {Kind::kBtrfs, kOn, 32000, false, false, Way::kShared},
      {Kind::kBtrfs, kOn, 32000, true, false, Way::kShared},
      {Kind::kBtrfs, kOn, 32000, true, true, Way::kBuffer},
      {Kind::kBtrfs, kBehind, 1024000, false, false, Way::kBuffer},
      {Kind::kBtrfs, kAhead, 1024000, false, false, Way::kBuffer},
      {Kind::kBtrfs, kFar, 1024000, true, false, Way::kBuffer},

      {Kind::kOther, kOn, 32000, false, false, Way::kBuffer},
      {Kind::kOther, kAhead, 1024000, false, false, Way::kBuffer},
      {Kind::kOther, kOn, 32000, true, false, Way::kBuffer},
  };
  for (const auto& c : cases) {
    const FileSystemWays& ways = WaysOf(c.kind);
    EXPECT_EQ(ways.kind, c.kind);
    EXPECT_EQ(WayFor(ways, c.source, c.target, c.checked, c.unshared), c.way)
        << ways.name << " " << c.source << " onto " << c.target << (c.checked ? " checked" : "")
        << (c.unshared ? " unshared" : "");
  }
}

TEST(FileSystemsTest, RoomIsReservedOnlyOnExt4) {
  for (const Kind kind : {Kind::kExt4, Kind::kTmpfs, Kind::kXfs, Kind::kBtrfs, Kind::kOther}) {
    EXPECT_EQ(WaysOf(kind).reserve, kind == Kind::kExt4) << WaysOf(kind).name;
  }
}

// A folder's file system is probed once for the files in a row there; a
// refusal to share holds for that folder until another one is asked of.
TEST(FileSystemsTest, AFolderIsProbedOnceAndKeepsARefusal) {
  files_test::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const int fd = open(dir.Path("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FolderFileSystem fs;
  const FileSystemWays& first = fs.For(fd, "a/");
  EXPECT_FALSE(fs.unshared("a/"));
  fs.Unshared("a/");
  EXPECT_TRUE(fs.unshared("a/"));
  EXPECT_EQ(&fs.For(fd, "a/"), &first);
  EXPECT_TRUE(fs.unshared("a/"));
  fs.For(fd, "b/");
  EXPECT_FALSE(fs.unshared("a/"));
  EXPECT_FALSE(fs.unshared("b/"));
  close(fd);
#if defined(SPLIX_HAVE_STATFS_F_TYPE)
  if (access("/dev/shm", W_OK) == 0) {
    const int shm = open("/dev/shm", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(shm, 0);
    EXPECT_EQ(fs.For(shm, "/dev/shm/").kind, Kind::kTmpfs);
    close(shm);
  }
#endif
}

}  // namespace
}  // namespace splix
