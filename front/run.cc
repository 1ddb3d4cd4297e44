#include "front/run.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "console/inicon.h"
#include "console/ioerr.h"
#include "console/run_record.h"
#include "front/command_line.h"
#include "front/dispatch.h"
#include "front/text.h"
#include "host/port.h"

namespace splix {
namespace {

// The run, for the fatal stop.
Run* g_run = nullptr;

// What the start-up takes at the most before the run's own guard: a process
// that cannot have it may not even have the room to throw an exception in.
constexpr size_t kStartUpRoom = 256 * 1024;

// Ends a start-up that ran out of memory, with the report an operation gives
// (OutOfMemoryExit), written without allocating anything.
[[noreturn]] void StartUpOutOfMemory() {
  static constexpr char kReport[] =
      "\r\n*** SPLIX: Program out of memory."
      "\r\n           Free some memory, then try again.\r\n";
  (void)StandardOutput()->Write(kReport, sizeof kReport - 1);
  std::_Exit(kExitFailed);
}

// Whether the start-up has the room it needs.
bool RoomToStart() {
  void* room = std::malloc(kStartUpRoom);
  std::free(room);
  return room != nullptr;
}

// The run from opening the console to the end of the operation. Returns the
// exit code.
int32_t Program(Run& run, int argc, char** argv) {
  Tail tail = HostCommandTail(argc, argv, kTailLength);
  if (!tail.refused.empty()) {
    // Refused before any word is read, so no answer given on the command
    // line is taken, and no terminal is needed.
    run.out.Message({"SPLIX: ", "see the README for where to send questions and reports"});
    run.out.Message({"       ", "No warranty.  Freeware."});
    return RefuseArgument(run, tail.refused);
  }
  run.CMDLINE = std::move(tail.text);
  run.typed = run.CMDLINE;
  UPCASE(&run.CMDLINE);
  // Neither the version nor the help needs a terminal; answers given on the
  // command line need none either.
  // The usage needs none either.
  const CommandLine line = ReadWords(run.files, run.CMDLINE);
  if (line.version) {
    run.out.Record("&SPLIX " SPLIX_VERSION);
    return kExitDone;
  }
  if (line.ok) {
    run.console.given = line.given;
    if (Outcome stop = INICON(run.console)) return *stop;
  }
  run.out.Message({"SPLIX: ", "see the README for where to send questions and reports"});
  run.out.Message({"       ", "No warranty.  Freeware."});
  if (line.help) {
    Help(run);
    return kExitDone;
  }
  if (Outcome stop = ReadCommandLine(run, line)) return *stop;
  return Dispatch(run);
}

// The program, where an allocation that fails ends the run as any failure
// does. What the operation held is freed by the time the report is written;
// a report that cannot be written either leaves the stop to remove the
// partial result.
int32_t Guarded(Run& run, int argc, char** argv) {
  try {
    return Program(run, argc, argv);
  } catch (const std::bad_alloc&) {
    // Unwound: what the operation held is given back.
  }
  try {
    return OutOfMemoryExit(run);
  } catch (const std::bad_alloc&) {
    return kExitFailed;
  }
}

// Closes every open channel, the most recently opened first, keeping all
// files but, when `code` is not 0, the partial result; ends the process with
// `code` modulo 256.
[[noreturn]] void Stop(Run& run, int32_t code) {
  run.console.WritePending();
  // A run that fails never leaves its partial result behind, whichever way
  // it ends; the ordinary failures have removed it already.
  if (code != 0) run.files->RemovePartialFromSignal();
  int32_t status = run.files->CloseAll();
  if (status != kOk) FatalStop(status, "closing the files");
  run.out.Close();
  if (run.console.screen_open) run.screen.Close();
  if (run.console.keyboard_open || run.console.screen_open) run.terminal->Close();
  std::_Exit(((code % 256) + 256) % 256);
}

}  // namespace

void FatalStop(int32_t status, const char* where) {
  static bool stopping = false;
  if (!stopping && g_run != nullptr) {
    stopping = true;
    g_run->files->RemovePartialFromSignal();
    (void)g_run->files->CloseAll();  // nowhere left to report to
    g_run->terminal->Close();
  }
  char report[160];
  std::snprintf(report, sizeof report, "splix: stopped: writing to %s failed (status %d)\n", where,
                static_cast<int>(status));
  WriteStandardError(report);
  // Given back already by the closes, unless they were cut short.
  if (g_run != nullptr) g_run->files->GiveBackReserveFromSignal();
  std::_Exit(4);
}

std::unique_ptr<Files> StartFiles(std::unique_ptr<Files> (*make)()) {
  if (!RoomToStart()) StartUpOutOfMemory();
  try {
    return make();
  } catch (const std::bad_alloc&) {
    StartUpOutOfMemory();
  }
}

void Main(int argc, char** argv, Files* files) {
  if (!RoomToStart()) StartUpOutOfMemory();
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<Run> run;
  try {
    InstallSignalHandlers(files);
    terminal = NewHostTerminal();
    run = std::make_unique<Run>(files, terminal.get(), FatalStop);
    run->console.Gather();
    SetRecordsForSignals(&run->console.gathering);
  } catch (const std::bad_alloc&) {
    StartUpOutOfMemory();  // nothing is open yet: nothing to close
  }
  g_run = run.get();
  Stop(*run, Guarded(*run, argc, argv));
}

}  // namespace splix
