// Cutting, end to end: the real program in a pseudo-terminal, its exact
// console bytes, its exit code and every file it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

// Lines of 20 to 120 characters, each ended by CR LF.
std::string TextLines(size_t size) {
  // The fixed seed gives the same text on each run, so a failure can be repeated with the same
  // line lengths.
  std::mt19937 random(7);
  std::string text;
  while (text.size() < size) {
    // The remainder is 0 to 100, which sets the length at 20 to 120 before the CR LF is added.
    size_t length = 20 + random() % 101;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
    text += "\r\n";
  }
  // The loop stops at or past the wanted size, so this trims the surplus. The result is exactly
  // `size` bytes, but its last line may be cut short and lack its CR LF.
  text.resize(size);
  return text;
}

// The text expected before a piece that ends at a cut point inside a line. It goes before that
// piece's own Status line, and the last piece gets none because it ends with the file.
std::string Warning(std::string_view piece) {
  return Clean() + Status("The next file fragment will end in the middle of a line:") +
         Line(piece) + Line("");
}

// Expected start of a cut that gets as far as creating its temporary log. The caller pads
// `size_field` itself to the 12 columns of the console, as in "      250000".
std::string Head(std::string_view max_line, std::string_view name, std::string_view size_field) {
  // Keeps the name up to and including its first dot, so "BIG.ZIP" becomes "BIG.$$$". The name
  // needs a dot: without one, find() gives npos, adding 1 wraps to 0 and the stem is empty.
  std::string tmp = std::string(name.substr(0, name.find('.') + 1)) + "$$$";
  return kBanner + Line(max_line) + Line("Created the log file: " + tmp) +
         Line("Cutting file: " + std::string(name) + "  Size in bytes:" + std::string(size_field)) +
         Line("") + Line("");
}

// `sum`: the check file as the disk spells it ("" when as base + SUM).
std::string Tail(std::string_view base, std::string_view sum = "") {
  // `base` must already end with its dot: "BIG." gives "BIG.$$$", "BIG.000" and, when `sum` is
  // empty, "BIG.SUM".
  std::string tmp = std::string(base) + "$$$";
  std::string log = std::string(base) + "000";
  return Clean() + Status("Temporary log file created: " + tmp) + Line("No errors occurred.") +
         Line("Renaming the temporary log file to the final one.") +
         Line("REN " + tmp + " " + log) + Line("") + Line("Created log file: " + log) +
         Line("The log file is needed to combine the pieces again. Do not delete it.") +
         Line("Created check file: " +
              (sum.empty() ? std::string(base) + "SUM" : std::string(sum)));
}

// Fixture for the cuts below. The tests prepare files through Path(), which follows `dir_`, so a
// test that needs a new scratch place for each row changes `dir_` or calls SetUp() again.
class CutTest : public E2eTest {
 protected:
  // A cut in the scratch directory; `answer`, if any, to its question.
  RunResult Cut(std::vector<std::string> args, std::string answer = "N", std::string faults = "") {
    std::vector<Step> steps;
    // One step waits for the end of the question and then types the answer. Tests of runs that
    // stop before the question pass an empty answer, which leaves no step waiting. The default "N"
    // keeps the original for later comparison.
    if (!answer.empty()) steps.push_back({"? [Y/N] ", answer});
    return Splix(std::move(args), std::move(steps), faults);
  }
};

TEST_F(CutTest, ThreePiecesAnsweredNo) {
  // 250000 = 2 * 102400 + 45200, which gives two full pieces and a rest. Only the two full ones
  // end at a cut point, so only they have a warning in the expected text.
  const std::string original = Put("BIG.ZIP", NoCr(250000));
  RunResult r = Cut({"/C", "BIG.ZIP", "100"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.console,
            Head("Maximum size of the pieces:      102400 bytes", "BIG.ZIP", "      250000") +
                Warning("BIG.001") + Status("BIG.001102400 bytes") + Warning("BIG.002") +
                Status("BIG.002102400 bytes") + Status("BIG.003 45200 bytes") + Tail("BIG.") +
                Asked("\r\n\n", "Delete BIG.ZIP? [Y/N] ") +
                Line("Keeping the original file: BIG.ZIP") + kEndAfterQuestion);
  // The whole directory is compared, so a temporary log BIG.$$$ left behind would fail here as
  // much as a missing piece.
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.002", "BIG.003",
                                                     "BIG.SUM", "BIG.ZIP"}));
  // The log holds the piece names in order, each ended by CR LF, and nothing else.
  EXPECT_EQ(Contents(Path("BIG.000")), "BIG.001\r\nBIG.002\r\nBIG.003\r\n");
  EXPECT_EQ(Contents(Path("BIG.001")).size(), 102400u);
  EXPECT_EQ(Contents(Path("BIG.002")).size(), 102400u);
  EXPECT_EQ(Contents(Path("BIG.003")).size(), 45200u);
  EXPECT_EQ(Contents(Path("BIG.ZIP")), original);
  EXPECT_EQ(Joined("BIG.000"), original);
}

TEST_F(CutTest, AnsweredYesDeletesTheOriginal) {
  const std::string original = Put("BIG.ZIP", NoCr(250000));
  RunResult r = Cut({"/C", "BIG.ZIP", "100"}, "Y");
  EXPECT_EQ(r.exit_code, 0);
  // Only the end of the output is compared. After a Yes the closing text follows the question
  // directly, without the line about keeping the original.
  EXPECT_TRUE(EndsWith(
      r.console, Tail("BIG.") + Asked("\r\n\n", "Delete BIG.ZIP? [Y/N] ") + kEndAfterQuestion))
      << r.console;
  EXPECT_FALSE(Exists(Path("BIG.ZIP")));
  // With the original gone, the pieces must still give back each of its bytes, so they are
  // compared with the copy held in memory.
  EXPECT_EQ(Joined("BIG.000"), original);
}

