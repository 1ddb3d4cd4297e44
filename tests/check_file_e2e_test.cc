// The check file NAME.SUM: what a cut writes into it, that xxhsum reads it
// and writes one the restore reads, and that a restore with one stops at a
// piece that does not match it, leaving every file of the set as it was.
#include <ctype.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "files/check_value.h"
#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

const std::vector<std::string> kPieces = {"BIG.001", "BIG.002", "BIG.003"};

// The lines xxhsum -H2 writes for these files of `folder`, in this order.
std::string CheckLines(const std::string& folder, const std::vector<std::string>& names) {
  std::string lines;
  for (const std::string& name : names) {
    const std::string bytes = Contents(folder + "/" + name);
    CheckValue value;
    value.Add(bytes.data(), bytes.size());
    lines += value.Hex() + "  " + name + "\n";
  }
  return lines;
}

// The end of a restore that a check stopped: the status line blanked, then
// why, which piece, and what to do.
std::string Refused(std::string_view why, std::string_view piece, std::string_view sum) {
  return Clean() + Line("*** SPLIX: " + std::string(why)) +
         Report(piece, {"Get this file fragment again. If the check file",
                        "is older than the fragments, delete it and restore again:", sum}) +
         kEnd;
}

const std::string kDamaged = "A file fragment is damaged:";

// A line of the clean-up that keeps a file, left standing above the status
// line.
std::string Kept(std::string_view text) {
  return Clean() + Status(text) + Line("");
}

class CheckFileTest : public E2eTest {
 protected:
  // BIG.ZIP of 2500 bytes cut into BIG.001 to BIG.003, with BIG.000 and
  // BIG.SUM; the original is kept. Returns its bytes.
  std::string CutBig(unsigned seed = 1) {
    const std::string original = Put("BIG.ZIP", NoCr(2500, seed));
    RunResult r = Splix({"/C", "BIG.ZIP", "1", "/N"});
    EXPECT_EQ(r.exit_code, 0) << Visible(r.console) << r.err;
    return original;
  }

  // The same set with the original gone.
  std::string CutBigAway(unsigned seed = 1) {
    const std::string original = CutBig(seed);
    EXPECT_EQ(unlink(Path("BIG.ZIP").c_str()), 0);
    return original;
  }

  // Runs xxhsum with `args` in `folder`; its exit code and standard output.
  RunResult Xxhsum(const std::string& folder, std::vector<std::string> args) {
    RunOptions options;
    options.program = OnPath("xxhsum");
    options.args = std::move(args);
    options.cwd = folder;
    options.no_terminal = true;
    return RunSplix(options);
  }
};

// The end of a cut of BIG.ZIP once the log file is there.
std::string AfterTheLog(std::string_view sum) {
  return Line("The log file is needed to combine the pieces again. Do not delete it.") +
         Line("Created check file: " + std::string(sum));
}

TEST_F(CheckFileTest, ACutWritesALineForEachPieceAsXxhsumDoes) {
  const struct {
    const char* typed;  // the name cut
    std::vector<std::string> args;
    std::vector<Step> steps;
    std::string tail;
    std::vector<std::string> answered;  // the questions answered on the command line
    std::vector<std::string> pieces;    // as on disk
    std::string sum;                    // as on disk
  } cases[] = {
      {"BIG.ZIP",
       {"/C", "BIG.ZIP", "1"},
       {{"? [Y/N] ", "N"}},
       AfterTheLog("BIG.SUM") + Asked("\r\n\n", "Delete BIG.ZIP? [Y/N] ") +
           Line("Keeping the original file: BIG.ZIP") + kEndAfterQuestion,
       {},
       kPieces,
       "BIG.SUM"},
      {"big.zip",
       {"/C", "big.zip", "1", "/N"},
       {},
       AfterTheLog("big.sum") + "\r\n\nDelete BIG.ZIP? [Y/N] N\r\n" +
           Line("Keeping the original file: big.zip") + kEndAfterQuestion,
       {"\r\n\nDelete BIG.ZIP? [Y/N] N\r\n"},
       {"big.001", "big.002", "big.003"},
       "big.sum"},
  };
  const bool have_xxhsum = !OnPath("xxhsum").empty();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    dir_ = MakeTempDir();
    const std::string original = Put(c.typed, NoCr(2500));
    RunResult r = Splix(c.args, c.steps);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(ShowedAnswered(r, c.tail, c.answered, true));
    std::vector<std::string> files = c.pieces;
    files.push_back(c.typed);
    files.push_back(c.sum);
    files.push_back(c.pieces[0].substr(0, 4) + "000");
    EXPECT_EQ(ListDir(dir_), Sorted(files));
    EXPECT_TRUE(SameBytes(Contents(Path(c.typed)), original));
    const std::string sum = Contents(Path(c.sum));
    EXPECT_EQ(sum, CheckLines(dir_, c.pieces));
    if (have_xxhsum) {
      RunResult written = Xxhsum(dir_, {"-H2", c.pieces[0], c.pieces[1], c.pieces[2]});
      EXPECT_EQ(written.exit_code, 0);
      EXPECT_EQ(written.console, sum);
      RunResult checked = Xxhsum(dir_, {"-c", c.sum});
      EXPECT_EQ(checked.exit_code, 0) << checked.console << checked.err;
    }
  }
  if (!have_xxhsum) GTEST_SKIP() << "xxhsum is not installed; checked against CheckValue only";
}

