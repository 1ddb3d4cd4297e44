// Nothing lost, whatever the files are like: a full file system, the file-size
// limit, deletions that are refused, names from a log file that hold control
// characters, things that are not regular files, two runs at once, and the
// syncs that come before a deletion.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

// A tmpfs of the given size ("size=1m"): mounted here when this process may
// mount, otherwise inside a user and mount namespace of a helper process and
// reached through /proc/PID/root. It goes away with this object.
class TinyFileSystem {
 public:
  explicit TinyFileSystem(const std::string& options) {
    mount_point_ = MakeTempDir() + "/fs";
    if (mkdir(mount_point_.c_str(), 0755) != 0) {
      why_not_ = std::string("mkdir: ") + strerror(errno);
      return;
    }
    if (mount("tmpfs", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
      path_ = mount_point_;
      return;
    }
    why_not_ = std::string("mount: ") + strerror(errno);
    MountInNamespace(options);
  }
  TinyFileSystem(const TinyFileSystem&) = delete;
  TinyFileSystem& operator=(const TinyFileSystem&) = delete;
  ~TinyFileSystem() {
    if (mounted_ && umount2(mount_point_.c_str(), MNT_DETACH) != 0) {
      ADD_FAILURE() << "umount " << mount_point_ << ": " << strerror(errno);
    }
    if (helper_ > 0) {
      close(hold_);
      while (waitpid(helper_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  const std::string& why_not() const { return why_not_; }

 private:
  void MountInNamespace(const std::string& options) {
    const std::string uid_map = "0 " + std::to_string(getuid()) + " 1\n";
    const std::string gid_map = "0 " + std::to_string(getgid()) + " 1\n";
    int ready[2], hold[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0) return;
    const pid_t pid = fork();
    if (pid < 0) return;
    if (pid == 0) {
      close(ready[0]);
      close(hold[1]);
      const auto put = [](const char* file, const std::string& text) {
        int fd = open(file, O_WRONLY);
        bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
        if (fd >= 0) close(fd);
        return ok;
      };
      char result = 'k';
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        result = 'u';
      } else if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", uid_map) ||
                 !put("/proc/self/gid_map", gid_map)) {
        result = 'i';
      } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount("tmpfs", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.c_str()) != 0) {
        result = 'm';
      }
      (void)!write(ready[1], &result, 1);
      char ignored;
      while (read(hold[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    helper_ = pid;
    hold_ = hold[1];
    char result = 0;
    (void)!read(ready[0], &result, 1);
    close(ready[0]);
    if (result == 'k') {
      path_ = "/proc/" + std::to_string(pid) + "/root" + mount_point_;
    } else {
      why_not_ += result == 'u'   ? "; no user and mount namespace"
                  : result == 'i' ? "; cannot map the user in a namespace"
                                  : "; cannot mount tmpfs in a namespace";
    }
  }

  std::string mount_point_;
  std::string path_;
  std::string why_not_;
  bool mounted_ = false;
  pid_t helper_ = -1;
  int hold_ = -1;
};

// Sets or clears the immutable attribute; false where that cannot be done.
bool SetImmutable(const std::string& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

// Binds a socket at `path`; false when that is not possible.
bool MakeSocket(const std::string& path) {
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  bool ok = bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

const char* kTooLarge = "Unable to write to the above file. It has reached the";
const char* kTooLarge2 = "largest size that the file system or the process allows.";

class ReliabilityFilesTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // Loop-mounted file systems, `ulimit -f`, immutable files, FIFOs and the
    // fault build are POSIX's.
    if (RunsTheWindowsBuild()) GTEST_SKIP() << "POSIX file systems, limits and file types";
  }

  RunResult Splix(std::vector<std::string> args, std::vector<Step> steps, std::string program = "",
                  std::string stdout_path = "") {
    RunOptions options = Here(std::move(args), std::move(steps));
    options.program = std::move(program);
    options.stdout_path = std::move(stdout_path);
    options.timeout_ms = 10000;
    return Checked(options);
  }

  // The program run with the file-size limit set to `blocks` blocks of the
  // shell's `ulimit -f` (512 bytes in a POSIX shell, 1024 in bash).
  // With `faults`, the fault-injecting build runs, with those rules.
  RunResult Limited(int blocks, std::vector<std::string> args, std::vector<Step> steps,
                    std::string stdout_path = "", std::string faults = "") {
    std::vector<std::string> shell = {
        "-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\"",
        faults.empty() ? SPLIX_BINARY : SPLIX_FAULTY_BINARY};
    shell.insert(shell.end(), args.begin(), args.end());
    RunOptions options = Here(std::move(shell), std::move(steps));
    options.program = "/bin/sh";
    options.stdout_path = std::move(stdout_path);
    options.timeout_ms = 10000;
    if (!faults.empty()) options.env.push_back("SPLIX_FAULTS=" + faults);
    return Checked(options);
  }

  // Pieces of `piece` bytes named A.001, A.002, ... and their log file A.000.
  void MakePieces(const std::string& original, size_t piece, const std::string& prefix = "") {
    std::string log;
    for (size_t at = 0, n = 1; at < original.size(); at += piece, ++n) {
      std::string number = std::to_string(n);
      std::string name = "A." + std::string(3 - number.size(), '0') + number;
      WriteFile(Path(name), original.substr(at, piece));
      log += prefix + name + "\r\n";
    }
    WriteFile(Path("A.000"), log);
  }

  std::vector<RunResult> TheRefusedOfTwoAtOnce(std::vector<std::string> args);
};

// ---------------------------------------------------------------------------
// A full file system.

TEST_F(ReliabilityFilesTest, AFullFileSystemStopsTheCut) {
  TinyFileSystem fs("size=1m");
  if (!fs.ok()) GTEST_SKIP() << "no tiny file system: " << fs.why_not();
  dir_ = fs.path();
  const std::string original = Put("BIG.ZIP", NoCr(600000));
  RunResult r = Splix({"/C", "BIG.ZIP", "100"}, {});
  EXPECT_EQ(r.exit_code, 4);
  // The room is known before the first byte: refused at the start.
  const std::string refused =
      Line("*** SPLIX: There is not enough room on the disk for the pieces:") +
      Line(kIndent + "BIG.001") + Line(kIndent + "Needed: 600000 bytes; ");
  EXPECT_NE(r.console.find(refused), std::string::npos) << Visible(r.console);
  EXPECT_EQ(r.console.find("Created the log file"), std::string::npos) << Visible(r.console);
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"BIG.ZIP"});
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
}

// The file system fills in a middle block of a piece, which moves inside
// the host, or in another: the same report, files and status as the plain
// way (the fault-injecting build with every copy refused).
TEST_F(ReliabilityFilesTest, AFullFileSystemStopsTheCutAsThePlainWayDoes) {
  const std::string original = NoCr(300000, 3);
  for (const char* size : {"size=330k", "size=380k", "size=420k", "size=470k"}) {
    SCOPED_TRACE(size);
    struct Seen {
      std::string console;
      int exit_code = -1;
      std::vector<std::string> files;
      std::string pieces;
    };
    const auto run = [&](bool plain) {
      TinyFileSystem fs(size);
      Seen seen;
      if (!fs.ok()) return seen;
      dir_ = fs.path();
      Put("BIG.ZIP", original);
      RunOptions options = Here({"/C", "BIG.ZIP", "100"}, {});
      options.program = SPLIX_FAULTY_BINARY;
      // The room not told beforehand: the write that fills the disk fails.
      options.env.push_back(std::string("SPLIX_FAULTS=room=-1") + (plain ? ";copy=0" : ""));
      options.timeout_ms = 10000;
      const RunResult r = Checked(options);
      seen.console = r.console;
      seen.exit_code = r.exit_code;
      seen.files = ListDir(dir_);
      for (const std::string& name : seen.files) {
        if (name != "BIG.ZIP") seen.pieces += name + ":" + Contents(Path(name));
      }
      EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
      return seen;
    };
    const Seen copied = run(false);
    if (copied.exit_code < 0) GTEST_SKIP() << "no tiny file system";
    const Seen plain = run(true);
    EXPECT_EQ(copied.exit_code, 4);
    EXPECT_NE(copied.console.find("Unable to add to the file fragment:"), std::string::npos)
        << Visible(copied.console);
    EXPECT_EQ(copied.console, plain.console) << Visible(copied.console) << "\n"
                                             << Visible(plain.console);
    EXPECT_EQ(copied.exit_code, plain.exit_code);
    EXPECT_EQ(copied.files, plain.files);
    EXPECT_TRUE(copied.pieces == plain.pieces);
  }
}

TEST_F(ReliabilityFilesTest, AFullFileSystemStopsTheRestore) {
  TinyFileSystem fs("size=1m");
  if (!fs.ok()) GTEST_SKIP() << "no tiny file system: " << fs.why_not();
  // The pieces lie beside the file system's directory; the log file and the
  // restored file on it.
  const std::string original = NoCr(3000000, 2);
  const std::string pieces_dir = fs.path() + "/..";
  dir_ = pieces_dir;
  MakePieces(original, 1000000, "..\\");
  const std::string log = Contents(Path("A.000"));
  ASSERT_EQ(unlink(Path("A.000").c_str()), 0);
  WriteFile(fs.path() + "/A.000", log);
  dir_ = fs.path();
  RunResult r = Splix({"/R", "A.BIN"}, {});
  // The pieces are measured before the first byte: refused at the start.
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.console.find(Line("*** SPLIX: There is not enough room on the disk for the file to "
                                "restore:") +
                           Line(kIndent + "A.BIN") + Line(kIndent + "Needed: 3000000 bytes; ")),
            std::string::npos)
      << Visible(r.console);
  EXPECT_EQ(r.console.find("A.001 "), std::string::npos) << Visible(r.console);
  EXPECT_EQ(ListDir(fs.path()), std::vector<std::string>{"A.000"});
  EXPECT_EQ(Contents(fs.path() + "/A.000"), log);
  dir_ = pieces_dir;
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(SameBytes(Contents(Path("A.00" + std::to_string(n))),
                          original.substr((n - 1) * 1000000, 1000000)));
  }
}

// The console file fills its file system in the middle of the run: the fatal
// stop, which removes the partial result.
TEST_F(ReliabilityFilesTest, AConsoleFileOnAFullFileSystemStopsTheRunAndRemovesThePartialResult) {
  for (bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut" : "restore");
    TinyFileSystem fs("size=4k");
    if (!fs.ok()) GTEST_SKIP() << "no tiny file system: " << fs.why_not();
    dir_ = MakeTempDir();
    const std::string original = NoCr(cut ? 100000 : 16 * 1024 * 1024, 3);
    if (cut) {
      WriteFile(Path("BIG.ZIP"), original);
    } else {
      MakePieces(original, original.size());
    }
    const std::string out = fs.path() + "/out";
    RunResult r =
        cut ? Splix({"/C", "BIG.ZIP", "1"}, {}, "", out) : Splix({"/R", "A.BIN"}, {}, "", out);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.err, "splix: stopped: writing to the standard output failed (status 18477)\n");
    EXPECT_EQ(Contents(out).size(), 4096u);
    if (cut) {
      EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.ZIP"}));  // the pieces went too
      EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
    } else {
      EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001"}));
    }
  }
}

// ---------------------------------------------------------------------------
// The file-size limit (RLIMIT_FSIZE): a failed write, not the end of the
// process by SIGXFSZ.

// A full piece beyond the limit: refused with the checks, before anything is
// written.
TEST_F(ReliabilityFilesTest, TheFileSizeLimitRefusesTheCutAtTheStart) {
  const std::string original = Put("BIG.ZIP", NoCr(600000, 4));
  RunResult r = Limited(200, {"/C", "BIG.ZIP", "500"}, {});  // 102400 or 204800 bytes
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, 4);
  const auto refused = [](int64_t largest) {
    return kBanner + Line("Maximum size of the pieces:      512000 bytes") +
           Line("*** SPLIX: The file system cannot hold a file this large:") +
           Report("BIG.001", {"Files there may have at most " + std::to_string(largest) + " bytes.",
                              "Cut into smaller pieces."}) +
           kEnd;
  };
  EXPECT_TRUE(r.console == refused(102400) || r.console == refused(204800)) << Visible(r.console);
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"BIG.ZIP"});
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
}

