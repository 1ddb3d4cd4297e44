// Hostile, odd and changing folders: a restore that would join its own
// result, a clean-up that would delete files it never joined, a cut that
// would delete a file it did not cut, and names that several files match in
// different letter case. Nothing is lost, and every refusal says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

class ChangingFolderTest : public E2eTest {
 protected:
  // A run driven from the test, each wait up to 10 s.
  RunOptions Driven(std::vector<std::string> args) const {
    RunOptions options = Here(std::move(args));
    options.timeout_ms = 10000;
    return options;
  }

  // A.001 (40000 bytes), A.002 (0 bytes), A.003 (5 bytes), A.000 listing
  // them and then `more`.
  std::string MakeThreePieces(const std::string& more = "") {
    const std::string a1 = NoCr(40000, 2);
    Put("A.001", a1);
    Put("A.002", "");
    Put("A.003", "three");
    Put("A.000", "A.001\r\nA.002\r\nA.003\r\n" + more);
    return a1 + "three";
  }

  // Another file moved over `name`, as a copy or an editor saving does.
  void MoveOver(const std::string& name, const std::string& bytes) {
    Put("new.tmp", bytes);
    // After the rename the name belongs to a different file; the old one isn't written to. With
    // "other" over "three" even the size stays at 5 bytes, so the size alone can't show the
    // change.
    ASSERT_EQ(rename(Path("new.tmp").c_str(), Path(name).c_str()), 0);
  }
};

// The end of a run that refused: its three lines and exit 4.
std::string Refusal(std::string_view what, std::string_view name, std::string_view advice) {
  return Line("*** SPLIX: " + std::string(what)) + Line(kIndent + std::string(name)) +
         Line(kIndent + std::string(advice)) + kEnd;
}

// A line of the clean-up that keeps a file, left standing above the status
// line.
std::string Kept(std::string_view text) {
  return Clean() + Status(text) + Line("");
}

const std::string kAmbiguous = "Several files have this name in different letter case:";
const std::string kRenameOthers = "Rename all but one of them, then try again.";

TEST_F(ChangingFolderTest, ARestoreStopsBeforeJoiningItsOwnResultOrItsLogFile) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string log;   // the log file A.000 or BIG.000
    std::string text;  // what it lists
    std::string console_tail;
  } cases[] = {
      {"a piece named on the command line",
       {"/R", "A.003"},
       "A.000",
       "A.001\r\nA.002\r\nA.003\r\n",
       Countdown("A.001", 40000) +
           Refusal("A listed file fragment is the file being restored:", "A.003",
                   "Restore under another name, or correct the log file.")},
      {"the restored name listed in another letter case",
       {"/R", "A.BIN"},
       "A.000",
       "A.001\r\na.bin\r\n",
       Countdown("A.001", 40000) +
           Refusal("A listed file fragment is the file being restored:", "a.bin",
                   "Restore under another name, or correct the log file.")},
      {"the restored name listed first, while it is still empty",
       {"/R", "A.BIN"},
       "A.000",
       "A.BIN\r\nA.001\r\n",
       Refusal("A listed file fragment is the file being restored:", "A.BIN",
               "Restore under another name, or correct the log file.")},
      {"the log file listed",
       {"/R", "A.BIN"},
       "A.000",
       "A.001\r\nA.000\r\n",
       Countdown("A.001", 40000) + Refusal("A listed file fragment is the log file itself:",
                                           "A.000", "Correct the log file.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    const std::string a1 = Put("A.001", NoCr(40000, 2));
    Put("A.002", "");
    Put(c.log, c.text);
    std::vector<std::string> before = ListDir(dir_);
    RunResult r = Splix(c.args, {{"? [Y/N] ", "Y"}, {"? [Y/N] ", "Y"}});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(EndsWith(r.console, c.console_tail)) << Visible(r.console);
    EXPECT_EQ(ListDir(dir_), before);
    EXPECT_EQ(Contents(Path("A.001")), a1);
    EXPECT_EQ(Contents(Path(c.log)), c.text);
  }
}

TEST_F(ChangingFolderTest, TheCleanUpDeletesOnlyThePiecesThatWereJoined) {
  const struct {
    const char* label;
    std::function<void()> change;   // at the clean-up's question
    std::string kept_line;          // what the clean-up says it keeps
    std::vector<std::string> left;  // besides A.BIN
    std::string a003;               // then in A.003
  } cases[] = {
      {"a piece replaced",
       [this] { MoveOver("A.003", "other"); },
       "Keeping a file that was not joined: A.003",
       {"A.000", "A.003"},
       "other"},
      {"a piece grown",
       [this] { Put("A.003", "three and more"); },
       "Keeping a file that was not joined: A.003",
       {"A.000", "A.003"},
       "three and more"},
      {"a piece touched",
       [this] {
         const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 7200, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, Path("A.003").c_str(), times, 0), 0);
       },
       "Keeping a file that was not joined: A.003",
       {"A.000", "A.003"},
       "three"},
      {"a piece that is gone", [this] { unlink(Path("A.003").c_str()); }, "", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    const std::string original = MakeThreePieces();
    RunResult r = ChangedAtTheQuestion({"/R", "A.BIN"}, c.change);
    EXPECT_EQ(r.exit_code, 0);
    std::string tail = kDeleteQuestion + Status("Deleting: A.001") + Status("Deleting: A.002");
    if (c.kept_line.empty()) {
      tail += Clean();
    } else {
      tail += Kept(c.kept_line) + Clean() + Status("Keeping the log file: A.000");
    }
    EXPECT_TRUE(EndsWith(r.console, tail + kEndAfterQuestion)) << Visible(r.console);
    std::vector<std::string> left = c.left;
    left.push_back("A.BIN");
    EXPECT_EQ(ListDir(dir_), Sorted(left));
    EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original));
    if (!c.a003.empty()) {
      EXPECT_EQ(Contents(Path("A.003")), c.a003);
    }
  }
}

