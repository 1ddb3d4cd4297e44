// Input that reaches beyond the set, end to end: arguments that would add
// words, logs and check files that name what is no piece, the names of the
// set's own files given as the file to restore, and a start-up short of
// memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

// Whether the program under test is the Windows build under wine.
bool UnderWine() {
  const char* program = std::getenv("SPLIX_E2E_PROGRAM");
  return program != nullptr && *program != '\0';
}

class HostileInputTest : public E2eTest {};

// One argument that holds a legal name and a control character: were it
// split there, the words after it would be taken as typed ("-y" answering
// the question whether to delete the original).
TEST_F(HostileInputTest, AnArgumentWithAControlCharacterCannotAddWords) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* shown;
  } cases[] = {
      {"a line end before an answer", {"/C", "big.zip\n-y"}, "big.zip?-y"},
      {"a tab before an answer", {"/C", "big.zip\t/Y"}, "big.zip?/Y"},
      {"a carriage return in the option", {"/C\rbig.zip", "1", "/Y"}, "/C?big.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const std::string original = Put("BIG.ZIP", NoCr(3000));
    const RunResult r = Splix(c.args);
    EXPECT_EQ(r.console,
              kBanner + Line("*** SPLIX: An argument holds a control character:") +
                  Line(kIndent + c.shown) +
                  Line(kIndent + "Give the words as arguments of their own, without control "
                                 "characters.") +
                  kEnd)
        << Visible(r.console);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"BIG.ZIP"});
    EXPECT_EQ(Contents(Path("BIG.ZIP")), original);
  }
}

TEST_F(HostileInputTest, AStartUpShortOfMemoryEndsWithTheProgramsOwnReport) {
  if (UnderWine()) GTEST_SKIP() << "RLIMIT is POSIX-only";
  const std::string original = NoCr(3000);
  const std::string kNoMemory = Line("*** SPLIX: Program out of memory.") +
                                Line(kIndent + "Free some memory, then try again.");
  // From where the loader cannot map the libraries to where the run has
  // all it needs: every limit in between ends the run as a failure does.
  int reports = 0;
  for (int64_t limit = 5 << 20; limit <= 8 << 20; limit += 16 << 10) {
    SetUp();
    Put("BIG.ZIP", original);
    RunOptions options = Here({"/C", "BIG.ZIP", "1", "/N"});
    options.address_space_limit = limit;
    const RunResult r = Checked(options);
    SCOPED_TRACE(limit);
    ASSERT_EQ(r.term_signal, 0) << Visible(r.console) << r.err;
    if (r.exit_code == 127) continue;  // the loader's: the program never ran
    if (r.exit_code == 0) {
      EXPECT_EQ(CheckPieces("BIG.", original), 3);
      continue;
    }
    EXPECT_EQ(r.exit_code, 4) << Visible(r.console) << r.err;
    EXPECT_NE(r.console.find(kNoMemory), std::string::npos) << Visible(r.console) << r.err;
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"BIG.ZIP"});
    ++reports;
  }
  EXPECT_GT(reports, 0);
}

}  // namespace
}  // namespace splix::test
