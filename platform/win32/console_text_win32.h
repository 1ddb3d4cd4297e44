// Text for a console on Windows: the program's UTF-8 goes out as UTF-16
// through WriteConsoleW, which shows it whatever the console's code page
// (bytes written with WriteFile would be read in that page: 437 or the OEM
// page). A file or a pipe gets the bytes as they are.
#ifndef SPLIX_PLATFORM_WIN32_CONSOLE_TEXT_WIN32_H_
#define SPLIX_PLATFORM_WIN32_CONSOLE_TEXT_WIN32_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace splix {

// WriteConsoleW, or a stand-in with its contract: nonzero when done, with
// the characters taken in *written.
struct ConsoleCalls {
  BOOL (*write_console_w)(HANDLE console, const wchar_t* text, DWORD n, DWORD* written);
};

// The host's own call.
const ConsoleCalls& HostConsoleCalls();

// Whether `handle` is a console's screen buffer.
bool IsConsole(HANDLE handle);

class ConsoleText {
 public:
  explicit ConsoleText(const ConsoleCalls& calls = HostConsoleCalls()) : calls_(calls) {}

  // Writes `size` bytes to `console`: 0 or a failed write's status. A
  // character whose bytes the end cuts waits for the next write; bytes that
  // are no UTF-8 show as U+FFFD.
  int32_t Write(HANDLE console, const char* data, size_t size);

 private:
  const ConsoleCalls& calls_;
  std::string held_;
};

}  // namespace splix

#endif  // SPLIX_PLATFORM_WIN32_CONSOLE_TEXT_WIN32_H_
