// The quick ways of the file services give what the plain ways give: bytes
// copied inside the host (CopyBytes), also through the fault-injecting
// wrapper and in a whole restore; room reserved ahead of the writes; a
// lookup reused from the Query before an Open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/check_value.h"
#include "files/files.h"
#include "names/named_files.h"
#include "testing/fault_files.h"
#include "testing/files_test_util.h"
#include "tests/pty_runner.h"

namespace splix {
namespace {

using files_test::ListDir;
using files_test::RandomBytes;
using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;

// Whether this host copies between two files of `dir` inside itself: by
// copy_file_range, or through the buffer alone where the build has none.
bool HostCopies(const TempDir& dir) {
#if defined(SPLIX_HAVE_COPY_FILE_RANGE)
  WriteFile(dir.Path("probe.in"), "probe");
  const int in = open(dir.Path("probe.in").c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(dir.Path("probe.out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const bool copies = in >= 0 && out >= 0 && copy_file_range(in, nullptr, out, nullptr, 5, 0) == 5;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  unlink(dir.Path("probe.in").c_str());
  unlink(dir.Path("probe.out").c_str());
  return copies;
#else
  (void)dir;
  return true;
#endif
}

class CopyBytesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  // Opens the piece `name` holding `content` on channel 3 and the new file
  // OUT on channel 1.
  void OpenBoth(const std::string& name, const std::string& content) {
    WriteFile(dir_.Path(name), content);
    ASSERT_EQ(files_->Open(3, dir_.Dos(name), Disposition::kExisting, Access::kBytes), kOk);
    ASSERT_EQ(files_->Open(1, dir_.Dos("OUT"), Disposition::kNew, Access::kBytes), kOk);
  }

  // Moves `n` bytes from channel 3 to channel 1 as the restore does: inside
  // the host, or else through a buffer. The status of the plain way, or kOk.
  int32_t Move(Files* files, int32_t n, bool* copied = nullptr) {
    if (files->CopyBytes(3, 1, n) == kOk) {
      if (copied != nullptr) *copied = true;
      return kOk;
    }
    if (copied != nullptr) *copied = false;
    std::string buffer(static_cast<size_t>(n), '\0');
    const int32_t status = files->ReadBytes(3, buffer.data(), n);
    if (status != kOk) return status;
    return files->WriteBytes(1, buffer.data(), n);
  }

  TempDir dir_;
  std::unique_ptr<Files> files_ = NewHostFiles();
};

TEST_F(CopyBytesTest, CopiesAndPlainTransfersContinueWhereTheOtherStopped) {
  const bool host_copies = HostCopies(dir_);
  const std::string content = RandomBytes(100000, 1);
  OpenBoth("piece", content);
  char head[1000];
  ASSERT_EQ(files_->ReadBytes(3, head, 1000), kOk);
  ASSERT_EQ(files_->WriteBytes(1, head, 1000), kOk);
  for (const int32_t n : {32768, 32768, 0, 1, 32768}) {
    SCOPED_TRACE(n);
    bool copied = false;
    EXPECT_EQ(Move(files_.get(), n, &copied), kOk);
    EXPECT_EQ(copied, host_copies);
  }
  char rest[695];
  ASSERT_EQ(files_->ReadBytes(3, rest, 695), kOk);
  ASSERT_EQ(files_->WriteBytes(1, rest, 695), kOk);
  EXPECT_EQ(files_->CopyBytes(3, 1, 1) == kOk, false);
  EXPECT_EQ(files_->ReadBytes(3, rest, 1), kEndOfData);
  EXPECT_EQ(files_->Close(3), kOk);
  EXPECT_EQ(files_->Close(1), kOk);
  EXPECT_EQ(ReadFile(dir_.Path("OUT")), content);
}

TEST_F(CopyBytesTest, ACopyThatComesUpShortMovesNothing) {
  const std::string content = RandomBytes(1000, 2);
  OpenBoth("short", content);
  EXPECT_EQ(files_->CopyBytes(3, 1, 2000), kEndOfData);
  // Both channels are where they were: the plain way starts at the start.
  std::string buffer(1000, '\0');
  ASSERT_EQ(files_->ReadBytes(3, buffer.data(), 1000), kOk);
  EXPECT_EQ(buffer, content);
  ASSERT_EQ(files_->WriteBytes(1, buffer.data(), 1000), kOk);
  EXPECT_EQ(files_->ReadBytes(3, buffer.data(), 1), kEndOfData);
  EXPECT_EQ(files_->Close(1), kOk);
  EXPECT_EQ(ReadFile(dir_.Path("OUT")), content);
}

TEST_F(CopyBytesTest, ACopyBeyondTheFileSizeLimitFailsAndThePlainWriteReportsIt) {
  OpenBoth("piece", RandomBytes(20000, 3));
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = 10000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int32_t copy = files_->CopyBytes(3, 1, 20000);
  std::string buffer(20000, '\0');
  const int32_t read = files_->ReadBytes(3, buffer.data(), 20000);
  const int32_t write = files_->WriteBytes(1, buffer.data(), 20000);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, handler);
  EXPECT_NE(copy, kOk);
  EXPECT_EQ(read, kOk);
  EXPECT_EQ(write, kFileTooLarge);
  EXPECT_EQ(files_->Close(1), kOk);
}

TEST_F(CopyBytesTest, OnlyOpenByteChannelsCopy) {
  OpenBoth("piece", "0123456789");
  WriteFile(dir_.Path("log"), "A.001\r\n");
  ASSERT_EQ(files_->Open(5, dir_.Dos("LOG"), Disposition::kExisting, Access::kText), kOk);
  EXPECT_EQ(files_->CopyBytes(3, 2, 4), kInvalidRequest);   // not open
  EXPECT_EQ(files_->CopyBytes(2, 1, 4), kInvalidRequest);   // not open
  EXPECT_EQ(files_->CopyBytes(5, 1, 4), kInvalidRequest);   // a text channel
  EXPECT_EQ(files_->CopyBytes(3, 5, 4), kInvalidRequest);   // a text channel
  EXPECT_EQ(files_->CopyBytes(3, 3, 4), kInvalidRequest);   // the same channel
  EXPECT_EQ(files_->CopyBytes(3, 1, -1), kInvalidRequest);  // a negative count
  EXPECT_EQ(files_->CopyBytes(-1, 1, 4), kInvalidRequest);
  EXPECT_EQ(files_->CopyBytes(3, 100, 4), kInvalidRequest);
  char data[10];
  EXPECT_EQ(files_->ReadBytes(3, data, 10), kOk);  // nothing moved
  EXPECT_EQ(std::string(data, 10), "0123456789");
}

// A copy moves the rest of its source ahead; what the caller does not go on
// to ask for is not left in the file it copies to.
TEST_F(CopyBytesTest, BytesCopiedAheadButNotAskedForAreTakenBack) {
  const std::string a = RandomBytes(50000, 20);
  const std::string b = RandomBytes(20000, 21);
  const std::string c = RandomBytes(30000, 22);
  WriteFile(dir_.Path("b"), b);
  WriteFile(dir_.Path("c"), c);
  OpenBoth("a", a);
  // Only 42768 bytes of A are asked for (it was that long when it was
  // queried), then B is opened on the same channel.
  ASSERT_EQ(Move(files_.get(), 32768), kOk);
  ASSERT_EQ(Move(files_.get(), 10000), kOk);
  ASSERT_EQ(files_->Close(3), kOk);
  ASSERT_EQ(files_->Open(3, dir_.Dos("B"), Disposition::kExisting, Access::kBytes), kOk);
  ASSERT_EQ(Move(files_.get(), 1000), kOk);
  // The caller goes the plain way in the middle of what was copied ahead.
  std::string block(5000, '\0');
  ASSERT_EQ(files_->ReadBytes(3, block.data(), 5000), kOk);
  ASSERT_EQ(files_->WriteBytes(1, block.data(), 5000), kOk);
  ASSERT_EQ(Move(files_.get(), 14000), kOk);
  ASSERT_EQ(files_->Close(3), kOk);
  // C is given up after its first block.
  ASSERT_EQ(files_->Open(3, dir_.Dos("C"), Disposition::kExisting, Access::kBytes), kOk);
  ASSERT_EQ(Move(files_.get(), 3000), kOk);
  ASSERT_EQ(files_->Close(1), kOk);
  EXPECT_EQ(ReadFile(dir_.Path("OUT")), a.substr(0, 42768) + b + c.substr(0, 3000));
}

// The same moves with a check value on the new file: it ends as the value of
// exactly the bytes the file keeps, however they got there and whatever was
// copied ahead and cut off again; given again after a reset, it holds the
// bytes from there on.
TEST_F(CopyBytesTest, ACheckValueHoldsTheBytesTheFileKeeps) {
  const std::string a = RandomBytes(600000, 20);
  const std::string b = RandomBytes(20000, 21);
  const std::string c = RandomBytes(300000, 22);
  const auto value_of = [](const std::string& bytes) {
    CheckValue value;
    value.Add(bytes.data(), bytes.size());
    return value.Hex();
  };
  WriteFile(dir_.Path("b"), b);
  WriteFile(dir_.Path("c"), c);
  OpenBoth("a", a);
  CheckValue value;
  ASSERT_EQ(files_->Check(1, &value), kOk);
  // Asked for block by block, with the rest moved ahead.
  int64_t left = 400000;
  files_->WillCopy(3, 1, left);
  while (left > 0) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, 32768));
    ASSERT_EQ(Move(files_.get(), n), kOk);
    left -= n;
  }
  EXPECT_EQ(value.Hex(), value_of(a.substr(0, 400000)));
  ASSERT_EQ(files_->Close(3), kOk);

