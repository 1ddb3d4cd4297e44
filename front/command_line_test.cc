#include "front/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "front/text.h"
#include "names/named_files.h"
#include "testing/memory_host.h"
#include "testing/run_test_util.h"

namespace splix {
namespace {

struct TailCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  size_t length;
  std::string tail;
};

const TailCase kTailCases[] = {
    {"no arguments", {}, 79, std::string(79, ' ')},
    {"letter case kept", {"/c", "big.zip"}, 79, " /c big.zip" + std::string(68, ' ')},
    {"size word", {"/C", "BIG.ZIP", "100"}, 79, " /C BIG.ZIP 100" + std::string(64, ' ')},
    {"blank inside an argument is quoted", {"-R", "A B"}, 12, " -R \"A B\"   "},
    {"exactly the length", {"/R", "A"}, 5, " /R A"},
    {"a longer tail is not cut", {"/C", "BIG.ZIP", "1234567"}, 15, " /C BIG.ZIP 1234567"},
    {"long tail taken whole", {"/C", std::string(100, 'X')}, 79, " /C " + std::string(100, 'X')},
    {"blanks around a word stay outside the quotes", {" A B  "}, 1, "  \"A B\"  "},
    {"an argument of blanks alone", {"  "}, 1, "   "},
    {"an empty argument", {"/R", "", "A"}, 1, " /R  A"},
    {"a quote is escaped", {"A\"B"}, 1, " A\\\"B"},
    {"a backslash before a quote is doubled", {"A\\\"B C"}, 1, " \"A\\\\\\\"B C\""},
    {"a backslash before the closing quote is doubled", {"A B\\"}, 1, " \"A B\\\\\""},
    {"other backslashes stay", {"SUB\\A B.ZIP"}, 1, " \"SUB\\A B.ZIP\""},
};

TEST(CommandLineTail, JoinsTheArgumentsAfterOneBlank) {
  for (const TailCase& c : kTailCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = {"splix"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const Tail tail = CommandTail(static_cast<int>(words.size()), argv.data(), c.length);
    EXPECT_EQ(tail.text, c.tail);
    EXPECT_EQ(tail.refused, "");
  }
}

// An argument with a control character would give words never typed as
// such ("big.zip\n-y" a name and an answer): it is refused whole, and no
// tail is read.
TEST(CommandLineTail, AnArgumentWithAControlCharacterIsRefused) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string refused;
  } cases[] = {
      {"a line end", {"/C", "big.zip\n-y"}, "big.zip\n-y"},
      {"a tab", {"/C", "big.zip\t-y"}, "big.zip\t-y"},
      {"an escape", {"/R", "a\x1b[2Jb"}, "a\x1b[2Jb"},
      {"the first one", {"/C\001x", "y\rz"}, "/C\001x"},
      {"the control character alone", {"/R", "\t"}, "\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = {"splix"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const Tail tail = CommandTail(static_cast<int>(words.size()), argv.data(), kTailLength);
    EXPECT_EQ(tail.refused, c.refused);
    EXPECT_EQ(tail.text, "");
  }
}

// On Windows the tail is one line: blanks and tabs between its words are
// the user's, a control character inside a word (or a tab in quotes) is not.
TEST(CommandLineTail, AWordOfAWindowsLineWithAControlCharacterIsFound) {
  const struct {
    const char* name;
    std::string line;
    std::string word;
  } cases[] = {
      {"none", " /c big.zip 100", ""},
      {"tabs between words", "\t/c\tbig.zip\t", ""},
      {"a line end in a word", " /c big.zip\n-y", "big.zip\n-y"},
      {"a line end in quotes", " /c \"my big.zip\n-y\"", "my big.zip\n-y"},
      {"a tab in quotes", " \"/c\tbig.zip\"", "/c\tbig.zip"},
      {"an escaped quote does not close", " \"a\\\" b\tc\" d", "a\" b\tc"},
      {"a doubled backslash does", " \"a\\\\\"\tb\x1b", "b\x1b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WordWithControl(c.line), c.word);
  }
}

// The name's letter case as typed is kept in the run for dispatch, which
// hands it to the file services; reading the command line touches no file
// (the run has none here).
TEST(CommandLineRead, KeepsTheNameAsTypedWithoutTouchingTheFiles) {
  const struct {
    const char* tail;
    const char* FNAME;
    const char* typed_name;
  } cases[] = {
      {" /c Big.Zip 10", "BIG.ZIP", "Big.Zip"},
      {" -r  sub\\a.b", "SUB\\A.B", "sub\\a.b"},
      {" /c \"My Big.zip\" 10", "MY BIG.ZIP", "My Big.zip"},
      {" /r my\" \"big.zip", "MY BIG.ZIP", "my big.zip"},
      {" /r a\\\"b.zip", "A\"B.ZIP", "a\"b.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    run_test::ScriptedTerminal terminal("");
    run_test::TestRun t(nullptr, &terminal);
    std::string tail = c.tail;
    tail.resize(kTailLength, ' ');
    t.run.typed = tail;
    t.run.CMDLINE = tail;
    UPCASE(&t.run.CMDLINE);
    EXPECT_EQ(ReadCommandLine(t.run, ParseCommandLine(t.run.CMDLINE)), std::nullopt);
    EXPECT_EQ(t.run.Fname(), c.FNAME);
    EXPECT_EQ(t.run.typed_name, c.typed_name);
  }
}

}  // namespace
}  // namespace splix

namespace splix {
namespace {

// The words after the name: the size (cut only) and the answer, in that
// order, each optional; help and version only alone.
TEST(CommandLineParse, SizeAnswerHelpAndVersion) {
  const struct {
    const char* line;  // upper-cased, as the tail is
    bool ok;
    Given given;
    int64_t MAXSIZE;
    bool help = false;
    bool version = false;
  } cases[] = {
      {" /C BIG.ZIP", true, Given::kNothing, 32768},
      {" /C BIG.ZIP 100", true, Given::kNothing, 102400},
      {" /C BIG.ZIP 100 /Y", true, Given::kYes, 102400},
      {" /C BIG.ZIP 700M /Y", true, Given::kYes, 734003200},
      {" /C BIG.ZIP 976562500 /Y", false, Given::kYes, 0},
      {" /C BIG.ZIP /N", true, Given::kNo, 32768},
      {" -R BIG.ZIP -Y", true, Given::kYes, 0},
      {" /R BIG.ZIP /N", true, Given::kNo, 0},
      {" /R /Y", true, Given::kNothing, 0},  // a file named /Y
      {" /C BIG.ZIP /N 100", false, Given::kNothing, 0},
      {" /C BIG.ZIP 100 /Y /Y", false, Given::kYes, 0},
      // A word that may be a folder, for ReadWords to look up.
      {" /R BIG.ZIP 100", true, Given::kNothing, 0},
      {" /R BIG.ZIP /YES", true, Given::kNothing, 0},
      {" /R BIG.ZIP Y", true, Given::kNothing, 0},
      {" /?", false, Given::kNothing, 0, true},
      {" -?", false, Given::kNothing, 0, true},
      {" -H", false, Given::kNothing, 0, true},
      {" --HELP", false, Given::kNothing, 0, true},
      {" /? /C", false, Given::kNothing, 0},
      {" /H", false, Given::kNothing, 0},
      {" --VERSION", false, Given::kNothing, 0, false, true},
      {" --VERSION X", false, Given::kNothing, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = ParseCommandLine(c.line);
    EXPECT_EQ(parsed.ok, c.ok);
    EXPECT_EQ(parsed.help, c.help);
    EXPECT_EQ(parsed.version, c.version);
    if (c.ok) {
      EXPECT_EQ(parsed.given, c.given);
      EXPECT_EQ(parsed.MAXSIZE, c.MAXSIZE);
    }
  }
}

// Every argument comes back from the tail as the word it was.
TEST(CommandLineTail, EachArgumentIsReadBackAsItWas) {
  const std::string args[] = {"big.zip",    "my holiday video.mp4", "a\"b.zip",
                              "x \\\"y\\",  "sub\\a b.zip",         "two  blanks",
                              "\"quoted\"", "trailing\\ x\\\\"};
  for (const std::string& arg : args) {
    SCOPED_TRACE(arg);
    std::string words[] = {"splix", "/R", arg};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
    const std::string tail = CommandTail(3, argv, kTailLength).text;
    const CommandLine c = ParseCommandLine(tail);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(
        Unquoted(std::string_view(tail).substr(c.name_begin - 1, c.name_end - c.name_begin + 1)),
        arg);
  }
}

}  // namespace
}  // namespace splix

namespace splix {
namespace {

// A size word is a whole number of K, M or G, K without a unit, up to the
// largest whose byte count fits the 12 columns of the maximum's line; all
// else is 0, which the command line refuses.
TEST(CommandLineSizeWord, UnitsAndTheLargest) {
  const struct {
    const char* word;  // upper-cased, as the tail is
    int64_t bytes;
  } cases[] = {
      {"1", 1024},
      {"100", 102400},
      {"+12", 12288},
      {"0012", 12288},
      {"1000000", 1024000000},
      {"1400K", 1433600},
      {"700M", 734003200},
      {"4G", 4294967296},
      {"1G", 1073741824},
      {"976562499", 999999998976},  // the largest in K
      {"976562499K", 999999998976},
      {"953674M", 999999668224},  // the largest in M
      {"931G", 999653638144},     // the largest in G
      {"976562500", 0},           // 1000000000000 bytes: one byte too many
      {"953675M", 0},
      {"932G", 0},
      {"2147483639G", 0},  // the largest number read, with the largest unit
      {"99999999999", 0},
      {"0", 0},
      {"0K", 0},
      {"-0", 0},
      {"-5", 0},
      {"-5M", 0},
      {"1.5M", 0},
      {"1.5", 0},
      {"M", 0},
      {"K", 0},
      {"+", 0},
      {"+M", 0},
      {"10KB", 0},
      {"10MK", 0},
      {"10T", 0},
      {"X", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(SizeWordBytes(c.word), c.bytes);
  }
}

}  // namespace
}  // namespace splix

namespace splix {
namespace {

// The words after the name: a word that reads as a size is the size; the
// next one may name the folder of the new files; a word not understood is
// told with its reason.
TEST(CommandLineParse, FolderWordAndWhyALineIsNotUnderstood) {
  const struct {
    const char* line;  // upper-cased, as the tail is
    bool ok;
    const char* folder;  // "" for none
    Misread why;
    const char* word;  // the word concerned, "" for none
  } cases[] = {
      {" /C BIG.ZIP OUT", true, "OUT", Misread::kNothing, ""},
      {" /C BIG.ZIP 100 OUT /N", true, "OUT", Misread::kNothing, ""},
      {" /C BIG.ZIP 100 100", true, "100", Misread::kNothing, ""},
      {" /C BIG.ZIP 700MB /N", true, "700MB", Misread::kNothing, ""},
      {" /R BIG.ZIP \\MEDIA\\ /Y", true, "\\MEDIA\\", Misread::kNothing, ""},
      {" /R BIG.ZIP OUT 100", false, "OUT", Misread::kNotAnswer, "100"},
      {"", false, "", Misread::kEmpty, ""},
      {" /X BIG.ZIP", false, "", Misread::kOption, "/X"},
      {" /? /C", false, "", Misread::kAlone, "/C"},
      {" /C", false, "", Misread::kNoName, "/C"},
      {" /C BIG.ZIP 0", false, "", Misread::kSmallSize, "0"},
      {" /C BIG.ZIP -1", false, "", Misread::kSmallSize, "-1"},
      {" /C BIG.ZIP 0M", false, "", Misread::kSmallSize, "0M"},
      {" /C BIG.ZIP 976562500", false, "", Misread::kLargeSize, "976562500"},
      {" /C BIG.ZIP /N 100", false, "", Misread::kAfterAnswer, "100"},
      {" /C BIG.ZIP 1 OUT X", false, "OUT", Misread::kNotAnswer, "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = c.line;
    const CommandLine parsed = ParseCommandLine(line);
    EXPECT_EQ(parsed.ok, c.ok);
    EXPECT_EQ(parsed.why, c.why);
    const auto word = [&line](int32_t begin, int32_t end) {
      return begin == 0 ? std::string() : line.substr(begin - 1, end - begin + 1);
    };
    EXPECT_EQ(word(parsed.folder_begin, parsed.folder_end), c.folder);
    EXPECT_EQ(word(parsed.word_begin, parsed.word_end), c.word);
  }
}

// The folder word is looked up: a folder is taken, in any letter case; a
// word ending in \ or / is a folder by its form, told missing later; any
// other word is not understood, with the reason of where it stands.
TEST(CommandLineWords, AFolderWordNamesAFolder) {
  MemoryHost host;
  host.MakeFolder("out");
  host.Put("big.zip", "abc");
  NamedFiles files(&host);
  const struct {
    const char* line;
    bool ok;
    bool folder_missing;
    Misread why;
  } cases[] = {
      {" /C BIG.ZIP OUT", true, false, Misread::kNothing},
      {" /C BIG.ZIP 10 OUT\\ /Y", true, false, Misread::kNothing},
      {" /R BIG.ZIP OUT/", true, false, Misread::kNothing},
      {" /C BIG.ZIP NEW/", true, true, Misread::kNothing},
      {" /C BIG.ZIP NEW", false, false, Misread::kNeither},
      {" /C BIG.ZIP BIG.ZIP", false, false, Misread::kNeither},
      {" /C BIG.ZIP 10 NEW", false, false, Misread::kNotFolder},
      {" /R BIG.ZIP 100", false, false, Misread::kNotFolder},
      {" /R BIG.ZIP /YES", false, false, Misread::kNotAnswer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine read = ReadWords(&files, c.line);
    EXPECT_EQ(read.ok, c.ok);
    EXPECT_EQ(read.folder_missing, c.folder_missing);
    EXPECT_EQ(read.why, c.why);
  }
}

}  // namespace
}  // namespace splix
