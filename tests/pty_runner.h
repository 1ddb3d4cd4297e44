// Runs a program the way a user at a terminal would: in a fresh
// pseudo-terminal that is its controlling terminal, with scripted key
// presses, capturing every byte it shows. The end-to-end tests find the file
// helpers of the tests here too.
#ifndef SPLIX_TESTS_PTY_RUNNER_H_
#define SPLIX_TESTS_PTY_RUNNER_H_

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/files_test_util.h"

namespace splix::test {

// One scripted action: once `expect` has appeared in the console output
// (searched from the end of the previous step's match), write `keys` to the
// terminal and then send `signal` to the program.
struct Step {
  std::string expect;  // text to wait for; empty = act at once
  std::string keys;    // bytes typed on the terminal, may be empty
  int signal = 0;      // a signal to send to the program, 0 = none
};

struct RunOptions {
  std::vector<std::string> args;  // arguments after the program name
  std::string cwd;                // working directory ("" = inherit)
  std::vector<std::string> env;   // extra NAME=value entries
  std::vector<Step> steps;        // for RunSplix; a Session is driven by its calls
  // If set, the standard output goes to this file (opened O_WRONLY | O_CREAT
  // | O_TRUNC) instead of the terminal; "/dev/full" works.
  std::string stdout_path;
  // The standard output is a pipe whose read end is already closed.
  bool stdout_closed_pipe = false;
  // When 0 or more, the standard output is a pipe of one page that is not
  // read before the test lets it go (Session::ReleaseOutput, or the end of
  // the run), filled in advance so that the program's write of the record
  // that starts at this byte of its output blocks.
  int64_t block_output_at = -1;
  // No controlling terminal at all: the program runs in a session of its
  // own, standard input is a pipe (keys are written to it), and `console`
  // is what it wrote to the standard output.
  bool no_terminal = false;
  // The program starts with SIGHUP ignored, as under nohup.
  bool ignore_hangup = false;
  // Run the program as a job: in a process group of its own in the
  // terminal's session, under a small parent that, like a shell, takes the
  // terminal back while the job is stopped and gives it back to continue it.
  bool job_control = false;
  // When above 0, the most address space the program may have, in bytes
  // (RLIMIT_AS, as `ulimit -v` sets it).
  int64_t address_space_limit = 0;
  // RunSplix: the whole run. Session: each of its waits.
  int timeout_ms = 20000;
  std::string program;  // "" = the built splix
};

struct RunResult {
  std::string console;  // every byte written to the terminal, exactly
  std::string out;      // the standard output, when it was the pipe of block_output_at
  // Under the launcher (the Windows build), `console` merges two records,
  // kept apart here too: `out`, what the standard output's file got (unless
  // the run chose that file), and `screen`, wine's drawing of the console
  // read back as the bytes written there.
  std::string screen;
  std::string err;      // what was written to the standard error
  int exit_code = -1;   // when the program exited
  int term_signal = 0;  // when it was killed by a signal (it never leaves a core file)
  bool timed_out = false;
  // The terminal's mode after the run equals its mode before it (c_lflag,
  // c_iflag, c_oflag, VMIN and VTIME). Never so once the terminal was hung
  // up; always so without a terminal.
  bool termios_restored = true;
  // Steps whose text never appeared (0 when the whole script ran).
  int steps_left = 0;
  // The most memory the program held at once, in KiB (its peak resident
  // set); -1 when it is not known (job_control).
  int64_t peak_kib = -1;
  // Under the launcher: wine ended without starting it (it made no standard
  // error file), so the program never ran.
  bool not_started = false;
};

// The terminal starts in the usual cooked mode (ICANON, ECHO, ISIG) but with
// output post-processing off, so `console` holds the program's bytes as
// written. A failure of the runner itself is reported in `err` with
// exit_code -1.
RunResult RunSplix(const RunOptions& options);
// The same, made once whatever happened.
RunResult RunSplixOnce(const RunOptions& options);

// The same kind of run, driven one action at a time from the test; the
// program starts when the session is made and is killed, if it still runs,
// when the session goes. A wait that fails is a test failure.
class Session {
 public:
  explicit Session(const RunOptions& options);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  bool started() const;
  pid_t pid() const;  // the program's

  // Waits until `text` appears on the terminal after the previous match.
  bool WaitFor(std::string_view text);
  // Waits until `condition` holds, reading the output meanwhile.
  bool WaitUntil(const std::function<bool()>& condition);
  void Type(std::string_view keys);
  // Sends a signal. The pipe of block_output_at is not read again before
  // the program has ended, so a write that it blocks in stays unfinished.
  void Signal(int sig);

  // block_output_at: waits until the program is blocked writing the chosen
  // record; closes the pipe's reading end, so that the write fails; or reads
  // the pipe again, so that the program goes on.
  bool WaitBlockedOnOutput();
  void CloseOutput();
  void ReleaseOutput();

  // job_control: waits until the job has stopped, and continues it.
  bool WaitStopped();
  void Continue();

  // The terminal's mode now; whether it is the one it had before the run;
  // whether it is raw (no ICANON, no ECHO); waits until it is raw again.
  struct termios Mode() const;
  bool ModeAsBefore() const;
  bool Raw() const;
  bool WaitRaw();

  // The terminal goes away: its master side is closed.
  void HangUp();

  // Lets the program run to its end (the output is read again) and tells
  // how it ended.
  RunResult Finish();

 private:
  struct State;
  friend RunResult RunSplixOnce(const RunOptions& options);
  // The same, made once whatever happened.
  RunResult RunSplixOnce(const RunOptions& options);
  std::unique_ptr<State> state_;
};

// Whether the runs that take the default program start the Windows build
// under wine (SPLIX_E2E_PROGRAM names it). A test of a POSIX mechanism skips
// itself then, with the reason.
bool RunsTheWindowsBuild();

// Whether the runner can tell where a program waits, which
// Session::WaitBlockedOnOutput needs (/proc/PID/syscall or wchan).
bool CanSeeWhereProgramsWait();

// The file helpers of the tests (testing/files_test_util.h).
using files_test::Contents;
using files_test::Exists;
using files_test::ListDir;
using files_test::MakeTempDir;
using files_test::WriteFile;

// Makes control bytes readable in failure messages: "\r\n" shows as
// "\\r\\n", BEL as "\\a", other bytes below 32 or above 126 as "\\xHH".
std::string Visible(std::string_view bytes);

}  // namespace splix::test

#endif  // SPLIX_TESTS_PTY_RUNNER_H_
