// The front end, end to end: banner, command line, usage text, the size
// line, the yes/no question and the ways a run ends, as exact console bytes
// of the real program in a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

// An integer right-aligned in a field.
std::string Field(int64_t value, size_t width) {
  std::string digits = std::to_string(value);
  // The test of the width keeps the unsigned subtraction from wrapping round: a value wider than
  // its field is given whole, with no blanks. Field(32768, 12) gives seven blanks and the five
  // digits.
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

// The command line as the usage text shows it: one blank, the arguments
// joined by single blanks, upper-cased, blank-padded to 79 when shorter.
std::string ShownCommandLine(const std::vector<std::string>& args) {
  std::string tail;
  for (const std::string& arg : args) tail += " " + arg;
  if (tail.empty()) tail = " ";
  for (char& c : tail) {
    // Only the ASCII letters change, so the bytes of a UTF-8 character in an argument pass through
    // as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // A longer line must not be resized, since that would cut it: " /X " with 100 letters after it
  // is 104 characters and is shown whole.
  if (tail.size() < 79) tail.resize(79, ' ');
  return tail;
}

// The option, cut and restore lines are named here for UsageLines and the tests that put their
// text together; EmptyCommandLineShowsBannerAndUsage spells them out again, so a changed wording
// has to be changed in both places.
const char kOptionLine[] = "       /Y or /N at the end answers whether to delete: no key is read";

const char kCutLine[] = "Usage: SPLIX /C file_to_cut [maximum_size_of_the_pieces_in_k] [folder]";
const char kRestoreLine[] = "   or: SPLIX /R file_to_restore [folder]";

// The usage text after the command line, and the line that says why.
std::string UsageLines(const std::string& shown_command_line, const std::string& why) {
  // It takes the command line as already shown, for the cases where ShownCommandLine would give
  // the wrong text. For "/X" and a name with a two-byte C1 control, the line is 11 bytes long,
  // padded with 68 blanks to 79; the control then shows as one "?", so 78 characters are expected.
  return Line(shown_command_line) + Line("Cut a file in smaller pieces") + Line(kCutLine) +
         Line(kRestoreLine) + Line(kOptionLine) + Line("*** SPLIX: " + why);
}

std::string Usage(const std::vector<std::string>& args, const std::string& why) {
  // Only the command line is upper-cased here. `why` is compared as it stands, so a case has to
  // spell the word as the program shows it: the argument "932g" needs "932G" in its reason.
  return UsageLines(ShownCommandLine(args), why);
}

std::string MaxSizeLine(int64_t bytes) {
  std::string shown = Line("Maximum size of the pieces:" + Field(bytes, 12) + " bytes");
  // 4294967295 is 2^32 - 1, the most bytes a FAT32 file can have. So 4G, which is 4294967296, is
  // the first whole number of G to bring the note, while 4095M, 4293918720 bytes, does not.
  if (bytes > 4294967295) {
    shown += Line("Pieces this large do not fit on FAT32 media (most sticks and cards);") +
             Line("4095M gives pieces that do.");
  }
  return shown;
}

std::string NoFileToCut(const std::string& name) {
  // `name` has to come in the spelling the console shows, upper-cased: the argument "my big.zip"
  // is looked for here as "MY BIG.ZIP".
  return Line("*** SPLIX: Unable to find the file to cut up:") + Line(kIndent + name) +
         Line(kIndent + "Check file name, directory, and disk.");
}

std::string NoLogFile(const std::string& log) {
  // `log` is the name of the log file and not of the file to restore: "/R BIG.ZIP" is expected to
  // miss BIG.000.
  return Line("*** SPLIX: The required log file listing the fragments does not exist:") +
         Line(kIndent + log) + Line(kIndent + "Check the file name or restore the file.");
}

// A cut of BIG.ZIP that finds no file, after the size line.
// An argument refused for its control characters, shown as "?".
std::string RefusedArgument(const std::string& shown) {
  // Unlike the usage text, this report keeps the case of the argument: "a\x1b[2Jb.zip" comes back
  // as "a?[2Jb.zip", with only the control character replaced. Neither a command line nor a size
  // line is expected before it.
  return Line("*** SPLIX: An argument holds a control character:") + Line(kIndent + shown) +
         Line(kIndent + "Give the words as arguments of their own, without control characters.");
}

std::string CutMissing(int64_t bytes) {
  // `bytes` is the size after its unit is applied, not the word typed: 33 on the command line is
  // 33792 here. Through MaxSizeLine the sizes from 4G up also bring the FAT32 note.
  return MaxSizeLine(bytes) + NoFileToCut("BIG.ZIP");
}

// Checks that hold for every run that ends on its own.
void ExpectCleanEnd(const RunResult& r) {
  // The exit code is left to the caller. Runs that end by a signal, or that have to report on
  // standard error, cannot use these checks and make their own.
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_TRUE(r.termios_restored);
  EXPECT_EQ(r.err, "");
}

RunResult RunIn(const std::string& dir, std::vector<std::string> args,
                std::vector<Step> steps = {}) {
  // This runs the program without the E2eTest fixture, so the caller makes the directory and has
  // to check for itself how the run ended, usually with ExpectCleanEnd.
  RunOptions options;
  options.args = std::move(args);
  options.cwd = dir;
  options.steps = std::move(steps);
  return RunSplix(options);
}

TEST(FrontE2eTest, EmptyCommandLineShowsBannerAndUsage) {
  std::string dir = MakeTempDir();
  RunResult r = RunIn(dir, {});
  // The bytes are written out here without Line, kBanner or UsageLines, so a mistake in those
  // helpers, on which most other cases rest, would show up in this test.
  EXPECT_EQ(r.console,
            "\r\nSPLIX: see the README for where to send questions and reports"
            "\r\n       No warranty.  Freeware.\r\n" +
                std::string(79, ' ') +
                "\r\nCut a file in smaller pieces"
                "\r\nUsage: SPLIX /C file_to_cut [maximum_size_of_the_pieces_in_k] [folder]"
                "\r\n   or: SPLIX /R file_to_restore [folder]"
                "\r\n       /Y or /N at the end answers whether to delete: no key is read"
                "\r\n*** SPLIX: Give /C to cut a file or /R to restore one.\r\n");
  EXPECT_EQ(r.exit_code, 4);
  ExpectCleanEnd(r);
  EXPECT_TRUE(ListDir(dir).empty());
}

TEST(FrontE2eTest, UsageShowsTheCommandLineUpperCased) {
  RunResult r = RunIn(MakeTempDir(), {"big.zip", "/c"});
  // " BIG.ZIP /C" is 11 characters, so 68 blanks fill the line to 79. The name was typed in lower
  // case and is upper-cased in the reason as well.
  EXPECT_EQ(r.console, kBanner + Line(" BIG.ZIP /C" + std::string(68, ' ')) +
                           Line("Cut a file in smaller pieces") + Line(kCutLine) +
                           Line(kRestoreLine) + Line(kOptionLine) +
                           Line("*** SPLIX: BIG.ZIP: give /C to cut a file or /R to restore one.") +
                           kEnd);
  EXPECT_EQ(r.exit_code, 4);
  ExpectCleanEnd(r);
}

TEST(FrontE2eTest, CutCommandLineGoesOnToTheFile) {
  RunResult r = RunIn(MakeTempDir(), {"/C", "BIG.ZIP"});
  // With no size word the pieces get 32768 bytes. The directory is empty, so an accepted command
  // line gets as far as the missing file and ends there, which lets a test of the parsing run
  // without any data.
  EXPECT_EQ(r.console,
            kBanner + "\r\nMaximum size of the pieces:       32768 bytes" +
                "\r\n*** SPLIX: Unable to find the file to cut up:" + "\r\n           BIG.ZIP" +
                "\r\n           Check file name, directory, and disk.\r\n");
  EXPECT_EQ(r.exit_code, 4);
  ExpectCleanEnd(r);
}

// One command line and the console text that follows the banner.
struct CommandCase {
  // It becomes the last part of the test's name, so it has to be unique among the cases and hold
  // only letters, digits and underscores, as GoogleTest demands.
  const char* label;
  std::vector<std::string> args;
  // The banner before this text and the line end after it are left out of the cases;
  // ConsoleAndExitCode adds both.
  std::string after_banner;
  // The cases are initialized by position, so one that gives a Windows text has to write the 4 out
  // before it.
  int exit_code = 4;
  // The Windows build's, where it differs: it reads its command line as one
  // text, in which wine quotes each argument that is empty or holds a blank
  // or a tab, and has taken the arguments in the locale's character set.
  std::string windows_after_banner = "";
};

// GoogleTest finds this by the type of its argument and prints a failing case by its label instead
// of dumping the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.label;
}

// The size cases sit on both sides of the limit, which lies just under 10^12 bytes. 976562499 K is
// 999999998976 bytes and is taken; one K more is exactly 10^12 and is refused. In the larger units
// 953674M and 931G are the last to stay below it. A signed whole number counts as a size even when
// it is too small, so "-5" is told the smallest size, while "+-5" is no size at all.
std::vector<CommandCase> CommandCases() {
  // The word is 70 characters long with its only digits of value at the end, so reading just its
  // first part would give zero or a smaller number. The expected size is 12345 * 1024 = 12641280
  // bytes.
  const std::string long_zeros = std::string(65, '0') + "12345";  // taken whole
  // In lone_csi_in_a_name_too_long the name has 250 + 1 + 10 + 4 = 265 bytes and is reported as 10
  // too many, so 255 fit. Its last 53 bytes are shown: 38 + 1 + 10 + 4. On Windows the odd byte
  // takes three, which makes 267 bytes and 12 too many; the same 53 bytes then have room for only
  // 36 of the leading letters.
  return {
      // Rejected: the usage text.
      {"empty", {}, Usage({}, "Give /C to cut a file or /R to restore one.")},
      {"only_blanks",
       {"", " ", " "},
       Usage({"", " ", " "}, "Give /C to cut a file or /R to restore one."),
       4,
       Usage({"\"\"", "\" \"", "\" \""}, "\"\": give /C to cut a file or /R to restore one.")},
      {"option_after_name",
       {"BIG.ZIP", "/C"},
       Usage({"BIG.ZIP", "/C"}, "BIG.ZIP: give /C to cut a file or /R to restore one.")},
      {"option_alone", {"/C"}, Usage({"/C"}, "/C needs the name of a file after it.")},
      {"restore_option_alone", {"-r"}, Usage({"-r"}, "-R needs the name of a file after it.")},
      {"long_option",
       {"/CUT", "X"},
       Usage({"/CUT", "X"}, "/CUT: give /C to cut a file or /R to restore one.")},
      {"unknown_option",
       {"/X", "X"},
       Usage({"/X", "X"}, "/X: give /C to cut a file or /R to restore one.")},
      {"option_without_sign",
       {"C", "BIG.ZIP"},
       Usage({"C", "BIG.ZIP"}, "C: give /C to cut a file or /R to restore one.")},
      {"sign_alone",
       {"/", "BIG.ZIP"},
       Usage({"/", "BIG.ZIP"}, "/: give /C to cut a file or /R to restore one.")},
      {"other_sign",
       {"+C", "BIG.ZIP"},
       Usage({"+C", "BIG.ZIP"}, "+C: give /C to cut a file or /R to restore one.")},
      {"option_glued_to_name",
       {"/CBIG.ZIP"},
       Usage({"/CBIG.ZIP"}, "/CBIG.ZIP: give /C to cut a file or /R to restore one.")},
      {"size_zero",
       {"/C", "BIG.ZIP", "0"},
       Usage({"/C", "BIG.ZIP", "0"}, "0: the smallest size is 1 K.")},
      {"size_minus_zero",
       {"/C", "BIG.ZIP", "-0"},
       Usage({"/C", "BIG.ZIP", "-0"}, "-0: the smallest size is 1 K.")},
      {"size_negative",
       {"/C", "BIG.ZIP", "-5"},
       Usage({"/C", "BIG.ZIP", "-5"}, "-5: the smallest size is 1 K.")},
      {"size_too_big",
       {"/C", "BIG.ZIP", "976562500"},
       Usage({"/C", "BIG.ZIP", "976562500"},
             "976562500: the largest size is 976562499, 953674M or 931G.")},
      {"size_too_big_in_m",
       {"/C", "BIG.ZIP", "953675M"},
       Usage({"/C", "BIG.ZIP", "953675M"},
             "953675M: the largest size is 976562499, 953674M or 931G.")},
      {"size_too_big_in_g",
       {"/C", "BIG.ZIP", "932g"},
       Usage({"/C", "BIG.ZIP", "932G"}, "932G: the largest size is 976562499, 953674M or 931G.")},
      {"size_beyond_32_bits",
       {"/C", "BIG.ZIP", "99999999999"},
       Usage({"/C", "BIG.ZIP", "99999999999"},
             "99999999999: the largest size is 976562499, 953674M or 931G.")},
      {"size_largest_readable",
       {"/C", "BIG.ZIP", "2147483639"},
       Usage({"/C", "BIG.ZIP", "2147483639"},
             "2147483639: the largest size is 976562499, 953674M or 931G.")},
      {"size_with_two_letters",
       {"/C", "BIG.ZIP", "10KB"},
       Usage({"/C", "BIG.ZIP", "10KB"},
             "10KB: not a size (a whole number of K, M or G) nor a folder.")},
      {"size_with_unknown_unit",
       {"/C", "BIG.ZIP", "1T"},
       Usage({"/C", "BIG.ZIP", "1T"},
             "1T: not a size (a whole number of K, M or G) nor a folder.")},
      {"size_unit_alone",
       {"/C", "BIG.ZIP", "M"},
       Usage({"/C", "BIG.ZIP", "M"}, "M: not a size (a whole number of K, M or G) nor a folder.")},
      {"size_zero_with_unit",
       {"/C", "BIG.ZIP", "0K"},
       Usage({"/C", "BIG.ZIP", "0K"}, "0K: the smallest size is 1 K.")},
      {"size_negative_with_unit",
       {"/C", "BIG.ZIP", "-1G"},
       Usage({"/C", "BIG.ZIP", "-1G"}, "-1G: the smallest size is 1 K.")},
      {"size_with_fraction",
       {"/C", "BIG.ZIP", "1.5"},
       Usage({"/C", "BIG.ZIP", "1.5"},
             "1.5: not a size (a whole number of K, M or G) nor a folder.")},
      {"size_with_fraction_and_unit",
       {"/C", "BIG.ZIP", "1.5M"},
       Usage({"/C", "BIG.ZIP", "1.5M"},
             "1.5M: not a size (a whole number of K, M or G) nor a folder.")},
      {"size_sign_alone",
       {"/C", "BIG.ZIP", "+"},
       Usage({"/C", "BIG.ZIP", "+"}, "+: not a size (a whole number of K, M or G) nor a folder.")},
      {"size_two_signs",
       {"/C", "BIG.ZIP", "+-5"},
       Usage({"/C", "BIG.ZIP", "+-5"},
             "+-5: not a size (a whole number of K, M or G) nor a folder.")},
      {"word_after_size",
       {"/C", "BIG.ZIP", "12", "X"},
       Usage({"/C", "BIG.ZIP", "12", "X"}, "X: not a folder; give one that exists.")},
      {"restore_with_size",
       {"/R", "BIG.ZIP", "100"},
       Usage({"/R", "BIG.ZIP", "100"}, "100: not a folder; give one that exists.")},
      {"long_command_line_shown_whole",
       {"/X", std::string(100, 'a')},
       UsageLines(" /X " + std::string(100, 'A'),
                  "/X: give /C to cut a file or /R to restore one.")},

      // Control characters in the line shown are shown as "?": the C1
      // controls are part of a word.
      {"csi_in_the_usage_line",
       {"/X", "a\xc2\x9b.zip"},
       UsageLines(" /X A?.ZIP" + std::string(68, ' '),
                  "/X: give /C to cut a file or /R to restore one.")},
      {"csi_in_an_unrecognized_name",
       {"/C", "a\xc2\x9b*.zip"},
       MaxSizeLine(32768) + Line("*** SPLIX: Unrecognized file name: A?*.ZIP") +
           Line(kIndent + "Check name or rename the file.")},
      {"lone_csi_in_a_name_too_long",
       {"/C", std::string(250, 'x') + "\x9b" + std::string(10, 'x') + ".zip"},
       MaxSizeLine(32768) +
           Line("*** SPLIX: Name too long: " + std::string(38, 'X') + "?" + std::string(10, 'X') +
                ".ZIP") +
           Line(kIndent + "Rename or move the file:" + Field(10, 12) + " too many."),
       4,
       // The byte that is no character arrives as U+FFFD, 3 bytes in UTF-8.
       MaxSizeLine(32768) +
           Line("*** SPLIX: Name too long: " + std::string(36, 'X') + "\xEF\xBF\xBD" +
                std::string(10, 'X') + ".ZIP") +
           Line(kIndent + "Rename or move the file:" + Field(12, 12) + " too many.")},

      // Accepted: the size line, then the missing file to cut or log file.
      {"cut_default_size", {"/C", "BIG.ZIP"}, CutMissing(32768)},
      {"cut_lower_case", {"/c", "big.zip"}, CutMissing(32768)},
      {"cut_dash", {"-C", "BIG.ZIP"}, CutMissing(32768)},
      {"cut_dash_lower_case", {"-c", "Big.Zip"}, CutMissing(32768)},
      {"size_1", {"/C", "BIG.ZIP", "1"}, CutMissing(1024)},
      {"size_32", {"/C", "BIG.ZIP", "32"}, CutMissing(32768)},
      {"size_33", {"/C", "BIG.ZIP", "33"}, CutMissing(33792)},
      {"size_100", {"/C", "BIG.ZIP", "100"}, CutMissing(102400)},
      {"size_plus_sign", {"/C", "BIG.ZIP", "+12"}, CutMissing(12288)},
      {"size_leading_zeros", {"/C", "BIG.ZIP", "0012"}, CutMissing(12288)},
      {"size_999999", {"/C", "BIG.ZIP", "999999"}, CutMissing(1023998976)},
      {"size_1000000", {"/C", "BIG.ZIP", "1000000"}, CutMissing(1024000000)},
      {"size_1000001", {"/C", "BIG.ZIP", "1000001"}, CutMissing(1024001024)},
      {"size_in_k", {"/C", "BIG.ZIP", "1400K"}, CutMissing(1433600)},
      {"size_in_lower_case_k", {"/C", "BIG.ZIP", "1400k"}, CutMissing(1433600)},
      {"size_in_m", {"/C", "BIG.ZIP", "700M"}, CutMissing(734003200)},
      {"size_in_g", {"/C", "BIG.ZIP", "4G"}, CutMissing(4294967296)},
      {"size_in_lower_case_g", {"/C", "BIG.ZIP", "4g"}, CutMissing(4294967296)},
      {"size_largest", {"/C", "BIG.ZIP", "976562499"}, CutMissing(999999998976)},
      {"size_largest_in_m", {"/C", "BIG.ZIP", "953674M"}, CutMissing(999999668224)},
      {"size_largest_in_g", {"/C", "BIG.ZIP", "931G"}, CutMissing(999653638144)},
      {"empty_argument_between_words",
       {"/C", "", "BIG.ZIP"},
       CutMissing(32768),
       4,
       Usage({"/C", "\"\"", "BIG.ZIP"},
             "BIG.ZIP: not a size (a whole number of K, M or G) nor a folder.")},
      {"size_word_taken_whole", {"/C", "BIG.ZIP", long_zeros}, CutMissing(12345 * 1024)},
      {"blanks_inside_an_argument_keep_it_one_word",
       {"/C", "BIG.ZIP", "5" + std::string(70, ' ') + "X"},
       Usage({"/C", "BIG.ZIP", "\"5" + std::string(70, ' ') + "X\""},
             "5" + std::string(70, ' ') +
                 "X: not a size (a whole number of K, M or G) nor a folder.")},
      {"a_name_with_blanks_is_one_word",
       {"/C", "my big.zip"},
       MaxSizeLine(32768) + NoFileToCut("MY BIG.ZIP")},
      {"restore", {"/R", "BIG.ZIP"}, NoLogFile("BIG.000")},
      {"restore_dash_lower_case", {"-r", "big.zip"}, NoLogFile("BIG.000")},

      // Refused: an argument with a control character, which would split
      // it into words, is named as given.
      {"tabs_inside_an_argument", {"/C\tBIG.ZIP\t0"}, RefusedArgument("/C?BIG.ZIP?0")},
      {"tab_before_size", {"/C", "BIG.ZIP\t64"}, RefusedArgument("BIG.ZIP?64")},
      {"an_argument_of_a_tab_alone", {"", " ", "\t"}, RefusedArgument("?")},
      {"control_character_between_words", {"/C\001BIG.ZIP"}, RefusedArgument("/C?BIG.ZIP")},
      {"esc_in_a_name", {"/C", "a\x1b[2Jb.zip", "1"}, RefusedArgument("a?[2Jb.zip")},
  };
}

// Each case needs only an empty directory, which the test makes for itself, so the class has no
// set-up of its own.
class FrontE2eCommandLineTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(FrontE2eCommandLineTest, ConsoleAndExitCode) {
  const CommandCase& c = GetParam();
  std::string dir = MakeTempDir();
  RunResult r = RunIn(dir, c.args);
  // An empty Windows text means that both builds show the same, so a case sets it only where they
  // differ.
  const bool windows = RunsTheWindowsBuild() && !c.windows_after_banner.empty();
  EXPECT_EQ(r.console, kBanner + (windows ? c.windows_after_banner : c.after_banner) + kEnd)
      << Visible(r.console);
  EXPECT_EQ(r.exit_code, c.exit_code);
  ExpectCleanEnd(r);
  // No case may leave a file behind, not even those whose command line is accepted: they stop at
  // the missing file or log before anything is made.
  EXPECT_TRUE(ListDir(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(FrontE2e, FrontE2eCommandLineTest, ::testing::ValuesIn(CommandCases()),
                         [](const ::testing::TestParamInfo<CommandCase>& info) {
                           // A label used twice, or one with a blank or a hyphen, makes GoogleTest
                           // stop while it registers the tests, before any of them runs.
                           return std::string(info.param.label);
                         });

TEST(FrontE2eTest, MessagesFollowTheRedirectedStandardOutput) {
  std::string dir = MakeTempDir();
  RunOptions options;
  options.args = {"/C", "BIG.ZIP", "7"};
  options.cwd = dir;
  options.stdout_path = dir + "/out";
  RunResult r = RunSplix(options);
  // The size word 7 gives 7 * 1024 = 7168 bytes. The file has to hold the whole output, from the
  // banner to the last line end, and the terminal nothing, because this run asks no question.
  EXPECT_EQ(Contents(dir + "/out"), kBanner + CutMissing(7168) + kEnd);
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(r.exit_code, 4);
  ExpectCleanEnd(r);
}

TEST(FrontE2eTest, WithoutAControllingTerminal) {
  RunOptions options;
  options.args = {"/C", "BIG.ZIP"};
  options.cwd = MakeTempDir();
  options.no_terminal = true;
  RunResult r = RunSplix(options);
  // The run stops before the banner, with exit code 1 instead of the 4 of the other failures here.
  // Standard output is still the console, which is how the message can be seen without a
  // controlling terminal.
  EXPECT_EQ(r.console, "\r\n*** INICON: unable to access the keyboard\r\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.term_signal, 0);
}

TEST(FrontE2eTest, StandardOutputOnAFullDevice) {
  RunOptions options;
  options.args = {"/C", "BIG.ZIP"};
  options.cwd = MakeTempDir();
  // This Linux device can be opened but refuses each write with "no space left on device", so the
  // failure comes when the output is written and not when the run starts.
  options.stdout_path = "/dev/full";
  RunResult r = RunSplix(options);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.term_signal, 0);
  // The missing BIG.ZIP would end in exit code 4 too, so it is the text on standard error that
  // shows the failed write was noticed and reported.
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(r.console, "");  // the screen was never written
  EXPECT_TRUE(r.termios_restored);
  EXPECT_TRUE(ListDir(options.cwd).empty());
}

TEST(FrontE2eTest, StandardOutputOnAClosedPipe) {
  RunOptions options;
  options.args = {};
  options.cwd = MakeTempDir();
  // Writing to a pipe that has no reader raises SIGPIPE, which by default kills the process
  // without a word. The run has to get the write error instead, report it and end with its own
  // exit code.
  options.stdout_closed_pipe = true;
  RunResult r = RunSplix(options);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.term_signal, 0);  // not killed by SIGPIPE
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(r.console, "");
  EXPECT_TRUE(r.termios_restored);
}

// The yes/no question, reached through the restore of an empty log file: the
// restored file is empty and the program asks whether to delete the
// fragments.
class FrontE2eQuestionTest : public E2eTest {
 protected:
  // The base class goes first because Path needs the `dir_` that it makes. An empty log lists no
  // pieces, so the restore has nothing to join and comes straight to the question. Calling SetUp
  // again gives a new directory in the same state, which NoKeepsEverything uses.
  void SetUp() override {
    E2eTest::SetUp();
    WriteFile(Path("BIG.000"), "");
  }

  // The arguments must not hold /Y or /N, since those answer the question and no key would be
  // read. `steps_left` at 0 shows that each text waited for did come; without that check a run
  // that never asked could be taken for one that was answered.
  RunResult Ask(std::vector<Step> steps, std::vector<std::string> args = {"/R", "BIG.ZIP"}) {
    RunResult r = Splix(std::move(args), std::move(steps));
    EXPECT_EQ(r.steps_left, 0);
    return r;
  }

  // Everything up to the question, which waits one column after "[Y/N]".
  static std::string UpToQuestion(const std::string& name = "BIG.ZIP",
                                  const std::string& log = "BIG.000") {
    // The blanking of the question's line is left out, because it comes only after the answer and
    // the beeps for refused keys belong in between. Field(0, 10) is nine blanks and a 0 directly
    // after the name. `name` and `log` are given as shown, so a restore of big.zip also uses the
    // upper-case defaults.
    return kBanner + Line("Restoring file: " + name) + Line("Reading the log file: " + log) +
           Line("") + Line("") + Clean() + Status("Created: " + name + Field(0, 10) + " bytes") +
           "\r\n" + "\r\nDelete the file fragments? [Y/N] ";
  }
};

TEST_F(FrontE2eQuestionTest, YesDeletesTheLogFile) {
  RunResult r = Ask({{"? [Y/N] ", "y"}});
  // The question's line is blanked, then the (empty) list of deletions ends
  // with the status line blanked.
  EXPECT_EQ(r.console, UpToQuestion() + "\r" + std::string(79, ' ') + "\r" + "\r" +
                           std::string(79, ' ') + "\r" + "\r\n\r\n");
  EXPECT_EQ(r.exit_code, 0);
  ExpectCleanEnd(r);
  // Only the log goes, as it lists no fragments; the restored file stays, with its 0 bytes.
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.ZIP"}));
  EXPECT_EQ(Contents(Path("BIG.ZIP")), "");
}

TEST_F(FrontE2eQuestionTest, CapitalYesDeletesTheLogFile) {
  RunResult r = Ask({{"? [Y/N] ", "Y"}});
  // The first Clean() is the blanking of the question's line, the second the end of the deletions.
  // After a "no" there are no deletions, so only the first is expected there.
  EXPECT_EQ(r.console, UpToQuestion() + Clean() + Clean() + kEndAfterQuestion);
  EXPECT_EQ(r.exit_code, 0);
  ExpectCleanEnd(r);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.ZIP"}));
}

TEST_F(FrontE2eQuestionTest, NoKeepsEverything) {
  for (const char* key : {"n", "N"}) {
    SCOPED_TRACE(key);
    // The pass before leaves its BIG.ZIP behind, and a second restore in the same directory would
    // meet that file. A new directory lets both keys start from the same state.
    SetUp();
    RunResult r = Ask({{"? [Y/N] ", key}});
    EXPECT_EQ(r.console, UpToQuestion() + Clean() + kEndAfterQuestion);
    EXPECT_EQ(r.exit_code, 0);
    ExpectCleanEnd(r);
    EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.ZIP"}));
    EXPECT_EQ(Contents(Path("BIG.ZIP")), "");
    EXPECT_EQ(Contents(Path("BIG.000")), "");
  }
}

TEST_F(FrontE2eQuestionTest, LowerCaseNameSpellsTheNewFile) {
  WriteFile(Path("big.000"), "");
  // SetUp made the upper-case log. It has to go, so that the run can find only big.000 and the
  // directory at the end shows which spelling was used.
  std::remove(Path("BIG.000").c_str());
  RunResult r = Ask({{"? [Y/N] ", "y"}}, {"/r", "big.zip"});
  EXPECT_EQ(r.console, UpToQuestion() + Clean() + Clean() + kEndAfterQuestion);
  EXPECT_EQ(r.exit_code, 0);
  ExpectCleanEnd(r);
  // The console shows BIG.ZIP, but the file on the disk takes the spelling of the command line.
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"big.zip"}));
}

