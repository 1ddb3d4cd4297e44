// Nothing lost, whatever happens: interrupts at every phase of a cut and of a
// restore, a stop and a continue, a terminal that goes away, a console that
// cannot be written, and files that change under the program's feet.
//
// Most phases are hit deterministically: the standard output is a one-page
// pipe that the test does not read, filled in advance so that the program's
// write of one chosen record blocks. While the program waits there, the test
// looks at the disk, sends a signal, changes a file or closes the pipe.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

extern char** environ;

namespace splix::test {
namespace {

// ---------------------------------------------------------------------------
// A run driven step by step from the test.

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool SameMode(const struct termios& a, const struct termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In a child after fork: only async-signal-safe calls.
[[noreturn]] void ChildFail(const char* what) {
  (void)!write(STDERR_FILENO, "job: ", 5);
  (void)!write(STDERR_FILENO, what, strlen(what));
  (void)!write(STDERR_FILENO, "\n", 1);
  _exit(127);
}

void DefaultSignals() {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// What the job-control parent reports to the test.
struct Event {
  int32_t kind;   // 'P' the program's pid, 'S' it stopped, 'X' it ended
  int32_t value;  // the pid, the stop signal, the wait status
};

struct JobOptions {
  std::vector<std::string> args;
  std::string cwd;
  std::string program;           // "" = the built splix
  std::vector<std::string> env;  // extra NAME=value entries
  // Run the program as a job: in a process group of its own in the
  // terminal's session, under a small parent that, like a shell, takes the
  // terminal back while the job is stopped and gives it back to continue it.
  bool job_control = false;
  // The program starts with SIGHUP ignored, as under nohup.
  bool ignore_hangup = false;
  // When 0 or more, the standard output is a pipe of one page that the test
  // does not read, filled so that the program's write of the record that
  // starts at this byte of its output blocks.
  int64_t block_output_at = -1;
  // Otherwise, when set, the standard output goes to this file.
  std::string stdout_path;
  int timeout_ms = 10000;
};

struct JobResult {
  std::string console;  // what reached the terminal
  std::string out;      // the standard output, when it was a pipe
  std::string err;
  int exit_code = -1;
  int term_signal = 0;
  bool timed_out = false;
  bool termios_restored = false;  // the terminal's mode is the one it had before
};

class Job {
 public:
  explicit Job(JobOptions options) : options_(std::move(options)) { Start(); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() {
    if (!ended_ && pid_ > 0) kill(pid_, SIGKILL);
    if (parent_ > 0) kill(parent_, SIGKILL);
    Reap();
    for (int fd : {master_, slave_, err_read_, out_read_, events_read_, control_write_}) {
      if (fd >= 0) close(fd);
    }
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Waits until `text` appears on the terminal after the previous match.
  bool WaitFor(std::string_view text) {
    const int64_t deadline = NowMs() + options_.timeout_ms;
    for (;;) {
      size_t found = console_.find(text, search_from_);
      if (found != std::string::npos) {
        search_from_ = found + text.size();
        return true;
      }
      if (ended_ || NowMs() >= deadline) {
        ADD_FAILURE() << "never appeared: " << Visible(text) << "\nconsole: " << Visible(console_);
        return false;
      }
      Pump(10);
    }
  }

  void Type(std::string_view keys) {
    while (!keys.empty()) {
      ssize_t n = write(master_, keys.data(), keys.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ADD_FAILURE() << "cannot type: " << strerror(errno);
        return;
      }
      keys.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Sends a signal. The standard output is not read again before the
  // program has ended, so a write that it blocks in stays unfinished.
  void Signal(int sig) {
    kill(pid_, sig);
    hold_output_ = true;
  }

  // Waits until `condition` holds, reading the output meanwhile.
  bool WaitUntil(const std::function<bool()>& condition) {
    const int64_t deadline = NowMs() + options_.timeout_ms;
    while (!condition()) {
      if (ended_ || NowMs() >= deadline) return false;
      Pump(2);
    }
    return true;
  }

  // Waits until the program is blocked writing the chosen record.
  bool WaitBlockedOnOutput() {
    const int64_t deadline = NowMs() + options_.timeout_ms;
    const int64_t before = prefill_ + options_.block_output_at;
    while (NowMs() < deadline && !ended_) {
      int queued = -1;
      ioctl(out_read_, FIONREAD, &queued);
      if (queued == before && WritingStandardOutput()) return true;
      Pump(2);
    }
    ADD_FAILURE() << "the program did not block on its output; console: " << Visible(console_);
    return false;
  }

  // Closes the reading end of the standard output: the blocked write fails.
  void CloseOutput() {
    close(out_read_);
    out_read_ = -1;
  }

  // Reads the standard output again, so the program goes on.
  void ReleaseOutput() { draining_ = true; }

  // Job control: waits until the job has stopped, and continues it.
  bool WaitStopped() {
    const int64_t deadline = NowMs() + options_.timeout_ms;
    while (!stopped_ && !ended_ && NowMs() < deadline) Pump(10);
    if (!stopped_) ADD_FAILURE() << "the job did not stop; console: " << Visible(console_);
    return stopped_;
  }
  void Continue() {
    stopped_ = false;
    (void)!write(control_write_, "c", 1);
  }

  // The terminal's mode now.
  struct termios Mode() const {
    struct termios mode = {};
    tcgetattr(slave_, &mode);
    return mode;
  }
  bool ModeAsBefore() const { return SameMode(Mode(), before_); }
  bool Raw() const { return (Mode().c_lflag & (ICANON | ECHO)) == 0; }

  // Waits until the program has put the terminal into raw mode again.
  bool WaitRaw() {
    const int64_t deadline = NowMs() + options_.timeout_ms;
    while (!Raw() && !ended_ && NowMs() < deadline) Pump(5);
    return Raw();
  }

  // The terminal goes away: its master side is closed.
  void HangUp() {
    close(master_);
    master_ = -1;
    hung_up_ = true;
  }

  // Lets the program run to its end (the output is read again) and tells how
  // it ended.
  JobResult Finish() {
    const int64_t deadline = NowMs() + options_.timeout_ms;
    while (hold_output_ && !ended_ && NowMs() < deadline) Pump(10);
    draining_ = true;
    while (!ended_ && NowMs() < deadline) Pump(10);
    JobResult result;
    if (!ended_) {
      result.timed_out = true;
      kill(pid_, SIGKILL);
      while (!ended_ && NowMs() < deadline + 2000) Pump(10);
    }
    if (!hung_up_) result.termios_restored = ModeAsBefore();
    if (slave_ >= 0) close(slave_);
    slave_ = -1;
    const int64_t drain_deadline = NowMs() + 2000;
    while ((master_ >= 0 || err_read_ >= 0 || out_read_ >= 0) && NowMs() < drain_deadline) {
      Pump(10);
    }
    Reap();
    result.console = console_;
    result.out = out_.substr(std::min<size_t>(out_.size(), static_cast<size_t>(prefill_)));
    result.err = err_;
    if (WIFEXITED(status_)) result.exit_code = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.term_signal = WTERMSIG(status_);
    return result;
  }

 private:
  void Start();
  void Pump(int wait_ms);
  void Reap();
  bool WritingStandardOutput() const;

  JobOptions options_;
  int master_ = -1;
  int slave_ = -1;
  int err_read_ = -1;
  int out_read_ = -1;
  int events_read_ = -1;
  int control_write_ = -1;
  pid_t pid_ = -1;     // the program
  pid_t parent_ = -1;  // the job-control parent
  int64_t prefill_ = 0;
  struct termios before_ = {};
  std::string console_, out_, err_;
  std::string events_;
  size_t search_from_ = 0;
  bool draining_ = false;
  bool hold_output_ = false;
  bool stopped_ = false;
  bool ended_ = false;
  bool hung_up_ = false;
  int status_ = 0;
};

void Job::Start() {
  std::string program = options_.program.empty() ? SPLIX_BINARY : options_.program;
  std::vector<std::string> argv_texts = {program};
  argv_texts.insert(argv_texts.end(), options_.args.begin(), options_.args.end());
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<std::string> env_texts;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('=') + 1);
    if (std::none_of(options_.env.begin(), options_.env.end(), [&](const std::string& x) {
          return std::string_view(x).substr(0, x.find('=') + 1) == name;
        })) {
      env_texts.emplace_back(entry);
    }
  }
  env_texts.insert(env_texts.end(), options_.env.begin(), options_.env.end());
  std::vector<char*> envp = Pointers(env_texts);

  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    ADD_FAILURE() << "posix_openpt: " << strerror(errno);
    return;
  }
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return;
  const std::string slave_name = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios mode;
  if (slave_ < 0 || tcgetattr(slave_, &mode) != 0) {
    ADD_FAILURE() << "terminal: " << strerror(errno);
    return;
  }
  mode.c_lflag |= ICANON | ECHO | ISIG;
  mode.c_oflag &= ~OPOST;
  tcsetattr(slave_, TCSANOW, &mode);
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = 80;
  ioctl(slave_, TIOCSWINSZ, &size);
  tcgetattr(slave_, &before_);

  int err_pipe[2], out_pipe[2] = {-1, -1}, events[2] = {-1, -1}, control[2] = {-1, -1};
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return;
  err_read_ = err_pipe[0];
  if (options_.block_output_at >= 0) {
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return;
    out_read_ = out_pipe[0];
    fcntl(out_pipe[1], F_SETPIPE_SZ, 4096);
    const int capacity = fcntl(out_pipe[1], F_GETPIPE_SZ);
    prefill_ = capacity - options_.block_output_at - 1;
    if (prefill_ < 0) {
      ADD_FAILURE() << "the record to block at lies beyond the pipe's " << capacity << " bytes";
      return;
    }
    std::string filler(static_cast<size_t>(prefill_), '#');
    if (write(out_pipe[1], filler.data(), filler.size()) != prefill_) return;
  } else if (!options_.stdout_path.empty()) {
    out_pipe[1] =
        open(options_.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out_pipe[1] < 0) return;
  }
  if (options_.job_control && (pipe2(events, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0)) {
    return;
  }
  events_read_ = events[0];
  control_write_ = control[1];

  const bool job_control = options_.job_control;
  const bool ignore_hangup = options_.ignore_hangup;
  const char* cwd = options_.cwd.empty() ? nullptr : options_.cwd.c_str();
  // Everything the program needs, prepared before fork.
  auto exec_program = [&](int tty) {
    DefaultSignals();
    if (ignore_hangup) signal(SIGHUP, SIG_IGN);
    if (dup2(tty, STDIN_FILENO) < 0) ChildFail("dup2");
    if (dup2(out_pipe[1] >= 0 ? out_pipe[1] : tty, STDOUT_FILENO) < 0) ChildFail("dup2");
    if (dup2(err_pipe[1], STDERR_FILENO) < 0) ChildFail("dup2");
    if (tty > STDERR_FILENO) close(tty);
    if (cwd != nullptr && chdir(cwd) != 0) ChildFail("chdir");
    execve(argv[0], argv.data(), envp.data());
    ChildFail("execve");
  };

  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    DefaultSignals();
    if (setsid() < 0) ChildFail("setsid");
    int tty = open(slave_name.c_str(), O_RDWR);
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) ChildFail("controlling terminal");
    if (!job_control) exec_program(tty);

    // The job-control parent.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    const pid_t job = fork();
    if (job < 0) ChildFail("fork");
    if (job == 0) {
      setpgid(0, 0);
      tcsetpgrp(tty, getpid());
      exec_program(tty);
    }
    setpgid(job, job);
    tcsetpgrp(tty, job);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != tty && fd != events[1] && fd != control[0]) close(fd);
    }
    Event started = {'P', job};
    (void)!write(events[1], &started, sizeof started);
    for (;;) {
      int status;
      if (waitpid(job, &status, WUNTRACED) < 0) {
        if (errno == EINTR) continue;
        ChildFail("waitpid");
      }
      if (WIFSTOPPED(status)) {
        tcsetpgrp(tty, getpgrp());
        Event stopped = {'S', WSTOPSIG(status)};
        (void)!write(events[1], &stopped, sizeof stopped);
        char go;
        if (read(control[0], &go, 1) != 1) {
          kill(-job, SIGKILL);
          continue;
        }
        tcsetpgrp(tty, job);
        kill(-job, SIGCONT);
        continue;
      }
      Event ended = {'X', status};
      (void)!write(events[1], &ended, sizeof ended);
      _exit(0);
    }
  }

  close(err_pipe[1]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (events[1] >= 0) close(events[1]);
  if (control[0] >= 0) close(control[0]);
  for (int fd : {master_, err_read_, out_read_, events_read_}) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  if (!job_control) {
    pid_ = child;
    return;
  }
  parent_ = child;
  const int64_t deadline = NowMs() + options_.timeout_ms;
  while (pid_ < 0 && events_read_ >= 0 && NowMs() < deadline) Pump(10);
  if (pid_ < 0) ADD_FAILURE() << "the job did not start: " << err_;
}

void Job::Pump(int wait_ms) {
  struct Source {
    int* fd;
    std::string* into;
  };
  std::vector<Source> sources = {{&master_, &console_}, {&err_read_, &err_}};
  if (draining_) sources.push_back({&out_read_, &out_});
  sources.push_back({&events_read_, &events_});
  std::vector<struct pollfd> polled;
  std::vector<Source*> which;
  for (Source& s : sources) {
    if (*s.fd < 0) continue;
    polled.push_back({*s.fd, POLLIN, 0});
    which.push_back(&s);
  }
  if (!polled.empty() && poll(polled.data(), polled.size(), wait_ms) > 0) {
    for (size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      char chunk[65536];
      for (;;) {
        ssize_t n = read(*which[i]->fd, chunk, sizeof chunk);
        if (n > 0) {
          which[i]->into->append(chunk, static_cast<size_t>(n));
          continue;
        }
        if (n < 0 && (errno == EINTR)) continue;
        if (n < 0 && errno == EAGAIN) break;
        close(*which[i]->fd);  // the end (EOF, or EIO once the terminal is gone)
        *which[i]->fd = -1;
        break;
      }
    }
  } else if (polled.empty() && wait_ms > 0) {
    poll(nullptr, 0, wait_ms);
  }

  // Events of the job-control parent.
  while (events_.size() >= sizeof(Event)) {
    Event e;
    memcpy(&e, events_.data(), sizeof e);
    events_.erase(0, sizeof e);
    if (e.kind == 'P') pid_ = e.value;
    if (e.kind == 'S') stopped_ = true;
    if (e.kind == 'X') {
      status_ = e.value;
      ended_ = true;
    }
  }
  if (!options_.job_control && pid_ > 0 && !ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
    ended_ = true;
  }
}

void Job::Reap() {
  if (options_.job_control) {
    if (parent_ > 0) {
      while (waitpid(parent_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    parent_ = -1;
  } else if (pid_ > 0 && !ended_) {
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
  }
}

// Whether the program is in a write on its standard output now.
bool Job::WritingStandardOutput() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
  long number = -1;
  std::string fd;
  if (in >> number >> fd) return number == SYS_write && fd == "0x1";
  std::ifstream wchan("/proc/" + std::to_string(pid_) + "/wchan");
  std::string where;
  return wchan >> where && where == "pipe_write";
}

// Whether the test can tell where a program waits.
bool CanSeeWhereProgramsWait() {
  std::ifstream syscall_file("/proc/self/syscall");
  std::string first;
  if (syscall_file >> first) return true;
  std::ifstream wchan("/proc/self/wchan");
  return static_cast<bool>(wchan >> first);
}

// ---------------------------------------------------------------------------
// Files of the scenarios.

// Compares file contents without printing megabytes of them.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                       << ", first difference at byte " << at;
}

// Bytes without any carriage return, so no piece ends at a line end.
std::string NoLineEnds(size_t size, unsigned seed = 1) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (size_t at = 0; at < size; at += 8) {
    const uint64_t word = random();
    memcpy(&bytes[at], &word, std::min<size_t>(8, size - at));
  }
  std::replace(bytes.begin(), bytes.end(), '\r', 'r');
  return bytes;
}

// A whole file, read in large blocks.
std::string Contents(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot read " << path;
    return bytes;
  }
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
  fclose(file);
  return bytes;
}

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::string SignalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return std::to_string(sig);
  }
}

class ReliabilityTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }

  std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }

  // The standard output of a run that is let alone, for the offsets of its
  // records.
  std::string ReferenceOutput(const std::function<void()>& make_files,
                              const std::vector<std::string>& args, std::vector<Step> steps) {
    const std::string kept = dir_;
    dir_ = MakeTempDir();
    make_files();
    RunOptions options;
    options.args = args;
    options.cwd = dir_;
    options.steps = std::move(steps);
    options.stdout_path = MakeTempDir() + "/out";
    RunResult r = RunSplix(options);
    EXPECT_FALSE(r.timed_out);
    std::string out = Contents(options.stdout_path);
    dir_ = kept;
    return out;
  }

  // BIG.ZIP of 2500 bytes: cut with /C BIG.ZIP 1 into 1024 + 1024 + 452.
  std::string MakeBigZip() {
    const std::string original = NoLineEnds(2500);
    WriteFile(Path("BIG.ZIP"), original);
    return original;
  }

  // A.001 (40000 bytes), A.002 (0 bytes), A.003 (5 bytes), A.000 listing them.
  std::string MakeThreePieces() {
    const std::string a1 = NoLineEnds(40000, 2);
    WriteFile(Path("A.001"), a1);
    WriteFile(Path("A.002"), "");
    WriteFile(Path("A.003"), "three");
    WriteFile(Path("A.000"), "A.001\r\nA.002\r\nA.003\r\n");
    return a1 + "three";
  }

  // Every piece BIG.001, BIG.002, ... that exists holds the original's bytes
  // at its place; the last one may stop early. Returns how many there are.
  int CheckPieces(std::string_view base, const std::string& original) {
    size_t at = 0;
    int count = 0;
    for (int n = 1; n < 1000; ++n) {
      std::string number = std::to_string(n);
      std::string name = std::string(base) + std::string(3 - number.size(), '0') + number;
      if (!Exists(Path(name))) break;
      std::string bytes = Contents(Path(name));
      EXPECT_TRUE(SameBytes(bytes, original.substr(at, bytes.size()))) << name;
      at += bytes.size();
      ++count;
    }
    return count;
  }

  // The pieces that a log file lists, joined.
  std::string Joined(std::string_view log) const {
    std::string list = Contents(Path(log));
    std::string joined;
    for (size_t at = 0; at < list.size();) {
      size_t end = list.find("\r\n", at);
      if (end == std::string::npos) break;
      joined += Contents(Path(list.substr(at, end - at)));
      at = end + 2;
    }
    return joined;
  }

  std::string dir_;
};

