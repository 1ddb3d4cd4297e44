// The last copy: a deletion that ends a run removes the original after a cut,
// or the pieces after a restore, only when the other copy of their bytes is
// there as the run wrote it, and only in the folder the run worked in,
// whatever changes around it while it asks, saves and deletes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

class LastCopyTest : public E2eTest {
 protected:
  // Another file moved over `name`, as a copy or an editor saving does.
  void MoveOver(const std::string& name, const std::string& bytes) {
    Put("new.tmp", bytes);
    ASSERT_EQ(rename(Path("new.tmp").c_str(), Path(name).c_str()), 0);
  }

  // New bytes of the same length written into `name`, and its modification
  // time set back to what it was: only the change time tells.
  void RewrittenInSecret(const std::string& name) {
    struct stat before;
    ASSERT_EQ(stat(Path(name).c_str(), &before), 0);
    std::string bytes = Contents(Path(name));
    ASSERT_FALSE(bytes.empty());
    bytes[0] = static_cast<char>(bytes[0] ^ 1);
    const int fd = open(Path(name).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), 1, 0), 1);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
    struct stat after;
    ASSERT_EQ(stat(Path(name).c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  }

  // Makes `link` lead to `folder`, in one step, as a program racing the run
  // would.
  void Point(const std::string& link, const std::string& folder) {
    const std::string next = Path(link + ".next");
    ASSERT_EQ(symlink(folder.c_str(), next.c_str()), 0);
    ASSERT_EQ(rename(next.c_str(), Path(link).c_str()), 0);
  }

  void AppendTo(const std::string& name, const std::string& bytes) {
    FILE* f = fopen(Path(name).c_str(), "ab");
    ASSERT_NE(f, nullptr);
    fputs(bytes.c_str(), f);
    fclose(f);
  }
};

// A refusal of the deletion: what, which file, and what to do.
std::string Kept(std::string_view what, std::string_view name, std::string_view again) {
  return Line("*** SPLIX: " + std::string(what)) + Line(kIndent + std::string(name)) +
         Line(kIndent + "Nothing was deleted.") + Line(kIndent + std::string(again)) +
         kEndAfterQuestion;
}

const std::string kCutAgain = "Delete the pieces and the log file, and cut again.";
const std::string kRestoreAgain = "Delete it and restore the file again.";

