#include "console/inicon.h"

namespace splix {

Outcome INICON(Run& run) {
  if (run.terminal->OpenKeyboard() != kOk) {
    run.out.Message({"*** INICON: unable to access the keyboard"});
    return kExitNoKey;
  }
  run.keyboard_open = true;
  if (run.terminal->OpenScreen() != kOk) {
    run.out.Message({"*** INICON: unable to access the screen"});
    return kExitNoKey;
  }
  run.screen_open = true;
  return std::nullopt;
}

}  // namespace splix
