/*
 * Checks the fault-injecting file service in two stages: the rule strings alone, with no files
 * behind them, then rules in force over real host files in a temporary folder. In the second stage
 * a test loads its rules, drives the wrapper, and compares the returned statuses with what is
 * found on disk. The wrapped service is also asked directly, to see whether a channel is truly
 * closed underneath. Rules keep counting from the moment they are loaded, so the order of calls
 * within a test decides which one fails.
 */
#include "testing/fault_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>

#include "names/named_files.h"
#include "testing/files_test_util.h"

namespace splix {
namespace {

using files_test::Exists;
using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;

// Changes A to Z only and works on its own copy, so the caller's string stays as it was.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

TEST(FaultFilesParseTest, AcceptsWellFormedRules) {
  // Empty pieces between semicolons are allowed, so a trailing ';' or a blank string is no error.
  // The rename case has a name with a colon of its own, so only the first colon separates the
  // operation from the name.
  const char* const cases[] = {
      "",
      " ; ",
      "write#3=18477",
      "delete:BIG.$$$=16435",
      " open : A.000 = 16463 ; read:A.001#2=18476 ;",
      "read:A.003=-1",
      "rename:C:\\DATA\\X.000=0",
      "query=62;readline#6=18476;writeline=18477;close=16427;rewind=16426;persist=18477",
      "persist=+1500;persist#2=18477",
      "open:A.003=bad_alloc;read#2= bad_alloc ",
      "largest=-1;largest:BIG.001=102400",
  };
  for (const char* rules : cases) {
    // Parsing passes nothing on to the wrapped service, so a null target is enough here.
    FaultFiles files(nullptr);
    std::string error;
    EXPECT_TRUE(files.Parse(rules, &error)) << rules << ": " << error;
  }
}

TEST(FaultFilesParseTest, RejectsMalformedRules) {
  // One bad piece condemns the whole string, as in "write=1;oops". Call numbers start at 1 and a
  // delay must be above zero, hence "#0" and "+0" are refused, and "bad_alloc2" shows that the
  // word must match entirely.
  const char* const cases[] = {
      "write",     "write=",   "write=abc",    "bogus=1", "write#0=1",        "write#=1",
      "write#x=1", "open:=1",  "write=1;oops", "=1",      "write=bad_alloc2", "write=+",
      "write=+0",  "write=+x",
  };
  for (const char* rules : cases) {
    FaultFiles files(nullptr);
    std::string error;
    EXPECT_FALSE(files.Parse(rules, &error)) << rules;
    EXPECT_FALSE(error.empty()) << rules;
  }
}

class FaultFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  std::string Path(std::string_view rel) const { return dir_.Path(rel); }
  std::string Dos(std::string_view rel) const { return dir_.Dos(rel); }

  // A failed ASSERT leaves only this helper, not the test that called it.
  void Use(const std::string& rules) {
    std::string error;
    ASSERT_TRUE(files_.Parse(rules, &error)) << error;
  }

