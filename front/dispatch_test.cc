/*
 * Runs the cut and restore commands in process against real files in a temporary folder and checks
 * what they leave behind. Each table case starts from a fresh folder, sends a command line and
 * scripted keys through Command, then compares the exit code, the folder's listing, the file
 * contents and a phrase of the console output. A restore case first cuts with the same helper, so
 * it works on a set the program itself made. NewFolder must come before the other helpers, which
 * all build their paths from its folder.
 */
#include "front/dispatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "front/command_line.h"
#include "front/text.h"
#include "names/named_files.h"
#include "testing/fault_files.h"
#include "testing/files_test_util.h"
#include "testing/run_test_util.h"

namespace splix {
namespace {

using files_test::ListDir;
using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;
using run_test::ScriptedTerminal;
using run_test::TestRun;
using Names = std::vector<std::string>;

// Cutting and restoring in process: each command runs as Main runs it after
// opening the console, and comes back with its exit code; the files are then
// closed as the stop closes them.
class OperationTest : public ::testing::Test {
 protected:
  // The 26-letter cycle doesn't divide 2048, so the pieces begin with different letters and a
  // swapped or repeated piece shows up in the comparison.
  OperationTest() {
    for (int i = 0; i < 5000; ++i) original_ += static_cast<char>('a' + i % 26);
  }

  // A new folder that holds only a.bin, whose bytes are `original_`.
  void NewFolder() {
    dir_ = std::make_unique<TempDir>();
    // A fatal assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_TRUE(dir_->ok());
    WriteFile(dir_->Path("a.bin"), original_);
  }

  // `rel` in the folder as the user types it: the host's letter case, `\`
  // between the folders.
  std::string Typed(std::string_view rel) const {
    std::string name = dir_->Path(rel);
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
    return name;
  }

  // Runs SPLIX `option` a.bin `size`, answering with `keys`.
  int32_t Command(Files* files, std::string_view option, std::string_view size,
                  std::string_view keys) {
    // Declared before the run that points to it, so it is destroyed after that run.
    ScriptedTerminal terminal(keys);
    TestRun t(files, &terminal);
    // The name goes in without quotes, so a blank in the folder's path would split it into two
    // words. An empty `size` leaves just a trailing blank, which yields no further word.
    const int32_t code =
        t.Command(" " + std::string(option) + " " + Typed("a.bin") + " " + std::string(size));
    // Copied out because `t` ends with this call; each command replaces the output of the one
    // before.
    console_ = t.out.bytes;
    return code;
  }

