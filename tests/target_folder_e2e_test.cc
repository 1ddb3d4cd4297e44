// A folder for the new files, end to end: the pieces, the log file and the
// check file of a cut go into the folder given, and a restore writes the
// file into the folder given, reading the set where it lies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

class TargetFolderTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    MakeDir("src");
    MakeDir("out");
    MakeDir("rest");
    original_ = Put("src/big.zip", std::string(70000, 'x'));
  }
  void MakeDir(const std::string& name) const { ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0); }

  std::string original_;
};

// The folder word after the size, in its place, with or without a
// separator at its end, in another letter case: the set goes there, listed
// with the path as given, and xxhsum checks it there.
TEST_F(TargetFolderTest, ACutWritesTheSetIntoTheFolder) {
  const struct {
    std::vector<std::string> args;
    std::string listed;  // the folder as the log file lists it
    int64_t size;
  } cases[] = {
      {{"/C", "src/big.zip", "32", "out", "/N"}, "OUT/", 32768},
      {{"/C", "src/big.zip", "out/", "/N"}, "OUT/", 32768},
      {{"/C", "src/big.zip", "20", "OUT\\", "/N"}, "OUT\\", 20480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[2]);
    SetUp();
    RunResult r = Splix(c.args);
    EXPECT_EQ(r.exit_code, 0) << Visible(r.console);
    EXPECT_NE(r.console.find(Line("Created log file: " + c.listed + "BIG.000")), std::string::npos)
        << Visible(r.console);
    // Named as on the disk, to be typed again: with the host's separator,
    // and on Windows, whose names match in any letter case, in any case.
    const auto shown = [&r](std::string line) {
      std::string console = r.console;
      if (RunsTheWindowsBuild()) {
        std::replace(line.begin(), line.end(), '/', '\\');
        for (std::string* text : {&line, &console}) {
          for (char& ch : *text)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
      }
      return console.find(Line(line)) != std::string::npos;
    };
    EXPECT_TRUE(shown("Created check file: out/big.sum")) << Visible(r.console);
    EXPECT_TRUE(shown("Keeping the original file: src/big.zip")) << Visible(r.console);
    EXPECT_EQ(ListDir(Path("src")), std::vector<std::string>{"big.zip"});
    const std::vector<std::string> listed = Listed("out/big.000");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), c.listed + "BIG.001");
    EXPECT_EQ(CheckPieces("out/big.", original_), static_cast<int>(listed.size()));
    EXPECT_EQ(ListDir(Path("out")).size(), listed.size() + 2);
    const std::string check = "cd '" + Path("out") + "' && xxhsum -c big.sum >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
}

// A folder named with \ or / at its end that does not exist is refused
// before anything is written.
TEST_F(TargetFolderTest, AMissingFolderIsRefusedAtTheStart) {
  RunResult r = Splix({"/C", "src/big.zip", "new/", "/N"});
  EXPECT_EQ(r.console, kBanner + Line("Maximum size of the pieces:       32768 bytes") +
                           Line("*** SPLIX: The folder to write into does not exist:") +
                           Report("NEW/", {"Check the folder name, or create the folder first."}) +
                           kEnd);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"out", "rest", "src"}));
  EXPECT_EQ(ListDir(Path("src")), std::vector<std::string>{"big.zip"});
}

// The restore reads the set where it lies and writes the file into the
// folder given; the clean-up deletes the set from its own folder.
TEST_F(TargetFolderTest, ARestoreWritesTheFileIntoTheFolder) {
  ASSERT_EQ(Splix({"/C", "src/big.zip", "32", "out", "/Y"}).exit_code, 0);
  RunResult r = Splix({"/R", "out/big.zip", "rest", "/Y"});
  EXPECT_EQ(r.exit_code, 0) << Visible(r.console);
  EXPECT_NE(r.console.find(Line("Restoring file: REST/BIG.ZIP") +
                           Line("Reading the log file: OUT/BIG.000")),
            std::string::npos)
      << Visible(r.console);
  EXPECT_EQ(Contents(Path("rest/big.zip")), original_);
  EXPECT_TRUE(ListDir(Path("out")).empty());
  EXPECT_TRUE(ListDir(Path("src")).empty());
}

// A set moved elsewhere is found by its names beside the log file, and the
// file still goes into the folder given.
TEST_F(TargetFolderTest, AMovedSetRestoresIntoTheFolder) {
  ASSERT_EQ(Splix({"/C", "src/big.zip", "32", "out", "/N"}).exit_code, 0);
  ASSERT_EQ(rename(Path("out").c_str(), Path("moved").c_str()), 0);
  RunResult r = Splix({"/R", "moved/big.zip", "rest/", "/N"});
  EXPECT_EQ(r.exit_code, 0) << Visible(r.console);
  EXPECT_EQ(Contents(Path("rest/big.zip")), original_);
  EXPECT_EQ(ListDir(Path("moved")).size(), 5u);
}

}  // namespace
}  // namespace splix::test
