// The cases of testing/host_contract.h: what every host does alike, on the
// host seam and through the file services over it. Each platform's test
// file (and testing/memory_host_test.cc) instantiates them with its host.
#include "testing/host_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/files.h"
#include "files/status.h"
#include "host/host.h"
#include "names/named_files.h"
#include "testing/memory_host.h"

namespace splix::host_contract {

// Takes a host path, not a DOS name, since it works below the file services. Failures are recorded
// with EXPECT because ASSERT cannot be used in a function that returns a value, so callers check
// the result for null before they use it. The file comes back open, and the caller closes it.
std::unique_ptr<HostFile> HostContractTest::Created(const std::string& rel, std::string_view bytes,
                                                    bool partial) {
  std::unique_ptr<HostFile> file;
  EXPECT_EQ(host_->Create(Path(rel), partial, &file), kOk) << rel;
  if (file != nullptr) {
    int32_t done = 0;
    EXPECT_EQ(file->WriteAt(0, bytes.data(), static_cast<int32_t>(bytes.size()), &done), kOk)
        << rel;
  }
  return file;
}

namespace {

// The host seam.

TEST_P(HostContractTest, ANewFileNeverTakesAnExistingName) {
  folder_->Put("big.001", "old");
  struct Case {
    const char* rel;
    int32_t status;
    bool any_case = false;  // only where names are found in any letter case
  };
  // The spellings in other letter case clash only on a host that treats them as one name, so they
  // are skipped elsewhere. A missing folder on the way has a status of its own.
  const Case cases[] = {{"big.001", kAlreadyExists},
                        {"BIG.001", kAlreadyExists, true},
                        {"Big.001", kAlreadyExists, true},
                        {"NODIR/big.001", kNoSuchDirectory}};
  for (const Case& c : cases) {
    if (c.any_case && !GetParam().case_blind) continue;
    SCOPED_TRACE(c.rel);
    std::unique_ptr<HostFile> file;
    EXPECT_EQ(host_->Create(Path(c.rel), false, &file), c.status);
    // A refused creation must hand out no file, or a caller could write into the one already
    // there.
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(folder_->Get("big.001"), "old");
}

TEST_P(HostContractTest, ItsOwnFilesAreFound) {
  std::unique_ptr<HostFile> file = Created("Mixed.000", "ONE\r\n");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Close(), kOk);
  EXPECT_EQ(folder_->Get("Mixed.000"), "ONE\r\n");  // CR LF as it is
  const bool any_case = GetParam().case_blind;
  FileInfo info;
  std::unique_ptr<HostFile> found;
  // Query reports on the file and also hands it over open, so what is read later is the file that
  // was measured. The size 5 is three letters plus CR and LF.
  EXPECT_EQ(host_->Query(Path(any_case ? "MIXED.000" : "Mixed.000"), &info, &found), kOk);
  EXPECT_NE(found, nullptr);
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.size, 5);
  EXPECT_EQ(host_->Entry(Path(any_case ? "mixed.000" : "Mixed.000"), nullptr), PathError::kNone);
  // Where letter case tells names apart, another spelling is another name.
  EXPECT_EQ(host_->Entry(Path("mixed.000"), nullptr),
            any_case ? PathError::kNone : PathError::kNoEntry);
}

TEST_P(HostContractTest, FoldersCountAsMissing) {
  folder_->MakeFolder("sub");
  FileInfo info;
  std::unique_ptr<HostFile> file;
  // Finding a folder is no failure for Query: it answers kOk and says that no file exists.
  // OpenExisting has to deliver a file, so there the same name gives kNotFound.
  EXPECT_EQ(host_->Query(Path("sub"), &info, &file), kOk);
  EXPECT_FALSE(info.exists);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(host_->OpenExisting(Path("sub"), &info, &file), kNotFound);
  EXPECT_EQ(file, nullptr);
  // Only success is ruled out here, so hosts may refuse the name of a folder with different
  // statuses.
  EXPECT_NE(host_->Create(Path("sub"), false, &file), kOk);
  EXPECT_EQ(file, nullptr);
}

TEST_P(HostContractTest, TheRenameNeverReplaces) {
  folder_->Put("a.$$$", "new");
  folder_->Put("a.000", "old");
  // The target exists, so the rename must fail and leave both files with their contents. Callers
  // can therefore rename without first checking the target, and lose nothing if another program
  // takes the name in between.
  EXPECT_FALSE(host_->Rename(Path("a.$$$"), Path("a.000")));
  if (GetParam().case_blind) {
    EXPECT_FALSE(host_->Rename(Path("a.$$$"), Path("A.000")));
  }
  EXPECT_EQ(folder_->Get("a.$$$"), "new");
  EXPECT_EQ(folder_->Get("a.000"), "old");
  EXPECT_TRUE(host_->Rename(Path("a.$$$"), Path("b.000")));
  EXPECT_FALSE(folder_->Has("a.$$$"));
  EXPECT_EQ(folder_->Get("b.000"), "new");
  EXPECT_FALSE(host_->Rename(Path("none"), Path("c.000")));
}

TEST_P(HostContractTest, BytesGoAtTheirOffsetsAndTheEndIsTold) {
  std::unique_ptr<HostFile> file = Created("x.bin", "0123456789");
  ASSERT_NE(file, nullptr);
  int32_t done = 0;
  // Writing inside the file overwrites in place: "0123456789" becomes "01ab456789" and the size
  // stays 10.
  EXPECT_EQ(file->WriteAt(2, "ab", 2, &done), kOk);
  EXPECT_EQ(done, 2);
  FileInfo written;
  EXPECT_EQ(file->Identify(&written), kOk);
  EXPECT_EQ(written.size, 10);
  EXPECT_EQ(file->Close(), kOk);

  FileInfo info;
  std::unique_ptr<HostFile> read;
  ASSERT_EQ(host_->OpenExisting(Path(GetParam().case_blind ? "X.BIN" : "x.bin"), &info, &read),
            kOk);
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.size, 10);
  // The identity taken while the file was being written must match the one found on opening it
  // again, because files are told apart by it and not by their names.
  EXPECT_EQ(info.id, written.id);
  struct Case {
    int64_t at;
    int32_t n;
    std::string got;
  };
  // A read that runs past the end is cut short and is no error: 16 bytes asked for at offset 4
  // give the 6 that remain. At offset 10, the end itself, and at 20, beyond it, the count is 0.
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
  // A file also tells which folder it lies in. That identity must equal the one the host gives for
  // the folder's own path, both for the file created and for the one opened later.
  ASSERT_EQ(host_->Entry(folder_->path(), &folder), PathError::kNone);
  EXPECT_EQ(now.folder, folder);
  EXPECT_EQ(written.folder, folder);
  EXPECT_EQ(read->Close(), kOk);
  EXPECT_EQ(read->Close(), kOk);  // once closed, it stays so
}

