/*
 * Drives the Files that NewHostFiles makes against real files in temporary folders. The tests set
 * the scene with plain POSIX calls such as mkdir, link, chmod and rename, act through Files, then
 * compare its statuses with what the folder really holds, so a wrong status and a wrong effect on
 * disk both show. Open ties a file to a channel number, and the later reads, writes, Identify and
 * closes go by that number. Names go in both as the host spells them (Path) and in the program's
 * upper-case form (Dos), and much of what is checked is how the two meet.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>

#include "files/files.h"
#include "names/named_files.h"
#include "testing/files_test_util.h"
#include "testing/host_contract.h"

namespace splix {
namespace {

using files_test::Exists;
using files_test::ListDir;
using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;
using host_contract::HostContractTest;
using host_contract::HostKindName;
using host_contract::RealHostKind;

// What every host does alike (testing/host_contract.h), over this one.
INSTANTIATE_TEST_SUITE_P(Posix, HostContractTest,
                         ::testing::Values(RealHostKind("Posix", /*case_blind=*/false,
                                                        /*open_files_keep_their_name=*/false)),
                         HostKindName);

// Changes its own copy of the name, so SUB\INNER.TXT comes back as SUB/INNER.TXT and the caller's
// string stays as it was. The query table uses it to show that both separators lead to the same
// file.
std::string Slashes(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// GoogleTest makes a new fixture object for each test, so no channel or typed spelling carries
// over from one to the next. Members go in reverse order of declaration: files_ is destroyed
// before dir_.
class FilesTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
  // could not be made.
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  std::string Path(std::string_view rel) const { return dir_.Path(rel); }
  std::string Dos(std::string_view rel) const { return dir_.Dos(rel); }

  // A status of kOk does not mean that the file is there: a missing name is kOk too, with exists
  // false. A failed expectation is recorded but the caller goes on, so it still gets the info to
  // check.
  FileInfo QueryOk(const std::string& name) {
    FileInfo info;
    EXPECT_EQ(files_->Query(name, &info), kOk) << name;
    return info;
  }

  TempDir dir_;
  std::unique_ptr<Files> files_ = NewHostFiles();
};

