// Runs from scripts, end to end: answers given on the command line, with and
// without a terminal, and the help and version, which need none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/e2e_text.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

const std::string kUsage =
    Line("Cut a file in smaller pieces") +
    Line("Usage: SPLIX /C file_to_cut [maximum_size_of_the_pieces_in_k] [folder]") +
    Line("   or: SPLIX /R file_to_restore [folder]") +
    Line("       /Y or /N at the end answers whether to delete: no key is read");

// `text` with its one `from` made `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << Visible(from) << " is not in " << Visible(text);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class ScriptTest : public E2eTest {
 protected:
  // The console of the same command typed at a terminal, without the answer
  // word, with `key` typed at the question: in a folder of its own that holds
  // the same `files`.
  static std::string AtTheTerminal(std::vector<std::string> args, const std::string& key,
                                   const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string dir = MakeTempDir();
    for (const auto& [name, bytes] : files) WriteFile(dir + "/" + name, bytes);
    RunOptions options;
    options.args = std::move(args);
    options.cwd = dir;
    options.steps = {{"? [Y/N] ", key}};
    return Checked(options).console;
  }

  // What a batch run shows instead of a question asked at the terminal: the
  // question stays, with the answer after it, and the line ends.
  static std::string Answered(const std::string& console, const std::string& control,
                              const std::string& question, const std::string& answer) {
    std::string shown =
        Replaced(console, Asked(control, question), control + question + answer + "\r\n");
    // Without a screen only the standard output ends its line.
    EXPECT_TRUE(EndsWith(shown, kEndAfterQuestion)) << Visible(shown);
    return shown.substr(0, shown.size() - kEndAfterQuestion.size()) + kEnd;
  }
};

TEST_F(ScriptTest, ACutAnsweredOnTheCommandLineNeedsNoTerminal) {
  const struct {
    const char* word;
    bool deletes;
  } cases[] = {{"/N", false}, {"-n", false}, {"/Y", true}, {"-y", true}};
  const std::string original = NoCr(70000);
  const std::string question = "Delete BIG.ZIP? [Y/N] ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    SetUp();
    Put("BIG.ZIP", original);
    const std::string key = c.deletes ? "Y" : "N";
    const std::string expected =
        KeptLines(Answered(AtTheTerminal({"/C", "BIG.ZIP", "32"}, key, {{"BIG.ZIP", original}}),
                           "\r\n\n", question, key));

    RunResult r = Batch({"/C", "BIG.ZIP", "32", c.word});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, expected) << Visible(r.console);
    std::vector<std::string> left = {"BIG.000", "BIG.001", "BIG.002", "BIG.003", "BIG.SUM"};
    if (!c.deletes) left.push_back("BIG.ZIP");
    EXPECT_EQ(ListDir(dir_), left);
    EXPECT_EQ(Joined("BIG.000"), original);
  }
}