// A file that a Query found, or that was opened or created, is read as it was
// measured, whatever takes its name afterwards.
TEST_P(HostContractTest, AFileFoundIsTheOneMeasured) {
  enum class How { kQuery, kOpenExisting, kCreate };
  struct Case {
    const char* label;
    How how;
  };
  const Case cases[] = {{"found by a query", How::kQuery},
                        {"opened to be read", How::kOpenExisting},
                        {"created", How::kCreate}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The rounds share their names, so what the previous round left must go first; otherwise the
    // creation or the rename below would be refused.
    folder_->Delete("m.001");
    folder_->Delete("m.bak");
    std::unique_ptr<HostFile> file;
    FileInfo info;
    if (c.how == How::kCreate) {
      file = Created("m.001", "first");
    } else {
      folder_->Put("m.001", "first");
      ASSERT_EQ(c.how == How::kQuery ? host_->Query(Path("m.001"), &info, &file)
                                     : host_->OpenExisting(Path("m.001"), &info, &file),
                kOk);
      EXPECT_EQ(info.size, 5);
    }
    ASSERT_NE(file, nullptr);
    // The rename happens while the file is open, and another file then takes the old name. From
    // here on, a read that went by name would give "other" instead of "first".
    ASSERT_TRUE(host_->Rename(Path("m.001"), Path("m.bak")));
    folder_->Put("m.001", "other");
    char data[8] = {};
    // Eight bytes are asked for and five come back, the whole length of the file that was
    // measured.
    ASSERT_EQ(file->ReadAt(0, data, 8), 5);
    EXPECT_EQ(std::string(data, 5), "first");
    EXPECT_EQ(file->Close(), kOk);
  }
}

