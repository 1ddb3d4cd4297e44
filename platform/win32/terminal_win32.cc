// The console on Windows: the keyboard read from CONIN$ as single key
// presses (what each key event reads as is keys_win32.h), the screen written
// to CONOUT$, and the standard output and error written as raw bytes, so
// that CR LF stays CR LF. Whatever of them is a console gets its text as
// UTF-16 (console_text_win32.h), so that names beyond ASCII read as typed.
#include <windows.h>

#include <cstring>
#include <deque>
#include <string>

#include "console/terminal.h"
#include "files/status.h"
#include "platform/win32/console_text_win32.h"
#include "platform/win32/host_status_win32.h"
#include "platform/win32/keys_win32.h"

namespace splix {
namespace {

// Shared with the interrupt handler, which runs on a thread of its own.
HANDLE g_keyboard = INVALID_HANDLE_VALUE;
DWORD g_saved = 0;
volatile LONG g_raw = 0;

class HandleDevice : public Device {
 public:
  explicit HandleDevice(HANDLE handle) { set_handle(handle); }
  int32_t Write(const char* data, size_t size) override {
    return console_ ? text_.Write(handle_, data, size) : WriteAll(handle_, data, size);
  }
  void set_handle(HANDLE handle) {
    handle_ = handle;
    console_ = IsConsole(handle);
  }
  // Only a console is a terminal: a file or a pipe keeps every line, also
  // while the process has a console.
  bool OnTerminal() const override { return console_; }

 private:
  HANDLE handle_;
  bool console_ = false;
  ConsoleText text_;
};

class Win32Terminal : public Terminal {
 public:
  ~Win32Terminal() override { Close(); }

  int32_t OpenKeyboard() override {
    HANDLE h = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return OpenExistingStatus(GetLastError());
    DWORD mode = 0;
    if (!GetConsoleMode(h, &mode)) {
      CloseHandle(h);
      return kNotFound;
    }
    g_saved = mode;
    g_keyboard = h;
    // Processed input only: Ctrl-C still interrupts; no line input, no echo.
    if (!SetConsoleMode(h, ENABLE_PROCESSED_INPUT)) {
      CloseHandle(h);
      g_keyboard = INVALID_HANDLE_VALUE;
      return kAccessDenied;
    }
    InterlockedExchange(&g_raw, 1);
    return kOk;
  }

  int32_t OpenScreen() override {
    HANDLE h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return OpenExistingStatus(GetLastError());
    screen_handle_ = h;
    screen_.set_handle(h);
    return kOk;
  }

  Device* screen() override { return &screen_; }

  int32_t ReadKey(unsigned char* key) override {
    while (queued_.empty()) {
      INPUT_RECORD record;
      DWORD got = 0;
      if (!ReadConsoleInputW(g_keyboard, &record, 1, &got)) return kReadFailed;
      if (got == 0 || record.EventType != KEY_EVENT) continue;
      Queue(record.Event.KeyEvent);
    }
    *key = queued_.front();
    queued_.pop_front();
    return kOk;
  }

  void Close() override {
    RestoreTerminalFromSignal();
    InterlockedExchange(&g_raw, 0);
    if (g_keyboard != INVALID_HANDLE_VALUE) CloseHandle(g_keyboard);
    g_keyboard = INVALID_HANDLE_VALUE;
    if (screen_handle_ != INVALID_HANDLE_VALUE) CloseHandle(screen_handle_);
    screen_handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  void Queue(const KEY_EVENT_RECORD& e) {
    const std::string bytes =
        KeyBytes({e.bKeyDown != FALSE, e.wRepeatCount, e.wVirtualKeyCode, e.wVirtualScanCode,
                  e.uChar.UnicodeChar, e.dwControlKeyState});
    queued_.insert(queued_.end(), bytes.begin(), bytes.end());
  }

  HANDLE screen_handle_ = INVALID_HANDLE_VALUE;
  HandleDevice screen_{INVALID_HANDLE_VALUE};
  std::deque<unsigned char> queued_;
};

}  // namespace

std::unique_ptr<Terminal> NewHostTerminal() {
  return std::make_unique<Win32Terminal>();
}

Device* StandardOutput() {
  static HandleDevice out(GetStdHandle(STD_OUTPUT_HANDLE));
  return &out;
}

void WriteStandardError(const char* text) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(err)) {
    ConsoleText().Write(err, text, std::strlen(text));
  } else {
    WriteAll(err, text, std::strlen(text));
  }
}

void RestoreTerminalFromSignal() {
  if (InterlockedCompareExchange(&g_raw, 0, 0) != 0 && g_keyboard != INVALID_HANDLE_VALUE) {
    SetConsoleMode(g_keyboard, g_saved);
  }
}

// Windows has no stop and continue: nothing to do.
void ResumeTerminalFromSignal() {}

}  // namespace splix
