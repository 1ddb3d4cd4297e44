// The copy ways on each file system this machine can mount: tmpfs on
// /dev/shm, the disk the temporary folder is on, and xfs (with reflink) and
// btrfs on small loop images, made only when the tests run as root with
// mkfs there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#if defined(SPLIX_HAVE_FICLONERANGE)
#include <linux/fiemap.h>
#include <linux/fs.h>
#endif

#include "files/check_value.h"
#include "files/status.h"
#include "platform/posix/copy_ahead_posix.h"
#include "platform/posix/file_systems_posix.h"
#include "testing/files_test_util.h"
#include "testing/loop_image.h"

namespace splix {
namespace {

using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;
using Way = HostCopy::Way;
using files_test::LoopImage;
using files_test::Ran;

// Bytes of the file at `path` in extents the host marks as shared with
// another file; -1 when it cannot tell (the extent map is Linux's, as
// FICLONERANGE is).
int64_t SharedBytes(const std::string& path) {
#if defined(SPLIX_HAVE_FICLONERANGE)
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  constexpr int kExtents = 256;
  std::vector<char> room(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
  fiemap* map = reinterpret_cast<fiemap*>(room.data());
  map->fm_start = 0;
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kExtents;
  const int result = ioctl(fd, FS_IOC_FIEMAP, map);
  close(fd);
  if (result != 0) return -1;
  int64_t shared = 0;
  for (uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
    if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) {
      shared += static_cast<int64_t>(map->fm_extents[i].fe_length);
    }
  }
  return shared;
#else
  (void)path;
  return -1;
#endif
}

// A file system to try, with a folder to write in; none, for `why`.
struct Place {
  const char* name;
  std::string dir;
  std::string why;
};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 % 253);
  return bytes;
}

// Every way gives the same bytes and the same check value on every file
// system, whichever the table would choose there: on the blocks (the cut's
// middle, a restored piece), just behind and off them, and at the source's
// end.
TEST(LoopFileSystemsTest, EveryWayMovesTheSameBytesOnEachFileSystem) {
  TempDir disk;
  ASSERT_TRUE(disk.ok());
  std::optional<TempDir> shm;
  if (access("/dev/shm", W_OK) == 0) {
    setenv("TMPDIR", "/dev/shm", 1);
    shm.emplace();
    unsetenv("TMPDIR");
  }
  const std::string content = Pattern(700000);
  const struct {
    const char* name;
    int64_t from;
    int64_t to;
    int32_t n;
    int64_t wanted;
  } cases[] = {
      {"on the blocks, the cut's middle", 32000, 32000, 32000, 600000},
      {"on the blocks, a restored piece", 0, 1024000, 32000, 650000},
      {"one byte behind", 31999, 32000, 32000, 300000},
      {"off the blocks", 32098, 32000, 32000, 300000},
      {"the source ends first", 690000, 4096, 20000, 20000},
  };
  LoopImage xfs("xfs");
  LoopImage btrfs("btrfs");
  const Place places[] = {
      {"disk", disk.path(), ""},
      {"tmpfs", shm ? shm->path() : "", "no /dev/shm"},
      {"xfs", xfs.ok() ? xfs.path() : "", xfs.why()},
      {"btrfs", btrfs.ok() ? btrfs.path() : "", btrfs.why()},
  };
  int tried = 0;
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    if (place.dir.empty()) {
      std::printf("[ SKIPPED  ] %s: %s\n", place.name, place.why.c_str());
      continue;
    }
    ++tried;
    const std::string in_path = place.dir + "/in";
    WriteFile(in_path, content);
    std::string buffer(static_cast<size_t>(kCopyBuffer), '\0');
    for (const auto& c : cases) {
      for (const Way way : {Way::kHost, Way::kBuffer, Way::kHeadInBuffer, Way::kShared}) {
        for (const bool checked : {false, true}) {
          SCOPED_TRACE(std::string(c.name) + ", way " + std::to_string(static_cast<int>(way)) +
                       (checked ? ", checked" : ""));
          const std::string out_path = place.dir + "/out";
          unlink(out_path.c_str());
          const std::string head(static_cast<size_t>(c.to), 'h');
          WriteFile(out_path, head);
          const int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
          const int out = open(out_path.c_str(), O_RDWR | O_CLOEXEC);
          ASSERT_GE(in, 0);
          ASSERT_GE(out, 0);
          HostCopy::Refusals refused;
          CheckValue value;
          int64_t moved = -1;
          const int32_t status = HostCopy::Copy(in, c.from, out, c.to, c.n, c.wanted, &refused, way,
                                                buffer.data(), checked ? &value : nullptr, &moved);
          close(in);
          close(out);
          if (refused.copy) continue;  // no copy_file_range here
          const int64_t there =
              std::min<int64_t>(c.wanted, static_cast<int64_t>(content.size()) - c.from);
          EXPECT_EQ(status, there >= c.n ? kOk : kEndOfData);
          EXPECT_EQ(moved, there);
          const std::string expected =
              content.substr(static_cast<size_t>(c.from), static_cast<size_t>(there));
          EXPECT_TRUE(ReadFile(out_path) == head + expected);
          if (checked) {
            CheckValue of;
            of.Add(expected.data(), expected.size());
            EXPECT_EQ(value.Hex(), of.Hex());
          }
        }
      }
    }
  }
  EXPECT_GE(tried, 1);
}

