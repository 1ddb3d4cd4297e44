#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <deque>

#include "console/terminal.h"
#include "files/status.h"
#include "platform/posix/host_status_posix.h"

namespace splix {
namespace {

// Shared with the signal handlers, hence plain statics.
int g_keyboard_fd = -1;
bool g_raw = false;
struct termios g_saved;
struct termios g_raw_mode;

class FdDevice : public Device {
 public:
  // `terminal`: whether `fd` is known to be a terminal; otherwise it is asked
  // at the first write.
  explicit FdDevice(int fd, bool terminal = false) : fd_(fd), terminal_(terminal ? 1 : -1) {}
  int32_t Write(const char* data, size_t size) override { return WriteAll(fd_, data, size); }
  bool Gathers() const override {
    if (terminal_ < 0) terminal_ = isatty(fd_) ? 1 : 0;
    return terminal_ == 1;
  }
  bool OnTerminal() const override { return Gathers(); }
  void set_fd(int fd) {
    fd_ = fd;
    terminal_ = 1;
  }

 private:
  int fd_;
  mutable int terminal_;
};

class PosixTerminal : public Terminal {
 public:
  ~PosixTerminal() override { Close(); }

  int32_t OpenKeyboard() override {
    int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return OpenExistingStatus(errno);
    struct termios mode;
    if (tcgetattr(fd, &mode) != 0) {
      close(fd);
      return kNotFound;
    }
    g_saved = mode;
    // Only what key input needs; output processing stays as the user set it.
    // Flow control is off too: Ctrl-S and Ctrl-Q are keys like any other,
    // not a stop of all output in the middle of a question.
    mode.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_iflag &= ~IXON;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    g_raw_mode = mode;
    g_keyboard_fd = fd;
    if (tcsetattr(fd, TCSANOW, &g_raw_mode) != 0) {
      close(fd);
      g_keyboard_fd = -1;
      return kAccessDenied;
    }
    g_raw = true;
    return kOk;
  }

  int32_t OpenScreen() override {
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return OpenExistingStatus(errno);
    screen_fd_ = fd;
    screen_.set_fd(fd);
    return kOk;
  }

  Device* screen() override { return &screen_; }

  int32_t ReadKey(unsigned char* key) override {
    if (!queued_.empty()) {
      *key = queued_.front();
      queued_.pop_front();
      return kOk;
    }
    int32_t status = ReadByte(key, -1);
    if (status != kOk || *key != 27) return status;
    // An Escape on its own, with nothing following at once, is a plain key.
    // Anything that follows at once makes one extended key with it: an
    // escape sequence (ESC [ ... final, or ESC O x), or a key pressed with
    // Alt (ESC y), whose code is the byte after the Escape.
    unsigned char next;
    if (ReadByte(&next, kSequenceWaitMs) != kOk) return kOk;
    unsigned char code = next;
    if (next == 'O') {
      ReadByte(&code, kSequenceWaitMs);
    } else if (next == '[') {
      while (ReadByte(&code, kSequenceWaitMs) == kOk && !(code >= 0x40 && code <= 0x7e)) {
      }
    }
    *key = 0;
    queued_.push_back(code);
    return kOk;
  }

  void Close() override {
    RestoreTerminalFromSignal();
    g_raw = false;
    if (g_keyboard_fd >= 0) close(g_keyboard_fd);
    g_keyboard_fd = -1;
    if (screen_fd_ >= 0) close(screen_fd_);
    screen_fd_ = -1;
  }

 private:
  static constexpr int kSequenceWaitMs = 50;

  // Reads one byte; with a wait of 0 or more milliseconds, -1 when none came.
  int32_t ReadByte(unsigned char* byte, int wait_ms) {
    for (;;) {
      if (wait_ms >= 0) {
        struct pollfd p = {g_keyboard_fd, POLLIN, 0};
        int ready = poll(&p, 1, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return kEndOfData;
      }
      ssize_t n = read(g_keyboard_fd, byte, 1);
      if (n == 1) return kOk;
      if (n == 0) return kEndOfData;
      if (errno == EINTR) continue;
      return kReadFailed;
    }
  }

  int screen_fd_ = -1;
  FdDevice screen_{-1};
  std::deque<unsigned char> queued_;
};

}  // namespace

std::unique_ptr<Terminal> NewHostTerminal() {
  return std::make_unique<PosixTerminal>();
}

Device* StandardOutput() {
  static FdDevice out(STDOUT_FILENO);
  return &out;
}

void WriteStandardError(const char* text) {
  WriteAll(STDERR_FILENO, text, strlen(text));
}

void RestoreTerminalFromSignal() {
  if (g_raw && g_keyboard_fd >= 0) tcsetattr(g_keyboard_fd, TCSANOW, &g_saved);
}

void ResumeTerminalFromSignal() {
  if (g_raw && g_keyboard_fd >= 0) tcsetattr(g_keyboard_fd, TCSANOW, &g_raw_mode);
}

}  // namespace splix
