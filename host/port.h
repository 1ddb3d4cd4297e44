// What a platform provides; a port defines each of these in its folder under
// platform/. The types of the layers above (the terminal and the console's
// devices and records, console/) are only named here: a platform's bodies
// include their headers, and so does each caller.
#ifndef SPLIX_HOST_PORT_H_
#define SPLIX_HOST_PORT_H_

#include <cstddef>
#include <memory>
#include <string>

#include "files/files.h"

namespace splix {

class Host;       // host/host.h
class Terminal;   // console/terminal.h
class Device;     // console/console.h
class Gathering;  // console/console.h
struct Tail;      // front/command_line.h

// Longest name the file services accept, its folders included, in bytes:
// the longest path the host takes (name_limits_*.cc).
extern const int kMaxName;
// Longest part of a name between its separators, in bytes.
extern const int kMaxPart;

// The host the program runs on (host_*.cc).
std::unique_ptr<Host> NewHost();

// The host's terminal (terminal_*.cc).
std::unique_ptr<Terminal> NewHostTerminal();

// The process's standard output.
Device* StandardOutput();

// Writes a text to the standard error, ignoring failures.
void WriteStandardError(const char* text);

// For signal handlers: put the terminal back in its previous mode, and
// later (after the process was continued) into the keyboard's raw mode;
// Windows has no stop and continue, so the second does nothing there.
void RestoreTerminalFromSignal();
void ResumeTerminalFromSignal();

// What interrupts do (signals_*.cc). On POSIX: Ctrl-C, Ctrl-\, a terminal
// hang-up, a termination request, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
// SIGPROF and the soft CPU-time limit (SIGXCPU) remove the run's partial
// result, give the terminal back and end the process by that same signal,
// with its usual exit status and core dump; one of them that was ignored from
// the start stays ignored. A stop request gives the terminal back until the
// process is continued. A closed pipe or the file-size limit make an ordinary
// failed write. Any other signal keeps its usual action: a fault of the
// program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS),
// like SIGKILL, ends it at once and leaves what was being written as far as
// it got. signals_win32.cc tells what they do on Windows.
//
// The handlers write the console records kept back before anything else,
// and reach the files through the signal-safe calls of `files`, the run's
// file services, which must outlive the process.
void InstallSignalHandlers(Files* files);

// The console records kept back, which the handlers write first.
void SetRecordsForSignals(Gathering* records);

// The command tail of this process as its host gives it, blank-padded to
// `length`, or the argument refused for a control character: CommandTail
// (front/command_line.h) on POSIX, the command line after the program's own
// token on Windows, with WordWithControl refused (command_tail_*.cc).
Tail HostCommandTail(int argc, char** argv, size_t length);

}  // namespace splix

#endif  // SPLIX_HOST_PORT_H_