// ---------------------------------------------------------------------------
// Interrupts at each phase of a cut.

struct CutPhase {
  const char* name;
  std::string record;  // the record of the standard output where the run waits
  // What exists while it waits, and what is left after the interrupt.
  std::vector<std::string> while_waiting;
  std::vector<std::string> left;
};

TEST_F(ReliabilityTest, InterruptsAtEachPhaseOfACut) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  const std::vector<std::string> args = {"/C", "BIG.ZIP", "1"};
  const std::string reference = ReferenceOutput([&] { MakeBigZip(); }, args, {{"? [Y/N] ", "N"}});
  const std::vector<std::string> pieces = {"BIG.001", "BIG.002", "BIG.003"};
  const CutPhase phases[] = {
      {"before the checks", "\r\nMaximum size of the pieces:", {"BIG.ZIP"}, {"BIG.ZIP"}},
      {"the log file just created",
       "\r\nCreated the log file: ",
       {"BIG.$$$", "BIG.ZIP"},
       {"BIG.ZIP"}},
      {"the file to cut just opened", "\r\nCutting file: ", {"BIG.$$$", "BIG.ZIP"}, {"BIG.ZIP"}},
      {"between two pieces",
       "\rBIG.002  1024 bytes",
       {"BIG.$$$", "BIG.001", "BIG.002", "BIG.ZIP"},
       {"BIG.001", "BIG.002", "BIG.ZIP"}},
      {"the log file closed, not yet renamed",
       "\rTemporary log file created: ",
       {"BIG.$$$", "BIG.001", "BIG.002", "BIG.003", "BIG.ZIP"},
       {"BIG.$$$", "BIG.001", "BIG.002", "BIG.003", "BIG.ZIP"}},
      {"the log file renamed",
       "\r\nCreated log file: ",
       {"BIG.000", "BIG.001", "BIG.002", "BIG.003", "BIG.ZIP"},
       {"BIG.000", "BIG.001", "BIG.002", "BIG.003", "BIG.ZIP"}},
  };
  for (const CutPhase& phase : phases) {
    const size_t at = reference.find(phase.record);
    ASSERT_NE(at, std::string::npos) << phase.record << " in " << Visible(reference);
    for (int sig : kSignals) {
      SCOPED_TRACE(std::string(phase.name) + ", " + SignalName(sig));
      dir_ = MakeTempDir();
      const std::string original = MakeBigZip();
      JobOptions options;
      options.args = args;
      options.cwd = dir_;
      options.block_output_at = static_cast<int64_t>(at);
      Job job(options);
      ASSERT_TRUE(job.started());
      ASSERT_TRUE(job.WaitBlockedOnOutput());
      EXPECT_EQ(ListDir(dir_), phase.while_waiting);
      job.Signal(sig);
      JobResult r = job.Finish();
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.term_signal, sig);
      EXPECT_TRUE(r.termios_restored);
      EXPECT_EQ(r.out, reference.substr(0, at));
      EXPECT_EQ(ListDir(dir_), phase.left);
      EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
      CheckPieces("BIG.", original);
      for (const char* log : {"BIG.$$$", "BIG.000"}) {
        if (Exists(Path(log))) {
          EXPECT_EQ(Contents(Path(log)), "BIG.001\r\nBIG.002\r\nBIG.003\r\n") << log;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Interrupts at each phase of a restore.

struct RestorePhase {
  const char* name;
  std::string record;
  std::string answer;  // typed at the clean-up question first, if not empty
  std::vector<std::string> while_waiting;
  std::vector<std::string> left;
};

TEST_F(ReliabilityTest, InterruptsAtEachPhaseOfARestore) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  const std::vector<std::string> args = {"/R", "A.BIN"};
  const std::string reference =
      ReferenceOutput([&] { MakeThreePieces(); }, args, {{"? [Y/N] ", "Y"}});
  const std::vector<std::string> all = {"A.000", "A.001", "A.002", "A.003"};
  const std::vector<std::string> all_and_restored = {"A.000", "A.001", "A.002", "A.003", "A.BIN"};
  const RestorePhase phases[] = {
      {"before the checks", "\r\nSPLIX: ", "", all, all},
      {"the restored file just created", "\r\nRestoring file: ", "", all_and_restored, all},
      {"the log file just opened", "\r\nReading the log file: ", "", all_and_restored, all},
      {"within a piece", "\rA.001      7232 bytes", "", all_and_restored, all},
      {"before the last piece", "\rA.003         5 bytes", "", all_and_restored, all},
      {"the restored file closed", "\rCreated: ", "", all_and_restored, all_and_restored},
      {"deleting the pieces",
       "\rDeleting: A.002",
       "Y",
       {"A.000", "A.002", "A.003", "A.BIN"},
       {"A.000", "A.002", "A.003", "A.BIN"}},
  };
  for (const RestorePhase& phase : phases) {
    const size_t at = reference.find(phase.record);
    ASSERT_NE(at, std::string::npos) << phase.record << " in " << Visible(reference);
    for (int sig : kSignals) {
      SCOPED_TRACE(std::string(phase.name) + ", " + SignalName(sig));
      dir_ = MakeTempDir();
      const std::string original = MakeThreePieces();
      JobOptions options;
      options.args = args;
      options.cwd = dir_;
      options.block_output_at = static_cast<int64_t>(at);
      Job job(options);
      ASSERT_TRUE(job.started());
      if (!phase.answer.empty()) {
        ASSERT_TRUE(job.WaitFor("? [Y/N] "));
        job.Type(phase.answer);
      }
      ASSERT_TRUE(job.WaitBlockedOnOutput());
      EXPECT_EQ(ListDir(dir_), phase.while_waiting);
      job.Signal(sig);
      JobResult r = job.Finish();
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.term_signal, sig);
      EXPECT_TRUE(r.termios_restored);
      EXPECT_EQ(ListDir(dir_), phase.left);
      if (Exists(Path("A.BIN"))) {
        EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original));
      }
      if (Exists(Path("A.000"))) {
        EXPECT_EQ(Contents(Path("A.000")), "A.001\r\nA.002\r\nA.003\r\n");
      }
      if (Exists(Path("A.001"))) {
        EXPECT_EQ(Contents(Path("A.001")), original.substr(0, 40000));
      }
      if (Exists(Path("A.003"))) {
        EXPECT_EQ(Contents(Path("A.003")), "three");
      }
    }
  }
}

