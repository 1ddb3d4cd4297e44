// The name check, the hand-over to cutting or restoring, and the common ways
// in which those operations end a run after a failure or a refusal.
#ifndef SPLIX_FRONT_DISPATCH_H_
#define SPLIX_FRONT_DISPATCH_H_

#include <cstdint>
#include <string_view>

#include "front/run.h"

namespace splix {

// Checks the file name and runs the operation of the mode. Never returns.
[[noreturn]] void Dispatch(Run& run);

// Explains `status` for `name`, removes the file on `channel` (0: none) and
// stops with exit code 4.
[[noreturn]] void IoerrExit(Run& run, int32_t status, std::string_view name, int channel);

// Removes the file on `channel`, whatever that close reports, and stops with
// exit code 4.
[[noreturn]] void DeleteExit(Run& run, int channel);

// Refuses to go on with a name that several files match in different letter
// case: says so with the name and what to do, removes the file on `channel`
// (0: none) and stops with exit code 4.
[[noreturn]] void AmbiguousExit(Run& run, std::string_view name, int channel);

// Stops with exit code 4, keeping every file.
[[noreturn]] void PlainStop(Run& run);

}  // namespace splix

#endif  // SPLIX_FRONT_DISPATCH_H_
