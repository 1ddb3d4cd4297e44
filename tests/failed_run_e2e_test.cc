// A run that cannot end well: a failed cut removes what it made, a batch
// restore names every missing piece before it joins anything, and pieces
// too large for FAT32 media are said to be so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

class FailedRunTest : public E2eTest {};

// A write that fails in the third piece: the two pieces before it and the
// one it failed in go with the temporary log file; a run again numbers its
// pieces from 001.
TEST_F(FailedRunTest, AFailedCutRemovesThePiecesItMade) {
  const std::string original = Put("BIG.ZIP", NoCr(2500));
  RunResult r = Splix({"/C", "BIG.ZIP", "1", "/N"}, {}, "write:BIG.003=18477");
  EXPECT_TRUE(StoppedWith(r, Line("*** SPLIX: Unable to add to the file fragment:") +
                                 Report("BIG.003", {"Unable to write to the above file. Check "
                                                    "disk space and drive."}) +
                                 Line("Removed 3 file fragments that this cut made.") + kEnd));
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"BIG.ZIP"});
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  RunResult again = Splix({"/C", "BIG.ZIP", "1", "/N"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.console.find("Proposed file name already exists"), std::string::npos);
  EXPECT_EQ(Listed("BIG.000"), (std::vector<std::string>{"BIG.001", "BIG.002", "BIG.003"}));
}

// With the answer on the command line, every piece not found is named at
// once, before anything is joined.
TEST_F(FailedRunTest, ABatchRestoreNamesEveryMissingPieceAtOnce) {
  Put("BIG.000", "BIG.001\r\nBIG.002\r\nBIG.003\r\nBIG.004\r\n");
  Put("BIG.001", "one");
  Put("BIG.003", "three");
  RunResult r = Splix({"/R", "BIG.ZIP", "/Y"});
  EXPECT_TRUE(StoppedWith(
      r, Line("*** SPLIX: Listed file fragments do not exist:") + Line(kIndent + "BIG.002") +
             Line(kIndent + "BIG.004") +
             Line(kIndent + "Nothing was restored. Find the missing fragments (the log file") +
             Line(kIndent + "lists them), put them beside it and restore again.") + kEnd));
  EXPECT_EQ(r.console.find("BIG.001     "), std::string::npos) << Visible(r.console);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.003"}));
}

// Above 4294967295 bytes the cut says that FAT32 media do not hold such
// pieces, and which size does; at 4095M it says nothing more.
TEST_F(FailedRunTest, PiecesTooLargeForFat32AreSaidToBeSo) {
  const struct {
    const char* word;
    bool note;
  } cases[] = {{"4G", true}, {"4194304", true}, {"4095M", false}, {"4194303", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    RunResult r = Splix({"/C", "NONE.ZIP", c.word, "/N"});
    const std::string note =
        Line("Pieces this large do not fit on FAT32 media (most sticks and cards);") +
        Line("4095M gives pieces that do.");
    EXPECT_EQ(r.console.find(note) != std::string::npos, c.note) << Visible(r.console);
  }
}

}  // namespace
}  // namespace splix::test
