#include "console/yes.h"

#include <string>

namespace splix {
namespace {

// Reads one key byte into `key`.
Outcome ReadKey(Run& run, unsigned char* key) {
  *key = 0;
  const int32_t status = run.terminal->ReadKey(key);
  if (status == kOk) return std::nullopt;
  run.out.Message({status < 0 ? "*** YES: end during read" : "*** YES: error during read"});
  return kExitNoKey;
}

}  // namespace

Outcome YES(Run& run, std::string_view prompt, bool* answer) {
  run.screen.Record(prompt);
  for (;;) {
    unsigned char key = 0;
    if (Outcome stop = ReadKey(run, &key)) return stop;
    if (key == 0) {
      // The code of an extended key: one refused key in all.
      if (Outcome stop = ReadKey(run, &key)) return stop;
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
  return std::nullopt;
}

}  // namespace splix
