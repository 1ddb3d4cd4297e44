// Restoring, end to end: round trips through a real cut, hand-edited log
// files, and every failure with what it leaves on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

// Numbers its lines so that no two are alike: a piece that is lost, doubled or joined in the wrong
// order then shows up when the contents are compared.
std::string CrLfText(size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "line " + std::to_string(line) + " of a text that is cut between lines\r\n";
  }
  // The loop stops at or past the size, so this only ever cuts and never pads with zero bytes. The
  // text may therefore end inside a line or between CR and LF.
  text.resize(size);
  return text;
}

// Tests with several cases assign a fresh scratch directory to dir_ for each one, and the paths
// and listings that follow refer to it. Paths must therefore be built after that assignment, not
// before it.
class RestoreTest : public E2eTest {
 protected:
  // Three pieces A.001 (40000 bytes), A.002 (0 bytes), A.003 (5 bytes) and
  // their log file.
  std::string MakeThreePieces() {
    std::string a1 = RandomBytes(40000, 1);
    WriteFile(Path("A.001"), a1);
    WriteFile(Path("A.002"), "");
    WriteFile(Path("A.003"), "three");
    WriteFile(Path("A.000"), "A.001\r\nA.002\r\nA.003\r\n");
    // The content a restore must give: 40000 + 0 + 5 = 40005 bytes, in the order of the log. The
    // empty piece adds nothing but is still a file to be listed and deleted.
    return a1 + "three";
  }
};

// One file to cut and restore. The size word counts units of 1024 bytes: with "1", 3 * 1024 bytes
// fill three pieces exactly, and one byte more needs a fourth piece holding a single byte.
struct RoundTrip {
  const char* name;
  std::string content;
  std::string size_word;  // empty: no size
};

TEST_F(RestoreTest, CutThenRestoreGivesTheOriginalBack) {
  const RoundTrip cases[] = {
      {"exact multiple of the piece size", RandomBytes(3 * 1024, 2), "1"},
      {"one byte more", RandomBytes(3 * 1024 + 1, 3), "1"},
      {"text with CR LF lines", CrLfText(200000), "20"},
      {"binary, default size", RandomBytes(100000, 4), ""},
      {"binary, large pieces", RandomBytes(3 * 1024 * 1024 + 17, 5), "1000"},
  };
  for (const RoundTrip& c : cases) {
    // Each answer gets its own cut in a new directory, because "Y" deletes the pieces that the
    // other answer would need.
    for (const char* answer : {"N", "Y"}) {
      SCOPED_TRACE(std::string(c.name) + ", answered " + answer);
      dir_ = MakeTempDir();
      WriteFile(Path("orig.dat"), c.content);
      std::vector<std::string> cut = {"/C", "orig.dat"};
      // Without a size the argument is left out altogether; an empty one would be a different
      // command line.
      if (!c.size_word.empty()) cut.push_back(c.size_word);
      // "Y" to the cut's question removes the original, and the next line insists on that. Were it
      // still there, /R would refuse to run, and the comparison below would read the original
      // instead of a restored file.
      ASSERT_EQ(Splix(cut, {{"? [Y/N] ", "Y"}}).exit_code, 0);
      ASSERT_FALSE(Exists(Path("orig.dat")));
      // Taken before the restore, so that after "N" the directory can be compared with exactly
      // what the cut left, log file included.
      const std::vector<std::string> pieces = ListDir(dir_);

      RunResult r = Splix({"/R", "orig.dat"}, {{"? [Y/N] ", answer}});
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(Contents(Path("orig.dat")), c.content);
      // The console shows the name in capitals, while the file on disk is created in the case that
      // was typed.
      EXPECT_NE(r.console.find(Created("ORIG.DAT", c.content.size()) + kDeleteQuestion),
                std::string::npos)
          << r.console;
      // After "Y" the clean-up status comes last before the closing text; after "N" nothing stands
      // between the question and that text.
      EXPECT_TRUE(
          EndsWith(r.console, (answer[0] == 'Y' ? Clean() : kDeleteQuestion) + kEndAfterQuestion));
      std::vector<std::string> left = ListDir(dir_);
      if (answer[0] == 'Y') {
        // The whole set must be gone, not only the numbered pieces: the log file and anything else
        // the cut made count as leftovers here.
        EXPECT_EQ(left, std::vector<std::string>{"orig.dat"});
      } else {
        std::vector<std::string> expected = pieces;
        expected.push_back("orig.dat");
        // The lists are compared position by position, so the appended name has to be sorted in
        // among the pieces.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected);
      }
    }
  }
}

