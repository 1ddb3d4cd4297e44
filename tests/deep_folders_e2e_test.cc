// A run on a file many folders deep: the folders it works in stay the ones
// it first used, however many folders it looks through on the way to them,
// and whatever their paths lead to later.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

class DeepFoldersTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // The folders the POSIX host holds open; a symbolic link pointed
    // elsewhere during the run.
    if (RunsTheWindowsBuild()) GTEST_SKIP() << "POSIX folder handles and symbolic links";
  }

  // Makes d1/d2/.../dN and returns "d1/d2/.../dN/".
  std::string Folders(int depth) {
    std::string path;
    for (int i = 1; i <= depth; ++i) {
      path += "d" + std::to_string(i) + "/";
      EXPECT_EQ(mkdir(Path(path).c_str(), 0777), 0) << path;
    }
    return path;
  }

  // Makes `link` lead to `folder`, in one step, as a program racing the run
  // would.
  void Point(const std::string& link, const std::string& folder) {
    const std::string next = Path(link + ".next");
    ASSERT_EQ(symlink(folder.c_str(), next.c_str()), 0);
    ASSERT_EQ(rename(next.c_str(), Path(link).c_str()), 0);
  }
};

// L, the folder of the file, lies deeper than the folders the host holds
// for a run, and is pointed at another folder at the question: the cut and
// the restore go on, save and delete in the folder they worked in.
TEST_F(DeepFoldersTest, ADeletionStaysInTheFolderTheRunWorkedInHoweverDeep) {
  const std::vector<std::string> untouched = {"big.000", "big.001", "big.zip"};
  for (const int depth : {16, 17, 40}) {
    for (const bool cut : {true, false}) {
      SCOPED_TRACE(std::string(cut ? "cut, " : "restore, ") + std::to_string(depth) + " deep");
      dir_ = MakeTempDir();
      const std::string link = Folders(depth) + "L";
      const std::string real = Path("real"), victim = Path("victim");
      ASSERT_EQ(mkdir(real.c_str(), 0777), 0);
      ASSERT_EQ(mkdir(victim.c_str(), 0777), 0);
      const std::string theirs = Put("victim/big.zip", NoCr(2500, 7));
      Put("victim/big.000", "big.001\r\n");
      Put("victim/big.001", "never cut");
      const std::string original = NoCr(2500);
      if (cut) {
        Put("real/big.zip", original);
      } else {
        for (size_t at = 0, n = 1; at < original.size(); at += 1024, ++n) {
          Put("real/big.00" + std::to_string(n), original.substr(at, 1024));
        }
        Put("real/big.000", "big.001\r\nbig.002\r\nbig.003\r\n");
      }
      Point(link, real);

      std::vector<std::string> args = {cut ? "/C" : "/R", link + "/big.zip"};
      if (cut) args.push_back("1");
      RunResult r = ChangedAtTheQuestion(args, [&] { Point(link, victim); });
      EXPECT_EQ(r.exit_code, 0) << Visible(r.console);
      if (cut) {
        EXPECT_EQ(ListDir(real), (std::vector<std::string>{"big.000", "big.001", "big.002",
                                                           "big.003", "big.sum"}));
      } else {
        EXPECT_EQ(ListDir(real), (std::vector<std::string>{"big.zip"}));
        EXPECT_TRUE(SameBytes(Contents(real + "/big.zip"), original));
      }
      EXPECT_EQ(ListDir(victim), untouched);
      EXPECT_TRUE(SameBytes(Contents(victim + "/big.zip"), theirs));
      EXPECT_EQ(Contents(victim + "/big.001"), "never cut");
    }
  }
}

}  // namespace
}  // namespace splix::test