TEST_P(HostContractTest, ARemovingCloseTakesOnlyItsOwnFile) {
  struct Case {
    const char* label;
    bool created;
    bool replaced;  // another file has taken the name before the removal
  };
  // Both ways of getting a file are tried, created or opened for reading, each with the name still
  // its own and with the name taken by another file.
  const Case cases[] = {{"created", true, false},
                        {"read", false, false},
                        {"created, then renamed away", true, true},
                        {"read, then renamed away", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    folder_->Delete("r.001");
    folder_->Delete("r.bak");
    std::unique_ptr<HostFile> file;
    if (c.created) {
      file = Created("r.001", "mine");
    } else {
      folder_->Put("r.001", "mine");
      FileInfo info;
      ASSERT_EQ(host_->OpenExisting(Path("r.001"), &info, &file), kOk);
    }
    ASSERT_NE(file, nullptr);
    if (c.replaced) {
      ASSERT_TRUE(host_->Rename(Path("r.001"), Path("r.bak")));
      folder_->Put("r.001", "other");
    }
    // Starts as the opposite of the expected answer, so the check below passes only if the call
    // really sets it.
    bool removed = c.replaced;
    // The file is handed over for good: RemoveHeld closes it and removes it only if the name still
    // leads to that same file. In the replaced cases it answers kCannotDelete, and both r.001 and
    // r.bak stay.
    EXPECT_EQ(host_->RemoveHeld(std::move(file), &removed), c.replaced ? kCannotDelete : kOk);
    EXPECT_EQ(removed, !c.replaced);
    EXPECT_EQ(folder_->Has("r.001"), c.replaced);
    EXPECT_EQ(folder_->Has("r.bak"), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(folder_->Get("r.001"), "other");
      EXPECT_EQ(folder_->Get("r.bak"), "mine");
    }
  }
}

TEST_P(HostContractTest, AnInterruptRemovesThePartialResultWhileItIsOpen) {
  struct Case {
    const char* label;
    bool at_creation;  // marked from its creation on
    bool while_open;   // marked while it is open
    bool cleared;      // then nothing marked
    bool gone;
    bool moved = false;  // then moved away, and another file put under its name
  };
  // The last case marks the file and then renames it away. Its name now belongs to a stranger's
  // file, which the interrupt must not touch.
  const Case cases[] = {
      {"marked from its creation", true, false, false, true},
      {"marked while open", false, true, false, true},
      {"no longer marked", true, false, true, false},
      {"never marked", false, false, false, false},
      {"moved away, another file under its name", true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<HostFile> file = Created("big.zip", "abc", c.at_creation);
    ASSERT_NE(file, nullptr);
    // Marking an open file has the same effect as creating it with the partial flag, and marking
    // null takes the mark away.
    if (c.while_open) host_->MarkPartial(file.get());
    if (c.cleared) host_->MarkPartial(nullptr);
    if (c.moved) {
      ASSERT_TRUE(host_->Rename(Path("big.zip"), Path("big.partial")));
      folder_->Put("big.zip", "precious");
    }
    // Called directly, as an interrupt handler would call it; no signal is raised.
    host_->RemovePartialFromSignal();
    // Closing succeeds even when the file has just been removed. The name is looked at only after
    // the close, because on some hosts a removed file keeps it until then.
    EXPECT_EQ(file->Close(), kOk);
    EXPECT_EQ(folder_->Has("big.zip"), !c.gone);
    // The file put under the name stays (the one moved away is the partial
    // result still: a host may remove it where it went, or leave it).
    if (c.moved) {
      EXPECT_EQ(folder_->Get("big.zip"), "precious");
    }
    // Takes the mark off before the next round, so that the cases that mark nothing really start
    // with nothing marked.
    host_->MarkPartial(nullptr);
    folder_->Delete("big.zip");
    folder_->Delete("big.partial");
  }
}

TEST_P(HostContractTest, FoldersAreListedWithTheirStamp) {
  folder_->Put("one", "1");
  FolderRead read;
  std::vector<std::string> seen;
  // List calls the function once for an entry and fills in whether it got through the folder, and
  // the folder's stamp. The test looks for "one" among the names and does not compare the whole
  // list, so a host may report further entries.
  ASSERT_EQ(host_->List(
                Path(""), [&seen](std::string_view e) { seen.emplace_back(e); }, &read),
            PathError::kNone);
  EXPECT_TRUE(read.complete);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "one"), seen.end());
  FolderStamp before;
  ASSERT_EQ(host_->Stamp(Path(""), &before), PathError::kNone);
  // Nothing changed between the two calls, so a stamp taken alone equals the one that came with
  // the listing. This is what lets a caller keep a listing and later check cheaply whether it
  // still holds.
  EXPECT_EQ(before, read.stamp);
  std::unique_ptr<HostFile> two = Created("two", "");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Close(), kOk);
  FolderStamp after;
  ASSERT_EQ(host_->Stamp(Path(""), &after), PathError::kNone);
  // A new file in the folder must change the stamp, or a kept listing would go on missing that
  // file.
  EXPECT_NE(before, after);
  EXPECT_EQ(host_->Stamp(Path("one"), &after), PathError::kNotFolder);
}

// The file services over the host.