// The pieces are measured before the first is copied: the restore stops at
// the start when they pass the limit.
TEST_F(ReliabilityFilesTest, TheFileSizeLimitStopsTheRestoreAtTheStart) {
  const std::string original = NoCr(300000, 5);
  MakePieces(original, 100000);
  const std::string log = Contents(Path("A.000"));
  RunResult r = Limited(200, {"/R", "A.BIN"}, {});
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, 4);
  // 102400 bytes hold one piece, 204800 two.
  const auto refused = [](int64_t largest) {
    return Head("A.BIN", "A.000") +
           Line("*** SPLIX: The file system cannot hold a file this large:") +
           Report("A.BIN", {"Files there may have at most " + std::to_string(largest) + " bytes.",
                            "Restore onto another disk."}) +
           kEnd;
  };
  EXPECT_TRUE(r.console == refused(102400) || r.console == refused(204800)) << Visible(r.console);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002", "A.003"}));
  EXPECT_EQ(Contents(Path("A.000")), log);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(SameBytes(Contents(Path("A.00" + std::to_string(n))),
                          original.substr((n - 1) * 100000, 100000)));
  }
}

// A limit that the host did not tell beforehand (the fault build hides it):
// the write that reaches it fails, and says why.
TEST_F(ReliabilityFilesTest, ALimitNotToldBeforehandStopsTheWriteThatReachesIt) {
  {
    SCOPED_TRACE("cut");
    const std::string original = Put("BIG.ZIP", NoCr(600000, 4));
    RunResult r = Limited(200, {"/C", "BIG.ZIP", "500"}, {}, "", "largest=-1");
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_TRUE(StoppedWith(r, Line("*** SPLIX: Unable to add to the file fragment:") +
                                   Report("BIG.001", {kTooLarge, kTooLarge2}) +
                                   Line("Removed the file fragment that this cut made.") + kEnd));
    EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.ZIP"}));
    EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  }
  {
    SCOPED_TRACE("restore");
    dir_ = MakeTempDir();
    const std::string original = NoCr(300000, 5);
    MakePieces(original, 100000);
    const std::string log = Contents(Path("A.000"));
    RunResult r = Limited(200, {"/R", "A.BIN"}, {}, "", "largest=-1");
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_TRUE(StoppedWith(r, Line("*** SPLIX: Error while adding to the file to restore:") +
                                   Report("A.BIN", {kTooLarge, kTooLarge2}) + kEnd));
    EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002", "A.003"}));
    EXPECT_EQ(Contents(Path("A.000")), log);
  }
}

