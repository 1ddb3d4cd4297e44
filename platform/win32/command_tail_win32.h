// The command tail on Windows: the process's command line as the program
// gets it, without the program's own token, as DOS handed it over.
#ifndef SPLIX_PLATFORM_WIN32_COMMAND_TAIL_WIN32_H_
#define SPLIX_PLATFORM_WIN32_COMMAND_TAIL_WIN32_H_

#include <string>
#include <string_view>

namespace splix {

// What follows the program's token in `line`: the token ends at the closing
// quote when it begins with one, otherwise at the first blank or tab.
std::wstring_view AfterProgramToken(std::wstring_view line);

}  // namespace splix

#endif  // SPLIX_PLATFORM_WIN32_COMMAND_TAIL_WIN32_H_
