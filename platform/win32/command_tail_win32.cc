#include "platform/win32/command_tail_win32.h"

#include <windows.h>

#include "front/command_line.h"
#include "host/port.h"
#include "platform/win32/wide_win32.h"

namespace splix {

std::wstring_view AfterProgramToken(std::wstring_view line) {
  size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    at = line.find(L'"', 1);
    at = at == std::wstring_view::npos ? line.size() : at + 1;
  } else {
    while (at < line.size() && line[at] != L' ' && line[at] != L'\t') ++at;
  }
  return line.substr(at);
}

// No wildcard is expanded and no quote is taken away: the tail is the
// program's to read, as it always was. A word with a control character is
// refused, as an argument with one is on POSIX.
Tail HostCommandTail(int, char**, size_t length) {
  Tail tail{ToBytes(AfterProgramToken(GetCommandLineW())), ""};
  tail.refused = WordWithControl(tail.text);
  if (!tail.refused.empty()) tail.text.clear();
  if (tail.text.size() < length) tail.text.resize(length, ' ');
  return tail;
}

}  // namespace splix