  // From B the plain way comes in the middle of what was copied ahead.
  value.Reset();
  ASSERT_EQ(files_->Check(1, &value), kOk);
  ASSERT_EQ(files_->Open(3, dir_.Dos("B"), Disposition::kExisting, Access::kBytes), kOk);
  ASSERT_EQ(Move(files_.get(), 1000), kOk);
  std::string block(5000, '\0');
  ASSERT_EQ(files_->ReadBytes(3, block.data(), 5000), kOk);
  ASSERT_EQ(files_->WriteBytes(1, block.data(), 5000), kOk);
  ASSERT_EQ(Move(files_.get(), 14000), kOk);
  ASSERT_EQ(files_->Close(3), kOk);
  EXPECT_EQ(value.Hex(), value_of(b));

  // C is given up after its first block: the rest moved ahead is cut off
  // at the close.
  ASSERT_EQ(files_->Open(3, dir_.Dos("C"), Disposition::kExisting, Access::kBytes), kOk);
  ASSERT_EQ(Move(files_.get(), 3000), kOk);
  FileInfo last;
  ASSERT_EQ(files_->CloseKeeping(1, &last), kOk);
  EXPECT_EQ(value.Hex(), value_of(b + c.substr(0, 3000)));
  EXPECT_EQ(ReadFile(dir_.Path("OUT")), a.substr(0, 400000) + b + c.substr(0, 3000));
  EXPECT_EQ(last.size, 400000 + 20000 + 3000);
}