TEST_F(ReliabilityFilesTest, TheFileSizeLimitOnTheConsoleFileIsTheFatalStop) {
  const std::string original = Put("BIG.ZIP", NoCr(100000, 6));
  const std::string out = MakeTempDir() + "/out";
  // Pieces of 1024 bytes fit under the limit; the console file outgrows it.
  RunResult r = Limited(8, {"/C", "BIG.ZIP", "1"}, {}, out);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.err, "splix: stopped: writing to the standard output failed (status 18478)\n");
  const size_t size = Contents(out).size();
  EXPECT_TRUE(size == 4096 || size == 8192) << size;
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.ZIP"}));  // the pieces went too
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
}

// ---------------------------------------------------------------------------
// Deletions that the file system refuses.

// The name of a file that stands in the run's way, the report on it, and
// the files left.
struct Refusal {
  const char* name;
  std::string message;
  std::vector<std::string> left;
};

class Immutable {
 public:
  explicit Immutable(std::string path) : path_(std::move(path)), set_(SetImmutable(path_, true)) {}
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  ~Immutable() {
    if (set_) SetImmutable(path_, false);
  }
  bool set() const { return set_; }

 private:
  std::string path_;
  bool set_;
};

TEST_F(ReliabilityFilesTest, TheOriginalThatCannotBeDeletedStays) {
  const std::string original = Put("BIG.ZIP", NoCr(2500, 7));
  Immutable immutable(Path("BIG.ZIP"));
  if (!immutable.set()) GTEST_SKIP() << "cannot make a file immutable here";
  RunResult r = Splix({"/C", "BIG.ZIP", "1"}, {{"? [Y/N] ", "Y"}});
  EXPECT_TRUE(StoppedWith(r, Line("*** SPLIX: Exiting, but unable to delete the original file:") +
                                 Report("BIG.ZIP", {"Unable to delete the above file.",
                                                    "Check the drive and file attributes."}) +
                                 kEndAfterQuestion));
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.002", "BIG.003",
                                                     "BIG.SUM", "BIG.ZIP"}));
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));
}

