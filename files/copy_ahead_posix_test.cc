/*
 * Tries the copying ahead on real files in a temporary directory: how much a copy asks for, which
 * bytes count as held afterwards, and what Drop cuts off. The tests share one pattern: copy,
 * compare the target's size and bytes, ask Holds, then Drop and look at the size again. Where the
 * host has no copy of its own, the cases that need it are skipped. Further tests cover the choice
 * of a way, copies through the buffer and a write that stops at a size limit.
 */
#include "files/copy_ahead_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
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
  // The request sets the least and kCopyAhead the most: with 500 bytes left a request for 1000
  // still asks for 1000, while three times the limit is cut down to it.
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

// Gives each test a source of 50000 bytes and a new, empty target, both open. The descriptors
// start at -1, so TearDown closes only what SetUp got open.
class CopiedAheadFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    content_ = std::string(50000, '\0');
    // The pattern repeats every 251 bytes, which divides no power of two, so bytes copied from the
    // wrong page or block do not match.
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
  // Only a host without such a copy skips the test; a copy that fails for another reason fails the
  // next check.
  if (status != kOk && unavailable) GTEST_SKIP() << "this host does not copy inside itself";
  ASSERT_EQ(status, kOk);
  // The target starts with a gap of 100 bytes, then come all 50000 of the source, though only 1000
  // were requested.
  EXPECT_EQ(OutSize(), 50100);
  // The copy left the held bytes ending at 50100, 100 further on than in the source. So 49000
  // bytes at 1100 just fit and 49001 do not; another source or another distance does not match;
  // and at 50100 nothing is held, not even for a request of no bytes.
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
  // Of the 2100 bytes kept, the first 100 are the gap, which leaves 2000 from the source.
  EXPECT_EQ(ReadFile(dir_.Path("out"))->substr(100), content_.substr(0, 2000));
  // Bytes beyond the end that were not copied ahead are not this unit's.
  ASSERT_EQ(pwrite(out_, "tail", 4, 2100), 4);
  // The first Drop set the held end to 0, so this one finds nothing of its own and the four bytes
  // stay.
  EXPECT_TRUE(ahead.Drop(out_, 2100));
  EXPECT_EQ(OutSize(), 2104);
}

TEST_F(CopiedAheadFilesTest, ACopyThatTheSourceEndsBeforeHoldsNothingButIsCutOff) {
#if !defined(__linux__)
  GTEST_SKIP() << "this host does not copy inside itself";
#endif
  CopiedAhead ahead;
  bool unavailable = false;
  // From 49000 the source has 1000 bytes left, half of what is requested.
  const int32_t status = ahead.Copy(in_, 7, 49000, out_, 0, 2000, 2000, &unavailable);
  if (unavailable) GTEST_SKIP() << "this host does not copy inside itself";
  EXPECT_EQ(status, kEndOfData);
  // A copy that falls short does not record its source, so even the 1000 bytes that arrived are
  // not found.
  EXPECT_FALSE(ahead.Holds(7, 49000, 0, 1000));
  EXPECT_EQ(OutSize(), 1000);
  // They still count for Drop, which takes the target back to nothing.
  EXPECT_TRUE(ahead.Drop(out_, 0));
  EXPECT_EQ(OutSize(), 0);
}

TEST(CopiedAheadTest, ACopyTakesTheWayThatIsFastestForWhereItsSourceAndTargetLie) {
  using Way = CopiedAhead::Way;
  // What counts is the place within a page of 4096 bytes. 1056000 and 32000 lie 250 whole pages
  // apart, so they share one. 8110 is 20 bytes behind 8130 and goes through the buffer; 31 behind
  // is the last that does, and 32 goes to the host. A source one byte ahead is 4095 behind by this
  // count, so it goes to the host too. With small folios each row expects the buffer.
  const struct {
    int64_t source_position;
    int64_t position;
    bool small_folios;
    Way way;
  } cases[] = {
      {0, 0, false, Way::kHeadInBuffer},
      {1056000, 32000, false, Way::kHeadInBuffer},  // a whole number of pages behind
      {32000, 32000, true, Way::kBuffer},
      {1056000, 32000, true, Way::kBuffer},
      {1023999, 1024000, false, Way::kBuffer},  // one byte behind
      {8110, 8130, false, Way::kBuffer},
      {4096 - 31, 4096, false, Way::kBuffer},
      {4096 - 32, 4096, false, Way::kHost},
      {1, 0, false, Way::kHost},
      {100, 5000, false, Way::kHost},
      {1, 0, true, Way::kBuffer},
      {5000, 100, true, Way::kBuffer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CopiedAhead::WayFor(c.source_position, c.position, c.small_folios), c.way)
        << c.source_position << " " << c.position << " " << c.small_folios;
  }
}

