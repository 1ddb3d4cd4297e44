// A set that travels: the log file lists each piece with the path typed at
// the cut, and a set moved as a whole (to a stick, another folder, or
// restored from inside its own folder) is still found, beside the log file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

class MovedSetTest : public E2eTest {
 protected:
  // Runs the program in `folder` (relative to the scratch directory).
  RunResult In(const std::string& folder, std::vector<std::string> args,
               std::vector<Step> steps = {}) {
    RunOptions options = Here(std::move(args), std::move(steps));
    options.cwd = Path(folder);
    return Checked(options);
  }

  void Move(const std::string& from, const std::string& to) {
    ASSERT_EQ(rename(Path(from).c_str(), Path(to).c_str()), 0) << from;
  }
};

// Cut as sub/x.iso, the log lists SUB/X.001 ...; restored from inside sub,
// the pieces are found beside the log file, joined, checked and, on Y,
// deleted with the log file and the check file.
TEST_F(MovedSetTest, ASetCutWithAPathRestoresFromInsideItsFolder) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
  const std::string original = Put("sub/x.iso", NoCr(2500));
  ASSERT_EQ(In("", {"/C", "sub/x.iso", "1", "/N"}).exit_code, 0);
  ASSERT_EQ(Contents(Path("sub/x.000")), "SUB/X.001\r\nSUB/X.002\r\nSUB/X.003\r\n");
  Move("sub/x.iso", "x.orig");

  RunResult r = In("sub", {"/R", "x.iso", "/Y"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string asked = "\r\nDelete the file fragments? [Y/N] Y\r\n";
  EXPECT_TRUE(ShowedAnswered(r,
                             Countdown("X.001", 1024) + Countdown("X.002", 1024) +
                                 Countdown("X.003", 452) + Created("X.ISO", 2500) + asked +
                                 Status("Deleting: X.001") + Status("Deleting: X.002") +
                                 Status("Deleting: X.003") + Clean() + kEndAfterQuestion,
                             {asked}, true));
  EXPECT_EQ(ListDir(Path("sub")), (std::vector<std::string>{"x.iso"}));
  EXPECT_TRUE(SameBytes(Contents(Path("sub/x.iso")), original));
  // The log file is read as the cut wrote it, and never changed.
}

// Cut with an absolute path, the set moved to another folder: restored
// there, and from its parent with the path; the log file stays as it was.
TEST_F(MovedSetTest, ASetCutWithAnAbsolutePathRestoresWhereverItWasMoved) {
  ASSERT_EQ(mkdir(Path("abs").c_str(), 0777), 0);
  const std::string original = Put("abs/x.iso", NoCr(2500, 3));
  ASSERT_EQ(In("", {"/C", Path("abs/x.iso"), "1", "/N"}).exit_code, 0);
  const std::string log = Contents(Path("abs/x.000"));
  ASSERT_NE(log.find("/ABS/X.001\r\n"), std::string::npos) << log;
  Move("abs/x.iso", "x.orig");
  Move("abs", "stick");
  for (const auto& [folder, name] :
       {std::pair<std::string, std::string>{"stick", "x.iso"}, {"", "stick/x.iso"}}) {
    SCOPED_TRACE(name);
    RunResult r = In(folder, {"/R", name, "/N"});
    EXPECT_EQ(r.exit_code, 0) << Visible(r.console);
    EXPECT_TRUE(SameBytes(Contents(Path("stick/x.iso")), original));
    EXPECT_EQ(Contents(Path("stick/x.000")), log);
    ASSERT_EQ(remove(Path("stick/x.iso").c_str()), 0);
  }
}

// A piece in neither place is asked about as before; one where its line says
// is taken from there, even when a file of its name lies beside the log file.
TEST_F(MovedSetTest, ThePlaceTheLogFileNamesComesFirstAndAPieceInNeitherIsAskedAbout) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(Path("other").c_str(), 0777), 0);
  const std::string a1 = Put("other/A.001", "first ");
  Put("sub/A.001", "not this");
  Put("sub/A.000", "OTHER/A.001\r\nOTHER/A.002\r\n");
  RunResult r = In("", {"/R", "sub/A.BIN"}, {{"? [Y/N] ", "Y"}, {"? [Y/N] ", "N"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(
      r.console.find("A listed file fragment does not exist:" + Line(kIndent + "OTHER/A.002")),
      std::string::npos)
      << Visible(r.console);
  EXPECT_EQ(Contents(Path("sub/A.BIN")), a1);
}

}  // namespace
}  // namespace splix::test
