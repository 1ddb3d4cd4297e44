// Restoring: the checks, joining the pieces listed in the log file into a
// new file with a countdown of the bytes to copy, and afterwards, when the
// user agrees, deleting the pieces and the log file.
#ifndef SPLIX_RESTORE_RESTORE_H_
#define SPLIX_RESTORE_RESTORE_H_

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "console/run.h"
#include "files/check_value.h"

namespace splix {

// A piece as it was when it was joined, to know it again.
struct JoinedPiece {
  FileId id;
  int64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  auto operator<=>(const JoinedPiece&) const = default;
};

// The check file beside the log file, as it was read (open on channel 4):
// each line's value and name, the name folded.
struct CheckFile {
  FileInfo info;
  std::vector<CheckLine> lines;
};

// Rebuilds FNAME from the pieces that LOGNAME lists; with a check file
// beside the log file, every piece joined must have the value listed there. Returns the exit code
// of the run.
int32_t RestoreFile(Run& run);

// Asks whether to delete the pieces; deletes every listed name that still
// leads to one of the `joined` pieces in `log_folder`, the folder of the log
// file (open on channel 3), and then the log file; keeps, saying so, every
// other file a listed name leads to, and then the log file too; the check
// file, when one was read, goes after the log file, if it is as it was read.
// Deletes nothing unless FNAME is still the restored file as it was
// `written`. Returns the exit code of the run.
int32_t DeleteFragments(Run& run, std::set<JoinedPiece> joined, FileId log_folder,
                        const FileInfo& written, const std::optional<CheckFile>& sums);

}  // namespace splix

#endif  // SPLIX_RESTORE_RESTORE_H_