// A terminal sends Alt-Y as ESC y in one burst: one refused key, not a Yes
// that would delete the original.
TEST_F(CutTest, AltYAtTheQuestionBeepsOnceAndDoesNotAnswer) {
  const std::string original = Put("BIG.ZIP", NoCr(2500));
  // The second step waits for the bell before it sends "n". If ESC y were taken as a Yes, no bell
  // would sound and this step would stay unused.
  RunResult r = Splix({"/C", "BIG.ZIP", "1"}, {{"Delete BIG.ZIP? [Y/N] ", "\x1by"}, {"\a", "n"}});
  // Zero steps left proves that the bell came and that the "n" was sent after it.
  EXPECT_EQ(r.steps_left, 0);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(EndsWith(r.console, Tail("BIG.") + "\r\n\nDelete BIG.ZIP? [Y/N] \a" + Clean() +
                                      Line("Keeping the original file: BIG.ZIP") +
                                      kEndAfterQuestion))
      << Visible(r.console);
  // ESC and y are two bytes but must count as one refused key. A program that read them one by one
  // could beep twice.
  EXPECT_EQ(std::count(r.console.begin(), r.console.end(), '\a'), 1) << Visible(r.console);
  EXPECT_EQ(Contents(Path("BIG.ZIP")), original);
  EXPECT_EQ(Joined("BIG.000"), original);
}

TEST_F(CutTest, DefaultSizeWarnsAtEveryCutPoint) {
  // 32768 * 3 + 1696 = 100000: three full pieces of the default size and a last one of 1696 bytes.
  const std::string original = Put("BIG.ZIP", NoCr(32768 * 3 + 1696, 3));
  RunResult r = Cut({"/C", "BIG.ZIP"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.console,
            Head("Maximum size of the pieces:       32768 bytes", "BIG.ZIP", "      100000") +
                Warning("BIG.001") + Status("BIG.001 32768 bytes") + Warning("BIG.002") +
                Status("BIG.002 32768 bytes") + Warning("BIG.003") + Status("BIG.003 32768 bytes") +
                Status("BIG.004  1696 bytes") + Tail("BIG.") +
                Asked("\r\n\n", "Delete BIG.ZIP? [Y/N] ") +
                Line("Keeping the original file: BIG.ZIP") + kEndAfterQuestion);
  // Four names of nine bytes each, such as "BIG.001" with its CR LF, make 36.
  EXPECT_EQ(Contents(Path("BIG.000")).size(), 36u);
  EXPECT_EQ(Joined("BIG.000"), original);
}

TEST_F(CutTest, TextPiecesEndAfterALineFeed) {
  const std::string original = Put("NOTES.TXT", TextLines(300000));
  RunResult r = Cut({"/C", "NOTES.TXT", "33"});
  EXPECT_EQ(r.exit_code, 0);
  // Each cut can be moved back to a line end here, so no warning may appear anywhere in the
  // output.
  EXPECT_EQ(r.console.find("middle of a line"), std::string::npos);
  const std::vector<std::string> names = Listed("NOTES.000");
  // 300000 / 33792 is about 8.9, so at least nine pieces are needed even if all were full. ASSERT
  // stops the test here, as too short a list would leave the loop below little or nothing to
  // check.
  ASSERT_GE(names.size(), 9u);
  // The last piece is left out: it ends where the file ends, which may be inside a line, and it
  // may be of any smaller size.
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    std::string piece = Contents(Path(names[i]));
    SCOPED_TRACE(names[i]);
    EXPECT_LE(piece.size(), 33792u);
    // The longest line is 122 bytes with its CR LF, so moving a cut back to the nearest line end
    // gives up fewer than 122 bytes. The bound of 134 leaves a little room beyond that.
    EXPECT_GE(piece.size(), 33792u - 134);
    EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");
  }
  EXPECT_EQ(Joined("NOTES.000"), original);
}