// A kill (or a crash, or a power cut) cannot be handled: what was being
// written stays as far as it got. The log file under its final name is never
// incomplete, but a partly restored file keeps the final name.
TEST_F(ReliabilityTest, AKillLeavesThePartialResultAsFarAsItGot) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  struct {
    std::vector<std::string> args;
    std::string record;
    std::vector<std::string> left;
  } cases[] = {
      {{"/C", "BIG.ZIP", "1"},
       "\rBIG.002  1024 bytes",
       {"BIG.$$$", "BIG.001", "BIG.002", "BIG.ZIP"}},
      {{"/R", "A.BIN"}, "\rA.001      7232 bytes", {"A.000", "A.001", "A.002", "A.003", "A.BIN"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const bool cut = c.args[0] == "/C";
    const auto make = [&] {
      if (cut) {
        MakeBigZip();
      } else {
        MakeThreePieces();
      }
    };
    const std::string reference = ReferenceOutput(make, c.args, {{"? [Y/N] ", "N"}});
    const size_t at = reference.find(c.record);
    ASSERT_NE(at, std::string::npos);
    dir_ = MakeTempDir();
    const std::string original = cut ? MakeBigZip() : MakeThreePieces();
    JobOptions options;
    options.args = c.args;
    options.cwd = dir_;
    options.block_output_at = static_cast<int64_t>(at);
    Job job(options);
    ASSERT_TRUE(job.WaitBlockedOnOutput());
    job.Signal(SIGKILL);
    JobResult r = job.Finish();
    EXPECT_EQ(r.term_signal, SIGKILL);
    EXPECT_FALSE(r.termios_restored);  // nothing could give the terminal back
    EXPECT_EQ(ListDir(dir_), c.left);
    if (cut) {
      EXPECT_EQ(Contents(Path("BIG.$$$")), "BIG.001\r\n");
      CheckPieces("BIG.", original);
      EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
    } else {
      EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original.substr(0, 32768)));
      EXPECT_EQ(Contents(Path("A.000")), "A.001\r\nA.002\r\nA.003\r\n");
    }
  }
}

