// The Windows host on a real folder (under wine in CI): creation never
// replaces, in any letter case; devices count as missing; the rename never
// replaces; reads and writes go at their offsets; a file found is the one
// measured, and only a file the run created keeps others that do not share
// its deletion from opening it; a removal takes only the file held; the
// partial result goes on an interrupt; a Persist of the whole file system
// flushes every file the run created; and each error code reaches the status
// it stands for. Through the file services over it: names with the drive
// letter, bytes and text lines, and the partial result's mark until its
// channel closes.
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

namespace splix {
namespace {

using files_test::Exists;
using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;

class HostWin32Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  std::string Path(const std::string& rel) const { return dir_.Path(rel); }

  // Creates `rel` through the host with `bytes` in it, and leaves it open.
  std::unique_ptr<HostFile> Created(const std::string& rel, std::string_view bytes,
                                    bool partial = false) {
    std::unique_ptr<HostFile> file;
    EXPECT_EQ(host_->Create(Path(rel), partial, &file), kOk) << rel;
    if (file != nullptr) {
      int32_t done = 0;
      EXPECT_EQ(file->WriteAt(0, bytes.data(), static_cast<int32_t>(bytes.size()), &done), kOk)
          << rel;
    }
    return file;
  }

  TempDir dir_;
  std::unique_ptr<Host> host_ = NewHost();
};

TEST_F(HostWin32Test, ANewFileNeverTakesAnExistingNameInAnyCase) {
  WriteFile(Path("big.001"), "old");
  struct Case {
    const char* rel;
    int32_t status;
  };
  const Case cases[] = {{"big.001", kAlreadyExists},
                        {"BIG.001", kAlreadyExists},
                        {"Big.001", kAlreadyExists},
                        {"NODIR/big.001", kNoSuchDirectory}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    std::unique_ptr<HostFile> file;
    EXPECT_EQ(host_->Create(Path(c.rel), false, &file), c.status);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(ReadFile(Path("big.001")), "old");
}

TEST_F(HostWin32Test, ItsOwnFilesAreFoundInAnyCase) {
  std::unique_ptr<HostFile> file = Created("Mixed.000", "ONE\r\n");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Close(), kOk);
  EXPECT_EQ(ReadFile(Path("Mixed.000")), "ONE\r\n");  // CR LF as it is
  FileInfo info;
  std::unique_ptr<HostFile> found;
  EXPECT_EQ(host_->Query(Path("MIXED.000"), &info, &found), kOk);
  EXPECT_NE(found, nullptr);
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.size, 5);
  EXPECT_EQ(host_->Entry(Path("mixed.000"), nullptr), PathError::kNone);
}

