/*
 * Runs single key events through KeyBytes and compares the bytes, one table row for each rule:
 * releases, repeats, lone modifiers, keys without a character, both Alt keys, AltGr and characters
 * beyond ASCII.
 */
#include "platform/win32/keys_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace splix {
namespace {

TEST(KeysWin32Test, EachKeyEventReadsAsThePosixTerminalReadsItsKey) {
  // Results that begin with a zero byte are built with their length, as a plain literal would end
  // at that zero and compare as empty. Two presses of F1 give 4 bytes, the pair 00 3b twice. The
  // right Alt alone gives the scan code, but with the left Ctrl it is AltGr and gives the
  // character.
  const struct {
    const char* label;
    KeyEvent event;
    std::string bytes;
  } cases[] = {
      {"a letter", {true, 1, 'Y', 0x15, L'y', 0}, "y"},
      {"a capital", {true, 1, 'N', 0x31, L'N', SHIFT_PRESSED}, "N"},
      {"released", {false, 1, 'Y', 0x15, L'y', 0}, ""},
      {"repeated", {true, 3, 'X', 0x2d, L'x', 0}, "xxx"},
      {"no repeat count", {true, 0, 'X', 0x2d, L'x', 0}, "x"},
      {"Shift alone", {true, 1, VK_SHIFT, 0x2a, 0, SHIFT_PRESSED}, ""},
      {"Ctrl alone", {true, 1, VK_CONTROL, 0x1d, 0, LEFT_CTRL_PRESSED}, ""},
      {"Alt alone", {true, 1, VK_MENU, 0x38, 0, LEFT_ALT_PRESSED}, ""},
      {"Caps Lock", {true, 1, VK_CAPITAL, 0x3a, 0, CAPSLOCK_ON}, ""},
      {"the cursor up key", {true, 1, VK_UP, 0x48, 0, ENHANCED_KEY}, std::string("\0\x48", 2)},
      {"F1 twice", {true, 2, VK_F1, 0x3b, 0, 0}, std::string("\0\x3b\0\x3b", 4)},
      {"Alt and a letter", {true, 1, 'Y', 0x15, L'y', LEFT_ALT_PRESSED}, std::string("\0\x15", 2)},
      {"the right Alt", {true, 1, 'Y', 0x15, L'y', RIGHT_ALT_PRESSED}, std::string("\0\x15", 2)},
      {"AltGr types", {true, 1, 'Q', 0x10, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED}, "@"},
      {"Ctrl and a letter", {true, 1, 'S', 0x1f, L'\x13', LEFT_CTRL_PRESSED}, "\x13"},
      {"Escape", {true, 1, VK_ESCAPE, 0x01, L'\x1b', 0}, "\x1b"},
      {"Enter", {true, 1, VK_RETURN, 0x1c, L'\r', 0}, "\r"},
      {"a letter beyond ASCII", {true, 1, 0xde, 0x28, L'\u00e4', 0}, "\xc3\xa4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyBytes(c.event), c.bytes) << c.label;
  }
}

}  // namespace
}  // namespace splix
