#include "front/dispatch.h"

#include "cut/cut.h"
#include "front/names.h"
#include "restore/restore.h"

namespace splix {

int32_t Dispatch(Run& run) {
  if (Outcome stop = ApplyNameRules(run)) return *stop;
  return run.CUTMODE ? CutFile(run) : RestoreFile(run);
}

}  // namespace splix
