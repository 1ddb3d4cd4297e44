// Input that reaches beyond the set, end to end: arguments that would add
// words, logs and check files that name what is no piece, the names of the
// set's own files given as the file to restore, and a start-up short of
// memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/check_value.h"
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

const std::vector<std::string> kPieces = {"BIG.001", "BIG.002", "BIG.003"};

class HostileInputTest : public E2eTest {
 protected:
  // BIG.ZIP of 2500 bytes cut into BIG.001 to BIG.003, with BIG.000 and
  // BIG.SUM, and then removed. Returns its bytes.
  std::string CutBigAway() {
    const std::string original = Put("BIG.ZIP", NoCr(2500));
    const RunResult r = Splix({"/C", "BIG.ZIP", "1"}, {{"? [Y/N] ", "N"}});
    EXPECT_EQ(r.exit_code, 0) << Visible(r.console);
    EXPECT_EQ(unlink(Path("BIG.ZIP").c_str()), 0);
    return original;
  }

  // The line of a check file for the file `name` of the scratch directory,
  // listed as `listed`.
  std::string CheckLine(const std::string& name, const std::string& listed) const {
    const std::string bytes = Contents(Path(name));
    CheckValue value;
    value.Add(bytes.data(), bytes.size());
    return value.Hex() + "  " + listed + "\n";
  }
};

// What a restore of the set of CutBigAway shows when N is typed at the
// question.
const std::string kRestored = Head("BIG.ZIP", "BIG.000") + Countdown("BIG.001", 1024) +
                              Countdown("BIG.002", 1024) + Countdown("BIG.003", 452) +
                              Created("BIG.ZIP", 2500) + kDeleteQuestion + kEndAfterQuestion;

// `xxhsum -H2 ./*` names each file with ./ before it, and an editor may put
// a byte order mark before the first line: `xxhsum -c` takes both.
TEST_F(HostileInputTest, ACheckFileAsTheStandardToolTakesItIsTaken) {
  const struct {
    const char* what;
    const char* bom;
    const char* folder;
  } cases[] = {
      {"names after ./", "", "./"},
      {"a byte order mark", "\xEF\xBB\xBF", ""},
      {"both", "\xEF\xBB\xBF", "./"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const std::string original = CutBigAway();
    std::string sum = c.bom;
    for (const std::string& piece : kPieces) sum += CheckLine(piece, c.folder + piece);
    Put("BIG.SUM", sum);
    const RunResult r = Splix({"/R", "BIG.ZIP"}, {{"? [Y/N] ", "N"}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, kRestored) << Visible(r.console);
    EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  }
}

// A check file that is no file to read is not taken for no check file:
// the pieces would be joined unchecked.
TEST_F(HostileInputTest, ACheckFileThatIsAFolderStopsTheRestore) {
  CutBigAway();
  ASSERT_EQ(unlink(Path("BIG.SUM").c_str()), 0);
  ASSERT_EQ(mkdir(Path("BIG.SUM").c_str(), 0755), 0);
  const std::vector<std::string> before = ListDir(dir_);
  const RunResult r = Splix({"/R", "BIG.ZIP"}, {{"? [Y/N] ", "N"}});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(
      r.console,
      kBanner + Line("Restoring file: BIG.ZIP") +
          Line("*** SPLIX: The check file is not a file that can be read:") +
          Report("BIG.SUM", {"Put the check file there, or move this away to restore unchecked."}) +
          kEnd)
      << Visible(r.console);
  EXPECT_EQ(ListDir(dir_), before);
}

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
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space";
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

// Without a check file only the log file says what a piece is: a listed
// file that is not named as a piece of the set is joined, but never
// deleted, or its bytes would live on only inside the restored file.
TEST_F(HostileInputTest, TheCleanUpWithoutACheckFileKeepsWhatIsNotNamedAsAPiece) {
  const struct {
    const char* what;
    std::vector<std::string> listed;  // each holds its name as its bytes
    std::vector<std::string> kept;
  } cases[] = {
      {"a neighbour", {"BIG.001", "THESIS.PDF", "BIG.002"}, {"THESIS.PDF"}},
      {"another set's piece", {"BIG.001", "OTHER.002"}, {"OTHER.002"}},
      {"the pieces past 999, in any case", {"big.a00", "BIG.Z99", "Big._00"}, {}},
      {"a name of the set that no cut gives",
       {"BIG.001", "BIG.0A1", "BIG.1"},
       {"BIG.0A1", "BIG.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::string log;
    std::string joined;
    for (const std::string& name : c.listed) {
      log += Put(name, name) + "\r\n";
      joined += name;
    }
    Put("BIG.000", log);
    const RunResult r = Splix({"/R", "BIG.ZIP"}, {{"? [Y/N] ", "Y"}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Contents(Path("BIG.ZIP")), joined);
    std::string clean_up;
    for (const std::string& name : c.listed) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), name) != c.kept.end();
      clean_up += kept ? Clean() +
                             Status("Keeping a file not named as a piece of the set: " + name) +
                             Line("")
                       : Status("Deleting: " + name);
    }
    clean_up += Clean();
    if (!c.kept.empty()) clean_up += Status("Keeping the log file: BIG.000");
    EXPECT_TRUE(EndsWith(r.console, kDeleteQuestion + clean_up + kEndAfterQuestion))
        << Visible(r.console);
    std::vector<std::string> left = c.kept;
    left.push_back("BIG.ZIP");
    if (!c.kept.empty()) left.push_back("BIG.000");
    EXPECT_EQ(ListDir(dir_), Sorted(left));
    for (const std::string& name : c.kept) EXPECT_EQ(Contents(Path(name)), name);
  }
}

// The name of the log file, the check file or a piece given as the file to
// restore is no file that was cut: said so, and nothing is deleted.
TEST_F(HostileInputTest, AFileOfTheSetGivenAsTheFileToRestoreIsNamedAsSuch) {
  for (const char* given : {"big.000", "BIG.SUM", "big.002"}) {
    SCOPED_TRACE(given);
    SetUp();
    CutBigAway();
    const std::vector<std::string> before = ListDir(dir_);
    std::string shown = given;
    for (char& c : shown) c = static_cast<char>(toupper(c));
    const RunResult r = Splix({"/R", given});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(
        r.console,
        kBanner + Line("*** SPLIX: This file is part of a set of pieces:") +
            Report(shown, {"Give the name of the file that was cut, with its own extension."}) +
            kEnd)
        << Visible(r.console);
    EXPECT_EQ(ListDir(dir_), before);
  }
}

}  // namespace
}  // namespace splix::test