// One refused key, or key sequence, and the number of beeps it gives.
struct RefusedKey {
  // It names the test, so the same rule holds as for the labels of CommandCase: unique, with
  // letters, digits and underscores only.
  const char* label;
  // These are the bytes of one key press, however many it sends: Ctrl with cursor right is the six
  // bytes of "\x1b[1;5C" and still has to beep just once.
  std::string keys;
};

void PrintTo(const RefusedKey& k, std::ostream* out) {
  *out << k.label;
}

// The fixture is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FrontE2eRefusedKeyTest : public FrontE2eQuestionTest,
                               public ::testing::WithParamInterface<RefusedKey> {};

TEST_P(FrontE2eRefusedKeyTest, BeepsOnceAndKeepsWaiting) {
  // The answer is typed only after the beep has come, so a second beep for
  // the same key would show up before the question's line is blanked.
  RunResult r = Ask({{"? [Y/N] ", GetParam().keys}, {"\a", "n"}});
  EXPECT_EQ(r.console, UpToQuestion() + "\a" + Clean() + kEndAfterQuestion) << Visible(r.console);
  EXPECT_EQ(r.exit_code, 0);
  ExpectCleanEnd(r);
  // "n" is the answer, so the log still being there proves that the refused key was not taken as a
  // yes. That matters most for Alt-Y, whose last byte is a "y".
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.ZIP"}));
}

