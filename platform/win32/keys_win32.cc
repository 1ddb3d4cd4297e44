/*
 * Turns one console key event into the bytes it reads as. Releases and lone modifiers drop out
 * first; then the character and the Alt state choose between UTF-8 and a scan code, and the repeat
 * count multiplies the result.
 */
#include "platform/win32/keys_win32.h"

#include <windows.h>

#include "platform/win32/wide_win32.h"

namespace splix {
namespace {

bool IsModifier(uint16_t key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string KeyBytes(const KeyEvent& event) {
  if (!event.down || IsModifier(event.virtual_key)) return "";
  // AltGr arrives as the right Alt together with the left Ctrl: it types.
  const uint32_t state = event.state;
  const bool alt = (state & LEFT_ALT_PRESSED) != 0 ||
                   ((state & RIGHT_ALT_PRESSED) != 0 && (state & LEFT_CTRL_PRESSED) == 0);
  std::string one;
  if (event.character == 0 || alt) {
    // The leading zero sets these keys apart from typed characters: cursor up, scan code 0x48,
    // gives 00 48.
    one.push_back('\0');
    one.push_back(static_cast<char>(event.scan_code));
  } else {
    one = ToBytes(std::wstring_view(&event.character, 1));
  }
  std::string bytes;
  // A repeat count of 0 still counts as one press.
  for (int i = 0; i < (event.repeat == 0 ? 1 : event.repeat); ++i) bytes += one;
  return bytes;
}

}  // namespace splix
