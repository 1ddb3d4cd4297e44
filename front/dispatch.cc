#include "front/dispatch.h"

#include "console/ioerr.h"
#include "cut/cut.h"
#include "front/names.h"
#include "restore/restore.h"

namespace splix {

int32_t Dispatch(Run& run) {
  if (Outcome stop = ApplyNameRules(run)) return *stop;
  return run.CUTMODE ? CutFile(run) : RestoreFile(run);
}

int32_t IoerrExit(Run& run, int32_t status, std::string_view name, int channel) {
  return IOERR(run.console, run.files, status, name, kIndent, channel);
}

int32_t DeleteExit(Run& run, int channel) {
  run.files->Close(channel, true);
  return kExitFailed;
}

int32_t AmbiguousExit(Run& run, std::string_view name, int channel) {
  run.out.Message({kPrefix, "Several files have this name in different letter case:"});
  run.out.Message({kIndent, Shown(name)});
  run.out.Message({kIndent, "Rename all but one of them, then try again."});
  if (channel > 0) run.files->Close(channel, true);
  return kExitFailed;
}

}  // namespace splix
