// What the end-to-end tests share: a scratch directory per test, runs of the
// program in it, and checks of the files a run leaves.
#ifndef SPLIX_TESTS_E2E_FIXTURE_H_
#define SPLIX_TESTS_E2E_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/files_test_util.h"
#include "tests/pty_runner.h"

namespace splix::test {

// Whether the program under test is built with AddressSanitizer, which maps
// more address space at its start than a small limit allows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Compares file contents without printing megabytes of them.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

// Random contents (testing/files_test_util.h).
using files_test::NoCr;
using files_test::RandomBytes;

// The path of a program found on PATH, or "".
std::string OnPath(const std::string& name);

// strace, when it is installed and may trace here (it needs ptrace, which a
// container may forbid); otherwise "" and the reason in `why_not`.
std::string UsableStrace(std::string* why_not);

// Whether the run stopped on a failure, with exit code 4, and its console
// ends with `tail`.
::testing::AssertionResult StoppedWith(const RunResult& r, const std::string& tail);

// Whether a run at a terminal with the answer on the command line showed
// `console`, the bytes that the POSIX build writes to the terminal (all of
// them, or with `at_the_end` how they end), where `answered` are the
// questions with their answers, as the screen gets them (line control,
// question, answer, line end). The Windows build writes its standard output
// to the launcher's file, which is no console and so keeps every line, and
// the questions to its console, which wine draws: each is compared as its
// own record. With none answered so (keys answered them), the console is
// compared as it is.
::testing::AssertionResult ShowedAnswered(const RunResult& r, const std::string& console,
                                          const std::vector<std::string>& answered,
                                          bool at_the_end = false);

// The names sorted.
std::vector<std::string> Sorted(std::vector<std::string> names);

// A test with a scratch directory of its own, `dir_`, made new for it.
class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }

  std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }

  // Writes `bytes` to the file `name` in the scratch directory; returns them.
  std::string Put(std::string_view name, std::string bytes) const {
    WriteFile(Path(name), bytes);
    return bytes;
  }

  // A run in the scratch directory; with `faults`, of the fault build with
  // SPLIX_FAULTS set to them.
  RunOptions Here(std::vector<std::string> args, std::vector<Step> steps = {},
                  const std::string& faults = "") const;

  // Runs the program and checks that it ended in time and left the terminal
  // in the mode it found it in.
  static RunResult Checked(const RunOptions& options);

  RunResult Splix(std::vector<std::string> args, std::vector<Step> steps = {},
                  const std::string& faults = "") {
    return Checked(Here(std::move(args), std::move(steps), faults));
  }

  // A run in the scratch directory without any terminal: no controlling
  // terminal, standard input a pipe, standard output the console.
  RunResult Batch(std::vector<std::string> args) {
    RunOptions options = Here(std::move(args));
    options.no_terminal = true;
    return Checked(options);
  }

  // A run of `args` (of the fault build with `faults`) that `change` meets
  // at its first question, which is then answered `answer`; each wait up to
  // 10 s.
  RunResult ChangedAtTheQuestion(std::vector<std::string> args, const std::function<void()>& change,
                                 const std::string& answer = "Y", const std::string& faults = "");

  // The names a log file lists, one a CR LF line.
  std::vector<std::string> Listed(std::string_view log) const;

  // The pieces that a log file lists, joined.
  std::string Joined(std::string_view log) const;

  // Every piece BASE001, BASE002, ... that exists holds the original's bytes
  // at its place; the last one may stop early. Returns how many there are.
  int CheckPieces(std::string_view base, const std::string& original) const;

  std::string dir_;
};

// A test that runs the program under strace, skipped where strace cannot be
// used; `strace_` is its path.
template <typename Base>
class WithStrace : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    std::string why_not;
    strace_ = UsableStrace(&why_not);
    if (strace_.empty()) GTEST_SKIP() << why_not;
  }

  std::string strace_;
};

}  // namespace splix::test

#endif  // SPLIX_TESTS_E2E_FIXTURE_H_
