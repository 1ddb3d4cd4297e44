#include "cut/cut.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/check_value.h"
#include "testing/files_test_util.h"
#include "testing/operation_test_util.h"

namespace splix {
namespace {

using files_test::NoCr;
using op_test::Cut;
using op_test::Here;
using op_test::Joined;
using op_test::kTooMany;
using op_test::Last;
using op_test::LogOf;
using op_test::PieceNumbers;
using op_test::Ran;
using op_test::Report;
using op_test::Restore;
using op_test::TestDisk;
using Names = std::vector<std::string>;
using Lines = std::vector<std::string>;

const std::string kIndent(11, ' ');
const char kWrite[] = "Unable to write to the above file. Check disk space and drive.";
const std::string kCleared = "\r" + std::string(79, ' ') + "\r";

// The names of the pieces that the cut said would end in the middle of a
// line, in order.
Names Warned(const Ran& r) {
  Names warned;
  const Lines lines = r.Lines();
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == "The next file fragment will end in the middle of a line:") {
      warned.push_back(TestDisk::Local(lines[i + 1]));
    }
  }
  return warned;
}

// Every piece BIG.001, BIG.002, ... that `disk` holds has the bytes of
// `original` at its place in pieces of `size`, or the first of them.
void ExpectPiecesOf(const TestDisk& disk, const std::string& original, size_t size) {
  for (size_t i = 0; i * size < original.size(); ++i) {
    const std::string name = "BIG." + PieceNumbers()[i];
    const std::optional<std::string> piece = disk.Get(name);
    if (!piece) continue;
    const std::string place = original.substr(i * size, size);
    EXPECT_EQ(*piece, place.substr(0, piece->size())) << name;
  }
}

// BIG.ZIP, 25 bytes, cut into pieces of 10: BIG.001, BIG.002 and BIG.003
// of 5 bytes, listed in BIG.$$$, which becomes BIG.000.
class CutFileTest : public ::testing::Test {
 protected:
  const std::string original_ = NoCr(25);
};

// `lines` and then `more`.
Lines Then(Lines lines, const std::string& more) {
  lines.push_back(more);
  return lines;
}

struct Failure {
  const char* faults;
  const char* keys;  // the answer to the question, when it is reached
  Lines said;        // the last lines of the standard output; '@' the folder
  Names left;
  int32_t code = 4;
};