// ---------------------------------------------------------------------------
// Interrupts at each question.

TEST_F(ReliabilityTest, InterruptsAtEachQuestion) {
  for (int sig : kSignals) {
    SCOPED_TRACE(SignalName(sig));
    RunOptions options;

    // The cut's question: the cut is complete and stays so.
    dir_ = MakeTempDir();
    std::string original = MakeBigZip();
    options.args = {"/C", "BIG.ZIP", "1"};
    options.cwd = dir_;
    options.steps = {{"Delete BIG.ZIP? [Y/N] ", "", sig}};
    RunResult r = RunSplix(options);
    EXPECT_EQ(r.term_signal, sig);
    EXPECT_TRUE(r.termios_restored);
    EXPECT_EQ(ListDir(dir_),
              (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.002", "BIG.003", "BIG.ZIP"}));
    EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
    EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));

    // The question about a missing piece: the partly restored file goes.
    dir_ = MakeTempDir();
    original = MakeThreePieces();
    ASSERT_EQ(unlink(Path("A.003").c_str()), 0);
    options.args = {"/R", "A.BIN"};
    options.cwd = dir_;
    options.steps = {{"away? [Y/N] ", "", sig}};
    r = RunSplix(options);
    EXPECT_EQ(r.term_signal, sig);
    EXPECT_TRUE(r.termios_restored);
    EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002"}));

    // The clean-up question: the restored file is complete and stays.
    dir_ = MakeTempDir();
    original = MakeThreePieces();
    options.cwd = dir_;
    options.steps = {{"fragments? [Y/N] ", "", sig}};
    r = RunSplix(options);
    EXPECT_EQ(r.term_signal, sig);
    EXPECT_TRUE(r.termios_restored);
    EXPECT_EQ(ListDir(dir_),
              (std::vector<std::string>{"A.000", "A.001", "A.002", "A.003", "A.BIN"}));
    EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original));
  }
}

// The interrupt key itself, typed at the question about a missing piece.
TEST_F(ReliabilityTest, CtrlCTypedAtTheMissingPieceQuestion) {
  MakeThreePieces();
  ASSERT_EQ(unlink(Path("A.003").c_str()), 0);
  RunOptions options;
  options.args = {"/R", "A.BIN"};
  options.cwd = dir_;
  options.steps = {{"away? [Y/N] ", "\x03"}};
  RunResult r = RunSplix(options);
  EXPECT_EQ(r.term_signal, SIGINT);
  EXPECT_TRUE(r.termios_restored);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002"}));
}

// ---------------------------------------------------------------------------
// Interrupts wherever they land in a large cut or restore.

constexpr size_t kLarge = 24 * 1024 * 1024 + 12345;

TEST_F(ReliabilityTest, InterruptsAnywhereInALargeCut) {
  const std::string original = NoLineEnds(kLarge, 5);
  for (int sig : kSignals) {
    SCOPED_TRACE(SignalName(sig));
    dir_ = MakeTempDir();
    WriteFile(Path("BIG.ZIP"), original);
    RunOptions options;
    options.args = {"/C", "BIG.ZIP", "1000"};
    options.cwd = dir_;
    // The first piece's status: "BIG.001****** bytes".
    options.steps = {{"Cutting file: ", ""}, {"****** bytes", "", sig}};
    RunResult r = RunSplix(options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.term_signal, sig);
    EXPECT_TRUE(r.termios_restored);
    EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
    const int pieces = CheckPieces("BIG.", original);
    EXPECT_GE(pieces, 1);
    // A temporary log file is left only once it was closed, complete.
    for (const char* log : {"BIG.$$$", "BIG.000"}) {
      if (Exists(Path(log))) {
        EXPECT_TRUE(SameBytes(Joined(log), original)) << log;
      }
    }
    EXPECT_FALSE(Exists(Path("BIG.$$$")) && Exists(Path("BIG.000")));
  }
}

