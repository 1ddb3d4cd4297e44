// Opening the console device at start-up.
#ifndef SPLIX_CONSOLE_INICON_H_
#define SPLIX_CONSOLE_INICON_H_

#include "console/context.h"

namespace splix {

// Opens the keyboard (channel 11) and the screen (channel 12), or reports on
// the standard output and comes to exit code 1.
Outcome INICON(Console& console);

}  // namespace splix

#endif  // SPLIX_CONSOLE_INICON_H_