// Every place where a file operation can fail: what the cut says, what it
// leaves (itself, before the stop) and its exit code. The original always
// stays as it was, a log file left is complete, and a piece left holds the
// original's bytes at its place.
TEST_F(CutFileTest, EachFailingCallSaysWhereAndLeavesTheOriginalAndWhatIsComplete) {
  const Names all = {"BIG.000", "BIG.001", "BIG.002", "BIG.003", "BIG.SUM", "BIG.ZIP"};
  // The check file is written, and saved, before the log file has its name.
  const Names checked = {"BIG.$$$", "BIG.001", "BIG.002", "BIG.003", "BIG.SUM", "BIG.ZIP"};
  const Failure cases[] = {
      {"query:BIG.ZIP=62",
       "",
       Report("Unexpected error searching for the file to cut up:", "@BIG.ZIP", kTooMany),
       {"BIG.ZIP"}},
      {"query:BIG.000=62",
       "",
       Report("Unexpected error checking for the log file:", "@BIG.000", kTooMany),
       {"BIG.ZIP"}},
      {"query:BIG.$$$=62",
       "",
       Report("Unexpected error checking for the log file:", "@BIG.$$$", kTooMany),
       {"BIG.ZIP"}},
      {"query:BIG.SUM=62",
       "",
       Report("Unexpected error checking for the check file:", "@BIG.SUM", kTooMany),
       {"BIG.ZIP"}},
      {"open:BIG.$$$=16406",
       "",
       Report("Unable to create the log file of the file fragments:", "@BIG.$$$",
              {"Unable to create the above file.", "Disk or directory may be full."}),
       {"BIG.ZIP"}},
      {"open:BIG.ZIP=16463",
       "",
       Report("Unable to access the file to cut:", "@BIG.ZIP",
              {"*** IOERR: error code:          79"}),
       {"BIG.ZIP"}},
      {"read#1=-1",
       "",
       Report("Premature end to the file to cut:", "@BIG.ZIP",
              {"Unexpected end of file encountered.", "Check the above file for completeness."}),
       {"BIG.ZIP"}},
      {"read#3=18476",
       "",
       {"*** SPLIX: Error while reading the file to cut:",
        kIndent + "Characters left:           5     File:", kIndent + "@BIG.ZIP",
        kIndent + "Unable to read from the above file. Check the drive.",
        "Removed 2 file fragments that this cut made."},
       {"BIG.ZIP"}},
      {"query:BIG.001=62",
       "",
       Report("Unexpected error checking for the next file fragment:", "@BIG.001", kTooMany),
       {"BIG.ZIP"}},
      {"open:BIG.003=16406",
       "",
       Then(Report("Unable to create the next file fragment:", "@BIG.003",
                   {"Unable to create the above file.", "Disk or directory may be full."}),
            "Removed 2 file fragments that this cut made."),
       {"BIG.ZIP"}},
      {"write:BIG.001=18477",
       "",
       Then(Report("Unable to add to the file fragment:", "@BIG.001", {kWrite}),
            "Removed the file fragment that this cut made."),
       {"BIG.ZIP"}},
      {"close:BIG.003=16427",
       "",
       Then(Report("Unable to save the file fragment:", "@BIG.003",
                   {"Unable to close the above file. Check disk space and drive."}),
            "Removed 3 file fragments that this cut made."),
       {"BIG.ZIP"}},
      {"writeline#1=18477",
       "",
       {"@BIG.001    10 bytes", "*** SPLIX: Error writing to the log file:", kIndent + "@BIG.$$$",
        kIndent + kWrite, "Removed the file fragment that this cut made."},
       {"BIG.ZIP"}},
      {"close:BIG.$$$=16427",
       "",
       {"@BIG.003     5 bytes", "*** SPLIX: Unable to save the log file:", kIndent + "@BIG.$$$",
        kIndent + "Unable to close the above file. Check disk space and drive.",
        "Removed 3 file fragments that this cut made."},
       {"BIG.ZIP"}},
      {"rename:BIG.000=1",
       "",
       {"*** SPLIX: Unable to rename the file:", kIndent + "@BIG.$$$", kIndent + "to;",
        kIndent + "@BIG.000", kIndent + "Try doing this manually!", kIndent + "Exiting."},
       checked},
      {"query:BIG.000#2=62", "",
       Report("Unexpected error checking for the log file:", "@BIG.000", kTooMany), all},
      {"open:BIG.SUM=16406",
       "",
       Then(Report("Unable to create the check file:", "@BIG.SUM",
                   {"Unable to create the above file.", "Disk or directory may be full."}),
            "Removed 3 file fragments that this cut made."),
       {"BIG.ZIP"}},
      {"write:BIG.SUM=18477",
       "",
       Then(Report("Error writing to the check file:", "@BIG.SUM", {kWrite}),
            "Removed 3 file fragments that this cut made."),
       {"BIG.ZIP"}},
      {"close:BIG.SUM=16427",
       "",
       {"*** SPLIX: Unable to save the check file:", kIndent + "@BIG.SUM",
        kIndent + "Unable to close the above file. Check disk space and drive.",
        "Removed 3 file fragments and the check file that this cut made."},
       {"BIG.ZIP"}},
      {"persist:BIG.SUM=18477",
       "",
       {"*** SPLIX: Unable to save the check file:", kIndent + "@BIG.SUM", kIndent + kWrite,
        "Removed 3 file fragments and the check file that this cut made."},
       {"BIG.ZIP"}},
      {"persist:BIG.$$$=18477",
       "",
       Then(Report("Unable to save the log file:", "@BIG.$$$", {kWrite}),
            "Removed 3 file fragments and the check file that this cut made."),
       {"BIG.ZIP"}},
      {"", "", {"*** YES: end during read"}, all, 1},
      {"query:BIG.ZIP#2=62", "y",
       Report("Exiting, but unable to delete the original file:", "@BIG.ZIP", kTooMany), all},
      {"persist:BIG.000=18477",
       "y",
       {"*** SPLIX: Exiting, but unable to delete the original file:", kIndent + "@BIG.ZIP",
        "*** SPLIX: Unable to save the log file:", kIndent + "@BIG.000", kIndent + kWrite},
       all},
      {"delete:BIG.ZIP=16435", "y",
       Report("Exiting, but unable to delete the original file:", "@BIG.ZIP",
              {"Unable to delete the above file.", "Check the drive and file attributes."}),
       all},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.faults);
    TestDisk disk;
    disk.Put("BIG.ZIP", original_);
    ASSERT_TRUE(disk.Fail(c.faults));
    const Ran r = Cut(disk, "BIG.ZIP", 10, c.keys);

    EXPECT_EQ(r.code, c.code);
    const Lines said = Here(disk, c.said);
    EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(disk.List(), c.left) << "the stop had something to remove";
    // The question comes only after the log file has its final name.
    const bool asked = r.screen.find("Delete ") != std::string::npos;
    EXPECT_EQ(asked, *c.keys != '\0' || c.code == 1);
    EXPECT_EQ(r.keys_read, std::string(c.keys).size());
    EXPECT_EQ(disk.Get("BIG.ZIP"), original_);
    for (const char* log : {"BIG.$$$", "BIG.000"}) {
      if (disk.Has(log)) {
        EXPECT_EQ(disk.Get(log), LogOf(disk, {"BIG.001", "BIG.002", "BIG.003"})) << log;
      }
    }
    ExpectPiecesOf(disk, original_, 10);
  }
}

