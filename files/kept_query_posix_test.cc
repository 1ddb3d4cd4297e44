/*
 * Runs KeptQuery on a real file in a temporary folder and asks the system which descriptors are
 * still open. This shows who owns the file: a matching Take leaves it to the caller, while
 * forgetting, replacing or destroying closes it.
 */
#include "files/kept_query_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "files/files_test_util.h"

namespace splix {
namespace {

using files_test::TempDir;
using files_test::WriteFile;

// F_GETFD only reads the descriptor's flags, so asking changes nothing; EBADF is the error for a
// number that is not open.
bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

class KeptQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    WriteFile(dir_.Path("piece.001"), "12345");
    fd_ = open(dir_.Path("piece.001").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }

  TempDir dir_;
  int fd_ = -1;
};

TEST_F(KeptQueryTest, TheFileFoundIsHandedOverOnceAndOnlyForItsPath) {
  KeptQuery kept;
  kept.Keep(dir_.Path("piece.001"), fd_, 5);
  int fd = -1;
  int64_t size = 0;
  EXPECT_FALSE(kept.Take(dir_.Path("piece.002"), &fd, &size));
  // Paths must match in letter case too, and a miss leaves the file kept for the right path.
  EXPECT_FALSE(kept.Take(dir_.Path("PIECE.001"), &fd, &size));
  ASSERT_TRUE(kept.Take(dir_.Path("piece.001"), &fd, &size));
  EXPECT_EQ(fd, fd_);
  EXPECT_EQ(size, 5);
  EXPECT_FALSE(kept.Take(dir_.Path("piece.001"), &fd, &size));
  kept.Forget();
  EXPECT_TRUE(IsOpen(fd_));  // the caller's now
  close(fd_);
}

TEST_F(KeptQueryTest, WhatIsNotHandedOverIsLetGoOfAndItsFileClosed) {
  const struct {
    const char* name;
    void (*let_go)(std::optional<KeptQuery>* kept, int other);
  } cases[] = {
      {"forgotten", [](std::optional<KeptQuery>* kept, int) { (*kept)->Forget(); }},
      {"replaced by another",
       [](std::optional<KeptQuery>* kept, int other) { (*kept)->Keep("elsewhere", other, 1); }},
      {"destroyed", [](std::optional<KeptQuery>* kept, int) { kept->reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open(dir_.Path("piece.001").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The duplicate can be closed by KeptQuery while fd_ stays open for the next case.
    const int other = dup(fd_);
    ASSERT_GE(other, 0);
    std::optional<KeptQuery> kept;
    kept.emplace();
    kept->Keep(dir_.Path("piece.001"), fd, 5);
    c.let_go(&kept, other);
    // Asked before anything else is opened, since a new descriptor could reuse the number.
    EXPECT_FALSE(IsOpen(fd));
    int taken = -1;
    int64_t size = 0;
    if (kept) {
      EXPECT_FALSE(kept->Take(dir_.Path("piece.001"), &taken, &size));
    }
    kept.reset();
    // In the replacing case KeptQuery has closed it; in the other two it is still ours.
    if (IsOpen(other)) close(other);
  }
  close(fd_);
}

}  // namespace
}  // namespace splix
