// The yes/no question: asked on the screen, answered by one key.
#ifndef SPLIX_CONSOLE_YES_H_
#define SPLIX_CONSOLE_YES_H_

#include <string_view>

#include "console/context.h"

namespace splix {

// Shows `prompt` (its first character is the line control) on the screen and
// waits for Y or N; every other key beeps. Blanks the question's line after
// the answer. When no key can be read, says so on the standard output and
// comes to exit code 1, leaving the question's line as it is.
Outcome YES(Console& console, std::string_view prompt, bool* answer);

}  // namespace splix

#endif  // SPLIX_CONSOLE_YES_H_
