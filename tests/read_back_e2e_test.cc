// Another program writes into a file while the program still has it open:
// the bytes then on the disk are no longer those the check values were
// taken of, and the file's times say nothing (they were taken after that
// write). Whatever is to stay is read back before the other copy goes, so
// the deletion is refused and the file is named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

class ReadBackTest : public WithStrace<E2eTest> {
 protected:
  // Runs `args`, held for a while right after its first write into `file`
  // (which is still open then), writes "XXXX" over its first bytes as
  // another program would, and lets the run end.
  RunResult WrittenIntoWhileOpen(const std::vector<std::string>& args, const std::string& file) {
    char real[PATH_MAX];
    EXPECT_NE(realpath(dir_.c_str(), real), nullptr);
    const std::string trace = MakeTempDir() + "/trace";
    std::vector<std::string> strace_args = {
        "-f",        "-qq",
        "-o",        trace,
        "-P",        std::string(real) + "/" + file,
        "-e",        "trace=pwrite64,write",
        "-e",        "inject=pwrite64,write:delay_exit=300000:when=1",
        SPLIX_BINARY};
    strace_args.insert(strace_args.end(), args.begin(), args.end());
    RunOptions options = Here(strace_args);
    options.program = strace_;
    options.timeout_ms = 20000;
    Session run(options);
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
  const std::string original = Put("BIG.ZIP", NoLineEnds(2500, 21));
  const RunResult r = WrittenIntoWhileOpen({"/C", "BIG.ZIP", "1", "/Y"}, "BIG.001");
  EXPECT_TRUE(
      StoppedWith(r, Line("*** SPLIX: A file fragment does not read back as it was written:") +
                         Report("BIG.001", {"Nothing was deleted.",
                                            "Delete the pieces and the log file, and cut again."}) +
                         kEndAfterQuestion));
  EXPECT_TRUE(SameBytes(ReadFile(Path("BIG.ZIP")), original));
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.002", "BIG.003",
                                                     "BIG.SUM", "BIG.ZIP"}));
}

TEST_F(ReadBackTest, ARestoredFileWrittenIntoBeforeItIsClosedKeepsThePieces) {
  for (const bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "with a check file" : "without a check file");
    dir_ = MakeTempDir();
    const std::string original = Put("A.BIN", NoLineEnds(100000, 22));
    ASSERT_EQ(Splix({"/C", "A.BIN", "40", "/N"}).exit_code, 0);
    ASSERT_EQ(unlink(Path("A.BIN").c_str()), 0);
    if (!checked) {
      ASSERT_EQ(unlink(Path("A.SUM").c_str()), 0);
    }
    const std::vector<std::string> set = ListDir(dir_);
    const RunResult r = WrittenIntoWhileOpen({"/R", "A.BIN", "/Y"}, "A.$$$");
    EXPECT_TRUE(StoppedWith(
        r, Line("*** SPLIX: The restored file does not read back as it was written:") +
               Report("A.BIN", {"Nothing was deleted.", "Delete it and restore the file again."}) +
               kEndAfterQuestion));
    std::vector<std::string> left = set;
    left.push_back("A.BIN");
    EXPECT_EQ(ListDir(dir_), Sorted(left));
    EXPECT_TRUE(SameBytes(Joined("A.000"), original));
  }
}

}  // namespace
}  // namespace splix::test