// A carriage return as the last byte of a block goes to the next piece, so
// that a CR LF pair across the cut point is not split.
TEST_F(CutTest, ALoneCarriageReturnMovesToTheNextPiece) {
  // Block 1 is bytes 0 to 1023 and ends in the CR, so piece 1 stops at 1022 and holds 1023 bytes.
  // Piece 2 then runs from 1023 to 2046, a full 1024 bytes that open with the CR LF pair. The CR
  // at 2047 opens piece 3, which holds the last 11 of the 2058 bytes.
  std::string original = NoCr(2048 + 10);
  original[1023] = '\r';
  original[1024] = '\n';
  original[2047] = '\r';
  original[2048] = 'x';
  WriteFile(Path("A.B"), original);
  RunResult r = Cut({"/C", "A.B", "1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Contents(Path("A.001")).size(), 1023u);
  EXPECT_EQ(Contents(Path("A.002")).size(), 1024u);
  EXPECT_EQ(Contents(Path("A.003")).size(), 11u);
  EXPECT_EQ(Joined("A.000"), original);
}

TEST_F(CutTest, TakenPieceNamesAreSkippedAndLeftAlone) {
  const std::string original = Put("BIG.ZIP", NoCr(3000));
  // The taken name is in lower case on the disk while the program proposes BIG.002. The two must
  // count as the same name, or the cut would make a second file beside this one.
  WriteFile(Path("big.002"), "mine");
  RunResult r = Cut({"/C", "BIG.ZIP", "1"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string skipped = Clean() +
                              Status("*** SPLIX: Proposed file name already exists. Skipping file" +
                                     std::string(15, ' ') + "\t\tname:") +
                              Line(kIndent + "BIG.002") + Line("");
  // The order matters: the taken name is reported first, and the warning that follows already
  // names BIG.003, the piece that is really written.
  EXPECT_NE(r.console.find(Status("BIG.001  1024 bytes") + skipped + Warning("BIG.003")),
            std::string::npos)
      << r.console;
  EXPECT_EQ(Contents(Path("big.002")), "mine");
  // The log leaves out the skipped number. If it listed BIG.002, the foreign file would be joined
  // into the restored data.
  EXPECT_EQ(Contents(Path("BIG.000")), "BIG.001\r\nBIG.003\r\nBIG.004\r\n");
  EXPECT_EQ(Joined("BIG.000"), original);
}

TEST_F(CutTest, AFileNamedLikeAPieceIsNotOverwritten) {
  // The file to cut holds the first piece name itself, so numbering has to start at 002. Writing
  // piece 1 under its proposed name would destroy the input while it is being read.
  const std::string original = Put("BIG.001", NoCr(2500));
  RunResult r = Cut({"/C", "BIG.001", "1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Contents(Path("BIG.001")), original);
  EXPECT_EQ(Contents(Path("BIG.000")), "BIG.002\r\nBIG.003\r\nBIG.004\r\n");
  EXPECT_EQ(Joined("BIG.000"), original);
}

TEST_F(CutTest, PiecesGoBesideTheFileAndKeepTheTypedCase) {
  const std::string original = NoCr(2500);
  // The directory is "Data" on the disk but is typed as "data" with a backslash, so the program
  // has to find it without regard to case.
  ASSERT_EQ(mkdir(Path("Data").c_str(), 0755), 0);
  WriteFile(Path("Data/big.zip"), original);
  RunResult r = Cut({"/c", "data\\big.zip", "1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.console.find(Line("Created log file: DATA\\BIG.000")), std::string::npos);
  // The new files take the lower case of the typed name, while the console and the log show the
  // same names in upper case.
  EXPECT_EQ(ListDir(Path("Data")), (std::vector<std::string>{"big.000", "big.001", "big.002",
                                                             "big.003", "big.sum", "big.zip"}));
  // Each entry carries the directory as typed, in upper case and with a backslash, not the bare
  // piece name.
  EXPECT_EQ(Contents(Path("Data/big.000")), "DATA\\BIG.001\r\nDATA\\BIG.002\r\nDATA\\BIG.003\r\n");
  std::string joined;
  // The pieces are read by their names on the disk, since the log's entries differ from them in
  // case and separator.
  for (const char* piece : {"Data/big.001", "Data/big.002", "Data/big.003"}) {
    joined += Contents(Path(piece));
  }
  EXPECT_EQ(joined, original);
}

TEST_F(CutTest, LongNamesShowTheirLast39CharactersAndBreakTheLine) {
  const std::string name = std::string(40, 'N') + ".DAT";  // 44 characters
  WriteFile(Path(name), NoCr(40000));
  RunResult r = Cut({"/C", name});
  EXPECT_EQ(r.exit_code, 0);
  // substr(5) keeps the last 39 of the 44 characters. The texts and the name take 14 + 39 + 16 =
  // 69 columns, and the 12 columns of the size would make 81, so the size stands on a line of its
  // own.
  EXPECT_NE(r.console.find(Line("Cutting file: " + name.substr(5) + "  Size in bytes:") +
                           Line("       40000")),
            std::string::npos);
}

// One refused cut: the files put in place first, the command line, and the text expected between
// the line of the maximum and the closing text.
struct Refusal {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, content
  std::vector<std::string> args;
  std::string message;
};

TEST_F(CutTest, RefusalsLeaveEverythingAsItWas) {
  const std::string big = NoCr(250000);
  // Some rows sit on a boundary. A file of exactly 102400 bytes is refused for a maximum of
  // 102400, so equal counts as small enough. BIG.000 is the log name of its own cut, so it is
  // refused as an existing log. "SUB", typed without an extension, is shown as "SUB.".
  const Refusal cases[] = {
      {"log file exists",
       {{"BIG.ZIP", big}, {"big.000", "old log"}},
       {"/C", "BIG.ZIP", "100"},
       Line("*** SPLIX: The log file to be generated already exists:") + Line(kIndent + "BIG.000") +
           Line(kIndent + "Rename the file to cut.")},
      {"temporary log file exists",
       {{"BIG.ZIP", big}, {"BIG.$$$", "half"}},
       {"/C", "BIG.ZIP", "100"},
       Line("*** SPLIX: The temporary file to be generated already exists:") +
           Line(kIndent + "BIG.$$$") + Line(kIndent + "Rename the file to cut.")},
      {"cutting the log file itself",
       {{"BIG.000", big}},
       {"/C", "BIG.000", "100"},
       Line("*** SPLIX: The log file to be generated already exists:") + Line(kIndent + "BIG.000") +
           Line(kIndent + "Rename the file to cut.")},
      {"already small enough",
       {{"BIG.ZIP", big.substr(0, 102400)}},
       {"/C", "BIG.ZIP", "100"},
       Line("*** SPLIX: The file is already smaller than the  desired value:") +
           Line(kIndent + "BIG.ZIP        102400 bytes") + Line(kIndent + "Terminated.")},
      {"empty file",
       {{"BIG.ZIP", ""}},
       {"/C", "BIG.ZIP"},
       Line("*** SPLIX: The file is already smaller than the  desired value:") +
           Line(kIndent + "BIG.ZIP             0 bytes") + Line(kIndent + "Terminated.")},
      {"missing",
       {},
       {"/C", "BIG.ZIP", "100"},
       Line("*** SPLIX: Unable to find the file to cut up:") + Line(kIndent + "BIG.ZIP") +
           Line(kIndent + "Check file name, directory, and disk.")},
      {"a directory is not a file",
       {},
       {"/C", "SUB", "100"},
       Line("*** SPLIX: Unable to find the file to cut up:") + Line(kIndent + "SUB.") +
           Line(kIndent + "Check file name, directory, and disk.")},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each row, since files of an earlier row, such as an existing log,
    // would change the outcome of the next.
    dir_ = MakeTempDir();
    // A row can list only files, so the directory that the last row names is made here, before the
    // listing below is taken.
    if (c.args[1] == "SUB") {
      ASSERT_EQ(mkdir(Path("SUB").c_str(), 0755), 0);
    }
    std::vector<std::string> before;
    for (const auto& [name, content] : c.files) WriteFile(Path(name), content);
    before = ListDir(dir_);
    // No answer is prepared because a refusal must come before the question.
    RunResult r = Cut(c.args, "");
    EXPECT_EQ(r.exit_code, 4);
    // Each row with a third argument uses "100", that is 100 * 1024 = 102400 bytes; the one
    // without it gets the default of 32768.
    const std::string size_line = c.args.size() > 2
                                      ? "Maximum size of the pieces:      102400 bytes"
                                      : "Maximum size of the pieces:       32768 bytes";
    // The full output is compared. The refusal follows the line of the maximum directly, so no
    // line about creating a log file may come between them.
    EXPECT_EQ(r.console, kBanner + Line(size_line) + c.message + kEnd);
    EXPECT_EQ(ListDir(dir_), before);
    for (const auto& [name, content] : c.files) {
      EXPECT_EQ(Contents(Path(name)), content);
    }
  }
}

TEST_F(CutTest, The3699thPieceIsTheLastThereIs) {
  // The numbers run 001 to 999, A00 to Z99 and _00 to _99: 999 + 2600 + 100 = 3699. The file fills
  // a piece of 1024 bytes for each of them, with nothing over.
  const std::string original = Put("F.BIN", NoCr(3699 * 1024));
  // 3699 pieces take wine 10 s and more on a loaded machine.
  RunOptions options = Here({"/C", "F.BIN", "1"}, {{"? [Y/N] ", "N"}});
  options.timeout_ms = 90000;
  RunResult r = Checked(options);
  EXPECT_EQ(r.exit_code, 0);
  const std::string list = Contents(Path("F.000"));
  // Each entry is seven bytes, "F.001" with its CR LF, so entry i, counted from 0, starts at i *
  // 7. Entries 0 to 998 are the plain numbers, which puts F.A00 at 999, F.Z99 at 999 + 2600 - 1 =
  // 3598 and F._00 right after it.
  EXPECT_EQ(list.size(), 3699u * 7);
  EXPECT_EQ(list.substr(999 * 7, 7), "F.A00\r\n");
  EXPECT_EQ(list.substr(3598 * 7, 7), "F.Z99\r\n");
  EXPECT_EQ(list.substr(3599 * 7, 7), "F._00\r\n");
  EXPECT_EQ(list.substr(3698 * 7), "F._99\r\n");
  EXPECT_EQ(Joined("F.000"), original);
}

// A file that 3699 full pieces cannot hold is refused before anything is
// written, with the smallest size that would do.
TEST_F(CutTest, OneMorePieceThanThereAreNumbersIsRefusedAtTheStart) {
  // The first two rows are one byte more than 3699 full pieces hold, so the next K is the answer.
  // The third needs 5000 bytes a piece, which is 4.9 K and must be rounded up to 5.
  const struct {
    const char* size_word;
    int64_t size;
    const char* advice;
  } cases[] = {
      {"1", 3699 * 1024 + 1, "The smallest size that would do: 2"},
      {"2", 3699 * 2048 + 1, "The smallest size that would do: 3"},
      {"1", 3699 * 5000, "The smallest size that would do: 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Prepares the fixture again for each row, as the listing at the end of the loop expects F.BIN
    // and nothing else.
    SetUp();
    WriteFile(Path("F.BIN"), std::string(static_cast<size_t>(c.size), 'x'));
    RunResult r = Cut({"/C", "F.BIN", c.size_word}, "");
    EXPECT_EQ(r.exit_code, 4);
    const int64_t max = std::stoll(c.size_word) * 1024;
    // The number is padded to 12 columns by hand: "1024" gets eight spaces. The subtraction is
    // unsigned, so the field must not be longer than 12 digits; these rows have four.
    const std::string field = std::to_string(max);
    EXPECT_EQ(r.console,
              kBanner +
                  Line("Maximum size of the pieces:" + std::string(12 - field.size(), ' ') + field +
                       " bytes") +
                  Line("*** SPLIX: too many file fragments") + Line(kIndent + c.advice) + kEnd)
        << Visible(r.console);
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"F.BIN"});
  }
}

// Makes `path` a sparse file of `size` bytes; false, and no file, when the
// file system does not allow that size.
bool Sparse(const std::string& path, int64_t size) {
  // O_EXCL makes the call fail when the path exists. The unlink below can therefore remove only a
  // file that this call has just created.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  // ftruncate sets the length without writing data, and the whole range reads as zero bytes. That
  // makes huge test files quick to create on file systems that support holes.
  const bool made = ftruncate(fd, size) == 0;
  close(fd);
  if (!made) unlink(path.c_str());
  return made;
}

// The largest size that ftruncate gives `path`, which it leaves that large;
// 0 when it gives none.
int64_t LargestSparse(const std::string& path) {
  // Creates the empty file and shows that size 0 is accepted, which is the starting value of
  // `fits` below.
  if (!Sparse(path, 0)) return 0;
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return 0;
  // `fits` is a size that ftruncate has taken and `fails` one that it refuses. The starting value
  // of `fails` is not tried here: the caller comes here after the largest size was refused in the
  // same directory.
  int64_t fits = 0, fails = std::numeric_limits<int64_t>::max();
  // Each round halves the gap and moves one of the two ends to the tried size, so the loop ends
  // after about 63 rounds with `fits` directly below `fails`.
  while (fails - fits > 1) {
    // The midpoint is built from the difference, since fits + fails could exceed the range of
    // int64_t.
    const int64_t size = fits + (fails - fits) / 2;
    (ftruncate(fd, size) == 0 ? fits : fails) = size;
  }
  // The last size tried may be a refused one, so the length is set to `fits` once more, and 0 is
  // returned if even that does not work.
  const bool left = ftruncate(fd, fits) == 0;
  close(fd);
  return left ? fits : 0;
}

// A file as large as a file can be, in the scratch directory or else in
// memory (tmpfs allows it where ext4 does not), or else as large as the
// scratch directory allows, is refused before anything is written.
TEST_F(CutTest, TheLargestFileThereCanBeIsRefusedAtTheStart) {
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  std::string in_memory;
  if (!Sparse(Path("huge.bin"), kLargest)) {
    char shm[] = "/dev/shm/splix-huge-XXXXXX";
    if (mkdtemp(shm) != nullptr) {
      if (Sparse(std::string(shm) + "/huge.bin", kLargest)) {
        // Path() and the run below follow `dir_`, so pointing it at the directory in memory moves
        // the whole test there. `in_memory` remembers that this directory has to be removed at the
        // end.
        in_memory = dir_ = shm;
      } else {
        // Sparse() leaves no file behind when it fails, so the directory is empty and rmdir can
        // remove it.
        rmdir(shm);
      }
    }
  }
  int64_t size = kLargest;
  // No file here means that both attempts at the full size failed and `dir_` is still the scratch
  // directory.
  if (!Exists(Path("huge.bin"))) size = LargestSparse(Path("huge.bin"));
  // 999999998976 is 976562499 * 1024, the largest size of a piece. A file of no more than 3699
  // such pieces could be cut with some size, so the message expected below would not apply and the
  // test is skipped.
  if (size <= int64_t{3699} * 999999998976) {
    GTEST_SKIP() << "no file system here takes a sparse file larger than 3699 pieces of the "
                    "largest size";
  }
  RunResult r = Cut({"/C", "huge.bin", "1000000", "/N"}, "");
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.console, kBanner + Line("Maximum size of the pieces:  1024000000 bytes") +
                           Line("*** SPLIX: too many file fragments") +
                           Line(kIndent + "Even the largest size, 976562499K, would not do.") +
                           kEnd)
      << "size " << size << ": " << Visible(r.console);
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"huge.bin"});
  // The directory in memory lies outside the scratch directory and is removed here by hand. The
  // checks above are EXPECT, so a failed one still lets control reach this point.
  if (!in_memory.empty()) {
    unlink(Path("huge.bin").c_str());
    rmdir(in_memory.c_str());
  }
}

// `value` right-aligned in `width` columns, or asterisks filling them.
std::string Right(int64_t value, size_t width) {
  const std::string digits = std::to_string(value);
  // This test must come before the padding, because width - digits.size() is unsigned and would
  // wrap to a huge count.
  if (digits.size() > width) return std::string(width, '*');
  return std::string(width - digits.size(), ' ') + digits;
}

// A size word in K, M or G, in either case, is shown as its bytes in the
// line of the maximum: a sparse file of exactly that size is already small
// enough, and nothing is written.
TEST_F(CutTest, SizeWordsWithUnitsShowTheirMaximum) {
  // 976562499 K is 999999998976 bytes, the last whole K that fits 12 digits; one K more is
  // 1000000000000. The M and G rows are likewise the largest whole units below that limit: 953674
  // * 1048576 = 999999668224, and 932G would pass it.
  const struct {
    const char* word;
    int64_t bytes;
  } cases[] = {
      {"1400k", 1433600},        {"1400K", 1433600},
      {"700M", 734003200},       {"4G", 4294967296},
      {"4g", 4294967296},        {"976562499", 999999998976},  // the largest
      {"953674m", 999999668224}, {"931G", 999653638144},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    SetUp();
    if (!Sparse(Path("BIG.ZIP"), c.bytes)) {
      // A row whose file cannot be made counts as a failure, not as a skip, but the other rows
      // still run.
      ADD_FAILURE() << "no sparse file of " << c.bytes << " bytes here";
      continue;
    }
    RunResult r = Cut({"/C", "BIG.ZIP", c.word}, "");
    EXPECT_EQ(r.exit_code, 4);
    // The note on FAT32 is expected from 4294967296 bytes on, since a file there can hold at most
    // 4294967295. So 4G brings it and 700M does not. It stands between the maximum and the
    // refusal.
    EXPECT_EQ(r.console,
              kBanner + Line("Maximum size of the pieces:" + Right(c.bytes, 12) + " bytes") +
                  (c.bytes > 4294967295 ? Line("Pieces this large do not fit on FAT32 media (most "
                                               "sticks and cards);") +
                                              Line("4095M gives pieces that do.")
                                        : "") +
                  Line("*** SPLIX: The file is already smaller than the  desired value:") +
                  Line(kIndent + "BIG.ZIP  " + Right(c.bytes, 12) + " bytes") +
                  Line(kIndent + "Terminated.") + kEnd)
        << Visible(r.console);
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"BIG.ZIP"});
  }
}

// The pieces of a sparse file in a size word with a unit, and of 32769 K,
// where NBLK blocks of BLKSIZE would hold 1024 bytes more than the maximum:
// every full piece holds the maximum shown, the last the rest.
TEST_F(CutTest, PiecesHoldTheMaximumShown) {
  const struct {
    const char* word;
    int64_t max;
    int pieces;  // full ones, then one of a byte
    bool in_memory;
  } cases[] = {
      {"1M", 1048576, 3, false},
      {"1400k", 1433600, 2, false},
      {"32769", 33555456, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    SetUp();
    std::string shm_dir;
    if (c.in_memory) {
      char shm[] = "/dev/shm/splix-pieces-XXXXXX";
      if (mkdtemp(shm) == nullptr) {
        // Only this row is skipped when there is no directory in memory; the others do not depend
        // on it.
        std::printf("no /dev/shm: %s skipped\n", c.word);
        continue;
      }
      shm_dir = dir_ = shm;
    }
    // One byte more than the full pieces hold, so that a further piece of a single byte must
    // follow: 3 * 1048576 + 1 = 3145729 gives three full pieces and BIG.004 with one byte.
    const int64_t size = c.max * c.pieces + 1;
    ASSERT_TRUE(Sparse(Path("BIG.ZIP"), size));
    RunResult r = Cut({"/C", "BIG.ZIP", c.word});
    EXPECT_EQ(r.exit_code, 0);
    std::string pieces;
    std::vector<std::string> files = {"BIG.000", "BIG.SUM", "BIG.ZIP"};
    for (int i = 1; i <= c.pieces + 1; ++i) {
      // The name is built with a single digit, so a row may have at most eight full pieces.
      const std::string name = "BIG.00" + std::to_string(i);
      files.push_back(name);
      if (i <= c.pieces) pieces += Warning(name);
      // The size of a piece has six columns. The full pieces here have seven or more digits and
      // show asterisks, which is why the true size is also read from the disk with stat.
      pieces += Status(name + Right(i <= c.pieces ? c.max : 1, 6) + " bytes");
      struct stat st;
      ASSERT_EQ(stat(Path(name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_size, i <= c.pieces ? c.max : 1) << name;
    }
    EXPECT_EQ(r.console, Head("Maximum size of the pieces:" + Right(c.max, 12) + " bytes",
                              "BIG.ZIP", Right(size, 12)) +
                             pieces + Tail("BIG.") + Asked("\r\n\n", "Delete BIG.ZIP? [Y/N] ") +
                             Line("Keeping the original file: BIG.ZIP") + kEndAfterQuestion)
        << Visible(r.console);
    EXPECT_EQ(ListDir(dir_), Sorted(files));
    // The sparse original reads as zero bytes throughout, so the joined pieces must be exactly
    // `size` of them.
    EXPECT_TRUE(SameBytes(Joined("BIG.000"), std::string(static_cast<size_t>(size), '\0')));
    // Only the directory in memory is cleared here. rmdir needs it empty, so each expected file is
    // removed first.
    if (!shm_dir.empty()) {
      for (const std::string& name : files) unlink(Path(name).c_str());
      rmdir(shm_dir.c_str());
    }
  }
}

// Above 1000000 K the smallest size that would do is written with its unit:
// G or M where exact, else K. Sparse files, refused before anything is
// written; a size that the file system here does not take is skipped.
TEST_F(CutTest, TheSmallestSizeThatWouldDoMayHaveAUnit) {
  // The first file is one byte over 3699 pieces of 1000000 K. The second needs 2^31 bytes a piece,
  // exactly 2G. The third needs 2050M, which is no whole number of G and is therefore given in M.
  // The int64_t factor comes first so that the products are computed in 64 bits.
  const struct {
    const char* word;
    int64_t size;
    const char* advice;
  } cases[] = {
      {"1000000", int64_t{3699} * 1024000000 + 1, "The smallest size that would do: 1000016K"},
      {"1G", int64_t{3699} * (int64_t{1} << 31), "The smallest size that would do: 2G"},
      {"1G", int64_t{3699} * 1025 * 1024 * 1024 * 2, "The smallest size that would do: 2050M"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    SetUp();
    if (!Sparse(Path("F.BIN"), c.size)) {
      std::printf("no sparse file of %lld bytes here: skipped\n", static_cast<long long>(c.size));
      continue;
    }
    RunResult r = Cut({"/C", "F.BIN", c.word}, "");
    EXPECT_EQ(r.exit_code, 4);
    // The second character tells the two size words apart: "1G" has the G there, "1000000" a zero.
    const int64_t max = c.word[1] == 'G' ? int64_t{1} << 30 : int64_t{1024000000};
    EXPECT_EQ(r.console, kBanner + Line("Maximum size of the pieces:" + Right(max, 12) + " bytes") +
                             Line("*** SPLIX: too many file fragments") + Line(kIndent + c.advice) +
                             kEnd)
        << Visible(r.console);
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"F.BIN"});
  }
}

// A name typed on the command line is shown with every control character as
// one "?", in every line of a cut and of a restore that shows it; the files
// keep the bytes as typed.
TEST_F(CutTest, ControlCharactersOfATypedNameAreShownAsQuestionMarks) {
  // The literals are split after a hex escape because the next character, such as the 2 or the b,
  // is itself a hex digit and would be read as part of the escape.
  const struct {
    const char* what;
    std::string typed;    // the name without its extension
    std::string shown;    // upper-cased as the program shows it
    std::string on_disk;  // as typed, shown so where the name is as on the disk
    bool windows = true;  // whether the Windows build gets the name as typed
  } cases[] = {
      {"CSI in UTF-8",
       "a\xc2\x9b"
       "2Jb",
       "A?2JB", "a?2Jb"},
      {"lone CSI",
       "a\x9b"
       "2Jb",
       "A?2JB", "a?2Jb", false},
      {"DEL",
       "a\x7f"
       "b",
       "A?B", "a?b"},
      {"UTF-8 letters, shown as they are",
       "gr\xc3\xbc\xc3\x9f"
       "e",
       "GR\xc3\xbc\xc3\x9f"
       "E",
       "gr\xc3\xbc\xc3\x9f"
       "e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Wine hands a byte that is no UTF-8 to the program as U+FFFD.
    if (RunsTheWindowsBuild() && !c.windows) continue;
    SetUp();
    const std::string original = Put(c.typed + ".zip", NoCr(3000));
    // The stem with its dot as the console shows it. The files on the disk are looked up through
    // `c.typed` instead, with the bytes as typed.
    const std::string s = c.shown + ".";
    // /N answers the question from the command line, so no step is given, yet the question and an
    // N still appear in the output.
    RunResult r = Splix({"/C", c.typed + ".zip", "1", "/N"});
    EXPECT_EQ(r.exit_code, 0);
    const std::string asked = "\r\n\nDelete " + s + "ZIP? [Y/N] N\r\n";
    // Two spellings meet in this text. Most lines show the upper-cased name, but the check file
    // and the kept original are shown in the case they have on the disk.
    EXPECT_TRUE(ShowedAnswered(
        r,
        Head("Maximum size of the pieces:        1024 bytes", s + "ZIP", "        3000") +
            Warning(s + "001") + Status(s + "001  1024 bytes") + Warning(s + "002") +
            Status(s + "002  1024 bytes") + Status(s + "003   952 bytes") +
            Tail(s, c.on_disk + ".sum") + asked +
            Line("Keeping the original file: " + c.on_disk + ".zip") + kEndAfterQuestion,
        {asked}));
    const std::string t = c.typed + ".";
    EXPECT_EQ(ListDir(dir_),
              Sorted({t + "000", t + "001", t + "002", t + "003", t + "sum", t + "zip"}));
    std::string listed = t;  // upper-cased as typed
    // Only a to z change, by 32. Control bytes and the bytes of UTF-8 letters go into the log
    // untouched, so the log holds the real name and not the one with question marks.
    for (char& ch : listed) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    EXPECT_EQ(Contents(Path(t + "000")),
              listed + "001\r\n" + listed + "002\r\n" + listed + "003\r\n");

    // The original is removed so that the file compared at the end can only have come from the
    // restore.
    ASSERT_EQ(unlink(Path(t + "zip").c_str()), 0);
    r = Splix({"/R", c.typed + ".zip", "/Y"});
    EXPECT_EQ(r.exit_code, 0);
    const std::string deleting = "\r\nDelete the file fragments? [Y/N] Y\r\n";
    // The qualified test::Head reaches the two-argument function of the enclosing namespace.
    // Inside this unnamed namespace a plain Head would find the one for cuts, which hides it.
    EXPECT_TRUE(ShowedAnswered(
        r,
        test::Head(s + "ZIP", s + "000") + Countdown(s + "001", 1024) + Countdown(s + "002", 1024) +
            Countdown(s + "003", 952) + Created(s + "ZIP", 3000) + deleting +
            Status("Deleting: " + s + "001") + Status("Deleting: " + s + "002") +
            Status("Deleting: " + s + "003") + Clean() + kEndAfterQuestion,
        {deleting}));
    // With /Y the restore also removes the pieces, the log and the check file, so only the
    // restored file is left.
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{t + "zip"});
    EXPECT_TRUE(SameBytes(Contents(Path(t + "zip")), original));
  }
}

// A file that fits only while every number is free runs out of numbers when
// one is taken: the cut skips the taken name, stops after the last number and
// removes its temporary log file.
TEST_F(CutTest, ATakenNameCanStillLeaveTooFewNumbers) {
  // This is exactly what 3699 free numbers hold, so the check at the start lets it pass. With
  // F.500 taken only 3698 pieces can be written, and the last 1024 bytes find no number after
  // F._99.
  WriteFile(Path("F.BIN"), NoCr(3699 * 1024));
  WriteFile(Path("F.500"), "taken");
  // Writing and then removing 3698 pieces takes a while under wine.
  RunOptions options = Here({"/C", "F.BIN", "1"});
  options.timeout_ms = 120000;
  RunResult r = Checked(options);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(
      EndsWith(r.console, Status("F._99  1024 bytes") + Line("*** SPLIX: too many file fragments") +
                              Line("Removed 3698 file fragments that this cut made.") + kEnd));
  EXPECT_FALSE(Exists(Path("F.$$$")));
  EXPECT_FALSE(Exists(Path("F.000")));
  EXPECT_EQ(Contents(Path("F.500")), "taken");
  // The taken file stays beside the original: the clean-up removes the pieces that this cut wrote,
  // not every file with a piece name.
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"F.500", "F.BIN"}));
}

TEST_F(CutTest, PiecesOfAMillionBytesOrMoreShowAsterisks) {
  // The sizes lie on both sides of the six-column field: 1433600 has seven digits and turns into
  // asterisks, while 999999 just fits and touches the name.
  WriteFile(Path("BIG.ISO"), NoCr(1433600 + 999999));
  RunResult r = Cut({"/C", "BIG.ISO", "1400"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.console.find(Status("BIG.001****** bytes")), std::string::npos);
  EXPECT_NE(r.console.find(Status("BIG.002999999 bytes")), std::string::npos);
}

// One injected failure and the state it must leave. `faults` goes through Cut() to the run. It
// names an operation, in some rows with a file, and the result to give; "#2" picks the second such
// call, as in read#2, where one piece has already been made.
struct CutFailure {
  const char* faults;
  std::string answer;             // for the question; empty: not reached
  std::string message;            // from the first line of the report on
  std::vector<std::string> left;  // every file left
  std::string tmp_lists = "";     // what BIG.$$$ lists when it is left
};

TEST_F(CutTest, FailuresKeepTheOriginalAndRemoveWhatTheCutMade) {
  const char* kWrite = "Unable to write to the above file. Check disk space and drive.";
  const char* kRead = "Unable to read from the above file. Check the drive.";
  const std::initializer_list<std::string_view> kTooMany = {
      "Too many files are needed.", "See your DOS manual about slightly increasing",
      "the FILES= parameter in CONFIG.SYS."};
  const std::vector<std::string> kListed = {"BIG.000", "BIG.001", "BIG.002", "BIG.003", "BIG.ZIP"};
  const std::vector<std::string> kAll = {"BIG.000", "BIG.001", "BIG.002",
                                         "BIG.003", "BIG.SUM", "BIG.ZIP"};
  const std::string kNoMemory = Line("*** SPLIX: Program out of memory.") +
                                Line(kIndent + "Free some memory, then try again.");
  // The rows follow the course of a cut. Up to the saving of the log and check files, a failure
  // removes the cut's own files and leaves BIG.ZIP alone. From the rename on, the set is complete
  // and stays: a failed rename even keeps BIG.$$$, so that it can be renamed by hand. In the
  // persist#3 row the Yes is not carried out, because the log could not be saved.
  const CutFailure cases[] = {
      {"query:BIG.ZIP=62",
       "",
       Line("*** SPLIX: Unexpected error searching for the file to cut up:") +
           Report("BIG.ZIP", kTooMany),
       {"BIG.ZIP"}},
      {"query:BIG.000=62",
       "",
       Line("*** SPLIX: Unexpected error checking for the log file:") + Report("BIG.000", kTooMany),
       {"BIG.ZIP"}},
      {"query:BIG.$$$=62",
       "",
       Line("*** SPLIX: Unexpected error checking for the log file:") + Report("BIG.$$$", kTooMany),
       {"BIG.ZIP"}},
      {"open:BIG.$$$=16406",
       "",
       Line("*** SPLIX: Unable to create the log file of the file fragments:") +
           Report("BIG.$$$",
                  {"Unable to create the above file.", "Disk or directory may be full."}),
       {"BIG.ZIP"}},
      {"open:BIG.ZIP=16463",
       "",
       Line("*** SPLIX: Unable to access the file to cut:") +
           Report("BIG.ZIP", {"*** IOERR: error code:          79"}),
       {"BIG.ZIP"}},
      {"read#2=-1",
       "",
       Line("*** SPLIX: Premature end to the file to cut:") +
           Report("BIG.ZIP", {"Unexpected end of file encountered.",
                              "Check the above file for completeness."}) +
           Line("Removed the file fragment that this cut made."),
       {"BIG.ZIP"}},
      {"read#2=18476",
       "",
       Line("*** SPLIX: Error while reading the file to cut:") +
           Line(kIndent + "Characters left:        1476     File:") + Report("BIG.ZIP", {kRead}) +
           Line("Removed the file fragment that this cut made."),
       {"BIG.ZIP"}},
      {"query:BIG.002=62",
       "",
       Line("*** SPLIX: Unexpected error checking for the next file fragment:") +
           Report("BIG.002", kTooMany) + Line("Removed the file fragment that this cut made."),
       {"BIG.ZIP"}},
      {"open:BIG.002=16406",
       "",
       Line("*** SPLIX: Unable to create the next file fragment:") +
           Report("BIG.002",
                  {"Unable to create the above file.", "Disk or directory may be full."}) +
           Line("Removed the file fragment that this cut made."),
       {"BIG.ZIP"}},
      {"open:BIG.002=bad_alloc", "", kNoMemory, {"BIG.ZIP"}},
      {"write#2=18477",
       "",
       Line("*** SPLIX: Unable to add to the file fragment:") + Report("BIG.002", {kWrite}) +
           Line("Removed 2 file fragments that this cut made."),
       {"BIG.ZIP"}},
      {"close:BIG.002=16427",
       "",
       Line("*** SPLIX: Unable to save the file fragment:") +
           Report("BIG.002", {"Unable to close the above file. Check disk space and drive."}) +
           Line("Removed 2 file fragments that this cut made."),
       {"BIG.ZIP"}},
      {"writeline#2=18477",
       "",
       Status("BIG.002  1024 bytes") + Line("*** SPLIX: Error writing to the log file:") +
           Report("BIG.$$$", {kWrite}) + Line("Removed 2 file fragments that this cut made."),
       {"BIG.ZIP"}},
      {"close:BIG.$$$=16427",
       "",
       Status("BIG.003   452 bytes") + Line("*** SPLIX: Unable to save the log file:") +
           Report("BIG.$$$", {"Unable to close the above file. Check disk space and drive."}) +
           Line("Removed 3 file fragments that this cut made."),
       {"BIG.ZIP"}},
      {"rename=1",
       "",
       Line("*** SPLIX: Unable to rename the file:") + Line(kIndent + "BIG.$$$") +
           Line(kIndent + "to;") + Line(kIndent + "BIG.000") +
           Line(kIndent + "Try doing this manually!") + Line(kIndent + "Exiting."),
       {"BIG.$$$", "BIG.001", "BIG.002", "BIG.003", "BIG.SUM", "BIG.ZIP"},
       "BIG.001\r\nBIG.002\r\nBIG.003\r\n"},
      {"query:BIG.000#2=62", "",
       Line("*** SPLIX: Unexpected error checking for the log file:") + Report("BIG.000", kTooMany),
       kAll},
      // The check file and the log file are saved before the log file's
      // name claims the set.
      {"persist=18477",
       "",
       Line("*** SPLIX: Unable to save the check file:") + Report("BIG.SUM", {kWrite}) +
           Line("Removed 3 file fragments and the check file that this cut made."),
       {"BIG.ZIP"}},
      {"persist#3=18477", "Y",
       Line("*** SPLIX: Exiting, but unable to delete the original file:") +
           Line(kIndent + "BIG.ZIP") + Line("*** SPLIX: Unable to save the log file:") +
           Report("BIG.000", {kWrite}),
       kAll},
      {"delete:BIG.ZIP=16435", "Y",
       Line("*** SPLIX: Exiting, but unable to delete the original file:") +
           Report("BIG.ZIP",
                  {"Unable to delete the above file.", "Check the drive and file attributes."}),
       kAll},
  };
  for (const CutFailure& c : cases) {
    SCOPED_TRACE(c.faults);
    dir_ = MakeTempDir();
    // 2500 = 1024 + 1024 + 452, which explains the numbers in the messages: after the first piece
    // 1476 characters are left, and the third has 452 bytes.
    const std::string original = Put("BIG.ZIP", NoCr(2500));
    RunResult r = Cut({"/C", "BIG.ZIP", "1"}, c.answer, c.faults);
    EXPECT_EQ(r.exit_code, 4);
    // A row with an answer has passed the question, after which the program ends with a different
    // closing text. The rows with an empty answer must fail before it.
    EXPECT_TRUE(EndsWith(r.console, c.message + (c.answer.empty() ? kEnd : kEndAfterQuestion)))
        << r.console;
    EXPECT_EQ(ListDir(dir_), c.left);
    // Holds for each row, also for those answered Y: a failure after the question must not cost
    // the original.
    EXPECT_EQ(Contents(Path("BIG.ZIP")), original);
    // Only the failed rename leaves the temporary log. It must list the whole set, since it
    // becomes the log once it is renamed.
    if (!c.tmp_lists.empty()) {
      EXPECT_EQ(Contents(Path("BIG.$$$")), c.tmp_lists);
    }
    // Every piece left holds the bytes of the original at its place.
    CheckPieces("BIG.", original);
  }
}

}  // namespace
}  // namespace splix::test