TEST_F(ReliabilityFilesTest, APieceOrLogThatCannotBeDeletedStaysWithTheRestoredFile) {
  const Refusal cases[] = {
      {"A.002",
       Status("Deleting: A.001") + Status("Deleting: A.002") +
           Line("*** SPLIX: Unable to delete the file fragment:") +
           Report("A.002",
                  {"Unable to delete the above file.", "Check the drive and file attributes."}),
       {"A.000", "A.002", "A.003", "A.BIN"}},
      {"A.000",
       Status("Deleting: A.003") + Clean() + Line("*** SPLIX: Unable to delete the log file:") +
           Report("A.000",
                  {"Unable to delete the above file.", "Check the drive and file attributes."}),
       {"A.000", "A.BIN"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_ = MakeTempDir();
    const std::string original = NoCr(90000, 8);
    MakePieces(original, 40000);
    const std::string log = Contents(Path("A.000"));
    Immutable immutable(Path(c.name));
    if (!immutable.set()) GTEST_SKIP() << "cannot make a file immutable here";
    RunResult r = Splix({"/R", "A.BIN"}, {{"? [Y/N] ", "Y"}});
    EXPECT_TRUE(StoppedWith(r, c.message + kEndAfterQuestion));
    EXPECT_EQ(ListDir(dir_), c.left);
    EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original));
    EXPECT_EQ(Contents(Path("A.000")), log);
  }
}

// ---------------------------------------------------------------------------
// A rename that the file system refuses: the log file's name is taken by
// something that is not a file, which the rename never replaces.

TEST_F(ReliabilityFilesTest, ALogNameTakenByAFifoOrALinkRefusesTheRename) {
  for (const char* kind : {"fifo", "dangling link"}) {
    SCOPED_TRACE(kind);
    dir_ = MakeTempDir();
    const std::string original = Put("BIG.ZIP", NoCr(2500, 9));
    if (kind[0] == 'f') {
      ASSERT_EQ(mkfifo(Path("BIG.000").c_str(), 0644), 0);
    } else {
      ASSERT_EQ(symlink("nowhere", Path("BIG.000").c_str()), 0);
    }
    RunResult r = Splix({"/C", "BIG.ZIP", "1"}, {});
    EXPECT_TRUE(StoppedWith(
        r, Line("*** SPLIX: Unable to rename the file:") + Line(kIndent + "BIG.$$$") +
               Line(kIndent + "to;") + Line(kIndent + "BIG.000") +
               Line(kIndent + "Try doing this manually!") + Line(kIndent + "Exiting.") + kEnd));
    EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.$$$", "BIG.000", "BIG.001", "BIG.002",
                                                       "BIG.003", "BIG.SUM", "BIG.ZIP"}));
    EXPECT_TRUE(SameBytes(Joined("BIG.$$$"), original));
    struct stat info;
    ASSERT_EQ(lstat(Path("BIG.000").c_str(), &info), 0);
    EXPECT_EQ(kind[0] == 'f' ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode), true);
    EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  }
}

// ---------------------------------------------------------------------------
// Names from a log file are shown without their control characters, and
// still looked up as they are.

