#include "files/copy_ahead_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/files_test_util.h"
#include "files/status.h"

namespace splix {
namespace {

using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;

TEST(CopiedAheadTest, ACopyMovesTheRestOfItsSourceUpToALimit) {
  const struct {
    int32_t n;
    int64_t left;
    int64_t wanted;
  } cases[] = {
      {1000, 50000, 50000},
      {1000, 0, 1000},  // the source grew since it was opened
      {1000, 500, 1000},
      {32768, kCopyAhead * 3, kCopyAhead},
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CopiedAhead::Wanted(c.n, c.left), c.wanted) << c.n << " " << c.left;
  }
}

class CopiedAheadFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    content_ = std::string(50000, '\0');
    for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>(i * 7 % 251);
    WriteFile(dir_.Path("in"), content_);
    in_ = open(dir_.Path("in").c_str(), O_RDONLY | O_CLOEXEC);
    out_ = open(dir_.Path("out").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(in_, 0);
    ASSERT_GE(out_, 0);
  }
  void TearDown() override {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }
  int64_t OutSize() const {
    struct stat st;
    return fstat(out_, &st) == 0 ? st.st_size : -1;
  }

  TempDir dir_;
  std::string content_;
  int in_ = -1;
  int out_ = -1;
};

TEST_F(CopiedAheadFilesTest, BytesMovedAheadAreFoundInOrderAndCutOffOtherwise) {
#if !defined(__linux__)
  GTEST_SKIP() << "this host does not copy inside itself";
#endif
  CopiedAhead ahead;
  bool unavailable = false;
  // Source 7 from 0 onto 100 onward: 100 is 100 bytes after 0.
  const int32_t status = ahead.Copy(in_, 7, 0, out_, 100, 1000, 50000, &unavailable);
  if (status != kOk && unavailable) GTEST_SKIP() << "this host does not copy inside itself";
  ASSERT_EQ(status, kOk);
  EXPECT_EQ(OutSize(), 50100);
  const struct {
    uint64_t source;
    int64_t source_position;
    int64_t position;
    int32_t n;
    bool held;
  } cases[] = {
      {7, 0, 100, 1000, true},      {7, 1000, 1100, 49000, true}, {7, 1000, 1100, 49001, false},
      {8, 1000, 1100, 1000, false}, {7, 1000, 1000, 1000, false}, {7, 50000, 50100, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ahead.Holds(c.source, c.source_position, c.position, c.n), c.held)
        << c.source << " " << c.source_position << " " << c.position << " " << c.n;
  }
  // Written as far as 2100: the rest is cut off, and nothing is held any more.
  EXPECT_TRUE(ahead.Drop(out_, 2100));
  EXPECT_EQ(OutSize(), 2100);
  EXPECT_FALSE(ahead.Holds(7, 1000, 1100, 1000));
  EXPECT_EQ(ReadFile(dir_.Path("out"))->substr(100), content_.substr(0, 2000));
  // Bytes beyond the end that were not copied ahead are not this unit's.
  ASSERT_EQ(pwrite(out_, "tail", 4, 2100), 4);
  EXPECT_TRUE(ahead.Drop(out_, 2100));
  EXPECT_EQ(OutSize(), 2104);
}

TEST_F(CopiedAheadFilesTest, ACopyThatTheSourceEndsBeforeHoldsNothingButIsCutOff) {
#if !defined(__linux__)
  GTEST_SKIP() << "this host does not copy inside itself";
#endif
  CopiedAhead ahead;
  bool unavailable = false;
  const int32_t status = ahead.Copy(in_, 7, 49000, out_, 0, 2000, 2000, &unavailable);
  if (unavailable) GTEST_SKIP() << "this host does not copy inside itself";
  EXPECT_EQ(status, kEndOfData);
  EXPECT_FALSE(ahead.Holds(7, 49000, 0, 1000));
  EXPECT_EQ(OutSize(), 1000);
  EXPECT_TRUE(ahead.Drop(out_, 0));
  EXPECT_EQ(OutSize(), 0);
}

}  // namespace
}  // namespace splix
