/*
 * Checks the texts and the endings of a failed operation against wording written out here. The
 * first test runs Explain on a table of statuses. The others call IOERR and the exits with a file
 * open in a temporary directory, then compare the bytes written to the standard output and look
 * whether the file is still there. Where those tests use a table, the texts hold NAME in place of
 * the path, which is known only once the directory exists. The last test makes the removal itself
 * fail.
 */
#include "console/ioerr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "names/named_files.h"
#include "testing/fault_files.h"
#include "testing/files_test_util.h"
#include "testing/run_test_util.h"

namespace splix {
namespace {

// The reduced status as it follows a text: right-aligned in 12 columns.
std::string Code(int n) {
  // 47 gives ten blanks and two digits. A 32-bit int has at most 11 characters, sign included, so
  // the unsigned subtraction cannot wrap.
  std::string digits = std::to_string(n);
  return std::string(12 - digits.size(), ' ') + digits;
}

// These prefixes are spelled out here and not taken from Explain, so that a changed wording there
// fails a row.
std::string ErrorCode(int n) {
  return "*** IOERR: error code:" + Code(n);
}
std::string ProgramError(int n) {
  return "Program error #" + Code(n);
}
std::string NumericError(int n) {
  return "Numeric error #" + Code(n);
}

// This and kLimit have to stand above kExplainCases: such objects of one file are constructed in
// the order of their definition, and the rows copy both while the table is built.
const std::vector<std::string> kEndOfFile = {"Unexpected end of file encountered.",
                                             "Check the above file for completeness."};
const char kCheckFormat[] = "Check the above file for valid format.";
// Follows kMaxName, so that a new limit does not fail the rows for 73 and for 16457, which reduces
// to 73.
const std::string kLimit = "The limit is " + std::to_string(kMaxName) + " characters.";
// Split where Explain splits it, because the comparison goes line by line and not by the joined
// text.
const char* const kTooLarge[] = {"Unable to write to the above file. It has reached the",
                                 "largest size that the file system or the process allows."};

struct ExplainCase {
  int32_t status;
  std::vector<std::string> lines;
  // Expected true only for statuses that reduce to 3 to 8 or 30 to 33; 16415 is 64 * 256 + 31 and
  // so is one of them.
  bool line_number;
};

// Ranges without a text of their own are probed at their ends, such as 11 and 14 or 66 and 69, so
// that a limit moved by one in Explain shows. 513 is 2 * 256 + 1 and has to give the text of 1;
// -16454 leaves -70 and has to give the end of file, not the text of 70.
const ExplainCase kExplainCases[] = {
    // The status is reduced to its number, keeping its sign.
    {16454,
     {"A file with this name already exists.", "Rename, move, or delete this file first."},
     false},
    {18477, {"Unable to write to the above file. Check disk space and drive."}, false},
    {-1, kEndOfFile, false},
    {-257, kEndOfFile, false},
    {-16454, kEndOfFile, false},
    {-2147483647, kEndOfFile, false},
    {256, {ErrorCode(0)}, false},
    {513, {"Program out of memory."}, false},

    // Every band of the table.
    {0, {ErrorCode(0)}, false},
    {1, {"Program out of memory."}, false},
    {2, {"Program out of memory."}, false},
    {3, {NumericError(3)}, true},
    {8, {NumericError(8)}, true},
    {9, {ErrorCode(9)}, false},
    {10, {ErrorCode(10)}, false},
    {11, {ProgramError(11)}, false},
    {14, {ProgramError(14)}, false},
    {15, {"Unexpected error in the I/O system."}, false},
    {16, {ProgramError(16)}, false},
    {21, {ProgramError(21)}, false},
    {22, {"Unable to create the above file.", "Disk or directory may be full."}, false},
    {23, {ProgramError(23)}, false},
    {24, {"This file must reside on a disk."}, false},
    {25, {ProgramError(25)}, false},
    {27, {ProgramError(27)}, false},
    {28, {ErrorCode(28)}, false},
    {29, {ProgramError(29)}, false},
    {30, {"Invalid logical value.", kCheckFormat}, true},
    {31, {"Invalid character string.", kCheckFormat}, true},
    {32, {"Invalid input.", kCheckFormat}, true},
    {33, {"Invalid input number.", kCheckFormat}, true},
    {34, {ProgramError(34)}, false},
    {36, {ProgramError(36)}, false},
    {37, {"Invalid file format."}, false},
    {38, {"Invalid file format."}, false},
    {39, {ProgramError(39)}, false},
    {41, {ProgramError(41)}, false},
    {42, {"Unable to position the above file. Check the drive."}, false},
    {43, {"Unable to close the above file. Check disk space and drive."}, false},
    {44, {"Unable to read from the above file. Check the drive."}, false},
    {45, {"Unable to write to the above file. Check disk space and drive."}, false},
    {46, {kTooLarge[0], kTooLarge[1]}, false},
    {47, {ProgramError(47)}, false},
    {50, {ProgramError(50)}, false},
    {51, {"Unable to delete the above file.", "Check the drive and file attributes."}, false},
    {52, {"The above file is already in use."}, false},
    {53, {ProgramError(53)}, false},
    {54, {ProgramError(54)}, false},
    {55, {"The above file has an invalid format."}, false},
    {56, {"The above file already exists.", "Rename, move, or delete the file first."}, false},
    {57, {"Unable to open the above file.", "Check disk space, drive, file specification."}, false},
    {58, {"The file name is invalid. Rename the file."}, false},
    {59, {ProgramError(59)}, false},
    {61, {ProgramError(61)}, false},
    {62,
     {"Too many files are needed.", "See your DOS manual about slightly increasing",
      "the FILES= parameter in CONFIG.SYS."},
     false},
    {63, {ProgramError(63)}, false},
    {64, {ProgramError(64)}, false},
    {65, {"The location of the file does not exist."}, false},
    {66, {ErrorCode(66)}, false},
    {69, {ErrorCode(69)}, false},
    {70,
     {"A file with this name already exists.", "Rename, move, or delete this file first."},
     false},
    {71, {"The above file could not be found."}, false},
    {72, {"Invalid file format."}, false},
    {73, {"The file name is too long.", kLimit}, false},
    {74, {"The file name has an invalid format."}, false},
    {75,
     {"Several files have the above name in different letter case.", "Rename all but one of them."},
     false},
    {76, {ProgramError(76)}, false},
    {78, {ProgramError(78)}, false},
    {79, {ErrorCode(79)}, false},
    {80, {ErrorCode(80)}, false},
    {255, {ErrorCode(255)}, false},

    // What the file services report.
    {16457, {"The file name is too long.", kLimit}, false},
    {16463, {ErrorCode(79)}, false},
    {16464, {ErrorCode(80)}, false},
    {16455, {"The above file could not be found."}, false},
    {16459,
     {"Several files have the above name in different letter case.", "Rename all but one of them."},
     false},
    {16449, {"The location of the file does not exist."}, false},
    {18476, {"Unable to read from the above file. Check the drive."}, false},
    {16406, {"Unable to create the above file.", "Disk or directory may be full."}, false},
    {16435, {"Unable to delete the above file.", "Check the drive and file attributes."}, false},
    {16427, {"Unable to close the above file. Check disk space and drive."}, false},
    {16426, {"Unable to position the above file. Check the drive."}, false},
    {18478, {kTooLarge[0], kTooLarge[1]}, false},
    {16431, {ProgramError(47)}, false},
    {16415, {"Invalid character string.", kCheckFormat}, true},
};

TEST(IoerrExplain, EveryRowOfTheTable) {
  for (const ExplainCase& c : kExplainCases) {
    // Puts the status into each failure message, which would otherwise not tell the row. EXPECT
    // below lets the remaining rows run after a mismatch.
    SCOPED_TRACE("status " + std::to_string(c.status));
    const Explanation explanation = Explain(c.status);
    EXPECT_EQ(explanation.lines, c.lines);
    EXPECT_EQ(explanation.line_number, c.line_number);
  }
}

// The report: the name, the explanation and, for a status that comes from
// the contents of a file, the line reached in it, asked for while the file is
// still open; then the file on the channel goes, and the run is to stop with
// exit code 4.
TEST(IoerrReport, ExplainsRemovesAndComesBackWithFour) {
  const std::string i(kIndent);
  // 16417 is 64 * 256 + 33, whose explanation asks for a line number; 18477 is 72 * 256 + 45,
  // whose explanation does not. The line expected is 3, because next_record is the record after
  // the two written below. Each message starts with its line break and the last has none after it,
  // so the texts begin with one.
  const struct {
    const char* label;
    int32_t status;
    int channel;  // the log file is open on channel 3, two lines into it
    std::string out;
    bool left;  // whether the log file is still there
  } cases[] = {
      {"a format error on the channel", 16417, kLogChannel,
       "\r\n" + i + "NAME\r\n" + i + "Invalid input number.\r\n" + i + kCheckFormat + "\r\n" + i +
           "Line number:" + Code(3),
       false},
      {"a failed write on the channel", 18477, kLogChannel,
       "\r\n" + i + "NAME\r\n" + i +
           "Unable to write to the above file. Check disk space and drive.",
       false},
      {"a failed write, no channel", 18477, 0,
       "\r\n" + i + "NAME\r\n" + i +
           "Unable to write to the above file. Check disk space and drive.",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    files_test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::unique_ptr<Files> files = NewHostFiles();
    run_test::ScriptedTerminal terminal;
    run_test::TestRun t(files.get(), &terminal);
    const std::string name = dir.Dos("A.000");
    // Left open for the call: IOERR has to get the line number from the file and, when given the
    // channel, close it with removal.
    ASSERT_EQ(files->Open(kLogChannel, name, Disposition::kNew, Access::kText), kOk);
    ASSERT_EQ(files->WriteLine(kLogChannel, "A.001"), kOk);
    ASSERT_EQ(files->WriteLine(kLogChannel, "A.002"), kOk);

    EXPECT_EQ(IOERR(t.run.console, t.run.files, c.status, name, kIndent, c.channel), kExitFailed);
    // The path takes the place of the four letters NAME. The result of find needs no check, as
    // each text of this table holds them.
    std::string out = c.out;
    out.replace(out.find("NAME"), 4, name);
    EXPECT_EQ(t.out.bytes, out);
    EXPECT_EQ(files_test::Exists(dir.Path("A.000")), c.left);
    (void)files->CloseAll();  // what the case checks is above
  }
}

// The common ends: each writes its lines and removes the partial result that
// the operation marked, while it is open, before the run stops; an end
// reached before anything was marked removes nothing.
TEST(CommonEnds, RemoveThePartialResultTheOperationMarked) {
  const std::string i(kIndent);
  const std::string write_failed = "Unable to write to the above file. Check disk space and drive.";
  const struct {
    const char* label;
    // Whether the open file is marked as the partial result before the end is called. The file is
    // created in both cases, so its fate shows that the mark decides.
    bool marked;
    // The ends take different arguments, so each is wrapped in a lambda; without captures these
    // convert to this plain function pointer.
    int32_t (*end)(Services& run, std::string_view name);
    std::string out;
  } cases[] = {
      {"Fail", true,
       [](Services& run, std::string_view name) {
         return Fail(run, 18477, "Unable to add to the file fragment:", name);
       },
       "\r\n*** SPLIX: Unable to add to the file fragment:\r\n" + i + "NAME\r\n" + i +
           write_failed},
      {"Fail, nothing marked", false,
       [](Services& run, std::string_view name) {
         // The report is the same as with a mark; the difference expected is that the file stays.
         return Fail(run, 18477, "Unable to add to the file fragment:", name);
       },
       "\r\n*** SPLIX: Unable to add to the file fragment:\r\n" + i + "NAME\r\n" + i +
           write_failed},
      {"IoerrExit", true,
       [](Services& run, std::string_view name) { return IoerrExit(run, 18477, name); },
       "\r\n" + i + "NAME\r\n" + i + write_failed},
      {"DeleteExit", true, [](Services& run, std::string_view) { return DeleteExit(run); }, ""},
      {"DeleteExit, nothing marked", false,
       [](Services& run, std::string_view) { return DeleteExit(run); }, ""},
      {"AmbiguousExit", true,
       [](Services& run, std::string_view name) { return AmbiguousExit(run, name); },
       "\r\n*** SPLIX: Several files have this name in different letter case:\r\n" + i +
           "NAME\r\n" + i + "Rename all but one of them, then try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    files_test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::unique_ptr<Files> files = NewHostFiles();
    run_test::ScriptedTerminal terminal;
    run_test::TestRun t(files.get(), &terminal);
    const std::string name = dir.Dos("A.$$$");
    if (c.marked) t.run.MarkPartial(kLogChannel, name);
    ASSERT_EQ(files->Open(kLogChannel, name, Disposition::kNew, Access::kText), kOk);

    EXPECT_EQ(c.end(t.run, name), kExitFailed);
    std::string out = c.out;
    // DeleteExit writes nothing when the removal works or nothing is marked, so its texts have no
    // NAME, and replace at npos would throw.
    if (size_t at = out.find("NAME"); at != std::string::npos) out.replace(at, 4, name);
    EXPECT_EQ(t.out.bytes, out);
    EXPECT_EQ(files_test::Exists(dir.Path("A.$$$")), !c.marked);
    files->SetPartial(0);
    (void)files->CloseAll();  // what the case checks is above
  }
}

// A partial result that cannot be removed is named with the reason, after
// the report of the failure that ended the operation.
TEST(CommonEnds, AFailedRemovalOfThePartialResultIsReported) {
  files_test::TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::unique_ptr<Files> host = NewHostFiles();
  FaultFiles files(host.get());
  // The file is still created on the disk; the deletion is what has to fail, with 16435, which is
  // 64 * 256 + 51.
  ASSERT_TRUE(files.Parse("delete=16435"));
  run_test::ScriptedTerminal terminal;
  run_test::TestRun t(&files, &terminal);
  const std::string name = dir.Dos("A.$$$");
  t.run.MarkPartial(kLogChannel, name);
  ASSERT_EQ(files.Open(kLogChannel, name, Disposition::kNew, Access::kText), kOk);

  // Two failures meet here: that of the write, passed in, and that of the removal, which
  // DeleteExit runs into afterwards. The exit code stays 4.
  EXPECT_EQ(Fail(t.run, 18477, "Error writing to the log file:", name), kExitFailed);
  const std::string i(kIndent);
  // The order counts: first why the operation ended, then the heading for the file left behind,
  // and its name again with the reason for that.
  std::string expected = "\r\n*** SPLIX: Error writing to the log file:\r\n" + i + name + "\r\n" +
                         i + "Unable to write to the above file. Check disk space and drive." +
                         "\r\n*** SPLIX: Unable to remove the incomplete file:\r\n" + i + name;
  // Taken from Explain itself, since the table above checks the wording for 16435; what counts
  // here is that the lines follow the second name.
  for (const std::string& line : Explain(16435).lines) expected += "\r\n" + i + line;
  EXPECT_EQ(t.out.bytes, expected);
  // The file named in the report has to be there still, since its deletion was refused.
  EXPECT_TRUE(files_test::Exists(dir.Path("A.$$$")));
  files.SetPartial(0);
  files.CloseAll();
}

}  // namespace
}  // namespace splix