// A lone escape is also how the longer sequences begin, so the "n" must wait for the beep: sent at
// once, the two bytes would look like Alt-N. Ctrl-S, Ctrl-Q and Ctrl-D reach the program as keys
// only while the terminal's flow control and line editing are off. "alt_digit" is put together
// from two strings because "\x1b5" would be read as a single hex escape.
INSTANTIATE_TEST_SUITE_P(
    FrontE2e, FrontE2eRefusedKeyTest,
    ::testing::Values(RefusedKey{"letter", "x"}, RefusedKey{"digit", "5"}, RefusedKey{"blank", " "},
                      RefusedKey{"enter", "\r"}, RefusedKey{"line_feed", "\n"},
                      RefusedKey{"backspace", "\x7f"}, RefusedKey{"ctrl_d", "\x04"},
                      RefusedKey{"high_byte", "\xe9"}, RefusedKey{"lone_escape", "\x1b"},
                      RefusedKey{"cursor_up", "\x1b[A"}, RefusedKey{"cursor_left", "\x1b[D"},
                      RefusedKey{"f1", "\x1bOP"}, RefusedKey{"f5", "\x1b[15~"},
                      RefusedKey{"ctrl_cursor_right", "\x1b[1;5C"}, RefusedKey{"delete", "\x1b[3~"},
                      RefusedKey{"alt_y", "\x1by"}, RefusedKey{"alt_capital_n", "\x1bN"},
                      RefusedKey{"escape_escape", "\x1b\x1b"},
                      RefusedKey{"alt_digit", std::string("\x1b") + "5"},
                      RefusedKey{"ctrl_s", "\x13"}, RefusedKey{"ctrl_q", "\x11"}),
    [](const ::testing::TestParamInfo<RefusedKey>& info) { return std::string(info.param.label); });

