#include "restore/restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/check_value.h"
#include "testing/files_test_util.h"
#include "testing/operation_test_util.h"
#include "testing/three_pieces.h"

namespace splix {
namespace {

using files_test::NoCr;
using op_test::Here;
using op_test::kTooMany;
using op_test::Last;
using op_test::LogOf;
using op_test::Ran;
using op_test::Report;
using op_test::Restore;
using op_test::TestDisk;
using Names = std::vector<std::string>;
using Lines = std::vector<std::string>;

const std::string kIndent(11, ' ');
const std::string kCleared = "\r" + std::string(79, ' ') + "\r";
const char kWrite[] = "Unable to write to the above file. Check disk space and drive.";
const char kRead[] = "Unable to read from the above file. Check the drive.";
const char kClose[] = "Unable to close the above file. Check disk space and drive.";
const Lines kEnded = {"Unexpected end of file encountered.",
                      "Check the above file for completeness."};
const Lines kCannotDelete = {"Unable to delete the above file.",
                             "Check the drive and file attributes."};

const std::string kDeleteQuestion = "\r\nDelete the file fragments? [Y/N] ";
const Names kAll = {"A.000", "A.001", "A.002", "A.003"};
const Names kAllAndRestored = {"A.000", "A.001", "A.002", "A.003", "A.BIN"};

// The three pieces, restored into A.BIN.
class RestoreFileTest : public op_test::ThreePiecesTest {
 protected:
  TestDisk disk_;
};

struct Failure {
  const char* faults;
  const char* keys;  // the answer to the clean-up's question, when it is reached
  Lines said;        // the last lines of the standard output; '@' the folder
  Names left;
  int32_t code = 4;
};

// Every place where a file operation can fail: what the restore says, what
// it leaves (itself, before the stop) and its exit code. A restored file is
// left only once it is complete; the pieces and the log file left are as
// they were.
TEST_F(RestoreFileTest, EachFailingCallSaysWhereAndLeavesOnlyWhatIsComplete) {
  const Failure cases[] = {
      {"query:A.000=62", "",
       Report("Unexpected error looking for the log file:", "@A.000", kTooMany), kAll},
      {"query:A.BIN=62", "",
       Report("Unexpected error checking for the file to restore:", "@A.BIN", kTooMany), kAll},
      {"open:A.$$$=16406", "",
       Report("Unable to create the file to restore:", "@A.BIN",
              {"Unable to create the above file.", "Disk or directory may be full."}),
       kAll},
      {"open:A.000=16463", "",
       Report("Unable to open the log file listing the file fragments:", "@A.000",
              {"*** IOERR: error code:          79"}),
       kAll},
      {"readline#1=18476", "",
       Report("Error reading a fragment name from the log file:", "@A.000", {kRead}), kAll},
      {"readline#3=18476", "",
       Report("Error reading a fragment name from the log file:", "@A.000", {kRead}), kAll},
      {"query:A.003=62", "",
       Report("Unexpected error checking for the next file fragment:", "@A.003", kTooMany), kAll},
      {"open:A.001=16463", "",
       Report("Unable to open the next file fragment:", "@A.001",
              {"*** IOERR: error code:          79"}),
       kAll},
      {"read:A.001=-1", "", Report("Premature end of the file fragment:", "@A.001", kEnded), kAll},
      {"read:A.001#2=18476", "", Report("Unable to read the file fragment:", "@A.001", {kRead}),
       kAll},
      {"write:A.$$$#2=18477", "",
       Report("Error while adding to the file to restore:", "@A.BIN", {kWrite}), kAll},
      {"narrow:A.$$$#2=18477", "",
       Report("Unable to narrow the permissions of the file to restore:", "@A.BIN", {kWrite}),
       kAll},
      {"close:A.003=16427", "",
       Report("Unexpected error closing the file fragment:", "@A.003", {kClose}), kAll},
      {"close:A.$$$=18477", "", Report("Error saving the restored file:", "@A.BIN", {kWrite}),
       kAll},
      // The incomplete file stays, and says so.
      {"close:A.$$$=18477;delete:A.$$$=16435",
       "",
       {"*** SPLIX: Error saving the restored file:", kIndent + "@A.BIN", kIndent + kWrite,
        "*** SPLIX: Unable to remove the incomplete file:", kIndent + "@A.$$$",
        kIndent + kCannotDelete[0], kIndent + kCannotDelete[1]},
       {"A.$$$", "A.000", "A.001", "A.002", "A.003"}},
      // The file is saved under its temporary name, which is removed when
      // that fails, before it gets its own, which never replaces anything.
      {"open:A.$$$#2=16463", "",
       Report("Error saving the restored file:", "@A.BIN", {"*** IOERR: error code:          79"}),
       kAll},
      {"persist:A.$$$=18477", "", Report("Error saving the restored file:", "@A.BIN", {kWrite}),
       kAll},
      {"rename:A.BIN=1",
       "",
       {"*** SPLIX: Unable to rename the file:", kIndent + "@A.$$$", kIndent + "to;",
        kIndent + "@A.BIN", kIndent + "Try doing this manually!", kIndent + "Exiting."},
       {"A.$$$", "A.000", "A.001", "A.002", "A.003"}},
      {"persist:A.BIN=18477", "", Report("Error saving the restored file:", "@A.BIN", {kWrite}),
       kAllAndRestored},
      {"", "", {"*** YES: end during read"}, kAllAndRestored, 1},
      {"rewind:A.000#2=16426", "y",
       Report("Error rewinding the log file:", "@A.000",
              {"Unable to position the above file. Check the drive."}),
       kAllAndRestored},
      {"readline#9=18476", "y",
       Report("Unexpected error reading a fragment name from the log file:", "@A.000", {kRead}),
       kAllAndRestored},
      {"readline#13=18476", "y",
       Report("Unexpected error reading a fragment name from the log file:", "@A.000", {kRead}),
       kAllAndRestored},
      {"readline#14=18476",
       "y",
       {"Deleting: @A.001",
        "*** SPLIX: Unexpected error reading a fragment name from the log file:",
        kIndent + "@A.000", kIndent + kRead},
       {"A.000", "A.002", "A.003", "A.BIN"}},
      // Without a check file the values of the pieces are taken once the
      // deletion is asked for, before anything goes.
      {"query:A.002#3=62", "y",
       Report("Unexpected error checking for the next file fragment:", "@A.002", kTooMany),
       kAllAndRestored},
      {"open:A.003#2=16463", "y",
       Report("Unable to access the next file fragment:", "@A.003",
              {"*** IOERR: error code:          79"}),
       kAllAndRestored},
      {"read:A.001#3=18476", "y", Report("Unable to read the file fragment:", "@A.001", {kRead}),
       kAllAndRestored},
      {"query:A.002#4=62",
       "y",
       {"Deleting: @A.001", "*** SPLIX: Unexpected error checking for the next file fragment:",
        kIndent + "@A.002", kIndent + kTooMany[0], kIndent + kTooMany[1], kIndent + kTooMany[2]},
       {"A.000", "A.002", "A.003", "A.BIN"}},
      {"open:A.003#3=16463",
       "y",
       {"Deleting: @A.002", "*** SPLIX: Unable to access the next file fragment:",
        kIndent + "@A.003", kIndent + "*** IOERR: error code:          79"},
       {"A.000", "A.003", "A.BIN"}},
      {"delete:A.002=16435",
       "y",
       {"Deleting: @A.002", "*** SPLIX: Unable to delete the file fragment:", kIndent + "@A.002",
        kIndent + kCannotDelete[0], kIndent + kCannotDelete[1]},
       {"A.000", "A.002", "A.003", "A.BIN"}},
      {"delete:A.000=16435",
       "y",
       {"", "*** SPLIX: Unable to delete the log file:", kIndent + "@A.000",
        kIndent + kCannotDelete[0], kIndent + kCannotDelete[1]},
       {"A.000", "A.BIN"}},
      // A folder that cannot be written is said once, as a whole, and the
      // clean-up ends as a declined one; once a piece went, it is a failure.
      {"delete:A.001=16461",
       "y",
       {"*** SPLIX: The folder of the file fragments cannot be written:", kIndent + "@",
        kIndent + "The file fragments and the log file are kept there.",
        kIndent + "The restored file is complete."},
       kAllAndRestored,
       0},
      {"delete:A.002=16461",
       "y",
       {"Deleting: @A.002", "*** SPLIX: Unable to delete the file fragment:", kIndent + "@A.002",
        kIndent + "The folder of the above file cannot be written."},
       {"A.000", "A.002", "A.003", "A.BIN"}},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.faults);
    TestDisk disk;
    PutPieces(disk);
    ASSERT_TRUE(disk.Fail(c.faults));
    const Ran r = Restore(disk, "A.BIN", c.keys);

    EXPECT_EQ(r.code, c.code);
    const Lines said = Here(disk, c.said);
    EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(disk.List(), c.left) << "the stop had something to remove";
    const bool asked = r.screen.find("Delete the file fragments?") != std::string::npos;
    EXPECT_EQ(asked, *c.keys != '\0' || c.code == 1);
    EXPECT_EQ(r.keys_read, std::string(c.keys).size());
    if (disk.Has("A.BIN")) {
      EXPECT_EQ(disk.Get("A.BIN"), original_);
    }
    ExpectIntact(disk);
  }
}

// Whichever one call fails, in turn each of every kind the restore makes, and
// whatever the answer: a restored file is left only complete, the failure
// itself has removed a partial one, pieces and log file left are as they
// were, and no piece is ever left without its log file.
TEST_F(RestoreFileTest, WhicheverCallFailsNothingIsLostAndNothingHalfIsLeft) {
  const std::vector<std::string> kinds = {"query=62",       "open=16406",    "read=-1",
                                          "read=18476",     "write=18477",   "copy=18477",
                                          "readline=18476", "close=16427",   "delete=16435",
                                          "rewind=16426",   "persist=18477", "narrow=18477"};
  const int kMost = 24;  // more calls of a kind than a restore of three pieces makes
  for (const auto& [checked_case, keys_case] :
       {std::pair<bool, const char*>{false, "y"}, {false, "n"}, {true, "y"}, {true, "n"}}) {
    // Copies, which the lambdas below may capture.
    const bool checked = checked_case;
    const char* const keys = keys_case;
    SCOPED_TRACE(std::string(checked ? "with a check file" : "without a check file") +
                 ", answered " + keys);
    Names kept = kAllAndRestored;
    if (checked) kept.push_back("A.SUM");
    std::vector<int> failed;
    op_test::SweepSingleFaults(
        kinds, kMost, [&](TestDisk& disk) { PutPieces(disk, checked); },
        [&](TestDisk& disk) { return Restore(disk, "A.BIN", keys); },
        [&](TestDisk& disk, const Ran& r) {
          if (r.code == 0) {
            EXPECT_EQ(disk.List(), keys[0] == 'y' ? Names{"A.BIN"} : kept);
          }
          if (disk.Has("A.BIN")) {
            EXPECT_EQ(disk.Get("A.BIN"), original_);
          }
          // The log file goes after the pieces, and the check file after it.
          if (!disk.Has("A.000")) {
            const Names rest = disk.Has("A.SUM") ? Names{"A.BIN", "A.SUM"} : Names{"A.BIN"};
            EXPECT_EQ(disk.List(), rest);
            EXPECT_TRUE(!disk.Has("A.SUM") || r.code == 4);
          }
          ExpectIntact(disk);
        },
        &failed);
    for (size_t k = 0; k < failed.size(); ++k) {
      SCOPED_TRACE(kinds[k]);
      const std::string op = kinds[k].substr(0, kinds[k].find('='));
      if (op != "copy" &&
          (keys[0] == 'y' || (op != "delete" && op != "rewind" && op != "persist"))) {
        EXPECT_GE(failed[k], 1);
      }
    }
  }
}

struct Missing {
  const char* label;
  Names missing;
  const char* keys;
  int32_t code;
  Lines said;            // the last lines of the standard output
  Names left;            // before the stop
  Names after;           // after it
  const char* restored;  // the bytes of A.BIN left, of "1" (A.001) and "3" (A.003)
};

// A listed piece that is missing is asked about: Y leaves it away and goes
// on, N stops and removes the partly restored file, no key stops with exit
// code 1, and then the stop removes it.
TEST_F(RestoreFileTest, AMissingPieceIsLeftAwayOrEndsTheRestore) {
  const Lines missing3 = {"*** SPLIX: A listed file fragment does not exist:", kIndent + "@A.003"};
  const Lines created = {"Created: @A.BIN     40000 bytes", "",
                         "Keeping the file fragments and the log file: one was left away."};
  const Missing cases[] = {
      {"left away: the set is kept, with no question",
       {"A.003"},
       "y",
       0,
       created,
       {"A.000", "A.001", "A.002", "A.BIN"},
       {"A.000", "A.001", "A.002", "A.BIN"},
       "1"},
      {"left away: a key typed ahead deletes nothing",
       {"A.003"},
       "yy",
       0,
       created,
       {"A.000", "A.001", "A.002", "A.BIN"},
       {"A.000", "A.001", "A.002", "A.BIN"},
       "1"},
      {"two left away",
       {"A.001", "A.003"},
       "yy",
       0,
       {"Created: @A.BIN         0 bytes", "",
        "Keeping the file fragments and the log file: 2 were left away."},
       {"A.000", "A.002", "A.BIN"},
       {"A.000", "A.002", "A.BIN"},
       ""},
      {"refused",
       {"A.003"},
       "n",
       4,
       {missing3[0], missing3[1], kIndent + "Terminated."},
       {"A.000", "A.001", "A.002"},
       {"A.000", "A.001", "A.002"},
       nullptr},
      {"the first refused",
       {"A.001"},
       "n",
       4,
       {missing3[0], kIndent + "@A.001", kIndent + "Terminated."},
       {"A.000", "A.002", "A.003"},
       {"A.000", "A.002", "A.003"},
       nullptr},
      {"no key",
       {"A.003"},
       "",
       1,
       {missing3[0], missing3[1], "*** YES: end during read"},
       {"A.$$$", "A.000", "A.001", "A.002"},
       {"A.000", "A.001", "A.002"},
       nullptr},
  };
  for (const Missing& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    PutPieces(disk);
    for (const std::string& name : c.missing) ASSERT_TRUE(disk.Remove(name));
    const Ran r = Restore(disk, "A.BIN", c.keys);
    EXPECT_EQ(r.code, c.code);
    const Lines lines = r.Lines();
    const Lines said = Here(disk, c.said);
    EXPECT_EQ(Last(lines, said.size()), said) << r.out;
    // Each missing piece is named (on the status line, which moves on), and
    // asked about on the screen.
    std::string named;
    const std::string title = kCleared + "\r*** SPLIX: A listed file fragment does not exist:";
    for (size_t at = r.out.find(title); at != std::string::npos; at = r.out.find(title, at + 1)) {
      named += r.out.substr(at, title.size() + 2 + kIndent.size() + disk.Dos("A.001").size());
    }
    Names expected;
    for (const std::string& name : c.missing) {
      if (c.code == 0 || expected.empty()) expected.push_back(name);
    }
    std::string names;
    for (const std::string& name : expected) names += title + "\r\n" + kIndent + disk.Dos(name);
    EXPECT_EQ(named, names);
    std::string screen;
    for (size_t i = 0; i < expected.size(); ++i) {
      screen += "\r\n" + kIndent + "Leave the fragment away? [Y/N] ";
      if (i < std::string(c.keys).size()) screen += kCleared;
    }
    EXPECT_EQ(r.screen, screen);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(disk.List(), c.after);
    if (c.restored != nullptr) {
      std::string restored;
      for (const char* p = c.restored; *p != '\0'; ++p) restored += *p == '1' ? first_ : "three";
      EXPECT_EQ(disk.Get("A.BIN"), restored);
    }
    ExpectIntact(disk);
  }
}

struct Joining {
  const char* label;
  std::vector<std::pair<std::string, std::string>> pieces;  // name, bytes
  Names listed;                                             // what the log file lists
  std::string restored;
};

// What the log file lists is joined in its order: nothing into an empty file,
// one piece, pieces of one byte, empty pieces, a piece listed twice; and the
// clean-up then deletes each piece once, and the log file.
TEST(RestoreFileJoinTest, TheListedPiecesAreJoinedInOrder) {
  const std::string big = NoCr(70000, 4);
  const Joining cases[] = {
      {"an empty log file", {}, {}, ""},
      {"one piece", {{"A.001", big}}, {"A.001"}, big},
      {"pieces of one byte",
       {{"A.001", "a"}, {"A.002", "\r"}, {"A.003", "\n"}, {"A.004", "b"}},
       {"A.001", "A.002", "A.003", "A.004"},
       "a\r\nb"},
      {"empty pieces",
       {{"A.001", ""}, {"A.002", "x"}, {"A.003", ""}},
       {"A.001", "A.002", "A.003"},
       "x"},
      {"a piece listed twice",
       {{"A.001", "one"}, {"A.002", "two"}},
       {"A.001", "A.002", "A.001"},
       "onetwoone"},
      {"out of order", {{"A.001", "one"}, {"A.002", "two"}}, {"A.002", "A.001"}, "twoone"},
      {"blocks of the whole buffer",
       {{"A.001", big}, {"A.002", big}},
       {"A.001", "A.002"},
       big + big},
  };
  for (const Joining& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    for (const auto& [name, bytes] : c.pieces) disk.Put(name, bytes);
    disk.Put("A.000", LogOf(disk, c.listed));
    const Ran r = Restore(disk, "A.BIN", "y");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(disk.Get("A.BIN"), c.restored);
    EXPECT_EQ(disk.List(), Names{"A.BIN"});
    const std::string field = std::to_string(c.restored.size());
    EXPECT_EQ(
        Last(r.Lines(), 2),
        Here(disk,
             {"Created: @A.BIN" + std::string(10 - field.size(), ' ') + field + " bytes", ""}));
    // Each piece is deleted once, a name listed twice finding nothing the
    // second time.
    std::string deleted;
    std::set<std::string> once;
    for (const std::string& name : c.listed) {
      if (once.insert(name).second) deleted += "\rDeleting: " + disk.Dos(name);
    }
    std::string said;
    for (size_t at = r.out.find("\rDeleting: "); at != std::string::npos;
         at = r.out.find("\rDeleting: ", at + 1)) {
      said += r.out.substr(at, r.out.find('\r', at + 1) - at);
    }
    EXPECT_EQ(said, deleted);
    EXPECT_EQ(r.screen, kDeleteQuestion + kCleared);
  }
}

// Looks, at each call that puts bytes of a piece into the restored file, at
// the permissions the file has then and the piece lacks.
class WiderThanThePiece : public FilesWrapper {
 public:
  explicit WiderThanThePiece(TestDisk* disk) : FilesWrapper(disk->files()), disk_(disk) {}
  int32_t wider = 0;  // every such permission seen

