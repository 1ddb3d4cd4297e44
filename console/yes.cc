#include "console/yes.h"

#include <string>

namespace splix {
namespace {

// Reads one key byte into `key`.
Outcome ReadKey(Console& console, unsigned char* key) {
  *key = 0;
  console.WritePending();
  const int32_t status = console.terminal->ReadKey(key);
  if (status == kOk) return std::nullopt;
  console.out.Message({status < 0 ? "*** YES: end during read" : "*** YES: error during read"});
  return kExitNoKey;
}

}  // namespace

Outcome YES(Console& console, std::string_view prompt, bool* answer, Settles settles) {
  if (console.given != Given::kNothing) {
    *answer = console.given == Given::kYes && settles == Settles::kDeletion;
    TextChannel& shown = console.screen_open ? console.screen : console.out;
    shown.Record(std::string(prompt) + (*answer ? "Y" : "N"));
    shown.Record("");  // what follows does not write over it
    return std::nullopt;
  }
  console.screen.Record(prompt);
  for (;;) {
    unsigned char key = 0;
    if (Outcome stop = ReadKey(console, &key)) return stop;
    if (key == 0) {
      // The code of an extended key: one refused key in all.
      if (Outcome stop = ReadKey(console, &key)) return stop;
      console.out.RecordAsIs("&\a");
      continue;
    }
    if (key == 'y' || key == 'Y' || key == 'n' || key == 'N') {
      *answer = key == 'y' || key == 'Y';
      break;
    }
    console.screen.RecordAsIs("&\a");
  }
  console.screen.CLEANPL();
  return std::nullopt;
}

}  // namespace splix
