#include "console/ioerr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace splix {
namespace {

// The reduced status as it follows a text: right-aligned in 12 columns.
std::string Code(int n) {
  std::string digits = std::to_string(n);
  return std::string(12 - digits.size(), ' ') + digits;
}

std::string ErrorCode(int n) {
  return "*** IOERR: error code:" + Code(n);
}
std::string ProgramError(int n) {
  return "Program error #" + Code(n);
}
std::string NumericError(int n) {
  return "Numeric error #" + Code(n);
}

const std::vector<std::string> kEndOfFile = {"Unexpected end of file encountered.",
                                             "Check the above file for completeness."};
const char kCheckFormat[] = "Check the above file for valid format.";

struct ExplainCase {
  int32_t status;
  std::vector<std::string> lines;
  bool line_number;
};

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
    {46, {ProgramError(46)}, false},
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
    {73, {"The file name is too long.", "The limit is 51 characters."}, false},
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
    {16457, {"The file name is too long.", "The limit is 51 characters."}, false},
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
    {16430, {ProgramError(46)}, false},
    {16415, {"Invalid character string.", kCheckFormat}, true},
};

TEST(IoerrExplain, EveryRowOfTheTable) {
  for (const ExplainCase& c : kExplainCases) {
    SCOPED_TRACE("status " + std::to_string(c.status));
    const Explanation explanation = Explain(c.status);
    EXPECT_EQ(explanation.lines, c.lines);
    EXPECT_EQ(explanation.line_number, c.line_number);
  }
}

}  // namespace
}  // namespace splix