  // The order of these members matters: the wrapper is built from host_, and destruction runs
  // backwards, so the wrapper goes first, then the host service, and the folder is removed last.
  TempDir dir_;
  std::unique_ptr<Files> host_ = NewHostFiles();
  FaultFiles files_{host_.get()};
};

TEST_F(FaultFilesTest, OnlyTheThirdWriteFails) {
  Use("write#3=18477");
  ASSERT_EQ(files_.Open(2, Dos("BIG.001"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(files_.WriteBytes(2, "1", 1), kOk);
  EXPECT_EQ(files_.WriteBytes(2, "2", 1), kOk);
  EXPECT_EQ(files_.WriteBytes(2, "3", 1), kWriteFailed);
  EXPECT_EQ(files_.WriteBytes(2, "4", 1), kOk);
  EXPECT_EQ(files_.Close(2), kOk);
  // The refused write neither stored its byte nor moved the position, so "4" lands straight after
  // "2".
  EXPECT_EQ(ReadFile(Path("BIG.001")), "124");
}

// A delay holds the call back and then lets it through; a later rule for the
// same call still fails it.
TEST_F(FaultFilesTest, ADelayedCallGoesOnAfterTheDelay) {
  WriteFile(Path("a"), "a");
  // The delay has no number and matches both calls; the second call also meets the rule numbered
  // 2.
  Use("persist=+50;persist#2=18477");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(files_.Persist(Dos("A"), false), kOk);
  // Only a lower bound is checked, since a wait may last longer than asked on a busy machine.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(files_.Persist(Dos("A"), false), kWriteFailed);
}

TEST_F(FaultFilesTest, OnlyTheSecondWriteThrowsBadAlloc) {
  Use("write#2=bad_alloc");
  ASSERT_EQ(files_.Open(2, Dos("BIG.001"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(files_.WriteBytes(2, "1", 1), kOk);
  EXPECT_THROW(files_.WriteBytes(2, "2", 1), std::bad_alloc);
  EXPECT_EQ(files_.WriteBytes(2, "3", 1), kOk);
  EXPECT_EQ(files_.Close(2), kOk);
  // The call that threw left nothing behind, and the channel stayed usable for the third write.
  EXPECT_EQ(ReadFile(Path("BIG.001")), "13");
}

TEST_F(FaultFilesTest, AFailingDeleteOfOneNameLeavesThatFile) {
  WriteFile(Path("A.001"), "1");
  WriteFile(Path("A.002"), "2");
  Use("delete:" + Dos("A.001") + "=16435");
  ASSERT_EQ(files_.Open(2, Dos("A.001"), Disposition::kExisting, Access::kText), kOk);
  EXPECT_EQ(files_.CloseRemoving(2), kCannotDelete);
  EXPECT_TRUE(Exists(Path("A.001")));
  EXPECT_EQ(host_->Rewind(2), kInvalidRequest);  // closed all the same
  // The channel is closed by now, so the delete rule no longer applies to it, although it has no
  // call number.
  EXPECT_EQ(files_.CloseRemoving(2), kOk);

  ASSERT_EQ(files_.Open(2, Dos("A.002"), Disposition::kExisting, Access::kText), kOk);
  EXPECT_EQ(files_.CloseRemoving(2), kOk);
  EXPECT_FALSE(Exists(Path("A.002")));

  // Remove falls under the same delete rule as CloseRemoving, and the blanks and small letters
  // around the name make no difference.
  EXPECT_EQ(files_.Remove("  " + Lower(Dos("A.001")) + "  "), kCannotDelete);
  EXPECT_TRUE(Exists(Path("A.001")));
}

TEST_F(FaultFilesTest, AFailingCloseStillClosesTheChannelAndKeepsTheFile) {
  Use("close=16427");
  ASSERT_EQ(files_.Open(1, Dos("BIG.ZIP"), Disposition::kNew, Access::kBytes), kOk);
  ASSERT_EQ(files_.WriteBytes(1, "data", 4), kOk);
  EXPECT_EQ(files_.Close(1), kCannotClose);
  // Asking the wrapped service directly shows that the close reached it despite the failure
  // status.
  EXPECT_EQ(host_->Rewind(1), kInvalidRequest);
  EXPECT_EQ(ReadFile(Path("BIG.ZIP")), "data");
}

TEST_F(FaultFilesTest, OtherFailingCallsAreNotPassedOn) {
  WriteFile(Path("data.bin"), "0123456789");
  WriteFile(Path("big.000"), "ONE\r\nTWO\r\n");
  WriteFile(Path("big.$$$"), "log");
  // These rules count separately: the second ReadBytes and the second ReadLine fail, whatever
  // other calls come between them.
  Use("query:" + Dos("DATA.BIN") + "=62;open:" + Dos("NEW") + "=16406;read#2=18476;" +
      "readline#2=18476;writeline=18477;rewind=16426;persist=18477;rename:" + Dos("BIG.ZIP") +
      "=0");

  FileInfo info;
  EXPECT_EQ(files_.Query(Dos("DATA.BIN"), &info), kTooManyFiles);
  EXPECT_FALSE(info.exists);
  EXPECT_EQ(files_.Query(Dos("BIG.000"), &info), kOk);
  EXPECT_TRUE(info.exists);

  EXPECT_EQ(files_.Open(1, Dos("NEW"), Disposition::kNew, Access::kBytes), kCannotCreate);
  EXPECT_FALSE(Exists(Path("NEW")));

  ASSERT_EQ(files_.Open(1, Dos("DATA.BIN"), Disposition::kExisting, Access::kBytes), kOk);
  char data[2];
  EXPECT_EQ(files_.ReadBytes(1, data, 2), kOk);
  EXPECT_EQ(files_.ReadBytes(1, data, 2), kReadFailed);
  EXPECT_EQ(files_.ReadBytes(1, data, 2), kOk);
  // The failed read did not move the position: the first call took "01", the second took nothing,
  // the third gets "23".
  EXPECT_EQ(std::string(data, 2), "23");

  ASSERT_EQ(files_.Open(3, Dos("BIG.000"), Disposition::kExisting, Access::kText), kOk);
  std::string field;
  EXPECT_EQ(files_.ReadLine(3, 3, &field), kOk);
  EXPECT_EQ(files_.ReadLine(3, 3, &field), kReadFailed);
  EXPECT_EQ(files_.ReadLine(3, 3, &field), kOk);
  EXPECT_EQ(field, "TWO");
  EXPECT_EQ(files_.Rewind(3), kCannotPosition);
  // The refused rewind left the channel after "TWO", so the next read meets the end of the text
  // instead of "ONE".
  EXPECT_EQ(files_.ReadLine(3, 3, &field), kEndOfData);

  ASSERT_EQ(files_.Open(2, Dos("LOG"), Disposition::kNew, Access::kText), kOk);
  EXPECT_EQ(files_.WriteLine(2, "BIG.001"), kWriteFailed);
  EXPECT_EQ(files_.Close(2), kOk);
  EXPECT_EQ(ReadFile(Path("LOG")), "");

  EXPECT_EQ(files_.Persist(Dos("LOG"), false), kWriteFailed);

  files_.Rename(Dos("BIG.$$$"), Dos("BIG.ZIP"));  // a rule on either name stops it
  EXPECT_TRUE(Exists(Path("big.$$$")));
  // Neither name of this rename is BIG.ZIP, so it goes through. The rule above stopped the other
  // one even though its status is 0.
  files_.Rename(Dos("BIG.$$$"), Dos("BIG.001"));
  EXPECT_TRUE(Exists(Path("BIG.001")));
}

TEST_F(FaultFilesTest, ChannelNamesMatchWithoutRegardToCaseOrBlanks) {
  WriteFile(Path("a.001"), "1");
  WriteFile(Path("a.002"), "2");
  Use("read: " + Lower(Dos("A.001")) + " =18476");
  ASSERT_EQ(files_.Open(1, "  " + Dos("A.001") + "   ", Disposition::kExisting, Access::kBytes),
            kOk);
  ASSERT_EQ(files_.Open(2, Dos("A.002"), Disposition::kExisting, Access::kBytes), kOk);
  char data[1];
  // A read passes no name, so the rule is compared with the name channel 1 was opened with;
  // channel 2 holds another file and is untouched.
  EXPECT_EQ(files_.ReadBytes(1, data, 1), kReadFailed);
  EXPECT_EQ(files_.ReadBytes(2, data, 1), kOk);
}

TEST_F(FaultFilesTest, CallsOnChannelsThatAreNotOpenNeitherFailNorCount) {
  Use("close#1=16427");
  EXPECT_EQ(files_.Close(2), kOk);
  ASSERT_EQ(files_.Open(2, Dos("BIG.001"), Disposition::kNew, Access::kBytes), kOk);
  // The earlier close of the unopened channel was not counted, so this is call number 1 and the
  // rule fires.
  EXPECT_EQ(files_.Close(2), kCannotClose);
}

TEST_F(FaultFilesTest, CloseAllClosesTheMostRecentFirstAndReportsItsFailure) {
  Use("close:" + Dos("A") + "=16427;close:" + Dos("B") + "=18477");
  ASSERT_EQ(files_.Open(1, Dos("A"), Disposition::kNew, Access::kBytes), kOk);
  ASSERT_EQ(files_.Open(2, Dos("B"), Disposition::kNew, Access::kBytes), kOk);
  // Channel 2 was opened last and is closed first, so its 18477 is the status reported; channel 1
  // is still closed afterwards, and its own failure does not replace the first.
  EXPECT_EQ(files_.CloseAll(), kWriteFailed);
  EXPECT_EQ(host_->Rewind(1), kInvalidRequest);
  EXPECT_EQ(host_->Rewind(2), kInvalidRequest);
  EXPECT_TRUE(Exists(Path("A")));
  EXPECT_TRUE(Exists(Path("B")));
}

TEST_F(FaultFilesTest, TheLargestFileIsTheOneARuleTells) {
  // Taken before rules are loaded, this is the host's own answer, which a name without a rule must
  // still get below.
  const int64_t host = files_.LargestFile(Dos("BIG.001"));
  Use("largest:" + Dos("BIG.001") + "=102400;largest:" + Dos("A.BIN") + "=-1");
  EXPECT_EQ(files_.LargestFile(Dos("BIG.001")), 102400);
  EXPECT_EQ(files_.LargestFile(Dos("A.BIN")), kNoSizeLimit);
  EXPECT_EQ(files_.LargestFile(Dos("BIG.002")), host);
}

TEST_F(FaultFilesTest, AMalformedStringKeepsTheRulesInForce) {
  Use("open=16406");
  // The string is taken whole or not at all, so opens go on failing with 16406.
  EXPECT_FALSE(files_.Parse("open=16406;bogus=1"));
  EXPECT_EQ(files_.Open(1, Dos("X"), Disposition::kNew, Access::kBytes), kCannotCreate);
}

}  // namespace
}  // namespace splix