// At the cut's question the set is spoilt in one way or another: the
// original stays, with its bytes, and the message names the first file that
// is not as it was written.
TEST_F(LastCopyTest, TheCutKeepsTheOriginalUnlessThePiecesAndTheLogAreAsWritten) {
  const struct {
    const char* label;
    std::function<void()> change;
    std::string why;
    std::string name;
  } cases[] = {
      {"a piece removed", [this] { unlink(Path("BIG.002").c_str()); },
       "A file fragment is no longer there:", "BIG.002"},
      {"a piece cut short", [this] { ASSERT_EQ(truncate(Path("BIG.003").c_str(), 10), 0); },
       "A file fragment changed after it was written:", "BIG.003"},
      {"a piece replaced", [this] { MoveOver("BIG.001", NoCr(1024, 9)); },
       "Another file has taken the name of a file fragment:", "BIG.001"},
      {"a piece rewritten, its time set back", [this] { RewrittenInSecret("BIG.002"); },
       "A file fragment changed after it was written:", "BIG.002"},
      {"the log emptied", [this] { ASSERT_EQ(truncate(Path("BIG.000").c_str(), 0), 0); },
       "The log file changed after it was written:", "BIG.000"},
      {"the log replaced", [this] { MoveOver("BIG.000", "BIG.001\r\n"); },
       "Another file has taken the name of the log file:", "BIG.000"},
      {"the check file emptied", [this] { ASSERT_EQ(truncate(Path("BIG.SUM").c_str(), 0), 0); },
       "The check file changed after it was written:", "BIG.SUM"},
      {"the check file removed", [this] { unlink(Path("BIG.SUM").c_str()); },
       "The check file is no longer there:", "BIG.SUM"},
      {"the original rewritten, its time set back", [this] { RewrittenInSecret("BIG.ZIP"); },
       "The original file changed after it was cut:", "BIG.ZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    const std::string original = Put("BIG.ZIP", NoCr(2500));
    RunResult r = ChangedAtTheQuestion({"/C", "BIG.ZIP", "1"}, c.change);
    EXPECT_EQ(r.exit_code, 4);
    const std::string tail = c.name == "BIG.ZIP"
                                 ? Line("*** SPLIX: " + c.why) + Line(kIndent + c.name) +
                                       Line(kIndent + "Nothing was deleted.") + kEndAfterQuestion
                                 : Kept(c.why, c.name, kCutAgain);
    EXPECT_TRUE(EndsWith(r.console, tail)) << Visible(r.console);
    ASSERT_TRUE(Exists(Path("BIG.ZIP")));
    if (c.name != "BIG.ZIP") {
      EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
    }
  }
}

// At the restore's question the restored file is spoilt: every piece and the
// log file stay.
TEST_F(LastCopyTest, TheRestoreKeepsThePiecesUnlessTheRestoredFileIsAsWritten) {
  const struct {
    const char* label;
    std::function<void()> change;
    std::string why;
  } cases[] = {
      {"cut short", [this] { ASSERT_EQ(truncate(Path("A.BIN").c_str(), 100), 0); },
       "The restored file changed after it was written:"},
      {"grown", [this] { AppendTo("A.BIN", "more"); },
       "The restored file changed after it was written:"},
      {"replaced", [this] { MoveOver("A.BIN", "other"); },
       "Another file has taken the name of the restored file:"},
      {"rewritten, its time set back", [this] { RewrittenInSecret("A.BIN"); },
       "The restored file changed after it was written:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    const std::string a1 = Put("A.001", NoCr(40000, 2));
    Put("A.002", "three");
    const std::string log = Put("A.000", "A.001\r\nA.002\r\n");
    RunResult r = ChangedAtTheQuestion({"/R", "A.BIN"}, c.change);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(EndsWith(r.console, kDeleteQuestion + Kept(c.why, "A.BIN", kRestoreAgain)))
        << Visible(r.console);
    EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002", "A.BIN"}));
    EXPECT_TRUE(SameBytes(Contents(Path("A.001")), a1));
    EXPECT_EQ(Contents(Path("A.002")), "three");
    EXPECT_EQ(Contents(Path("A.000")), log);
  }
}

// A folder on the way is pointed elsewhere once the run has used it: the
// run goes on in the folder it used, and deletes there, never in the other.
TEST_F(LastCopyTest, ADeletionStaysInTheFolderTheRunWorkedIn) {
  // The folder held open by the POSIX host; a symbolic link pointed elsewhere.
  if (RunsTheWindowsBuild()) GTEST_SKIP() << "POSIX folder handles and symbolic links";
  ASSERT_EQ(mkdir(Path("real").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(Path("victim").c_str(), 0777), 0);
  const std::string theirs = Put("victim/big.zip", NoCr(2500, 7));
  Put("victim/big.000", "big.001\r\n");
  Put("victim/big.001", "never cut");
  const std::string original = Put("real/big.zip", NoCr(2500));
  Point("L", "real");

  RunResult cut = ChangedAtTheQuestion({"/C", "L/big.zip", "1"}, [&] { Point("L", "victim"); });
  EXPECT_EQ(cut.exit_code, 0) << Visible(cut.console);
  EXPECT_EQ(ListDir(Path("real")),
            (std::vector<std::string>{"big.000", "big.001", "big.002", "big.003", "big.sum"}));
  const std::vector<std::string> untouched = {"big.000", "big.001", "big.zip"};
  EXPECT_EQ(ListDir(Path("victim")), untouched);
  EXPECT_TRUE(SameBytes(Contents(Path("victim/big.zip")), theirs));

  Point("L", "real");
  RunResult restore = ChangedAtTheQuestion({"/R", "L/big.zip"}, [&] { Point("L", "victim"); });
  EXPECT_EQ(restore.exit_code, 0) << Visible(restore.console);
  EXPECT_EQ(ListDir(Path("real")), (std::vector<std::string>{"big.zip"}));
  EXPECT_TRUE(SameBytes(Contents(Path("real/big.zip")), original));
  EXPECT_EQ(ListDir(Path("victim")), untouched);
  EXPECT_EQ(Contents(Path("victim/big.001")), "never cut");
}

}  // namespace
}  // namespace splix::test
