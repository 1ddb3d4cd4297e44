// The command line: the command tail, the option, the file name, the size of
// the pieces (and the blocking derived from it, cut/blocking.h), the answer.
#ifndef SPLIX_FRONT_COMMAND_LINE_H_
#define SPLIX_FRONT_COMMAND_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/run_record.h"

namespace splix {

// Length that a shorter command tail is blank-padded to; a longer one is
// taken whole.
constexpr size_t kTailLength = 79;

// A command tail, or the argument refused instead: one that holds a control
// character (a code below 32), which would split it into words that were
// never typed as such.
struct Tail {
  std::string text;
  std::string refused;  // the argument as given; empty when none is refused
};

// The command tail: one blank, then the arguments joined by single blanks,
// an argument with blanks inside it in double quotes (and a quote in one as
// \"), blank-padded to `length`; the first argument with a control
// character is refused.
Tail CommandTail(int argc, char** argv, size_t length);

// The word of a command line as Windows hands it over (blanks or tabs
// between words, double quotes around blanks, \" for a quote) that holds a
// control character, a tab inside quotes too, as the argument it gives:
// without its quotes. Empty when none does.
std::string WordWithControl(std::string_view line);

// The command tail of this process as its host gives it is HostCommandTail
// (host/port.h).

// Refuses the argument of a tail that cannot be read: says so, with the
// argument (its control characters shown as "?"), and what to do. Returns
// the exit code, 4.
int32_t RefuseArgument(Run& run, std::string_view argument);

// What an upper-cased command tail says, when it is well formed.
struct CommandLine {
  bool ok = false;
  bool help = false;              // only /?, -?, -H or --HELP
  bool version = false;           // only --VERSION
  Given given = Given::kNothing;  // a last word /Y or /N (or -Y, -N)
  bool CUTMODE = false;
  int32_t name_begin = 0;  // the file name is Unquoted(CMDLINE(name_begin:name_end))
  int32_t name_end = 0;
  int64_t MAXSIZE = 0;  // cut mode: the maximum size of a piece in bytes
};
CommandLine ParseCommandLine(std::string_view CMDLINE);

// The bytes that a size word of an upper-cased line gives: a whole number
// of K, M or G (1024 K, 1024 M), of K without a unit; 0 when it is
// malformed or gives more than kLargestSize (cut/blocking.h).
int64_t SizeWordBytes(std::string_view word);

// Takes the option, the file name (and from `typed` its letter case) and the
// size from CMDLINE into the run settings, writing the maximum size in cut
// mode. A malformed command line shows the usage and comes to exit code 4.
Outcome ReadCommandLine(Run& run);

// Shows how to write the command line, for /? and its kin.
void Help(Run& run);

}  // namespace splix

#endif  // SPLIX_FRONT_COMMAND_LINE_H_
