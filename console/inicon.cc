#include "console/inicon.h"

namespace splix {

void INICON(Run& run) {
  if (run.terminal->OpenKeyboard() != kOk) {
    run.out.Message({"*** INICON: unable to access the keyboard"});
    run.Stop(1);
  }
  run.keyboard_open = true;
  if (run.terminal->OpenScreen() != kOk) {
    run.out.Message({"*** INICON: unable to access the screen"});
    run.Stop(1);
  }
  run.screen_open = true;
}

}  // namespace splix
