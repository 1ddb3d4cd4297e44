// Explaining a failed file operation: the file's name, what the status means
// and what to do; the refusals that cut and restore share; and the removal
// of the partial result.
#ifndef SPLIX_CONSOLE_IOERR_H_
#define SPLIX_CONSOLE_IOERR_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/run_record.h"
#include "files/files.h"
#include "files/read_back.h"

namespace splix {

// The explanation of a status: its lines, and whether the line number of the
// file follows them.
struct Explanation {
  std::vector<std::string> lines;  // each without the indent
  bool line_number = false;
};
Explanation Explain(int32_t status);

// Writes the name (at most its last 79 - indent characters), the explanation
// and, where it helps, the line number reached in the file; closes `channel`
// with removal when it is above 0. Returns the exit code of the run, 4.
int32_t IOERR(Console& console, Files* files, int32_t status, std::string_view name,
              std::string_view indent, int channel);

// The common ends of an operation after a failure or a refusal. Each writes
// what it says, removes the operation's partial result (Services::partial,
// when it is still open; a removal that fails is reported with the file's
// name) and returns the exit code of the run, 4.

// Says `what` as the first line of the report, then explains `status` for
// `name`.
int32_t Fail(Services& run, int32_t status, std::string_view what, std::string_view name);

// Explains `status` for `name`, after report lines of the caller's own.
int32_t IoerrExit(Services& run, int32_t status, std::string_view name);

// Only removes, after report lines of the caller's own.
int32_t DeleteExit(Services& run);

// Explains `status` for `name`, the partial result that could not be saved
// and whose channel is closed already, after report lines of the caller's
// own, and removes it by its name: `file`, the name it has on the disk, when
// that is another.
int32_t UnsavedExit(Services& run, int32_t status, std::string_view name,
                    std::string_view file = {});

// Says that the memory ran out and what to do, after an allocation that
// failed has ended the operation.
int32_t OutOfMemoryExit(Services& run);

// Refuses to go on with a name that several files match in different letter
// case: says so with the name and what to do.
int32_t AmbiguousExit(Services& run, std::string_view name);

// Refuses a file larger than its folder may hold (`largest` bytes): says so
// with its name and `advice`.
int32_t TooLargeExit(Services& run, std::string_view name, int64_t largest,
                     std::string_view advice);

// Refuses to write `needed` bytes where only `room` are free: says so with
// `name`, the file they would go into, `what` is written there ("the
// pieces", "the file to restore"), the two sizes and `advice`.
int32_t NoRoomExit(Services& run, std::string_view what, std::string_view name, int64_t needed,
                   int64_t room, std::string_view advice);

// Says that the file `from` did not get the name `to`, which is left to the
// user; keeps both. Returns the exit code of the run, 4.
int32_t UnableToRename(Services& run, std::string_view from, std::string_view to);

// How a refusal calls a file: at the start of a sentence, and inside one.
struct Called {
  const char* start;
  const char* inside;
};

// Refuses a deletion unless `name` still leads to the file `then` tells of,
// unchanged: says how it is not, that nothing was deleted and `advice`, and
// returns the exit code, 4. A query that fails is explained after `failed`.
// Nothing when the file is as it was.
Outcome KeepUnlessAsWritten(Services& run, std::string_view name, const FileInfo& then,
                            const Called& called, std::string_view failed, std::string_view advice);

// The same, and then the file is read back on `channel` (closed again
// afterwards): a deletion is refused unless its bytes are the runs
// `expected` and it did not change while it was read.
Outcome KeepUnlessReadsBack(Services& run, int channel, std::string_view name, const FileInfo& then,
                            const std::vector<Written>& expected, const Called& called,
                            std::string_view failed, std::string_view advice);

}  // namespace splix

#endif  // SPLIX_CONSOLE_IOERR_H_