// The Query keeps the file it found open for the Open that follows it; any
// other call in between lets it go.
TEST_F(CopyBytesTest, AFileHeldFromTheQueryIsOpenedOnlyRightAfterIt) {
  const auto open_files = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  WriteFile(dir_.Path("piece"), "0123456789");
  WriteFile(dir_.Path("other"), "other");
  FileInfo info;
  // The folders on the way are held from their first use on.
  ASSERT_EQ(files_->Query(dir_.Dos("OTHER"), &info), kOk);
  ASSERT_EQ(files_->Open(3, dir_.Dos("OTHER"), Disposition::kExisting, Access::kText), kOk);
  ASSERT_EQ(files_->Close(3), kOk);
  const auto before = open_files();
  for (int i = 0; i < 50; ++i) ASSERT_EQ(files_->Query(dir_.Dos("PIECE"), &info), kOk);
  EXPECT_LE(open_files(), before + 1);

  // Right after the Query, the Open gets the file the Query measured, even
  // when the name went away in between.
  ASSERT_EQ(unlink(dir_.Path("piece").c_str()), 0);
  ASSERT_EQ(files_->Open(3, dir_.Dos("PIECE"), Disposition::kExisting, Access::kBytes), kOk);
  char data[10];
  EXPECT_EQ(files_->ReadBytes(3, data, 10), kOk);
  EXPECT_EQ(std::string(data, 10), "0123456789");
  EXPECT_EQ(files_->Close(3), kOk);

  // With another call in between, the name is looked up again.
  WriteFile(dir_.Path("piece"), "0123456789");
  ASSERT_EQ(files_->Query(dir_.Dos("PIECE"), &info), kOk);
  ASSERT_TRUE(info.exists);
  ASSERT_EQ(files_->Query(dir_.Dos("OTHER"), &info), kOk);
  ASSERT_EQ(unlink(dir_.Path("piece").c_str()), 0);
  EXPECT_EQ(files_->Open(3, dir_.Dos("PIECE"), Disposition::kExisting, Access::kBytes), kNotFound);
  ASSERT_EQ(files_->Open(3, dir_.Dos("OTHER"), Disposition::kExisting, Access::kText), kOk);
  std::string line;
  EXPECT_EQ(files_->ReadLine(3, 5, &line), kEndOfData);
  EXPECT_EQ(line, "other");
  EXPECT_EQ(files_->Close(3), kOk);
  EXPECT_EQ(open_files(), before);
}

