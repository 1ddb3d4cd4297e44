// The run's record: the settings that the command line and the name rules
// fill in and the operations work on, the data buffer, the services through
// which an operation touches the world, and the exit codes with which a run
// ends. It sits below the operations so that they need nothing from the
// program entry above them.
#ifndef SPLIX_CONSOLE_RUN_RECORD_H_
#define SPLIX_CONSOLE_RUN_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/context.h"
#include "console/terminal.h"
#include "files/files.h"

namespace splix {

// Exit codes of a run.
enum : int32_t {
  kExitDone = 0,    // the operation finished
  kExitNoKey = 1,   // the console could not be opened or read
  kExitFailed = 4,  // the run was refused or an operation failed
};

// What a step comes to: empty to go on, or the exit code with which the run
// stops.
using Outcome = std::optional<int32_t>;

// The console and the file services: what an operation reports through, and
// what a report of its failure needs to remove the partial result.
struct Services {
  Services(Files* files, Device* standard_output, Terminal* terminal, WriteFailure on_failure)
      : console(standard_output, terminal, on_failure),
        after_records(files, &console),
        files(&after_records) {}

  // Registers, once per operation, the channel that holds its partial
  // result and the file's name: what a failure removes, and an interrupt too.
  void MarkPartial(int channel, std::string_view name) {
    partial = channel;
    partial_name = name;
    files->SetPartial(channel);
  }

  Console console;
  AfterRecords after_records;
  Files* files;
  int partial = 0;  // 0 until an operation marks its partial result
  std::string partial_name;
};

// Size of BUF, and the most any one transfer moves.
constexpr int32_t kBufSize = 32768;

// Channels of the file services.
enum : int { kMainChannel = 1, kPieceChannel = 2, kLogChannel = 3, kSumChannel = 4 };

// Run settings. Names are held as long as they are (FNAME while it is checked:
// as long as its word); the *LEN fields give the length in use.
struct Settings {
  std::string CMDLINE;  // the command tail, at least 79 characters, upper-cased
  std::string typed;    // the same before upper-casing: the letter case the user typed
  bool CUTMODE = false;
  std::string FNAME;
  int32_t NAMELEN = 0;
  std::string typed_name;  // FNAME as typed: the letter case that new files are spelled in
  // The folder given for the new files, ending in \ or /; empty: beside FNAME.
  std::string FOLDER;
  int64_t MAXSIZE = 0;
  int32_t NBLK = 0;
  int32_t BLKSIZE = 0;
  int32_t DOTPOS = 0;
  int32_t DLEN = 0;
  std::string LOGNAME;
  std::string TMPNAME;
  std::string SUMNAME;  // the check file: the log file's name with SUM for 000
  std::string FRAGNAME;
  int32_t FRAGLEN = 0;
  std::vector<char> BUF;  // allocated once, kBufSize bytes
  // The check value of the piece being written or joined: it lives as long
  // as the run, as the channels that add to it do.
  CheckValue CHECK;

  std::string Fname() const { return FNAME.substr(0, NAMELEN); }
  std::string Logname() const { return LOGNAME.substr(0, DLEN); }
  std::string Tmpname() const { return TMPNAME; }  // in the folder of the new files
  std::string Sumname() const { return SUMNAME.substr(0, DLEN); }
  std::string Fragname() const { return FRAGNAME.substr(0, FRAGLEN); }
};

// The settings with the services: the file services and the console, and
// short names for the console's parts. A failed console write goes to
// `on_failure`, which does not return.
struct Run : Services, Settings {
  Run(Files* files, Terminal* terminal, WriteFailure on_failure)
      : Services(files, StandardOutput(), terminal, on_failure),
        terminal(terminal),
        out(console.out),
        screen(console.screen) {
    BUF.resize(kBufSize);
  }

  // `name` as it is on the disk, for a line whose name the user may type
  // again: the path of the file open on `channel` as the host spells it
  // (`name` when none is).
  std::string OnDisk(int channel, std::string_view name) {
    const std::string path = files->SpelledPath(channel);
    return path.empty() ? std::string(name) : path;
  }

  Terminal* terminal;   // console.terminal
  TextChannel& out;     // console.out, channel *
  TextChannel& screen;  // console.screen, channel 12
};

}  // namespace splix

#endif  // SPLIX_CONSOLE_RUN_RECORD_H_
