#include <signal.h>
#include <string.h>

#include "console/terminal.h"
#include "files/files.h"
#include "front/signals.h"

namespace splix {
namespace {

void OnEnd(int sig) {
  RemovePartialFromSignal();
  RestoreTerminalFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once this handler returns, as the signal is blocked now
}

void OnStop(int sig) {
  RestoreTerminalFromSignal();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until continued
  sigprocmask(SIG_BLOCK, &set, nullptr);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnStop;
  sigaction(sig, &action, nullptr);
  ResumeTerminalFromSignal();
}

}  // namespace

void InstallSignalHandlers() {
  // A closed pipe or an exceeded file-size limit is a failed write, reported
  // as such, rather than the end of the process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&action.sa_mask, sig);
  action.sa_handler = OnEnd;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old;
    sigaction(sig, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
  }
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
}

}  // namespace splix