// Whatever cannot be read as a regular file (a folder, a FIFO, a dangling link, a path through a
// plain file) is told as kOk with exists false. In this table the one name refused with a status
// of its own is the one longer than kMaxName.
TEST_F(FilesTest, QueryTellsWhetherARegularFileCanBeRead) {
  WriteFile(Path("big.zip"), "hello");
  WriteFile(Path("empty"), "");
  WriteFile(Path("plain"), "x");
  ASSERT_EQ(mkdir(Path("Sub").c_str(), 0755), 0);
  WriteFile(Path("Sub/Inner.txt"), "abc");
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  // The link's own text, big.zip, is 7 bytes long and the file behind it holds 5, so the expected
  // size of 5 shows that Query follows the link.
  ASSERT_EQ(symlink("big.zip", Path("link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);

  const struct {
    const char* label;
    std::string name;
    int32_t status;
    bool exists;
    // Compared only where exists is true; the 0 of the other rows is a filler.
    int64_t size;
  } cases[] = {
      {"missing", Dos("NOSUCH"), kOk, false, 0},
      {"empty", Dos("EMPTY"), kOk, true, 0},
      {"other letter case", Dos("BIG.ZIP"), kOk, true, 5},
      {"host spelling", Path("big.zip"), kOk, true, 5},
      {"blank padded", "   " + Dos("BIG.ZIP") + "    ", kOk, true, 5},
      {"trailing dot", Dos("EMPTY."), kOk, true, 0},
      {"backslash path, directory in other case", Dos("SUB\\INNER.TXT"), kOk, true, 3},
      {"slash path", Slashes(Dos("SUB\\INNER.TXT")), kOk, true, 3},
      {"directory", Dos("DIR"), kOk, false, 0},
      {"FIFO", Dos("FIFO"), kOk, false, 0},
      {"link to a file", Dos("LINK"), kOk, true, 5},
      {"dangling link", Dos("DANGLING"), kOk, false, 0},
      {"missing directory", Dos("NODIR\\BIG.ZIP"), kOk, false, 0},
      {"file used as a directory", Dos("PLAIN\\BIG.ZIP"), kOk, false, 0},
      {"ends with a separator", Dos("SUB\\"), kOk, false, 0},
      {"drive prefix", "C:" + Dos("BIG.ZIP"), kOk, false, 0},
      {"drive without path", "A:BIG.ZIP", kOk, false, 0},
      {"the longest part", std::string(kMaxPart, 'N'), kOk, false, 0},
      {"one beyond the longest name", std::string(kMaxName + 1, 'N'), kNameTooLong, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FileInfo info;
    EXPECT_EQ(files_->Query(c.name, &info), c.status);
    EXPECT_EQ(info.exists, c.exists);
    if (c.exists) {
      EXPECT_EQ(info.size, c.size);
    }
    // Holds for the missing and the refused names as well, so a caller finds 1 here whatever the
    // outcome.
    EXPECT_EQ(info.next_record, 1);
  }
}

// Mode 0 takes the right to read even from the owner. Query then answers as for a missing file,
// while Open says kAccessDenied and not kNotFound, so it is Open that tells the two apart.
TEST_F(FilesTest, AFileThatCannotBeReadDoesNotExist) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  WriteFile(Path("secret"), "x");
  ASSERT_EQ(chmod(Path("secret").c_str(), 0), 0);
  EXPECT_FALSE(QueryOk(Dos("SECRET")).exists);
  EXPECT_EQ(files_->Open(1, Dos("SECRET"), Disposition::kExisting, Access::kBytes), kAccessDenied);
}

TEST_F(FilesTest, LargeFilesHaveTheirFullSize) {
  // 5 GiB is 5368709120, above the 4294967296 that 32 bits can count; a size cut to 32 bits would
  // come out as 1073741824. The int64_t operand keeps the shift itself from overflowing an int.
  const int64_t size = int64_t{5} << 30;  // sparse, so it takes no room
  WriteFile(Path("huge"), "");
  ASSERT_EQ(truncate(Path("huge").c_str(), size), 0);
  EXPECT_EQ(QueryOk(Dos("HUGE")).size, size);
}

// A case-sensitive host would gladly put BIG.001 beside big.001, and a create that follows a
// dangling link would make the link's target. A name counts as taken in both cases, whatever its
// letter case and whatever bears it.
TEST_F(FilesTest, OpenNewNeverReplacesAnything) {
  const struct {
    const char* label;
    std::function<void(const TempDir&)> make;
  } cases[] = {
      {"same name", [](const TempDir& d) { WriteFile(d.Path("BIG.001"), "keep"); }},
      {"lower case", [](const TempDir& d) { WriteFile(d.Path("big.001"), "keep"); }},
      {"mixed case", [](const TempDir& d) { WriteFile(d.Path("Big.001"), "keep"); }},
      {"dangling link",
       [](const TempDir& d) { symlink(d.Path("target").c_str(), d.Path("BIG.001").c_str()); }},
      {"dangling link in other case",
       [](const TempDir& d) { symlink(d.Path("target").c_str(), d.Path("big.001").c_str()); }},
      {"directory", [](const TempDir& d) { mkdir(d.Path("bIG.001").c_str(), 0755); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A folder of its own for each row, since a variant left by an earlier row would be enough to
    // refuse the name.
    TempDir d;
    c.make(d);
    const std::vector<std::string> before = ListDir(d.path());
    EXPECT_EQ(files_->Open(2, d.Dos("BIG.001"), Disposition::kNew, Access::kBytes), kAlreadyExists);
    // Equal listings show that nothing was made on the way to the refusal; a file created through
    // a dangling link would appear here as target.
    EXPECT_EQ(ListDir(d.path()), before);
    for (const std::string& name : before) {
      // Where ReadFile gives nothing, as for a link that leads nowhere, the listing above is the
      // whole check.
      if (const auto content = ReadFile(d.Path(name))) {
        EXPECT_EQ(*content, "keep");
      }
    }
    EXPECT_EQ(files_->CloseRemoving(2), kOk);  // it was never opened
  }
}

// The disposition decides how a missing folder is told: kNotFound when an existing file is wanted,
// kNoSuchDirectory when a new one is to be made. A drive prefix is treated like a missing folder
// in both cases.
TEST_F(FilesTest, OpenReportsTheHostsRefusals) {
  WriteFile(Path("file"), "x");
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so an Open that
  // waited would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  const Disposition kExisting = Disposition::kExisting;
  const Disposition kNew = Disposition::kNew;
  const struct {
    const char* label;
    std::string name;
    Disposition disposition;
    int32_t status;
  } cases[] = {
      {"missing", Dos("NOSUCH"), kExisting, kNotFound},
      {"directory", Dos("DIR"), kExisting, kNotFound},
      {"FIFO, without waiting for a writer", Dos("FIFO"), kExisting, kNotFound},
      {"in a missing directory", Dos("NODIR\\FILE"), kExisting, kNotFound},
      {"drive prefix, existing", "A:" + Dos("FILE"), kExisting, kNotFound},
      {"drive prefix, new", "A:" + Dos("NEW"), kNew, kNoSuchDirectory},
      {"new in a missing directory", Dos("NODIR\\NEW"), kNew, kNoSuchDirectory},
      {"new below a file", Dos("FILE\\NEW"), kNew, kNoSuchDirectory},
      {"new, no file name", Dos("DIR\\"), kNew, kCannotCreate},
      {"one beyond the longest name, existing", std::string(kMaxName + 1, 'N'), kExisting,
       kNameTooLong},
      {"one beyond the longest name, new", std::string(kMaxName + 1, 'N'), kNew, kNameTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(files_->Open(1, c.name, c.disposition, Access::kBytes), c.status);
    // Closing a channel whose Open was refused is kOk, and the next row can use the channel again.
    EXPECT_EQ(files_->Close(1), kOk);
  }
  // The refused kNew rows left nothing behind: these are the three entries made above.
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"dir", "fifo", "file"}));
}

// A read gives the full count or kEndOfData. Of the 14 bytes the first read takes 10; the second
// asks for 10 with 4 left and fails, and after that even a read of 1 byte fails, so the 4 are not
// to be had by asking for less.
TEST_F(FilesTest, AReadOnlyFileIsReadExactlyUntilTooFewBytesRemain) {
  WriteFile(Path("ro.bin"), "0123456789abcd");
  ASSERT_EQ(chmod(Path("ro.bin").c_str(), 0444), 0);
  ASSERT_EQ(files_->Open(1, Dos("RO.BIN"), Disposition::kExisting, Access::kBytes), kOk);
  char data[10];
  ASSERT_EQ(files_->ReadBytes(1, data, 10), kOk);
  EXPECT_EQ(std::string(data, 10), "0123456789");
  EXPECT_EQ(files_->ReadBytes(1, data, 10), kEndOfData);
  EXPECT_EQ(files_->ReadBytes(1, data, 1), kEndOfData);
  EXPECT_EQ(files_->Close(1), kOk);
  // A second close of the same channel is no error.
  EXPECT_EQ(files_->Close(1), kOk);
  EXPECT_EQ(ReadFile(Path("ro.bin")), "0123456789abcd");
}

TEST_F(FilesTest, ARemovingCloseTakesOnlyTheFileTheChannelHolds) {
  WriteFile(Path("a"), "held");
  ASSERT_EQ(files_->Open(2, Dos("A"), Disposition::kExisting, Access::kBytes), kOk);
  WriteFile(Path("other"), "other");
  // The rename puts another file under the name a, while the channel still holds the first one,
  // which now has no name. Deleting by name alone would take the wrong file, so CloseRemoving has
  // to refuse.
  ASSERT_EQ(rename(Path("other").c_str(), Path("a").c_str()), 0);
  EXPECT_EQ(files_->CloseRemoving(2), kCannotDelete);
  EXPECT_EQ(ReadFile(Path("a")), "other");

  // A link is removed as the name of the file it leads to; the file stays.
  WriteFile(Path("target"), "t");
  ASSERT_EQ(symlink("target", Path("link").c_str()), 0);
  ASSERT_EQ(files_->Open(2, Dos("LINK"), Disposition::kExisting, Access::kText), kOk);
  EXPECT_EQ(files_->CloseRemoving(2), kOk);
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"a", "target"}));
}

