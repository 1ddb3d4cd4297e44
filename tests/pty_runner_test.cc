// The terminal runner itself, driven with /bin/sh.
#include "tests/pty_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace splix::test {
namespace {

// Runs the script with `sh -c` through RunSplix. It overwrites the program and args of its own
// copy of the options; every other field passes through as the test set it.
RunResult Shell(const std::string& script, RunOptions options = {}) {
  options.program = "/bin/sh";
  options.args = {"-c", script};
  // A timeout is taken as unset when it equals the default, so an explicit 20000 also becomes
  // 10000, while 300 is kept.
  if (options.timeout_ms == RunOptions().timeout_ms) options.timeout_ms = 10000;
  return RunSplix(options);
}

TEST(PtyRunnerTest, CapturesBytesExactlyAndTheExitCode) {
  // The bare \n is the telling byte: with output post-processing on, a terminal would usually turn
  // it into \r\n.
  RunResult r = Shell("printf 'a\\nb\\r\\n'; exit 3");
  EXPECT_EQ(r.console, "a\nb\r\n");  // no output post-processing
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.termios_restored);
}

TEST(PtyRunnerTest, StandardErrorIsSeparate) {
  RunResult r = Shell("printf out; printf err >&2");
  EXPECT_EQ(r.console, "out");
  EXPECT_EQ(r.err, "err");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(PtyRunnerTest, TheTerminalIsTheControllingTerminal) {
  RunResult r = Shell("printf screen > /dev/tty && test -t 0 && test -t 1 && printf ' out'");
  EXPECT_EQ(r.console, "screen out");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(PtyRunnerTest, StartsInCookedModeWithEchoAndNoOutputProcessing) {
  RunResult r = Shell("stty -a");
  std::istringstream words(r.console);
  // Splitting at white space keeps a leading minus in the word, so "-icanon" cannot pass for
  // "icanon".
  std::set<std::string> settings(std::istream_iterator<std::string>(words), {});
  for (const char* s : {"icanon", "echo", "isig", "-opost"}) {
    EXPECT_TRUE(settings.count(s)) << s << " in " << r.console;
  }
}

TEST(PtyRunnerTest, StepsRunInOrderAfterThePreviousMatch) {
  RunOptions options;
  // Both steps wait for the same text. The second search starts after the first match, so "2" is
  // typed only once the second prompt is out.
  options.steps = {{"A", "1\n"}, {"A", "2\n"}};
  RunResult r = Shell("printf A; read a; printf A; read b; printf \"$a$b\"", options);
  // The echo of each line comes right after the prompt it answers.
  EXPECT_EQ(r.console, "A1\nA2\n12");
  EXPECT_EQ(r.steps_left, 0);
}

TEST(PtyRunnerTest, AnEmptyExpectActsAtOnce) {
  RunOptions options;
  options.steps = {{"", "x\n"}};
  RunResult r = Shell("read a; printf \"[$a]\"", options);
  // Only the end is compared, because the terminal's echo of the typed x comes before the script's
  // own output.
  EXPECT_TRUE(r.console.ends_with("[x]")) << Visible(r.console);
  EXPECT_EQ(r.exit_code, 0);
}

TEST(PtyRunnerTest, ReportsStepsThatNeverRan) {
  RunOptions options;
  options.steps = {{"never", "x"}};
  RunResult r = Shell("printf done", options);
  EXPECT_EQ(r.steps_left, 1);
}

TEST(PtyRunnerTest, SendsASignal) {
  RunOptions options;
  options.steps = {{"ready", "", SIGTERM}};
  // `exec` puts sleep in the shell's place, so the signal reaches the very process whose end is
  // reported.
  RunResult r = Shell("printf ready; exec sleep 10", options);
  EXPECT_EQ(r.term_signal, SIGTERM);
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_FALSE(r.timed_out);
}

TEST(PtyRunnerTest, TheInterruptKeyInterrupts) {
  RunOptions options;
  // Byte 3 is Ctrl-C. The step sends no signal itself; with ISIG on, the terminal turns the key
  // into SIGINT for the foreground process group.
  options.steps = {{"ready", "\x03"}};
  RunResult r = Shell("printf ready; exec sleep 10", options);
  EXPECT_EQ(r.term_signal, SIGINT);
}

TEST(PtyRunnerTest, KillsAProgramThatTakesTooLong) {
  RunOptions options;
  options.timeout_ms = 300;
  RunResult r = Shell("printf started; exec sleep 10", options);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.term_signal, SIGKILL);
  EXPECT_EQ(r.console, "started");
}

TEST(PtyRunnerTest, TellsWhetherTheTerminalModeWasRestored) {
  EXPECT_FALSE(Shell("stty raw -echo").termios_restored);
  EXPECT_TRUE(Shell("saved=$(stty -g); stty raw -echo; stty \"$saved\"").termios_restored);
}

TEST(PtyRunnerTest, WorkingDirectoryAndEnvironment) {
  std::string dir = MakeTempDir();
  RunOptions options;
  options.cwd = dir;
  options.env = {"SPLIX_RUNNER_PROBE=42", "HOME=/nowhere"};
  RunResult r = Shell("printf '%s %s %s' \"$(pwd -P)\" \"$SPLIX_RUNNER_PROBE\" \"$HOME\"", options);
  // `pwd -P` prints the path with symbolic links resolved, so the expected path must be resolved
  // too. realpath allocates its result, hence the free below.
  char* real = realpath(dir.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(r.console, std::string(real) + " 42 /nowhere");
  free(real);
}

TEST(PtyRunnerTest, AnAddressSpaceLimit) {
  RunOptions options;
  // The option counts bytes and `ulimit -v` counts KiB: 40 << 20 is 41943040, and divided by 1024
  // that is 40960.
  options.address_space_limit = 40 << 20;
  EXPECT_EQ(Shell("ulimit -v", options).console, "40960\n");
}

TEST(PtyRunnerTest, StandardOutputToAFile) {
  std::string path = MakeTempDir() + "/out";
  // The old text is longer than the new, so a file opened without truncation would read
  // "filecontent that is longer".
  WriteFile(path, "old content that is longer");
  RunOptions options;
  options.stdout_path = path;
  RunResult r = Shell("printf file; printf screen > /dev/tty", options);
  EXPECT_EQ(Contents(path), "file");
  EXPECT_EQ(r.console, "screen");
}

TEST(PtyRunnerTest, StandardOutputToDevFull) {
  RunOptions options;
  options.stdout_path = "/dev/full";
  // Writes to /dev/full fail with ENOSPC. The status of the first printf goes to /dev/tty, since
  // the standard output cannot carry it.
  RunResult r = Shell("printf x; printf \" $?\" > /dev/tty", options);
  EXPECT_NE(r.console, " 0");
  EXPECT_FALSE(r.err.empty());
}

TEST(PtyRunnerTest, StandardOutputAClosedPipe) {
  RunOptions options;
  options.stdout_closed_pipe = true;
  EXPECT_EQ(Shell("printf x", options).term_signal, SIGPIPE);
}

TEST(PtyRunnerTest, WithoutATerminal) {
  RunOptions options;
  options.no_terminal = true;
  options.steps = {{"ask", "abc\n"}};
  // The subshell keeps a failed open of /dev/tty from ending the whole script. If the open worked,
  // "tty" would lead the output. The typed "abc" shows once, from the script, as a pipe does not
  // echo.
  RunResult r = Shell(
      "if (: < /dev/tty) 2>/dev/null; then printf tty; fi; test -t 0 || printf ask; "
      "read a; printf \" $a\"; printf e >&2",
      options);
  EXPECT_EQ(r.console, "ask abc");
  EXPECT_EQ(r.err, "e");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.termios_restored);
}

TEST(PtyRunnerTest, LargeOutputIsReadToTheEnd) {
  // The output is far larger than a pipe or terminal buffer, so it must be read while the program
  // still writes.
  RunResult r = Shell("head -c 300000 /dev/zero | tr '\\0' x");
  EXPECT_EQ(r.console, std::string(300000, 'x'));
}

TEST(PtyRunnerTest, AProgramThatCannotStart) {
  RunOptions options;
  options.program = "/nonexistent/program";
  // Calls RunSplix directly, as Shell would replace the program with /bin/sh.
  RunResult r = RunSplix(options);
  EXPECT_EQ(r.exit_code, 127);
  EXPECT_NE(r.err.find("execve"), std::string::npos);
}

TEST(PtyRunnerTest, FileHelpers) {
  std::string dir = MakeTempDir();
  EXPECT_TRUE(ListDir(dir).empty());
  // The explicit length 3 keeps the zero byte; built from the literal alone, the string would end
  // after "x".
  WriteFile(dir + "/b", std::string("x\0y", 3));
  WriteFile(dir + "/a", "");
  // "b" was written first, so this also checks that the names come back sorted.
  EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Contents(dir + "/b"), std::string("x\0y", 3));
  EXPECT_TRUE(Exists(dir + "/a"));
  EXPECT_FALSE(Exists(dir + "/c"));
  EXPECT_NE(MakeTempDir(), dir);
  // The backslash is doubled too, so a real one cannot be mistaken for the start of an escape.
  EXPECT_EQ(Visible("a\r\n\a\x1b\\"), "a\\r\\n\\a\\x1B\\\\");
}

}  // namespace
}  // namespace splix::test
