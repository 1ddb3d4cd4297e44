/*
 * Looks names up in real temporary folders through the host that NewHost returns, and takes
 * scans() as the measure of cost. Folders are filled first and, where a reading has to count as
 * settled, dated back before the first Find. The program's own changes go through Current, the
 * write and Added in that order, while a change by another program is played by writing without
 * telling the lookup.
 */
#include "names/dir_lookup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "testing/files_test_util.h"

namespace splix {
namespace {

using files_test::TempDir;
using files_test::WriteFile;
constexpr DirLookup::Found kEntry = DirLookup::Found::kEntry;
constexpr DirLookup::Found kNone = DirLookup::Found::kNone;
constexpr DirLookup::Found kFailed = DirLookup::Found::kFailed;

// The directory as last changed an hour ago, so a scan of it can be trusted.
void Age(const std::string& dir) {
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time, set 3600 seconds back.
  timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

TEST(DirLookupOnTheHostTest, MissingNamesInALargeDirectoryCostOneScan) {
  TempDir d;
  ASSERT_TRUE(d.ok());
  for (int i = 0; i < 3000; ++i) WriteFile(d.Path("piece." + std::to_string(i)), "");
  // This has to follow the writes, because each new file sets the folder's modification time to
  // the present again.
  Age(d.path());
  const std::string dir = d.path() + "/";
  std::unique_ptr<Host> host = NewHost();
  DirLookup lookup(host.get());
  std::string entry;
  PathError err = PathError::kNone;
  for (int i = 1; i <= 3699; ++i) {
    // No "piece.N" folds to any of these names, so the first Find reads the folder and the other
    // 3698 must be answered from its hashes.
    const std::string name = "BIG." + std::to_string(i);
    ASSERT_EQ(lookup.Find(dir, name, name, &entry, &err), kNone) << name;
  }
  EXPECT_EQ(lookup.scans(), 1);

  ASSERT_EQ(lookup.Find(dir, "PIECE.12", "piece.12", &entry, &err), kEntry);
  EXPECT_EQ(entry, "piece.12");
  EXPECT_EQ(lookup.scans(), 1);

  const bool current = lookup.Current(dir);
  EXPECT_TRUE(current);
  WriteFile(d.Path("big.1"), "");
  lookup.Added(dir, "big.1", current);
  ASSERT_EQ(lookup.Find(dir, "BIG.1", "big.1", &entry, &err), kEntry);
  EXPECT_EQ(entry, "big.1");
  // This miss proves that Added brought the stamp up to date: had it not, the changed folder would
  // be read again and the count below would be 2.
  EXPECT_EQ(lookup.Find(dir, "BIG.2", "big.2", &entry, &err), kNone);
  EXPECT_EQ(lookup.scans(), 1);
}

TEST(DirLookupOnTheHostTest, OwnChangesToAJustChangedDirectoryStopTheScans) {
  TempDir d;
  ASSERT_TRUE(d.ok());
  for (int i = 0; i < 100; ++i) WriteFile(d.Path("other." + std::to_string(i)), "");
  const std::string dir = d.path() + "/";
  std::unique_ptr<Host> host = NewHost();
  DirLookup lookup(host.get());
  std::string entry;
  PathError err = PathError::kNone;
  EXPECT_EQ(lookup.Find(dir, "BIG.001", "big.001", &entry, &err), kNone);
  const bool current = lookup.Current(dir);
  EXPECT_TRUE(current);
  WriteFile(d.Path("big.001"), "");
  lookup.Added(dir, "big.001", current);
  // The folder was not aged, so it may have been read more than once by now. The test therefore
  // compares with the count after Added instead of with 1.
  const int scans = lookup.scans();
  for (int i = 2; i < 1000; ++i) {
    // The numbers carry no leading zeros, "BIG.2" to "BIG.999", so none of them matches the
    // "big.001" just added.
    const std::string name = "BIG." + std::to_string(i);
    ASSERT_EQ(lookup.Find(dir, name, name, &entry, &err), kNone) << name;
  }
  EXPECT_EQ(lookup.scans(), scans);
}

TEST(DirLookupOnTheHostTest, AChangeByAnotherProgramIsSeen) {
  TempDir d;
  ASSERT_TRUE(d.ok());
  WriteFile(d.Path("a"), "");
  Age(d.path());
  const std::string dir = d.path() + "/";
  std::unique_ptr<Host> host = NewHost();
  DirLookup lookup(host.get());
  std::string entry;
  PathError err = PathError::kNone;
  EXPECT_EQ(lookup.Find(dir, "BIG.001", "BIG.001", &entry, &err), kNone);
  // Written without Current and Added, so the lookup can learn of it only from the folder's
  // changed stamp.
  WriteFile(d.Path("big.001"), "");
  ASSERT_EQ(lookup.Find(dir, "BIG.001", "BIG.001", &entry, &err), kEntry);
  EXPECT_EQ(entry, "big.001");
}

TEST(DirLookupOnTheHostTest, ReportsWhyItCouldNotLook) {
  TempDir d;
  ASSERT_TRUE(d.ok());
  WriteFile(d.Path("file"), "");
  std::unique_ptr<Host> host = NewHost();
  DirLookup lookup(host.get());
  std::string entry;
  PathError err = PathError::kNone;
  EXPECT_EQ(lookup.Find(d.Path("nodir/"), "X", "X", &entry, &err), kFailed);
  EXPECT_EQ(err, PathError::kNoEntry);
  EXPECT_EQ(lookup.Find(d.Path("file/"), "X", "X", &entry, &err), kFailed);
  EXPECT_EQ(err, PathError::kNotFolder);
}

}  // namespace
}  // namespace splix
