#include "tests/pty_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace splix::test {
namespace {

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // Two owners would close the same number twice, the second time perhaps a file opened since.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes what is held before taking the new descriptor; without an argument it only closes. `fd`
  // must not be the one already held.
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A pipe whose ends are closed on exec (dup2 onto 0, 1, 2 clears that).
bool MakePipe(Fd* read_end, Fd* write_end) {
  int ends[2];
  // Without close-on-exec the program would inherit the runner's ends, and a pipe would not reach
  // its end while such a copy stays open.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  read_end->Reset(ends[0]);
  write_end->Reset(ends[1]);
  return true;
}

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The monotonic clock keeps deadlines right when the time of day is set during a run.
int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// VMIN and VTIME are compared beside the flags because they govern reads in raw mode; speeds and
// the other control characters are left out.
bool SameMode(const struct termios& a, const struct termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Reads what is available now. Returns false once the descriptor has
// reached its end (EOF, or EIO from a master whose terminal is closed).
bool ReadAvailable(int fd, std::string* into) {
  // The descriptor must be non-blocking: the loop reads until EAGAIN, and on a blocking one it
  // would wait here past every deadline.
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      into->append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
}

// Writes all bytes to a non-blocking descriptor, waiting while it is full.
bool WriteAll(int fd, std::string_view bytes, int64_t deadline) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // The deadline counts only while nothing can be written; bytes that are accepted at once go
    // out even after it.
    if (NowMs() >= deadline) return false;
    struct pollfd p = {fd, POLLOUT, 0};
    // Short slices, so the deadline is looked at again even if room never comes.
    poll(&p, 1, 10);
  }
  return true;
}

// The Windows build under wine, when SPLIX_E2E_PROGRAM names its program:
// runs that take the default program start it so instead.
std::string WindowsProgram(const RunOptions& options) {
  const char* program = getenv("SPLIX_E2E_PROGRAM");
  return options.program.empty() && program != nullptr ? program : "";
}

// execve does not search PATH, so the search is done here. With "/a:/b" the entries end at 2 and
// 5, and `at` then becomes 6, past the size, which ends the loop. A name found nowhere is returned
// bare.
std::string OnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path == nullptr ? "/usr/bin:/bin" : path;
  for (size_t at = 0; at <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return name;
}

std::string Wine() {
  const char* wine = getenv("SPLIX_E2E_WINE");
  return wine != nullptr && *wine != '\0' ? wine : OnPath("wine");
}

// Wine's drive Z: is the root folder.
std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + std::filesystem::absolute(path).string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

// Appends what was added to a file since the last call.
void ReadAppended(int fd, std::string* into) {
  // The descriptor's own offset remembers where the last call stopped. The end of the file is not
  // final here, since the file may still grow, so nothing is closed.
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) into->append(chunk, static_cast<size_t>(n));
}

std::string DefaultProgram() {
#ifdef SPLIX_BINARY
  return SPLIX_BINARY;
#else
  return "splix";
#endif
}

// The environment of the child: ours, with the extra entries replacing
// entries of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    // Whole names are compared: an extra TERM=dumb drops our TERM=xterm but leaves TERMCAP alone.
    bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
      return std::string_view(x).substr(0, x.find('=')) == name;
    });
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers lead into the strings themselves, so `texts` must stay alive and unchanged until
// execve; the null at the end closes the list as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In a child, after fork: only async-signal-safe calls from here on.
[[noreturn]] void ChildFail(const char* what) {
  const char* reason = strerror(errno);
  (void)!write(STDERR_FILENO, "pty_runner: ", 12);
  (void)!write(STDERR_FILENO, what, strlen(what));
  (void)!write(STDERR_FILENO, ": ", 2);
  (void)!write(STDERR_FILENO, reason, strlen(reason));
  (void)!write(STDERR_FILENO, "\n", 1);
  // _exit skips the exit handlers copied by fork; with exit, the child would run the destructor of
  // TempDirs and remove the scratch directories of the tests still running.
  _exit(127);
}

