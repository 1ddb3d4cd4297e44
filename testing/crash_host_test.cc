/*
 * Checks the disks that CrashHost gives for a crash after a known run of calls, comparing them as
 * maps from path to bytes. Files are made and changed through the recording host, whose live state
 * shows what the program itself sees. A crash is then chosen by three things: the call it comes
 * at, how many metadata operations had reached the disk, and what became of the bytes not synced.
 * Record has to come after the setup on the live host, since what is there at that moment counts
 * as already on the disk.
 */
#include "testing/crash_host.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "files/status.h"

namespace splix {
namespace {

using Data = CrashHost::Data;
using Disk = std::map<std::string, std::string>;

class CrashHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is made before the record starts, so it is no metadata operation: the counts and
    // indexes in the tests begin at their own first call.
    host_.live().MakeFolder("d");
    host_.Record();
  }

  // Creates the file at `path` and writes `bytes` onto it, keeping it open;
  // Append writes more at `at`.
  std::unique_ptr<HostFile> Write(const std::string& path, std::string_view bytes) {
    std::unique_ptr<HostFile> file;
    EXPECT_EQ(host_.Create(path, false, &file), kOk);
    Append(file.get(), 0, bytes);
    return file;
  }
  // Writing at an offset below the size overwrites bytes in place, and writing at the size makes
  // the file grow. Only growth adds a size operation to the metadata.
  static void Append(HostFile* file, int64_t at, std::string_view bytes) {
    int32_t done = 0;
    EXPECT_EQ(file->WriteAt(at, bytes.data(), static_cast<int32_t>(bytes.size()), &done), kOk);
  }

  // The disk after a crash once every call was made, with `metadata`
  // operations on it (all of them when negative).
  Disk After(Data data, int metadata = -1) const {
    const size_t end = host_.calls();
    CrashHost::Crash crash;
    crash.call = end;
    // Zero is a real choice, a disk that no metadata operation has reached, which is why the
    // default is a negative number.
    crash.metadata = metadata < 0 ? host_.MetadataBefore(end) : static_cast<size_t>(metadata);
    crash.data = data;
    return host_.Disk(crash);
  }

  // Every disk that a crash during the calls so far may leave, with each
  // metadata prefix allowed and the bytes not synced as written, lost or
  // zeros.
  std::vector<Disk> EveryDisk() const {
    std::vector<Disk> disks;
    // The bound is inclusive because k equal to calls() is the crash after the last call. For a
    // create and one write with no sync, k = 0, 1 and 2 allow 1, 2 and 3 metadata prefixes, so
    // with three data choices there are 18 disks.
    for (size_t k = 0; k <= host_.calls(); ++k) {
      // Operations that a sync has committed can no longer be lost, so the prefixes start there
      // and not at zero.
      for (size_t m = host_.CommittedBefore(k); m <= host_.MetadataBefore(k); ++m) {
        for (const Data data : {Data::kLive, Data::kLost, Data::kZeros}) {
          disks.push_back(host_.Disk({k, m, data, {}}));
        }
      }
    }
    return disks;
  }

  // How many of EveryDisk have the file `path` with other bytes than `bytes`.
  size_t Partly(const std::string& path, const std::string& bytes) const {
    size_t partly = 0;
    for (const Disk& disk : EveryDisk()) {
      const auto found = disk.find(path);
      if (found != disk.end() && found->second != bytes) ++partly;
    }
    return partly;
  }

  CrashHost host_;
};

TEST_F(CrashHostTest, UnsyncedBytesAreLost) {
  EXPECT_EQ(Write("d/a", "hello")->Close(), kOk);
  const size_t end = host_.calls();
  EXPECT_EQ(host_.MetadataBefore(end), 2u);  // created, grown
  EXPECT_EQ(host_.CommittedBefore(end), 0u);
  // Lost bytes at the end shorten the file even though its new size reached the disk; zeros would
  // keep the size of 5.
  EXPECT_EQ(After(Data::kLost), (Disk{{"d/a", ""}}));
  EXPECT_EQ(After(Data::kLive), (Disk{{"d/a", "hello"}}));
  // With one operation only the creation is on the disk, so the size is still 0 and the written
  // bytes have no place in the file.
  EXPECT_EQ(After(Data::kLive, 1), (Disk{{"d/a", ""}}));
  EXPECT_EQ(After(Data::kLive, 0), Disk{});
  // The live state has them all the same.
  EXPECT_EQ(host_.live().Get("d/a"), "hello");
}

