// Another program writes into a file while the program still has it open:
// the bytes then on the disk are no longer those the check values were
// taken of, and the file's times say nothing (they were taken after that
// write). Whatever is to stay is read back before the other copy goes, so
// the deletion is refused and the file is named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "testing/loop_image.h"
#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

class ReadBackTest : public WithStrace<E2eTest> {
 protected:
  void SetUp() override {
    // strace, shared mappings and loop mounts are POSIX's.
    if (RunsTheWindowsBuild()) GTEST_SKIP() << "strace and loop mounts are POSIX's";
    WithStrace<E2eTest>::SetUp();
  }

  // A run of the program with `args` under strace, which traces `calls` on
  // `file` of the scratch folder into `trace` and holds the one that
  // `inject` says.
  RunOptions Held(const std::vector<std::string>& args, const std::string& file,
                  const std::string& calls, const std::string& inject, const std::string& trace) {
    char real[PATH_MAX];
    EXPECT_NE(realpath(dir_.c_str(), real), nullptr);
    std::vector<std::string> strace_args = {"-f",        "-qq",
                                            "-o",        trace,
                                            "-P",        std::string(real) + "/" + file,
                                            "-e",        "trace=" + calls,
                                            "-e",        "inject=" + inject,
                                            SPLIX_BINARY};
    strace_args.insert(strace_args.end(), args.begin(), args.end());
    RunOptions options = Here(strace_args);
    options.program = strace_;
    options.timeout_ms = 20000;
    return options;
  }

  // Checks that the restore `r` found its result not as written: it said so,
  // and the pieces of `set` stay beside the restored file.
  void ExpectTheSetKept(const RunResult& r, const std::vector<std::string>& set) {
    EXPECT_TRUE(StoppedWith(
        r, Line("*** SPLIX: The restored file does not read back as it was written:") +
               Report("A.BIN", {"Nothing was deleted.", "Delete it and restore the file again."}) +
               kEndAfterQuestion));
    std::vector<std::string> left = set;
    left.push_back("A.BIN");
    EXPECT_EQ(ListDir(dir_), Sorted(left));
  }

  // Runs `args`, held for a while right after its first write into `file`
  // (which is still open then), writes "XXXX" over its first bytes as
  // another program would, and lets the run end.
  RunResult WrittenIntoWhileOpen(const std::vector<std::string>& args, const std::string& file) {
    const std::string trace = MakeTempDir() + "/trace";
    Session run(
        Held(args, file, "pwrite64,write", "pwrite64,write:delay_exit=300000:when=1", trace));
    EXPECT_TRUE(run.started());
    EXPECT_TRUE(run.WaitUntil([&] {
      std::ifstream in(trace);
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      return text.find("(DELAYED)") != std::string::npos;
    })) << "the write was never held";
    const int fd = open(Path(file).c_str(), O_WRONLY);
    EXPECT_GE(fd, 0) << file;
    EXPECT_EQ(pwrite(fd, "XXXX", 4, 0), 4);
    close(fd);
    return run.Finish();
  }
};

TEST_F(ReadBackTest, APieceWrittenIntoBeforeItIsClosedKeepsTheOriginal) {
  const std::string original = Put("BIG.ZIP", NoCr(2500, 21));
  const RunResult r = WrittenIntoWhileOpen({"/C", "BIG.ZIP", "1", "/Y"}, "BIG.001");
  EXPECT_TRUE(
      StoppedWith(r, Line("*** SPLIX: A file fragment does not read back as it was written:") +
                         Report("BIG.001", {"Nothing was deleted.",
                                            "Delete the pieces and the log file, and cut again."}) +
                         kEndAfterQuestion));
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.002", "BIG.003",
                                                     "BIG.SUM", "BIG.ZIP"}));
}