// Names that the host allows and DOS did not: an extension of four, blanks
// given in one argument, a long name in a deep folder. Each is cut and
// restored, its pieces and log file named after it.
TEST_F(RestoreTest, NamesOfTheHostAreCutAndRestored) {
  // This path has 55 characters. With the name of 196 + 4 = 200 characters below, the typed
  // argument comes to 255.
  const std::string deep = "folder/with/more/than/fifty-one/characters/in/its/path/";
  const std::string long_name = std::string(196, 'x') + ".bin";
  const struct {
    const char* label;
    std::string folder;  // made in the scratch directory
    std::string name;    // the file in it
    std::string base;    // the pieces' names but for their numbers
  } cases[] = {
      {"an extension of four", "", "report.docx", "report."},
      {"blanks in one argument", "", "my holiday video.mp4", "my holiday video."},
      {"200 characters in a deep folder", deep, long_name, std::string(196, 'x') + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir_ = MakeTempDir();
    // For the cases without a folder this names the scratch directory itself; creating a directory
    // that exists is no error.
    std::filesystem::create_directories(Path(c.folder));
    // 3077 bytes cut at "1" give three pieces of 1024 bytes and a fourth of 5, hence the numbers
    // 001 to 004 below.
    const std::string original = RandomBytes(3 * 1024 + 5, 7);
    const std::string typed = c.folder + c.name;
    WriteFile(Path(typed), original);
    RunResult r = Splix({"/C", typed, "1"}, {{"? [Y/N] ", "Y"}});
    ASSERT_EQ(r.exit_code, 0) << r.console;
    const std::string at = c.folder + c.base;
    // The exact list also shows that the original is gone and that the pieces keep the case of the
    // typed name. Beside the pieces stand the log, 000, and a file ending in "sum".
    EXPECT_EQ(ListDir(dir_ + "/" + c.folder),
              (std::vector<std::string>{c.base + "000", c.base + "001", c.base + "002",
                                        c.base + "003", c.base + "004", c.base + "sum"}));
    std::string upper = at;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF, which a plain char may hold.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The log lists the pieces with their folder and in capitals, though the files on disk have
    // the typed case. The restore below thus works only if listed names are found whatever their
    // case.
    EXPECT_EQ(Listed(at + "000"), (std::vector<std::string>{upper + "001", upper + "002",
                                                            upper + "003", upper + "004"}));

    // The full name is typed again, not that of the log: the restore finds the log by putting 000
    // in place of the extension, so "report.docx" leads to "report.000".
    r = Splix({"/R", typed}, {{"? [Y/N] ", "Y"}});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(Contents(Path(typed)), original);
    EXPECT_EQ(ListDir(dir_ + "/" + c.folder), std::vector<std::string>{c.name});
  }
}

// Pins the whole console text, byte for byte. The empty A.002 gets no countdown but does get its
// "Deleting:" line, and a small "y" counts as yes.
TEST_F(RestoreTest, ExactConsoleOfARestoreAndItsCleanUp) {
  const std::string original = MakeThreePieces();
  RunResult r = Splix({"/R", "A.BIN"}, {{"? [Y/N] ", "y"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.console, Head("A.BIN", "A.000") + Countdown("A.001", 40000) + Countdown("A.003", 5) +
                           Created("A.BIN", 40005) + kDeleteQuestion + Status("Deleting: A.001") +
                           Status("Deleting: A.002") + Status("Deleting: A.003") + Clean() +
                           kEndAfterQuestion);
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"A.BIN"});
  EXPECT_EQ(Contents(Path("A.BIN")), original);
}

// The log holds four names among blank lines. Blanks, a tab and an escape character after a name
// are dropped, blanks before it do not hinder the search, and the last name counts although no CR
// LF ends it.
TEST_F(RestoreTest, HandEditedLogFilesAreRead) {
  const std::string a1 = RandomBytes(32769, 6);
  WriteFile(Path("A.001"), a1);
  // On disk in small letters but listed in capitals; further down, "a.001" is the reverse.
  WriteFile(Path("a.002"), "second");
  WriteFile(Path("A.003"), "third");
  WriteFile(Path("A.000"), "\r\nA.001  \t\r\n   A.002\r\n\r\n \t \r\na.001 \x1b\r\nA.003");
  RunResult r = Splix({"/R", "A.BIN"}, {{"? [Y/N] ", "Y"}});
  EXPECT_EQ(r.exit_code, 0);
  // A piece listed twice is joined twice, so the file has 32769 + 6 + 32769 + 5 = 65549 bytes.
  EXPECT_EQ(Contents(Path("A.BIN")), a1 + "second" + a1 + "third");
  // Names are shown as the log has them, with their case and leading blanks, and not as they are
  // on disk.
  EXPECT_NE(r.console.find(Countdown("A.001", 32769) + Countdown("   A.002", 6) +
                           Countdown("a.001", 32769) + Countdown("A.003", 5)),
            std::string::npos)
      << r.console;
  // A name listed twice is deleted once; the second listing finds nothing.
  EXPECT_TRUE(EndsWith(r.console, kDeleteQuestion + Status("Deleting: A.001") +
                                      Status("Deleting:    A.002") + Status("Deleting: A.003") +
                                      Clean() + kEndAfterQuestion))
      << r.console;
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"A.BIN"});
}

