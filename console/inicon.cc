/*
 * Opens the console's devices at start-up, once the pending records are written: the keyboard,
 * then the screen, both needed to go on unless the answers are given.
 */
#include "console/inicon.h"

namespace splix {

Outcome INICON(Console& console) {
  console.WritePending();
  if (console.given != Given::kNothing) {
    // A screen that does not open only leaves screen_open false.
    console.screen_open = console.terminal->OpenScreen() == kOk;
    // A script's log keeps every line: nothing writes over another.
    if (!console.out.OnTerminal()) console.out.WriteLines();
    return std::nullopt;
  }
  if (console.terminal->OpenKeyboard() != kOk) {
    console.out.Message({"*** INICON: unable to access the keyboard"});
    return kExitNoKey;
  }
  console.keyboard_open = true;
  if (console.terminal->OpenScreen() != kOk) {
    console.out.Message({"*** INICON: unable to access the screen"});
    return kExitNoKey;
  }
  console.screen_open = true;
  return std::nullopt;
}

}  // namespace splix