// Ignored signals and the blocked mask survive execve, so without this the program would inherit
// them from whatever started the tests. The calls for SIGKILL and SIGSTOP fail, without effect.
void DefaultSignals() {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// What the job-control parent reports.
struct Event {
  int32_t kind;   // 'P' the program's pid, 'S' it stopped, 'X' it ended
  int32_t value;  // the pid, the stop signal, the wait status
};

// In the child that leads the terminal's session: runs the job like a
// shell, reporting on `events` and continuing it on a byte from `control`.
template <typename ExecProgram>
[[noreturn]] void JobControlParent(int tty, int events, int control,
                                   const ExecProgram& exec_program) {
  // Once the job has the terminal this process is in the background, where tcsetpgrp would stop it
  // with SIGTTOU.
  signal(SIGTTOU, SIG_IGN);
  // A hang-up reaches the session's leader as well, which has to live on to report how the job
  // ended.
  signal(SIGHUP, SIG_IGN);
  const pid_t job = fork();
  if (job < 0) ChildFail("fork");
  if (job == 0) {
    // Parent and child both set the group and the foreground, so it holds whichever runs first.
    // SIGTTOU is still ignored here, which lets the child take the terminal; exec_program resets
    // it afterwards.
    setpgid(0, 0);
    tcsetpgrp(tty, getpid());
    exec_program();
  }
  setpgid(job, job);
  tcsetpgrp(tty, job);
  // No exec happens here, so close-on-exec does not help: a copy of the standard error's write end
  // kept in this process would put off the end the runner waits for.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != tty && fd != events && fd != control) close(fd);
  }
  // The program is a grandchild of the runner, which learns its pid only from this report.
  Event started = {'P', job};
  (void)!write(events, &started, sizeof started);
  for (;;) {
    int status;
    if (waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ChildFail("waitpid");
    }
    if (WIFSTOPPED(status)) {
      tcsetpgrp(tty, getpgrp());
      Event stopped = {'S', WSTOPSIG(status)};
      (void)!write(events, &stopped, sizeof stopped);
      char go;
      // Waits for the runner's go-ahead. An end of file means the runner is gone or has closed its
      // end: the job is killed, and the next waitpid reports that end.
      if (read(control, &go, 1) != 1) {
        kill(-job, SIGKILL);
        continue;
      }
      // The terminal goes back before the job continues; the other way round the job could touch
      // it from the background and stop again.
      tcsetpgrp(tty, job);
      kill(-job, SIGCONT);
      continue;
    }
    // The wait status goes over undecoded, so Finish reads it the same way with or without job
    // control.
    Event ended = {'X', status};
    (void)!write(events, &ended, sizeof ended);
    _exit(0);
  }
}

// Wine's drawing of the console, read back as the bytes the program wrote
// there: line feeds (which wine sends only once it draws below them) and
// carriage returns, text, the cursor moved forward over blanks, and a line
// blanked from its start as the program blanks it, with 79 blanks. What
// differs only in bytes with the same effect on the console reads the same.
class DrawnScreen {
 public:
  // Takes the bytes drawn since the last call; returns what they decode to
  // so far. Keys echoed by the terminal are left out.
  std::string Add(std::string_view drawn) {
    std::string decoded;
    unread_.append(drawn);
    size_t at = 0;
    while (at < unread_.size()) {
      if (!echo_.empty()) {
        const std::string_view rest = std::string_view(unread_).substr(at);
        if (rest.size() < echo_.size() && echo_.compare(0, rest.size(), rest) == 0) break;
        if (rest.compare(0, echo_.size(), echo_) == 0) at += echo_.size();
        echo_.clear();
        continue;
      }
      const char c = unread_[at];
      if (c == '\x1b') {
        size_t end = at + 1;
        if (end >= unread_.size()) break;
        if (unread_[end] != '[') {  // not a control sequence: kept, so that it shows
          Text(&decoded, unread_.substr(at, 2));
          at += 2;
          continue;
        }
        ++end;
        while (end < unread_.size() && (unread_[end] < 0x40 || unread_[end] > 0x7e)) ++end;
        if (end >= unread_.size()) break;
        Sequence(&decoded, unread_.substr(at + 2, end - at - 2), unread_[end]);
        at = end + 1;
      } else if (c == '\r') {
        carriage_return_ = true;
        ++at;
      } else if (c == '\n') {
        ++line_feeds_;
        ++at;
      } else {
        Text(&decoded, unread_.substr(at, 1));
        ++at;
      }
    }
    unread_.erase(0, at);
    return decoded;
  }