TEST_F(ChangingFolderTest, TheCleanUpKeepsACaseVariantThatAppeared) {
  // Under wine a name finds its file in any letter case, as on Windows,
  // where a folder holds no two names that differ in letter case only.
  if (RunsTheWindowsBuild()) GTEST_SKIP() << "a case variant is no other file on Windows";
  // Cut as BIG.ZIP, so the pieces are BIG.001 ...; then restored under
  // another spelling while a big.002 appears before the answer.
  const struct {
    const char* typed;  // at the restore
    std::string kept_line;
  } cases[] = {
      // The program's own spelling is now big.002: that is the name's file.
      {"big.zip", "Keeping a file that was not joined: BIG.002"},
      // Neither BIG.002 nor big.002 is spelled Big.002: none is chosen.
      {"Big.zip", "Keeping a name that several files match: BIG.002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    dir_ = MakeTempDir();
    const std::string original = Put("BIG.ZIP", NoCr(2500));
    ASSERT_EQ(Splix({"/C", "BIG.ZIP", "1"}, {{"? [Y/N] ", "Y"}}).exit_code, 0);
    RunResult r = ChangedAtTheQuestion({"/R", c.typed}, [&] { Put("big.002", "unrelated"); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(EndsWith(
        r.console, Status("Deleting: BIG.001") + Kept(c.kept_line) + Status("Deleting: BIG.003") +
                       Clean() + Status("Keeping the log file: BIG.000") + Line("") +
                       Status("Keeping the check file: BIG.SUM") + kEndAfterQuestion))
        << Visible(r.console);
    EXPECT_EQ(ListDir(dir_),
              Sorted({"BIG.000", "BIG.002", "BIG.SUM", "big.002", std::string(c.typed)}));
    EXPECT_TRUE(SameBytes(Contents(Path(c.typed)), original));
    EXPECT_EQ(Contents(Path("big.002")), "unrelated");
  }
}

TEST_F(ChangingFolderTest, AHostileLogJoinsFilesElsewhereButNeverDeletesThem) {
  // Names that lead out of the log file's folder: up and over, from the root,
  // and into a folder below. Joining them works as it always did.
  const std::string top = MakeTempDir();
  dir_ = top + "/work";
  ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((top + "/victim").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  WriteFile(top + "/victim/KEEP.DAT", "keep");
  WriteFile(top + "/victim/ABS.DAT", "abs");
  Put("sub/IN.DAT", "in");
  Put("A.001", "here");
  std::string absolute = top + "/victim/ABS.DAT";
  for (char& ch : absolute) {
    if (ch == '/') ch = '\\';
  }
  ASSERT_LE(absolute.size(), 51u);
  Put("A.000", "A.001\r\n..\\VICTIM\\KEEP.DAT\r\n" + absolute + "\r\nSUB\\IN.DAT\r\n.\\A.001\r\n");

  RunResult r = Splix({"/R", "A.BIN"}, {{"? [Y/N] ", "Y"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Contents(Path("A.BIN")), "herekeepabsinhere");
  EXPECT_TRUE(
      EndsWith(r.console, kDeleteQuestion + Status("Deleting: A.001") +
                              Kept("Keeping a file outside the log file's folder: "
                                   "..\\VICTIM\\KEEP.DAT") +
                              Kept("Keeping a file outside the log file's folder: " + absolute) +
                              Kept("Keeping a file outside the log file's folder: "
                                   "SUB\\IN.DAT") +
                              Clean() + Status("Keeping the log file: A.000") + kEndAfterQuestion))
      << Visible(r.console);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.BIN", "sub"}));
  EXPECT_EQ(ListDir(top + "/victim"), (std::vector<std::string>{"ABS.DAT", "KEEP.DAT"}));
  EXPECT_EQ(Contents(Path("sub/IN.DAT")), "in");
}

// The restored file can be read by no one who may not read every piece
// joined into it: a log written by someone else cannot copy a private file
// (root may read any) into one that all may read. The umask still narrows
// it as any new file.
TEST_F(ChangingFolderTest, AHostileLogCannotMakeAPrivateFileReadable) {
  if (RunsTheWindowsBuild()) {
    GTEST_SKIP() << "POSIX permission bits; a restored file gets its folder's inherited ACL";
  }
  const struct {
    const char* label;
    std::vector<mode_t> modes;  // of A.001, A.002, ...
    mode_t secret;              // of a private file elsewhere listed last; 0: none
    mode_t umask;
    mode_t restored;
  } cases[] = {
      {"every piece 644", {0644, 0644, 0644}, 0, 022, 0644},
      {"a piece 600 among 644 ones", {0644, 0600, 0644}, 0, 022, 0600},
      {"pieces 640 and 604", {0640, 0644, 0604}, 0, 022, 0600},
      {"a piece 640", {0644, 0640}, 0, 022, 0640},
      {"a private file elsewhere", {0644, 0644}, 0600, 022, 0600},
      {"under umask 077", {0644, 0644}, 0, 077, 0600},
  };
  const std::string piece = NoCr(100000, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string top = MakeTempDir();
    dir_ = top + "/work";
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    std::string log;
    std::string countdown;
    int64_t total = 0;
    for (size_t i = 0; i < c.modes.size(); ++i) {
      const std::string name = "A.00" + std::to_string(i + 1);
      Put(name, piece);
      ASSERT_EQ(chmod(Path(name).c_str(), c.modes[i]), 0);
      log += name + "\r\n";
      countdown += Countdown(name, 100000);
      total += 100000;
    }
    if (c.secret != 0) {
      ASSERT_EQ(mkdir((top + "/private").c_str(), 0700), 0);
      WriteFile(top + "/private/SECRET", "the only copy");
      ASSERT_EQ(chmod((top + "/private/SECRET").c_str(), c.secret), 0);
      std::string secret = top + "\\PRIVATE\\SECRET";
      for (char& ch : secret) {
        if (ch == '/') ch = '\\';
      }
      log += secret + "\r\n";
      countdown += Countdown(secret, 13);
      total += 13;
    }
    Put("A.000", log);

    const mode_t before = umask(c.umask);
    RunResult r = Splix({"/R", "A.BIN"}, {{"? [Y/N] ", "N"}});
    umask(before);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, Head("A.BIN", "A.000") + countdown + Created("A.BIN", total) +
                             kDeleteQuestion + kEndAfterQuestion)
        << Visible(r.console);
    struct stat st;
    ASSERT_EQ(stat(Path("A.BIN").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.restored) << std::oct << (st.st_mode & 07777);
  }
}

TEST_F(ChangingFolderTest, TheCutDeletesOnlyTheFileItCut) {
  const struct {
    const char* label;
    std::function<void()> change;  // at the question
    std::string why;
    std::vector<std::string> left;  // besides the pieces and the log file
  } cases[] = {
      {"replaced",
       [this] { MoveOver("BIG.ZIP", "new"); },
       "Another file has taken the name of the original:",
       {"BIG.ZIP"}},
      {"grown",
       [this] {
         FILE* f = fopen(Path("BIG.ZIP").c_str(), "ab");
         ASSERT_NE(f, nullptr);
         fputs("more", f);
         fclose(f);
       },
       "The original file changed after it was cut:",
       {"BIG.ZIP"}},
      {"touched",
       [this] {
         const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 7200, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, Path("BIG.ZIP").c_str(), times, 0), 0);
       },
       "The original file changed after it was cut:",
       {"BIG.ZIP"}},
      {"moved away",
       [this] { ASSERT_EQ(rename(Path("BIG.ZIP").c_str(), Path("moved").c_str()), 0); },
       "The original file is no longer there:",
       {"moved"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    const std::string original = Put("BIG.ZIP", NoCr(2500));
    RunResult r = ChangedAtTheQuestion({"/C", "BIG.ZIP", "1"}, c.change);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(EndsWith(r.console, "Delete BIG.ZIP? [Y/N] " + Clean() +
                                        Refusal(c.why, "BIG.ZIP", "Nothing was deleted.") + "\r\n"))
        << Visible(r.console);
    std::vector<std::string> left = c.left;
    for (const char* name : {"BIG.000", "BIG.001", "BIG.002", "BIG.003", "BIG.SUM"}) {
      left.push_back(name);
    }
    EXPECT_EQ(ListDir(dir_), Sorted(left));
    EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));
  }
}

TEST_F(ChangingFolderTest, ALogFileRemovedBeforeTheAnswerKeepsTheOriginalAndSaysWhy) {
  const std::string original = Put("BIG.ZIP", NoCr(2500));
  RunResult r = ChangedAtTheQuestion({"/C", "BIG.ZIP", "1"},
                                     [&] { ASSERT_EQ(unlink(Path("BIG.000").c_str()), 0); });
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(EndsWith(
      r.console, Line("*** SPLIX: Exiting, but unable to delete the original file:") +
                     Line(kIndent + "BIG.ZIP") + Line("*** SPLIX: Unable to save the log file:") +
                     Report("BIG.000", {"The above file could not be found."}) + kEndAfterQuestion))
      << Visible(r.console);
  EXPECT_EQ(Contents(Path("BIG.ZIP")), original);
}

TEST_F(ChangingFolderTest, TheProgramsOwnSpellingWinsAmongCaseVariants) {
  // Cut as big.zip: the pieces are big.001 ...; an unrelated BIG.002 is
  // never joined nor deleted.
  const std::string original = Put("big.zip", NoCr(2500));
  ASSERT_EQ(Splix({"/C", "big.zip", "1"}, {{"? [Y/N] ", "Y"}}).exit_code, 0);
  Put("BIG.002", "unrelated");
  RunResult r = Splix({"/R", "big.zip"}, {{"? [Y/N] ", "Y"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(SameBytes(Contents(Path("big.zip")), original));
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.002", "big.zip"}));
  EXPECT_EQ(Contents(Path("BIG.002")), "unrelated");
}

TEST_F(ChangingFolderTest, ANameThatSeveralFilesMatchIsRefusedBeforeAnythingIsDeleted) {
  // Under wine a name finds its file in any letter case, as on Windows,
  // where a folder holds no two names that differ in letter case only.
  if (RunsTheWindowsBuild()) GTEST_SKIP() << "a case variant is no other file on Windows";
  const struct {
    const char* label;
    std::vector<std::string> files;  // made besides those of a cut of big.zip
    std::vector<std::string> args;
    std::string console_tail;
  } cases[] = {
      {"a piece",
       {"Big.002"},
       {"/R", "BIG.ZIP"},
       Countdown("BIG.001", 1024) + Refusal(kAmbiguous, "BIG.002", kRenameOthers)},
      {"the log file",
       {"Big.000"},
       {"/R", "BIG.ZIP"},
       Refusal(kAmbiguous, "BIG.000", kRenameOthers)},
      {"the file to cut",
       {"Big.zip"},
       {"/C", "BIG.ZIP", "1"},
       Line("Maximum size of the pieces:        1024 bytes") +
           Refusal(kAmbiguous, "BIG.ZIP", kRenameOthers)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    const std::string original = Put("big.zip", NoCr(2500));
    ASSERT_EQ(Splix({"/C", "big.zip", "1"}, {{"? [Y/N] ", "N"}}).exit_code, 0);
    if (c.args[0] == "/R") {
      ASSERT_EQ(unlink(Path("big.zip").c_str()), 0);
    }
    for (const std::string& name : c.files) Put(name, "unrelated");
    const std::vector<std::string> before = ListDir(dir_);
    RunResult r = Splix(c.args, {{"? [Y/N] ", "Y"}});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(EndsWith(r.console, c.console_tail)) << Visible(r.console);
    EXPECT_EQ(ListDir(dir_), before);
    EXPECT_EQ(CheckPieces("big.", original), 3);
  }
}

TEST_F(ChangingFolderTest, ACutSkipsAPieceNameThatSeveralFilesMatch) {
  const std::string original = Put("BIG.ZIP", NoCr(2500));
  Put("big.002", "one");
  Put("Big.002", "two");
  RunResult r = Splix({"/C", "BIG.ZIP", "1"}, {{"? [Y/N] ", "N"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Listed("BIG.000"), (std::vector<std::string>{"BIG.001", "BIG.003", "BIG.004"}));
  EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));
  EXPECT_EQ(Contents(Path("big.002")), "one");
  EXPECT_EQ(Contents(Path("Big.002")), "two");
}

}  // namespace
}  // namespace splix::test
