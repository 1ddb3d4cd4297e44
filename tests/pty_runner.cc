#include "tests/pty_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace splix::test {
namespace {

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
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
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  read_end->Reset(ends[0]);
  write_end->Reset(ends[1]);
  return true;
}

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool SameMode(const struct termios& a, const struct termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Reads what is available now. Returns false once the descriptor has
// reached its end (EOF, or EIO from a master whose terminal is closed).
bool ReadAvailable(int fd, std::string* into) {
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
    if (NowMs() >= deadline) return false;
    struct pollfd p = {fd, POLLOUT, 0};
    poll(&p, 1, 10);
  }
  return true;
}

// A source of output from the child and where its bytes go.
struct Source {
  int fd;
  std::string* into;
  bool open = true;
};

// Polls the open sources for up to `wait_ms` and reads what came.
void PollOnce(std::vector<Source>* sources, int wait_ms) {
  std::vector<struct pollfd> polled;
  std::vector<Source*> which;
  for (Source& s : *sources) {
    if (!s.open) continue;
    polled.push_back({s.fd, POLLIN, 0});
    which.push_back(&s);
  }
  if (polled.empty()) {
    if (wait_ms > 0) poll(nullptr, 0, wait_ms);
    return;
  }
  int ready = poll(polled.data(), polled.size(), wait_ms);
  if (ready <= 0) return;
  for (size_t i = 0; i < polled.size(); ++i) {
    if (polled[i].revents == 0) continue;
    if (!ReadAvailable(which[i]->fd, which[i]->into)) which[i]->open = false;
  }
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
    bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
      return std::string_view(x).substr(0, x.find('=')) == name;
    });
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, after fork: only async-signal-safe calls from here on.
[[noreturn]] void ChildFail(const char* what) {
  const char* reason = strerror(errno);
  (void)!write(STDERR_FILENO, "pty_runner: ", 12);
  (void)!write(STDERR_FILENO, what, strlen(what));
  (void)!write(STDERR_FILENO, ": ", 2);
  (void)!write(STDERR_FILENO, reason, strlen(reason));
  (void)!write(STDERR_FILENO, "\n", 1);
  _exit(127);
}

RunResult RunnerFailure(std::string what) {
  RunResult result;
  result.err = "pty_runner: " + what + ": " + strerror(errno) + "\n";
  ADD_FAILURE() << result.err;
  return result;
}

}  // namespace