TEST_F(HostWin32Test, DevicesAndFoldersCountAsMissing) {
  std::filesystem::create_directory(Path("sub"));
  for (const std::string& name : {std::string("NUL"), std::string("CON"), std::string("nul"),
                                  Path("NUL"), Path("COM1"), Path("sub")}) {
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

TEST_F(HostWin32Test, TheRenameNeverReplaces) {
  WriteFile(Path("a.$$$"), "new");
  WriteFile(Path("a.000"), "old");
  EXPECT_FALSE(host_->Rename(Path("a.$$$"), Path("A.000")));
  EXPECT_EQ(ReadFile(Path("a.$$$")), "new");
  EXPECT_EQ(ReadFile(Path("a.000")), "old");
  EXPECT_TRUE(host_->Rename(Path("a.$$$"), Path("b.000")));
  EXPECT_FALSE(Exists(Path("a.$$$")));
  EXPECT_EQ(ReadFile(Path("b.000")), "new");
  EXPECT_FALSE(host_->Rename(Path("none"), Path("c.000")));
}

TEST_F(HostWin32Test, BytesGoAtTheirOffsetsAndTheEndIsTold) {
  std::unique_ptr<HostFile> file = Created("x.bin", "0123456789");
  ASSERT_NE(file, nullptr);
  int32_t done = 0;
  EXPECT_EQ(file->WriteAt(2, "ab", 2, &done), kOk);
  EXPECT_EQ(done, 2);
  FileInfo written;
  EXPECT_EQ(file->Identify(&written), kOk);
  EXPECT_EQ(written.size, 10);
  EXPECT_EQ(file->Close(), kOk);

  FileInfo info;
  std::unique_ptr<HostFile> read;
  ASSERT_EQ(host_->OpenExisting(Path("X.BIN"), &info, &read), kOk);
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.size, 10);
  EXPECT_EQ(info.id, written.id);
  struct Case {
    int64_t at;
    int32_t n;
    std::string got;
  };
  const Case cases[] = {
      {6, 4, "6789"}, {0, 4, "01ab"}, {4, 16, "456789"}, {10, 1, ""}, {20, 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    char data[16] = {};
    ASSERT_EQ(read->ReadAt(c.at, data, c.n), static_cast<int32_t>(c.got.size()));
    EXPECT_EQ(std::string(data, c.got.size()), c.got);
  }
  int32_t none = 0;
  EXPECT_EQ(read->WriteAt(0, "x", 1, &none), kWriteFailed);  // opened for reading
  FileInfo now;
  EXPECT_EQ(read->Identify(&now), kOk);
  EXPECT_EQ(now.size, 10);
  EXPECT_EQ(now.id, written.id);
  FileId folder;
  ASSERT_EQ(host_->Entry(dir_.path(), &folder), PathError::kNone);
  EXPECT_EQ(now.folder, folder);
  EXPECT_EQ(written.folder, folder);
  EXPECT_EQ(read->Close(), kOk);
  EXPECT_EQ(read->Close(), kOk);  // once closed, it stays so
}

// A file that a Query found is read as it was measured, whatever takes its
// name afterwards. Only a file the run created holds the right to delete it,
// which keeps out the opens that do not share deletion.
TEST_F(HostWin32Test, AFileFoundIsTheOneMeasuredAndOnlyACreatedOneKeepsOthersOut) {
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
    std::filesystem::remove(Path("m.bak"));
    std::unique_ptr<HostFile> file;
    FileInfo info;
    if (c.how == How::kCreate) {
      file = Created("m.001", "first");
    } else {
      WriteFile(Path("m.001"), "first");
      ASSERT_EQ(c.how == How::kQuery ? host_->Query(Path("m.001"), &info, &file)
                                     : host_->OpenExisting(Path("m.001"), &info, &file),
                kOk);
      EXPECT_EQ(info.size, 5);
    }
    ASSERT_NE(file, nullptr);

    std::wstring wide;
    ASSERT_TRUE(ToWide(Path("m.001"), &wide));
    HANDLE other = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other != INVALID_HANDLE_VALUE, c.others_open);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);

    ASSERT_TRUE(host_->Rename(Path("m.001"), Path("m.bak")));
    WriteFile(Path("m.001"), "other");
    char data[8] = {};
    ASSERT_EQ(file->ReadAt(0, data, 8), 5);
    EXPECT_EQ(std::string(data, 5), "first");
    EXPECT_EQ(file->Close(), kOk);
  }
}