// Whichever one call fails, in turn each of every kind the cut makes, and
// whatever the answer: the original stays unless the cut completed and was
// told to delete it, nothing but the cut's own files appears, a log file
// left is complete and only ever under one name, and the failure itself has
// removed what was not (the stop finds nothing to remove).
TEST_F(CutFileTest, WhicheverCallFailsNothingIsLostAndNothingHalfIsLeft) {
  const std::set<std::string> own = {"BIG.$$$", "BIG.000", "BIG.001", "BIG.002",
                                     "BIG.003", "BIG.SUM", "BIG.ZIP"};
  const std::vector<std::string> kinds = {
      "query=62",        "open=16406",  "read=-1",      "read=18476", "write=18477",
      "writeline=18477", "close=16427", "delete=16435", "rename=1",   "persist=18477"};
  const int kMost = 16;  // more calls of a kind than a cut of three pieces makes
  for (const char* keys : {"y", "n"}) {
    SCOPED_TRACE(std::string("answered ") + keys);
    std::vector<int> failed;
    op_test::SweepSingleFaults(
        kinds, kMost, [this](TestDisk& disk) { disk.Put("BIG.ZIP", original_); },
        [keys](TestDisk& disk) { return Cut(disk, "BIG.ZIP", 10, keys); },
        [&](TestDisk& disk, const Ran& r) {
          if (r.code == 4) {
            EXPECT_TRUE(disk.Has("BIG.ZIP"));
          } else {
            EXPECT_TRUE(disk.Has("BIG.000"));
            EXPECT_EQ(disk.Has("BIG.ZIP"), keys[0] == 'n');
          }
          if (disk.Has("BIG.ZIP")) {
            EXPECT_EQ(disk.Get("BIG.ZIP"), original_);
          }
          for (const std::string& name : disk.List()) {
            EXPECT_TRUE(own.count(name)) << name;
          }
          EXPECT_FALSE(disk.Has("BIG.$$$") && disk.Has("BIG.000"));
          for (const char* log : {"BIG.$$$", "BIG.000"}) {
            if (disk.Has(log)) {
              EXPECT_EQ(Joined(disk, log), original_) << log;
            }
          }
          ExpectPiecesOf(disk, original_, 10);
        },
        &failed);
    for (size_t k = 0; k < failed.size(); ++k) {
      SCOPED_TRACE(kinds[k]);
      const std::string op = kinds[k].substr(0, kinds[k].find('='));
      if (op != "rename" && op != "delete" && op != "persist") {
        EXPECT_GE(failed[k], 1);
      }
    }
  }
}

struct Window {
  const char* label;
  int32_t max_size;
  std::string original;
  std::vector<size_t> sizes;  // of the pieces
  Names warned;               // the pieces said to end in the middle of a line
};

// Cuts c.original into pieces of c.max_size: their sizes, the warnings,
// the log file, and a restore that joins them back.
void ExpectPieces(const Window& c) {
  SCOPED_TRACE(c.label);
  TestDisk disk;
  disk.Put("BIG.ZIP", c.original);
  const Ran r = Cut(disk, "BIG.ZIP", c.max_size, "n");
  ASSERT_EQ(r.code, 0) << r.out;
  Names pieces;
  std::vector<size_t> sizes;
  for (size_t i = 0; disk.Has("BIG." + PieceNumbers()[i]); ++i) {
    pieces.push_back("BIG." + PieceNumbers()[i]);
    sizes.push_back(disk.Get(pieces.back())->size());
  }
  EXPECT_EQ(sizes, c.sizes);
  EXPECT_EQ(Warned(r), c.warned);
  EXPECT_EQ(disk.Get("BIG.000"), LogOf(disk, pieces));
  EXPECT_TRUE(Joined(disk, "BIG.000") == c.original);

  ASSERT_TRUE(disk.Remove("BIG.ZIP"));
  EXPECT_EQ(Restore(disk, "BIG.ZIP", "y").code, 0);
  EXPECT_EQ(disk.List(), Names{"BIG.ZIP"});
  EXPECT_TRUE(disk.Get("BIG.ZIP") == c.original);
}