TEST_F(FrontE2eQuestionTest, KeysTypedTogetherBeepOnceEach) {
  // Six refused keys come in one go: x, 5, Enter, cursor up, F2 and "?", ten bytes in all, and
  // then the Y. Each gives its own beep, and the Y has to survive behind them, so input that has
  // arrived but is not yet read must not be thrown away.
  RunResult r = Ask({{"? [Y/N] ", "x5\r\x1b[A\x1bOQ?Y"}});
  EXPECT_EQ(r.console, UpToQuestion() + "\a\a\a\a\a\a" + Clean() + Clean() + kEndAfterQuestion)
      << Visible(r.console);
  EXPECT_EQ(r.exit_code, 0);
  ExpectCleanEnd(r);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.ZIP"}));
}

TEST_F(FrontE2eQuestionTest, RefusedKeysThenYesFullBytes) {
  RunResult r = Ask({{"? [Y/N] ", "q"}, {"\a", "\x1b[B"}, {"\a", "y"}});
  // The beeps follow the question directly, with nothing redrawn between them. The bytes are
  // written out in full, so they check UpToQuestion and Clean as well.
  EXPECT_EQ(r.console,
            "\r\nSPLIX: see the README for where to send questions and reports"
            "\r\n       No warranty.  Freeware."
            "\r\nRestoring file: BIG.ZIP"
            "\r\nReading the log file: BIG.000"
            "\r\n\r\n"
            "\r" +
                std::string(79, ' ') + "\r" +
                "\rCreated: BIG.ZIP         0 bytes\r\n"
                "\r\nDelete the file fragments? [Y/N] \a\a"
                "\r" +
                std::string(79, ' ') + "\r" + "\r" + std::string(79, ' ') + "\r" + "\r\n\r\n");
  EXPECT_EQ(r.exit_code, 0);
  ExpectCleanEnd(r);
}

