// Restoring: the checks, joining the pieces listed in the log file into a
// new file with a countdown of the bytes to copy, and afterwards, when the
// user agrees, deleting the pieces and the log file.
#ifndef SPLIX_RESTORE_RESTORE_H_
#define SPLIX_RESTORE_RESTORE_H_

#include "front/run.h"

namespace splix {

// Rebuilds FNAME from the pieces that LOGNAME lists. Ends the run.
[[noreturn]] void RestoreFile(Run& run);

// Asks whether to delete the pieces; deletes every listed piece that exists
// and then the log file (open on channel 3). Ends the run.
[[noreturn]] void DeleteFragments(Run& run);

}  // namespace splix

#endif  // SPLIX_RESTORE_RESTORE_H_