TEST_F(HostWin32Test, ARemovingCloseTakesOnlyItsOwnFile) {
  struct Case {
    const char* label;
    bool created;
    bool replaced;  // another file has taken the name before the removal
  };
  const Case cases[] = {{"created", true, false},
                        {"read", false, false},
                        {"created, then renamed away", true, true},
                        {"read, then renamed away", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(Path("r.001"));
    std::filesystem::remove(Path("r.bak"));
    std::unique_ptr<HostFile> file;
    if (c.created) {
      file = Created("r.001", "mine");
    } else {
      WriteFile(Path("r.001"), "mine");
      FileInfo info;
      ASSERT_EQ(host_->OpenExisting(Path("r.001"), &info, &file), kOk);
    }
    ASSERT_NE(file, nullptr);
    if (c.replaced) {
      ASSERT_TRUE(host_->Rename(Path("r.001"), Path("r.bak")));
      WriteFile(Path("r.001"), "other");
    }
    bool removed = c.replaced;
    EXPECT_EQ(host_->RemoveHeld(std::move(file), &removed), c.replaced ? kCannotDelete : kOk);
    EXPECT_EQ(removed, !c.replaced);
    EXPECT_EQ(Exists(Path("r.001")), c.replaced);
    EXPECT_EQ(Exists(Path("r.bak")), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(ReadFile(Path("r.001")), "other");
      EXPECT_EQ(ReadFile(Path("r.bak")), "mine");
    }
  }
}

TEST_F(HostWin32Test, AnInterruptRemovesThePartialResultWhileItIsOpen) {
  struct Case {
    const char* label;
    bool at_creation;  // marked from its creation on
    bool while_open;   // marked while it is open
    bool cleared;      // then nothing marked
    bool device;       // then a device takes another new file's name
    bool gone;
    bool moved = false;  // then moved away, and another file put under its name
  };
  const Case cases[] = {
      {"marked from its creation", true, false, false, false, true},
      {"marked while open", false, true, false, false, true},
      {"no longer marked", true, false, true, false, false},
      {"never marked", false, false, false, false, false},
      {"marked, then a device took a new name", true, false, false, true, true},
      {"moved away, another file under its name", true, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<HostFile> file = Created("big.zip", "abc", c.at_creation);
    ASSERT_NE(file, nullptr);
    if (c.while_open) host_->MarkPartial(file.get());
    if (c.cleared) host_->MarkPartial(nullptr);
    if (c.device) {
      std::unique_ptr<HostFile> device;
      EXPECT_EQ(host_->Create(Path("NUL"), false, &device), kCannotCreate);
    }
    if (c.moved) {
      ASSERT_TRUE(host_->Rename(Path("big.zip"), Path("big.partial")));
      WriteFile(Path("big.zip"), "precious");
    }
    host_->RemovePartialFromSignal();
    EXPECT_EQ(file->Close(), kOk);
    EXPECT_EQ(Exists(Path("big.zip")), !c.gone);
    if (c.moved) {
      EXPECT_TRUE(Exists(Path("big.partial")));
    }
    host_->MarkPartial(nullptr);
    std::filesystem::remove(Path("big.zip"));
    std::filesystem::remove(Path("big.partial"));
  }
}

TEST_F(HostWin32Test, FoldersAreListedWithTheirStamp) {
  WriteFile(Path("one"), "1");
  FolderRead read;
  std::vector<std::string> seen;
  ASSERT_EQ(host_->List(
                Path(""), [&seen](std::string_view e) { seen.emplace_back(e); }, &read),
            PathError::kNone);
  EXPECT_TRUE(read.complete);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "one"), seen.end());
  FolderStamp before;
  ASSERT_EQ(host_->Stamp(Path(""), &before), PathError::kNone);
  EXPECT_EQ(before, read.stamp);
  std::unique_ptr<HostFile> two = Created("two", "");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Close(), kOk);
  FolderStamp after;
  ASSERT_EQ(host_->Stamp(Path(""), &after), PathError::kNone);
  EXPECT_NE(before, after);
  EXPECT_EQ(host_->Stamp(Path("one"), &after), PathError::kNotFolder);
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

// The channels keep their own positions over the handles: bytes follow on,
// lines end in CR LF as they are, and a rewound text is read again.
TEST_F(HostWin32Test, TheFileServicesReadAndWriteThroughIt) {
  NamedFiles files(NewHost());
  const std::string bytes = dir_.Dos("A.BIN");
  const std::string text = dir_.Dos("A.000");
  ASSERT_EQ(files.Open(1, bytes, Disposition::kNew, Access::kBytes), kOk);
  ASSERT_EQ(files.Open(2, text, Disposition::kNew, Access::kText), kOk);
  EXPECT_EQ(files.WriteBytes(1, "0123", 4), kOk);
  EXPECT_EQ(files.WriteLine(2, "ONE"), kOk);
  EXPECT_EQ(files.WriteBytes(1, "456789", 6), kOk);
  EXPECT_EQ(files.WriteLine(2, "TWO"), kOk);
  EXPECT_EQ(files.CloseAll(), kOk);
  EXPECT_EQ(ReadFile(Path("A.BIN")), "0123456789");
  EXPECT_EQ(ReadFile(Path("A.000")), "ONE\r\nTWO\r\n");

  ASSERT_EQ(files.Open(1, bytes, Disposition::kExisting, Access::kBytes), kOk);
  char data[8] = {};
  EXPECT_EQ(files.ReadBytes(1, data, 4), kOk);
  EXPECT_EQ(std::string(data, 4), "0123");
  EXPECT_EQ(files.ReadBytes(1, data, 6), kOk);
  EXPECT_EQ(std::string(data, 6), "456789");
  EXPECT_EQ(files.ReadBytes(1, data, 1), kEndOfData);
  EXPECT_EQ(files.WriteBytes(1, "x", 1), kWriteFailed);  // opened for reading

  ASSERT_EQ(files.Open(2, text, Disposition::kExisting, Access::kText), kOk);
  std::string field;
  EXPECT_EQ(files.ReadLine(2, 5, &field), kOk);
  EXPECT_EQ(field, "ONE  ");
  EXPECT_EQ(files.Rewind(2), kOk);
  for (const char* line : {"ONE", "TWO"}) {
    EXPECT_EQ(files.ReadLine(2, 3, &field), kOk);
    EXPECT_EQ(field, line);
  }
  EXPECT_EQ(files.ReadLine(2, 3, &field), kEndOfData);
  EXPECT_EQ(files.CloseAll(), kOk);
}