// With the standard output in a file, the question still shows on the
// terminal and is answered there; the beep for a cursor key goes to the
// standard output, the beep for any other refused key to the screen.
TEST_F(FrontE2eQuestionTest, QuestionOnTheScreenWhenOutputIsRedirected) {
  // The output file gets a directory of its own, so that the listing of `dir_` at the end holds
  // only what the run left.
  std::string out = MakeTempDir() + "/out";
  // Both refused keys are sent together, but the second step watches the terminal, where only the
  // beep for "x" appears. A step waiting for the beep of the cursor key alone would wait in vain.
  RunOptions options = Here({"/R", "BIG.ZIP"}, {{"? [Y/N] ", "\x1b[Ax"}, {"\a", "y"}});
  options.stdout_path = out;
  RunResult r = RunSplix(options);
  // Ask cannot set `stdout_path`, so the run is started directly and this check has to be repeated
  // here.
  EXPECT_EQ(r.steps_left, 0);
  // The two line ends of kEndAfterQuestion are split between the outputs: one closes the question
  // here, the other ends the file.
  EXPECT_EQ(r.console, "\r\nDelete the file fragments? [Y/N] \a" + Clean() + "\r\n")
      << Visible(r.console);
  std::string up_to_question = UpToQuestion();
  // The cut is made before the question's own CR LF, which goes to the terminal together with the
  // question.
  std::string before_question = up_to_question.substr(0, up_to_question.rfind("\r\nDelete"));
  // The Clean() in the file comes from the deletions; the one that blanks the question's line is
  // on the terminal.
  EXPECT_EQ(Contents(out), before_question + "\a" + Clean() + "\r\n") << Visible(Contents(out));
  EXPECT_EQ(r.exit_code, 0);
  ExpectCleanEnd(r);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.ZIP"}));
}