TEST_F(CrashHostTest, EachCrashPointHasTheCallsBeforeIt) {
  std::unique_ptr<HostFile> file = Write("d/a", "hello");
  ASSERT_EQ(host_.calls(), 2u);
  EXPECT_EQ(host_.Call(0), "Create d/a");
  EXPECT_EQ(host_.Call(1), "WriteAt d/a 0+5");
  EXPECT_EQ(host_.ChangesBefore(0), 0u);
  EXPECT_EQ(host_.ChangesBefore(1), 1u);
  // The write adds two changes, its bytes and the new size, to the one from the create.
  EXPECT_EQ(host_.ChangesBefore(2), 3u);
  EXPECT_EQ(host_.Metadata(0), "create d/a");
  EXPECT_EQ(host_.Metadata(1), "size of d/a 5");
  CrashHost::Crash crash;
  crash.call = 1;
  crash.metadata = 1;
  EXPECT_EQ(host_.Disk(crash), (Disk{{"d/a", ""}}));
  EXPECT_TRUE(host_.UnsyncedAt(crash).empty());
  // The metadata stays at 1, so the size is not on the disk, yet the written bytes are already
  // listed as not synced.
  crash.call = 2;
  ASSERT_EQ(host_.UnsyncedAt(crash).size(), 1u);
  EXPECT_EQ(host_.UnsyncedAt(crash)[0].path, "d/a");
}

TEST_F(CrashHostTest, ARenameAfterASyncMayBeLost) {
  EXPECT_EQ(Write("d/a.tmp", "log")->Close(), kOk);
  ASSERT_EQ(host_.Persist("d/a.tmp", false), kOk);
  ASSERT_TRUE(host_.Rename("d/a.tmp", "d/a"));
  const size_t end = host_.calls();
  // The sync commits the create and the size. The rename comes after it and stays open, so both
  // names are possible, but the bytes are whole under either.
  EXPECT_EQ(host_.CommittedBefore(end), 2u);
  EXPECT_EQ(host_.MetadataBefore(end), 3u);
  for (const Data data : {Data::kLive, Data::kLost, Data::kZeros}) {
    EXPECT_EQ(After(data, 2), (Disk{{"d/a.tmp", "log"}}));
    EXPECT_EQ(After(data), (Disk{{"d/a", "log"}}));
  }
  EXPECT_EQ(host_.Metadata(2), "rename d/a.tmp to d/a");
}

TEST_F(CrashHostTest, APersistMakesTheFilesBytesAndAllMetadataBeforeItDurable) {
  std::unique_ptr<HostFile> a = Write("d/a", "A");
  std::unique_ptr<HostFile> b = Write("d/b", "B");
  ASSERT_TRUE(host_.Rename("d/b", "d/c"));
  ASSERT_EQ(host_.Persist("d/a", false), kOk);
  const size_t end = host_.calls();
  // All five operations are committed, those of the other file and its rename included, though
  // only d/a was named.
  EXPECT_EQ(host_.CommittedBefore(end), host_.MetadataBefore(end));
  EXPECT_EQ(After(Data::kLost), (Disk{{"d/a", "A"}, {"d/c", ""}}));
  CrashHost::Crash crash{end, host_.MetadataBefore(end), Data::kLive, {}};
  ASSERT_EQ(host_.UnsyncedAt(crash).size(), 1u);
  EXPECT_EQ(host_.UnsyncedAt(crash)[0].path, "d/c");
  // One file's sync leaves the other's bytes to chance; the whole file
  // system's syncs both.
  ASSERT_EQ(host_.Persist("d/a", true), kOk);
  EXPECT_EQ(After(Data::kLost), (Disk{{"d/a", "A"}, {"d/c", "B"}}));
  // The handle was opened as d/b and still writes to the same file after the rename. Its new byte
  // is not synced, so the disk keeps the B synced before.
  Append(b.get(), 1, "b");
  EXPECT_EQ(After(Data::kLost), (Disk{{"d/a", "A"}, {"d/c", "B"}}));
}

