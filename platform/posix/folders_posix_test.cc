#include "platform/posix/folders_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
  const FolderHandle folder = folders.Get(dir_.Path("L/"), Folders::Use::kOwn);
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
  const FolderHandle folder = folders.Get(dir_.Path("real/"), Folders::Use::kOwn);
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
  EXPECT_EQ(files->Close(2), kOk);
  EXPECT_TRUE(Exists(dir_.Path("real/big.001")));
  EXPECT_EQ(files->CloseRemoving(1), kOk);
  EXPECT_FALSE(Exists(dir_.Path("real/big.zip")));
  EXPECT_EQ(ReadFile(dir_.Path("victim/big.zip")), "never cut");
  EXPECT_FALSE(Exists(dir_.Path("victim/big.001")));
}

// Deeper than the folders held on the way: the folders the run works in are
// held all the same. After the swap, what a clean-up does (save the file,
// look at it and at a piece, remove the piece and the log file) happens in
// the folder it worked in before.
TEST(DeepFolderSwapTest, TheFileServicesStayInTheFolderTheyFirstUsedHoweverDeep) {
  for (const size_t depth : {size_t{0}, Folders::kOnTheWayHeld - 3, Folders::kOnTheWayHeld,
                             Folders::kOnTheWayHeld + Folders::kOwnHeld + 8}) {
    SCOPED_TRACE(depth);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string deep;
    for (size_t i = 1; i <= depth; ++i) {
      deep += "d" + std::to_string(i) + "/";
      ASSERT_EQ(mkdir(dir.Path(deep).c_str(), 0777), 0);
    }
    ASSERT_EQ(mkdir(dir.Path("real").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.Path("victim").c_str(), 0777), 0);
    WriteFile(dir.Path("real/big.000"), "big.001\r\n");
    WriteFile(dir.Path("real/big.001"), "piece");
    WriteFile(dir.Path("victim/big.000"), "big.001\r\n");
    WriteFile(dir.Path("victim/big.001"), "never cut");
    const auto point = [&](const std::string& folder) {
      const std::string next = dir.Path(deep + "L.next");
      unlink(next.c_str());
      ASSERT_EQ(symlink(dir.Path(folder).c_str(), next.c_str()), 0);
      ASSERT_EQ(rename(next.c_str(), dir.Path(deep + "L").c_str()), 0);
    };
    point("real");
    const auto dos = [&](const std::string& leaf) { return dir.Dos(deep + "L/" + leaf); };

    std::unique_ptr<Files> files = NewHostFiles();
    files->SetSpelling(dir.Path(deep + "L/big.zip"));
    FileInfo log, restored, piece, found;
    ASSERT_EQ(files->Open(1, dos("BIG.000"), Disposition::kExisting, Access::kText), kOk);
    ASSERT_EQ(files->Identify(1, &log), kOk);
    ASSERT_EQ(files->Open(2, dos("BIG.ZIP"), Disposition::kNew, Access::kBytes), kOk);
    ASSERT_EQ(files->WriteBytes(2, "restored", 8), kOk);
    ASSERT_EQ(files->CloseKeeping(2, &restored), kOk);
    point("victim");

    EXPECT_EQ(files->Persist(dos("BIG.ZIP"), false), kOk);
    ASSERT_EQ(files->Query(dos("BIG.ZIP"), &found), kOk);
    EXPECT_TRUE(found.exists);
    EXPECT_EQ(found.id, restored.id);
    ASSERT_EQ(files->Query(dos("BIG.001"), &found), kOk);
    ASSERT_TRUE(found.exists);
    ASSERT_EQ(files->Open(3, dos("BIG.001"), Disposition::kExisting, Access::kText), kOk);
    ASSERT_EQ(files->Identify(3, &piece), kOk);
    EXPECT_EQ(piece.folder, log.folder);
    EXPECT_EQ(files->CloseRemoving(3), kOk);
    EXPECT_EQ(files->CloseRemoving(1), kOk);

    EXPECT_EQ(ReadFile(dir.Path("real/big.zip")), "restored");
    EXPECT_FALSE(Exists(dir.Path("real/big.000")));
    EXPECT_FALSE(Exists(dir.Path("real/big.001")));
    EXPECT_FALSE(Exists(dir.Path("victim/big.zip")));
    EXPECT_EQ(ReadFile(dir.Path("victim/big.000")), "big.001\r\n");
    EXPECT_EQ(ReadFile(dir.Path("victim/big.001")), "never cut");
  }
}

