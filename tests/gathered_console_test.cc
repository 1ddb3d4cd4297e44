// Console records gathered as on a terminal: the same bytes, in the same
// order on the standard output and the screen, as records written one by
// one, in fewer writes; a console write that fails while records are kept
// back ends as the fatal stop does, with the same files left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/files_test_util.h"
#include "testing/operation_test_util.h"

namespace splix {
namespace {

using files_test::NoCr;
using op_test::Cut;
using op_test::LogOf;
using op_test::Neutral;
using op_test::Options;
using op_test::Ran;
using op_test::Restore;
using op_test::TestDisk;

// CR LF lines of 10 to 40 characters, `size` bytes in all.
std::string CrLfText(size_t size) {
  std::string text;
  for (size_t line = 0; text.size() < size; ++line) {
    text.append(10 + line * 7 % 31, static_cast<char>('a' + line % 26));
    text += "\r\n";
  }
  text.resize(size);
  return text;
}

struct Case {
  const char* name;
  bool cut;
  std::string original;  // the file to cut, or the restored file the pieces hold
  int32_t max_size;      // the cut's size, or the pieces' size for a restore
  const char* faults;
  const char* keys;
  std::vector<std::string> taken;  // names in the way of the cut
  bool missing_piece = false;      // the restore's second piece is not there
};

// Puts the case's files on `disk`.
void Prepare(TestDisk& disk, const Case& c) {
  for (const std::string& name : c.taken) disk.Put(name, "x");
  if (c.cut) {
    disk.Put("BIG.ZIP", c.original);
    return;
  }
  std::vector<std::string> pieces;
  const size_t size = static_cast<size_t>(c.max_size);
  for (size_t at = 0, n = 1; at < c.original.size(); at += size, ++n) {
    const std::string name = "A.00" + std::to_string(n);
    pieces.push_back(name);
    if (!(c.missing_piece && n == 2)) disk.Put(name, c.original.substr(at, size));
  }
  disk.Put("A.000", LogOf(disk, pieces));
}

// Takes note, at every call, of how much the console has shown.
class Shown : public FilesWrapper {
 public:
  Shown(Files* target, const std::string* both) : FilesWrapper(target), both_(both) {}
  int32_t Query(std::string_view name, FileInfo* info) override {
    Note();
    return FilesWrapper::Query(name, info);
  }
  int32_t Open(int channel, std::string_view name, Disposition d, Access a) override {
    Note();
    return FilesWrapper::Open(channel, name, d, a);
  }
  int32_t ReadBytes(int channel, char* dst, int32_t n) override {
    Note();
    return FilesWrapper::ReadBytes(channel, dst, n);
  }
  int32_t WriteBytes(int channel, const char* src, int32_t n) override {
    Note();
    return FilesWrapper::WriteBytes(channel, src, n);
  }
  int32_t CopyBytes(int from, int to, int32_t n) override {
    Note();
    return FilesWrapper::CopyBytes(from, to, n);
  }
  int32_t ReadLine(int channel, int32_t width, std::string* field) override {
    Note();
    return FilesWrapper::ReadLine(channel, width, field);
  }
  int32_t WriteLine(int channel, std::string_view text) override {
    Note();
    return FilesWrapper::WriteLine(channel, text);
  }
  int32_t Close(int channel) override {
    Note();
    return FilesWrapper::Close(channel);
  }
  int32_t CloseRemoving(int channel) override {
    Note();
    return FilesWrapper::CloseRemoving(channel);
  }
  int32_t Rename(std::string_view from, std::string_view to) override {
    Note();
    return FilesWrapper::Rename(from, to);
  }
  int32_t Remove(std::string_view name) override {
    Note();
    return FilesWrapper::Remove(name);
  }
  int32_t Persist(std::string_view name, bool whole) override {
    Note();
    return FilesWrapper::Persist(name, whole);
  }

  std::vector<size_t> shown;  // bytes on the console at each call