TEST_F(FilesTest, QueryAndIdentifyTellWhichFileANameLeadsTo) {
  WriteFile(Path("a"), "abc");
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  WriteFile(Path("sub/c"), "c");
  // A hard link is a second name of the same inode, so a and b must give equal ids, while sub/c, a
  // file of its own, must not.
  ASSERT_EQ(link(Path("a").c_str(), Path("b").c_str()), 0);
  const FileInfo a = QueryOk(Dos("A"));
  EXPECT_EQ(a.size, 3);
  struct stat st;
  ASSERT_EQ(stat(Path("a").c_str(), &st), 0);
  EXPECT_EQ(a.id, (FileId{st.st_dev, st.st_ino}));
  // Nanoseconds since the epoch in one integer: 2 s and 5 ns make 2000000005.
  EXPECT_EQ(a.modified, st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec);
  EXPECT_EQ(QueryOk(Dos("B")).id, a.id);
  EXPECT_NE(QueryOk(Dos("SUB\\C")).id, a.id);

  // The folder that holds an open file, whatever way the name went.
  ASSERT_EQ(stat(dir_.path().c_str(), &st), 0);
  const FileId top{st.st_dev, st.st_ino};
  const struct {
    std::string name;
    // SUB\..\A passes through sub but ends in the top folder, so it is the folder reached that
    // counts, not the folders named on the way.
    bool in_top;
  } folders[] = {{Dos("SUB\\..\\A"), true}, {Dos("SUB\\C"), false}};
  for (const auto& f : folders) {
    ASSERT_EQ(files_->Open(2, f.name, Disposition::kExisting, Access::kBytes), kOk) << f.name;
    FileInfo held;
    ASSERT_EQ(files_->Identify(2, &held), kOk);
    EXPECT_EQ(held.folder == top, f.in_top) << f.name;
    EXPECT_EQ(files_->Close(2), kOk);
  }

  ASSERT_EQ(files_->Open(2, Dos("A"), Disposition::kExisting, Access::kBytes), kOk);
  FileInfo held;
  ASSERT_EQ(files_->Identify(2, &held), kOk);
  EXPECT_EQ(held.id, a.id);
  EXPECT_EQ(held.folder, top);
  EXPECT_EQ(held.size, 3);
  EXPECT_EQ(held.modified, a.modified);
  // The file grows while channel 2 holds it. Identify must ask the host again, for a size
  // remembered from Open would still be 3.
  WriteFile(Path("a"), "abcd");
  ASSERT_EQ(files_->Identify(2, &held), kOk);
  EXPECT_EQ(held.size, 4);
  // Channel 3 was never opened in this test.
  EXPECT_EQ(files_->Identify(3, &held), kInvalidRequest);
}

