// Cutting: the checks before anything is written, the temporary log file,
// the block loop over the file to cut, the final name of the log file, the
// check file and the question whether to delete the file that was cut.
#ifndef SPLIX_CUT_CUT_H_
#define SPLIX_CUT_CUT_H_

#include <cstdint>

#include "console/run_record.h"

namespace splix {

// Cuts FNAME into pieces of at most MAXSIZE bytes, each moved in blocks of at
// most BLKSIZE (cut/blocking.h, FullPiece). Returns the
// exit code of the run.
int32_t CutFile(Run& run);

}  // namespace splix

#endif  // SPLIX_CUT_CUT_H_
