// Opening the console device at start-up.
#ifndef SPLIX_CONSOLE_INICON_H_
#define SPLIX_CONSOLE_INICON_H_

#include "console/run_record.h"

namespace splix {

// Opens the keyboard (channel 11) and the screen (channel 12), or reports on
// the standard output and comes to exit code 1. When the command line gives
// the answers, no key is read: only the screen is opened, where there is one,
// and a standard output that is no terminal gets every line kept
// (TextChannel::WriteLines).
Outcome INICON(Console& console);

}  // namespace splix

#endif  // SPLIX_CONSOLE_INICON_H_