// The channels keep their own positions over the host's files: bytes follow
// on, lines end in CR LF as they are, and a rewound text is read again.
TEST_P(HostContractTest, TheFileServicesReadAndWriteThroughIt) {
  const std::string bytes = Dos("A.BIN");
  const std::string text = Dos("A.000");
  ASSERT_EQ(files_->Open(1, bytes, Disposition::kNew, Access::kBytes), kOk);
  ASSERT_EQ(files_->Open(2, text, Disposition::kNew, Access::kText), kOk);
  // The writes to the two channels alternate on purpose: if the channels shared a position, the
  // second piece of either file would land in the wrong place.
  EXPECT_EQ(files_->WriteBytes(1, "0123", 4), kOk);
  EXPECT_EQ(files_->WriteLine(2, "ONE"), kOk);
  EXPECT_EQ(files_->WriteBytes(1, "456789", 6), kOk);
  EXPECT_EQ(files_->WriteLine(2, "TWO"), kOk);
  EXPECT_EQ(files_->CloseAll(), kOk);
  EXPECT_EQ(folder_->Get("A.BIN"), "0123456789");
  EXPECT_EQ(folder_->Get("A.000"), "ONE\r\nTWO\r\n");

  ASSERT_EQ(files_->Open(1, bytes, Disposition::kExisting, Access::kBytes), kOk);
  char data[8] = {};
  EXPECT_EQ(files_->ReadBytes(1, data, 4), kOk);
  EXPECT_EQ(std::string(data, 4), "0123");
  // Four bytes were taken before, so these six reach exactly to the end. That read still succeeds,
  // and only the next one reports kEndOfData.
  EXPECT_EQ(files_->ReadBytes(1, data, 6), kOk);
  EXPECT_EQ(std::string(data, 6), "456789");
  EXPECT_EQ(files_->ReadBytes(1, data, 1), kEndOfData);
  EXPECT_EQ(files_->WriteBytes(1, "x", 1), kWriteFailed);  // opened for reading

  ASSERT_EQ(files_->Open(2, text, Disposition::kExisting, Access::kText), kOk);
  std::string field;
  // A line shorter than the width is filled with blanks: "ONE" at width 5 comes back with two of
  // them.
  EXPECT_EQ(files_->ReadLine(2, 5, &field), kOk);
  EXPECT_EQ(field, "ONE  ");
  EXPECT_EQ(files_->Rewind(2), kOk);
  for (const char* line : {"ONE", "TWO"}) {
    EXPECT_EQ(files_->ReadLine(2, 3, &field), kOk);
    EXPECT_EQ(field, line);
  }
  EXPECT_EQ(files_->ReadLine(2, 3, &field), kEndOfData);
  EXPECT_EQ(files_->CloseAll(), kOk);
}