TEST_F(CrashHostTest, BytesNotSyncedComeBackAsZerosUpToTheSizeOnTheDisk) {
  std::unique_ptr<HostFile> file = Write("d/a", "abc");
  ASSERT_EQ(host_.Persist("d/a", false), kOk);
  Append(file.get(), 3, "def");
  Append(file.get(), 1, "X");
  // The length is given because the bytes contain NULs. Offset 1 was overwritten and 3 to 5 were
  // added, so those four are zeros, while a and c were synced and stay.
  EXPECT_EQ(After(Data::kZeros), (Disk{{"d/a", std::string("a\0c\0\0\0", 6)}}));
  EXPECT_EQ(After(Data::kLost), (Disk{{"d/a", "abc"}}));
  EXPECT_EQ(After(Data::kLive), (Disk{{"d/a", "aXcdef"}}));
  // Without the size that the write gave it, the file ends where it did.
  const int committed = static_cast<int>(host_.CommittedBefore(host_.calls()));
  EXPECT_EQ(After(Data::kZeros, committed), (Disk{{"d/a", std::string("a\0c", 3)}}));
  EXPECT_EQ(After(Data::kLive, committed), (Disk{{"d/a", "aXc"}}));
}

TEST_F(CrashHostTest, EachFileMayComeBackItsOwnWay) {
  EXPECT_EQ(Write("d/a", "A")->Close(), kOk);
  EXPECT_EQ(Write("d/b", "B")->Close(), kOk);
  const size_t end = host_.calls();
  CrashHost::Crash crash{end, host_.MetadataBefore(end), Data::kLive, {}};
  const std::vector<CrashHost::Unsynced> unsynced = host_.UnsyncedAt(crash);
  ASSERT_EQ(unsynced.size(), 2u);
  // An entry in files overrides the crash's data for that one inode; d/a has none and comes back
  // as written.
  crash.files[unsynced[1].inode] = Data::kLost;
  EXPECT_EQ(host_.Disk(crash), (Disk{{"d/a", "A"}, {"d/b", ""}}));
}

TEST_F(CrashHostTest, ARenameNeverReplaces) {
  host_.live().Put("d/a", "one");
  host_.live().Put("d/b", "two");
  // Recording again takes both files into the starting state, so any metadata counted later could
  // come only from the refused rename.
  host_.Record();
  EXPECT_FALSE(host_.Rename("d/a", "d/b"));
  EXPECT_EQ(host_.MetadataBefore(host_.calls()), 0u);
  for (const Data data : {Data::kLive, Data::kLost, Data::kZeros}) {
    EXPECT_EQ(After(data), (Disk{{"d/a", "one"}, {"d/b", "two"}}));
  }
  EXPECT_EQ(host_.live().Get("d/b"), "two");
}

TEST_F(CrashHostTest, FilesThereWhenTheRecordBeganAreSynced) {
  host_.live().Put("d/old", "kept");
  host_.live().MakeFolder("d/empty");
  host_.Record();
  std::unique_ptr<HostFile> file;
  FileInfo info;
  ASSERT_EQ(host_.OpenExisting("d/old", &info, &file), kOk);
  bool removed = false;
  ASSERT_EQ(host_.RemoveHeld(std::move(file), &removed), kOk);
  ASSERT_TRUE(removed);
  EXPECT_EQ(host_.Metadata(0), "remove d/old");
  EXPECT_EQ(After(Data::kLost, 0), (Disk{{"d/old", "kept"}}));
  // The folder d/empty does not show here, as a disk lists files only; the restarted host below
  // does have it.
  EXPECT_EQ(After(Data::kLost), Disk{});
  CrashHost::Crash crash{host_.calls(), 0, Data::kLive, {}};
  const std::unique_ptr<MemoryHost> restarted = host_.Restart(crash);
  EXPECT_EQ(restarted->Get("d/old"), "kept");
  EXPECT_EQ(restarted->Names("d"), (std::vector<std::string>{"empty", "old"}));
}

TEST_F(CrashHostTest, TheRemovalOfThePartialResultIsMetadataToo) {
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host_.Create("d/part", true, &file), kOk);
  host_.RemovePartialFromSignal();
  EXPECT_FALSE(host_.live().Get("d/part"));
  EXPECT_EQ(host_.Metadata(1), "remove d/part");
  // Without the removal the file is back, empty because nothing was written to it.
  EXPECT_EQ(After(Data::kLive, 1), (Disk{{"d/part", ""}}));
  EXPECT_EQ(After(Data::kLive), Disk{});
}

