// The Windows host on a real folder (under wine in CI), in what only it
// does: devices count as missing; only a file the run created keeps others
// that do not share its deletion from opening it; a device taking a new
// name leaves the partial result's mark as it was; names with the drive
// letter; a Persist of the whole file system flushes every file the run
// created; and each error code reaches the status it stands for. What every
// host does alike is in the contract suite (testing/host_contract.h),
// instantiated here.
#include "platform/win32/host_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/status.h"
#include "host/host.h"
#include "names/named_files.h"
#include "platform/win32/host_status_win32.h"
#include "platform/win32/wide_win32.h"
#include "testing/files_test_util.h"
#include "testing/host_contract.h"

namespace splix {
namespace {

using files_test::Exists;
using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;
using host_contract::HostContractTest;
using host_contract::HostKindName;
using host_contract::RealHostKind;

// Gives each test its own temporary folder and a host from NewHost(). Created() is the usual way
// to a file that the run made; WriteFile() makes one behind the host's back, so a test can tell
// the two apart. The flush fixture further down puts another host in host_.
class HostWin32Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  std::string Path(const std::string& rel) const { return dir_.Path(rel); }

  // Creates `rel` through the host with `bytes` in it, and leaves it open.
  std::unique_ptr<HostFile> Created(const std::string& rel, std::string_view bytes,
                                    bool partial = false) {
    // The checks here are EXPECT, since ASSERT can only stand in a function that returns nothing.
    // A failed creation therefore comes back as null, and the callers assert on that before they
    // use the file.
    std::unique_ptr<HostFile> file;
    EXPECT_EQ(host_->Create(Path(rel), partial, &file), kOk) << rel;
    if (file != nullptr) {
      // WriteAt takes its count as int32_t, hence the cast. An empty `bytes` still makes the call,
      // with a count of 0, and must give kOk as well.
      int32_t done = 0;
      EXPECT_EQ(file->WriteAt(0, bytes.data(), static_cast<int32_t>(bytes.size()), &done), kOk)
          << rel;
    }
    return file;
  }