 protected:
  std::optional<int32_t> Before(const Call& call) override {
    if (call.kind == Call::kOpen && call.channel == kPieceChannel) {
      piece_ = call.name.substr(disk_->Dos("").size());
      std::replace(piece_.begin(), piece_.end(), '\\', '/');
    }
    const bool into_the_file = (call.kind == Call::kCopyBytes && call.to == kMainChannel) ||
                               (call.kind == Call::kWriteBytes && call.channel == kMainChannel);
    if (into_the_file) {
      wider |= disk_->Mode("A.$$$").value_or(0) & ~disk_->Mode(piece_).value_or(0);
    }
    return std::nullopt;
  }

 private:
  TestDisk* disk_;
  std::string piece_;  // the piece open, by its name on the disk
};

// The restored file keeps no permission that a piece joined into it lacks,
// from before the first byte of that piece is in it, whether the bytes go
// through the buffer or the host moves them, ahead of the requests too; a
// file elsewhere that a log lists is a piece like any other.
TEST(RestoreFilePermissionsTest, TheRestoredFileIsNoWiderThanAnyPieceJoinedIntoIt) {
  const std::string big = NoCr(70000, 4);
  const struct {
    const char* label;
    std::vector<std::pair<std::string, int32_t>> pieces;  // in the order listed
    int32_t restored;
  } cases[] = {
      {"all alike", {{"A.001", 0644}, {"A.002", 0644}}, 0644},
      {"one for the owner alone", {{"A.001", 0644}, {"A.002", 0600}, {"A.003", 0644}}, 0600},
      {"one for the group, one for others",
       {{"A.001", 0640}, {"A.002", 0604}, {"A.003", 0644}},
       0600},
      {"a private file elsewhere", {{"A.001", 0644}, {"PRIVATE/SECRET", 0600}}, 0600},
      {"the first one narrow", {{"A.001", 0600}, {"A.002", 0644}}, 0600},
  };
  for (const auto& c : cases) {
    for (const bool copies : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (copies ? ", moved by the host" : ", by the buffer"));
      TestDisk disk;
      disk.SetCopies(copies);
      std::vector<std::string> listed;
      for (const auto& [name, mode] : c.pieces) {
        disk.Put(name, big);
        ASSERT_TRUE(disk.SetMode(name, mode));
        listed.push_back(name);
      }
      disk.Put("A.000", LogOf(disk, listed));
      WiderThanThePiece files(&disk);
      const Ran r = Restore(disk, "A.BIN", {"n", &files, {}, false, nullptr});
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_EQ(disk.Mode("A.BIN"), c.restored);
      EXPECT_EQ(files.wider, 0);
      EXPECT_EQ(disk.copies() > 0, copies);
    }
  }
}

