#include "front/dispatch.h"

#include "console/ioerr.h"
#include "cut/cut.h"
#include "front/names.h"
#include "restore/restore.h"

namespace splix {

void Dispatch(Run& run) {
  ApplyNameRules(run);
  if (run.CUTMODE) CutFile(run);
  RestoreFile(run);
}

void IoerrExit(Run& run, int32_t status, std::string_view name, int channel) {
  run.Stop(IOERR(run, status, name, kIndent, channel));
}

void DeleteExit(Run& run, int channel) {
  run.files->Close(channel, true);
  run.Stop(4);
}

void AmbiguousExit(Run& run, std::string_view name, int channel) {
  run.out.Message({kPrefix, "Several files have this name in different letter case:"});
  run.out.Message({kIndent, Shown(name)});
  run.out.Message({kIndent, "Rename all but one of them, then try again."});
  if (channel > 0) run.files->Close(channel, true);
  run.Stop(4);
}

void PlainStop(Run& run) {
  run.Stop(4);
}

}  // namespace splix