TEST_F(ReliabilityFilesTest, ControlCharactersInLoggedNamesAreShownAsQuestionMarks) {
  const std::string clear = "P\x1b[2J.001";  // would clear the screen
  const std::string bell = "Q\a\b\x7f\x01.002";
  const std::string line = "R\tx.003";              // a tab inside the name (an LF ends the line)
  const std::string title = "M\x1b]0;owned\a.004";  // would set the window title; missing
  WriteFile(Path(clear), "first ");
  WriteFile(Path(bell), "second ");
  WriteFile(Path(line), "third");
  WriteFile(Path("A.000"), clear + "\r\n" + bell + "\r\n" + title + "\r\n" + line + "\r\n");
  // The piece left away keeps the set; once it is there, the set restores
  // and goes.
  RunResult r = Splix({"/R", "A.BIN"}, {{"away? [Y/N] ", "Y"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Contents(Path("A.BIN")), "first second third");
  ASSERT_EQ(unlink(Path("A.BIN").c_str()), 0);
  WriteFile(Path(title), "");
  // Named as no piece of A.000, they are kept, and named too.
  const RunResult again = Splix({"/R", "A.BIN"}, {{"fragments? [Y/N] ", "Y"}});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(ListDir(dir_), Sorted({"A.000", "A.BIN", clear, bell, title, line}));
  EXPECT_EQ(Contents(Path("A.BIN")), "first second third");
  r.console += again.console;
  for (const std::string& shown :
       {Status("P?[2J.001         6 bytes"), Status("Q????.002         7 bytes"),
        Line(kIndent + "M?]0;owned?.004"), Status("R?x.003         5 bytes"),
        Status("Keeping a file not named as a piece of the set: P?[2J.001"),
        Status("Keeping a file not named as a piece of the set: Q????.002"),
        Status("Keeping a file not named as a piece of the set: R?x.003")}) {
    EXPECT_NE(r.console.find(shown), std::string::npos) << Visible(shown);
  }
  for (char c : std::string("\x1b\b\x7f\x01")) {
    EXPECT_EQ(r.console.find(c), std::string::npos) << Visible(std::string(1, c));
  }
  EXPECT_EQ(r.console.find("\tx"), std::string::npos);
  EXPECT_EQ(r.console.find('\a'), std::string::npos);

  // In an error report too.
  dir_ = MakeTempDir();
  WriteFile(Path(clear), "first ");
  WriteFile(Path("A.000"), clear + "\r\n");
  r = RunSplix(Here({"/R", "A.BIN"}, {}, "read=-1"));
  EXPECT_TRUE(StoppedWith(r, Line("*** SPLIX: Premature end of the file fragment:") +
                                 Report("P?[2J.001", {"Unexpected end of file encountered.",
                                                      "Check the above file for completeness."}) +
                                 kEnd));
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", clear}));

  // And when the name is too long.
  dir_ = MakeTempDir();
  const std::string long_name = std::string(4092, 'L') + "\x1b[5m";  // one beyond PATH_MAX - 1
  WriteFile(Path("A.000"), long_name + "\r\n");
  r = Splix({"/R", "A.BIN"}, {});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.console.find(Line(kIndent + std::string(64, 'L') + "?[5m")), std::string::npos)
      << Visible(r.console);
  EXPECT_EQ(r.console.find('\x1b'), std::string::npos);
}

// The C1 controls too (CSI, NEL, ...), alone or in their UTF-8 form, while
// other UTF-8 characters are shown as they are.
TEST_F(ReliabilityFilesTest, C1ControlsInLoggedNamesAreShownAsQuestionMarks) {
  const std::string lone = "P\x9bK\x85.001";          // CSI K, NEL
  const std::string utf8 = "Q\xc2\x9bK\xc2\x85.002";  // the same in UTF-8
  const std::string kept = "R\xc3\xa9\xe2\x82\xac.003";
  const std::string missing = "M\xc2\x9dtitle\x9c.004";  // OSC ... ST
  WriteFile(Path(lone), "first ");
  WriteFile(Path(utf8), "second ");
  WriteFile(Path(kept), "third");
  WriteFile(Path("A.000"), lone + "\r\n" + utf8 + "\r\n" + missing + "\r\n" + kept + "\r\n");
  // The piece left away keeps the set; once it is there, the set restores
  // and goes.
  RunResult r = Splix({"/R", "A.BIN"}, {{"away? [Y/N] ", "Y"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Contents(Path("A.BIN")), "first second third");
  ASSERT_EQ(unlink(Path("A.BIN").c_str()), 0);
  WriteFile(Path(missing), "");
  // Named as no piece of A.000, they are kept, and named too.
  const RunResult again = Splix({"/R", "A.BIN"}, {{"fragments? [Y/N] ", "Y"}});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(ListDir(dir_), Sorted({"A.000", "A.BIN", lone, utf8, kept, missing}));
  EXPECT_EQ(Contents(Path("A.BIN")), "first second third");
  r.console += again.console;
  for (const std::string& shown :
       {Status("P?K?.001         6 bytes"), Status("Q?K?.002         7 bytes"),
        Line(kIndent + "M?title?.004"), Status(kept + "         5 bytes"),
        Status("Keeping a file not named as a piece of the set: P?K?.001"),
        Status("Keeping a file not named as a piece of the set: Q?K?.002"),
        Status("Keeping a file not named as a piece of the set: " + kept)}) {
    EXPECT_NE(r.console.find(shown), std::string::npos) << Visible(shown);
  }
  for (char c : std::string("\x9b\x85\x9d\x9c\xc2")) {
    EXPECT_EQ(r.console.find(c), std::string::npos) << Visible(std::string(1, c));
  }
}

// ---------------------------------------------------------------------------
// Only regular files exist for the program, and nothing blocks on the rest.

// Makes `name` in the current scratch directory as `kind`.
bool MakeSpecial(const std::string& path, const std::string& kind) {
  if (kind == "fifo") return mkfifo(path.c_str(), 0644) == 0;
  if (kind == "directory") return mkdir(path.c_str(), 0755) == 0;
  if (kind == "socket") return MakeSocket(path);
  if (kind == "link to /dev/zero") return symlink("/dev/zero", path.c_str()) == 0;
  if (kind == "link to /dev/null") return symlink("/dev/null", path.c_str()) == 0;
  return false;
}

const char* const kSpecialKinds[] = {"fifo", "directory", "socket", "link to /dev/zero",
                                     "link to /dev/null"};

TEST_F(ReliabilityFilesTest, AFileToCutThatIsNotARegularFileDoesNotExist) {
  for (const char* kind : kSpecialKinds) {
    SCOPED_TRACE(kind);
    dir_ = MakeTempDir();
    ASSERT_TRUE(MakeSpecial(Path("S.BIN"), kind));
    RunResult r = Splix({"/C", "S.BIN", "1"}, {});
    EXPECT_TRUE(StoppedWith(r, Line("*** SPLIX: Unable to find the file to cut up:") +
                                   Line(kIndent + "S.BIN") +
                                   Line(kIndent + "Check file name, directory, and disk.") + kEnd));
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"S.BIN"});
  }
  // A device named by its own path.
  RunResult r = Splix({"/C", "\\DEV\\ZERO", "1"}, {});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.console.find(Line("*** SPLIX: Unable to find the file to cut up:")),
            std::string::npos)
      << Visible(r.console);
}

TEST_F(ReliabilityFilesTest, ALogFileThatIsNotARegularFileDoesNotExist) {
  for (const char* kind : kSpecialKinds) {
    SCOPED_TRACE(kind);
    dir_ = MakeTempDir();
    ASSERT_TRUE(MakeSpecial(Path("S.000"), kind));
    RunResult r = Splix({"/R", "S.BIN"}, {});
    EXPECT_TRUE(StoppedWith(
        r, Line("*** SPLIX: The required log file listing the fragments does not exist:") +
               Line(kIndent + "S.000") +
               Line(kIndent + "Check the file name or restore the file.") + kEnd));
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"S.000"});
  }
}

