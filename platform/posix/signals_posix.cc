#include <signal.h>
#include <string.h>

#include <atomic>

#include "console/terminal.h"
#include "files/files.h"
#include "host/port.h"

namespace splix {
namespace {

// The signals that end the run after its clean-up: the terminal's interrupt
// and quit keys, a hang-up, a termination request, the timers and the user
// signals a parent may send, and the soft CPU-time limit.
constexpr int kEndSignals[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,    SIGALRM,
                               SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// The run's file services, for the handlers.
std::atomic<Files*> g_files{nullptr};
static_assert(std::atomic<Files*>::is_always_lock_free);
std::atomic<Gathering*> g_records{nullptr};
static_assert(std::atomic<Gathering*>::is_always_lock_free);

void WriteRecords() {
  if (Gathering* records = g_records.load()) records->WriteFromSignal();
}

// A handler's action; while it runs, every other handled signal waits.
struct sigaction HandlerAction(void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  for (int sig : kEndSignals) sigaddset(&action.sa_mask, sig);
  sigaddset(&action.sa_mask, SIGTSTP);
  action.sa_handler = handler;
  return action;
}

void OnEnd(int sig) {
  WriteRecords();
  if (Files* files = g_files.load()) {
    files->RemovePartialFromSignal();
    files->GiveBackReserveFromSignal();
  }
  RestoreTerminalFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once this handler returns, as the signal is blocked now
}

void OnStop(int sig) {
  WriteRecords();
  RestoreTerminalFromSignal();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until continued
  sigprocmask(SIG_BLOCK, &set, nullptr);
  struct sigaction action = HandlerAction(OnStop);
  sigaction(sig, &action, nullptr);
  ResumeTerminalFromSignal();
}

}  // namespace

void SetRecordsForSignals(Gathering* records) {
  g_records = records;
}

void InstallSignalHandlers(Files* files) {
  g_files = files;
  // A closed pipe or an exceeded file-size limit is a failed write, reported
  // as such, rather than the end of the process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // A signal ignored from the start (as under nohup) stays ignored.
  struct sigaction action = HandlerAction(OnEnd);
  for (int sig : kEndSignals) {
    struct sigaction old;
    sigaction(sig, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
  }
  action = HandlerAction(OnStop);
  sigaction(SIGTSTP, &action, nullptr);
}

}  // namespace splix
