#include "console/yes.h"

#include <string>

namespace splix {
namespace {

unsigned char ReadKey(Run& run) {
  unsigned char key = 0;
  int32_t status = run.terminal->ReadKey(&key);
  if (status < 0) {
    run.out.Message({"*** YES: end during read"});
    run.Stop(1);
  }
  if (status > 0) {
    run.out.Message({"*** YES: error during read"});
    run.Stop(1);
  }
  return key;
}

}  // namespace

void YES(Run& run, std::string_view prompt, bool* answer) {
  run.screen.Record(prompt);
  for (;;) {
    unsigned char key = ReadKey(run);
    if (key == 0) {
      ReadKey(run);  // the code of an extended key: one refused key in all
      run.out.Record("&\a");
      continue;
    }
    if (key == 'y' || key == 'Y' || key == 'n' || key == 'N') {
      *answer = key == 'y' || key == 'Y';
      break;
    }
    run.screen.Record("&\a");
  }
  run.screen.CLEANPL();
}

}  // namespace splix