// A log that lists one piece on every line is restored in memory that does
// not grow with its lines: the record of the joined pieces holds each file
// once (it grew 32 bytes a line, and a million lines ran out of a small
// address space). The peak of 100,000 lines is that of 10,000.
TEST_F(RestoreTest, TheMemoryOfARestoreDoesNotGrowWithTheLinesOfItsLog) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space";
  if (RunsTheWindowsBuild()) GTEST_SKIP() << "RLIMIT_AS and the peak resident set are POSIX's";
  // Restores a log of that many equal lines and returns the peak memory of the run in KiB. It uses
  // EXPECT throughout, since ASSERT needs a function that returns void and cannot stand in a
  // lambda that returns a value.
  const auto peak_kib = [this](int lines) -> int64_t {
    dir_ = MakeTempDir();
    WriteFile(Path("A.001"), "x");
    std::string log;
    for (int i = 0; i < lines; ++i) log += "A.001\r\n";
    WriteFile(Path("A.000"), log);
    RunOptions options = Here({"/R", "A.BIN"}, {{"? [Y/N] ", "N"}});
    // 40 MiB of address space for the whole process, so a restore whose memory grows steeply with
    // the log fails outright here, before the peaks are even compared.
    options.address_space_limit = 40 << 20;
    options.timeout_ms = 100000;
    RunResult r = Checked(options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string expected = Head("A.BIN", "A.000");
    // Each line has a countdown of its own, even though all of them name the same file.
    for (int i = 0; i < lines; ++i) expected += Countdown("A.001", 1);
    expected += Created("A.BIN", lines) + kDeleteQuestion + kEndAfterQuestion;
    EXPECT_TRUE(SameBytes(r.console, expected));
    EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), std::string(lines, 'x')));
    EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.BIN"}));
    // Two peaks of zero would pass the comparison at the end without anything having been
    // measured.
    EXPECT_GT(r.peak_kib, 0);
    return r.peak_kib;
  };
  // The memory that every run needs is in both figures and cancels out in their difference. The
  // bound is tight: 90,000 * 8 = 720,000 bytes are about 703 KiB, just over the 700 allowed.
  const int64_t few = peak_kib(10000);
  const int64_t many = peak_kib(100000);
  // 90,000 lines more: a record of 8 bytes a line would hold 720 KB more.
  EXPECT_LT(many - few, 700) << few << " KiB for 10,000 lines, " << many << " for 100,000";
}

