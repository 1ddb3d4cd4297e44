// The name check, the hand-over to cutting or restoring, and the common ways
// in which those operations end after a failure or a refusal.
#ifndef SPLIX_FRONT_DISPATCH_H_
#define SPLIX_FRONT_DISPATCH_H_

#include <cstdint>
#include <string_view>

#include "front/run.h"

namespace splix {

// Checks the file name and runs the operation of the mode. Returns the exit
// code of the run.
int32_t Dispatch(Run& run);

// The common ends of an operation after a failure or a refusal. Each writes
// what it says, removes what it says and returns the exit code of the run, 4.

// Explains `status` for `name` and removes the file on `channel` (0: none).
int32_t IoerrExit(Run& run, int32_t status, std::string_view name, int channel);

// Removes the file on `channel`, whatever that close reports.
int32_t DeleteExit(Run& run, int channel);

// Refuses to go on with a name that several files match in different letter
// case: says so with the name and what to do, and removes the file on
// `channel` (0: none).
int32_t AmbiguousExit(Run& run, std::string_view name, int channel);

}  // namespace splix

#endif  // SPLIX_FRONT_DISPATCH_H_