// Spelled with the full names of `dir`: PIECE and OUT.
std::string InDir(const TempDir& dir, std::string rules) {
  for (const char* name : {"PIECE", "OUT"}) {
    for (size_t at = rules.find(name); at != std::string::npos;
         at = rules.find(name, at + dir.Dos(name).size())) {
      rules.replace(at, std::string_view(name).size(), dir.Dos(name));
    }
  }
  return rules;
}

// Read and write rules see a copy as the read and the write it stands for.
TEST_F(CopyBytesTest, FaultRulesOnReadOrWriteMakeTheCopyGoThePlainWay) {
  if (!HostCopies(dir_)) GTEST_SKIP() << "this host does not copy inside itself";
  const struct {
    const char* rules;
    std::vector<int32_t> statuses;  // of Move, block by block
    std::vector<bool> copied;
  } cases[] = {
      {"", {kOk, kOk, kOk}, {true, true, true}},
      {"read:PIECE#2=18476", {kOk, kReadFailed, kOk}, {true, false, true}},
      {"read:OTHER=18476", {kOk, kOk, kOk}, {true, true, true}},
      {"write#1=18477", {kWriteFailed, kOk, kOk}, {false, true, true}},
      {"write:OUT#3=18477", {kOk, kOk, kWriteFailed}, {true, true, false}},
      {"read:PIECE=-1", {kEndOfData, kEndOfData, kEndOfData}, {false, false, false}},
      {"copy=0", {kOk, kOk, kOk}, {false, false, false}},
      {"copy:OUT#2=18477", {kOk, kOk, kOk}, {true, false, true}},
      {"copy:PIECE#1=0;read#2=18476", {kOk, kReadFailed, kOk}, {false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    TempDir dir;
    const std::string content = RandomBytes(3 * 1000, 4);
    WriteFile(dir.Path("piece"), content);
    std::unique_ptr<Files> host = NewHostFiles();
    FaultFiles faulty(host.get());
    ASSERT_TRUE(faulty.Parse(InDir(dir, c.rules)));
    ASSERT_EQ(faulty.Open(3, dir.Dos("PIECE"), Disposition::kExisting, Access::kBytes), kOk);
    ASSERT_EQ(faulty.Open(1, dir.Dos("OUT"), Disposition::kNew, Access::kBytes), kOk);
    for (size_t block = 0; block < 3; ++block) {
      SCOPED_TRACE(block);
      bool copied = false;
      const int32_t status = Move(&faulty, 1000, &copied);
      EXPECT_EQ(status, c.statuses[block]);
      EXPECT_EQ(copied, c.copied[block]);
    }
    EXPECT_EQ(faulty.Close(1), kOk);
    if (c.statuses == std::vector<int32_t>{kOk, kOk, kOk}) {
      EXPECT_EQ(ReadFile(dir.Path("OUT")), content);
    }
  }
}

TEST_F(CopyBytesTest, RoomReservedAheadIsGivenBackAtClose) {
  // Files like the pieces of a cut, then shorter and longer ones, and one
  // large enough to reserve room in steps, where the file system gains by it.
  const size_t sizes[] = {
      1024000, 1024000, 1024000, 300000, 2000000, 1500000, 9 * 1024 * 1024 + 123};
  unsigned seed = 10;
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string name = "F" + std::to_string(seed);
    const std::string content = RandomBytes(size, seed++);
    ASSERT_EQ(files_->Open(1, dir_.Dos(name), Disposition::kNew, Access::kBytes), kOk);
    for (size_t at = 0; at < content.size(); at += 32000) {
      const size_t n = std::min<size_t>(32000, content.size() - at);
      ASSERT_EQ(files_->WriteBytes(1, content.data() + at, static_cast<int32_t>(n)), kOk) << at;
      struct stat st;
      ASSERT_EQ(stat(dir_.Path(name).c_str(), &st), 0);
      ASSERT_EQ(st.st_size, static_cast<off_t>(at + n));  // the size never runs ahead
    }
    EXPECT_EQ(files_->Close(1), kOk);
    EXPECT_EQ(ReadFile(dir_.Path(name)), content);
    struct stat st;
    ASSERT_EQ(stat(dir_.Path(name).c_str(), &st), 0);
    // No more than the file's own blocks, and a few for the file system's records.
    EXPECT_LE(int64_t{st.st_blocks} * 512, static_cast<int64_t>(size) + 64 * 1024);
  }
}

TEST_F(CopyBytesTest, AWriteThatReachesTheFileSizeLimitFailsAlsoWhereRoomIsReserved) {
  ASSERT_EQ(files_->Open(1, dir_.Dos("LIMITED"), Disposition::kNew, Access::kBytes), kOk);
  const std::string block(32768, 'x');
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = 6 * 1024 * 1024 + 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  int failed_at = -1;
  for (int i = 0; i < 256 && failed_at < 0; ++i) {
    if (files_->WriteBytes(1, block.data(), 32768) != kOk) failed_at = i;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, handler);
  EXPECT_EQ(failed_at, 192);  // the block that crosses the limit
  EXPECT_EQ(files_->Close(1), kOk);
}

TEST_F(CopyBytesTest, ANameTakenInAnotherSpellingAfterTheQueryIsStillRefused) {
  ASSERT_EQ(files_->Open(1, dir_.Dos("FIRST.001"), Disposition::kNew, Access::kBytes), kOk);
  ASSERT_EQ(files_->Close(1), kOk);
  FileInfo info;
  ASSERT_EQ(files_->Query(dir_.Dos("NEXT.002"), &info), kOk);
  ASSERT_FALSE(info.exists);
  // Someone else takes the name in between, on a later tick of the clock the
  // directory's times come from.
  usleep(20000);
  WriteFile(dir_.Path("next.002"), "keep");
  EXPECT_EQ(files_->Open(1, dir_.Dos("NEXT.002"), Disposition::kNew, Access::kBytes),
            kAlreadyExists);
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"FIRST.001", "next.002"}));

  // The usual sequence: each name queried, then created.
  for (const char* name : {"NEXT.003", "NEXT.004", "NEXT.005"}) {
    ASSERT_EQ(files_->Query(dir_.Dos(name), &info), kOk);
    EXPECT_FALSE(info.exists);
    EXPECT_EQ(files_->Open(1, dir_.Dos(name), Disposition::kNew, Access::kBytes), kOk) << name;
    EXPECT_EQ(files_->Close(1), kOk);
    ASSERT_EQ(files_->Query(dir_.Dos(name), &info), kOk);
    EXPECT_TRUE(info.exists) << name;
  }
}