TEST_F(FilesTest, AWriteBeyondTheFileSizeLimitFailsAndSaysSo) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_EQ(files_->Open(2, Dos("LIMITED"), Disposition::kNew, Access::kBytes), kOk);
  // A write beyond RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write fails with an error that can be told as a status.
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  // Only the soft limit is lowered; the hard one stays, so that a process without privileges can
  // raise it again afterwards.
  limit.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The limit leaves room for 10 of the 20 bytes, and a write cut short there must still be told
  // as a failure. The status is kept and checked later, because the limit holds for the whole
  // process, test output to a file included.
  const int32_t status = files_->WriteBytes(2, "0123456789abcdefghij", 20);
  // The limit goes back before the signal's handler, so no write can meet the low limit while the
  // signal is deadly again.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, handler);
  EXPECT_EQ(status, kFileTooLarge);
  EXPECT_EQ(files_->Close(2), kOk);
}

// The folder's file system (ext4, tmpfs) holds files beyond any piece; the
// process's limit is told.
TEST_F(FilesTest, TheLargestFileIsTheProcesssLimitWhereItIsSet) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  if (saved.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "the tests run with a file-size limit";
  // NEW.001 does not exist: the question is asked before a file is made, so the answer must not
  // depend on one.
  EXPECT_EQ(files_->LargestFile(Dos("NEW.001")), kNoSizeLimit);
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = 5000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int64_t largest = files_->LargestFile(Dos("NEW.001"));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, handler);
  EXPECT_EQ(largest, 5000);
  // The limit is lifted again by now, and a folder that does not exist gives no limit either.
  EXPECT_EQ(files_->LargestFile(Dos("NOSUCH\\NEW.001")), kNoSizeLimit);
}