// The number of files the process has open.
long OpenFiles() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                       std::filesystem::directory_iterator{});
}

// Whether folder `dir` is held: asked for again, it comes on the same
// handle.
bool Held(Folders* folders, const std::string& dir, Folders::Use use) {
  const FolderHandle a = folders->Get(dir, use);
  const FolderHandle b = folders->Get(dir, use);
  return a.fd() >= 0 && a.fd() == b.fd();
}

// Past the folders held of a use, each call gets a handle of its own and
// gives it back: nothing is left open.
TEST(FoldersTest, FoldersPastTheHeldOnesAreOpenedForOneUseEach) {
  const struct {
    const char* name;
    Folders::Use use;
    size_t held;
  } cases[] = {
      {"own", Folders::Use::kOwn, Folders::kOwnHeld},
      {"on the way", Folders::Use::kOnTheWay, Folders::kOnTheWayHeld},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const long before = OpenFiles();
    {
      Folders folders;
      for (size_t i = 0; i < c.held + 5; ++i) {
        const std::string sub = dir.Path("d" + std::to_string(i) + "/");
        ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
        EXPECT_EQ(Held(&folders, sub, c.use), i < c.held) << i;
      }
      EXPECT_EQ(OpenFiles(), before + static_cast<long>(c.held));
      EXPECT_EQ(folders.Get(dir.Path("none/"), c.use).fd(), -1);
    }
    EXPECT_EQ(OpenFiles(), before);
  }
}

// However many folders were looked through first, the folders worked in
// are held, and the other way round; a folder keeps the handle it was first
// held on whatever it is used for later, and never more folders are held
// than the two bounds allow.
TEST(FoldersTest, EachUseHasFoldersHeldOfItsOwn) {
  using Use = Folders::Use;
  const struct {
    const char* name;
    Use first, then;
  } cases[] = {
      {"own after many on the way", Use::kOnTheWay, Use::kOwn},
      {"on the way after many own", Use::kOwn, Use::kOnTheWay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const long before = OpenFiles();
    {
      Folders folders;
      std::vector<int> first;
      for (size_t i = 0; i < Folders::kOwnHeld + Folders::kOnTheWayHeld; ++i) {
        const std::string sub = dir.Path("a" + std::to_string(i) + "/");
        ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
        first.push_back(folders.Get(sub, c.first).fd());
      }
      for (size_t i = 0; i < Folders::kOwnHeld; ++i) {
        const std::string sub = dir.Path("b" + std::to_string(i) + "/");
        ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
        EXPECT_TRUE(Held(&folders, sub, c.then)) << i;
      }
      // The ones held first stay on their handles, whatever the use.
      const size_t held = c.first == Use::kOwn ? Folders::kOwnHeld : Folders::kOnTheWayHeld;
      for (size_t i = 0; i < held; ++i) {
        const std::string sub = dir.Path("a" + std::to_string(i) + "/");
        EXPECT_EQ(folders.Get(sub, c.then).fd(), first[i]) << i;
        EXPECT_EQ(folders.Get(sub, c.first).fd(), first[i]) << i;
      }
      EXPECT_EQ(OpenFiles(),
                before + static_cast<long>(Folders::kOwnHeld + Folders::kOnTheWayHeld));
    }
    EXPECT_EQ(OpenFiles(), before);
  }
}

// A folder first looked through and then worked in counts as own from then
// on, on the same handle: it leaves its place on the way to another folder.
TEST(FoldersTest, AFolderLookedThroughAndThenWorkedInStaysOnItsHandle) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Folders folders;
  const auto sub = [&dir](const std::string& name) {
    const std::string path = dir.Path(name + "/");
    EXPECT_EQ(mkdir(path.c_str(), 0777), 0);
    return path;
  };
  const std::string work = sub("work");
  const int fd = folders.Get(work, Folders::Use::kOnTheWay).fd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(folders.Get(work, Folders::Use::kOwn).fd(), fd);
  for (size_t i = 0; i < Folders::kOnTheWayHeld; ++i) {
    EXPECT_TRUE(Held(&folders, sub("w" + std::to_string(i)), Folders::Use::kOnTheWay)) << i;
  }
  EXPECT_EQ(folders.Get(work, Folders::Use::kOnTheWay).fd(), fd);
  EXPECT_EQ(folders.Get(work, Folders::Use::kOwn).fd(), fd);
}

}  // namespace
}  // namespace splix