TEST_F(ReliabilityTest, InterruptsAnywhereInALargeRestore) {
  const std::string original = NoLineEnds(kLarge, 6);
  const size_t piece = 1024 * 1024;
  std::string log;
  std::vector<std::string> pieces;
  for (size_t at = 0, n = 1; at < original.size(); at += piece, ++n) {
    std::string number = std::to_string(n);
    pieces.push_back("A." + std::string(3 - number.size(), '0') + number);
    log += pieces.back() + "\r\n";
  }
  for (int sig : kSignals) {
    SCOPED_TRACE(SignalName(sig));
    dir_ = MakeTempDir();
    for (size_t i = 0; i < pieces.size(); ++i) {
      WriteFile(Path(pieces[i]), original.substr(i * piece, piece));
    }
    WriteFile(Path("A.000"), log);
    RunOptions options;
    options.args = {"/R", "A.BIN"};
    options.cwd = dir_;
    options.steps = {{"Reading the log file: ", ""}, {" bytes", "", sig}};
    RunResult r = RunSplix(options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.term_signal, sig);
    EXPECT_TRUE(r.termios_restored);
    // Either no restored file, or (once it was closed) the complete one.
    if (Exists(Path("A.BIN"))) {
      EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original))
          << "a partly restored file was left";
    }
    EXPECT_EQ(Contents(Path("A.000")), log);
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_TRUE(SameBytes(Contents(Path(pieces[i])), original.substr(i * piece, piece)))
          << pieces[i];
    }
  }
}

// ---------------------------------------------------------------------------
// Ctrl-Z and fg.

TEST_F(ReliabilityTest, CtrlZAtTheQuestionGivesTheTerminalBackAndFgResumesRawInput) {
  const std::string original = MakeBigZip();
  JobOptions options;
  options.args = {"/C", "BIG.ZIP", "1"};
  options.cwd = dir_;
  options.job_control = true;
  Job job(options);
  ASSERT_TRUE(job.started());
  ASSERT_TRUE(job.WaitFor("Delete BIG.ZIP? [Y/N] "));
  EXPECT_TRUE(job.Raw());
  job.Type("\x1a");
  ASSERT_TRUE(job.WaitStopped());
  EXPECT_TRUE(job.ModeAsBefore()) << "the terminal is not in its normal mode while stopped";
  EXPECT_TRUE(job.Mode().c_lflag & ECHO);
  job.Continue();
  EXPECT_TRUE(job.WaitRaw()) << "raw input did not resume";
  job.Type("N");  // a single key, no Enter: only raw input reads it
  JobResult r = job.Finish();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.termios_restored);
  EXPECT_NE(r.console.find("Keeping the original file: BIG.ZIP"), std::string::npos)
      << Visible(r.console);
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));
}

TEST_F(ReliabilityTest, CtrlZDuringALargeCutThenFgFinishesTheCut) {
  const std::string original = NoLineEnds(kLarge, 7);
  WriteFile(Path("BIG.ZIP"), original);
  JobOptions options;
  options.args = {"/C", "BIG.ZIP", "1000"};
  options.cwd = dir_;
  options.job_control = true;
  Job job(options);
  ASSERT_TRUE(job.started());
  ASSERT_TRUE(job.WaitFor("****** bytes"));  // the first piece is written
  job.Type("\x1a");
  ASSERT_TRUE(job.WaitStopped());
  EXPECT_TRUE(job.ModeAsBefore());
  job.Continue();
  ASSERT_TRUE(job.WaitFor("Delete BIG.ZIP? [Y/N] "));
  EXPECT_TRUE(job.Raw());
  job.Type("n");
  JobResult r = job.Finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.termios_restored);
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));
}

// ---------------------------------------------------------------------------
// The terminal goes away.

TEST_F(ReliabilityTest, HangUpAtTheMissingPieceQuestionRemovesThePartlyRestoredFile) {
  MakeThreePieces();
  ASSERT_EQ(unlink(Path("A.003").c_str()), 0);
  JobOptions options;
  options.args = {"/R", "A.BIN"};
  options.cwd = dir_;
  Job job(options);
  ASSERT_TRUE(job.WaitFor("away? [Y/N] "));
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002", "A.BIN"}));
  job.HangUp();
  JobResult r = job.Finish();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.term_signal, SIGHUP);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002"}));
}

TEST_F(ReliabilityTest, HangUpAtTheCutQuestionKeepsTheCompleteCut) {
  const std::string original = MakeBigZip();
  JobOptions options;
  options.args = {"/C", "BIG.ZIP", "1"};
  options.cwd = dir_;
  Job job(options);
  ASSERT_TRUE(job.WaitFor("? [Y/N] "));
  job.HangUp();
  JobResult r = job.Finish();
  EXPECT_EQ(r.term_signal, SIGHUP);
  EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
  EXPECT_TRUE(SameBytes(Joined("BIG.000"), original));
}

// With hang-ups ignored (nohup) the run outlives its terminal: the key of the
// question cannot be read. When the messages go to that same terminal, the
// report of the failed read cannot be written either: the fatal stop.
TEST_F(ReliabilityTest, HangUpIgnoredWithTheConsoleOnTheTerminalIsTheFatalStop) {
  MakeThreePieces();
  ASSERT_EQ(unlink(Path("A.003").c_str()), 0);
  JobOptions options;
  options.args = {"/R", "A.BIN"};
  options.cwd = dir_;
  options.ignore_hangup = true;
  Job job(options);
  ASSERT_TRUE(job.WaitFor("away? [Y/N] "));
  job.HangUp();
  JobResult r = job.Finish();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.err.find("splix: stopped: writing to the standard output failed"), std::string::npos)
      << r.err;
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002"}));
}