TEST_F(ReadBackTest, ARestoredFileWrittenIntoBeforeItIsClosedKeepsThePieces) {
  for (const bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "with a check file" : "without a check file");
    dir_ = MakeTempDir();
    const std::string original = Put("A.BIN", NoCr(100000, 22));
    ASSERT_EQ(Splix({"/C", "A.BIN", "40", "/N"}).exit_code, 0);
    ASSERT_EQ(unlink(Path("A.BIN").c_str()), 0);
    if (!checked) {
      ASSERT_EQ(unlink(Path("A.SUM").c_str()), 0);
    }
    const std::vector<std::string> set = ListDir(dir_);
    const RunResult r = WrittenIntoWhileOpen({"/R", "A.BIN", "/Y"}, "A.$$$");
    ExpectTheSetKept(r, set);
    EXPECT_TRUE(SameBytes(Joined("A.000"), original));
  }
}

// Whether the first child of `tracer` is in a FICLONERANGE ioctl now.
bool SharingBlocks(pid_t tracer) {
  std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) +
                         "/children");
  pid_t child = 0;
  if (!(children >> child)) return false;
  // The call's number, then its arguments in hex.
  std::ifstream syscall("/proc/" + std::to_string(child) + "/syscall");
  long number = -1;
  std::string fd, request;
  if (!(syscall >> number >> fd >> request)) return false;
  constexpr long kIoctl = 16;
  return number == kIoctl && std::stoul(request, nullptr, 16) == FICLONERANGE;
}

// On xfs a restore shares the blocks of pieces that lie on them, after it
// has read them for their values. A page of A.002 dirtied through a shared
// mapping before, and changed again while the restore is held at the
// sharing of that piece, changes no time of the piece: the changed bytes
// are shared into the restored file unseen. The read-back finds them.
TEST_F(ReadBackTest, AChangeThroughASharedMappingIsFoundOnXfs) {
#if !defined(SPLIX_HAVE_FICLONERANGE)
  GTEST_SKIP() << "this build shares no blocks (no FICLONERANGE)";
#endif
  files_test::LoopImage xfs("xfs");
  if (!xfs.ok()) GTEST_SKIP() << xfs.why();
  dir_ = xfs.path() + "/d";
  ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
  const std::string original = Put("A.BIN", NoCr(3 * 1024 * 1024 - 16384, 23));
  ASSERT_EQ(Splix({"/C", "A.BIN", "1024", "/N"}).exit_code, 0);
  ASSERT_EQ(unlink(Path("A.BIN").c_str()), 0);
  const std::vector<std::string> set = ListDir(dir_);

  const int fd = open(Path("A.002").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  void* mapped = mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  volatile char* page = static_cast<volatile char*>(mapped);
  page[5000] = page[5000];  // the page dirty, the piece's times moved now

  Session run(Held({"/R", "A.BIN", "/Y"}, "A.$$$", "ioctl", "ioctl:delay_enter=3000000:when=2",
                   "/dev/null"));
  ASSERT_TRUE(run.started());
  // Held before the sharing of A.002, whose bytes were read for its value:
  // in the call for a good while, which the sharing of A.001 never is.
  std::chrono::steady_clock::time_point since{};
  ASSERT_TRUE(run.WaitUntil([&] {
    if (!SharingBlocks(run.pid())) {
      since = {};
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (since == std::chrono::steady_clock::time_point{}) since = now;
    return now - since > std::chrono::milliseconds(500);
  })) << "the sharing was never held";
  page[5000] = static_cast<char>(page[5000] ^ 1);
  const RunResult r = run.Finish();
  munmap(mapped, 1 << 20);
  close(fd);
  // A sync of the whole system by another program between the two writes
  // cleans the page, and the second write then moves the piece's times: the
  // restore sees the change itself and refuses the piece. The set stays.
  if (r.console.find("*** SPLIX: A file fragment is damaged:\r\n" + kIndent + "A.002\r\n") !=
      std::string::npos) {
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(ListDir(dir_), set);
    return;
  }
  ExpectTheSetKept(r, set);
}

}  // namespace
}  // namespace splix::test