// The program derives names in upper case, and the file made takes its letter case from the typed
// name: with big typed, BIG.A00 becomes big.a00, and with Big.Zip typed, BIG.000 becomes Big.000.
// A folder that exists is matched in any case and not renamed, and a trailing dot is dropped.
TEST_F(FilesTest, NewFilesAreSpelledAfterTheTypedName) {
  const struct {
    std::string typed;  // after the directory's own path
    std::string name;   // in the directory, as the program derives it
    std::string host;   // the file created
  } cases[] = {
      {"big.zip", "BIG.001", "big.001"},
      {"big", "BIG.A00", "big.a00"},
      {"Big.Zip", "BIG.000", "Big.000"},
      {"BIG.ZIP", "BIG.$$$", "BIG.$$$"},
      {"big.", "BIG.", "big"},
      {"data\\big.zip", "DATA\\BIG.$$$", "Data/big.$$$"},  // the directory keeps its name
      {"", "DATA\\BIG.001", "Data/BIG.001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir d;
    ASSERT_EQ(mkdir(d.Path("Data").c_str(), 0755), 0);
    std::unique_ptr<Files> files = NewHostFiles();
    // The call after this one must replace this spelling entirely. Were it still in force, the row
    // typed as BIG.ZIP would create big.$$$ and not BIG.$$$.
    files->SetSpelling("big.zip");
    files->SetSpelling(c.typed.empty() ? "" : d.path() + "/" + c.typed);
    ASSERT_EQ(files->Open(2, d.Dos(c.name), Disposition::kNew, Access::kBytes), kOk);
    EXPECT_EQ(files->Close(2), kOk);
    EXPECT_TRUE(Exists(d.Path(c.host)));
    // The folder Data counts for one and the new file for the other, in whichever of the two
    // folders it lies, so exactly one file was made.
    EXPECT_EQ(ListDir(d.path()).size() + ListDir(d.Path("Data")).size(), 2u);
    FileInfo info;
    EXPECT_EQ(files->Query(d.Dos(c.name), &info), kOk);
    EXPECT_TRUE(info.exists);
  }
}

// The three files differ in size (1, 2 and 3 bytes), so the size that Query tells shows which of
// them was chosen.
TEST_F(FilesTest, AmongSeveralCaseVariantsOnlyTheProgramsOwnSpellingIsChosen) {
  WriteFile(Path("ab"), "1");
  WriteFile(Path("AB"), "22");
  WriteFile(Path("Ab"), "333");
  // Without a typed spelling the name as given is the program's own.
  EXPECT_EQ(QueryOk(Path("ab")).size, 1);
  EXPECT_EQ(QueryOk(Path("Ab")).size, 3);

  // Spelled otherwise, the name is taken, but no file of it is picked.
  FileInfo info = QueryOk(Path("aB"));
  // exists stays true although no file is chosen: the name is taken, which is why kNew below is
  // refused with kAlreadyExists and not with kAmbiguous.
  EXPECT_TRUE(info.exists);
  EXPECT_TRUE(info.ambiguous);
  EXPECT_EQ(files_->Open(2, Path("aB"), Disposition::kExisting, Access::kBytes), kAmbiguous);
  EXPECT_EQ(files_->Open(2, Path("aB"), Disposition::kNew, Access::kBytes), kAlreadyExists);
  EXPECT_EQ(files_->Remove(Path("aB")), kAmbiguous);
  EXPECT_EQ(files_->Persist(Path("aB"), false), kAmbiguous);
  // The listing below tells what the renames did.
  (void)files_->Rename(Path("aB"), Path("c"));
  (void)files_->Rename(Path("ab"), Path("aB"));
  // Neither rename took place: the first had an ambiguous source, the second a target whose name
  // was taken.
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"AB", "Ab", "ab"}));

  // The typed spelling is the program's own.
  files_->SetSpelling(Path("AB"));
  EXPECT_EQ(QueryOk(Path("aB")).size, 2);
  // Takes AB alone. The typed spelling then matches no file, and ab and Ab are left to compete, so
  // the same name is ambiguous again.
  EXPECT_EQ(files_->Remove(Path("aB")), kOk);
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"Ab", "ab"}));
  EXPECT_TRUE(QueryOk(Path("aB")).ambiguous);

  // One file under two spellings is one file.
  ASSERT_EQ(unlink(Path("Ab").c_str()), 0);
  // Both names now lead to one inode. Ambiguity is a matter of different files, not of how many
  // spellings match.
  ASSERT_EQ(link(Path("ab").c_str(), Path("Ab").c_str()), 0);
  info = QueryOk(Path("aB"));
  EXPECT_FALSE(info.ambiguous);
  EXPECT_EQ(info.size, 1);
}

