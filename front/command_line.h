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

// Why a command line was not understood.
enum class Misread {
  kNothing,     // understood
  kEmpty,       // no word at all
  kOption,      // the first word is not /C or /R
  kAlone,       // /?, --VERSION and their kin take no other word
  kNoName,      // the option has no file name after it
  kSmallSize,   // a size below 1 K
  kLargeSize,   // a size beyond kLargestSize
  kNotFolder,   // a word where only a folder may stand names none
  kNeither,     // a word where a size or a folder may stand is neither
  kNotAnswer,   // a word like an option where /Y or /N may stand
  kAfterAnswer  // a word after the answer
};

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
  // The word after the size (or in its place) that may name the folder of
  // the new files: CMDLINE(folder_begin:folder_end); 0 when there is none.
  int32_t folder_begin = 0;
  int32_t folder_end = 0;
  bool size_or_folder = false;  // the folder word stands where a size may
  bool folder_missing = false;  // the folder word ends with \ or / and names none
  // Not well formed (nor help or version): why, and the word concerned
  // (0 when there is none).
  Misread why = Misread::kNothing;
  int32_t word_begin = 0;
  int32_t word_end = 0;
};
CommandLine ParseCommandLine(std::string_view CMDLINE);

// Parses CMDLINE and looks up the folder word: a line whose folder word
// names no folder, and does not end with \ or /, is not well formed.
CommandLine ReadWords(Files* files, std::string_view CMDLINE);

// The bytes that a size word of an upper-cased line gives: a whole number
// of K, M or G (1024 K, 1024 M), of K without a unit; 0 when it is
// malformed or gives more than kLargestSize (cut/blocking.h).
int64_t SizeWordBytes(std::string_view word);

// Takes the option, the file name (and from `typed` its letter case), the
// size and the folder of `line`, read from CMDLINE, into the run settings,
// writing the maximum size in cut mode. A malformed command line shows the
// usage and why, and a folder that does not exist is refused: exit code 4.
Outcome ReadCommandLine(Run& run, const CommandLine& line);

// Shows how to write the command line, for /? and its kin.
void Help(Run& run);

}  // namespace splix

#endif  // SPLIX_FRONT_COMMAND_LINE_H_