TEST_F(FrontE2eQuestionTest, InterruptKeyWhileWaitingRestoresTheTerminal) {
  // Ctrl-C ends a Windows program by a console event, without a signal.
  if (RunsTheWindowsBuild()) GTEST_SKIP() << "SIGINT is POSIX's";
  RunResult r = Ask({{"? [Y/N] ", "\x03"}});
  // The run has to put the terminal mode back and still end by the signal, so that its parent sees
  // SIGINT and not an ordinary exit code. ExpectCleanEnd, which wants no signal, does not fit
  // here.
  EXPECT_EQ(r.term_signal, SIGINT);
  EXPECT_TRUE(r.termios_restored);
  // Only the start is compared, so whatever the interrupted run may write after the question is
  // left open.
  EXPECT_TRUE(r.console.starts_with(UpToQuestion())) << Visible(r.console);
  // The restore was complete before the question; nothing is deleted.
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.ZIP"}));
}

TEST_F(FrontE2eQuestionTest, TerminationWhileWaitingRestoresTheTerminal) {
  // The step types no key: it waits for the question and then sends SIGTERM, so the signal finds
  // the program waiting for an answer with the terminal mode changed.
  RunResult r = Ask({{"? [Y/N] ", "", SIGTERM}});
  EXPECT_EQ(r.term_signal, SIGTERM);
  EXPECT_TRUE(r.termios_restored);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.ZIP"}));
}

}  // namespace
}  // namespace splix::test