RunResult RunSplix(const RunOptions& options) {
  const int64_t deadline = NowMs() + options.timeout_ms;
  std::string program = options.program.empty() ? DefaultProgram() : options.program;

  std::vector<std::string> argv_texts = {program};
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_texts = ChildEnvironment(options.env);
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);

  Fd err_read, err_write;
  if (!MakePipe(&err_read, &err_write)) return RunnerFailure("pipe");

  // Standard input and output of a run without a terminal.
  Fd in_read, in_write, out_read, out_write;
  if (options.no_terminal && (!MakePipe(&in_read, &in_write) || !MakePipe(&out_read, &out_write))) {
    return RunnerFailure("pipe");
  }

  // A redirected standard output.
  Fd stdout_fd;
  if (!options.stdout_path.empty()) {
    stdout_fd.Reset(
        open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!stdout_fd.valid()) return RunnerFailure("open " + options.stdout_path);
  } else if (options.stdout_closed_pipe) {
    Fd read_end;
    if (!MakePipe(&read_end, &stdout_fd)) return RunnerFailure("pipe");
  }

  // The terminal. The parent keeps the slave open: to read its mode after
  // the run, and so that the master does not report a hang-up before the
  // child has opened it.
  Fd master, slave;
  std::string slave_name;
  struct termios before = {};
  if (!options.no_terminal) {
    master.Reset(posix_openpt(O_RDWR | O_NOCTTY));
    if (!master.valid()) return RunnerFailure("posix_openpt");
    fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
      return RunnerFailure("grantpt/unlockpt");
    }
    char name[128];
    if (ptsname_r(master.get(), name, sizeof name) != 0) return RunnerFailure("ptsname_r");
    slave_name = name;
    slave.Reset(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid()) return RunnerFailure("open " + slave_name);
    struct termios mode;
    if (tcgetattr(slave.get(), &mode) != 0) return RunnerFailure("tcgetattr");
    mode.c_lflag |= ICANON | ECHO | ISIG;
    mode.c_oflag &= ~OPOST;
    if (tcsetattr(slave.get(), TCSANOW, &mode) != 0) return RunnerFailure("tcsetattr");
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = 80;
    ioctl(slave.get(), TIOCSWINSZ, &size);
    if (tcgetattr(slave.get(), &before) != 0) return RunnerFailure("tcgetattr");
  }

  pid_t pid = fork();
  if (pid < 0) return RunnerFailure("fork");
  if (pid == 0) {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setsid() < 0) ChildFail("setsid");
    if (options.no_terminal) {
      if (dup2(in_read.get(), STDIN_FILENO) < 0 || dup2(out_write.get(), STDOUT_FILENO) < 0) {
        ChildFail("dup2");
      }
    } else {
      int tty = open(slave_name.c_str(), O_RDWR);
      if (tty < 0) ChildFail("open terminal");
      if (ioctl(tty, TIOCSCTTY, 0) != 0) ChildFail("TIOCSCTTY");
      if (dup2(tty, STDIN_FILENO) < 0 || dup2(tty, STDOUT_FILENO) < 0) ChildFail("dup2");
      if (tty > STDERR_FILENO) close(tty);
    }
    if (stdout_fd.valid() && dup2(stdout_fd.get(), STDOUT_FILENO) < 0) ChildFail("dup2");
    if (dup2(err_write.get(), STDERR_FILENO) < 0) ChildFail("dup2");
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) ChildFail("chdir");
    execve(argv[0], argv.data(), envp.data());
    ChildFail("execve");
  }

  // The child's ends are the child's.
  err_write.Reset();
  in_read.Reset();
  out_write.Reset();
  stdout_fd.Reset();

  RunResult result;
  std::vector<Source> sources;
  int keys_fd = -1;
  if (options.no_terminal) {
    sources.push_back({out_read.get(), &result.console});
    keys_fd = in_write.get();
  } else {
    sources.push_back({master.get(), &result.console});
    keys_fd = master.get();
  }
  sources.push_back({err_read.get(), &result.err});
  for (const Source& s : sources) SetNonBlocking(s.fd);
  SetNonBlocking(keys_fd);

  size_t step = 0;
  size_t search_from = 0;
  int status = 0;
  bool exited = false;
  while (!exited) {
    while (step < options.steps.size()) {
      const Step& s = options.steps[step];
      size_t found = result.console.find(s.expect, search_from);
      if (found == std::string::npos) break;
      search_from = found + s.expect.size();
      if (!s.keys.empty()) WriteAll(keys_fd, s.keys, deadline);
      if (s.signal != 0) kill(pid, s.signal);
      ++step;
    }
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      exited = true;
      break;
    }
    int64_t left = deadline - NowMs();
    if (left <= 0) break;
    PollOnce(&sources, static_cast<int>(std::min<int64_t>(left, 10)));
  }
  if (!exited) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.timed_out = true;
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);

  if (slave.valid()) {
    struct termios after;
    result.termios_restored = tcgetattr(slave.get(), &after) == 0 && SameMode(before, after);
    slave.Reset();  // the master now reads to its end, then EIO
  }
  in_write.Reset();

  // What the child wrote before it ended.
  const int64_t drain_deadline = NowMs() + 2000;
  while (std::any_of(sources.begin(), sources.end(), [](const Source& s) { return s.open; }) &&
         NowMs() < drain_deadline) {
    PollOnce(&sources, 10);
  }

  // Steps whose text came only with the last output never ran.
  while (step < options.steps.size()) {
    const Step& s = options.steps[step];
    size_t found = result.console.find(s.expect, search_from);
    if (found == std::string::npos || !s.keys.empty() || s.signal != 0) break;
    search_from = found + s.expect.size();
    ++step;
  }
  result.steps_left = static_cast<int>(options.steps.size() - step);
  return result;
}

namespace {

// Removes the scratch directories when the test program ends.
class TempDirs {
 public:
  ~TempDirs() {
    std::error_code ignored;
    for (const std::string& dir : dirs_) std::filesystem::remove_all(dir, ignored);
  }
  void Add(const std::string& dir) { dirs_.push_back(dir); }

 private:
  std::vector<std::string> dirs_;
};

TempDirs& AllTempDirs() {
  static TempDirs dirs;
  return dirs;
}

}  // namespace

std::string MakeTempDir() {
  char path[] = "/tmp/splix-test-XXXXXX";
  if (mkdtemp(path) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    return "/nonexistent";
  }
  AllTempDirs().Add(path);
  return path;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    names.push_back(entry.path().filename().string());
  }
  if (error) ADD_FAILURE() << "cannot list " << path << ": " << error.message();
  std::sort(names.begin(), names.end());
  return names;
}

std::string Visible(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : bytes) {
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