// The name of the file to restore is taken by something that is not a file:
// it is not replaced, and nothing is written through it. The file is joined
// under its temporary name, which it keeps.
TEST_F(ReliabilityFilesTest, ARestoreOntoSomethingThatIsNotAFileIsRefused) {
  for (const char* kind : kSpecialKinds) {
    SCOPED_TRACE(kind);
    dir_ = MakeTempDir();
    const std::string original = NoCr(50000, 10);
    MakePieces(original, 30000);
    ASSERT_TRUE(MakeSpecial(Path("A.BIN"), kind));
    RunResult r = Splix({"/R", "A.BIN"}, {});
    EXPECT_TRUE(StoppedWith(r, Line("*** SPLIX: Unable to create the file to restore:") +
                                   Report("A.BIN", {"A file with this name already exists.",
                                                    "Rename, move, or delete this file first.",
                                                    "The restored file is kept as:", "A.$$$"}) +
                                   kEnd));
    EXPECT_EQ(ListDir(dir_),
              (std::vector<std::string>{"A.$$$", "A.000", "A.001", "A.002", "A.BIN"}));
    EXPECT_TRUE(SameBytes(Contents(Path("A.001")) + Contents(Path("A.002")), original));
    EXPECT_TRUE(SameBytes(Contents(Path("A.$$$")), original));
  }
}

// Listed pieces that are not regular files are missing pieces: the user may
// leave them out, and the clean-up passes over them.
TEST_F(ReliabilityFilesTest, ListedPiecesThatAreNotRegularFilesAreMissing) {
  std::string log = "A.001\r\n";
  WriteFile(Path("A.001"), "first ");
  std::vector<std::string> specials;
  for (const char* kind : kSpecialKinds) {
    const std::string name = "S" + std::to_string(specials.size()) + ".PCE";
    ASSERT_TRUE(MakeSpecial(Path(name), kind)) << kind;
    specials.push_back(name);
    log += name + "\r\n";
  }
  WriteFile(Path("A.009"), "last");
  log += "A.009\r\n";
  WriteFile(Path("A.000"), log);
  std::vector<Step> steps;
  for (size_t i = 0; i < specials.size(); ++i) steps.push_back({"away? [Y/N] ", "Y"});
  RunResult r = Splix({"/R", "A.BIN"}, steps);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Contents(Path("A.BIN")), "first last");
  for (const std::string& name : specials) {
    EXPECT_NE(r.console.find(Line("*** SPLIX: A listed file fragment does not exist:").substr(2) +
                             Line(kIndent + name)),
              std::string::npos)
        << name;
  }
  // Pieces left away keep the set: nothing is deleted.
  std::vector<std::string> left = specials;
  for (const char* name : {"A.000", "A.001", "A.009", "A.BIN"}) left.push_back(name);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(ListDir(dir_), left);
}

// A temporary log file name or a piece name taken by something that is not a
// file: the file cannot be created, the cut stops as on any failure to
// create, and the thing of that name stays.
TEST_F(ReliabilityFilesTest, ATakenNameThatIsNotAFileStopsTheCut) {
  const std::string original = NoCr(2500, 11);
  const std::string exists = "A file with this name already exists.";
  const std::string then = "Rename, move, or delete this file first.";
  const Refusal cases[] = {
      {"BIG.$$$",
       Line("*** SPLIX: Unable to create the log file of the file fragments:") +
           Report("BIG.$$$", {exists, then}),
       {"BIG.$$$", "BIG.ZIP"}},
      {"BIG.002",
       Line("*** SPLIX: Unable to create the next file fragment:") +
           Report("BIG.002", {exists, then}) +
           Line("Removed the file fragment that this cut made."),
       {"BIG.002", "BIG.ZIP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_ = MakeTempDir();
    WriteFile(Path("BIG.ZIP"), original);
    ASSERT_EQ(mkdir(Path(c.name).c_str(), 0755), 0);
    RunResult r = Splix({"/C", "BIG.ZIP", "1"}, {});
    EXPECT_TRUE(StoppedWith(r, c.message + kEnd));
    EXPECT_EQ(ListDir(dir_), c.left);
    EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
    struct stat info;
    EXPECT_TRUE(stat(Path(c.name).c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    if (Exists(Path("BIG.001"))) {
      EXPECT_EQ(Contents(Path("BIG.001")), original.substr(0, 1024));
    }
  }
}

// ---------------------------------------------------------------------------
// Two runs at once on the same file.

// Two runs of `args` at once in the scratch directory, each answering N to
// its question: both end in time with the terminal restored, and exactly one
// of them ends well. Returns the others, which ended with exit code 4.
std::vector<RunResult> ReliabilityFilesTest::TheRefusedOfTwoAtOnce(std::vector<std::string> args) {
  RunOptions options = Here(std::move(args), {{"? [Y/N] ", "N"}});
  options.timeout_ms = 10000;
  RunResult results[2];
  std::thread other([&] { results[1] = RunSplix(options); });
  results[0] = RunSplix(options);
  other.join();
  std::vector<RunResult> refused;
  for (const RunResult& r : results) {
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.termios_restored);
    if (r.exit_code == 0) continue;
    EXPECT_EQ(r.exit_code, 4);
    refused.push_back(r);
  }
  EXPECT_EQ(refused.size(), 1u) << "not exactly one winner";
  return refused;
}

TEST_F(ReliabilityFilesTest, OfTwoSimultaneousCutsOneProceedsAndTheOtherRefuses) {
  const std::string original = NoCr(16 * 1024 * 1024 + 999, 12);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    dir_ = MakeTempDir();
    WriteFile(Path("BIG.ZIP"), original);
    for (const RunResult& r : TheRefusedOfTwoAtOnce({"/C", "BIG.ZIP", "1000"})) {
      const bool refused =
          EndsWith(r.console,
                   Line("*** SPLIX: The temporary file to be generated already exists:") +
                       Line(kIndent + "BIG.$$$") + Line(kIndent + "Rename the file to cut.") +
                       kEnd) ||
          EndsWith(r.console, Line("*** SPLIX: The log file to be generated already exists:") +
                                  Line(kIndent + "BIG.000") +
                                  Line(kIndent + "Rename the file to cut.") + kEnd) ||
          EndsWith(r.console,
                   Line("*** SPLIX: Unable to create the log file of the file fragments:") +
                       Report("BIG.$$$", {"A file with this name already exists.",
                                          "Rename, move, or delete this file first."}) +
                       kEnd);
      EXPECT_TRUE(refused) << Visible(r.console);
      EXPECT_EQ(r.console.find("\rBIG.0"), std::string::npos) << "the other one cut too";
    }
    EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));
    std::vector<std::string> expected = Listed("BIG.000");
    expected.push_back("BIG.000");
    expected.push_back("BIG.SUM");
    expected.push_back("BIG.ZIP");
    EXPECT_EQ(ListDir(dir_), Sorted(expected));
  }
}

