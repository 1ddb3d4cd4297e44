// Restoring: the checks, joining the pieces listed in the log file into a
// new file with a countdown of the bytes to copy, and afterwards, when the
// user agrees, deleting the pieces and the log file.
#ifndef SPLIX_RESTORE_RESTORE_H_
#define SPLIX_RESTORE_RESTORE_H_

#include <cstdint>
#include <set>

#include "console/run.h"

namespace splix {

// A piece as it was when it was joined, to know it again.
struct JoinedPiece {
  FileId id;
  int64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  auto operator<=>(const JoinedPiece&) const = default;
};

// Rebuilds FNAME from the pieces that LOGNAME lists. Returns the exit code of
// the run.
int32_t RestoreFile(Run& run);

// Asks whether to delete the pieces; deletes every listed name that still
// leads to one of the `joined` pieces in `log_folder`, the folder of the log
// file (open on channel 3), and then the log file; keeps, saying so, every
// other file a listed name leads to, and then the log file too. Deletes
// nothing unless FNAME is still the restored file as it was `written`.
// Returns the exit code of the run.
int32_t DeleteFragments(Run& run, std::set<JoinedPiece> joined, FileId log_folder,
                        const FileInfo& written);

}  // namespace splix

#endif  // SPLIX_RESTORE_RESTORE_H_
