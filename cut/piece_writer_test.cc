#include "cut/piece_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "names/named_files.h"
#include "testing/files_test_util.h"
#include "testing/operation_test_util.h"
#include "testing/run_test_util.h"

namespace splix {
namespace {

using files_test::ListDir;
using files_test::TempDir;
using run_test::ScriptedTerminal;
using run_test::TestRun;

class NxtnamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  // Makes `number` the piece number of FRAGNAME, after a name `stem`.
  void SetNumber(std::string_view number) {
    t_.run.FRAGNAME = std::string(stem_) + std::string(number);
    t_.run.FRAGLEN = static_cast<int32_t>(t_.run.FRAGNAME.size());
    t_.run.DOTPOS = static_cast<int32_t>(stem_.size());
  }
  std::string Number() const { return t_.run.FRAGNAME.substr(stem_.size()); }

  TempDir dir_;
  std::unique_ptr<Files> files_ = NewHostFiles();
  ScriptedTerminal terminal_;
  TestRun t_{files_.get(), &terminal_};
  std::string stem_ = dir_.Dos("BIG.");
};

TEST_F(NxtnamTest, EachNumberHasItsSuccessor) {
  const struct {
    const char* from;
    const char* to;
  } cases[] = {
      {"000", "001"}, {"001", "002"}, {"009", "010"}, {"099", "100"}, {"109", "110"},
      {"998", "999"}, {"999", "A00"}, {"A09", "A10"}, {"A99", "B00"}, {"Y99", "Z00"},
      {"Z98", "Z99"}, {"Z99", "_00"}, {"_09", "_10"}, {"_98", "_99"},
  };
  for (const auto& c : cases) {
    SetNumber(c.from);
    EXPECT_EQ(NXTNAM(t_.run), std::nullopt) << c.from;
    EXPECT_EQ(Number(), c.to) << c.from;
  }
  EXPECT_EQ(t_.out.bytes, "");
}

// From the log file's 000 on, every number comes once, in order, 3699 in all;
// the one after _99 ends the cut with exit code 4, saying so and removing the
// temporary log file, and it comes back to the caller to stop.
TEST_F(NxtnamTest, AfterTheLastNumberTheCutEndsWithoutTheTemporaryLogFile) {
  const std::string tmpname = stem_ + "$$$";
  t_.run.MarkPartial(kLogChannel, tmpname);
  ASSERT_EQ(files_->Open(kLogChannel, tmpname, Disposition::kNew, Access::kText), kOk);
  ASSERT_EQ(ListDir(dir_.path()), std::vector<std::string>{"BIG.$$$"});

  SetNumber("000");
  std::vector<std::string> numbers;
  Outcome outcome;
  while (!(outcome = NXTNAM(t_.run))) numbers.push_back(Number());

  ASSERT_EQ(numbers.size(), 999u + 26 * 100 + 100);
  EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), numbers.size());
  EXPECT_EQ(numbers[0], "001");
  EXPECT_EQ(numbers[998], "999");
  EXPECT_EQ(numbers[999], "A00");
  EXPECT_EQ(numbers[3598], "Z99");
  EXPECT_EQ(numbers[3599], "_00");
  EXPECT_EQ(numbers.back(), "_99");

  EXPECT_EQ(outcome, kExitFailed);
  EXPECT_EQ(t_.out.bytes, "\r\n*** SPLIX: too many file fragments");
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{});
  EXPECT_EQ(terminal_.screen_device.bytes, "");
}

// What the cut tells the host it will copy of a piece, and what it then
// copies, until the next piece or the piece's end.
class ToldAndCopied : public FilesWrapper {
 public:
  using FilesWrapper::FilesWrapper;
  void WillCopy(int from, int to, int64_t n) override {
    told.push_back(n);
    copied.push_back(0);
    FilesWrapper::WillCopy(from, to, n);
  }
  int32_t CopyBytes(int from, int to, int32_t n) override {
    if (!copied.empty()) copied.back() += n;
    return FilesWrapper::CopyBytes(from, to, n);
  }
  std::vector<int64_t> told;
  std::vector<int64_t> copied;
};

// Where a full piece's block before the last is short, the cut tells the
// host exactly the bytes it then moves in the host, piece by piece: the
// middle blocks that more of the file follows.
TEST(PieceWriterTest, TheCopyAheadIsWhatIsCopied) {
  const struct {
    const char* label;
    int64_t max_size;
    int64_t size;
    std::vector<int64_t> told;  // for each piece with a block between its first and last
  } cases[] = {
      {"blocks that round up, a short one", 65539, 3 * 65539 + 7, {32769, 32769, 32769}},
      {"the file ends in the short block", 65539, 65539 + 49154, {32769, 16385}},
      {"blocks that round down", 65537, 2 * 65537 + 1, {32768, 32768}},
      {"32769 K", 33555456, 33555456 + 40000, {2045 * 16385 + 15361, 16385}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    op_test::TestDisk disk;
    const std::string original = files_test::NoCr(static_cast<size_t>(c.size));
    disk.Put("BIG.ZIP", original);
    ToldAndCopied files(disk.files());
    const op_test::Ran r =
        op_test::Cut(disk, "BIG.ZIP", c.max_size, {"n", &files, {}, false, nullptr});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(files.told, c.told);
    EXPECT_EQ(files.copied, c.told);
    EXPECT_TRUE(op_test::Joined(disk, "BIG.000") == original);
  }
}

}  // namespace
}  // namespace splix