// Where a line end ends among the last 134 bytes of a piece's last block, the
// piece ends after it; otherwise it ends at its size, said so, one byte
// earlier when that byte is a carriage return. The last piece ends where the
// file ends. The restore joins each back.
TEST(CutFileWindowTest, APieceEndsAfterALineEndNearItsEnd) {
  const auto with = [](size_t size, std::vector<std::pair<size_t, std::string>> marks) {
    std::string bytes(size, 'x');
    for (const auto& [at, text] : marks) bytes.replace(at, text.size(), text);
    return bytes;
  };
  const Window cases[] = {
      {"no line end", 200, with(450, {}), {200, 200, 50}, {"BIG.001", "BIG.002"}},
      {"a line end that ends the block",
       200,
       with(450, {{198, "\r\n"}}),
       {200, 200, 50},
       {"BIG.002"}},
      {"a line end 134 bytes before", 200, with(450, {{64, "\r\n"}}), {66, 200, 184}, {"BIG.002"}},
      {"a line end 135 bytes before",
       200,
       with(450, {{63, "\r\n"}}),
       {200, 200, 50},
       {"BIG.001", "BIG.002"}},
      {"the later of two line ends",
       200,
       with(450, {{99, "\r\n"}, {149, "\r\n"}}),
       {151, 200, 99},
       {"BIG.002"}},
      {"a line feed alone", 200, with(450, {{150, "\n"}}), {200, 200, 50}, {"BIG.001", "BIG.002"}},
      {"a carriage return alone",
       200,
       with(450, {{150, "\r"}}),
       {200, 200, 50},
       {"BIG.001", "BIG.002"}},
      {"a carriage return held back",
       200,
       with(450, {{199, "\r"}}),
       {199, 200, 51},
       {"BIG.001", "BIG.002"}},
      {"a line end across the cut",
       200,
       with(450, {{199, "\r\n"}}),
       {199, 200, 51},
       {"BIG.001", "BIG.002"}},
      {"a line end in the last piece", 200, with(250, {{220, "\r\n"}}), {200, 50}, {"BIG.001"}},
      {"a line end in the next piece's window",
       200,
       with(450, {{330, "\r\n"}}),
       {200, 132, 118},
       {"BIG.001"}},
      {"a line end in the first block of two",
       40000,
       with(50000, {{19998, "\r\n"}}),
       {40000, 10000},
       {"BIG.001"}},
      {"a line end in the last block's window",
       40000,
       with(50000, {{39864, "\r\n"}}),
       {39866, 10134},
       {}},
      {"a line end just before that window",
       40000,
       with(50000, {{39863, "\r\n"}}),
       {40000, 10000},
       {"BIG.001"}},
      {"small blocks", 4, "a\r\nbcdefgh", {3, 4, 3}, {"BIG.002"}},
      {"carriage returns in blocks of two", 2, "\r\r\r", {1, 2}, {"BIG.001"}},
      {"blocks of one byte see no line end",
       1,
       "\r\n\r\n",
       {1, 1, 1, 1},
       {"BIG.001", "BIG.002", "BIG.003"}},
  };
  for (const Window& c : cases) ExpectPieces(c);
}

// Where NBLK blocks of BLKSIZE would hold more than the maximum, a full
// piece holds the maximum: the block before its last is short. Where they
// hold less, a full piece is those blocks, as ever. The last block's window
// for a line end is as long as ever.
TEST(CutFileWindowTest, NoPieceIsLargerThanTheMaximum) {
  const auto with = [](size_t size, std::vector<std::pair<size_t, std::string>> marks) {
    std::string bytes = NoCr(size, 5);
    for (const auto& [at, text] : marks) bytes.replace(at, text.size(), text);
    return bytes;
  };
  const Window cases[] = {
      // 4 blocks of 16385: the third of 16384.
      {"blocks that round up by a byte",
       65539,
       with(2 * 65539 + 7, {}),
       {65539, 65539, 7},
       {"BIG.001", "BIG.002"}},
      // 4 blocks of 16384 bytes.
      {"blocks that round down",
       65537,
       with(2 * 65537, {}),
       {65536, 65536, 2},
       {"BIG.001", "BIG.002"}},
      // 2048 blocks of 16385: the 2047th of 15361.
      {"32769 K", 33555456, with(33555456 + 5000, {}), {33555456, 5000}, {"BIG.001"}},
      {"a line end at the start of the window after a short block",
       65539,
       with(150000, {{65539 - 136, "\r\n"}}),
       {65539 - 134, 65539, 150000 - 65539 - (65539 - 134)},
       {"BIG.002"}},
      {"a line end just before that window",
       65539,
       with(150000, {{65539 - 137, "\r\n"}}),
       {65539, 65539, 150000 - 2 * 65539},
       {"BIG.001", "BIG.002"}},
      {"a line end that ends a full piece",
       33555456,
       with(33555456 + 5000, {{33555456 - 2, "\r\n"}}),
       {33555456, 5000},
       {}},
  };
  for (const Window& c : cases) ExpectPieces(c);
}

struct Sizes {
  const char* label;
  size_t size;
  int32_t max_size;
  int32_t code;
  size_t pieces;
};