TEST_F(CrashHostTest, ACutDownSizeCutsTheBytes) {
  std::unique_ptr<HostFile> file = Write("d/a", "abcdef");
  ASSERT_EQ(host_.Persist("d/a", false), kOk);
  ASSERT_TRUE(file->CutAt(2));
  EXPECT_EQ(host_.live().Get("d/a"), "ab");
  // Cutting is a change of size and not of bytes, so it holds even when unsynced bytes are lost.
  // With only the committed metadata the old size returns, and the synced bytes with it.
  EXPECT_EQ(After(Data::kLost), (Disk{{"d/a", "ab"}}));
  const int committed = static_cast<int>(host_.CommittedBefore(host_.calls()));
  EXPECT_EQ(After(Data::kLost, committed), (Disk{{"d/a", "abcdef"}}));
}

TEST_F(CrashHostTest, BytesCopiedInsideTheHostAreWrittenBytes) {
  host_.live().SetCopies(true);
  EXPECT_EQ(Write("d/a", "abcdef")->Close(), kOk);
  // Syncing the source first leaves d/b as the one file whose bytes depend on the choice of data.
  ASSERT_EQ(host_.Persist("d/a", false), kOk);
  std::unique_ptr<HostFile> from;
  FileInfo info;
  ASSERT_EQ(host_.OpenExisting("d/a", &info, &from), kOk);
  std::unique_ptr<HostFile> to;
  ASSERT_EQ(host_.Create("d/b", false, &to), kOk);
  int64_t moved = 0;
  ASSERT_EQ(to->CopyFrom(from.get(), 2, 0, 4, 4, nullptr, &moved), kOk);
  EXPECT_EQ(moved, 4);
  EXPECT_EQ(After(Data::kLive), (Disk{{"d/a", "abcdef"}, {"d/b", "cdef"}}));
  EXPECT_EQ(After(Data::kLost), (Disk{{"d/a", "abcdef"}, {"d/b", ""}}));
  EXPECT_EQ(After(Data::kZeros), (Disk{{"d/a", "abcdef"}, {"d/b", std::string(4, '\0')}}));
}

TEST_F(CrashHostTest, AFileSyncedUnderATemporaryNameThenRenamedIsNeverSeenInPart) {
  std::unique_ptr<HostFile> file = Write("d/f.tmp", "abc");
  Append(file.get(), 3, "def");
  ASSERT_EQ(host_.Persist("d/f.tmp", false), kOk);
  ASSERT_TRUE(host_.Rename("d/f.tmp", "d/f"));
  ASSERT_EQ(host_.Persist("d/f", false), kOk);
  // Until the rename the name d/f is on no disk, and by then the sync has made all six bytes
  // durable, so no crash point shows it with others.
  EXPECT_EQ(Partly("d/f", "abcdef"), 0u);
  EXPECT_EQ(After(Data::kLost), (Disk{{"d/f", "abcdef"}}));
}

TEST_F(CrashHostTest, AFileWrittenUnderItsNameMayBeSeenInPart) {
  std::unique_ptr<HostFile> file = Write("d/f", "abc");
  Append(file.get(), 3, "def");
  ASSERT_EQ(host_.Persist("d/f", false), kOk);
  // A crash right after the create already leaves d/f empty, and one between the two writes leaves
  // at most abc.
  EXPECT_GT(Partly("d/f", "abcdef"), 0u);
}

TEST_F(CrashHostTest, AFileRenamedBeforeItsSyncMayBeSeenInPart) {
  EXPECT_EQ(Write("d/f.tmp", "abcdef")->Close(), kOk);
  ASSERT_TRUE(host_.Rename("d/f.tmp", "d/f"));
  ASSERT_EQ(host_.Persist("d/f", false), kOk);
  // Between the rename and the sync the new name can be on the disk while its bytes are not. After
  // the sync the file is whole.
  EXPECT_GT(Partly("d/f", "abcdef"), 0u);
  EXPECT_EQ(After(Data::kLost), (Disk{{"d/f", "abcdef"}}));
}

}  // namespace
}  // namespace splix