  // The keys typed now, as the terminal echoes them.
  void Typed(std::string_view keys) {
    echo_.clear();
    for (char k : keys) {
      const unsigned char u = static_cast<unsigned char>(k);
      if (u < 32 && k != '\t' && k != '\n') {
        echo_ += '^';
        echo_ += static_cast<char>(u + 64);
      } else if (u == 127) {
        echo_ += "^?";
      } else {
        echo_ += k;
      }
    }
  }

  // At the program's end: a line that wine left with a carriage return was
  // ended, its line feed never drawn.
  std::string End() {
    std::string decoded;
    if (carriage_return_ || line_feeds_ > 0) {
      decoded = "\r" + std::string(static_cast<size_t>(std::max(line_feeds_, 1)), '\n');
    }
    carriage_return_ = false;
    line_feeds_ = 0;
    return decoded;
  }

 private:
  void Moves(std::string* decoded) {
    if (line_feeds_ > 0) {
      *decoded += '\r';
      decoded->append(static_cast<size_t>(line_feeds_), '\n');
    } else if (carriage_return_) {
      *decoded += '\r';
    }
    carriage_return_ = false;
    line_feeds_ = 0;
  }
  void Text(std::string* decoded, std::string_view text) {
    Moves(decoded);
    *decoded += text;
  }
  void Sequence(std::string* decoded, std::string_view parameters, char final) {
    if (parameters == "?25" && (final == 'l' || final == 'h')) return;  // the cursor hidden, shown
    if (final == 'K' && parameters.empty()) {
      const bool at_start = carriage_return_ && line_feeds_ == 0;
      Moves(decoded);
      if (at_start) {
        *decoded += std::string(79, ' ') + '\r';
      }
      return;  // else only blanks beyond the text on its line
    }
    if (final == 'C') {
      const int count = parameters.empty() ? 1 : atoi(std::string(parameters).c_str());
      Moves(decoded);
      decoded->append(static_cast<size_t>(count), ' ');
      return;
    }
    Text(decoded, "\x1b[" + std::string(parameters) + final);  // unknown: shown as it came
  }

  std::string unread_;
  std::string echo_;
  int line_feeds_ = 0;
  bool carriage_return_ = false;
};

}  // namespace

