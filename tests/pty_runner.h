// Runs a program the way a user at a terminal would: in a fresh
// pseudo-terminal that is its controlling terminal, with scripted key
// presses, capturing every byte it shows. Also small file helpers for the
// scratch directories of the end-to-end tests.
#ifndef SPLIX_TESTS_PTY_RUNNER_H_
#define SPLIX_TESTS_PTY_RUNNER_H_

#include <string>
#include <string_view>
#include <vector>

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
  std::vector<Step> steps;
  // If set, the standard output goes to this file (opened O_WRONLY | O_CREAT
  // | O_TRUNC) instead of the terminal; "/dev/full" works.
  std::string stdout_path;
  // The standard output is a pipe whose read end is already closed.
  bool stdout_closed_pipe = false;
  // No controlling terminal at all: the program runs in a session of its
  // own, standard input is a pipe (keys are written to it), and `console`
  // is what it wrote to the standard output.
  bool no_terminal = false;
  int timeout_ms = 20000;
  std::string program;  // "" = the built splix
};

struct RunResult {
  std::string console;  // every byte written to the terminal, exactly
  std::string err;      // what was written to the standard error
  int exit_code = -1;   // when the program exited
  int term_signal = 0;  // when it was killed by a signal
  bool timed_out = false;
  // The terminal's mode after the run equals its mode before it (c_lflag,
  // c_iflag, c_oflag, VMIN and VTIME).
  bool termios_restored = true;
  // Steps whose text never appeared (0 when the whole script ran).
  int steps_left = 0;
};

// The terminal starts in the usual cooked mode (ICANON, ECHO, ISIG) but with
// output post-processing off, so `console` holds the program's bytes as
// written. A failure of the runner itself is reported in `err` with
// exit_code -1.
RunResult RunSplix(const RunOptions& options);

// Makes a new empty directory under /tmp; removed when the test program ends.
std::string MakeTempDir();

// Whole-file helpers; failures show up as test failures.
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);  // also true for a dangling symlink

// The names in a directory, without "." and "..", sorted.
std::vector<std::string> ListDir(const std::string& path);

// Makes control bytes readable in failure messages: "\r\n" shows as
// "\\r\\n", BEL as "\\a", other bytes below 32 or above 126 as "\\xHH".
std::string Visible(std::string_view bytes);

}  // namespace splix::test

#endif  // SPLIX_TESTS_PTY_RUNNER_H_
