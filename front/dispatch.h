// The name check and the hand-over to cutting or restoring.
#ifndef SPLIX_FRONT_DISPATCH_H_
#define SPLIX_FRONT_DISPATCH_H_

#include <cstdint>

#include "console/run_record.h"

namespace splix {

// Hands the spelling of the name typed to the file services, checks the file
// name and runs the operation of the mode. Returns the exit
// code of the run.
int32_t Dispatch(Run& run);

}  // namespace splix

#endif  // SPLIX_FRONT_DISPATCH_H_