 private:
  void Note() { shown.push_back(both_->size()); }
  const std::string* both_;
};

Ran RunCase(const Case& c, bool gather, std::vector<size_t>* shown = nullptr) {
  TestDisk disk;
  Prepare(disk, c);
  EXPECT_TRUE(disk.Fail(c.faults));
  std::string both;
  Shown files(disk.files(), &both);
  Options options{c.keys, &files, {}, gather, &both};
  Ran r = c.cut ? Cut(disk, "BIG.ZIP", c.max_size, options) : Restore(disk, "A.BIN", options);
  if (shown != nullptr) *shown = files.shown;
  r.out = Neutral(disk, r.out);
  r.screen = Neutral(disk, r.screen);
  r.both = Neutral(disk, r.both);
  return r;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"cut of bytes", true, NoCr(300000, 3), 20000, "", "n", {}},
      {"cut of lines", true, CrLfText(200000), 30000, "", "n", {}},
      {"cut, deleting the original", true, NoCr(100000, 4), 30000, "", "y", {}},
      {"cut past taken names", true, NoCr(50000, 5), 20000, "", "n", {"BIG.002", "big.003"}},
      {"cut, a piece that cannot be written",
       true,
       NoCr(100000, 6),
       20000,
       "write:BIG.003#2=18477",
       "n",
       {}},
      {"cut, the file that cannot be read", true, NoCr(100000, 7), 20000, "read#5=18460", "n", {}},
      {"restore", false, NoCr(200000, 8), 70000, "", "n", {}},
      {"restore, deleting the pieces", false, NoCr(100000, 9), 40000, "", "y", {}},
      {"restore, a missing piece left away", false, NoCr(100000, 10), 40000, "", "yn", {}, true},
      {"restore, a missing piece ends it", false, NoCr(100000, 11), 40000, "", "n", {}, true},
      {"restore, a piece that cannot be read",
       false,
       NoCr(200000, 12),
       70000,
       "read:A.002#1=18460",
       "n",
       {}},
      {"restore, the file that cannot be written",
       false,
       NoCr(200000, 13),
       70000,
       "copy=1;write:A.BIN#4=18477",
       "n",
       {}},
  };
  return cases;
}

TEST(GatheredConsole, TheSameBytesInTheSameOrderInFewerWrites) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<size_t> plain_shown, gathered_shown;
    const Ran plain = RunCase(c, false, &plain_shown);
    const Ran gathered = RunCase(c, true, &gathered_shown);
    // Every record is on the console before the call that follows it.
    EXPECT_EQ(gathered_shown, plain_shown);
    EXPECT_EQ(gathered.code, plain.code);
    EXPECT_EQ(gathered.out, plain.out);
    EXPECT_EQ(gathered.screen, plain.screen);
    EXPECT_EQ(gathered.both, plain.both);
    EXPECT_EQ(gathered.left, plain.left);
    EXPECT_EQ(gathered.keys_read, plain.keys_read);
    EXPECT_LT(gathered.writes, plain.writes);
  }
}

// A restore writes a record for every block and a cut one for every piece:
// gathered, what follows one another goes out in one write.
TEST(GatheredConsole, RecordsWithNoCallBetweenThemGoOutTogether) {
  const Case restore = {"restore", false, NoCr(40 * 32768, 14), 20 * 32768, "", "n", {}};
  const Ran plain = RunCase(restore, false);
  const Ran gathered = RunCase(restore, true);
  EXPECT_EQ(gathered.out, plain.out);
  // The host in memory moves nothing ahead, so every block is a call: the
  // saving here is in the records that precede the calls in pairs.
  EXPECT_LT(gathered.writes, plain.writes);
}

// The fatal stop as Main's does it to the files, for a run in a child
// process: says which files are left and ends with exit code 4.
TestDisk* g_disk = nullptr;
Files* g_files = nullptr;