// Everything about one run of the program.
struct Session::State {
  explicit State(const RunOptions& run_options) : options(run_options) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // The kills come before Reap, which waits without a time limit. A program already noted as
    // ended is left alone, as its pid may belong to another process by now.
    if (!ended && pid > 0) kill(Target(), SIGKILL);
    if (parent > 0) kill(parent, SIGKILL);
    Reap();
  }

  bool Start();
  // Reads what came from the program within `wait_ms`.
  void Poll(int wait_ms);
  // Takes note of the job-control parent's reports and of the program's end.
  void CheckEnded();
  void Pump(int wait_ms) {
    Poll(wait_ms);
    CheckEnded();
  }
  // Whether `text` is on the terminal after the previous match; if so, it
  // becomes the previous match.
  bool Find(std::string_view text);
  bool WriteKeys(std::string_view keys, int64_t deadline) {
    if (launched) {
      // What the program shows in answer to the keys goes before what it
      // writes to its standard output after them.
      Poll(0);
      key_mark = console.size();
      drawn.Typed(keys);
    }
    return keys_to != nullptr && keys_to->valid() && WriteAll(keys_to->get(), keys, deadline);
  }
  // Under the launcher: decodes what wine drew since the last call into the
  // console, at the mark of the keys typed before it, or at its end.
  void TakeDrawing();
  // Under wine, the program is a process of the launcher's group.
  pid_t Target() const { return launched ? -pid : pid; }
  void Signal(int sig) {
    if (pid <= 0) return;  // kill(-1, ...) would reach every process
    kill(Target(), sig);
    hold_output = true;
  }
  int64_t Deadline() const { return NowMs() + options.timeout_ms; }
  struct termios Mode() const {
    struct termios mode = {};
    tcgetattr(slave.get(), &mode);
    return mode;
  }
  bool WritingStandardOutput() const;
  RunResult Finish(int64_t deadline);
  void Reap();
  bool Fail(const std::string& what) {
    const char* reason = strerror(errno);
    failure = "pty_runner: " + what + ": " + reason + "\n";
    ADD_FAILURE() << failure;
    return false;
  }

  const RunOptions options;
  Fd master, slave;
  Fd err_read;
  Fd in_write, out_read;  // without a terminal
  Fd held;                // the pipe of block_output_at
  Fd events, control;     // with the job-control parent
  Fd out_file;            // under the launcher: the standard output's file
  std::string out_path;   // its name, when the runner chose it
  std::string err_path;   // under the launcher: the standard error's file
  bool launched = false;  // the Windows build, through the launcher
  Fd* console_from = nullptr;
  Fd* keys_to = nullptr;
  pid_t pid = -1;     // the program
  pid_t parent = -1;  // the job-control parent
  int64_t prefill = 0;
  struct termios before = {};
  std::string console, out, err, events_text;
  std::string screen;                   // what wine draws on the terminal, under the launcher
  size_t screen_taken = 0;              // how much of it is decoded
  DrawnScreen drawn;                    // its decoding
  std::string screen_decoded;           // all of it decoded
  size_t key_mark = std::string::npos;  // where the console stood at the last keys
  std::string failure;                  // of the runner itself
  size_t search_from = 0;
  bool draining = false;  // the pipe of block_output_at is read
  bool hold_output = false;
  bool stopped = false;
  bool ended = false;
  bool hung_up = false;
  int status = 0;
  struct rusage usage = {};  // the program's, once it is reaped
};

