// A command line that cannot be carried out, end to end: the usage text and
// the line that names the word not understood and why, exit code 4, with or
// without a terminal, and nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

const std::string kUsageText =
    Line("Cut a file in smaller pieces") +
    Line("Usage: SPLIX /C file_to_cut [maximum_size_of_the_pieces_in_k] [folder]") +
    Line("   or: SPLIX /R file_to_restore [folder]") +
    Line("       /Y or /N at the end answers whether to delete: no key is read");

struct UsageCase {
  const char* label;
  std::vector<std::string> args;
  std::string why;
};

void PrintTo(const UsageCase& c, std::ostream* out) {
  *out << c.label;
}

const UsageCase kCases[] = {
    {"unit_of_two_letters",
     {"/C", "f.bin", "700MB", "/N"},
     "700MB: not a size (a whole number of K, M or G) nor a folder."},
    {"zero", {"/C", "f.bin", "0", "/N"}, "0: the smallest size is 1 K."},
    {"negative", {"/C", "f.bin", "-1", "/N"}, "-1: the smallest size is 1 K."},
    {"fraction",
     {"/C", "f.bin", "1.5M", "/N"},
     "1.5M: not a size (a whole number of K, M or G) nor a folder."},
    {"kilobytes_spelled_out",
     {"/C", "f.bin", "10KB", "/N"},
     "10KB: not a size (a whole number of K, M or G) nor a folder."},
    {"too_large",
     {"/C", "f.bin", "976562500", "/N"},
     "976562500: the largest size is 976562499, 953674M or 931G."},
    {"unknown_answer", {"/C", "f.bin", "/X"}, "/X: the answer is /Y or /N."},
    {"word_after_the_answer",
     {"/C", "f.bin", "/N", "100"},
     "100: the answer /Y or /N is the last word."},
    {"no_such_folder",
     {"/R", "f.bin", "elsewhere", "/Y"},
     "ELSEWHERE: not a folder; give one that exists."},
    {"unknown_option", {"/X"}, "/X: give /C to cut a file or /R to restore one."},
};

// The command line as the usage shows it: upper-cased, blank-padded to 79.
std::string Shown(const std::vector<std::string>& args) {
  std::string tail;
  for (const std::string& arg : args) tail += " " + arg;
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (tail.size() < 79) tail.resize(79, ' ');
  return tail;
}

class UsageTest : public E2eTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, ShownWithTheReasonWithOrWithoutATerminal) {
  const UsageCase& c = GetParam();
  Put("f.bin", "abc");
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "no terminal");
    RunOptions options = Here(c.args);
    options.no_terminal = !terminal;
    RunResult r = Checked(options);
    EXPECT_EQ(r.console,
              kBanner + Line(Shown(c.args)) + kUsageText + Line("*** SPLIX: " + c.why) + kEnd)
        << Visible(r.console);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"f.bin"});
  }
}

INSTANTIATE_TEST_SUITE_P(UsageE2e, UsageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace splix::test
