#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files/check_value.h"
#include "restore/restore.h"
#include "testing/files_test_util.h"
#include "testing/operation_test_util.h"
#include "testing/three_pieces.h"

namespace splix {
namespace {

using op_test::Here;
using op_test::Last;
using op_test::LogOf;
using op_test::Ran;
using op_test::Restore;
using op_test::TestDisk;
using Names = std::vector<std::string>;
using Lines = std::vector<std::string>;

const std::string kIndent(11, ' ');
const std::string kCleared = "\r" + std::string(79, ' ') + "\r";
const std::string kDeleteQuestion = "\r\nDelete the file fragments? [Y/N] ";
const Names kAllAndRestored = {"A.000", "A.001", "A.002", "A.003", "A.BIN"};

// The three pieces, restored into A.BIN.
class DeleteFragmentsTest : public op_test::ThreePiecesTest {};

struct CleanUp {
  const char* label;
  const char* keys;
  const char* change;  // what happens to A.003 while the question waits
  int32_t code;
  Lines said;  // the last lines of the standard output
  Names left;
};

// Writes into the restored file behind the program's back (another program)
// right before the program closes it.
class ChangedBeforeItsClose : public FilesWrapper {
 public:
  ChangedBeforeItsClose(Files* target, TestDisk* disk) : FilesWrapper(target), disk_(disk) {}
  int32_t CloseKeeping(int channel, FileInfo* last) override {
    if (channel == kMainChannel) {
      const std::string name = Spelled(channel);
      std::string bytes = disk_->Get(name).value_or("");
      if (!bytes.empty()) bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
      disk_->Put(name, bytes);
    }
    return FilesWrapper::CloseKeeping(channel, last);
  }

 private:
  TestDisk* disk_;
};

// The restored file and the pieces differ once the deletion is asked for:
// another program wrote into the restored file before it was closed (with a
// check file and without), or, without a check file, whose values are then
// taken of the pieces, changed a piece after it was joined, its times kept
// (a shared mapping not yet written out). After Y every piece stays, and the
// restored file is named; on N nothing is read back.
TEST_F(DeleteFragmentsTest, WhenTheRestoredFileIsNotThePiecesNothingGoes) {
  struct Case {
    const char* what;
    bool checked;
    bool piece_changed;  // else the restored file
  };
  const Case cases[] = {
      {"the restored file changed, with a check file", true, false},
      {"the restored file changed, without a check file", false, false},
      {"a piece changed, without a check file", false, true},
  };
  for (const Case& c : cases) {
    for (const char* keys : {"y", "n"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + keys);
      TestDisk disk;
      PutPieces(disk, c.checked);
      ChangedBeforeItsClose changing(disk.files(), &disk);
      op_test::Options options;
      options.keys = keys;
      if (c.piece_changed) {
        options.before_key = [&disk](size_t) { ASSERT_TRUE(disk.Overwrite("A.003", "THREE")); };
      } else {
        options.files = &changing;
      }
      const Ran r = Restore(disk, "A.BIN", options);
      Names all = kAllAndRestored;
      if (c.checked) all.push_back("A.SUM");
      EXPECT_EQ(disk.List(), all);
      if (c.piece_changed) {
        EXPECT_EQ(disk.Get("A.BIN"), first_ + "three");
      } else {
        ExpectIntact(disk);
      }
      if (*keys == 'n') {
        EXPECT_EQ(r.code, 0) << r.out;
        continue;
      }
      EXPECT_EQ(r.code, 4);
      const Lines said = Here(
          disk,
          {"*** SPLIX: The restored file does not read back as it was written:", kIndent + "@A.BIN",
           kIndent + "Nothing was deleted.", kIndent + "Delete it and restore the file again."});
      EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
    }
  }
}

// Tells that A.003 is not there the `hidden`th time it is queried.
class HiddenOnce : public FilesWrapper {
 public:
  HiddenOnce(Files* target, int hidden) : FilesWrapper(target), hidden_(hidden) {}
  int32_t Query(std::string_view name, FileInfo* info) override {
    if (name.ends_with("A.003") && ++queries_ == hidden_) {
      *info = FileInfo{};
      return kOk;
    }
    return FilesWrapper::Query(name, info);
  }

 private:
  int hidden_;
  int queries_ = 0;
};

// A piece whose value could not be taken before the deletion (its name led
// nowhere then) is not compared in the restored file, so it is not deleted
// either when its name leads to it again.
TEST_F(DeleteFragmentsTest, APieceWithoutItsValueIsKept) {
  TestDisk disk;
  PutPieces(disk);
  HiddenOnce files(disk.files(), 2);  // joined, then hidden from the values
  op_test::Options options;
  options.keys = "y";
  options.files = &files;
  const Ran r = Restore(disk, "A.BIN", options);
  EXPECT_EQ(r.code, 0) << r.out;
  const Lines said = Here(
      disk, {"Keeping a file that was not joined: @A.003", "Keeping the log file: disk/A.000"});
  EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
  EXPECT_EQ(disk.List(), (Names{"A.000", "A.003", "A.BIN"}));
  EXPECT_EQ(disk.Get("A.003"), "three");
}

// Replaces the file joined under its temporary name, after its close and
// before the restore holds it again to name it.
class ReplacedBeforeItsName : public FilesWrapper {
 public:
  ReplacedBeforeItsName(Files* target, TestDisk* disk) : FilesWrapper(target), disk_(disk) {}
  int32_t Open(int channel, std::string_view name, Disposition d, Access a) override {
    if (channel == kMainChannel && d == Disposition::kExisting && disk_->Has("A.$$$")) {
      disk_->Remove("A.$$$");
      disk_->Put("A.$$$", "another program's");
    }
    return FilesWrapper::Open(channel, name, d, a);
  }