// A file no larger than a piece is refused and nothing is written; a file
// one byte larger is two pieces; a multiple of the size has no empty piece
// at its end; pieces may be one byte each.
TEST(CutFileSizesTest, FilesAtTheEdgesOfThePieceSize) {
  const Sizes cases[] = {
      {"empty", 0, 10, 4, 0},
      {"one byte", 1, 10, 4, 0},
      {"exactly one piece", 10, 10, 4, 0},
      {"one byte more than a piece", 11, 10, 0, 2},
      {"exactly three pieces", 30, 10, 0, 3},
      {"pieces of one byte", 5, 1, 0, 5},
      {"blocks of the whole buffer", 3 * 32768 + 1, 32768, 0, 4},
      {"pieces of four blocks", 2 * 131072 + 7, 131072, 0, 3},
  };
  for (const Sizes& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    const std::string original = NoCr(c.size, 3);
    disk.Put("BIG.ZIP", original);
    const Ran r = Cut(disk, "BIG.ZIP", c.max_size, "n");
    EXPECT_EQ(r.code, c.code);
    if (c.code != 0) {
      EXPECT_EQ(
          Last(r.Lines(), 3),
          Here(disk, {"*** SPLIX: The file is already smaller than the  desired value:",
                      kIndent + "@BIG.ZIP" + std::string(14 - std::to_string(c.size).size(), ' ') +
                          std::to_string(c.size) + " bytes",
                      kIndent + "Terminated."}));
      EXPECT_EQ(disk.List(), Names{"BIG.ZIP"});
      continue;
    }
    Names pieces;
    for (size_t i = 0; i < c.pieces; ++i) pieces.push_back("BIG." + PieceNumbers()[i]);
    EXPECT_EQ(disk.Get("BIG.000"), LogOf(disk, pieces));
    for (const std::string& piece : pieces) {
      EXPECT_LE(disk.Get(piece)->size(), static_cast<size_t>(c.max_size)) << piece;
      EXPECT_GT(disk.Get(piece)->size(), 0u) << piece;
    }
    EXPECT_EQ(Joined(disk, "BIG.000"), original);
    EXPECT_EQ(disk.Get("BIG.ZIP"), original);
  }
}

struct Refusal {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  Lines said;
};

// The checks before anything is written refuse, saying why, and leave every
// file as it was.
TEST(CutFileRefusalTest, TheChecksWriteNothing) {
  const std::string original = NoCr(25);
  const Refusal cases[] = {
      {"no file",
       {},
       Report("Unable to find the file to cut up:", "@BIG.ZIP",
              {"Check file name, directory, and disk."})},
      {"a name that several files match",
       {{"big.zip", original}, {"Big.zip", original}},
       Report("Several files have this name in different letter case:", "@BIG.ZIP",
              {"Rename all but one of them, then try again."})},
      {"the log file there in another letter case",
       {{"BIG.ZIP", original}, {"big.000", "old"}},
       Report("The log file to be generated already exists:", "@BIG.000",
              {"Rename the file to cut."})},
      {"the temporary log file there",
       {{"BIG.ZIP", original}, {"BIG.$$$", "old"}},
       Report("The temporary file to be generated already exists:", "@BIG.$$$",
              {"Rename the file to cut."})},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    for (const auto& [name, bytes] : c.files) disk.Put(name, bytes);
    const auto before = disk.Snapshot();
    const Ran r = Cut(disk, "BIG.ZIP", 10, "y");
    EXPECT_EQ(r.code, 4);
    const Lines said = Here(disk, c.said);
    EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
    EXPECT_EQ(r.out.find("Created the log file"), std::string::npos);
    EXPECT_EQ(disk.Snapshot(), before);
    EXPECT_EQ(r.screen, "");
  }
}

// A full piece that the folder cannot hold is refused with the checks; a
// limit not told beforehand stops the write that reaches it.
TEST(CutFileRefusalTest, APieceTooLargeForTheFolderIsRefusedAtTheStart) {
  const std::string original = NoCr(2500);
  const std::vector<std::string> too_large = {
      "Unable to write to the above file. It has reached the",
      "largest size that the file system or the process allows."};
  const struct {
    const char* label;
    int64_t largest;
    const char* faults;
    int32_t code;
    Lines said;  // the last lines; none when the cut completes
  } cases[] = {
      {"one byte short",
       999,
       "",
       4,
       {"*** SPLIX: The file system cannot hold a file this large:", "           @BIG.001",
        "           Files there may have at most 999 bytes.",
        "           Cut into smaller pieces."}},
      {"just large enough", 1000, "", 0, {}},
      {"not told beforehand", 9, "largest=-1", 4,
       Then(Report("Unable to add to the file fragment:", "@BIG.001", too_large),
            "Removed the file fragment that this cut made.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    disk.Put("BIG.ZIP", original);
    disk.SetLargestFile(c.largest);
    ASSERT_TRUE(disk.Fail(c.faults));
    const auto before = disk.Snapshot();
    const Ran r = Cut(disk, "BIG.ZIP", 1000, "n");
    EXPECT_EQ(r.code, c.code) << r.out;
    const Lines said = Here(disk, c.said);
    EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
    if (c.code == 0) {
      ExpectPiecesOf(disk, original, 1000);
    } else if (c.faults[0] == '\0') {
      EXPECT_EQ(r.out.find("Created the log file"), std::string::npos);
      EXPECT_EQ(disk.Snapshot(), before);
    } else {
      // The piece that the write failed in goes; the original stays.
      EXPECT_EQ(disk.List(), (Names{"BIG.ZIP"}));
      EXPECT_EQ(disk.Get("BIG.ZIP"), original);
    }
  }
}

struct Taken {
  const char* label;
  Names taken;    // each holding "mine"
  Names skipped;  // the names said to be skipped
  Names pieces;   // the pieces the log file lists
};

// A piece's name that a file has, in whatever letter case, is skipped with a
// word and the file is left alone.
TEST_F(CutFileTest, TakenNamesAreSkipped) {
  const Taken cases[] = {
      {"the first", {"BIG.001"}, {"BIG.001"}, {"BIG.002", "BIG.003", "BIG.004"}},
      {"two in a row",
       {"BIG.002", "BIG.003"},
       {"BIG.002", "BIG.003"},
       {"BIG.001", "BIG.004", "BIG.005"}},
      {"in another letter case", {"big.003"}, {"BIG.003"}, {"BIG.001", "BIG.002", "BIG.004"}},
      {"by two files in other letter case",
       {"big.002", "Big.002"},
       {"BIG.002"},
       {"BIG.001", "BIG.003", "BIG.004"}},
      {"after the last piece", {"BIG.004"}, {}, {"BIG.001", "BIG.002", "BIG.003"}},
  };
  const std::string skipping = "*** SPLIX: Proposed file name already exists. Skipping file" +
                               std::string(15, ' ') + "\t\tname:";
  for (const Taken& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    disk.Put("BIG.ZIP", original_);
    for (const std::string& name : c.taken) disk.Put(name, "mine");
    const Ran r = Cut(disk, "BIG.ZIP", 10, "n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(disk.Get("BIG.000"), LogOf(disk, c.pieces));
    EXPECT_EQ(Joined(disk, "BIG.000"), original_);
    for (const std::string& name : c.taken) EXPECT_EQ(disk.Get(name), "mine") << name;
    Lines skipped;
    const Lines lines = r.Lines();
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i] == skipping) skipped.push_back(lines[i + 1]);
    }
    Lines expected;
    for (const std::string& name : c.skipped) expected.push_back(kIndent + disk.Dos(name));
    EXPECT_EQ(skipped, expected);
  }
}