TEST_F(ScriptTest, ACutWithTheDefaultSizeTakesTheAnswerInPlaceOfTheSize) {
  Put("BIG.ZIP", NoCr(40000));
  RunResult r = Batch({"/C", "BIG.ZIP", "/N"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(EndsWith(
      r.console, "Delete BIG.ZIP? [Y/N] N\r\n" + Line("Keeping the original file: BIG.ZIP") + kEnd))
      << Visible(r.console);
  EXPECT_EQ(ListDir(dir_),
            (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.002", "BIG.SUM", "BIG.ZIP"}));
}

TEST_F(ScriptTest, ARestoreAnsweredOnTheCommandLineNeedsNoTerminal) {
  const struct {
    const char* word;
    bool deletes;
  } cases[] = {{"/N", false}, {"/Y", true}};
  const std::string question = "Delete the file fragments? [Y/N] ";
  const std::vector<std::pair<std::string, std::string>> pieces = {
      {"BIG.000", "BIG.001\r\nBIG.002\r\n"}, {"BIG.001", "first piece, "}, {"BIG.002", "second"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    SetUp();
    for (const auto& [name, bytes] : pieces) Put(name, bytes);
    const std::string key = c.deletes ? "Y" : "N";
    const std::string expected =
        KeptLines(Answered(AtTheTerminal({"/R", "BIG.ZIP"}, key, pieces), "\r\n", question, key));

    RunResult r = Batch({"/R", "BIG.ZIP", c.word});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, expected) << Visible(r.console);
    EXPECT_EQ(Contents(Path("BIG.ZIP")), "first piece, second");
    const std::vector<std::string> left =
        c.deletes ? std::vector<std::string>{"BIG.ZIP"}
                  : std::vector<std::string>{"BIG.000", "BIG.001", "BIG.002", "BIG.ZIP"};
    EXPECT_EQ(ListDir(dir_), left);
  }
}

// A fragment is never left out without a person deciding: with either
// answer the restore stops as if N had been typed at that question.
TEST_F(ScriptTest, AMissingFragmentStopsABatchRestore) {
  const std::vector<std::pair<std::string, std::string>> pieces = {
      {"BIG.000", "BIG.001\r\nBIG.002\r\nBIG.003\r\n"}, {"BIG.001", "one"}, {"BIG.003", "three"}};
  // Named before anything is joined, without the question.
  const std::string expected =
      kBanner + Line("Restoring file: BIG.ZIP") + Line("Reading the log file: BIG.000") + Line("") +
      Line("") + Line("*** SPLIX: Listed file fragments do not exist:") +
      Line(kIndent + "BIG.002") +
      Line(kIndent + "Nothing was restored. Find the missing fragments (the log file") +
      Line(kIndent + "lists them), put them beside it and restore again.") + kEnd;
  for (const char* word : {"/Y", "/N"}) {
    SCOPED_TRACE(word);
    SetUp();
    for (const auto& [name, bytes] : pieces) Put(name, bytes);
    RunResult r = Batch({"/R", "BIG.ZIP", word});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.console, expected) << Visible(r.console);
    EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.003"}));
  }
}

// At a terminal the answer given is shown on the screen where the question
// is asked; no key is read, so the terminal's mode is never changed.
TEST_F(ScriptTest, AtATerminalTheGivenAnswerIsShownAndNoKeyIsRead) {
  const std::string original = NoCr(40000);
  Put("BIG.ZIP", original);
  const std::string question = "Delete BIG.ZIP? [Y/N] ";
  const std::string answered = "\r\n\n" + question + "N\r\n";
  const std::string expected =
      Replaced(AtTheTerminal({"/C", "BIG.ZIP"}, "N", {{"BIG.ZIP", original}}),
               Asked("\r\n\n", question), answered);
  RunResult r = Splix({"/C", "BIG.ZIP", "/N"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(ShowedAnswered(r, expected, {answered}));
  EXPECT_TRUE(Exists(Path("BIG.ZIP")));
}

TEST_F(ScriptTest, HelpAndVersionNeedNoTerminal) {
  for (const char* word : {"/?", "-?", "-h", "-H", "--help", "--HELP"}) {
    SCOPED_TRACE(word);
    RunResult r = Batch({word});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, kBanner + kUsage + kEnd) << Visible(r.console);
  }
  RunResult r = Batch({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.console, "SPLIX 1.0\r\n");
  EXPECT_TRUE(ListDir(dir_).empty());
}

// Anything else malformed stays the usage text with exit code 4, and the
// line that names the word: the answer word included when it is not the
// last word or not an answer.
TEST_F(ScriptTest, AMisplacedAnswerIsAMalformedCommandLine) {
  const struct {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{"/R", "BIG.ZIP", "/Y", "X"}, "X: the answer /Y or /N is the last word."},
      {{"/C", "BIG.ZIP", "/N", "100"}, "100: the answer /Y or /N is the last word."},
      {{"/R", "BIG.ZIP", "/X"}, "/X: the answer is /Y or /N."},
      {{"/C", "BIG.ZIP", "100", "/YES"}, "/YES: the answer is /Y or /N."},
      {{"/?", "/C"}, "/C: /?, -h, --help and --version stand alone."},
      {{"--version", "x"}, "X: /?, -h, --help and --version stand alone."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = Splix(c.args);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(EndsWith(r.console, kUsage + Line("*** SPLIX: " + c.why) + kEnd))
        << Visible(r.console);
  }
  EXPECT_TRUE(ListDir(dir_).empty());
}

// Without an answer on the command line a run still needs the keyboard.
TEST_F(ScriptTest, WithoutAnAnswerARunStillNeedsTheKeyboard) {
  Put("BIG.ZIP", "abc");
  RunResult r = Batch({"/C", "BIG.ZIP"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.console, Line("*** INICON: unable to access the keyboard") + kEnd);
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"BIG.ZIP"});
}

// `/` separates folders as `\\` does: the pieces lie beside the file, the log
// lists them with the path as typed, and the same path restores the file.
TEST_F(ScriptTest, PathsWithSlashesCutAndRestore) {
  const std::string original = NoCr(40000);
  const struct {
    std::string typed;
    std::string folder;  // in the scratch folder, where the file lies
  } cases[] = {{"sub/big.zip", "sub"}, {"./big.zip", ""}, {"", ""}};
  for (const auto& c : cases) {
    SetUp();
    const std::string typed = c.typed.empty() ? dir_ + "/big.zip" : c.typed;
    SCOPED_TRACE(typed);
    const std::string at = c.folder.empty() ? "" : c.folder + "/";
    if (!c.folder.empty()) {
      ASSERT_EQ(mkdir(Path(c.folder).c_str(), 0777), 0);
    }
    Put(at + "big.zip", original);

    RunResult cut = Batch({"/C", typed, "/N"});
    EXPECT_EQ(cut.exit_code, 0) << Visible(cut.console);
    std::string listed = typed.substr(0, typed.size() - 3);
    for (char& ch : listed) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Contents(Path(at + "big.000")), listed + "001\r\n" + listed + "002\r\n");
    ASSERT_EQ(rename(Path(at + "big.zip").c_str(), Path("kept").c_str()), 0);

    RunResult restore = Batch({"/R", typed, "/Y"});
    EXPECT_EQ(restore.exit_code, 0) << Visible(restore.console);
    EXPECT_TRUE(SameBytes(Contents(Path(at + "big.zip")), original));
    const std::vector<std::string> left = c.folder.empty()
                                              ? std::vector<std::string>{"big.zip", "kept"}
                                              : std::vector<std::string>{"big.zip"};
    EXPECT_EQ(ListDir(c.folder.empty() ? dir_ : Path(c.folder)), left);
  }
}

// A log file written by printf, ls or a Unix editor, with LF line ends.
TEST_F(ScriptTest, ALogWithLfLineEndsRestores) {
  Put("BIG.000", "BIG.001\nBIG.002\n\nBIG.003\n");
  Put("BIG.001", "one ");
  Put("BIG.002", "two ");
  Put("BIG.003", "three");
  RunResult r = Batch({"/R", "BIG.ZIP", "/N"});
  EXPECT_EQ(r.exit_code, 0) << Visible(r.console);
  EXPECT_EQ(Contents(Path("BIG.ZIP")), "one two three");
  EXPECT_TRUE(EndsWith(r.console, KeptLines(Created("BIG.ZIP", 13)) +
                                      "\r\nDelete the file fragments? [Y/N] N\r\n" + kEnd))
      << Visible(r.console);
}

}  // namespace
}  // namespace splix::test