// Of two restores at once, one gives the file its name. The other refuses at
// the start, or, when both joined at the same time, never replaces the
// name: it keeps its complete copy under its temporary name and says so.
TEST_F(ReliabilityFilesTest, OfTwoSimultaneousRestoresOneTakesTheName) {
  const std::string original = NoCr(16 * 1024 * 1024 + 777, 13);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    dir_ = MakeTempDir();
    MakePieces(original, 1024 * 1024);
    std::vector<std::string> expected = ListDir(dir_);
    for (const RunResult& r : TheRefusedOfTwoAtOnce({"/R", "A.BIN"})) {
      if (EndsWith(r.console, Line("*** SPLIX: The file to restore already exists:") +
                                  Line(kIndent + "A.BIN") +
                                  Line(kIndent + "Rename, move or delete this file first.") +
                                  kEnd)) {
        continue;
      }
      bool kept = false;
      for (const char* temporary : {"A.$$$", "A.$01"}) {
        if (!EndsWith(r.console, Line("*** SPLIX: Unable to create the file to restore:") +
                                     Report("A.BIN", {"A file with this name already exists.",
                                                      "Rename, move, or delete this file first.",
                                                      "The restored file is kept as:", temporary}) +
                                     kEnd)) {
          continue;
        }
        kept = true;
        EXPECT_TRUE(SameBytes(Contents(Path(temporary)), original));
        expected.push_back(temporary);
      }
      EXPECT_TRUE(kept) << Visible(r.console);
    }
    EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original));
    expected.push_back("A.BIN");
    EXPECT_EQ(ListDir(dir_), Sorted(expected));
  }
}

// ---------------------------------------------------------------------------
// Durability before deletion, seen through the system calls.

struct Call {
  std::string name;  // fsync, syncfs, unlink, ...
  std::string text;  // the whole line
};

std::vector<Call> ReadTrace(const std::string& path) {
  std::vector<Call> calls;
  std::stringstream lines(Contents(path));
  std::string line;
  while (std::getline(lines, line)) {
    // "PID name(args) = result"
    size_t start = line.find(' ');
    if (start == std::string::npos) continue;
    while (start < line.size() && line[start] == ' ') ++start;
    size_t paren = line.find('(', start);
    if (paren == std::string::npos) continue;
    calls.push_back({line.substr(start, paren - start), line});
  }
  return calls;
}

// The calls, one a line, for failure messages.
std::string Shown(const std::vector<Call>& calls) {
  std::string shown;
  for (const Call& c : calls) shown += c.text + "\n";
  return shown;
}

bool IsUnlink(const Call& c) {
  return c.name == "unlink" || c.name == "unlinkat";
}

// Whether `c` gives a file the name `to` (a rename, or the link of a rename
// that never replaces).
bool Names(const Call& c, const std::string& to) {
  return (c.name.rfind("rename", 0) == 0 || c.name.rfind("link", 0) == 0) &&
         c.text.find("\"" + to + "\"") != std::string::npos && EndsWith(c.text, "= 0");
}

// Whether a successful `call` on the file descriptor of `fd_path` comes
// before `end`.
bool SucceededBefore(const std::vector<Call>& calls, std::vector<Call>::const_iterator end,
                     const std::string& call, const std::string& fd_path) {
  return std::any_of(calls.begin(), end, [&](const Call& c) {
    return c.name == call && c.text.find("<" + fd_path + ">") != std::string::npos &&
           EndsWith(c.text, "= 0");
  });
}

class ReliabilityDurabilityTest : public WithStrace<ReliabilityFilesTest> {
 protected:
  void SetUp() override {
#if !defined(SPLIX_HAVE_SYNCFS) || !defined(SPLIX_HAVE_RENAMEAT2)
    GTEST_SKIP() << "the calls traced are those of a build with syncfs and renameat2";
#endif
    WithStrace<ReliabilityFilesTest>::SetUp();
  }