[[noreturn]] void StopLikeTheFatalStop(int32_t, const char*) {
  g_files->RemovePartialFromSignal();
  (void)g_files->CloseAll();  // as the fatal stop: nowhere to report to
  std::string left = "left:";
  for (const std::string& name : g_disk->List()) left += " " + name;
  left += ".\n";
  std::fputs(left.c_str(), stderr);
  _exit(4);
}

// The standard output takes `limit` bytes, then fails (as a file at its size
// limit does).
class LimitedDevice : public Device {
 public:
  LimitedDevice(size_t limit, bool gathers) : limit_(limit), gathers_(gathers) {}
  int32_t Write(const char*, size_t size) override {
    if (taken_ + size > limit_) {
      taken_ = limit_;
      return kWriteFailed;
    }
    taken_ += size;
    return kOk;
  }
  bool Gathers() const override { return gathers_; }

 private:
  size_t taken_ = 0;
  size_t limit_;
  bool gathers_;
};

// Runs `c` with the standard output failing past `limit` bytes; does not
// return.
[[noreturn]] void RunToTheFatalStop(const Case& c, size_t limit, bool gather) {
  TestDisk disk;
  Prepare(disk, c);
  g_disk = &disk;
  g_files = disk.files();
  run_test::ScriptedTerminal terminal(c.keys);
  LimitedDevice out(limit, gather);
  Run run(disk.files(), &terminal, StopLikeTheFatalStop);
  run.out = TextChannel(&out, "the standard output", StopLikeTheFatalStop);
  run.console.keyboard_open = run.console.screen_open = true;
  terminal.screen_device.gathers = gather;
  if (gather) run.console.Gather();
  run.FNAME = disk.Dos(c.cut ? "BIG.ZIP" : "A.BIN");
  run.NAMELEN = static_cast<int32_t>(run.FNAME.size());
  run.CUTMODE = c.cut;
  if (!ApplyNameRules(run)) {
    if (c.cut) {
      run.MAXSIZE = c.max_size;
      Blocking(c.max_size, &run.NBLK, &run.BLKSIZE);
      CutFile(run);
    } else {
      RestoreFile(run);
    }
  }
  run.console.WritePending();
  std::fputs("no failure\n", stderr);
  _exit(0);
}

// What a run of RunToTheFatalStop in a child process says, and its exit
// code.
struct Ended {
  std::string said;
  int code = -1;
};

Ended InAChild(const Case& c, size_t limit, bool gather) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], STDERR_FILENO);
    RunToTheFatalStop(c, limit, gather);
  }
  close(pipe_fds[1]);
  Ended ended;
  char buffer[256];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    ended.said.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    ended.code = WEXITSTATUS(status);
  }
  return ended;
}

TEST(GatheredConsole, AFailingWriteOfRecordsKeptBackIsTheFatalStop) {
  const Case restore = {"restore", false, NoCr(200000, 15), 70000, "", "n", {}};
  const Case cut = {"cut", true, NoCr(100000, 16), 20000, "", "n", {}};
  struct Stop {
    const Case& c;
    size_t limit;  // bytes of the standard output that get there
  };
  // In the records of each block of a piece of the restore, and in the
  // records between two pieces of a cut.
  const std::vector<Stop> stops = {{restore, 150}, {restore, 250}, {restore, 320},
                                   {cut, 200},     {cut, 300},     {cut, 420}};
  for (const Stop& s : stops) {
    SCOPED_TRACE(std::string(s.c.name) + " at " + std::to_string(s.limit));
    const Ended plain = InAChild(s.c, s.limit, false);
    const Ended gathered = InAChild(s.c, s.limit, true);
    EXPECT_EQ(plain.code, 4) << plain.said;
    EXPECT_EQ(gathered.code, 4) << gathered.said;
    EXPECT_EQ(gathered.said, plain.said);
    EXPECT_EQ(plain.said.rfind("left:", 0), 0u) << plain.said;
  }
}

}  // namespace
}  // namespace splix