// A whole restore through the fault-injecting build: with every copy made to
// go the plain way, the console, the exit code and the files are the same as
// with copies, whatever else fails.
class CopyBytesEndToEndTest : public ::testing::Test {
 protected:
  struct Outcome {
    std::string console;
    int exit_code = -1;
    std::vector<std::string> files;
    std::string restored;
  };

  Outcome Restore(const std::string& faults, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& pieces) {
    const std::string dir = test::MakeTempDir();
    for (const auto& [name, content] : pieces) test::WriteFile(dir + "/" + name, content);
    test::RunOptions options;
    options.args = args;
    options.cwd = dir;
    options.steps = {{"? [Y/N] ", "N"}};
    options.program = SPLIX_FAULTY_BINARY;
    options.env.push_back("SPLIX_FAULTS=" + faults);
    const test::RunResult r = test::RunSplix(options);
    EXPECT_FALSE(r.timed_out);
    Outcome outcome;
    outcome.console = r.console;
    outcome.exit_code = r.exit_code;
    outcome.files = test::ListDir(dir);
    if (test::Exists(dir + "/A.BIN")) outcome.restored = test::Contents(dir + "/A.BIN");
    return outcome;
  }
};

TEST_F(CopyBytesEndToEndTest, TheCopyAndThePlainWayGiveTheSameRun) {
  const std::vector<std::pair<std::string, std::string>> pieces = {
      {"A.000", "A.001\r\nA.002\r\nA.003\r\n"},
      {"A.001", RandomBytes(100000, 6)},
      {"A.002", ""},
      {"A.003", RandomBytes(40000, 7)},
  };
  const char* const cases[] = {
      "",
      "read:A.001#2=18476",
      "read:A.001#4=18476",
      "read:A.003#1=18476",
      "write#2=18477",
      "write:A.BIN#5=18477",
      "read:A.003=-1",
      "close:A.001=16427",
  };
  for (const char* rules : cases) {
    SCOPED_TRACE(rules);
    const Outcome copied = Restore(rules, {"/R", "A.BIN"}, pieces);
    const Outcome plain = Restore(std::string("copy=0;") + rules, {"/R", "A.BIN"}, pieces);
    EXPECT_EQ(copied.console, plain.console) << test::Visible(copied.console) << "\n"
                                             << test::Visible(plain.console);
    EXPECT_EQ(copied.exit_code, plain.exit_code);
    EXPECT_EQ(copied.files, plain.files);
    EXPECT_EQ(copied.restored, plain.restored);
  }
  // Without faults the restored file is the original.
  const Outcome whole = Restore("", {"/R", "A.BIN"}, pieces);
  EXPECT_EQ(whole.exit_code, 0);
  EXPECT_EQ(whole.restored, pieces[1].second + pieces[3].second);
  // A read failure is told from a write failure.
  EXPECT_NE(Restore("read:A.001#2=18476", {"/R", "A.BIN"}, pieces)
                .console.find("Unable to read the file fragment:"),
            std::string::npos);
  EXPECT_NE(Restore("write#2=18477", {"/R", "A.BIN"}, pieces)
                .console.find("Error while adding to the file to restore:"),
            std::string::npos);
}

