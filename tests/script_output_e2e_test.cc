// What a run writes where a file keeps it: the status of each piece a line
// of its own without a terminal, names to type again as on the disk, names
// shortened at a character, and the limit of every folder on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

class ScriptOutputTest : public E2eTest {};

TEST_F(ScriptOutputTest, WithoutATerminalEachPieceHasALineOfItsOwn) {
  const std::string cut_head = kBanner + Line("Maximum size of the pieces:       32768 bytes") +
                               Line("Created the log file: BIG.$$$") +
                               Line("Cutting file: BIG.ZIP  Size in bytes:       70000") +
                               Line("") + Line("");
  const std::string middle = "The next file fragment will end in the middle of a line:";
  const std::string cut_tail =
      Line("Temporary log file created: BIG.$$$") + Line("No errors occurred.") +
      Line("Renaming the temporary log file to the final one.") + Line("REN BIG.$$$ BIG.000") +
      Line("") + Line("Created log file: BIG.000") +
      Line("The log file is needed to combine the pieces again. Do not delete it.") +
      Line("Created check file: BIG.SUM") + "\r\n\nDelete BIG.ZIP? [Y/N] N\r\n" +
      Line("Keeping the original file: BIG.ZIP") + kEnd;
  const std::string restore_head = Head("BIG.ZIP", "BIG.000");
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool restore;
    std::string console;
  } cases[] = {
      {"a cut",
       {"/C", "BIG.ZIP", "32", "/N"},
       false,
       cut_head + middle + Line("BIG.001") + Line("") + "BIG.001 32768 bytes" + Line(middle) +
           Line("BIG.002") + Line("") + "BIG.002 32768 bytes" + Line("BIG.003  4464 bytes") +
           cut_tail},
      {"a restore of pieces of several blocks",
       {"/R", "BIG.ZIP", "/Y"},
       true,
       restore_head + "BIG.001    100000 bytes" + Line("BIG.002     50000 bytes") +
           Line("Created: BIG.ZIP    150000 bytes") + "\r\n" +
           Line("Delete the file fragments? [Y/N] Y") + "\r\n" + "Deleting: BIG.001" +
           Line("Deleting: BIG.002") + kEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::string original;
    if (c.restore) {
      Put("BIG.000", "BIG.001\r\nBIG.002\r\n");
      original = Put("BIG.001", NoCr(100000)) + Put("BIG.002", NoCr(50000));
    } else {
      original = Put("BIG.ZIP", NoCr(70000));
    }
    RunResult r = Batch(c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, c.console) << Visible(r.console);
    EXPECT_TRUE(SameBytes(c.restore ? Contents(Path("BIG.ZIP")) : Joined("BIG.000"), original));
  }
}

// The lines that tell a name to type again (xxhsum -c, rm, mv) spell it as
// the disk does; the classic lines keep the upper-cased name.
TEST_F(ScriptOutputTest, NamesToTypeAgainAreAsOnTheDisk) {
  Put("big.zip", NoCr(2500));
  RunResult cut = Batch({"/C", "big.zip", "1", "/N"});
  EXPECT_EQ(cut.exit_code, 0);
  EXPECT_TRUE(EndsWith(cut.console, Line("Created log file: BIG.000") +
                                        Line("The log file is needed to combine the pieces "
                                             "again. Do not delete it.") +
                                        Line("Created check file: big.sum") +
                                        "\r\n\nDelete BIG.ZIP? [Y/N] N\r\n" +
                                        Line("Keeping the original file: big.zip") + kEnd))
      << Visible(cut.console);
  if (!OnPath("xxhsum").empty()) {
    RunOptions check;
    check.program = OnPath("xxhsum");
    check.args = {"-c", "big.sum"};
    check.cwd = dir_;
    check.no_terminal = true;
    EXPECT_EQ(RunSplix(check).exit_code, 0);
  }

  // Windows finds a name in any letter case, and its host spells a file
  // opened as it was asked for.
  if (std::getenv("SPLIX_E2E_PROGRAM") != nullptr) return;
  // The log file swapped: the binding names both files as on the disk.
  ASSERT_EQ(unlink(Path("big.zip").c_str()), 0);
  Put("big.000", "BIG.002\r\nBIG.001\r\nBIG.003\r\n");
  RunResult r = Splix({"/R", "BIG.ZIP", "/N"});
  EXPECT_TRUE(StoppedWith(r, Line("*** SPLIX: The log file and the check file do not agree:") +
                                 Line(kIndent + "Line 1 of big.000: BIG.002") +
                                 Line(kIndent + "Line 1 of big.sum: big.001") +
                                 Line(kIndent + "Get the set again, or correct the log file.") +
                                 kEnd))
      << Visible(r.console);
}

// The shortened names of the messages start at a character: UTF-8 that
// iconv takes.
TEST_F(ScriptOutputTest, AShortenedNameStartsAtACharacter) {
  const std::string u = "\xc3\xbc";  // u with diaeresis, two bytes
  const struct {
    const char* what;
    std::string name;
    bool exists;
    std::string line;  // a line that the console holds
  } cases[] = {
      {"cutting", Repeated(u, 30) + ".zip", true,
       Line("Cutting file: " + Repeated(u, 17) + ".ZIP  Size in bytes:        2500")},
      {"too long", Repeated(u, 128) + ".zip", false,
       Line("*** SPLIX: Name too long: " + Repeated(u, 24) + ".ZIP")},
      {"unrecognized", Repeated(u, 30) + "*.zip", false,
       Line("*** SPLIX: Unrecognized file name: " + Repeated(u, 19) + "*.ZIP")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.exists) Put(c.name, NoCr(2500));
    RunResult r = Batch({"/C", c.name, "1", "/N"});
    EXPECT_NE(r.console.find(c.line), std::string::npos) << Visible(r.console);
  }
}

// A folder on the way longer than the host allows is refused as a last part
// is, with the characters too many; the Windows build's whole path ends
// sooner, at 259.
TEST_F(ScriptOutputTest, AFolderOverTheLimitIsANameTooLong) {
  const bool windows = std::getenv("SPLIX_E2E_PROGRAM") != nullptr;
  const struct {
    std::string name;
    int too_many;
    int too_many_on_windows;
  } cases[] = {
      {std::string(256, 'E') + "/X.ZIP", 1, 3},
      {"a/" + std::string(300, 'E') + "/B/X.ZIP", 45, 51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.too_many);
    const std::string shown = c.name.substr(c.name.size() - 53);
    const std::string count = std::to_string(windows ? c.too_many_on_windows : c.too_many);
    RunResult r = Batch({"/C", c.name, "/N"});
    EXPECT_TRUE(StoppedWith(
        r, Line("*** SPLIX: Name too long: " + shown) +
               Line(kIndent + "Rename or move the file:" + std::string(12 - count.size(), ' ') +
                    count + " too many.") +
               kEnd))
        << Visible(r.console);
  }
}

}  // namespace
}  // namespace splix::test