struct Rollover {
  const char* label;
  size_t taken;   // the first numbers, taken by files
  size_t size;    // of the file, in pieces of 10
  Names numbers;  // of the pieces listed; empty: too many
};

// After 999 come A00 to Z99 and _00 to _99; after _99 the cut ends: it says
// so, removes the temporary log file and keeps the pieces written.
TEST(CutFileNumbersTest, NumbersRollOverAndRunOut) {
  const std::vector<std::string>& numbers = PieceNumbers();
  ASSERT_EQ(numbers.size(), 3699u);
  const Rollover cases[] = {
      {"to A00", 997, 31, {"998", "999", "A00", "A01"}},
      {"to B00", 1098, 21, {"A99", "B00", "B01"}},
      {"to _00", 3597, 31, {"Z98", "Z99", "_00", "_01"}},
      {"to the last", 3696, 30, {"_97", "_98", "_99"}},
      {"beyond the last", 3696, 31, {}},
  };
  for (const Rollover& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    const std::string original = NoCr(c.size);
    disk.Put("BIG.ZIP", original);
    for (size_t i = 0; i < c.taken; ++i) disk.Put("BIG." + numbers[i], "");
    const Ran r = Cut(disk, "BIG.ZIP", 10, "n");
    Names pieces;
    for (const std::string& number : c.numbers) pieces.push_back("BIG." + number);
    if (!c.numbers.empty()) {
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(disk.Get("BIG.000"), LogOf(disk, pieces));
      EXPECT_EQ(Joined(disk, "BIG.000"), original);
    } else {
      EXPECT_EQ(r.code, 4);
      EXPECT_EQ(r.left, disk.List()) << "the stop had something to remove";
      EXPECT_EQ(Last(r.Lines(), 3),
                Here(disk, {"@BIG._99    10 bytes", "*** SPLIX: too many file fragments",
                            "Removed 3 file fragments that this cut made."}));
      EXPECT_FALSE(disk.Has("BIG.$$$"));
      EXPECT_FALSE(disk.Has("BIG.000"));
      EXPECT_FALSE(disk.Has("BIG._99"));
    }
    // The original, the names taken and, after a whole cut, the pieces, the
    // log and check files.
    EXPECT_EQ(disk.List().size(), c.taken + 1 + (c.numbers.empty() ? 0 : c.numbers.size() + 2));
    EXPECT_EQ(disk.Get("BIG." + numbers[c.taken - 1]), "");
  }
}

// Pieces of one byte reach the last number there is exactly; one byte more is
// too many.
TEST(CutFileNumbersTest, PiecesOfOneByteUseEveryNumber) {
  for (const size_t size : {3699u, 3700u}) {
    SCOPED_TRACE(size);
    TestDisk disk;
    const std::string original = NoCr(size);
    disk.Put("BIG.ZIP", original);
    const Ran r = Cut(disk, "BIG.ZIP", 1, "n");
    if (size == 3699) {
      EXPECT_EQ(r.code, 0);
      Names pieces;
      for (const std::string& number : PieceNumbers()) pieces.push_back("BIG." + number);
      EXPECT_EQ(disk.Get("BIG.000"), LogOf(disk, pieces));
      EXPECT_EQ(Joined(disk, "BIG.000"), original);
    } else {
      // Refused before anything is written: the size alone shows it.
      EXPECT_EQ(r.code, 4);
      EXPECT_EQ(Last(r.Lines(), 2),
                Names({"*** SPLIX: too many file fragments",
                       std::string(kIndent) + "The smallest size that would do: 1"}));
      EXPECT_EQ(disk.List(), Names{"BIG.ZIP"});
    }
  }
}

