// The yes/no question: asked on the screen, answered by one key.
#ifndef SPLIX_CONSOLE_YES_H_
#define SPLIX_CONSOLE_YES_H_

#include <string_view>

#include "console/run_record.h"

namespace splix {

// Which questions an answer given on the command line settles: the deletion
// questions take it; any other is answered N, so that nothing is left out
// without a person deciding.
enum class Settles { kDeletion, kOther };

// Shows `prompt` (its first character is the line control) on the screen and
// waits for Y or N; every other key beeps. Blanks the question's line after
// the answer. When no key can be read, says so on the standard output and
// comes to exit code 1, leaving the question's line as it is. When the
// command line gives the answer, no key is read: the question stays shown
// with the answer after it, on the screen or, without one, on the standard
// output.
Outcome YES(Console& console, std::string_view prompt, bool* answer,
            Settles settles = Settles::kDeletion);

}  // namespace splix

#endif  // SPLIX_CONSOLE_YES_H_