bool Session::State::Start() {
  std::string program = options.program.empty() ? DefaultProgram() : options.program;
  std::vector<std::string> argv_texts = {program};
  std::vector<std::string> env = options.env;
  const std::string windows = WindowsProgram(options);
  if (!windows.empty() && options.no_terminal) {
    argv_texts = {Wine(), windows};
  } else if (!windows.empty()) {
    if (options.block_output_at >= 0 || options.job_control || options.address_space_limit > 0) {
      failure = "pty_runner: this run cannot be made under wine\n";
      ADD_FAILURE() << failure;
      return false;
    }
    const char* launcher = getenv("SPLIX_E2E_LAUNCHER");
    if (launcher == nullptr) {
      failure = "pty_runner: SPLIX_E2E_PROGRAM without SPLIX_E2E_LAUNCHER\n";
      ADD_FAILURE() << failure;
      return false;
    }
    launched = true;
    argv_texts = {Wine(), launcher, WindowsPath(windows)};
    const std::string files = MakeTempDir();
    std::string out_name = options.stdout_path;
    if (options.stdout_closed_pipe) {
      out_name = "|";  // the launcher's pipe with its reading end closed
    } else if (out_name.empty()) {
      out_name = out_path = files + "/out";
      out_file.Reset(open(out_path.c_str(), O_RDONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      if (!out_file.valid()) return Fail("open " + out_path);
    }
    err_path = files + "/err";
    env.push_back("SPLIX_E2E_STDOUT=" + (out_name == "|" ? out_name : WindowsPath(out_name)));
    env.push_back("SPLIX_E2E_STDERR=" + WindowsPath(err_path));
  }
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_texts = ChildEnvironment(env);
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);

  Fd err_write;
  if (!MakePipe(&err_read, &err_write)) return Fail("pipe");

  // Standard input and output of a run without a terminal.
  Fd in_read, out_write;
  if (options.no_terminal && (!MakePipe(&in_read, &in_write) || !MakePipe(&out_read, &out_write))) {
    return Fail("pipe");
  }

  // A redirected standard output.
  Fd stdout_fd;
  if (options.block_output_at >= 0) {
    if (!MakePipe(&held, &stdout_fd)) return Fail("pipe");
    fcntl(stdout_fd.get(), F_SETPIPE_SZ, 4096);
    const int capacity = fcntl(stdout_fd.get(), F_GETPIPE_SZ);
    prefill = capacity - options.block_output_at - 1;
    if (prefill < 0) {
      failure = "pty_runner: the record to block at lies beyond the pipe's " +
                std::to_string(capacity) + " bytes\n";
      ADD_FAILURE() << failure;
      return false;
    }
    std::string filler(static_cast<size_t>(prefill), '#');
    if (write(stdout_fd.get(), filler.data(), filler.size()) != prefill) return Fail("write");
  } else if (!options.stdout_path.empty() && !launched) {
    stdout_fd.Reset(
        open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!stdout_fd.valid()) return Fail("open " + options.stdout_path);
  } else if (options.stdout_closed_pipe && !launched) {
    Fd read_end;
    if (!MakePipe(&read_end, &stdout_fd)) return Fail("pipe");
  }

  // The terminal. The parent keeps the slave open: to read its mode after
  // the run, and so that the master does not report a hang-up before the
  // child has opened it.
  std::string slave_name;
  if (!options.no_terminal) {
    master.Reset(posix_openpt(O_RDWR | O_NOCTTY));
    if (!master.valid()) return Fail("posix_openpt");
    fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
      return Fail("grantpt/unlockpt");
    }
    char name[128];
    if (ptsname_r(master.get(), name, sizeof name) != 0) return Fail("ptsname_r");
    slave_name = name;
    slave.Reset(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid()) return Fail("open " + slave_name);
    struct termios mode;
    if (tcgetattr(slave.get(), &mode) != 0) return Fail("tcgetattr");
    mode.c_lflag |= ICANON | ECHO | ISIG;
    mode.c_oflag &= ~OPOST;
    if (tcsetattr(slave.get(), TCSANOW, &mode) != 0) return Fail("tcsetattr");
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = 80;
    ioctl(slave.get(), TIOCSWINSZ, &size);
    if (tcgetattr(slave.get(), &before) != 0) return Fail("tcgetattr");
  }

  Fd events_write, control_read;
  if (options.job_control &&
      (!MakePipe(&events, &events_write) || !MakePipe(&control_read, &control))) {
    return Fail("pipe");
  }

  // Everything the program needs is prepared before fork.
  int tty = -1;
  const auto exec_program = [&] {
    DefaultSignals();
    if (options.ignore_hangup) signal(SIGHUP, SIG_IGN);
    // A signal that dumps core ends the program the same way, without a
    // core file in its directory.
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (options.address_space_limit > 0) {
      const rlim_t limit = static_cast<rlim_t>(options.address_space_limit);
      struct rlimit address_space = {limit, limit};
      if (setrlimit(RLIMIT_AS, &address_space) != 0) ChildFail("setrlimit");
    }
    const int in = options.no_terminal ? in_read.get() : tty;
    const int out = options.no_terminal ? out_write.get() : tty;
    if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0) ChildFail("dup2");
    if (stdout_fd.valid() && dup2(stdout_fd.get(), STDOUT_FILENO) < 0) ChildFail("dup2");
    // The launcher's standard handles are all the terminal.
    if (dup2(launched ? tty : err_write.get(), STDERR_FILENO) < 0) ChildFail("dup2");
    if (tty > STDERR_FILENO) close(tty);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) ChildFail("chdir");
    execve(argv[0], argv.data(), envp.data());
    ChildFail("execve");
  };

  const pid_t child = fork();
  if (child < 0) return Fail("fork");
  if (child == 0) {
    DefaultSignals();
    if (setsid() < 0) ChildFail("setsid");
    if (!options.no_terminal) {
      tty = open(slave_name.c_str(), O_RDWR);
      if (tty < 0) ChildFail("open terminal");
      if (ioctl(tty, TIOCSCTTY, 0) != 0) ChildFail("TIOCSCTTY");
    }
    if (!options.job_control) exec_program();
    JobControlParent(tty, events_write.get(), control_read.get(), exec_program);
  }

  // The child's ends are the child's.
  err_write.Reset();
  in_read.Reset();
  out_write.Reset();
  stdout_fd.Reset();
  events_write.Reset();
  control_read.Reset();

  console_from = options.no_terminal ? &out_read : &master;
  keys_to = options.no_terminal ? &in_write : &master;
  for (const Fd* fd : {console_from, keys_to, &err_read, &held, &events}) {
    if (fd->valid()) SetNonBlocking(fd->get());
  }
  if (!options.job_control) {
    pid = child;
    return true;
  }
  parent = child;
  const int64_t deadline = Deadline();
  while (pid < 0 && events.valid() && NowMs() < deadline) Pump(10);
  if (pid < 0) ADD_FAILURE() << "the job did not start: " << err;
  return pid > 0;
}