// A cut whose pieces lie on the original's blocks shares them where the file
// system allows (xfs with reflink, btrfs), and a restore of those pieces
// shares theirs; the check values are those of the pieces' bytes.
TEST(LoopFileSystemsTest, ACutOnTheBlocksSharesThemWithTheOriginal) {
#if !defined(SPLIX_HAVE_FICLONERANGE)
  GTEST_SKIP() << "this build shares no blocks (no FICLONERANGE)";
#endif
  int tried = 0;
  for (const char* kind : {"xfs", "btrfs"}) {
    SCOPED_TRACE(kind);
    LoopImage image(kind);
    if (!image.ok()) {
      std::printf("[ SKIPPED  ] %s: %s\n", kind, image.why().c_str());
      continue;
    }
    ++tried;
    const std::string dir = image.path();
    std::string original = Pattern(3 * 1024000 + 5000);
    for (char& c : original) {
      if (c == '\r') c = 'r';
    }
    WriteFile(dir + "/BIG.BIN", original);
    ASSERT_TRUE(Ran("cd " + dir + " && " SPLIX_BINARY " /C BIG.BIN 1000 /N"));
    std::string joined;
    for (const char* piece : {"BIG.001", "BIG.002", "BIG.003", "BIG.004"}) {
      SCOPED_TRACE(piece);
      const std::optional<std::string> bytes = ReadFile(dir + "/" + piece);
      ASSERT_TRUE(bytes.has_value());
      joined += *bytes;
      CheckValue value;
      value.Add(bytes->data(), bytes->size());
      const std::string line = value.Hex() + "  " + piece + "\n";
      EXPECT_NE(ReadFile(dir + "/BIG.SUM").value_or("").find(line), std::string::npos);
      // All but the head and the end of a piece, which the cut writes itself.
      if (bytes->size() == 1024000) {
        EXPECT_GE(SharedBytes(dir + "/" + piece), 900000);
      }
    }
    EXPECT_TRUE(joined == original);
    ASSERT_EQ(rename((dir + "/BIG.BIN").c_str(), (dir + "/ORIG.BIN").c_str()), 0);
    ASSERT_TRUE(Ran("cd " + dir + " && " SPLIX_BINARY " /R BIG.BIN /N"));
    EXPECT_TRUE(ReadFile(dir + "/BIG.BIN") == original);
    EXPECT_GE(SharedBytes(dir + "/BIG.BIN"), 3 * 1024000);
  }
  if (tried == 0) GTEST_SKIP() << "no loop image of xfs or btrfs could be made here";
}

}  // namespace
}  // namespace splix
