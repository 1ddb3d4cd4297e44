// Interrupts on Windows: Ctrl-C, Ctrl-Break, closing the console window, a
// log-off or a shut-down remove the run's partial result, give the console
// back in its mode and end the process with STATUS_CONTROL_C_EXIT, as a
// Windows program ended by Ctrl-C does. The handler runs on a thread of its
// own; the partial result's mark is shared under a lock (partial_win32.h).
#include <windows.h>

#include <atomic>

#include "console/terminal.h"
#include "files/files.h"
#include "host/port.h"

namespace splix {
namespace {

std::atomic<Files*> g_files{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD) {
  if (Files* files = g_files.load()) {
    files->RemovePartialFromSignal();
    files->GiveBackReserveFromSignal();
  }
  RestoreTerminalFromSignal();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

void InstallSignalHandlers(Files* files) {
  g_files = files;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// The devices here write every record as it comes (none gathers), so no
// record is ever kept back for the handler to write.
void SetRecordsForSignals(Gathering*) {}

}  // namespace splix