// Through the buffer: the same bytes, held alike, from and onto any place.
TEST(CopiedAheadBufferTest, BufferedCopiesMoveTheSameBytes) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string content(700000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 % 253);
  WriteFile(dir.Path("in"), content);
  std::string buffer(static_cast<size_t>(kCopyBuffer), '\0');
  // The source has 700000 bytes. From 600000 only 100000 of the 200000 wanted are there, which
  // still covers the 50000 requested; from 690000 only 10000 of 20000 are, so that copy falls
  // short. With the head in the buffer, a target at 32000 has 33536 bytes to go to the boundary at
  // 65536, one at 65536 has no head, and the 10 bytes at 40000 end before the boundary.
  const struct {
    int64_t from;
    int64_t to;
    int32_t n;
    int64_t wanted;
    int32_t status;
    int64_t held;  // how far the target holds the source's bytes
    CopiedAhead::Way way;
  } cases[] = {
      {0, 0, 1000, 600000, kOk, 600000, CopiedAhead::Way::kBuffer},
      {1, 0, 32000, 300000, kOk, 300000, CopiedAhead::Way::kBuffer},
      {0, 1, 32000, 300000, kOk, 300001, CopiedAhead::Way::kBuffer},
      {65535, 70000, 1, 1, kOk, 70001, CopiedAhead::Way::kBuffer},
      {600000, 12345, 50000, 200000, kOk, 12345 + 100000, CopiedAhead::Way::kBuffer},  // ends
      {690000, 0, 20000, 20000, kEndOfData, 10000, CopiedAhead::Way::kBuffer},
      // The head in the buffer, the rest by the host (where it has a copy).
      {32000, 32000, 1000, 600000, kOk, 632000, CopiedAhead::Way::kHeadInBuffer},
      {36096, 32000, 40000, 300000, kOk, 332000, CopiedAhead::Way::kHeadInBuffer},
      {65536, 65536, 1000, 300000, kOk, 365536, CopiedAhead::Way::kHeadInBuffer},
      {40000, 40000, 10, 10, kOk, 40010, CopiedAhead::Way::kHeadInBuffer},
      {680000, 12000, 30000, 30000, kEndOfData, 32000, CopiedAhead::Way::kHeadInBuffer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " onto " + std::to_string(c.to));
    const int in = open(dir.Path("in").c_str(), O_RDONLY | O_CLOEXEC);
    // O_EXCL refuses a file that exists, so the target of the case before has to go first.
    unlink(dir.Path("out").c_str());
    const int out = open(dir.Path("out").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    CopiedAhead ahead;
    bool unavailable = false;
    const int32_t status =
        ahead.Copy(in, 3, c.from, out, c.to, c.n, c.wanted, &unavailable, c.way, buffer.data());
    // Leaves out just this case; those that go through the buffer alone still run.
    if (unavailable) {  // this host has no copy of its own for the rest
      close(in);
      close(out);
      continue;
    }
    EXPECT_EQ(status, c.status);
    struct stat st;
    ASSERT_EQ(fstat(out, &st), 0);
    EXPECT_EQ(st.st_size, c.held);
    const std::string got = ReadFile(dir.Path("out")).value_or("");
    // Compares from the target position on, as what lies before it is a gap that the copy did not
    // write.
    EXPECT_TRUE(got.substr(static_cast<size_t>(c.to)) ==
                content.substr(static_cast<size_t>(c.from), static_cast<size_t>(c.held - c.to)));
    // Held only when the whole request got there; a part that arrived before the source ended is
    // not enough.
    EXPECT_EQ(ahead.Holds(3, c.from, c.to, c.n), c.status == kOk);
    // Whatever it moved beyond where the file was written is cut off again.
    EXPECT_TRUE(ahead.Drop(out, c.to));
    ASSERT_EQ(fstat(out, &st), 0);
    EXPECT_EQ(st.st_size, c.to);
    close(in);
    close(out);
  }
}

// A write that fails part way (the file-size limit): what got there is held,
// and cut off again.
TEST(CopiedAheadBufferTest, ABufferedCopyThatCannotWriteFailsAndHoldsWhatGotThere) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir.Path("in"), std::string(400000, 'x'));
  std::string buffer(static_cast<size_t>(kCopyBuffer), '\0');
  // One request below the limit of 100000 bytes set further down and one above it, with the same
  // 400000 wanted.
  for (const int32_t n : {32000, 300000}) {
    SCOPED_TRACE(n);
    const int in = open(dir.Path("in").c_str(), O_RDONLY | O_CLOEXEC);
    unlink(dir.Path("out").c_str());
    const int out = open(dir.Path("out").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Left to its default, the signal would end the test program at the limit; ignored, it lets
    // the write return an error.
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit is lowered, so the old value can be set again afterwards without special
    // rights.
    limit.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    CopiedAhead ahead;
    bool unavailable = false;
    const int32_t status = ahead.Copy(in, 3, 0, out, 0, n, 400000, &unavailable,
                                      CopiedAhead::Way::kBuffer, buffer.data());
    // Limit and handler are put back before the results are checked, so a failed check does not
    // carry them into later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);
    struct stat st;
    ASSERT_EQ(fstat(out, &st), 0);
    // The write that crosses the limit is cut short there, so both requests leave exactly 100000
    // bytes.
    EXPECT_EQ(st.st_size, 100000);
    // Enough for the request: the rest is asked for later.
    EXPECT_EQ(status == kOk, n <= 100000);
    // With 32000 requested the copy succeeded and its bytes are held; with 300000 it failed, and
    // Holds finds nothing for the request.
    EXPECT_EQ(ahead.Holds(3, 0, 0, n), n <= 100000);
    // The cut works after the failed copy as well, since the 100000 bytes were counted in both
    // cases.
    EXPECT_TRUE(ahead.Drop(out, 0));
    ASSERT_EQ(fstat(out, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    close(in);
    close(out);
  }
}

}  // namespace
}  // namespace splix