  std::optional<std::string> Content(std::string_view rel) const {
    return ReadFile(dir_->Path(rel));
  }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<Files> host_ = NewHostFiles();
  std::string original_;
  std::string console_;
};

// Size 2 gives 2048-byte pieces, so the 5000 bytes become 2048, 2048 and 904: three pieces. Size 5
// would allow 5120 bytes, more than the file has, so that cut is refused.
TEST_F(OperationTest, CuttingComesBackWithItsExitCode) {
  const Names all = {"a.000", "a.001", "a.002", "a.003", "a.bin", "a.sum"};
  const struct {
    const char* label;
    Names present;  // besides the file to cut, each holding "old"
    const char* faults;
    const char* size;
    const char* keys;
    int32_t code;
    Names listing;
    const char* said;
  } cases[] = {
      {"keeping the original", {}, "", "2", "n", 0, all, "Keeping the original file: "},
      {"deleting the original",
       {},
       "",
       "2",
       "y",
       0,
       {"a.000", "a.001", "a.002", "a.003", "a.sum"},
       "Created log file: "},
      {"no key at the question", {}, "", "2", "", 1, all, "*** YES: end during read"},
      {"a piece's name taken",
       {"a.002"},
       "",
       "2",
       "n",
       0,
       {"a.000", "a.001", "a.002", "a.003", "a.004", "a.bin", "a.sum"},
       "Proposed file name already exists."},
      {"the log file there",
       {"a.000"},
       "",
       "2",
       "n",
       4,
       {"a.000", "a.bin"},
       "The log file to be generated already exists:"},
      {"small enough", {}, "", "5", "n", 4, {"a.bin"}, "already smaller"},
      {"a failed write",
       {},
       "write#2=18477",
       "2",
       "n",
       4,
       {"a.bin"},
       "Unable to write to the above file. Check disk space and drive."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NO_FATAL_FAILURE(NewFolder());
    for (const std::string& name : c.present) WriteFile(dir_->Path(name), "old");
    // Made anew for each case so that no fault carries over to the next; `host_` keeps ownership
    // of the services underneath.
    FaultFiles files(host_.get());
    ASSERT_TRUE(files.Parse(c.faults));

    EXPECT_EQ(Command(&files, "/c", c.size, c.keys), c.code);
    EXPECT_EQ(ListDir(dir_->path()), c.listing);
    EXPECT_NE(console_.find(c.said), std::string::npos) << console_;
    for (const std::string& name : c.present) EXPECT_EQ(Content(name), "old") << name;
    if (c.code == 0) {
      // Holds only while a.002 is the one name taken in a successful case: the cut skips it and
      // goes on to a.004. Another such case needs its own list.
      const Names pieces =
          c.present.empty() ? Names{"a.001", "a.002", "a.003"} : Names{"a.001", "a.003", "a.004"};
      std::string joined;
      // A piece that can't be read adds a "?", which `original_` never contains, so the comparison
      // fails.
      for (const std::string& name : pieces) joined += Content(name).value_or("?");
      EXPECT_EQ(joined, original_);
    }
  }
}

TEST_F(OperationTest, RestoringComesBackWithItsExitCode) {
  const Names pieces = {"a.000", "a.001", "a.002", "a.003"};
  // Drops bytes 2048 to 4095, the contents of a.002, leaving 2048 + 904 = 2952 bytes.
  const std::string without_second = original_.substr(0, 2048) + original_.substr(4096);
  // With a piece missing, the first key answers whether to go on without it. In the "yy" case a
  // second y is at hand, yet the remaining pieces must stay.
  const struct {
    const char* label;
    const char* cut_keys;  // whether the cut deletes the original
    const char* missing;   // a piece removed before the restore
    const char* keys;
    int32_t code;
    Names listing;
    std::optional<std::string> restored;
    const char* said;
  } cases[] = {
      {"deleting the pieces", "y", "", "y", 0, {"a.bin"}, original_, "Deleting: "},
      {"keeping the pieces",
       "y",
       "",
       "n",
       0,
       {"a.000", "a.001", "a.002", "a.003", "a.bin", "a.sum"},
       original_,
       "Created: "},
      {"no key at the last question",
       "y",
       "",
       "",
       1,
       {"a.000", "a.001", "a.002", "a.003", "a.bin", "a.sum"},
       original_,
       "*** YES: end during read"},
      {"a piece left away: the set is kept",
       "y",
       "a.002",
       "yy",
       0,
       {"a.000", "a.001", "a.003", "a.bin", "a.sum"},
       without_second,
       "Keeping the file fragments, the log file and the check file: one was left away."},
      {"a missing piece refused",
       "y",
       "a.002",
       "n",
       4,
       {"a.000", "a.001", "a.003", "a.sum"},
       std::nullopt,
       "Terminated."},
      {"no key at a missing piece",
       "y",
       "a.002",
       "",
       1,
       {"a.000", "a.001", "a.003", "a.sum"},
       std::nullopt,
       "*** YES: end during read"},
      {"the file there already",
       "n",
       "",
       "y",
       4,
       {"a.000", "a.001", "a.002", "a.003", "a.bin", "a.sum"},
       original_,
       "The file to restore already exists:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NO_FATAL_FAILURE(NewFolder());
    // Setup rather than the subject: without a complete set the checks below would mean nothing,
    // so a failure here ends the test.
    ASSERT_EQ(Command(host_.get(), "/c", "2", c.cut_keys), 0);
    if (*c.missing != '\0') {
      ASSERT_EQ(std::remove(dir_->Path(c.missing).c_str()), 0);
    }

    EXPECT_EQ(Command(host_.get(), "/r", "", c.keys), c.code);
    EXPECT_EQ(ListDir(dir_->path()), c.listing);
    // An absent a.bin compares as nullopt, so a refused restore must leave no partial file; where
    // the original was kept, it must be unchanged.
    EXPECT_EQ(Content("a.bin"), c.restored);
    EXPECT_NE(console_.find(c.said), std::string::npos) << console_;
  }
}

}  // namespace
}  // namespace splix