TEST_F(HostWin32Test, ThePartialResultIsMarkedUntilItsChannelCloses) {
  NamedFiles files(NewHost());
  files.SetPartial(3);
  ASSERT_EQ(files.Open(3, dir_.Dos("BIG.ZIP"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(files.WriteBytes(3, "abc", 3), kOk);
  files.RemovePartialFromSignal();
  (void)files.Close(3);  // the partial result is gone already
  EXPECT_FALSE(Exists(Path("BIG.ZIP")));
  // A file kept is no longer the partial result.
  files.SetPartial(3);
  ASSERT_EQ(files.Open(3, dir_.Dos("KEPT.ZIP"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(files.Close(3), kOk);
  files.RemovePartialFromSignal();
  EXPECT_TRUE(Exists(Path("KEPT.ZIP")));
}

TEST(HostStatusWin32Test, EveryMappedErrorGivesItsStatus) {
  struct Case {
    unsigned long err;
    PathError why;
    int32_t open_existing;
    int32_t open_new;
    int32_t query;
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
  EXPECT_EQ(WriteStatus(112), kWriteFailed);
}

TEST(WideWin32Test, NamesGoBetweenUtf8AndUtf16) {
  std::wstring wide;
  ASSERT_TRUE(ToWide("a\xc3\xa4\xe2\x82\xac.zip", &wide));
  EXPECT_EQ(wide, L"a\u00e4\u20ac.zip");
  EXPECT_EQ(ToBytes(wide), "a\xc3\xa4\xe2\x82\xac.zip");
  EXPECT_TRUE(ToWide("", &wide));
  EXPECT_TRUE(wide.empty());
  EXPECT_FALSE(ToWide("a\xff", &wide));
  EXPECT_FALSE(ToWide("\xc3", &wide));
}

// The files flushed, by their identity, and the one whose flush fails.
std::vector<FileId> g_flushed;
FileId g_failing;

BOOL RecordFlush(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return FALSE;
  const FileId id{info.dwVolumeSerialNumber,
                  (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  g_flushed.push_back(id);
  return id == g_failing ? FALSE : TRUE;
}

const FlushCalls kRecorded{RecordFlush};

class HostWin32FlushTest : public HostWin32Test {
 protected:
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
    ASSERT_EQ(remove ? host_->RemoveHeld(std::move(file), &removed) : file->Close(), kOk);
  }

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

  static std::vector<FileId> Sorted(std::vector<FileId> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(HostWin32FlushTest, TheWholeFileSystemIsEveryFileTheRunCreated) {
  WriteFile(Path("a.bin"), "original");
  CreateAndClose("a.001");
  CreateAndClose("a.002");
  CreateAndClose("a.$$$");
  ASSERT_TRUE(host_->Rename(Path("a.$$$"), Path("a.000")));
  CreateAndClose("a.003", true);
  CreateAndClose("b.001");
  ASSERT_EQ(host_->Remove(Path("b.001")), kOk);
  std::unique_ptr<HostFile> sum = Created("a.sum", "SUM\r\n");
  ASSERT_NE(sum, nullptr);

  // The file alone, without the flag.
  EXPECT_EQ(host_->Persist(Path("a.000"), false), kOk);
  EXPECT_EQ(g_flushed, Ids({"a.000"}));

  g_flushed.clear();
  EXPECT_EQ(host_->Persist(Path("a.000"), true), kOk);
  EXPECT_EQ(g_flushed.front(), Id("a.000"));
  EXPECT_EQ(Sorted(g_flushed), Sorted(Ids({"a.000", "a.001", "a.002", "a.sum"})));
  EXPECT_EQ(sum->Close(), kOk);
}

TEST_F(HostWin32FlushTest, AFailedFlushOfAnyOfThemFailsThePersist) {
  CreateAndClose("a.001");
  CreateAndClose("a.002");
  CreateAndClose("a.000");
  g_failing = Id("a.001");
  EXPECT_EQ(host_->Persist(Path("a.000"), true), kWriteFailed);
  EXPECT_NE(std::find(g_flushed.begin(), g_flushed.end(), Id("a.001")), g_flushed.end());

  // The file named itself.
  g_failing = Id("a.000");
  EXPECT_EQ(host_->Persist(Path("a.000"), false), kWriteFailed);
  EXPECT_EQ(host_->Persist(Path("a.009"), false), kNotFound);
}

}  // namespace
}  // namespace splix
