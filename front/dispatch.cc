#include "front/dispatch.h"

#include "cut/cut.h"
#include "front/names.h"
#include "restore/restore.h"

namespace splix {

int32_t Dispatch(Run& run) {
  // The file services spell the new files after the name as typed.
  run.files->SetSpelling(run.typed_name);
  if (Outcome stop = ApplyNameRules(run)) return *stop;
  return run.CUTMODE ? CutFile(run) : RestoreFile(run);
}

}  // namespace splix