TEST_F(RestoreTest, ADosLogWithCtrlZEndsThere) {
  WriteFile(Path("big.001"), "one");
  WriteFile(Path("big.002"), "two");
  // The literal is split after \x1a because "B" is a hex digit and would be read as part of the
  // escape. If reading went on past Ctrl-Z, the result would be "onetwoone".
  WriteFile(Path("BIG.000"),
            "BIG.001\r\nBIG.002\r\n\x1a"
            "BIG.001\r\n");
  RunResult r = Splix({"/r", "big.zip"}, {{"? [Y/N] ", "N"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Contents(Path("big.zip")), "onetwo");
}

// A log with nothing but blank lines is no error: the restored file is made with 0 bytes, and the
// clean-up question is still asked.
TEST_F(RestoreTest, EmptyLogGivesAnEmptyFile) {
  WriteFile(Path("BIG.000"), "\r\n  \r\n");
  RunResult r = Splix({"/R", "BIG.ZIP"}, {{"? [Y/N] ", "N"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.console, Head("BIG.ZIP", "BIG.000") + Created("BIG.ZIP", 0) + kDeleteQuestion +
                           kEndAfterQuestion);
  EXPECT_EQ(Contents(Path("BIG.ZIP")), "");
}

// The longest path of the host (PATH_MAX - 1 on Linux) is the limit of a
// listed name; a name of today's DOS length and more is read as any other.
TEST_F(RestoreTest, NamesAsLongAsTheHostsPathsAreTheLimit) {
  // 204 characters, far more than DOS allowed and well below the limit on either platform.
  const std::string name = std::string(200, 'P') + ".001";
  WriteFile(Path(name), "two hundred");
  WriteFile(Path("A.000"), name + "\r\n");
  RunResult r = Splix({"/R", "A.BIN"}, {{"? [Y/N] ", "N"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Contents(Path("A.BIN")), "two hundred");

  // The Windows build's paths end at 259 characters (MAX_PATH less its end).
  const size_t limit = RunsTheWindowsBuild() ? 259 : 4095;
  // Exactly as long as the limit, so the "X" added below makes the shortest name that is refused.
  const std::string longest = std::string(limit - 4, 'P') + ".001";
  struct {
    std::string line;
    // The report shows only the last 68 characters. With a limit of 4095 the first name has 4096,
    // so substr(4028) leaves 63 times "P" and ".001X".
    std::string shown;
  } too_long[] = {
      {longest + "X", (longest + "X").substr(limit + 1 - 68)},
      {std::string(10000, 'Q'), std::string(68, 'Q')},  // the last 68 read
  };
  for (const auto& c : too_long) {
    dir_ = MakeTempDir();
    WriteFile(Path("A.000"), c.line + "\r\n");
    // No answers are supplied: the name is refused before any question, and the listing below
    // shows that no part of A.BIN stays.
    RunResult r2 = Splix({"/R", "A.BIN"}, {});
    EXPECT_EQ(r2.exit_code, 4);
    EXPECT_EQ(r2.console,
              Head("A.BIN", "A.000") + Line("*** SPLIX: The name of a file fragment is too long:") +
                  Line(kIndent + c.shown) +
                  Line(kIndent + "The limit is " + std::to_string(limit) + " characters.") +
                  Line(kIndent + "Rename the file and change the name in the log file:") +
                  Line("A.000") + kEnd);
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"A.000"});
  }
}

TEST_F(RestoreTest, AMissingPieceMayBeLeftOut) {
  const std::string original = MakeThreePieces();
  ASSERT_EQ(remove(Path("A.003").c_str()), 0);
  // The absent piece comes first, so its question appears before anything is joined. A.002 is not
  // listed, so A.001 alone makes up the result.
  WriteFile(Path("A.000"), "A.003\r\nA.001\r\n");
  const std::string missing =
      Clean() + Status("*** SPLIX: A listed file fragment does not exist:") +
      Line(kIndent + "A.003") + Asked("\r\n", kIndent + "Leave the fragment away? [Y/N] ");
  // A file that lacks a piece is no copy of the set: no clean-up is offered.
  RunResult r = Splix({"/R", "A.BIN"}, {{"away? [Y/N] ", "Y"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.console, Head("A.BIN", "A.000") + missing + Countdown("A.001", 40000) +
                           Created("A.BIN", 40000) +
                           Line("Keeping the file fragments and the log file: one was left away.") +
                           kEndAfterQuestion);
  EXPECT_EQ(Contents(Path("A.BIN")), original.substr(0, 40000));

  // The second run needs the name free again, or it would be refused because the file to restore
  // exists.
  ASSERT_EQ(remove(Path("A.BIN").c_str()), 0);
  // "N" ends the run as a failure with code 4, and no file is left under the name to restore.
  r = Splix({"/R", "A.BIN"}, {{"away? [Y/N] ", "N"}});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.console,
            Head("A.BIN", "A.000") + missing + Line(kIndent + "Terminated.") + kEndAfterQuestion);
  EXPECT_FALSE(Exists(Path("A.BIN")));
}

// Both checks come before any work: the console has the banner but not the heading with the two
// file names, and no question is asked.
TEST_F(RestoreTest, RefusalsTouchNothing) {
  RunResult r = Splix({"/R", "BIG.ZIP"}, {});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.console,
            kBanner +
                Line("*** SPLIX: The required log file listing the fragments does not exist:") +
                Line(kIndent + "BIG.000") +
                Line(kIndent + "Check the file name or restore the file.") + kEnd);
  EXPECT_TRUE(ListDir(dir_).empty());

  WriteFile(Path("BIG.000"), "BIG.001\r\n");
  WriteFile(Path("BIG.001"), "piece");
  // In small letters on purpose: typing BIG.ZIP must find this file and refuse, not write over it
  // or create a second one beside it.
  WriteFile(Path("big.zip"), "precious");
  r = Splix({"/R", "BIG.ZIP"}, {});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.console, kBanner + Line("*** SPLIX: The file to restore already exists:") +
                           Line(kIndent + "BIG.ZIP") +
                           Line(kIndent + "Rename, move or delete this file first.") + kEnd);
  EXPECT_EQ(Contents(Path("big.zip")), "precious");
}

// One fault put into a restore of the three pieces, with the end of the console and the files
// expected afterwards.
struct Failure {
  // An operation, mostly with the file it concerns, then "=" and the error code or exception it
  // meets. A number after "#" picks a later call: "persist" and "persist#2" fail at different
  // stages.
  const char* faults;
  std::string answer;             // for the clean-up question; empty: not reached
  std::string message;            // from the first line of the report on
  bool restored_left;             // the restored file stays (failures after it was closed)
  std::vector<std::string> left;  // pieces and log file left, besides the restored file
};

// Up to the clean-up question a failure leaves all pieces and the log. After it, deletion follows
// the order of the log, stops at the first error and takes the log itself last, so the pieces not
// yet deleted are still listed.
TEST_F(RestoreTest, FailuresRemoveThePartlyRestoredFileAndKeepThePieces) {
  const std::vector<std::string> all = {"A.000", "A.001", "A.002", "A.003"};
  const char* kWrite = "Unable to write to the above file. Check disk space and drive.";
  const char* kRead = "Unable to read from the above file. Check the drive.";
  // Unlike the other reports, this one names no file. It is the same whether memory runs out while
  // joining or during the clean-up.
  const std::string kNoMemory = Line("*** SPLIX: Program out of memory.") +
                                Line(kIndent + "Free some memory, then try again.");
  // Faults on the temporary A.$$$ are reported under A.BIN, the name the user knows. The cases
  // without an answer end before the question; those from "rewind#2" on need "Y" to reach the
  // failing step.
  const Failure cases[] = {
      {"query:A.000=62", "",
       Line("*** SPLIX: Unexpected error looking for the log file:") +
           Report("A.000",
                  {"Too many files are needed.", "See your DOS manual about slightly increasing",
                   "the FILES= parameter in CONFIG.SYS."}),
       false, all},
      {"query:A.BIN=62", "",
       Line("*** SPLIX: Unexpected error checking for the file to restore:") +
           Report("A.BIN",
                  {"Too many files are needed.", "See your DOS manual about slightly increasing",
                   "the FILES= parameter in CONFIG.SYS."}),
       false, all},
      {"open:A.$$$=16406", "",
       Line("*** SPLIX: Unable to create the file to restore:") +
           Report("A.BIN", {"Unable to create the above file.", "Disk or directory may be full."}),
       false, all},
      {"open:A.000=16463", "",
       Line("*** SPLIX: Unable to open the log file listing the file fragments:") +
           Report("A.000", {"*** IOERR: error code:          79"}),
       false, all},
      {"readline#2=18476", "",
       Line("*** SPLIX: Error reading a fragment name from the log file:") +
           Report("A.000", {kRead}),
       false, all},
      {"query:A.003=62", "",
       Line("*** SPLIX: Unexpected error checking for the next file fragment:") +
           Report("A.003",
                  {"Too many files are needed.", "See your DOS manual about slightly increasing",
                   "the FILES= parameter in CONFIG.SYS."}),
       false, all},
      {"open:A.003=16463", "",
       Line("*** SPLIX: Unable to open the next file fragment:") +
           Report("A.003", {"*** IOERR: error code:          79"}),
       false, all},
      {"read:A.003=-1", "",
       Line("*** SPLIX: Premature end of the file fragment:") +
           Report("A.003", {"Unexpected end of file encountered.",
                            "Check the above file for completeness."}),
       false, all},
      {"read:A.001#2=18476", "",
       Line("*** SPLIX: Unable to read the file fragment:") + Report("A.001", {kRead}), false, all},
      {"write#2=18477", "",
       Line("*** SPLIX: Error while adding to the file to restore:") + Report("A.BIN", {kWrite}),
       false, all},
      {"open:A.003=bad_alloc", "", kNoMemory, false, all},
      {"readline#3=bad_alloc", "", kNoMemory, false, all},
      {"close:A.001=16427", "",
       Line("*** SPLIX: Unexpected error closing the file fragment:") +
           Report("A.001", {"Unable to close the above file. Check disk space and drive."}),
       false, all},
      {"close:A.$$$=18477", "",
       Line("*** SPLIX: Error saving the restored file:") + Report("A.BIN", {kWrite}), false, all},
      // Saved under its temporary name before it takes its own.
      {"persist=18477", "",
       Line("*** SPLIX: Error saving the restored file:") + Report("A.BIN", {kWrite}), false, all},
      // Saved with its folder under its own name before "Created:", and so
      // before any question.
      {"persist#2=18477", "",
       Line("*** SPLIX: Error saving the restored file:") + Report("A.BIN", {kWrite}), true, all},
      {"rewind#2=16426", "Y",
       Line("*** SPLIX: Error rewinding the log file:") +
           Report("A.000", {"Unable to position the above file. Check the drive."}),
       true, all},
      {"readline#14=18476",
       "Y",
       Status("Deleting: A.001") +
           Line("*** SPLIX: Unexpected error reading a fragment name from the log file:") +
           Report("A.000", {kRead}),
       true,
       {"A.000", "A.002", "A.003"}},
      {"query:A.002#4=62",
       "Y",
       Status("Deleting: A.001") +
           Line("*** SPLIX: Unexpected error checking for the next file fragment:") +
           Report("A.002",
                  {"Too many files are needed.", "See your DOS manual about slightly increasing",
                   "the FILES= parameter in CONFIG.SYS."}),
       true,
       {"A.000", "A.002", "A.003"}},
      {"open:A.002#2=16463",
       "Y",
       Status("Deleting: A.001") + Line("*** SPLIX: Unable to access the next file fragment:") +
           Report("A.002", {"*** IOERR: error code:          79"}),
       true,
       {"A.000", "A.002", "A.003"}},
      {"open:A.002#2=bad_alloc",
       "Y",
       Status("Deleting: A.001") + kNoMemory,
       true,
       {"A.000", "A.002", "A.003"}},
      {"delete:A.002=16435",
       "Y",
       Status("Deleting: A.001") + Status("Deleting: A.002") +
           Line("*** SPLIX: Unable to delete the file fragment:") +
           Report("A.002",
                  {"Unable to delete the above file.", "Check the drive and file attributes."}),
       true,
       {"A.000", "A.002", "A.003"}},
      {"delete:A.000=16435",
       "Y",
       Status("Deleting: A.001") + Status("Deleting: A.002") + Status("Deleting: A.003") + Clean() +
           Line("*** SPLIX: Unable to delete the log file:") +
           Report("A.000",
                  {"Unable to delete the above file.", "Check the drive and file attributes."}),
       true,
       {"A.000"}},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.faults);
    dir_ = MakeTempDir();
    const std::string original = MakeThreePieces();
    // Read back before the run, to be compared with the log that is left after it.
    const std::string log = Contents(Path("A.000"));
    std::vector<Step> steps;
    if (!c.answer.empty()) steps.push_back({"? [Y/N] ", c.answer});
    RunResult r = Splix({"/R", "A.BIN"}, steps, c.faults);
    EXPECT_EQ(r.exit_code, 4);
    // Only the end is compared, since the headings and countdowns before it depend on how far the
    // run came. The closing text differs once a question has been answered.
    EXPECT_TRUE(EndsWith(r.console, c.message + (c.answer.empty() ? kEnd : kEndAfterQuestion)))
        << r.console;
    std::vector<std::string> expected = c.left;
    if (c.restored_left) {
      expected.push_back("A.BIN");
      // A failure after the file was saved must not harm it: all 40005 bytes are there, even when
      // pieces are already deleted.
      EXPECT_EQ(Contents(Path("A.BIN")), original);
    }
    std::sort(expected.begin(), expected.end());
    // As the list is exact, a temporary A.$$$ left behind fails here too.
    EXPECT_EQ(ListDir(dir_), expected);
    // Which files remain is settled by the list above, so these conditions only skip files whose
    // deletion was expected. Whatever remains must be unchanged.
    if (Exists(Path("A.000"))) {
      EXPECT_EQ(Contents(Path("A.000")), log);
    }
    if (Exists(Path("A.001"))) {
      // The first 40000 bytes of the original are A.001 itself.
      EXPECT_EQ(Contents(Path("A.001")), original.substr(0, 40000));
    }
    if (Exists(Path("A.003"))) {
      EXPECT_EQ(Contents(Path("A.003")), "three");
    }
  }
}

}  // namespace
}  // namespace splix::test
