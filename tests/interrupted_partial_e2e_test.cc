// An interrupt removes the run's partial result, the file being restored
// (joined as A.$$$ until it is complete), only while its name still leads to
// the file the run made: a file that someone else has put under that name
// meanwhile stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

class InterruptedPartialTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // Ctrl-C reaches a Windows program as a console event, not as SIGINT.
    if (RunsTheWindowsBuild()) GTEST_SKIP() << "SIGINT is POSIX's";
  }

  // A.001 (40000 bytes), A.002 (0 bytes) and A.000 listing them and A.003,
  // which is missing: a restore of A.BIN asks whether to leave it away.
  void MakePiecesWithOneMissing() {
    Put("A.001", NoCr(40000, 2));
    Put("A.002", "");
    Put("A.000", "A.001\r\nA.002\r\nA.003\r\n");
  }

  void Move(const std::string& from, const std::string& to) {
    ASSERT_EQ(rename(Path(from).c_str(), Path(to).c_str()), 0) << from;
  }
};

// At the question the file being joined is moved away, or moved away and
// another file put under its name, and then Ctrl-C is typed: only the file
// the run made goes, and only under the name it made it with.
TEST_F(InterruptedPartialTest, CtrlCAtTheMissingPieceQuestionSparesAFilePutUnderTheName) {
  const struct {
    const char* label;
    std::function<void()> change;
    std::vector<std::string> left;
  } cases[] = {
      {"left as it was", [] {}, {"A.000", "A.001", "A.002"}},
      {"moved away, another file under its name",
       [this] {
         Move("A.$$$", "A.$$$.partial");
         Put("A.$$$", "precious\n");
       },
       {"A.$$$", "A.$$$.partial", "A.000", "A.001", "A.002"}},
      {"moved away",
       [this] { Move("A.$$$", "A.$$$.partial"); },
       {"A.$$$.partial", "A.000", "A.001", "A.002"}},
      {"moved away and back",
       [this] {
         Move("A.$$$", "A.$$$.partial");
         Move("A.$$$.partial", "A.$$$");
       },
       {"A.000", "A.001", "A.002"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    MakePiecesWithOneMissing();
    RunOptions options = Here({"/R", "A.BIN"});
    options.timeout_ms = 10000;
    Session run(options);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitFor("Leave the fragment away? [Y/N] "));
    c.change();
    run.Type("\x03");
    RunResult r = run.Finish();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.term_signal, SIGINT);
    EXPECT_TRUE(r.termios_restored);
    EXPECT_EQ(ListDir(dir_), c.left);
    EXPECT_FALSE(Exists(Path("A.BIN")));
    if (Exists(Path("A.$$$"))) {
      EXPECT_EQ(Contents(Path("A.$$$")), "precious\n");
    }
  }
}

}  // namespace
}  // namespace splix::test
