// A file larger than 2 GiB is cut and restored like any other: its size is
// shown in full, and every byte comes back where it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

constexpr int64_t kSize = (int64_t{1} << 31) + 5000;  // 2147488648 bytes
constexpr int64_t kMarks[] = {0, 1023999999, 1024000000, (int64_t{1} << 31) - 1, kSize - 1};

// A scratch directory in memory when there is room enough, for speed.
std::string BigDir() {
  struct statvfs fs;
  if (statvfs("/dev/shm", &fs) == 0 && fs.f_bavail * fs.f_frsize > uint64_t{6} << 30) {
    char dir[] = "/dev/shm/splix-large-XXXXXX";
    if (mkdtemp(dir) != nullptr) return dir;
  }
  return "";
}

char Mark(int64_t at) {
  return static_cast<char>('A' + at % 23);
}

TEST(LargeFileTest, CutAndRestoreAFileOver2GiB) {
#if !defined(SPLIX_HAVE_STATFS_F_TYPE)
  // Without the file system's type the largest file is what pathconf tells,
  // and glibc tells 32 bits for a file system it does not know.
  const long bits = pathconf("/dev/shm", _PC_FILESIZEBITS);
  if (bits > 0 && bits < 64) {
    GTEST_SKIP() << "this build takes /dev/shm to hold files of " << bits << " bits at most";
  }
#endif
  const std::string dir = BigDir();
  if (dir.empty()) GTEST_SKIP() << "no 6 GiB free in /dev/shm";
  const std::string path = dir + "/F.BIN";
  {
    // Sparse: zeros, with a few marks at the edges of the pieces.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    for (int64_t at : kMarks) {
      const char mark = Mark(at);
      ASSERT_EQ(pwrite(fd, &mark, 1, at), 1);
    }
    close(fd);
  }

  RunOptions cut;
  cut.args = {"/C", "F.BIN", "1000000"};
  cut.cwd = dir;
  cut.steps = {{"? [Y/N] ", "Y"}};
  cut.timeout_ms = 120000;
  RunResult r = RunSplix(cut);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.console.find(Line("Cutting file: F.BIN  Size in bytes:  2147488648")),
            std::string::npos);
  EXPECT_NE(r.console.find(Status("F.001****** bytes")), std::string::npos);
  EXPECT_EQ(Contents(dir + "/F.000"), "F.001\r\nF.002\r\nF.003\r\n");
  EXPECT_FALSE(Exists(path));

  RunOptions restore = cut;
  restore.args = {"/R", "F.BIN"};
  restore.steps = {{"? [Y/N] ", "Y"}};
  r = RunSplix(restore);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.console.find(Status("F.0011024000000 bytes")), std::string::npos);
  EXPECT_NE(r.console.find(Status("Created: F.BIN2147488648 bytes")), std::string::npos);
  EXPECT_EQ(ListDir(dir), std::vector<std::string>{"F.BIN"});

  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_END), kSize);
  for (int64_t at : kMarks) {
    char got = 0;
    EXPECT_EQ(pread(fd, &got, 1, at), 1);
    EXPECT_EQ(got, Mark(at)) << "at " << at;
  }
  char zero = 1;
  EXPECT_EQ(pread(fd, &zero, 1, int64_t{1} << 30), 1);
  EXPECT_EQ(zero, 0);
  close(fd);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace splix::test