struct Question {
  const char* label;
  const char* keys;
  const char* change;  // what happens to BIG.ZIP while the question waits
  int32_t code;
  Lines said;  // the last lines of the standard output
  bool original_left;
};

// The question whether to delete the original goes to the screen; Y deletes
// it, N keeps it, no key stops with exit code 1. Only the very file that was
// cut, as it was, is deleted.
TEST_F(CutFileTest, TheDeleteQuestion) {
  const Lines created = {"Created log file: @BIG.000",
                         "The log file is needed to combine the pieces again. Do not delete it.",
                         "Created check file: disk/BIG.SUM"};
  const Lines kept = {created[0], created[1], created[2],
                      "Keeping the original file: disk/BIG.ZIP"};
  const Question cases[] = {
      {"y", "y", "", 0, created, false},
      {"Y", "Y", "", 0, created, false},
      {"n", "n", "", 0, kept, true},
      {"N", "N", "", 0, kept, true},
      {"other keys first", "x\rn", "", 0, kept, true},
      {"no key", "", "", 1, {created[1], created[2], "*** YES: end during read"}, true},
      {"changed, y",
       "y",
       "changed",
       4,
       {"*** SPLIX: The original file changed after it was cut:", kIndent + "@BIG.ZIP",
        kIndent + "Nothing was deleted."},
       true},
      {"changed, n", "n", "changed", 0, kept, true},
      {"replaced, y",
       "y",
       "replaced",
       4,
       {"*** SPLIX: Another file has taken the name of the original:", kIndent + "@BIG.ZIP",
        kIndent + "Nothing was deleted."},
       true},
      {"removed, y",
       "y",
       "removed",
       4,
       {"*** SPLIX: The original file is no longer there:", kIndent + "@BIG.ZIP",
        kIndent + "Nothing was deleted."},
       false},
  };
  for (const Question& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    disk.Put("BIG.ZIP", original_);
    const std::string change = c.change;
    std::string now = original_;
    // Changes the original as the question waits for its first key.
    const auto at_question = [&](size_t read) {
      if (read > 0) return;
      if (change == "changed") {
        now = original_ + "!";
        disk.Put("BIG.ZIP", now);
      } else if (change == "replaced") {
        disk.Remove("BIG.ZIP");
        disk.Put("big.zip", now);
      } else if (change == "removed") {
        disk.Remove("BIG.ZIP");
      }
    };
    const Ran r = Cut(disk, "BIG.ZIP", 10, {c.keys, nullptr, at_question});
    EXPECT_EQ(r.code, c.code);
    const Lines said = Here(disk, c.said);
    EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
    // Each key before the answer beeps.
    const std::string keys = c.keys;
    std::string screen = "\r\n\nDelete " + disk.Dos("BIG.ZIP") + "? [Y/N] ";
    if (!keys.empty()) screen += std::string(keys.size() - 1, '\a') + kCleared;
    EXPECT_EQ(r.screen, screen);
    EXPECT_EQ(r.out.find("Delete "), std::string::npos);
    EXPECT_EQ(disk.Has("BIG.ZIP") || disk.Has("big.zip"), c.original_left);
    if (c.original_left) {
      EXPECT_EQ(disk.Get(change == "replaced" ? "big.zip" : "BIG.ZIP"), now);
    }
    EXPECT_EQ(Joined(disk, "BIG.000"), original_);
  }
}

// Changes a file behind the program's back (another program writing into
// it) right before the program closes it: what is taken as "written" then
// holds that change too.
class ChangedBeforeItsClose : public FilesWrapper {
 public:
  ChangedBeforeItsClose(Files* target, std::function<void(const std::string& spelled)> change)
      : FilesWrapper(target), change_(std::move(change)) {}
  int32_t CloseKeeping(int channel, FileInfo* last) override {
    change_(Spelled(channel));
    return FilesWrapper::CloseKeeping(channel, last);
  }

 private:
  std::function<void(const std::string&)> change_;
};

// Whatever another program wrote into a piece or the check file before the
// cut closed it is found when they are read back after Y:
// the original stays, and the file is named. On N nothing is read back.
TEST_F(CutFileTest, AFileChangedBeforeItIsClosedKeepsTheOriginal) {
  const struct {
    const char* changed;
    std::string why;
  } cases[] = {
      {"BIG.001", "A file fragment"},
      {"BIG.003", "A file fragment"},
      {"BIG.SUM", "The check file"},
  };
  for (const auto& c : cases) {
    for (const char* keys : {"y", "n"}) {
      SCOPED_TRACE(std::string(c.changed) + ", " + keys);
      TestDisk disk;
      disk.Put("BIG.ZIP", original_);
      ChangedBeforeItsClose files(disk.files(), [&](const std::string& spelled) {
        if (spelled != c.changed) return;
        std::string bytes = disk.Get(spelled).value_or("");
        bytes[0] = static_cast<char>(bytes[0] ^ 1);
        disk.Put(spelled, bytes);
      });
      op_test::Options options;
      options.keys = keys;
      options.files = &files;
      const Ran r = Cut(disk, "BIG.ZIP", 10, options);
      EXPECT_EQ(disk.Get("BIG.ZIP"), original_);
      if (*keys == 'n') {
        EXPECT_EQ(r.code, 0) << r.out;
        continue;
      }
      EXPECT_EQ(r.code, 4);
      const Lines said =
          Here(disk, {"*** SPLIX: " + c.why + " does not read back as it was written:",
                      kIndent + "@" + c.changed, kIndent + "Nothing was deleted.",
                      kIndent + "Delete the pieces and the log file, and cut again."});
      EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
    }
  }
}