void Session::State::Poll(int wait_ms) {
  struct Source {
    Fd* fd;
    std::string* into;
  };
  // Under the launcher the terminal shows wine's drawing of the console,
  // decoded into it; the standard output is read from its file, unless the
  // test chose that file.
  std::string* shown = launched ? &screen : &console;
  if (out_file.valid()) ReadAppended(out_file.get(), &console);
  std::vector<Source> sources = {{console_from, shown}, {&err_read, &err}};
  if (draining) sources.push_back({&held, &out});
  sources.push_back({&events, &events_text});
  std::vector<struct pollfd> polled;
  std::vector<Source*> which;
  for (Source& s : sources) {
    if (s.fd == nullptr || !s.fd->valid()) continue;
    polled.push_back({s.fd->get(), POLLIN, 0});
    which.push_back(&s);
  }
  if (polled.empty()) {
    if (wait_ms > 0) poll(nullptr, 0, wait_ms);
    return;
  }
  if (poll(polled.data(), polled.size(), wait_ms) > 0) {
    for (size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      if (!ReadAvailable(which[i]->fd->get(), which[i]->into)) which[i]->fd->Reset();
    }
  }
  if (launched) TakeDrawing();
  if (out_file.valid()) ReadAppended(out_file.get(), &console);
}

void Session::State::TakeDrawing() {
  std::string decoded = drawn.Add(std::string_view(screen).substr(screen_taken));
  screen_taken = screen.size();
  screen_decoded += decoded;
  if (decoded.empty()) return;
  if (key_mark != std::string::npos) {
    // The answer to the keys ends with the blanking of the question's line;
    // a question drawn after it comes after the standard output before it.
    const std::string blanked = "\r" + std::string(79, ' ') + "\r";
    const size_t found = decoded.find(blanked);
    const size_t answer = found == std::string::npos ? decoded.size() : found + blanked.size();
    console.insert(std::min(key_mark, console.size()), decoded, 0, answer);
    decoded.erase(0, answer);
    key_mark = std::string::npos;
  }
  // A question is drawn while the program waits for its key: everything it
  // wrote to the standard output before it is in the file by now.
  if (out_file.valid()) ReadAppended(out_file.get(), &console);
  console += decoded;
}

void Session::State::CheckEnded() {
  while (events_text.size() >= sizeof(Event)) {
    Event e;
    memcpy(&e, events_text.data(), sizeof e);
    events_text.erase(0, sizeof e);
    if (e.kind == 'P') pid = e.value;
    if (e.kind == 'S') stopped = true;
    if (e.kind == 'X') {
      status = e.value;
      ended = true;
    }
  }
  if (!options.job_control && pid > 0 && !ended && wait4(pid, &status, WNOHANG, &usage) == pid) {
    ended = true;
  }
}

bool Session::State::Find(std::string_view text) {
  const size_t found = console.find(text, search_from);
  if (found != std::string::npos) {
    search_from = found + text.size();
    return true;
  }
  return false;
}

// Whether the program is in a write on its standard output now.
bool Session::State::WritingStandardOutput() const {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fd;
  // The file gives the call's number and then its arguments in hex, so a write to descriptor 1 on
  // x86-64 begins "1 0x1". A process that is not waiting shows a word instead of a number; the
  // read fails and wchan is tried.
  if (in >> number >> fd) return number == SYS_write && fd == "0x1";
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  return wchan >> where && where == "pipe_write";
}