 private:
  TestDisk* disk_;
};

// A file that took the temporary name meanwhile is neither named nor
// removed: it stays, and so does the set.
TEST_F(DeleteFragmentsTest, AFileThatTookTheTemporaryNameIsLeftAlone) {
  TestDisk disk;
  PutPieces(disk);
  ReplacedBeforeItsName files(disk.files(), &disk);
  op_test::Options options;
  options.keys = "y";
  options.files = &files;
  const Ran r = Restore(disk, "A.BIN", options);
  EXPECT_EQ(r.code, 4);
  const Lines said = Here(disk, {"*** SPLIX: Another file has taken the name of the restored file:",
                                 kIndent + "@A.$$$", kIndent + "Restore the file again."});
  EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
  EXPECT_EQ(disk.List(), (Names{"A.$$$", "A.000", "A.001", "A.002", "A.003"}));
  EXPECT_EQ(disk.Get("A.$$$"), "another program's");
  ExpectIntact(disk);
}

// The clean-up's question goes to the screen: Y deletes the pieces that were
// joined and the log file, N keeps them, no key stops with exit code 1 and
// keeps the restored file. A piece that changed or gave its name to another
// file is kept and named, and the log file with it.
TEST_F(DeleteFragmentsTest, TheCleanUpDeletesOnlyWhatWasJoined) {
  const Lines created = {"Created: @A.BIN     40005 bytes", ""};
  const Lines kept = {"Keeping a file that was not joined: @A.003",
                      "Keeping the log file: disk/A.000"};
  const CleanUp cases[] = {
      {"y", "y", "", 0, {""}, {"A.BIN"}},
      {"Y", "Y", "", 0, {""}, {"A.BIN"}},
      {"n", "n", "", 0, created, kAllAndRestored},
      {"other keys first", "q n", "", 0, created, kAllAndRestored},
      {"no key", "", "", 1, {created[0], "", "*** YES: end during read"}, kAllAndRestored},
      {"a piece changed, y", "y", "changed", 0, kept, {"A.000", "A.003", "A.BIN"}},
      {"a piece changed, n", "n", "changed", 0, created, kAllAndRestored},
      {"a piece replaced, y", "y", "replaced", 0, kept, {"A.000", "A.003", "A.BIN"}},
      {"a piece gone, y", "y", "removed", 0, {""}, {"A.BIN"}},
      {"a piece in another folder, y",
       "y",
       "elsewhere",
       0,
       {"Keeping a file outside the log file's folder: @SUB\\A.003",
        "Keeping the log file: disk/A.000"},
       {"A.000", "A.BIN", "SUB"}},
  };
  for (const CleanUp& c : cases) {
    SCOPED_TRACE(c.label);
    TestDisk disk;
    PutPieces(disk);
    const std::string change = c.change;
    if (change == "elsewhere") {
      // A.003 is joined from a folder of its own.
      ASSERT_TRUE(disk.PutFolder("SUB"));
      ASSERT_TRUE(disk.Move("A.003", "SUB/A.003"));
      disk.Put("A.000", LogOf(disk, {"A.001", "A.002", "SUB/A.003"}));
    }
    // Changes A.003 as the question waits for its first key.
    const auto at_question = [&](size_t read) {
      if (read > 0) return;
      if (change == "changed") {
        disk.Put("A.003", "three!");
      } else if (change == "replaced") {
        // Another file, made while A.003 is still there, takes its name.
        disk.Put("A.NEW", "three");
        ASSERT_TRUE(disk.Move("A.NEW", "A.003"));
      } else if (change == "removed") {
        ASSERT_TRUE(disk.Remove("A.003"));
      }
    };
    const Ran r = Restore(disk, "A.BIN", {c.keys, nullptr, at_question});
    EXPECT_EQ(r.code, c.code);
    const Lines said = Here(disk, c.said);
    EXPECT_EQ(Last(r.Lines(), said.size()), said) << r.out;
    const std::string keys = c.keys;
    std::string screen = kDeleteQuestion;
    if (!keys.empty()) screen += std::string(keys.size() - 1, '\a') + kCleared;
    EXPECT_EQ(r.screen, screen);
    EXPECT_EQ(disk.List(), c.left);
    EXPECT_EQ(disk.Get("A.BIN"), original_);
    if (change == "elsewhere") {
      EXPECT_EQ(disk.Get("SUB/A.003"), "three");
    }
  }
}

}  // namespace
}  // namespace splix