  // Runs the program under strace, which lists the calls that sync and delete.
  std::vector<Call> Traced(std::vector<std::string> args, std::string answer, int* exit_code) {
    const std::string trace = MakeTempDir() + "/trace";
    std::vector<std::string> strace_args = {
        "-f",
        "-qq",
        "-y",
        "-o",
        trace,
        "-e",
        "trace=fsync,fdatasync,syncfs,sync,msync,sync_file_range,unlink,unlinkat,rename,renameat,"
        "renameat2,link,linkat",
        SPLIX_BINARY};
    strace_args.insert(strace_args.end(), args.begin(), args.end());
    RunResult r = Splix(strace_args, {{"? [Y/N] ", answer}}, strace_);
    *exit_code = r.exit_code;
    return ReadTrace(trace);
  }

  // The scratch directory with every link resolved, as strace shows it.
  std::string RealDir() const {
    char real[4096];
    if (realpath(dir_.c_str(), real) != nullptr) return real;
    ADD_FAILURE() << "realpath " << dir_ << ": " << strerror(errno);
    return "";
  }
};

TEST_F(ReliabilityDurabilityTest, TheCutIsSyncedBeforeTheOriginalIsDeleted) {
  const std::string original = Put("BIG.ZIP", NoCr(2500, 14));
  int exit_code = -1;
  const std::vector<Call> calls = Traced({"/C", "BIG.ZIP", "1"}, "Y", &exit_code);
  EXPECT_EQ(exit_code, 0);
  EXPECT_FALSE(Exists(Path("BIG.ZIP")));
  EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));
  const std::string shown = Shown(calls);
  const auto deletion = std::find_if(calls.begin(), calls.end(), [](const Call& c) {
    return IsUnlink(c) && c.text.find("\"BIG.ZIP\"") != std::string::npos;
  });
  ASSERT_NE(deletion, calls.end()) << shown;
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), IsUnlink), 1) << shown;
  const std::string dir = RealDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(SucceededBefore(calls, deletion, "fsync", dir + "/BIG.000")) << "the log file\n"
                                                                           << shown;
  EXPECT_TRUE(SucceededBefore(calls, deletion, "syncfs", dir + "/BIG.000")) << "the pieces\n"
                                                                            << shown;
  EXPECT_TRUE(SucceededBefore(calls, deletion, "fsync", dir)) << "the directory\n" << shown;
}

TEST_F(ReliabilityDurabilityTest, TheRestoredFileIsSyncedBeforeThePiecesAreDeleted) {
  const std::string original = NoCr(90000, 15);
  MakePieces(original, 40000);
  int exit_code = -1;
  const std::vector<Call> calls = Traced({"/R", "A.BIN"}, "Y", &exit_code);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"A.BIN"});
  EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original));
  const std::string shown = Shown(calls);
  const auto deletion = std::find_if(calls.begin(), calls.end(), IsUnlink);
  ASSERT_NE(deletion, calls.end()) << shown;
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), IsUnlink), 4) << shown;
  const std::string dir = RealDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(SucceededBefore(calls, deletion, "fsync", dir + "/A.BIN")) << "the restored file\n"
                                                                         << shown;
  EXPECT_TRUE(SucceededBefore(calls, deletion, "fsync", dir)) << "the directory\n" << shown;
}

// A final name claims a whole file, so it comes only after the bytes it
// claims are saved, whatever the answer: the cut's log file after the check
// file and the temporary log file, the restored file after its temporary
// one, and the restored file's name is saved before "Created:". Nothing is
// deleted on N, and the pieces are not synced: the check file tells a piece
// that never reached the disk.
TEST_F(ReliabilityDurabilityTest, AFinalNameComesOnlyAfterWhatItNamesIsSaved) {
  const std::string dir = RealDir();
  ASSERT_FALSE(dir.empty());
  const std::string original = Put("BIG.ZIP", NoCr(2500, 16));
  int exit_code = -1;
  std::vector<Call> calls = Traced({"/C", "BIG.ZIP", "1"}, "N", &exit_code);
  EXPECT_EQ(exit_code, 0);
  std::string shown = Shown(calls);
  auto named =
      std::find_if(calls.begin(), calls.end(), [](const Call& c) { return Names(c, "BIG.000"); });
  ASSERT_NE(named, calls.end()) << shown;
  EXPECT_TRUE(SucceededBefore(calls, named, "fsync", dir + "/BIG.SUM")) << shown;
  EXPECT_TRUE(SucceededBefore(calls, named, "fsync", dir + "/BIG.$$$")) << shown;
  EXPECT_TRUE(SucceededBefore(calls, named, "fsync", dir)) << shown;
  EXPECT_EQ(
      std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.name == "syncfs"; }),
      0)
      << shown;
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), IsUnlink), 0) << shown;

  dir_ = MakeTempDir();
  const std::string restore_dir = RealDir();
  MakePieces(original, 1000);
  calls = Traced({"/R", "A.BIN"}, "N", &exit_code);
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original));
  shown = Shown(calls);
  named = std::find_if(calls.begin(), calls.end(), [](const Call& c) { return Names(c, "A.BIN"); });
  ASSERT_NE(named, calls.end()) << shown;
  EXPECT_NE(named->text.find("\"A.$$$\""), std::string::npos) << shown;
  EXPECT_TRUE(SucceededBefore(calls, named, "fsync", restore_dir + "/A.$$$")) << shown;
  EXPECT_TRUE(SucceededBefore(calls, named, "fsync", restore_dir)) << shown;
  EXPECT_TRUE(SucceededBefore(calls, calls.end(), "fsync", restore_dir)) << shown;
  EXPECT_TRUE(std::any_of(named, calls.end(),
                          [&](const Call& c) {
                            return c.name == "fsync" &&
                                   c.text.find("<" + restore_dir + ">") != std::string::npos;
                          }))
      << "the folder after the name\n"
      << shown;
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), IsUnlink), 0) << shown;
}

}  // namespace
}  // namespace splix::test