struct Refusal {
  const char* label;
  std::string log;  // A.000; '@' the folder; empty: none
  Names others;     // besides the three pieces, each holding "mine"
  Lines said;
};

// The checks before and while joining refuse, saying why, and leave
// every file as it was, removing only the partly restored file.
TEST_F(RestoreFileTest, RefusalsLeaveEveryFileAsItWas) {
  const std::string longest = std::string(kMaxName - disk_.Dos("").size() - 4, 'P') + ".001";
  const Refusal cases[] = {
      {"no log file",
       "",
       {},
       {"*** SPLIX: The required log file listing the fragments does not exist:",
        kIndent + "@A.000", kIndent + "Check the file name or restore the file."}},
      {"the file to restore there",
       "@A.001\r\n",
       {"A.BIN"},
       {"*** SPLIX: The file to restore already exists:", kIndent + "@A.BIN",
        kIndent + "Rename, move or delete this file first."}},
      {"the restored file listed",
       "@A.001\r\n@A.BIN\r\n",
       {},
       {"*** SPLIX: A listed file fragment is the file being restored:", kIndent + "@A.BIN",
        kIndent + "Restore under another name, or correct the log file."}},
      {"the log file listed",
       "@A.001\r\n@a.000\r\n",
       {},
       {"*** SPLIX: A listed file fragment is the log file itself:", kIndent + "@a.000",
        kIndent + "Correct the log file."}},
      {"a name one too long",
       "@" + longest + "X\r\n",
       {},
       {"*** SPLIX: The name of a file fragment is too long:",
        kIndent + (disk_.Dos("") + longest + "X").substr(kMaxName + 1 - 68),
        kIndent + "The limit is " + std::to_string(kMaxName) + " characters.",
        kIndent + "Rename the file and change the name in the log file:", "@A.000"}},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    PutPieces(disk);
    ASSERT_TRUE(disk.Remove("A.000"));
    if (!c.log.empty()) disk.Put("A.000", Here(disk, {c.log})[0]);
    for (const std::string& name : c.others) disk.Put(name, "mine");
    const auto before = disk.Snapshot();
    const Ran r = Restore(disk, "A.BIN", "");
    EXPECT_EQ(r.code, 4);
    const Lines said = Here(disk, c.said);
    EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
    EXPECT_EQ(disk.Snapshot(), before);
    EXPECT_EQ(r.screen, "");
  }
}

