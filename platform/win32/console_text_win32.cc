/*
 * Turns UTF-8 that may be cut anywhere into UTF-16 console writes. Write joins the new bytes to
 * those held from the last call, keeps back an unfinished character, converts the rest and offers
 * it until the console has taken it all. The held bytes live in the object, so the pieces of one
 * text must go through the same ConsoleText.
 */
#include "platform/win32/console_text_win32.h"

#include <algorithm>
#include <string_view>

#include "files/status.h"
#include "platform/win32/host_status_win32.h"
#include "platform/win32/wide_win32.h"

namespace splix {
namespace {

BOOL HostWriteConsole(HANDLE console, const wchar_t* text, DWORD n, DWORD* written) {
  return WriteConsoleW(console, text, n, written, nullptr);
}

// How many bytes at the end of `bytes` begin a character that they do not
// complete.
size_t CutAtTheEnd(std::string_view bytes) {
  for (size_t back = 1; back <= std::min<size_t>(3, bytes.size()); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    // With E2 82 at the end, back is 2 and length 3, so two bytes wait; once AC follows, back is 3
    // and none do.
    return length > back && byte < 0xF8 ? back : 0;
  }
  return 0;
}

}  // namespace

const ConsoleCalls& HostConsoleCalls() {
  static const ConsoleCalls calls{HostWriteConsole};
  return calls;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

int32_t ConsoleText::Write(HANDLE console, const char* data, size_t size) {
  held_.append(data, size);
  const size_t cut = CutAtTheEnd(held_);
  const std::wstring wide = ToWideShown(std::string_view(held_).substr(0, held_.size() - cut));
  // Erased before the console is called, so a failed write's text is not sent again by the next
  // one.
  held_.erase(0, held_.size() - cut);
  const wchar_t* next = wide.data();
  size_t left = wide.size();
  while (left > 0) {
    const DWORD part = static_cast<DWORD>(std::min<size_t>(left, 1u << 14));
    DWORD done = 0;
    if (!calls_.write_console_w(console, next, part, &done)) return WriteStatus(GetLastError());
    if (done == 0) return kWriteFailed;
    next += done;
    left -= done;
  }
  return kOk;
}

}  // namespace splix
