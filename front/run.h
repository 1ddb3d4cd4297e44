// The run: the one record of run settings, the data buffer and the services
// every operation uses (console channels, file services), and the stop that
// ends it. The main program owns the only instance.
#ifndef SPLIX_FRONT_RUN_H_
#define SPLIX_FRONT_RUN_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/context.h"
#include "console/terminal.h"
#include "files/files.h"

namespace splix {

// Size of BUF, and the most any one transfer moves.
constexpr int32_t kBufSize = 32768;

// Channels of the file services.
enum : int { kMainChannel = 1, kPieceChannel = 2, kLogChannel = 3 };

struct Run : Services {
  Run(Files* files, Terminal* terminal);

  // Run settings. Names are held blank padded to 51 characters (FNAME while
  // it is checked: as long as its word); the *LEN fields give the length in use.
  std::string CMDLINE;  // the command tail, 79 characters, upper-cased
  std::string typed;    // the same before upper-casing: the letter case the user typed
  bool CUTMODE = false;
  std::string FNAME;
  int32_t NAMELEN = 0;
  int32_t MAXSIZE = 0;
  int32_t NBLK = 0;
  int32_t BLKSIZE = 0;
  int32_t DOTPOS = 0;
  int32_t DLEN = 0;
  std::string LOGNAME;
  std::string TMPNAME;
  std::string FRAGNAME;
  int32_t FRAGLEN = 0;
  int32_t IOS = 0;
  std::vector<char> BUF;  // allocated once, kBufSize bytes
  std::string CRLF;
  std::string CR;

  // Services: the file services and the console (Services), and short names
  // for the console's parts.
  Terminal* terminal;   // console.terminal
  TextChannel& out;     // console.out, channel *
  TextChannel& screen;  // console.screen, channel 12

  std::string Fname() const { return FNAME.substr(0, NAMELEN); }
  std::string Logname() const { return LOGNAME.substr(0, DLEN); }
  std::string Tmpname() const { return TMPNAME.substr(0, DLEN); }
  std::string Fragname() const { return FRAGNAME.substr(0, FRAGLEN); }

  // Closes every open channel, the most recently opened first, keeping all
  // files but, when `code` is not 0, the partial result; ends the process
  // with `code` modulo 256. Main calls it once, with the exit code that the
  // run came to.
  [[noreturn]] void Stop(int32_t code);
};

// The running instance, for the fatal stop and the signal handlers.
Run* ActiveRun();

// Ends the process after a failed console write: removes the partial result,
// closes the channels without writing to the console, reports on the
// standard error and exits with code 4.
[[noreturn]] void FatalStop(int32_t status, const char* where);

// The whole program, from start-up to Stop: never returns.
[[noreturn]] void Main(int argc, char** argv, Files* files);

}  // namespace splix

#endif  // SPLIX_FRONT_RUN_H_