// Before each piece is copied, the restored file's size with it is measured
// against what the folder holds: too large, the restore stops there and
// removes the partly restored file. A limit not told beforehand stops the
// write that reaches it.
TEST_F(RestoreFileTest, APieceThatMakesTheFileTooLargeForTheFolderIsRefused) {
  const Lines too_large = {"Unable to write to the above file. It has reached the",
                           "largest size that the file system or the process allows."};
  const auto refused = [](int64_t largest) {
    return Lines{"*** SPLIX: The file system cannot hold a file this large:", kIndent + "@A.BIN",
                 kIndent + "Files there may have at most " + std::to_string(largest) + " bytes.",
                 kIndent + "Restore onto another disk."};
  };
  const struct {
    const char* label;
    int64_t largest;
    const char* faults;
    int32_t code;
    Lines said;  // the last lines; none when the restore completes
  } cases[] = {
      {"the first piece too large", 39999, "", 4, refused(39999)},
      {"the last piece one byte too many", 40004, "", 4, refused(40004)},
      {"just large enough", 40005, "", 0, {}},
      {"not told beforehand", 40004, "largest=-1", 4,
       Report("Error while adding to the file to restore:", "@A.BIN", too_large)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    PutPieces(disk);
    disk.SetLargestFile(c.largest);
    ASSERT_TRUE(disk.Fail(c.faults));
    const Ran r = Restore(disk, "A.BIN", "n");
    EXPECT_EQ(r.code, c.code) << r.out;
    const Lines said = Here(disk, c.said);
    EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
    EXPECT_EQ(r.left, c.code == 0 ? kAllAndRestored : kAll);
    ExpectIntact(disk);
    if (c.code == 0) {
      EXPECT_EQ(disk.Get("A.BIN"), original_);
    }
  }
}

// A temporary name left by an earlier run that was cut off (or taken by
// another run at the same time) is passed over and left as it is.
TEST_F(RestoreFileTest, ATemporaryNameTakenIsPassedOver) {
  TestDisk disk;
  PutPieces(disk);
  disk.Put("A.$$$", "left by a run cut off");
  const Ran r = Restore(disk, "A.BIN", "y");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(disk.List(), (Names{"A.$$$", "A.BIN"}));
  EXPECT_EQ(disk.Get("A.$$$"), "left by a run cut off");
  EXPECT_EQ(disk.Get("A.BIN"), original_);
}

}  // namespace
}  // namespace splix