TEST_P(HostContractTest, ThePartialResultIsMarkedUntilItsChannelCloses) {
  // The channel is named before it is opened, so the file is marked as soon as the open creates it
  // and there is no moment when an interrupt would leave it behind.
  files_->SetPartial(3);
  ASSERT_EQ(files_->Open(3, Dos("BIG.ZIP"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(files_->WriteBytes(3, "abc", 3), kOk);
  files_->RemovePartialFromSignal();
  (void)files_->Close(3);  // the partial result is gone already
  EXPECT_FALSE(folder_->Has("BIG.ZIP"));
  // A file kept is no longer the partial result.
  files_->SetPartial(3);
  ASSERT_EQ(files_->Open(3, Dos("KEPT.ZIP"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(files_->Close(3), kOk);
  // The close ended the marking, so this call finds nothing to remove and the finished file stays.
  files_->RemovePartialFromSignal();
  EXPECT_TRUE(folder_->Has("KEPT.ZIP"));
}

TEST_P(HostContractTest, ThePartialResultIsRemovedOnInterruptUntilItsChannelCloses) {
  ASSERT_EQ(files_->Open(1, Dos("BIG.ZIP"), Disposition::kNew, Access::kBytes), kOk);
  // Here the channel is already open when it is named, and the file it holds is marked at once.
  files_->SetPartial(1);
  files_->RemovePartialFromSignal();
  // Where an open file keeps its name after removal, it can only be seen to be gone once the
  // channel is closed, which is checked further down.
  if (!GetParam().open_files_keep_their_name) {
    EXPECT_FALSE(folder_->Has("BIG.ZIP"));
  }
  files_->RemovePartialFromSignal();  // nothing marked any more
  EXPECT_EQ(files_->Close(1), kOk);
  EXPECT_FALSE(folder_->Has("BIG.ZIP"));

  ASSERT_EQ(files_->Open(3, Dos("BIG.$$$"), Disposition::kNew, Access::kText), kOk);
  files_->SetPartial(3);
  EXPECT_EQ(files_->Close(3), kOk);
  files_->RemovePartialFromSignal();
  EXPECT_TRUE(folder_->Has("BIG.$$$"));

  ASSERT_EQ(files_->Open(3, Dos("BIG.$$1"), Disposition::kNew, Access::kText), kOk);
  files_->SetPartial(3);
  // Naming channel 0 withdraws the mark, so the file survives the interrupt although its channel
  // is still open.
  files_->SetPartial(0);
  files_->RemovePartialFromSignal();
  EXPECT_TRUE(folder_->Has("BIG.$$1"));
}

TEST_P(HostContractTest, ChannelsMustBeFreeAndInRange) {
  folder_->Put("file", "0123");
  EXPECT_EQ(files_->Open(100, Dos("FILE"), Disposition::kExisting, Access::kBytes),
            kInvalidRequest);
  EXPECT_EQ(files_->Open(-1, Dos("FILE"), Disposition::kExisting, Access::kBytes), kInvalidRequest);
  ASSERT_EQ(files_->Open(99, Dos("FILE"), Disposition::kExisting, Access::kBytes), kOk);
  // A channel in use refuses a second open and keeps its first file and position, as the read
  // below shows.
  EXPECT_EQ(files_->Open(99, Dos("FILE"), Disposition::kExisting, Access::kBytes), kInvalidRequest);
  char data[4];
  EXPECT_EQ(files_->ReadBytes(99, data, 4), kOk);  // the first open still holds
  // Channel 98 is within the range but was not opened, which gives the same status as a number out
  // of range.
  EXPECT_EQ(files_->ReadBytes(98, data, 4), kInvalidRequest);
}

TEST_P(HostContractTest, CloseKeepsOrRemovesTheFile) {
  const std::string block(32768, 'x');
  ASSERT_EQ(files_->Open(2, Dos("KEPT"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(files_->WriteBytes(2, "abc", 3), kOk);
  EXPECT_EQ(files_->WriteBytes(2, block.data(), 32768), kOk);
  EXPECT_EQ(files_->Close(2), kOk);
  // The two writes follow on from each other: 3 bytes and then 32768, in all 32771 in the file.
  EXPECT_EQ(folder_->Get("KEPT"), "abc" + block);

  ASSERT_EQ(files_->Open(2, Dos("GONE"), Disposition::kNew, Access::kBytes), kOk);
  EXPECT_EQ(files_->WriteBytes(2, "abc", 3), kOk);
  EXPECT_EQ(files_->CloseRemoving(2), kOk);
  EXPECT_FALSE(folder_->Has("GONE"));
  // The channel is closed already, and closing it again is no error, so clean-up code may do so
  // without keeping track.
  EXPECT_EQ(files_->CloseRemoving(2), kOk);
}

TEST_P(HostContractTest, CloseAllClosesEveryChannelAndKeepsTheFiles) {
  folder_->Put("big.zip", "data");
  ASSERT_EQ(files_->Open(1, Dos("BIG.ZIP"), Disposition::kExisting, Access::kBytes), kOk);
  ASSERT_EQ(files_->Open(3, Dos("BIG.$$$"), Disposition::kNew, Access::kText), kOk);
  ASSERT_EQ(files_->Open(2, Dos("BIG.001"), Disposition::kNew, Access::kBytes), kOk);
  ASSERT_EQ(files_->WriteBytes(2, "da", 2), kOk);
  EXPECT_EQ(files_->CloseAll(), kOk);
  // Rewind serves as a probe: it gives kInvalidRequest on a channel that is not open.
  for (int channel : {1, 2, 3}) EXPECT_EQ(files_->Rewind(channel), kInvalidRequest) << channel;
  // The list is sorted by character code: '$' comes before the digits, and capitals before small
  // letters. The file that was there before keeps its own spelling, though it was opened as
  // BIG.ZIP.
  EXPECT_EQ(folder_->Names(), (std::vector<std::string>{"BIG.$$$", "BIG.001", "big.zip"}));
  EXPECT_EQ(folder_->Get("BIG.001"), "da");
}

TEST_P(HostContractTest, ReadLineFollowsTheTextRules) {
  using Line = std::pair<int32_t, std::string>;
  // Each row gives a text, the field width, and the status and field expected from successive
  // reads. In "AB\rXCD\r\n" the CR ends the line and swallows the byte after it, whatever it is,
  // so X is lost and "CD" follows. With "AB\r\nCD" the last read returns kEndOfData together with
  // the text "CD", so a caller must look at the field even at the end. A Ctrl-Z stops reading for
  // good: the "EF" after it is not reached.
  const struct {
    const char* label;
    std::string content;
    int32_t width;
    std::vector<Line> lines;
  } cases[] = {
      {"CR LF", "AB\r\nCD\r\n", 4, {{kOk, "AB  "}, {kOk, "CD  "}, {kEndOfData, "    "}}},
      {"CR, then any byte", "AB\rXCD\r\n", 2, {{kOk, "AB"}, {kOk, "CD"}, {kEndOfData, "  "}}},
      {"LF alone ends a line", "A\nB\r\n", 3, {{kOk, "A  "}, {kOk, "B  "}, {kEndOfData, "   "}}},
      {"LF lines", "AB\nCD\n", 2, {{kOk, "AB"}, {kOk, "CD"}, {kEndOfData, "  "}}},
      {"an empty LF line", "A\n\nB", 1, {{kOk, "A"}, {kOk, " "}, {kEndOfData, "B"}}},
      {"the LF after a CR is the same line end",
       "A\r\n\nB\n",
       1,
       {{kOk, "A"}, {kOk, " "}, {kOk, "B"}, {kEndOfData, " "}}},
      {"Ctrl-Z ends the text",
       "AB\r\nC\x1a"
       "D\r\nEF\r\n",
       2,
       {{kOk, "AB"}, {kEndOfData, "C "}, {kEndOfData, "  "}}},
      {"Ctrl-Z after CR",
       "AB\r\x1a"
       "CD\r\n",
       2,
       {{kOk, "AB"}, {kEndOfData, "  "}}},
      {"last line without CR LF", "AB\r\nCD", 3, {{kOk, "AB "}, {kEndOfData, "CD "}}},
      {"CR as the last byte", "AB\r", 2, {{kOk, "AB"}, {kEndOfData, "  "}}},
      {"lines wider than the field",
       "ABCDEFGH\r\nXY\r\n",
       3,
       {{kOk, "ABC"}, {kOk, "XY "}, {kEndOfData, "   "}}},
      {"empty line", "\r\nA\r\n", 1, {{kOk, " "}, {kOk, "A"}}},
      {"empty file", "", 5, {{kEndOfData, "     "}, {kEndOfData, "     "}}},
      {"a line longer than any buffer",
       std::string(10000, 'L') + "\r\nZ",
       51,
       {{kOk, std::string(51, 'L')}, {kEndOfData, "Z" + std::string(50, ' ')}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = "T" + std::to_string(++n) + ".TXT";
    folder_->Put(name, c.content);
    ASSERT_EQ(files_->Open(3, Dos(name), Disposition::kExisting, Access::kText), kOk);
    for (const Line& expected : c.lines) {
      // Filled beforehand to show that the field is replaced on each read, and comes back as
      // blanks when there is no text left.
      std::string field = "old";
      EXPECT_EQ(files_->ReadLine(3, c.width, &field), expected.first);
      EXPECT_EQ(field, expected.second);
    }
    EXPECT_EQ(files_->Close(3), kOk);
  }
}

TEST_P(HostContractTest, RecordsBegunGiveTheNextRecordNumberUntilRewound) {
  folder_->Put("big.000", "ONE\r\nTWO\r\nTHREE\r\n");
  const std::string name = Dos("BIG.000");
  EXPECT_EQ(QueryOk(name).next_record, 1);
  ASSERT_EQ(files_->Open(3, name, Disposition::kExisting, Access::kText), kOk);
  std::string field;
  ASSERT_EQ(files_->ReadLine(3, 5, &field), kOk);
  ASSERT_EQ(files_->ReadLine(3, 5, &field), kOk);
  EXPECT_EQ(field, "TWO  ");
  // The number is that of the record to come: two lines read give 3. It belongs to the channel
  // that has the file open and is found through the file's name, so the small letters and the
  // final dot in the next check lead to the same answer.
  EXPECT_EQ(QueryOk(name).next_record, 3);
  EXPECT_EQ(QueryOk(Path("big.000.")).next_record, 3);
  EXPECT_EQ(QueryOk(Dos("BIG.001")).next_record, 1);

  ASSERT_EQ(files_->Rewind(3), kOk);
  // Rewinding starts the count again at 1, and so does closing, as the end of the test shows; a
  // name without an open channel also gives 1.
  EXPECT_EQ(QueryOk(name).next_record, 1);
  ASSERT_EQ(files_->ReadLine(3, 5, &field), kOk);
  EXPECT_EQ(field, "ONE  ");
  EXPECT_EQ(QueryOk(name).next_record, 2);
  EXPECT_EQ(files_->Close(3), kOk);
  EXPECT_EQ(QueryOk(name).next_record, 1);
}

TEST_P(HostContractTest, WriteLineEndsEveryTextWithCrLf) {
  ASSERT_EQ(files_->Open(3, Dos("BIG.$$$"), Disposition::kNew, Access::kText), kOk);
  EXPECT_EQ(files_->WriteLine(3, "BIG.001"), kOk);
  EXPECT_EQ(files_->WriteLine(3, "B  "), kOk);
  EXPECT_EQ(files_->WriteLine(3, ""), kOk);
  // Lines written count as lines read do: after three of them, the empty one included, the next is
  // number 4.
  EXPECT_EQ(QueryOk(Dos("BIG.$$$")).next_record, 4);
  EXPECT_EQ(files_->Close(3), kOk);
  // Blanks at the end of a text are kept, and an empty text still writes its CR LF.
  EXPECT_EQ(folder_->Get("BIG.$$$"), "BIG.001\r\nB  \r\n\r\n");
}

TEST_P(HostContractTest, ChangesMadeByOthersAreSeen) {
  folder_->Put("big.001", "1");
  const std::string name = Dos("BIG.002");
  EXPECT_FALSE(QueryOk(name).exists);
  folder_->Put("big.002", "22");
  EXPECT_EQ(QueryOk(name).size, 2);
  // Only the letter case of the name changes. The DOS name must still find the file, so an answer
  // remembered under the old spelling will not do.
  folder_->Move("big.002", "Big.002");
  EXPECT_EQ(QueryOk(name).size, 2);
  folder_->Delete("Big.002");
  EXPECT_FALSE(QueryOk(name).exists);
  // With the file gone, the name has to be free again for a new one; a folder listing remembered
  // from before would wrongly refuse it.
  EXPECT_EQ(files_->Open(2, name, Disposition::kNew, Access::kBytes), kOk);
}

TEST_P(HostContractTest, RemoveDeletesTheFileNamed) {
  folder_->Put("big.001", "x");
  folder_->MakeFolder("dir");
  // The rows run in this order on one folder: the first removes BIG.001, and that is why the
  // second finds nothing under the same name. A folder is refused and left in place, and a name
  // one character over the limit gets a status of its own.
  const struct {
    std::string name;
    int32_t status;
  } cases[] = {
      {Dos("BIG.001"), kOk},
      {Dos("BIG.001"), kNotFound},
      {Dos("NODIR\\BIG.001"), kNotFound},
      {"A:" + Dos("BIG.001"), kNotFound},
      {std::string(kMaxName + 1, 'N'), kNameTooLong},
      {Dos("DIR"), kCannotDelete},
  };
  for (const auto& c : cases) EXPECT_EQ(files_->Remove(c.name), c.status) << c.name;
  EXPECT_EQ(folder_->Names(), std::vector<std::string>{"dir"});
}

TEST_P(HostContractTest, PersistSynchronizesAnExistingFile) {
  folder_->Put("big.zip", "x");
  EXPECT_EQ(files_->Persist(Dos("BIG.ZIP"), false), kOk);
  EXPECT_EQ(files_->Persist(Dos("BIG.ZIP"), true), kOk);
  // Persist goes by name and needs no open channel, but the file must exist, whichever way the
  // flag is set.
  EXPECT_EQ(files_->Persist(Dos("BIG.000"), false), kNotFound);
}

// Each host answers the same runs of calls on the file services as the host
// in memory, which the in-process tests of the operations run on.
struct Script {
  const char* label;
  // The prefix "in" is a DOS folder name ending in a backslash, to be put before the names. "put"
  // places a file without using the services, by its name in the folder. What is written to "out"
  // is compared between hosts, so it must hold nothing that differs from one to another, such as a
  // full path or a file identity.
  void (*run)(Files* files, const std::string& in,
              const std::function<void(const std::string&, const std::string&)>& put,
              std::ostream& out);
  // Puts names that differ in letter case only: not on a host where they
  // are one name.
  bool case_variants = false;
  // Puts a file under the name of one removed while it is open: not on a
  // host where that name stays until the file is closed.
  bool reuses_an_open_files_name = false;
};

// Writes one line: the status, the two flags side by side, the size and the next record number.
// The name is left out because its folder differs between hosts.
void Query(Files* files, const std::string& name, std::ostream& out) {
  FileInfo info;
  out << "query " << files->Query(name, &info) << " " << info.exists << info.ambiguous << " "
      << info.size << " " << info.next_record << "\n";
}

// The functions capture nothing, as they must to become plain function pointers. They write
// statuses without judging them, since the right answer is whatever the memory host gives.
const Script kScripts[] = {
    {"text",
     [](Files* files, const std::string& in, const auto& put, std::ostream& out) {
       const char* const texts[] = {
           "AB\r\nCD\r\n", "AB\rXCD\r\n", "A\nB\r\n",       "AB\r\nC\x1a\r\nEF", "AB\r\x1a\r\n",
           "AB\r\nCD",     "AB\r",        "ABCDEFGH\r\nXY", "\r\nA\r\n",         "",
           "\x1a\r\nA"};
       for (const char* text : texts) {
         put("t.txt", text);
         out << files->Open(3, in + "T.TXT", Disposition::kExisting, Access::kText) << ":";
         for (int i = 0; i < 3; ++i) {
           std::string field;
           // The read fills the field before it is printed, because the operands of a chain of <<
           // are evaluated from left to right since C++17. The scripts below rely on the same
           // order for their calls.
           out << " " << files->ReadLine(3, 3, &field) << "[" << field << "]";
         }
         out << " " << files->Close(3) << "\n";
       }
     }},
    {"bytes",
     [](Files* files, const std::string& in, const auto& put, std::ostream& out) {
       put("a.bin", "0123456789");
       char data[16] = {};
       out << files->Open(1, in + "A.BIN", Disposition::kExisting, Access::kBytes);
       out << files->ReadBytes(1, data, 4) << std::string(data, 4);
       // Six bytes are left, so the request for seven runs over the end, and one more byte is then
       // asked for. Only the statuses are written, not what a short read leaves in the buffer.
       out << files->ReadBytes(1, data, 7) << files->ReadBytes(1, data, 1);
       out << files->Rewind(1) << files->ReadBytes(1, data, 10) << std::string(data, 10);
       // Both calls go against the way the channel was opened: a write on a file opened for
       // reading, and a text line from a channel of bytes.
       out << files->WriteBytes(1, "x", 1) << files->ReadLine(1, 2, nullptr);
       FileInfo info;
       // Of the file's identification only the size is written; the identity would differ between
       // hosts.
       out << files->Identify(1, &info) << info.size << files->Close(1) << "\n";
     }},
    {"new files",
     [](Files* files, const std::string& in, const auto&, std::ostream& out) {
       out << files->Open(1, in + "B.001", Disposition::kNew, Access::kBytes)
           << files->WriteBytes(1, "abc", 3) << files->CopyBytes(1, 1, 1);
       Query(files, in + "b.001", out);
       // Channel 1 still holds B.001, so opening B.002 on it is refused and the first
       // CloseRemoving takes away B.001. The second meets a closed channel.
       out << files->Open(2, in + "b.001", Disposition::kNew, Access::kBytes)
           << files->Open(1, in + "B.002", Disposition::kNew, Access::kBytes)
           << files->CloseRemoving(1) << files->CloseRemoving(1);
       Query(files, in + "B.001", out);
       out << files->Open(2, in + "B.000", Disposition::kNew, Access::kText)
           << files->WriteLine(2, "ONE") << files->WriteLine(2, "TWO");
       // Two lines are written, so the next record is 3, and the name is found in spite of the
       // blanks, small letters and final dot. After the rewind below it is asked for again.
       Query(files, "  " + in + "b.000.  ", out);
       out << files->Rewind(2);
       Query(files, in + "B.000", out);
       std::string field;
       out << files->ReadLine(2, 5, &field) << field << files->CloseAll();
       Query(files, in + "B.000", out);
     }},
    {"a removing close takes only its own file",
     [](Files* files, const std::string& in, const auto& put, std::ostream& out) {
       // The file is removed by name while its channel is still open, then once more when the name
       // is already gone.
       out << files->Open(1, in + "R.001", Disposition::kNew, Access::kBytes)
           << files->Remove(in + "R.001") << files->Remove(in + "R.001");
       put("R.001", "other");
       // The name now leads to the file just put there, which this close must leave alone; the
       // query after it tells.
       out << files->CloseRemoving(1);
       Query(files, in + "R.001", out);
     },
     false, true},
    {"rename",
     [](Files* files, const std::string& in, const auto& put, std::ostream& out) {
       // The contents differ in length, so the sizes in the queries show which file ended up under
       // which name. Y.000 must not replace Z.000 and keeps its single byte.
       put("x.000", "x");
       put("z.000", "zz");
       out << files->Rename(in + "X.000", in + "Y.000") << " "
           << files->Rename(in + "Y.000", in + "Z.000") << " "
           << files->Rename(in + "NONE", in + "W.000") << "\n";
       for (const char* name : {"X.000", "Y.000", "Z.000", "W.000"}) Query(files, in + name, out);
     }},
    {"refusals",
     [](Files* files, const std::string& in, const auto& put, std::ostream& out) {
       // With both "ab" and "AB" present, a DOS name fits two files and cannot be settled; the two
       // spellings of the folder do the same to the names inside them.
       put("ab", "1");
       put("AB", "2");
       put("sub/x", "3");
       put("SUB/x", "4");
       for (const char* name : {"MISSING", "aB", "sub", "SUB\\X", "Sub\\X", "C:X"}) {
         Query(files, in + name, out);
         // The calls build on each other: where the last open creates a file, the close keeps it,
         // and it is there for the names that follow. Both hosts go through the same changes.
         out << files->Open(1, in + name, Disposition::kExisting, Access::kBytes) << files->Close(1)
             << files->Remove(in + name) << files->Persist(in + name, false)
             << files->Open(1, in + name, Disposition::kNew, Access::kBytes) << files->Close(1)
             << "\n";
       }
       out << files->Open(1, in + "NODIR\\X", Disposition::kNew, Access::kBytes)
           << files->Open(1, in + "AB\\X", Disposition::kNew, Access::kBytes)
           << files->Open(1, in + "AB\\X", Disposition::kExisting, Access::kBytes)
           << files->Open(100, in + "Y", Disposition::kNew, Access::kBytes)
           << files->Open(1, in + std::string(60, 'Y'), Disposition::kNew, Access::kBytes) << "\n";
     },
     true, false},
};

TEST_P(HostContractTest, AnswersAsTheMemoryHost) {
  for (const Script& script : kScripts) {
    if (script.case_variants && GetParam().case_blind) continue;
    if (script.reuses_an_open_files_name && GetParam().open_files_keep_their_name) continue;
    SCOPED_TRACE(script.label);
    // Each script gets a folder of its own instead of the fixture's, so files left by one cannot
    // change the answers of the next.
    std::unique_ptr<HostFolder> folder = GetParam().make();
    ASSERT_TRUE(folder != nullptr && folder->ok());
    NamedFiles files(folder->host());
    std::ostringstream on_host;
    script.run(
        &files, folder->Dos(""),
        [&folder](const std::string& rel, const std::string& content) {
          folder->Put(rel, content);
        },
        on_host);

    MemoryHost memory;
    ASSERT_TRUE(memory.MakeFolder("/work"));
    NamedFiles in_memory(&memory);
    std::ostringstream on_memory;
    // The same script runs again under another prefix. The folder was made as "/work" and is
    // reached as "\WORK\", so finding names in any letter case is part of what is compared.
    script.run(
        &in_memory, "\\WORK\\",
        [&memory](const std::string& rel, const std::string& content) {
          ASSERT_TRUE(memory.Put("/work/" + rel, content));
        },
        on_memory);
    // The whole records are compared as text, so a single differing status, size or field fails
    // the script; the trace above names which one.
    EXPECT_EQ(on_host.str(), on_memory.str());
  }
}

}  // namespace
}  // namespace splix::host_contract