// Adds bytes to the original, as another program writing into it, when the
// pieces are saved before it would go (the Persist of the whole file system).
class AddedWhileSaved : public FilesWrapper {
 public:
  AddedWhileSaved(Files* target, std::function<void()> add)
      : FilesWrapper(target), add_(std::move(add)) {}
  int32_t Persist(std::string_view name, bool whole_file_system) override {
    if (whole_file_system) add_();
    return FilesWrapper::Persist(name, whole_file_system);
  }

 private:
  std::function<void()> add_;
};

// Bytes added to the original while the pieces are being saved (a slow stick
// takes seconds) keep it: it is looked at after the saving, right before it
// would go.
TEST_F(CutFileTest, BytesAddedWhileThePiecesAreSavedKeepTheOriginal) {
  TestDisk disk;
  disk.Put("BIG.ZIP", original_);
  const std::string grown = original_ + "a line written meanwhile\n";
  int saved = 0;
  AddedWhileSaved files(disk.files(), [&] {
    ++saved;
    disk.Put("BIG.ZIP", grown);  // the same file, longer
  });
  op_test::Options options;
  options.keys = "y";
  options.files = &files;
  const Ran r = Cut(disk, "BIG.ZIP", 10, options);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(r.code, 4);
  const Lines said =
      Here(disk, {"*** SPLIX: The original file changed after it was cut:", kIndent + "@BIG.ZIP",
                  kIndent + "Nothing was deleted."});
  EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
  EXPECT_EQ(disk.Get("BIG.ZIP"), grown);
  EXPECT_EQ(Joined(disk, "BIG.000"), original_);
}

struct CopiedCut {
  const char* label;
  size_t size;
  int32_t max_size;
  size_t line_end;  // where a CR LF goes (0: none)
};

// Over a host that copies inside itself, the copies moved ahead end where
// the cut's and the restore's requests do: nothing written is cut off again,
// and each check value is that of the piece's bytes.
TEST(CutFileCopiesTest, NothingMovedAheadIsCutOffAgain) {
  constexpr int32_t kLarge = 10 * 1024000;  // pieces of more than kCopyAhead
  const CopiedCut cases[] = {
      {"pieces of 1000 K", 5 * 1024000 + 7, 1024000, 0},
      {"a line end near the first piece's end", 5 * 1024000 + 7, 1024000, 1024000 - 100},
      {"a CR held back", 5 * 1024000 + 7, 1024000, 1024000 - 1},
      {"pieces larger than a copy ahead", 3 * kLarge + 11, kLarge, 0},
      {"larger, a line end near the first piece's end", 3 * kLarge + 11, kLarge, kLarge - 100},
      {"the last piece shorter than its middle", 2 * 1024000 + 40000, 1024000, 0},
  };
  for (const CopiedCut& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    std::string original = NoCr(c.size, 5);
    if (c.line_end != 0) original.replace(c.line_end, 2, "\r\n");
    disk.Put("BIG.ZIP", original);
    disk.SetCopies(true);
    const Ran cut = Cut(disk, "BIG.ZIP", c.max_size, "n");
    ASSERT_EQ(cut.code, 0) << cut.out;
    EXPECT_GT(disk.copies(), 0);
    EXPECT_EQ(disk.cut_backs(), 0);
    EXPECT_EQ(Joined(disk, "BIG.000"), original);
    std::string sums;
    for (size_t i = 0; disk.Has("BIG." + PieceNumbers()[i]); ++i) {
      const std::string piece = *disk.Get("BIG." + PieceNumbers()[i]);
      CheckValue value;
      value.Add(piece.data(), piece.size());
      sums += value.Hex() + "  BIG." + PieceNumbers()[i] + "\n";
    }
    EXPECT_EQ(disk.Get("BIG.SUM"), sums);

    ASSERT_TRUE(disk.Remove("BIG.ZIP"));
    const int copies = disk.copies();
    const Ran restored = Restore(disk, "BIG.ZIP", "n");
    ASSERT_EQ(restored.code, 0) << restored.out;
    EXPECT_GT(disk.copies(), copies);
    EXPECT_EQ(disk.cut_backs(), 0);
    EXPECT_EQ(disk.Get("BIG.ZIP"), original);
  }
}

}  // namespace
}  // namespace splix