  // Declared before host_, so the host is destroyed first, while the folder object still stands.
  TempDir dir_;
  std::unique_ptr<Host> host_ = NewHost();
};

INSTANTIATE_TEST_SUITE_P(Win32, HostContractTest,
                         ::testing::Values(RealHostKind("Win32", /*case_blind=*/true,
                                                        /*open_files_keep_their_name=*/true)),
                         HostKindName);

TEST_F(HostWin32Test, DevicesCountAsMissing) {
  for (const std::string& name :
       {std::string("NUL"), std::string("CON"), std::string("nul"), Path("NUL"), Path("COM1")}) {
    SCOPED_TRACE(name);
    FileInfo info;
    std::unique_ptr<HostFile> file;
    EXPECT_EQ(host_->Query(name, &info, &file), kOk);
    EXPECT_FALSE(info.exists);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(host_->OpenExisting(name, &info, &file), kNotFound);
    EXPECT_EQ(file, nullptr);
    EXPECT_NE(host_->Create(name, false, &file), kOk);
    EXPECT_EQ(file, nullptr);
  }
}

// Only a file the run created holds the right to delete it, which keeps out
// the opens that do not share deletion.
TEST_F(HostWin32Test, OnlyACreatedFileKeepsOthersOut) {
  enum class How { kQuery, kOpenExisting, kCreate };
  struct Case {
    const char* label;
    How how;
    bool others_open;  // another program can open it without sharing deletion
  };
  const Case cases[] = {{"found by a query", How::kQuery, true},
                        {"opened to be read", How::kOpenExisting, true},
                        {"created", How::kCreate, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(Path("m.001"));
    std::unique_ptr<HostFile> file;
    FileInfo info;
    if (c.how == How::kCreate) {
      file = Created("m.001", "first");
    } else {
      WriteFile(Path("m.001"), "first");
      ASSERT_EQ(c.how == How::kQuery ? host_->Query(Path("m.001"), &info, &file)
                                     : host_->OpenExisting(Path("m.001"), &info, &file),
                kOk);
    }
    ASSERT_NE(file, nullptr);

    std::wstring wide;
    ASSERT_TRUE(ToWide(Path("m.001"), &wide));
    HANDLE other = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other != INVALID_HANDLE_VALUE, c.others_open);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    EXPECT_EQ(file->Close(), kOk);
  }
}

TEST_F(HostWin32Test, ADeviceTakingANewNameLeavesThePartialResultMarked) {
  std::unique_ptr<HostFile> file = Created("big.zip", "abc", true);
  ASSERT_NE(file, nullptr);
  std::unique_ptr<HostFile> device;
  EXPECT_EQ(host_->Create(Path("NUL"), false, &device), kCannotCreate);
  host_->RemovePartialFromSignal();
  EXPECT_EQ(file->Close(), kOk);
  EXPECT_FALSE(Exists(Path("big.zip")));
  host_->MarkPartial(nullptr);
}

TEST_F(HostWin32Test, NamesWithTheDriveLetterLeadToTheFiles) {
  const std::string drive = std::filesystem::current_path().root_name().string();
  ASSERT_EQ(drive.size(), 2u);
  NamedFiles files(NewHost());
  const std::string name = drive + dir_.Dos("BIG.ZIP");
  ASSERT_EQ(files.Open(1, name, Disposition::kNew, Access::kBytes), kOk) << name;
  EXPECT_EQ(files.WriteBytes(1, "abc", 3), kOk);
  EXPECT_EQ(files.Close(1), kOk);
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
  // `err` is a Windows error code; the other fields are what each operation must make of that same
  // code.
  struct Case {
    unsigned long err;
    PathError why;
    int32_t open_existing;
    int32_t open_new;
    int32_t query;
    int32_t remove;
  };
  // One code reads differently by operation. Code 2 is kNotFound when opening an existing file,
  // but kNoSuchDirectory when creating one, where only the folder can be missing. A query fails
  // only for want of handles or memory (4, 8, 14) and otherwise counts the file as missing. A
  // removal knows only kNotFound (2, 3, 267) and kCannotDelete.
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
  EXPECT_EQ(WriteStatus(112), kWriteFailed);
}

TEST(WideWin32Test, NamesGoBetweenUtf8AndUtf16) {
  std::wstring wide;
  // One character each of one, two and three bytes: the bytes c3 a4 are U+00E4 and e2 82 ac are
  // U+20AC. The way back must give the same bytes.
  ASSERT_TRUE(ToWide("a\xc3\xa4\xe2\x82\xac.zip", &wide));
  EXPECT_EQ(wide, L"a\u00e4\u20ac.zip");
  EXPECT_EQ(ToBytes(wide), "a\xc3\xa4\xe2\x82\xac.zip");
  // `wide` still holds the name from above, so an empty name has to clear it and still count as
  // converted.
  EXPECT_TRUE(ToWide("", &wide));
  EXPECT_TRUE(wide.empty());
  // Bytes that are not UTF-8 are refused, not replaced: ff occurs nowhere in UTF-8, and c3 needs a
  // second byte after it.
  EXPECT_FALSE(ToWide("a\xff", &wide));
  EXPECT_FALSE(ToWide("\xc3", &wide));
}

// The files flushed, by their identity, and the one whose flush fails.
std::vector<FileId> g_flushed;
FileId g_failing;

// Takes the place of FlushFileBuffers and flushes nothing. FlushCalls holds a plain function
// pointer, which can carry no state, so the record is kept in globals. The identity is the
// volume's serial number with the two halves of the file index joined: high 1 and low 5 give
// 0x100000005. The file is recorded before the failure is decided, so a failing one is in the list
// too.
BOOL RecordFlush(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return FALSE;
  const FileId id{info.dwVolumeSerialNumber,
                  (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  g_flushed.push_back(id);
  return id == g_failing ? FALSE : TRUE;
}

// At namespace scope, so that it outlives the hosts made with it, as NewWin32Host requires.
const FlushCalls kRecorded{RecordFlush};

class HostWin32FlushTest : public HostWin32Test {
 protected:
  // The globals outlast a single test, so each one starts by clearing them. The host of the base
  // fixture is then replaced by one that flushes through RecordFlush.
  void SetUp() override {
    HostWin32Test::SetUp();
    g_flushed.clear();
    g_failing = FileId{};
    host_ = NewWin32Host(kRecorded);
  }

  // Creates `rel` through the host and closes it, removing it when asked.
  void CreateAndClose(const std::string& rel, bool remove = false) {
    std::unique_ptr<HostFile> file = Created(rel, "data");
    ASSERT_NE(file, nullptr);
    bool removed = false;
    // RemoveHeld takes the file over and closes it by removing it; the plain Close leaves it in
    // the folder.
    ASSERT_EQ(remove ? host_->RemoveHeld(std::move(file), &removed) : file->Close(), kOk);
  }

  // Looks the file up by the name it has now, so after a rename the new name is the one to ask
  // for.
  FileId Id(const std::string& rel) {
    FileId id;
    EXPECT_EQ(host_->Entry(Path(rel), &id), PathError::kNone) << rel;
    return id;
  }

  std::vector<FileId> Ids(const std::vector<std::string>& rels) {
    std::vector<FileId> ids;
    for (const std::string& rel : rels) ids.push_back(Id(rel));
    return ids;
  }

  // For comparing without regard to order; it sorts its own copy and leaves the caller's list
  // alone.
  static std::vector<FileId> Sorted(std::vector<FileId> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(HostWin32FlushTest, TheWholeFileSystemIsEveryFileTheRunCreated) {
  // Written without the host, so it is not one of the run's files and must not be flushed.
  WriteFile(Path("a.bin"), "original");
  CreateAndClose("a.001");
  CreateAndClose("a.002");
  CreateAndClose("a.$$$");
  // The file created as a.$$$ must be followed to its new name.
  ASSERT_TRUE(host_->Rename(Path("a.$$$"), Path("a.000")));
  // Two files leave the set again: this one removed through its handle, b.001 by its name.
  CreateAndClose("a.003", true);
  CreateAndClose("b.001");
  ASSERT_EQ(host_->Remove(Path("b.001")), kOk);
  // Stays open over both calls of Persist, since a file still open has to be flushed as well.
  std::unique_ptr<HostFile> sum = Created("a.sum", "SUM\r\n");
  ASSERT_NE(sum, nullptr);

  // The file alone, without the flag.
  EXPECT_EQ(host_->Persist(Path("a.000"), false), kOk);
  EXPECT_EQ(g_flushed, Ids({"a.000"}));

  g_flushed.clear();
  EXPECT_EQ(host_->Persist(Path("a.000"), true), kOk);
  // The file named goes first; the order of the others is left open, hence the sorted comparison.
  // Of all the files made here a.000, a.001, a.002 and a.sum remain, each flushed exactly once.
  EXPECT_EQ(g_flushed.front(), Id("a.000"));
  EXPECT_EQ(Sorted(g_flushed), Sorted(Ids({"a.000", "a.001", "a.002", "a.sum"})));
  EXPECT_EQ(sum->Close(), kOk);
}

TEST_F(HostWin32FlushTest, AFailedFlushOfAnyOfThemFailsThePersist) {
  CreateAndClose("a.001");
  CreateAndClose("a.002");
  CreateAndClose("a.000");
  // The failing file is not the one named in the Persist, yet it must fail the whole call.
  g_failing = Id("a.001");
  EXPECT_EQ(host_->Persist(Path("a.000"), true), kWriteFailed);
  // Shows that the failure came from the flush of a.001 and not from something before it.
  EXPECT_NE(std::find(g_flushed.begin(), g_flushed.end(), Id("a.001")), g_flushed.end());

  // The file named itself.
  g_failing = Id("a.000");
  EXPECT_EQ(host_->Persist(Path("a.000"), false), kWriteFailed);
  // No such file was created, so there is nothing to flush and the status is kNotFound, not a
  // failed write.
  EXPECT_EQ(host_->Persist(Path("a.009"), false), kNotFound);
}

}  // namespace
}  // namespace splix
