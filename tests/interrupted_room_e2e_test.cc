// The room a cut's pieces take on the disk when the cut ends in the middle
// of a piece: no more than their bytes need, on ext4, where room can be
// allocated beyond the end of a file and stays allocated after the process
// is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/e2e_fixture.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

constexpr unsigned long kExt4 = 0xEF53;  // also ext2 and ext3
constexpr int64_t kMiB = 1 << 20;

int64_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class InterruptedRoomTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // SIGINT and SIGTERM, and the room ext4 reserves ahead, are POSIX's.
    if (RunsTheWindowsBuild()) GTEST_SKIP() << "POSIX signals on ext4";
  }
};

TEST_F(InterruptedRoomTest, AnInterruptedCutLeavesNoPieceToHoldRoom) {
  struct statfs fs;
  ASSERT_EQ(statfs(dir_.c_str(), &fs), 0);
  if (static_cast<unsigned long>(fs.f_type) != kExt4) GTEST_SKIP() << dir_ << " is not on ext4";
  // Pieces of 64 MiB; the first ends while it is written, once it is large
  // enough for the file services to reserve room ahead of its writes in
  // steps (past 8 MiB, room up to 16 MiB): by a signal, or as its 300th
  // write fails.
  Put("BIG.ZIP", NoCr(72 * kMiB, 3));
  const struct {
    const char* what;
    int sig;
    const char* faults;
  } cases[] = {
      {"SIGINT", SIGINT, ""},
      {"SIGTERM", SIGTERM, ""},
      {"SIGHUP", SIGHUP, ""},
      {"a failed write", 0, "write:BIG.001#300=18477"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options = Here({"/C", "BIG.ZIP", "65536"}, {}, c.faults);
    Session run(options);
    ASSERT_TRUE(run.started());
    if (c.sig != 0) {
      ASSERT_TRUE(run.WaitUntil([&] { return SizeOf(Path("BIG.001")) > 9 * kMiB; }));
      run.Signal(c.sig);
    }
    const RunResult r = run.Finish();
    EXPECT_FALSE(r.timed_out);
    if (c.sig != 0) {
      EXPECT_EQ(r.term_signal, c.sig);
    } else {
      EXPECT_EQ(r.exit_code, 4);
    }
    // No piece is left, and so no room reserved ahead of its writes.
    for (const char* name : {"BIG.001", "BIG.002", "BIG.$$$", "BIG.000", "BIG.SUM"}) {
      EXPECT_FALSE(Exists(Path(name))) << name;
    }
    EXPECT_EQ(SizeOf(Path("BIG.ZIP")), 72 * kMiB);
    for (const char* name : {"BIG.001", "BIG.002", "BIG.$$$", "BIG.000", "BIG.SUM"}) {
      unlink(Path(name).c_str());
    }
  }
}

}  // namespace
}  // namespace splix::test