// The same with the messages redirected to a file: the failed read is
// reported there, then ending the line on the screen fails too. Either way
// the partly restored file does not outlive the run.
TEST_F(ReliabilityTest, HangUpIgnoredWithTheConsoleInAFileRemovesThePartlyRestoredFile) {
  MakeThreePieces();
  ASSERT_EQ(unlink(Path("A.003").c_str()), 0);
  JobOptions options;
  options.args = {"/R", "A.BIN"};
  options.cwd = dir_;
  options.ignore_hangup = true;
  options.stdout_path = MakeTempDir() + "/out";
  Job job(options);
  ASSERT_TRUE(job.WaitFor("away? [Y/N] "));
  job.HangUp();
  JobResult r = job.Finish();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(EndsWith(Contents(options.stdout_path), Line("*** YES: error during read") + kEnd))
      << Visible(Contents(options.stdout_path));
  EXPECT_NE(r.err.find("splix: stopped: writing to the screen failed"), std::string::npos) << r.err;
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002"}));
}

// ---------------------------------------------------------------------------
// The console cannot be written.

TEST_F(ReliabilityTest, ConsoleOnAFullDeviceOrAClosedPipeStopsBeforeAnyFile) {
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "closed pipe" : "/dev/full");
    for (bool cut : {true, false}) {
      dir_ = MakeTempDir();
      const std::string original = cut ? MakeBigZip() : MakeThreePieces();
      const std::vector<std::string> before = ListDir(dir_);
      RunOptions options;
      options.args = cut ? std::vector<std::string>{"/C", "BIG.ZIP", "1"}
                         : std::vector<std::string>{"/R", "A.BIN"};
      options.cwd = dir_;
      if (pipe) {
        options.stdout_closed_pipe = true;
      } else {
        options.stdout_path = "/dev/full";
      }
      RunResult r = RunSplix(options);
      EXPECT_EQ(r.exit_code, 4);
      EXPECT_EQ(r.term_signal, 0);
      EXPECT_TRUE(r.termios_restored);
      EXPECT_NE(r.err.find("splix: stopped: writing to the standard output failed"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(ListDir(dir_), before);
      if (cut) {
        EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
      }
    }
  }
}

// The reader of the standard output goes away in the middle of the run.
TEST_F(ReliabilityTest, ConsolePipeClosedMidwayRemovesThePartialResult) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  struct {
    std::vector<std::string> args;
    std::string record;
    std::vector<std::string> left;
  } cases[] = {
      {{"/C", "BIG.ZIP", "1"}, "\rBIG.002  1024 bytes", {"BIG.001", "BIG.002", "BIG.ZIP"}},
      {{"/R", "A.BIN"}, "\rA.001      7232 bytes", {"A.000", "A.001", "A.002", "A.003"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const bool cut = c.args[0] == "/C";
    const auto make = [&] {
      if (cut) {
        MakeBigZip();
      } else {
        MakeThreePieces();
      }
    };
    const std::string reference = ReferenceOutput(make, c.args, {{"? [Y/N] ", "N"}});
    const size_t at = reference.find(c.record);
    ASSERT_NE(at, std::string::npos);
    dir_ = MakeTempDir();
    const std::string original = cut ? MakeBigZip() : MakeThreePieces();
    JobOptions options;
    options.args = c.args;
    options.cwd = dir_;
    options.block_output_at = static_cast<int64_t>(at);
    Job job(options);
    ASSERT_TRUE(job.WaitBlockedOnOutput());
    job.CloseOutput();
    JobResult r = job.Finish();
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_TRUE(r.termios_restored);
    EXPECT_NE(r.err.find("splix: stopped: writing to the standard output failed"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ListDir(dir_), c.left);
    if (cut) {
      EXPECT_TRUE(SameBytes(Contents(Path("BIG.ZIP")), original));
      CheckPieces("BIG.", original);
    } else {
      EXPECT_EQ(Contents(Path("A.001")), original.substr(0, 40000));
    }
  }
}

// ---------------------------------------------------------------------------
// Files that change while the program works on them.

TEST_F(ReliabilityTest, AFileThatShrinksWhileItIsCut) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  const std::vector<std::string> args = {"/C", "BIG.ZIP", "1"};
  const std::string reference = ReferenceOutput([&] { MakeBigZip(); }, args, {{"? [Y/N] ", "N"}});
  const size_t at = reference.find("\rBIG.001  1024 bytes");
  ASSERT_NE(at, std::string::npos);
  const std::string original = MakeBigZip();
  JobOptions options;
  options.args = args;
  options.cwd = dir_;
  options.block_output_at = static_cast<int64_t>(at);
  Job job(options);
  ASSERT_TRUE(job.WaitBlockedOnOutput());
  ASSERT_EQ(truncate(Path("BIG.ZIP").c_str(), 1500), 0);
  JobResult r = job.Finish();
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(r.termios_restored);
  EXPECT_TRUE(EndsWith(r.out, Line("*** SPLIX: Premature end to the file to cut:") +
                                  Line(kIndent + "BIG.ZIP") +
                                  Line(kIndent + "Unexpected end of file encountered.") +
                                  Line(kIndent + "Check the above file for completeness.") + kEnd))
      << Visible(r.out);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.001", "BIG.ZIP"}));
  EXPECT_EQ(Contents(Path("BIG.001")), original.substr(0, 1024));
  EXPECT_TRUE(
      SameBytes(Contents(Path("BIG.ZIP")), original.substr(0, 1500)));  // as the test left it
}

TEST_F(ReliabilityTest, APieceThatShrinksWhileItIsRestored) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  const std::vector<std::string> args = {"/R", "A.BIN"};
  const std::string reference =
      ReferenceOutput([&] { MakeThreePieces(); }, args, {{"? [Y/N] ", "N"}});
  const size_t at = reference.find("\rA.001     40000 bytes");
  ASSERT_NE(at, std::string::npos);
  const std::string original = MakeThreePieces();
  JobOptions options;
  options.args = args;
  options.cwd = dir_;
  options.block_output_at = static_cast<int64_t>(at);
  Job job(options);
  ASSERT_TRUE(job.WaitBlockedOnOutput());
  ASSERT_EQ(truncate(Path("A.001").c_str(), 100), 0);
  JobResult r = job.Finish();
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(r.termios_restored);
  EXPECT_TRUE(EndsWith(r.out, Line("*** SPLIX: Premature end of the file fragment:") +
                                  Line(kIndent + "A.001") +
                                  Line(kIndent + "Unexpected end of file encountered.") +
                                  Line(kIndent + "Check the above file for completeness.") + kEnd))
      << Visible(r.out);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"A.000", "A.001", "A.002", "A.003"}));
  EXPECT_EQ(Contents(Path("A.000")), "A.001\r\nA.002\r\nA.003\r\n");
  EXPECT_EQ(Contents(Path("A.003")), "three");
}

