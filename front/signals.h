// What interrupts do on POSIX (signals_posix.cc; signals_win32.cc tells what
// they do on Windows): Ctrl-C, Ctrl-\, a terminal hang-up, a termination
// request, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF and the soft CPU-time
// limit (SIGXCPU) remove the run's partial result, give the terminal back and
// end the process by that same signal, with its usual exit status and core
// dump; one of them that was ignored from the start stays ignored. A stop
// request gives the terminal back until the process is continued. A closed
// pipe or the file-size limit make an ordinary failed write. Any other signal
// keeps its usual action: a fault of the program itself (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), like SIGKILL, ends it at once and
// leaves what was being written as far as it got.
//
// The handlers write the console records kept back before anything else,
// and reach the files through the signal-safe calls of `files`,
// the run's file services, which must outlive the process.
#ifndef SPLIX_FRONT_SIGNALS_H_
#define SPLIX_FRONT_SIGNALS_H_

#include "console/console.h"
#include "files/files.h"

namespace splix {

void InstallSignalHandlers(Files* files);

// The console records kept back, which the handlers write first.
void SetRecordsForSignals(Gathering* records);

}  // namespace splix

#endif  // SPLIX_FRONT_SIGNALS_H_
