#include "front/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "front/run_test_util.h"
#include "front/text.h"

namespace splix {
namespace {

struct BlockingCase {
  const char* size_word;
  int32_t MAXSIZE;
  int32_t NBLK;
  int32_t BLKSIZE;
  int64_t piece;  // NBLK x BLKSIZE
};

const BlockingCase kBlockingCases[] = {
    {"(none)", 32768, 1, 32768, 32768},
    {"1", 1024, 1, 1024, 1024},
    {"32", 32768, 1, 32768, 32768},
    {"33", 33792, 2, 16896, 33792},
    {"100", 102400, 4, 25600, 102400},
    {"1000", 1024000, 32, 32000, 1024000},
    {"32769", 33555456, 2048, 16385, 33556480},
    {"999999", 1023998976, 32768, 31250, 1024000000},
    {"1000000", 1024000000, 32768, 31250, 1024000000},
};

TEST(CommandLineBlocking, Table) {
  for (const BlockingCase& c : kBlockingCases) {
    SCOPED_TRACE(std::string("size word ") + c.size_word);
    int32_t NBLK = -1;
    int32_t BLKSIZE = -1;
    Blocking(c.MAXSIZE, &NBLK, &BLKSIZE);
    EXPECT_EQ(NBLK, c.NBLK);
    EXPECT_EQ(BLKSIZE, c.BLKSIZE);
    EXPECT_EQ(int64_t{NBLK} * BLKSIZE, c.piece);
  }
}

// For every size that the command line accepts: NBLK is the smallest power of
// two whose blocks of 32768 bytes reach MAXSIZE, a block is 1024 to 32768
// bytes, and NBLK blocks miss MAXSIZE by at most NBLK / 2 bytes (not at all up
// to 32768 K).
TEST(CommandLineBlocking, EveryAcceptedSizeGivesBlocksThatFitTheBuffer) {
  int failures = 0;
  for (int32_t k = 1; k <= 1000000 && failures < 10; ++k) {
    const int32_t MAXSIZE = k * 1024;
    int32_t NBLK = 0;
    int32_t BLKSIZE = 0;
    Blocking(MAXSIZE, &NBLK, &BLKSIZE);
    const int64_t piece = int64_t{NBLK} * BLKSIZE;
    const int64_t miss = piece > MAXSIZE ? piece - MAXSIZE : MAXSIZE - piece;
    const bool power_of_two = NBLK >= 1 && NBLK <= 32768 && (NBLK & (NBLK - 1)) == 0;
    const bool smallest =
        int64_t{NBLK} * 32768 >= MAXSIZE && (NBLK == 1 || int64_t{NBLK / 2} * 32768 < MAXSIZE);
    const bool ok = power_of_two && smallest && BLKSIZE >= 1024 && BLKSIZE <= 32768 &&
                    miss <= NBLK / 2 && (k > 32768 || miss == 0);
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "size word " << k << ": MAXSIZE " << MAXSIZE << " gives NBLK " << NBLK
                    << ", BLKSIZE " << BLKSIZE;
    }
  }
}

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
    {"blank inside an argument stays", {"-R", "A B"}, 12, " -R A B     "},
    {"exactly the length", {"/R", "A"}, 5, " /R A"},
    {"size word cut short", {"/C", "BIG.ZIP", "1234567"}, 15, " /C BIG.ZIP 123"},
    {"cut inside the joining blank", {"/C", "BIG.ZIP"}, 4, " /C "},
    {"arguments beyond the length are dropped",
     {"/C", "BIG.ZIP", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
     13,
     " /C BIG.ZIP 1"},
    {"long tail cut at 79", {"/C", std::string(100, 'X')}, 79, " /C " + std::string(75, 'X')},
};

TEST(CommandLineTail, JoinsTheArgumentsAfterOneBlank) {
  for (const TailCase& c : kTailCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = {"splix"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    EXPECT_EQ(CommandTail(static_cast<int>(words.size()), argv.data(), c.length), c.tail);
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
    EXPECT_EQ(ReadCommandLine(t.run), std::nullopt);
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
    int32_t MAXSIZE;
    bool help = false;
    bool version = false;
  } cases[] = {
      {" /C BIG.ZIP", true, Given::kNothing, 32768},
      {" /C BIG.ZIP 100", true, Given::kNothing, 102400},
      {" /C BIG.ZIP 100 /Y", true, Given::kYes, 102400},
      {" /C BIG.ZIP /N", true, Given::kNo, 32768},
      {" -R BIG.ZIP -Y", true, Given::kYes, 0},
      {" /R BIG.ZIP /N", true, Given::kNo, 0},
      {" /R /Y", true, Given::kNothing, 0},  // a file named /Y
      {" /C BIG.ZIP /N 100", false, Given::kNothing, 0},
      {" /C BIG.ZIP 100 /Y /Y", false, Given::kYes, 0},
      {" /R BIG.ZIP 100", false, Given::kNothing, 0},
      {" /R BIG.ZIP /YES", false, Given::kNothing, 0},
      {" /R BIG.ZIP Y", false, Given::kNothing, 0},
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

}  // namespace
}  // namespace splix