TEST_F(ReliabilityTest, APieceThatGrowsWhileItIsRestoredGivesOnlyItsSizeWhenChecked) {
  if (!CanSeeWhereProgramsWait()) GTEST_SKIP() << "no /proc/PID/syscall or wchan here";
  const std::vector<std::string> args = {"/R", "A.BIN"};
  const std::string reference =
      ReferenceOutput([&] { MakeThreePieces(); }, args, {{"? [Y/N] ", "N"}});
  const size_t at = reference.find("\rA.001     40000 bytes");
  ASSERT_NE(at, std::string::npos);
  const std::string original = MakeThreePieces();
  JobOptions options;
  options.args = args;
  options.cwd = dir_;
  options.block_output_at = static_cast<int64_t>(at);
  Job job(options);
  ASSERT_TRUE(job.WaitBlockedOnOutput());
  {
    std::ofstream grow(Path("A.001"), std::ios::binary | std::ios::app);
    grow << "appended later";
  }
  job.ReleaseOutput();
  ASSERT_TRUE(job.WaitFor("fragments? [Y/N] "));
  job.Type("N");
  JobResult r = job.Finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(SameBytes(Contents(Path("A.BIN")), original));
}

// ---------------------------------------------------------------------------
// The moments around the partial result's creation and its removal.
//
// strace holds the program for half a second right after the system call
// that creates the partial result, or right after the one that closes it
// before its removal on a failure; Ctrl-C is typed while it is held, so the
// interrupt arrives at exactly that point.

// The path of a program found on PATH, or "".
std::string OnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path == nullptr ? "/usr/bin:/bin" : path;
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = std::min(dirs.find(':', at), dirs.size());
    std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

struct Window {
  const char* name;
  std::vector<std::string> args;
  std::string faults;  // for the fault build; empty: the real program
  std::string call;    // the system call after which the program is held
  std::string file;    // the partial result
  std::vector<std::string> left;
};

class ReliabilityWindowTest : public ReliabilityTest {
 protected:
  void SetUp() override {
    ReliabilityTest::SetUp();
    strace_ = OnPath("strace");
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed";
    RunOptions probe;
    probe.program = strace_;
    probe.args = {"-qq", "-o", "/dev/null", "/bin/true"};
    probe.no_terminal = true;
    if (RunSplix(probe).exit_code != 0) GTEST_SKIP() << "strace cannot trace here";
  }

  void Interrupt(const Window& w) {
    SCOPED_TRACE(w.name);
    dir_ = MakeTempDir();
    const std::string original = w.args[0] == "/C" ? MakeBigZip() : MakeThreePieces();
    char real[4096];
    ASSERT_NE(realpath(dir_.c_str(), real), nullptr);
    const std::string trace = MakeTempDir() + "/trace";
    JobOptions options;
    options.program = strace_;
    // A file descriptor is matched by its full path, a path argument as given.
    const std::string traced = w.call == "close" ? std::string(real) + "/" + w.file : w.file;
    options.args = {"-f",
                    "-qq",
                    "-o",
                    trace,
                    "-P",
                    traced,
                    "-e",
                    "trace=" + w.call,
                    "-e",
                    "inject=" + w.call + ":delay_exit=500000",
                    w.faults.empty() ? SPLIX_BINARY : SPLIX_FAULTY_BINARY};
    options.args.insert(options.args.end(), w.args.begin(), w.args.end());
    options.cwd = dir_;
    if (!w.faults.empty()) options.env = {"SPLIX_FAULTS=" + w.faults};
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.WaitUntil([&] {
      std::ifstream in(trace);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return text.find("(DELAYED)") != std::string::npos;
    })) << "the call was never held";
    job.Type("\x03");
    JobResult r = job.Finish();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.term_signal, SIGINT);
    EXPECT_TRUE(r.termios_restored);
    EXPECT_EQ(ListDir(dir_), w.left) << Contents(trace);
  }

  std::string strace_;
};

// BUG: between the creation of the file and its marking as the partial
// result, an interrupt leaves the new file behind (an empty BIG.$$$, or an
// empty restored file under the final name).
TEST_F(ReliabilityWindowTest, DISABLED_AnInterruptRightAfterThePartialResultIsCreatedRemovesIt) {
  const Window windows[] = {
      {"the temporary log file", {"/C", "BIG.ZIP", "1"}, "", "openat", "BIG.$$$", {"BIG.ZIP"}},
      {"the restored file",
       {"/R", "A.BIN"},
       "",
       "openat",
       "A.BIN",
       {"A.000", "A.001", "A.002", "A.003"}},
  };
  for (const Window& w : windows) Interrupt(w);
}

// BUG: a failure unmarks the partial result before it removes it; an
// interrupt in between leaves it behind (a half-written BIG.$$$, or a partly
// restored file under the final name).
TEST_F(ReliabilityWindowTest, DISABLED_AnInterruptWhileAFailureRemovesThePartialResultRemovesIt) {
  const Window windows[] = {
      {"the temporary log file",
       {"/C", "BIG.ZIP", "1"},
       "read#2=-1",
       "close",
       "BIG.$$$",
       {"BIG.001", "BIG.ZIP"}},
      {"the restored file",
       {"/R", "A.BIN"},
       "read:A.001#2=18476",
       "close",
       "A.BIN",
       {"A.000", "A.001", "A.002", "A.003"}},
  };
  for (const Window& w : windows) Interrupt(w);
}

}  // namespace
}  // namespace splix::test