RunResult Session::State::Finish(int64_t deadline) {
  RunResult result;
  if (pid <= 0) {
    result.err = failure.empty() ? err : failure;
    return result;
  }
  while (hold_output && !ended && NowMs() < deadline) Pump(10);
  draining = true;
  while (!ended && NowMs() < deadline) Pump(10);
  if (!ended) {
    result.timed_out = true;
    kill(Target(), SIGKILL);
    const int64_t grace = NowMs() + 2000;
    while (!ended && NowMs() < grace) Pump(10);
  }
  Reap();
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  if (!options.job_control) result.peak_kib = usage.ru_maxrss;

  if (slave.valid()) {
    result.termios_restored = !hung_up && SameMode(before, Mode());
    slave.Reset();  // the master now reads to its end, then EIO
  }
  in_write.Reset();

  // What the program wrote before it ended.
  const int64_t drain_deadline = NowMs() + 2000;
  while ((console_from->valid() || err_read.valid() || held.valid()) && NowMs() < drain_deadline) {
    Poll(10);
  }
  if (out_file.valid()) ReadAppended(out_file.get(), &console);
  if (launched) {
    const std::string end = drawn.End();
    console += end;
    screen_decoded += end;
    if (access(err_path.c_str(), F_OK) == 0) {
      err = Contents(err_path);
    } else {
      result.not_started = true;
    }
    if (!out_path.empty()) out = Contents(out_path);
  }
  result.console = console;
  result.out = out.substr(std::min(out.size(), static_cast<size_t>(prefill)));
  result.err = err;
  result.screen = screen_decoded;
  return result;
}

