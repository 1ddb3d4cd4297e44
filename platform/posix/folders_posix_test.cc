#include "platform/posix/folders_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "files/files.h"
#include "names/named_files.h"
#include "testing/files_test_util.h"

namespace splix {
namespace {

using files_test::Exists;
using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;

// A folder `real` with the file that the run works on, a folder `victim`
// with a file of the same name that it never touched, and `L`, a symbolic
// link to `real`, which "Point" sends to either.
class FolderSwapTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ASSERT_EQ(mkdir(dir_.Path("real").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir_.Path("victim").c_str(), 0777), 0);
    WriteFile(dir_.Path("real/big.zip"), "cut");
    WriteFile(dir_.Path("victim/big.zip"), "never cut");
    Point("real");
  }

  // Makes L lead to `folder`, in one step, as another program racing the
  // run would.
  void Point(const std::string& folder) {
    const std::string next = dir_.Path("L.next");
    unlink(next.c_str());
    ASSERT_EQ(symlink(folder.c_str(), next.c_str()), 0);
    ASSERT_EQ(rename(next.c_str(), dir_.Path("L").c_str()), 0);
  }

 protected:
  TempDir dir_;
};

// The swap comes between the look at the entry and its removal.
FolderSwapTest* g_swapping = nullptr;
int LookThenSwap(int dir, const char* leaf, struct stat* st, int flags) {
  const int looked = HostRemoveCalls().fstatat(dir, leaf, st, flags);
  g_swapping->Point("victim");
  return looked;
}

TEST_F(FolderSwapTest, ARemovalLooksAndRemovesInTheFolderItsHandleHolds) {
  Folders folders;
  const FolderHandle folder = folders.Get(dir_.Path("L/"));
  ASSERT_GE(folder.fd(), 0);
  const int fd = openat(folder.fd(), "big.zip", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  g_swapping = this;
  const RemoveCalls racing = {LookThenSwap, HostRemoveCalls().unlinkat};
  EXPECT_TRUE(RemoveIfHeld(folder.fd(), "big.zip", fd, racing));
  close(fd);
  EXPECT_FALSE(Exists(dir_.Path("real/big.zip")));
  EXPECT_EQ(ReadFile(dir_.Path("victim/big.zip")), "never cut");
}

TEST_F(FolderSwapTest, ARemovalOfAnotherFileUnderTheNameRemovesNothing) {
  Folders folders;
  const FolderHandle folder = folders.Get(dir_.Path("real/"));
  const int fd = openat(folder.fd(), "big.zip", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(rename(dir_.Path("victim/big.zip").c_str(), dir_.Path("real/big.zip").c_str()), 0);
  EXPECT_FALSE(RemoveIfHeld(folder.fd(), "big.zip", fd));
  close(fd);
  EXPECT_EQ(ReadFile(dir_.Path("real/big.zip")), "never cut");
}

// Through the file services: once a folder is used, its path leading
// elsewhere changes nothing for the run, neither what it finds nor what it
// removes.
TEST_F(FolderSwapTest, TheFileServicesStayInTheFolderTheyFirstUsed) {
  std::unique_ptr<Files> files = NewHostFiles();
  files->SetSpelling(dir_.Path("L/big.zip"));
  FileInfo first, later;
  ASSERT_EQ(files->Query(dir_.Dos("L/BIG.ZIP"), &first), kOk);
  ASSERT_TRUE(first.exists);
  ASSERT_EQ(files->Open(1, dir_.Dos("L/BIG.ZIP"), Disposition::kExisting, Access::kBytes), kOk);
  Point("victim");
  ASSERT_EQ(files->Query(dir_.Dos("L/BIG.ZIP"), &later), kOk);
  EXPECT_EQ(later.id, first.id);
  ASSERT_EQ(files->Open(2, dir_.Dos("L/BIG.001"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(files->Close(2, false), kOk);
  EXPECT_TRUE(Exists(dir_.Path("real/big.001")));
  EXPECT_EQ(files->Close(1, true), kOk);
  EXPECT_FALSE(Exists(dir_.Path("real/big.zip")));
  EXPECT_EQ(ReadFile(dir_.Path("victim/big.zip")), "never cut");
  EXPECT_FALSE(Exists(dir_.Path("victim/big.001")));
}

// Past the folders held, each call gets a handle of its own and gives it
// back: nothing is left open.
TEST(FoldersTest, FoldersPastTheHeldOnesAreOpenedForOneUseEach) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const auto open_files = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  const auto before = open_files();
  {
    Folders folders;
    for (size_t i = 0; i < Folders::kHeld + 5; ++i) {
      const std::string sub = dir.Path("d" + std::to_string(i) + "/");
      ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
      const FolderHandle a = folders.Get(sub);
      const FolderHandle b = folders.Get(sub);
      ASSERT_GE(a.fd(), 0);
      EXPECT_EQ(a.fd() == b.fd(), i < Folders::kHeld) << i;
    }
    EXPECT_EQ(open_files(), before + static_cast<long>(Folders::kHeld));
    EXPECT_EQ(folders.Get(dir.Path("none/")).fd(), -1);
  }
  EXPECT_EQ(open_files(), before);
}

}  // namespace
}  // namespace splix
