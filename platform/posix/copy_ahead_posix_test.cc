/*
 * Runs HostCopy::Copy on real files in a temporary folder and compares its status, the count
 * moved, the target's size and its bytes with what each case expects. The host's own copy runs
 * without a buffer, the buffered ways with one, and a lowered file-size limit makes a write stop
 * part way. Cases in which the host refuses its own copy are passed over.
 */
#include "platform/posix/copy_ahead_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/status.h"
#include "testing/files_test_util.h"

namespace splix {
namespace {

using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;

// Source and target stay open for the whole test. Copy gets its positions as arguments, so no case
// depends on where an earlier one left the descriptors.
class CopiedAheadFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    content_ = std::string(50000, '\0');
    // The bytes repeat only after 251 and differ from each other within that run, so a copy taken
    // from one byte too far cannot match.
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

TEST_F(CopiedAheadFilesTest, ACopyMovesWhatIsWantedOrTellsHowFarItGot) {
#if !defined(SPLIX_HAVE_COPY_FILE_RANGE)
  GTEST_SKIP() << "this build has no copy_file_range";
#endif
  // The source holds 50000 bytes, so from 49000 only 1000 are left. For n = 2000 that is too few,
  // kEndOfData; for n = 500 it is enough, kOk, though `wanted` was 2000.
  const struct {
    const char* name;
    int64_t from;
    int64_t to;
    int32_t n;
    int64_t wanted;
    int32_t status;
    int64_t moved;
  } cases[] = {
      {"the rest of the source, onto a later place", 0, 100, 1000, 50000, kOk, 50000},
      {"the source ends first", 49000, 0, 2000, 2000, kEndOfData, 1000},
      {"the source ends after the request", 49000, 0, 500, 2000, kOk, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copy does not shorten the target: without this the 50100 bytes of the first case would still
    // be there when the second expects 1000.
    ASSERT_EQ(ftruncate(out_, 0), 0);
    HostCopy::Refusals refused;
    int64_t moved = -1;
    const int32_t status = HostCopy::Copy(in_, c.from, out_, c.to, c.n, c.wanted, &refused,
                                          HostCopy::Way::kHost, nullptr, nullptr, &moved);
    if (status != kOk && refused.copy) GTEST_SKIP() << "this host does not copy inside itself";
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(OutSize(), c.to + c.moved);
    EXPECT_EQ(ReadFile(dir_.Path("out"))->substr(static_cast<size_t>(c.to)),
              content_.substr(static_cast<size_t>(c.from), static_cast<size_t>(c.moved)));
  }
}

// Through the buffer: the same bytes, from and onto any place.
TEST(CopiedAheadBufferTest, BufferedCopiesMoveTheSameBytes) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string content(700000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 % 253);
  WriteFile(dir.Path("in"), content);
  std::string buffer(static_cast<size_t>(kCopyBuffer), '\0');
  // Rounds through the buffer end on kCopyAlign boundaries: 300000 bytes from 0 onto 1 go as
  // 262143, up to place 262144, and then 37857. With kHeadInBuffer from 32000 onto 32000, 33536
  // bytes go through the buffer up to 65536 and the host is asked for the rest; the 10 bytes onto
  // 40000 end before the boundary.
  const struct {
    int64_t from;
    int64_t to;
    int32_t n;
    int64_t wanted;
    int32_t status;
    int64_t held;  // how far the target then holds the source's bytes
    HostCopy::Way way;
  } cases[] = {
      {0, 0, 1000, 600000, kOk, 600000, HostCopy::Way::kBuffer},
      {1, 0, 32000, 300000, kOk, 300000, HostCopy::Way::kBuffer},
      {0, 1, 32000, 300000, kOk, 300001, HostCopy::Way::kBuffer},
      {65535, 70000, 1, 1, kOk, 70001, HostCopy::Way::kBuffer},
      {600000, 12345, 50000, 200000, kOk, 12345 + 100000, HostCopy::Way::kBuffer},  // ends
      {690000, 0, 20000, 20000, kEndOfData, 10000, HostCopy::Way::kBuffer},
      // The head in the buffer, the rest by the host (where it has a copy).
      {32000, 32000, 1000, 600000, kOk, 632000, HostCopy::Way::kHeadInBuffer},
      {36096, 32000, 40000, 300000, kOk, 332000, HostCopy::Way::kHeadInBuffer},
      {65536, 65536, 1000, 300000, kOk, 365536, HostCopy::Way::kHeadInBuffer},
      {40000, 40000, 10, 10, kOk, 40010, HostCopy::Way::kHeadInBuffer},
      {680000, 12000, 30000, 30000, kEndOfData, 32000, HostCopy::Way::kHeadInBuffer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " onto " + std::to_string(c.to));
    const int in = open(dir.Path("in").c_str(), O_RDONLY | O_CLOEXEC);
    unlink(dir.Path("out").c_str());
    const int out = open(dir.Path("out").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    HostCopy::Refusals refused;
    int64_t moved = -1;
    const int32_t status = HostCopy::Copy(in, c.from, out, c.to, c.n, c.wanted, &refused, c.way,
                                          buffer.data(), nullptr, &moved);
    if (refused.copy) {  // this host has no copy of its own for the rest
      close(in);
      close(out);
      continue;
    }
    EXPECT_EQ(status, c.status);
    struct stat st;
    ASSERT_EQ(fstat(out, &st), 0);
    EXPECT_EQ(st.st_size, c.held);
    const std::string got = ReadFile(dir.Path("out")).value_or("");
    // Compared inside EXPECT_TRUE, so a mismatch does not print up to 600000 bytes.
    EXPECT_TRUE(got.substr(static_cast<size_t>(c.to)) ==
                content.substr(static_cast<size_t>(c.from), static_cast<size_t>(c.held - c.to)));
    EXPECT_EQ(moved, c.held - c.to);
    close(in);
    close(out);
  }
}

// A write that fails part way (the file-size limit): what got there is told.
TEST(CopiedAheadBufferTest, ABufferedCopyThatCannotWriteFailsAndTellsWhatGotThere) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir.Path("in"), std::string(400000, 'x'));
  std::string buffer(static_cast<size_t>(kCopyBuffer), '\0');
  // One request below the limit of 100000 and one above it. The first round reads 262144 bytes and
  // gets 100000 written, the next gets none: 32000 is met by then, 300000 is not.
  for (const int32_t n : {32000, 300000}) {
    SCOPED_TRACE(n);
    const int in = open(dir.Path("in").c_str(), O_RDONLY | O_CLOEXEC);
    unlink(dir.Path("out").c_str());
    const int out = open(dir.Path("out").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
    // error instead.
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    limit.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    HostCopy::Refusals refused;
    int64_t moved = -1;
    const int32_t status = HostCopy::Copy(in, 0, out, 0, n, 400000, &refused,
                                          HostCopy::Way::kBuffer, buffer.data(), nullptr, &moved);
    // Limit and handler hold for the whole process, so they go back before the results are
    // checked: a failed ASSERT would leave them to later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);
    struct stat st;
    ASSERT_EQ(fstat(out, &st), 0);
    EXPECT_EQ(st.st_size, 100000);
    // Enough for the request: the rest is asked for later.
    EXPECT_EQ(status == kOk, n <= 100000);
    EXPECT_EQ(moved, 100000);
    close(in);
    close(out);
  }
}

}  // namespace
}  // namespace splix