void Session::State::Reap() {
  if (options.job_control) {
    if (parent > 0) {
      while (waitpid(parent, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    parent = -1;
  } else if (pid > 0 && !ended) {
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    ended = true;
  }
}

// Start's result is not passed on, so a test asks started() before going on.
Session::Session(const RunOptions& options) : state_(std::make_unique<State>(options)) {
  state_->Start();
}

// Defined here, where State is complete, as the unique_ptr needs to delete it.
Session::~Session() = default;

bool Session::started() const {
  return state_->pid > 0;
}

pid_t Session::pid() const {
  return state_->pid;
}

bool Session::WaitFor(std::string_view text) {
  State& s = *state_;
  const int64_t deadline = s.Deadline();
  for (;;) {
    if (s.Find(text)) return true;
    if (s.ended || NowMs() >= deadline) {
      ADD_FAILURE() << "never appeared: " << Visible(text) << "\nconsole: " << Visible(s.console);
      return false;
    }
    s.Pump(10);
  }
}

bool Session::WaitUntil(const std::function<bool()>& condition) {
  State& s = *state_;
  const int64_t deadline = s.Deadline();
  // Reading on while it waits keeps the program from stalling on a full terminal. Running out of
  // time or program adds no failure here; the caller has to check the result.
  while (!condition()) {
    if (s.ended || NowMs() >= deadline) return false;
    s.Pump(2);
  }
  return true;
}

void Session::Type(std::string_view keys) {
  if (!state_->WriteKeys(keys, state_->Deadline())) {
    ADD_FAILURE() << "cannot type: " << strerror(errno);
  }
}

void Session::Signal(int sig) {
  state_->Signal(sig);
}

bool Session::WaitBlockedOnOutput() {
  State& s = *state_;
  const int64_t deadline = s.Deadline();
  // The filler plus the output before the record, 4095 in the example at Start. The exact count
  // together with the check of the write tells a program stuck at the wanted record from one still
  // on its way there.
  const int64_t before = s.prefill + s.options.block_output_at;
  while (NowMs() < deadline && !s.ended) {
    int queued = -1;
    if (s.held.valid()) ioctl(s.held.get(), FIONREAD, &queued);
    if (queued == before && s.WritingStandardOutput()) return true;
    s.Pump(2);
  }
  ADD_FAILURE() << "the program did not block on its output; console: " << Visible(s.console);
  return false;
}

void Session::CloseOutput() {
  // With its only reader gone, a write waiting on this pipe ends with SIGPIPE or EPIPE.
  state_->held.Reset();
}

void Session::ReleaseOutput() {
  // Only sets the flag; the bytes are read at the next Poll.
  state_->draining = true;
}

bool Session::WaitStopped() {
  State& s = *state_;
  const int64_t deadline = s.Deadline();
  while (!s.stopped && !s.ended && NowMs() < deadline) s.Pump(10);
  if (!s.stopped) ADD_FAILURE() << "the job did not stop; console: " << Visible(s.console);
  return s.stopped;
}

void Session::Continue() {
  // Cleared so that WaitStopped waits for a new stop, not the one already reported. The byte wakes
  // the job-control parent, which continues the job.
  state_->stopped = false;
  (void)!write(state_->control.get(), "c", 1);
}

struct termios Session::Mode() const {
  return state_->Mode();
}

bool Session::ModeAsBefore() const {
  return SameMode(Mode(), state_->before);
}

bool Session::Raw() const {
  return (Mode().c_lflag & (ICANON | ECHO)) == 0;
}

// Keys typed before raw mode would be echoed and held back until a line end, so a test waits here
// first.
bool Session::WaitRaw() {
  State& s = *state_;
  const int64_t deadline = s.Deadline();
  while (!Raw() && !s.ended && NowMs() < deadline) s.Pump(5);
  return Raw();
}

void Session::HangUp() {
  // Closing the master hangs the terminal up, which sends SIGHUP to its session. Nothing can be
  // read or typed afterwards.
  state_->master.Reset();
  state_->hung_up = true;
}

RunResult Session::Finish() {
  return state_->Finish(state_->Deadline());
}

RunResult RunSplix(const RunOptions& options) {
  // Seen on a loaded machine: wine ends with 1 before the launcher starts.
  // Nothing ran, so the run is made again, once.
  for (int attempt = 1;; ++attempt) {
    RunResult result = RunSplixOnce(options);
    if (!result.not_started || attempt == 2) return result;
  }
}

RunResult RunSplixOnce(const RunOptions& options) {
  const int64_t deadline = NowMs() + options.timeout_ms;
  Session session(options);
  Session::State& s = *session.state_;
  if (s.pid <= 0) return s.Finish(deadline);  // the runner's failure
  size_t step = 0;
  for (;;) {
    while (step < options.steps.size()) {
      const Step& next = options.steps[step];
      if (!s.Find(next.expect)) break;
      if (!next.keys.empty()) s.WriteKeys(next.keys, deadline);
      if (next.signal != 0) s.Signal(next.signal);
      ++step;
    }
    s.CheckEnded();
    if (s.ended) break;
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    s.Poll(static_cast<int>(std::min<int64_t>(left, 10)));
  }
  RunResult result = s.Finish(deadline);

  // Steps whose text came only with the last output never ran.
  while (step < options.steps.size()) {
    const Step& next = options.steps[step];
    if (!next.keys.empty() || next.signal != 0 || !s.Find(next.expect)) break;
    ++step;
  }
  result.steps_left = static_cast<int>(options.steps.size() - step);
  return result;
}

bool RunsTheWindowsBuild() {
  return !WindowsProgram(RunOptions{}).empty();
}

// Tries on the runner itself the two sources WritingStandardOutput reads, so a test can find out
// beforehand whether WaitBlockedOnOutput is able to work here.
bool CanSeeWhereProgramsWait() {
  std::ifstream syscall_file("/proc/self/syscall");
  std::string first;
  if (syscall_file >> first) return true;
  std::ifstream wchan("/proc/self/wchan");
  return static_cast<bool>(wchan >> first);
}

std::string Visible(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : bytes) {
    // As a signed char, a byte above 127 would be negative and index outside kHex. Byte 233 gives
    // 14 and 9, shown as \xE9.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\a') {
      shown += "\\a";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (u < 32 || u > 126) {
      shown += "\\x";
      shown += kHex[u >> 4];
      shown += kHex[u & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace splix::test
