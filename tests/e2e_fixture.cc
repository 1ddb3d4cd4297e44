/*
 * Runs the program under test and turns what it printed and the files it left into results a test
 * can assert on. The free functions compare text and bytes and explain a mismatch in the failure
 * message. The fixture's methods build the options for a run in the test's folder, carry it out,
 * and read lists and numbered pieces back from that folder. Where the Windows build splits its
 * output between standard output and the screen, one expected console text is split the same way
 * before comparing.
 */
#include "tests/e2e_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "tests/e2e_text.h"

namespace splix::test {

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // If one string is a prefix of the other, the loop stops at the shorter length, so "abc" against
  // "abcd" reports byte 3.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                       << ", first difference at byte " << at;
}

std::string OnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path == nullptr ? "/usr/bin:/bin" : path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Finding the tool is not enough, as tracing may be forbidden where the tests run, so it is tried
// on a trivial program first. `why_not` is written only when the result is empty.
std::string UsableStrace(std::string* why_not) {
  const std::string strace = OnPath("strace");
  if (strace.empty()) {
    *why_not = "strace is not installed";
    return "";
  }
  RunOptions probe;
  probe.program = strace;
  probe.args = {"-qq", "-o", "/dev/null", "/bin/true"};
  probe.no_terminal = true;
  if (RunSplix(probe).exit_code != 0) {
    *why_not = "strace cannot trace here";
    return "";
  }
  return strace;
}

::testing::AssertionResult StoppedWith(const RunResult& r, const std::string& tail) {
  if (r.exit_code == 4 && EndsWith(r.console, tail)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "exit code " << r.exit_code << ", console " << Visible(r.console)
         << "\nexpected to end with " << Visible(tail);
}

namespace {

::testing::AssertionResult Showed(std::string_view what, const std::string& actual,
                                  const std::string& expected, bool at_the_end) {
  if (at_the_end ? EndsWith(actual, expected) : actual == expected) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << what << " " << Visible(actual) << "\nexpected "
                                       << (at_the_end ? "to end with " : "") << Visible(expected);
}

// The bytes of the screen as the runner reads wine's drawing of them back:
// each run of line ends as a carriage return and its line feeds.
std::string AsDrawn(std::string_view bytes) {
  // A run of line ends gets one carriage return however many it held: "a\r\n\r\nb" becomes
  // "a\r\n\nb", and a lone "\n" becomes "\r\n".
  std::string drawn;
  for (size_t at = 0; at < bytes.size();) {
    if (bytes[at] != '\r' && bytes[at] != '\n') {
      drawn += bytes[at++];
      continue;
    }
    drawn += '\r';
    for (; at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n'); ++at) {
      if (bytes[at] == '\n') drawn += '\n';
    }
  }
  return drawn;
}

}  // namespace

::testing::AssertionResult ShowedAnswered(const RunResult& r, const std::string& console,
                                          const std::vector<std::string>& answered,
                                          bool at_the_end) {
  if (!RunsTheWindowsBuild() || answered.empty()) {
    return Showed("console", r.console, console, at_the_end);
  }
  std::string out = console;
  std::string screen;
  // Each entry takes out the first match still left, so a question asked twice must be listed
  // twice. The screen text is built in the order of `answered`.
  for (const std::string& question : answered) {
    const size_t at = out.find(question);
    if (at == std::string::npos) {
      return ::testing::AssertionFailure()
             << Visible(question) << " is not in the expectation " << Visible(console);
    }
    out.erase(at, question.size());
    screen += question;
  }
  // The screen's line ends last, after the standard output's.
  if (EndsWith(out, kEndAfterQuestion)) {
    out.resize(out.size() - kEnd.size());
    screen += kEnd;
  }
  ::testing::AssertionResult shown = Showed("standard output", r.out, KeptLines(out), at_the_end);
  if (!shown) return shown;
  // `at_the_end` loosens only the standard output; the screen has to match in full.
  return Showed("screen", r.screen, AsDrawn(screen), false);
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

RunOptions E2eTest::Here(std::vector<std::string> args, std::vector<Step> steps,
                         const std::string& faults) const {
  RunOptions options;
  options.args = std::move(args);
  options.cwd = dir_;
  options.steps = std::move(steps);
  // Naming faults also switches to the binary that reads them from its environment.
  if (!faults.empty()) {
    options.program = SPLIX_FAULTY_BINARY;
    options.env.push_back("SPLIX_FAULTS=" + faults);
  }
  return options;
}

RunResult E2eTest::Checked(const RunOptions& options) {
  RunResult result = RunSplix(options);
  EXPECT_FALSE(result.timed_out) << Visible(result.console);
  EXPECT_TRUE(result.termios_restored);
  return result;
}

RunResult E2eTest::ChangedAtTheQuestion(std::vector<std::string> args,
                                        const std::function<void()>& change,
                                        const std::string& answer, const std::string& faults) {
  RunOptions options = Here(std::move(args), {}, faults);
  options.timeout_ms = 10000;
  Session run(options);
  EXPECT_TRUE(run.started());
  EXPECT_TRUE(run.WaitFor("? [Y/N] "));
  // The change has to fall between the question and its answer, while the run waits for input.
  // Typing first would let it go on before the change was made.
  change();
  run.Type(answer);
  RunResult r = run.Finish();
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.termios_restored);
  return r;
}

std::vector<std::string> E2eTest::Listed(std::string_view log) const {
  const std::string list = Contents(Path(log));
  std::vector<std::string> names;
  for (size_t at = 0; at < list.size();) {
    // A last line without a line end is kept: for "a\r\nb" the second search finds nothing, `end`
    // is cut to 4, and `at` becomes 6, which ends the loop.
    const size_t end = std::min(list.find("\r\n", at), list.size());
    names.push_back(list.substr(at, end - at));
    at = end + 2;
  }
  return names;
}

std::string E2eTest::Joined(std::string_view log) const {
  std::string joined;
  for (std::string name : Listed(log)) {
    // Names may be listed with backslashes, which a POSIX path would take as part of the name.
    std::replace(name.begin(), name.end(), '\\', '/');
    joined += Contents(Path(name));
  }
  return joined;
}

// Checks base001, base002 and so on against successive parts of `original`, up to the first
// missing number. Pieces that match but end early pass here, so the returned count matters to the
// caller.
int E2eTest::CheckPieces(std::string_view base, const std::string& original) const {
  size_t at = 0;
  int count = 0;
  for (int n = 1; n < 1000; ++n) {
    const std::string number = std::to_string(n);
    const std::string name = std::string(base) + std::string(3 - number.size(), '0') + number;
    if (!Exists(Path(name))) break;
    const std::string bytes = Contents(Path(name));
    // Each piece is compared with as many bytes as it holds itself, so pieces may differ in size.
    EXPECT_TRUE(SameBytes(bytes, original.substr(at, bytes.size()))) << name;
    at += bytes.size();
    ++count;
  }
  return count;
}

}  // namespace splix::test