// A whole cut through the fault-injecting build: the middle blocks of each
// piece move inside the host; with every copy made to go the plain way, the
// console, the exit code and the files are the same, whatever else fails.
TEST_F(CopyBytesEndToEndTest, TheCutsCopyAndThePlainWayGiveTheSameRun) {
  std::string original = RandomBytes(350000, 8);
  for (char& c : original) {
    if (c == '\r') c = 'r';
  }
  const auto cut = [&](const std::string& faults) {
    const std::string dir = test::MakeTempDir();
    test::WriteFile(dir + "/BIG.ZIP", original);
    test::RunOptions options;
    options.args = {"/C", "BIG.ZIP", "100"};
    options.cwd = dir;
    options.steps = {{"? [Y/N] ", "N"}};
    options.program = SPLIX_FAULTY_BINARY;
    options.env.push_back("SPLIX_FAULTS=" + faults);
    const test::RunResult r = test::RunSplix(options);
    EXPECT_FALSE(r.timed_out);
    Outcome outcome;
    outcome.console = r.console;
    outcome.exit_code = r.exit_code;
    outcome.files = test::ListDir(dir);
    for (const std::string& name : outcome.files) {
      if (name != "BIG.ZIP") outcome.restored += name + ":" + test::Contents(dir + "/" + name);
    }
    return outcome;
  };
  const char* const cases[] = {
      "",
      "read:BIG.ZIP#2=18476",  // the second block of the first piece
      "read:BIG.ZIP#3=18476",
      "read:BIG.ZIP#6=18476",  // a middle block of the second piece
      "read:BIG.ZIP#6=-1",
      "write:BIG.001#2=18477",
      "write:BIG.002#3=18477",
      "write:BIG.004#2=18477",  // the last piece, shorter
      "copy#2=0",               // a block in the middle of those moved ahead goes the plain way
      "copy:BIG.002=0",
      "close:BIG.002=16427",
  };
  for (const char* rules : cases) {
    SCOPED_TRACE(rules);
    const Outcome copied = cut(rules);
    const Outcome plain = cut(std::string("copy=0;") + rules);
    EXPECT_EQ(copied.console, plain.console) << test::Visible(copied.console) << "\n"
                                             << test::Visible(plain.console);
    EXPECT_EQ(copied.exit_code, plain.exit_code);
    EXPECT_EQ(copied.files, plain.files);
    EXPECT_TRUE(copied.restored == plain.restored);
  }
  const Outcome whole = cut("");
  EXPECT_EQ(whole.exit_code, 0);
  EXPECT_EQ(whole.files, (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.002", "BIG.003",
                                                   "BIG.004", "BIG.SUM", "BIG.ZIP"}));
  EXPECT_NE(cut("read:BIG.ZIP#3=18476").console.find("Error while reading the file to cut:"),
            std::string::npos);
  EXPECT_NE(cut("write:BIG.001#3=18477").console.find("Unable to add to the file fragment:"),
            std::string::npos);
}

}  // namespace
}  // namespace splix