// The status of Rename is not looked at; names and contents on disk are the check. A refused
// rename must leave the source under its old name and the target with its old content.
TEST_F(FilesTest, RenameNeverReplacesAndSpellsTheNewName) {
  using Listing = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* label;
    std::string typed;  // after the directory's own path
    Listing before;
    std::string from;
    std::string to;
    Listing after;
  } cases[] = {
      {"free target", "", {{"BIG.$$$", "log"}}, "BIG.$$$", "BIG.000", {{"BIG.000", "log"}}},
      {"spelled after the typed name",
       "big.zip",
       {{"big.$$$", "log"}},
       "BIG.$$$",
       "BIG.000",
       {{"big.000", "log"}}},
      {"target exists",
       "",
       {{"BIG.$$$", "log"}, {"BIG.000", "old"}},
       "BIG.$$$",
       "BIG.000",
       {{"BIG.$$$", "log"}, {"BIG.000", "old"}}},
      {"target exists in other case",
       "",
       {{"BIG.$$$", "log"}, {"Big.000", "old"}},
       "BIG.$$$",
       "BIG.000",
       {{"BIG.$$$", "log"}, {"Big.000", "old"}}},
      {"source missing", "", {{"BIG.000", "old"}}, "BIG.$$$", "BIG.001", {{"BIG.000", "old"}}},
      {"target directory missing",
       "",
       {{"BIG.$$$", "log"}},
       "BIG.$$$",
       "NODIR\\BIG.000",
       {{"BIG.$$$", "log"}}},
      {"drive prefix", "", {{"BIG.$$$", "log"}}, "BIG.$$$", "A:BIG.000", {{"BIG.$$$", "log"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir d;
    for (const auto& [name, content] : c.before) WriteFile(d.Path(name), content);
    // A typed spelling stays with its Files object, so each row gets a new one.
    std::unique_ptr<Files> files = NewHostFiles();
    if (!c.typed.empty()) files->SetSpelling(d.path() + "/" + c.typed);
    // A drive prefix means something only at the start of a name, so such a name is passed as it
    // stands, without the folder's path before it.
    const std::string to = c.to.find(':') == std::string::npos ? d.Dos(c.to) : c.to;
    (void)files->Rename(d.Dos(c.from), to);  // the names after it tell
    std::vector<std::string> names;
    for (const auto& [name, content] : c.after) {
      names.push_back(name);
      EXPECT_EQ(ReadFile(d.Path(name)), content) << name;
    }
    // The vectors are compared in order, so the names in after must stand in the order ListDir
    // gives them: BIG.$$$ before BIG.000.
    EXPECT_EQ(ListDir(d.path()), names);
  }
}

}  // namespace
}  // namespace splix
