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
    at_.dir = dir_.path() + "/";
    at_.leaf = "piece.001";
    at_.found = true;
  }

  TempDir dir_;
  int fd_ = -1;
  Location at_;
};

TEST_F(KeptQueryTest, TheFileFoundIsHandedOverOnceAndOnlyByItsName) {
  KeptQuery kept;
  kept.KeepFound("PIECE.001", at_, fd_, 5);
  Location at;
  int fd = -1;
  int64_t size = 0;
  EXPECT_FALSE(kept.TakeFound("PIECE.002", &at, &fd, &size));
  EXPECT_EQ(kept.Missing("PIECE.001"), nullptr);
  ASSERT_TRUE(kept.TakeFound("PIECE.001", &at, &fd, &size));
  EXPECT_EQ(fd, fd_);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(at.path(), dir_.Path("piece.001"));
  EXPECT_FALSE(kept.TakeFound("PIECE.001", &at, &fd, &size));
  kept.Forget();
  EXPECT_TRUE(IsOpen(fd_));  // the caller's now
  close(fd_);
}

TEST_F(KeptQueryTest, WhatIsNotHandedOverIsLetGoOfAndItsFileClosed) {
  const struct {
    const char* name;
    void (*let_go)(std::optional<KeptQuery>* kept, const Location& at);
  } cases[] = {
      {"forgotten", [](std::optional<KeptQuery>* kept, const Location&) { (*kept)->Forget(); }},
      {"replaced by a name found free",
       [](std::optional<KeptQuery>* kept, const Location& at) {
         (*kept)->KeepMissing("NEXT.002", at);
       }},
      {"destroyed", [](std::optional<KeptQuery>* kept, const Location&) { kept->reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open(dir_.Path("piece.001").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::optional<KeptQuery> kept;
    kept.emplace();
    kept->KeepFound("PIECE.001", at_, fd, 5);
    c.let_go(&kept, at_);
    EXPECT_FALSE(IsOpen(fd));
    Location at;
    int taken = -1;
    int64_t size = 0;
    if (kept) {
      EXPECT_FALSE(kept->TakeFound("PIECE.001", &at, &taken, &size));
    }
  }
  close(fd_);
}

TEST_F(KeptQueryTest, ANameFoundFreeStaysKeptUntilLetGo) {
  KeptQuery kept;
  Location free = at_;
  free.found = false;
  free.leaf = "next.002";
  kept.KeepMissing("NEXT.002", free);
  EXPECT_EQ(kept.Missing("NEXT.003"), nullptr);
  ASSERT_NE(kept.Missing("NEXT.002"), nullptr);
  EXPECT_EQ(kept.Missing("NEXT.002")->path(), dir_.Path("next.002"));
  ASSERT_NE(kept.Missing("NEXT.002"), nullptr);  // asking does not use it up
  kept.KeepFound("PIECE.001", at_, fd_, 5);
  EXPECT_EQ(kept.Missing("NEXT.002"), nullptr);
  kept.KeepMissing("NEXT.002", free);
  kept.Forget();
  EXPECT_EQ(kept.Missing("NEXT.002"), nullptr);
}

}  // namespace
}  // namespace splix