// Check files that xxhsum writes, with the names in another letter case or
// with a line for the log file, are read.
TEST_F(CheckFileTest, ARestoreAcceptsTheCheckFileOfXxhsum) {
  if (OnPath("xxhsum").empty()) GTEST_SKIP() << "xxhsum is not installed";
  const struct {
    const char* label;
    std::vector<std::string> names;  // given to xxhsum
    bool lower = false;              // the names in BIG.SUM then put in lower case
  } cases[] = {
      {"as listed", kPieces},
      {"in lower case", kPieces, true},
      // Lines for the log file and the check file themselves name no piece.
      {"over the whole folder", {"BIG.000", "BIG.001", "BIG.002", "BIG.003"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    const std::string original = CutBigAway();
    std::vector<std::string> args = {"-H2"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    RunResult written = Xxhsum(dir_, args);
    ASSERT_EQ(written.exit_code, 0);
    std::string sum = written.console;
    if (c.lower) {
      // Each line is 32 digits, two blanks and the name.
      for (size_t at = 0; at < sum.size(); at = sum.find('\n', at) + 1) {
        for (size_t i = at + 34; sum[i] != '\n'; ++i) sum[i] = static_cast<char>(tolower(sum[i]));
      }
      ASSERT_NE(sum.find("  big.002\n"), std::string::npos) << sum;
    }
    Put("BIG.SUM", sum);
    RunResult r = Splix({"/R", "BIG.ZIP"}, {{"? [Y/N] ", "N"}});
    EXPECT_EQ(r.exit_code, 0) << Visible(r.console);
    EXPECT_EQ(r.console, Head("BIG.ZIP", "BIG.000") + Countdown("BIG.001", 1024) +
                             Countdown("BIG.002", 1024) + Countdown("BIG.003", 452) +
                             Created("BIG.ZIP", 2500) + kDeleteQuestion + kEndAfterQuestion);
    EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
    EXPECT_EQ(Contents(Path("BIG.SUM")), sum);
  }
}

// A piece that is not as the check file says stops the restore before it
// makes a file, and every file of the set stays as it was.
TEST_F(CheckFileTest, APieceThatDoesNotMatchStopsTheRestore) {
  const std::string head = Head("BIG.ZIP", "BIG.000");
  const std::string one = Countdown("BIG.001", 1024);
  const std::string two = Countdown("BIG.002", 1024);
  const struct {
    const char* label;
    std::function<void()> change;
    std::string console;  // after the head
  } cases[] = {
      {"a byte flipped",
       [this] {
         std::string bytes = Contents(Path("BIG.002"));
         bytes[700] = static_cast<char>(bytes[700] ^ 0x20);
         Put("BIG.002", bytes);
       },
       one + two + Refused(kDamaged, "BIG.002", "BIG.SUM")},
      {"a piece cut short", [this] { ASSERT_EQ(truncate(Path("BIG.002").c_str(), 1000), 0); },
       one + Countdown("BIG.002", 1000) + Refused(kDamaged, "BIG.002", "BIG.SUM")},
      {"two pieces of the same size swapped",
       [this] {
         const std::string first = Contents(Path("BIG.001"));
         Put("BIG.001", Contents(Path("BIG.002")));
         Put("BIG.002", first);
       },
       one + Refused(kDamaged, "BIG.001", "BIG.SUM")},
      {"a stale check file of another cut",
       [this] {
         const std::string set = dir_;
         dir_ = MakeTempDir();
         CutBig(2);
         const std::string stale = Contents(Path("BIG.SUM"));
         dir_ = set;
         ASSERT_NE(stale, Contents(Path("BIG.SUM")));
         Put("BIG.SUM", stale);
       },
       one + Refused(kDamaged, "BIG.001", "BIG.SUM")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    CutBigAway();
    c.change();
    const std::vector<std::string> before = ListDir(dir_);
    std::vector<std::string> bytes;
    for (const std::string& name : before) bytes.push_back(Contents(Path(name)));
    RunResult r = Splix({"/R", "BIG.ZIP"}, {{"? [Y/N] ", "Y"}});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.console, head + c.console) << Visible(r.console);
    ASSERT_EQ(ListDir(dir_), before);
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_TRUE(SameBytes(Contents(Path(before[i])), bytes[i])) << before[i];
    }
  }
}

TEST_F(CheckFileTest, ACutStopsWhenTheCheckFileIsThere) {
  const std::string original = Put("BIG.ZIP", NoCr(2500));
  Put("BIG.SUM", "not ours\n");
  RunResult r = Splix({"/C", "BIG.ZIP", "1"}, {{"? [Y/N] ", "N"}});
  EXPECT_TRUE(StoppedWith(r, Line("Maximum size of the pieces:        1024 bytes") +
                                 Line("*** SPLIX: The check file to be generated already exists:") +
                                 Report("BIG.SUM", {"Rename the file to cut."}) + kEnd));
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.SUM", "BIG.ZIP"}));
  EXPECT_EQ(Contents(Path("BIG.SUM")), "not ours\n");
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
}

TEST_F(CheckFileTest, ARestoreWithoutACheckFileIsAsBefore) {
  const std::string original = CutBigAway();
  ASSERT_EQ(unlink(Path("BIG.SUM").c_str()), 0);
  RunResult r = Splix({"/R", "BIG.ZIP"}, {{"? [Y/N] ", "Y"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.console, Head("BIG.ZIP", "BIG.000") + Countdown("BIG.001", 1024) +
                           Countdown("BIG.002", 1024) + Countdown("BIG.003", 452) +
                           Created("BIG.ZIP", 2500) + kDeleteQuestion +
                           Status("Deleting: BIG.001") + Status("Deleting: BIG.002") +
                           Status("Deleting: BIG.003") + Clean() + kEndAfterQuestion);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.ZIP"}));
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
}

// The clean-up deletes the check file with the log file, and keeps it when
// it keeps the log file.
TEST_F(CheckFileTest, TheCleanUpDeletesTheCheckFileOnlyWithTheLogFile) {
  const std::string original = CutBigAway();
  RunResult r = Splix({"/R", "BIG.ZIP"}, {{"? [Y/N] ", "Y"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(EndsWith(r.console, kDeleteQuestion + Status("Deleting: BIG.001") +
                                      Status("Deleting: BIG.002") + Status("Deleting: BIG.003") +
                                      Clean() + kEndAfterQuestion))
      << Visible(r.console);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.ZIP"}));
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));

  dir_ = MakeTempDir();
  CutBigAway();
  const std::string log = Contents(Path("BIG.000"));
  const std::string sum = Contents(Path("BIG.SUM"));
  RunResult kept = ChangedAtTheQuestion(
      {"/R", "BIG.ZIP"}, [this] { Put("BIG.002", "changed"); }, "Y");
  EXPECT_EQ(kept.exit_code, 0);
  EXPECT_TRUE(EndsWith(kept.console, kDeleteQuestion + Status("Deleting: BIG.001") +
                                         Kept("Keeping a file that was not joined: BIG.002") +
                                         Status("Deleting: BIG.003") + Clean() +
                                         Status("Keeping the log file: BIG.000") + Line("") +
                                         Status("Keeping the check file: BIG.SUM") +
                                         kEndAfterQuestion))
      << Visible(kept.console);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.002", "BIG.SUM", "BIG.ZIP"}));
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  EXPECT_EQ(Contents(Path("BIG.000")), log);
  EXPECT_EQ(Contents(Path("BIG.SUM")), sum);
}

// A file that lacks a piece is no copy of the set: the clean-up is not
// offered, and the set stays to be restored once the piece is found.
TEST_F(CheckFileTest, APieceLeftAwayIsReportedAndTheSetIsKept) {
  const std::string original = CutBigAway();
  ASSERT_EQ(unlink(Path("BIG.002").c_str()), 0);
  RunResult r = Splix({"/R", "BIG.ZIP"}, {{"? [Y/N] ", "Y"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.console,
            Head("BIG.ZIP", "BIG.000") + Countdown("BIG.001", 1024) + Clean() +
                Status("*** SPLIX: A listed file fragment does not exist:") +
                Report("BIG.002", {"Leave the fragment away? [Y/N] "}) + Clean() +
                Countdown("BIG.003", 452) + Created("BIG.ZIP", 1476) +
                Line("*** SPLIX: The restored file lacks 1 of the 3 file fragments of the check "
                     "file.") +
                Line("Keeping the file fragments, the log file and the check file: one was left "
                     "away.") +
                kEndAfterQuestion)
      << Visible(r.console);
  EXPECT_TRUE(
      SameBytes(Contents(Path("BIG.ZIP")), original.substr(0, 1024) + original.substr(2048)));
  EXPECT_EQ(ListDir(dir_),
            (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.003", "BIG.SUM", "BIG.ZIP"}));
}

// A log file that does not list the check file's pieces, in its order, each
// once, is refused before anything is joined, whatever the answer: a piece
// listed twice, two swapped, one renamed or lost would join a wrong file.
TEST_F(CheckFileTest, ALogFileThatDoesNotAgreeWithTheCheckFileIsRefused) {
  const auto disagree = [](const std::string& logged, const std::string& summed) {
    return Line("*** SPLIX: The log file and the check file do not agree:") +
           Line(kIndent + logged) + Line(kIndent + summed) +
           Line(kIndent + "Get the set again, or correct the log file.");
  };
  const struct {
    const char* label;
    const char* log;                                     // BIG.000 then; null: as the cut wrote it
    std::function<std::string(const std::string&)> sum;  // BIG.SUM from the cut's
    std::string console;                                 // after "Restoring file:"
  } cases[] = {
      {"a piece listed twice", "BIG.001\r\nBIG.002\r\nBIG.002\r\nBIG.003\r\n", nullptr,
       disagree("Line 3 of BIG.000: BIG.002", "Line 3 of BIG.SUM: BIG.003")},
      {"two lines swapped", "BIG.001\r\nBIG.003\r\nBIG.002\r\n", nullptr,
       disagree("Line 2 of BIG.000: BIG.003", "Line 2 of BIG.SUM: BIG.002")},
      {"a piece renamed in the log", "BIG.001\r\nBIG.003\r\nBIG.003\r\n", nullptr,
       disagree("Line 2 of BIG.000: BIG.003", "Line 2 of BIG.SUM: BIG.002")},
      {"the log's last line lost", "BIG.001\r\nBIG.002\r\n", nullptr,
       disagree("Line 3 of BIG.000: its end", "Line 3 of BIG.SUM: BIG.003")},
      {"a line of the check file lost", nullptr,
       [](const std::string& sum) {
         const size_t from = sum.find('\n') + 1;
         return sum.substr(0, from) + sum.substr(sum.find('\n', from) + 1);
       },
       disagree("Line 2 of BIG.000: BIG.002", "Line 2 of BIG.SUM: BIG.003")},
      {"the check file in another order", nullptr,
       [](const std::string& sum) {
         std::vector<std::string> lines;
         for (size_t at = 0; at < sum.size(); at = sum.find('\n', at) + 1) {
           lines.push_back(sum.substr(at, sum.find('\n', at) + 1 - at));
         }
         return lines[2] + lines[1] + lines[0];
       },
       disagree("Line 1 of BIG.000: BIG.001", "Line 1 of BIG.SUM: BIG.003")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    CutBigAway();
    if (c.log != nullptr) Put("BIG.000", c.log);
    if (c.sum) Put("BIG.SUM", c.sum(Contents(Path("BIG.SUM"))));
    const std::vector<std::string> before = ListDir(dir_);
    std::vector<std::string> bytes;
    for (const std::string& name : before) bytes.push_back(Contents(Path(name)));
    RunResult r = Splix({"/R", "BIG.ZIP", "/Y"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.console, kBanner + Line("Restoring file: BIG.ZIP") + c.console + kEnd)
        << Visible(r.console);
    ASSERT_EQ(ListDir(dir_), before);
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(Contents(Path(before[i])), bytes[i]) << before[i];
    }
  }
}

// A check file beside the log file that holds no line of its kind, or a line
// of another kind, is what a power cut leaves of one never saved: the
// restore stops before it joins anything.
TEST_F(CheckFileTest, AnEmptyOrDamagedCheckFileStopsTheRestore) {
  const struct {
    const char* label;
    std::string sum;
  } cases[] = {
      {"empty", ""},
      {"zeros", std::string(4096, '\0')},
      {"a line of another kind", "this is no check file\n"},
      {"blank lines only", "\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    CutBigAway();
    if (std::string_view(c.label) == "a line of another kind") {
      Put("BIG.SUM", Contents(Path("BIG.SUM")) + c.sum);
    } else {
      Put("BIG.SUM", c.sum);
    }
    const std::vector<std::string> before = ListDir(dir_);
    RunResult r = Splix({"/R", "BIG.ZIP", "/N"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.console, kBanner + Line("Restoring file: BIG.ZIP") +
                             Line("*** SPLIX: The check file is empty or damaged:") +
                             Report("BIG.SUM", {"Get the pieces and the check file again."}) + kEnd)
        << Visible(r.console);
    EXPECT_EQ(ListDir(dir_), before);
  }
}

// The log file lists the pieces with the folder as typed, the check file
// without it: xxhsum checks the set inside the folder, and a restore from
// the folder above checks it against the check file there.
TEST_F(CheckFileTest, ASetInAFolderIsCheckedThere) {
  for (const char* typed : {"sub/big.zip", "sub\\big.zip"}) {
    SCOPED_TRACE(typed);
    dir_ = MakeTempDir();
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
    const std::string original = Put("sub/big.zip", NoCr(2500));
    RunResult cut = Splix({"/C", typed, "1", "/N"});
    ASSERT_EQ(cut.exit_code, 0) << Visible(cut.console);
    ASSERT_EQ(unlink(Path("sub/big.zip").c_str()), 0);
    const std::string sub = Path("sub");
    std::string listed = typed;
    for (char& ch : listed) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    listed.resize(listed.size() - 3);
    EXPECT_EQ(Contents(Path("sub/big.000")),
              listed + "001\r\n" + listed + "002\r\n" + listed + "003\r\n");
    EXPECT_EQ(Contents(Path("sub/big.sum")), CheckLines(sub, {"big.001", "big.002", "big.003"}));
    if (!OnPath("xxhsum").empty()) {
      RunResult checked = Xxhsum(sub, {"-c", "big.sum"});
      EXPECT_EQ(checked.exit_code, 0) << checked.console << checked.err;
    }

    const std::string good = Contents(Path("sub/big.002"));
    std::string bad = good;
    bad[3] = static_cast<char>(bad[3] ^ 1);
    Put("sub/big.002", bad);
    RunResult refused = Splix({"/R", "sub/big.zip"});
    // The check file named as on the disk, with the host's separator.
    const std::string sum = RunsTheWindowsBuild() ? "sub\\big.sum" : "sub/big.sum";
    EXPECT_TRUE(StoppedWith(refused, Refused(kDamaged, listed + "002", sum)));
    EXPECT_FALSE(Exists(Path("sub/big.zip")));

    Put("sub/big.002", good);
    RunResult r = Splix({"/R", "sub/big.zip"}, {{"? [Y/N] ", "Y"}});
    EXPECT_EQ(r.exit_code, 0) << Visible(r.console);
    EXPECT_TRUE(SameBytes(Contents(Path("sub/big.zip")), original));
    EXPECT_EQ(ListDir(sub), (std::vector<std::string>{"big.zip"}));
  }
}

// A check file that cannot be made, written or saved stops the cut before
// the log file has its name: no set is claimed, the temporary log file is
// complete, and the original stays.
TEST_F(CheckFileTest, ACheckFileThatFailsStopsTheCut) {
  const struct {
    const char* faults;
    std::string message;
  } cases[] = {
      {"write:BIG.SUM=18477",
       Line("*** SPLIX: Error writing to the check file:") +
           Report("BIG.SUM", {"Unable to write to the above file. Check disk space and drive."}) +
           Line("Removed 3 file fragments that this cut made.")},
      {"open:BIG.SUM=16406", Line("*** SPLIX: Unable to create the check file:") +
                                 Report("BIG.SUM", {"Unable to create the above file.",
                                                    "Disk or directory may be full."}) +
                                 Line("Removed 3 file fragments that this cut made.")},
      {"persist:BIG.SUM=18477",
       Line("*** SPLIX: Unable to save the check file:") +
           Report("BIG.SUM", {"Unable to write to the above file. Check disk space and drive."}) +
           Line("Removed 3 file fragments and the check file that this cut made.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    dir_ = MakeTempDir();
    const std::string original = Put("BIG.ZIP", NoCr(2500));
    RunResult r = Splix({"/C", "BIG.ZIP", "1"}, {{"? [Y/N] ", "Y"}}, c.faults);
    EXPECT_TRUE(StoppedWith(r, Line("No errors occurred.") + c.message + kEnd));
    // No set is claimed: what the cut made goes, the original stays.
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"BIG.ZIP"});
    EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  }
}

}  // namespace
}  // namespace splix::test
