// What one console key event of Windows reads as: the bytes that the
// terminal's ReadKey hands on, the way the POSIX terminal reads its keys.
#ifndef SPLIX_PLATFORM_WIN32_KEYS_WIN32_H_
#define SPLIX_PLATFORM_WIN32_KEYS_WIN32_H_

#include <cstdint>
#include <string>

namespace splix {

// A key event as ReadConsoleInputW gives it.
struct KeyEvent {
  bool down = true;
  uint16_t repeat = 1;
  uint16_t virtual_key = 0;
  uint16_t scan_code = 0;
  wchar_t character = 0;
  uint32_t state = 0;  // dwControlKeyState
};

// Nothing for a key released or a modifier key alone; otherwise, once for
// each repeat, the character as UTF-8, or for a key without one or a key
// pressed with Alt (not AltGr, which types) the byte 0 and its scan code.
std::string KeyBytes(const KeyEvent& event);

}  // namespace splix

#endif  // SPLIX_PLATFORM_WIN32_KEYS_WIN32_H_
