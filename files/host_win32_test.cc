// The Windows host body on a real folder (under wine in CI): creation never
// replaces, in any letter case; devices count as missing; the rename never
// replaces; a removing close takes only its own file; the partial result
// goes on an interrupt; a Persist of the whole file system flushes every file
// the run created; and each error code reaches the status it stands for.
#include "files/host_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "files/files_test_util.h"
#include "files/host.h"
#include "files/host_status_win32.h"
#include "files/named_files.h"
#include "files/status.h"
#include "files/wide_win32.h"

namespace splix {
namespace {

using files_test::Exists;
using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;

// Every test gets its own fixture object, so each starts with its own temporary folder and its own
// host. Most tests act through `host_` and then look at the folder directly with ReadFile or
// Exists, so a wrong answer from the host cannot hide what is on disk.
class HostWin32Test : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so no test runs without its
  // folder.
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  std::string Path(const std::string& rel) const { return dir_.Path(rel); }

  // Declared before `host_`, so the host is destroyed first, while this object still exists.
  TempDir dir_;
  std::unique_ptr<Host> host_ = NewHost();
};

TEST_F(HostWin32Test, ANewFileNeverTakesAnExistingNameInAnyCase) {
  WriteFile(Path("big.001"), "old");
  for (const char* name : {"big.001", "BIG.001", "Big.001"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(host_->Open(1, Path(name), Disposition::kNew, Access::kBytes), kAlreadyExists);
    // Closing a unit whose open was refused must still give kOk.
    bool removed = true;
    EXPECT_EQ(host_->Close(1, false, &removed), kOk);
  }
  EXPECT_EQ(ReadFile(Path("big.001")), "old");
  // A missing folder is told apart from a taken name, though the last part of the path is the
  // same.
  EXPECT_EQ(host_->Open(1, Path("NODIR/big.001"), Disposition::kNew, Access::kBytes),
            kNoSuchDirectory);
}

TEST_F(HostWin32Test, ItsOwnFilesAreFoundInAnyCase) {
  ASSERT_EQ(host_->Open(2, Path("Mixed.000"), Disposition::kNew, Access::kText), kOk);
  EXPECT_EQ(host_->WriteLine(2, "ONE"), kOk);
  // Starts as true so that the check for false below proves Close wrote it.
  bool removed = true;
  EXPECT_EQ(host_->Close(2, false, &removed), kOk);
  EXPECT_FALSE(removed);
  // Three letters plus CR LF make the five bytes that Query reports below.
  EXPECT_EQ(ReadFile(Path("Mixed.000")), "ONE\r\n");  // CR LF as it is
  FileInfo info;
  EXPECT_EQ(host_->Query(Path("MIXED.000"), &info), kOk);
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.size, 5);
  // The identity is optional: with a null pointer Entry only tells whether the name is there.
  EXPECT_EQ(host_->Entry(Path("mixed.000"), nullptr), PathError::kNone);
}

TEST_F(HostWin32Test, DevicesAndFoldersCountAsMissing) {
  std::filesystem::create_directory(Path("sub"));
  // Device names are tried bare and at the end of a full path; the real folder `sub` has to get
  // the same answers.
  for (const std::string& name : {std::string("NUL"), std::string("CON"), std::string("nul"),
                                  Path("NUL"), Path("COM1"), Path("sub")}) {
    SCOPED_TRACE(name);
    FileInfo info;
    EXPECT_EQ(host_->Query(name, &info), kOk);
    EXPECT_FALSE(info.exists);
    EXPECT_EQ(host_->Open(1, name, Disposition::kExisting, Access::kBytes), kNotFound);
    // Creation only has to fail; which status it gives is left open here.
    EXPECT_NE(host_->Open(1, name, Disposition::kNew, Access::kBytes), kOk);
    bool removed = true;
    EXPECT_EQ(host_->Close(1, false, &removed), kOk);
  }
}

TEST_F(HostWin32Test, TheRenameNeverReplaces) {
  WriteFile(Path("a.$$$"), "new");
  WriteFile(Path("a.000"), "old");
  // The target differs from `a.000` only in case, so it is already taken; both files must keep
  // their contents.
  EXPECT_FALSE(host_->Rename(Path("a.$$$"), Path("A.000")));
  EXPECT_EQ(ReadFile(Path("a.$$$")), "new");
  EXPECT_EQ(ReadFile(Path("a.000")), "old");
  EXPECT_TRUE(host_->Rename(Path("a.$$$"), Path("b.000")));
  EXPECT_FALSE(Exists(Path("a.$$$")));
  EXPECT_EQ(ReadFile(Path("b.000")), "new");
  EXPECT_FALSE(host_->Rename(Path("none"), Path("c.000")));
}

TEST_F(HostWin32Test, BytesGoAtTheirOwnPositionAndTheEndIsTold) {
  ASSERT_EQ(host_->Open(1, Path("x.bin"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(host_->WriteBytes(1, "0123456789", 10), kOk);
  bool removed = true;
  EXPECT_EQ(host_->Close(1, false, &removed), kOk);
  // Reopening under another case reaches the same file, now for reading from its start.
  ASSERT_EQ(host_->Open(1, Path("X.BIN"), Disposition::kExisting, Access::kBytes), kOk);
  char data[16] = {};
  EXPECT_EQ(host_->ReadBytes(1, data, 4), kOk);
  EXPECT_EQ(std::string(data, 4), "0123");
  // Reads go on where the last one stopped: 4 bytes, then 6, use up all 10, so asking for one more
  // gives kEndOfData.
  EXPECT_EQ(host_->ReadBytes(1, data, 6), kOk);
  EXPECT_EQ(std::string(data, 6), "456789");
  EXPECT_EQ(host_->ReadBytes(1, data, 1), kEndOfData);
  EXPECT_EQ(host_->WriteBytes(1, "x", 1), kWriteFailed);  // opened for reading
  FileInfo info;
  EXPECT_EQ(host_->Identify(1, &info), kOk);
  EXPECT_EQ(info.size, 10);
  EXPECT_EQ(host_->Close(1, false, &removed), kOk);
}

// A removing close has to delete the file that the unit opened, not whatever now has its name.
// Each case runs on unit 1, with the file either created or opened for reading, and with or
// without another file put in its place.
TEST_F(HostWin32Test, ARemovingCloseTakesOnlyItsOwnFile) {
  struct Case {
    const char* label;
    Disposition disposition;
    bool replaced;  // another file has taken the name before the close
  };
  const Case cases[] = {{"created", Disposition::kNew, false},
                        {"read", Disposition::kExisting, false},
                        {"created, then renamed away", Disposition::kNew, true},
                        {"read, then renamed away", Disposition::kExisting, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one folder. The third leaves both `r.001` and `r.bak` behind, and the fourth
    // could not rename to `r.bak` if it were still there. Removing a name that does not exist is
    // no error.
    std::filesystem::remove(Path("r.001"));
    std::filesystem::remove(Path("r.bak"));
    if (c.disposition == Disposition::kExisting) WriteFile(Path("r.001"), "mine");
    ASSERT_EQ(host_->Open(1, Path("r.001"), c.disposition, Access::kBytes), kOk);
    if (c.replaced) {
      // The unit stays open across the rename, so its file is now `r.bak` while `r.001` becomes a
      // different file.
      ASSERT_TRUE(host_->Rename(Path("r.001"), Path("r.bak")));
      WriteFile(Path("r.001"), "other");
    }
    bool removed = false;
    // When the name has been taken over, the close reports kCannotDelete, leaves `removed` false
    // and keeps the other file's contents.
    EXPECT_EQ(host_->Close(1, true, &removed), c.replaced ? kCannotDelete : kOk);
    EXPECT_EQ(removed, !c.replaced);
    EXPECT_EQ(Exists(Path("r.001")), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(ReadFile(Path("r.001")), "other");
    }
  }
}

TEST_F(HostWin32Test, AnInterruptRemovesThePartialResultWhileItIsOpen) {
  // The unit is named as the partial result before it is opened.
  host_->SetPartial(3);
  ASSERT_EQ(host_->Open(3, Path("big.zip"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(host_->WriteBytes(3, "abc", 3), kOk);
  host_->RemovePartialFromSignal();
  bool removed = true;
  host_->Close(3, false, &removed);
  // Checked only after the close, since Windows can keep a deleted file's name until its last
  // handle is closed.
  EXPECT_FALSE(Exists(Path("big.zip")));
  // A file kept is no longer the partial result.
  host_->SetPartial(3);
  ASSERT_EQ(host_->Open(3, Path("kept.zip"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(host_->Close(3, false, &removed), kOk);
  host_->RemovePartialFromSignal();
  EXPECT_TRUE(Exists(Path("kept.zip")));
}

TEST_F(HostWin32Test, FoldersAreListedWithTheirStamp) {
  WriteFile(Path("one"), "1");
  FolderRead read;
  std::vector<std::string> seen;
  ASSERT_EQ(host_->List(
                Path(""), [&seen](std::string_view e) { seen.emplace_back(e); }, &read),
            PathError::kNone);
  EXPECT_TRUE(read.complete);
  // Only the presence of `one` matters; the order and any other entries are left open.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "one"), seen.end());
  FolderStamp before;
  ASSERT_EQ(host_->Stamp(Path(""), &before), PathError::kNone);
  // Nothing changed between the two calls, so the stamp taken with the listing must equal one
  // taken alone. Creating `two` below must then change it.
  EXPECT_EQ(before, read.stamp);
  ASSERT_EQ(host_->Open(1, Path("two"), Disposition::kNew, Access::kBytes), kOk);
  bool removed = true;
  host_->Close(1, false, &removed);
  FolderStamp after;
  ASSERT_EQ(host_->Stamp(Path(""), &after), PathError::kNone);
  EXPECT_NE(before, after);
  EXPECT_EQ(host_->Stamp(Path("one"), &after), PathError::kNotFolder);
}

TEST_F(HostWin32Test, NamesWithTheDriveLetterLeadToTheFiles) {
  const std::string drive = std::filesystem::current_path().root_name().string();
  // Expects a letter and a colon; a current folder on a network share has a longer root name and
  // stops the test here.
  ASSERT_EQ(drive.size(), 2u);
  NamedFiles files(NewHost());
  // ReadFile below looks for the same file through Path, so the temporary folder has to be on the
  // drive of the current folder.
  const std::string name = drive + dir_.Dos("BIG.ZIP");
  ASSERT_EQ(files.Open(1, name, Disposition::kNew, Access::kBytes), kOk) << name;
  EXPECT_EQ(files.WriteBytes(1, "abc", 3), kOk);
  EXPECT_EQ(files.Close(1, false), kOk);
  EXPECT_EQ(ReadFile(Path("BIG.ZIP")), "abc");
  FileInfo info;
  EXPECT_EQ(files.Query(drive + dir_.Dos("big.zip"), &info), kOk);
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.size, 3);
  // Drive-relative names still name nothing.
  EXPECT_EQ(files.Query(drive + "BIG.ZIP", &info), kOk);
  EXPECT_FALSE(info.exists);
}

TEST(HostStatusWin32Test, EveryMappedErrorGivesItsStatus) {
  // One system error code and what each mapping makes of it. The same code can mean different
  // things by operation: 2 gives kNotFound when opening an existing file, but kNoSuchDirectory
  // when creating one, where the missing part can only be the folder.
  struct Case {
    unsigned long err;
    PathError why;
    int32_t open_existing;
    int32_t open_new;
    // Stays kOk, meaning the file is simply missing, unless the host ran out of files or memory
    // (4, 8 and 14) and so could not find out.
    int32_t query;
    // Only the codes for a missing entry or folder (2, 3 and 267) give kNotFound; the rest give
    // kCannotDelete.
    int32_t remove;
  };
  const Case cases[] = {
      {2, PathError::kNoEntry, kNotFound, kNoSuchDirectory, kOk, kNotFound},
      {3, PathError::kNotFolder, kNotFound, kNoSuchDirectory, kOk, kNotFound},
      {123, PathError::kOther, kNotFound, kCannotCreate, kOk, kCannotDelete},
      {206, PathError::kOther, kNotFound, kCannotCreate, kOk, kCannotDelete},
      {5, PathError::kDenied, kAccessDenied, kAccessDenied, kOk, kCannotDelete},
      {32, PathError::kDenied, kAccessDenied, kAccessDenied, kOk, kCannotDelete},
      {33, PathError::kDenied, kAccessDenied, kAccessDenied, kOk, kCannotDelete},
      {80, PathError::kExists, kNotFound, kAlreadyExists, kOk, kCannotDelete},
      {183, PathError::kExists, kNotFound, kAlreadyExists, kOk, kCannotDelete},
      {112, PathError::kOther, kNotFound, kCannotCreate, kOk, kCannotDelete},
      {39, PathError::kOther, kNotFound, kCannotCreate, kOk, kCannotDelete},
      {19, PathError::kOther, kNotFound, kCannotCreate, kOk, kCannotDelete},
      {4, PathError::kTooManyFiles, kTooManyFiles, kTooManyFiles, kTooManyFiles, kCannotDelete},
      {8, PathError::kNoMemory, kNoMemory, kNoMemory, kNoMemory, kCannotDelete},
      {14, PathError::kNoMemory, kNoMemory, kNoMemory, kNoMemory, kCannotDelete},
      {87, PathError::kInvalid, kInvalidRequest, kCannotCreate, kOk, kCannotDelete},
      {267, PathError::kNotFolder, kNotFound, kNoSuchDirectory, kOk, kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(PathErrorOf(c.err), c.why);
    EXPECT_EQ(OpenExistingStatus(c.err), c.open_existing);
    EXPECT_EQ(OpenNewStatus(c.err), c.open_new);
    EXPECT_EQ(QueryStatus(c.err), c.query);
    EXPECT_EQ(RemoveStatus(c.err), c.remove);
  }
  EXPECT_EQ(PathErrorOf(0), PathError::kNone);
  // A write beyond the largest file; a full disk stays a failed write.
  EXPECT_EQ(WriteStatus(223), kFileTooLarge);
  // The same code gives kCannotCreate in the table above, when it comes from creating a file.
  EXPECT_EQ(WriteStatus(112), kWriteFailed);
}

TEST(WideWin32Test, NamesGoBetweenUtf8AndUtf16) {
  std::wstring wide;
  // The letters take one, two and three bytes, so 10 bytes with `.zip` become 7 UTF-16 units and
  // must come back unchanged.
  ASSERT_TRUE(ToWide("a\xc3\xa4\xe2\x82\xac.zip", &wide));
  EXPECT_EQ(wide, L"a\u00e4\u20ac.zip");
  EXPECT_EQ(ToBytes(wide), "a\xc3\xa4\xe2\x82\xac.zip");
  // `wide` still holds the earlier name, so the empty result proves that it is cleared.
  EXPECT_TRUE(ToWide("", &wide));
  EXPECT_TRUE(wide.empty());
  // The byte 0xff never occurs in UTF-8, and 0xc3 below begins a two-byte sequence that is cut
  // off. Both must be refused rather than replaced.
  EXPECT_FALSE(ToWide("a\xff", &wide));
  EXPECT_FALSE(ToWide("\xc3", &wide));
}

}  // namespace
}  // namespace splix

namespace splix {
namespace {

// The files flushed, by their identity, and the one whose flush fails.
std::vector<FileId> g_flushed;
// RecordFlush receives nothing but a handle, so the test's choice has to reach it through a
// global. A default value stands for no failing file.
FileId g_failing;

// Takes the place of the real flush and writes nothing to disk. It identifies the file by its
// handle, not its name, so a rename does not matter. A failing file is recorded before FALSE is
// returned, which lets a test see that its flush was tried.
BOOL RecordFlush(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return FALSE;
  // The cast must come before the shift, because shifting a 32-bit value by 32 is undefined. A
  // high half of 1 and a low half of 5 give 0x100000005. The result is compared with identities
  // from the host's Entry, so both must be built alike.
  const FileId id{info.dwVolumeSerialNumber,
                  (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  g_flushed.push_back(id);
  return id == g_failing ? FALSE : TRUE;
}

const FlushCalls kRecorded{RecordFlush};

// Runs the same host with RecordFlush as its flush, so tests can see which files Persist flushes
// and make one of them fail.
class HostWin32FlushTest : public HostWin32Test {
 protected:
  void SetUp() override {
    HostWin32Test::SetUp();
    // Globals outlive a test, so both are reset before each one.
    g_flushed.clear();
    g_failing = FileId{};
    host_ = NewWin32Host(kRecorded);
  }

  // Creates `rel` through the host and closes it, removing it when asked.
  void Create(const std::string& rel, bool remove = false) {
    // A failed ASSERT leaves only this helper, not the calling test. Unit 1 is closed again before
    // returning, so calls can follow one another.
    ASSERT_EQ(host_->Open(1, Path(rel), Disposition::kNew, Access::kBytes), kOk);
    ASSERT_EQ(host_->WriteBytes(1, "data", 4), kOk);
    bool removed = false;
    ASSERT_EQ(host_->Close(1, remove, &removed), kOk);
  }

  FileId Id(const std::string& rel) {
    FileId id;
    // ASSERT cannot be used in a function that returns a value; on failure the test is marked
    // failed and goes on.
    EXPECT_EQ(host_->Entry(Path(rel), &id), PathError::kNone) << rel;
    return id;
  }

  std::vector<FileId> Ids(const std::vector<std::string>& rels) {
    std::vector<FileId> ids;
    for (const std::string& rel : rels) ids.push_back(Id(rel));
    return ids;
  }

  static std::vector<FileId> Sorted(std::vector<FileId> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(HostWin32FlushTest, TheWholeFileSystemIsEveryFileTheRunCreated) {
  // Written without the host, so it is not a file of the run and must be missing from the flushed
  // list.
  WriteFile(Path("a.bin"), "original");
  Create("a.001");
  Create("a.002");
  Create("a.$$$");
  // The file must be followed to its new name, since `a.000` is expected below.
  ASSERT_TRUE(host_->Rename(Path("a.$$$"), Path("a.000")));
  // Removed by its own close, while `b.001` is removed by a separate call; neither may be flushed
  // later.
  Create("a.003", true);
  Create("b.001");
  ASSERT_EQ(host_->Remove(Path("b.001")), kOk);
  // Left open until the end of the test, so Persist must also cover a file still being written.
  ASSERT_EQ(host_->Open(2, Path("a.sum"), Disposition::kNew, Access::kText), kOk);
  ASSERT_EQ(host_->WriteLine(2, "SUM"), kOk);

  // The file alone, without the flag.
  EXPECT_EQ(host_->Persist(Path("a.000"), false), kOk);
  EXPECT_EQ(g_flushed, Ids({"a.000"}));

  g_flushed.clear();
  EXPECT_EQ(host_->Persist(Path("a.000"), true), kOk);
  // The named file comes first; the order of the others is left open, hence the sorting. Comparing
  // whole lists also shows that no file is flushed twice.
  EXPECT_EQ(g_flushed.front(), Id("a.000"));
  EXPECT_EQ(Sorted(g_flushed), Sorted(Ids({"a.000", "a.001", "a.002", "a.sum"})));
  bool removed = true;
  EXPECT_EQ(host_->Close(2, false, &removed), kOk);
}

TEST_F(HostWin32FlushTest, AFailedFlushOfAnyOfThemFailsThePersist) {
  Create("a.001");
  Create("a.002");
  Create("a.000");
  // Not the file named in the call, so the failure has to be carried over from one of the others.
  g_failing = Id("a.001");
  EXPECT_EQ(host_->Persist(Path("a.000"), true), kWriteFailed);
  EXPECT_NE(std::find(g_flushed.begin(), g_flushed.end(), Id("a.001")), g_flushed.end());

  // The file named itself.
  g_failing = Id("a.000");
  EXPECT_EQ(host_->Persist(Path("a.000"), false), kWriteFailed);
  // A missing name gives kNotFound, distinct from a failed flush.
  EXPECT_EQ(host_->Persist(Path("a.009"), false), kNotFound);
}

}  // namespace
}  // namespace splix
