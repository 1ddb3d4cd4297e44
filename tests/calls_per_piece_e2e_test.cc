// The calls the program makes on each file it reads: a name is looked at
// once for each time it is opened, and a restore's first pass over the
// pieces only looks; the flags of an open file are not asked for again, the
// restored file is not asked for its permissions again at each piece, and
// the hint that a file is read from start to end goes only to files larger
// than the host reads ahead by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "tests/pty_runner.h"

namespace splix::test {
namespace {

// What Linux reads ahead of a file read from its start, unasked.
constexpr size_t kReadAhead = 128 << 10;

// What a trace tells of the files named in it.
struct Calls {
  std::map<std::string, int> looks;  // looks at the entry by name that found it
  std::map<std::string, int> opens;  // opens by name that succeeded
  std::map<std::string, int> hints;  // posix_fadvise of the file opened so
  std::map<std::string, int> stats;  // looks at the file opened so, by its descriptor
  int flags_asked = 0;               // fcntl F_GETFL of a file (not a folder)
};

Calls Read(const std::string& trace) {
  static const std::regex look(
      R"re(^(?:\d+ +)?(?:newfstatat|fstatat64|statx)\((?:\d+|AT_FDCWD), "([^"]+)".* = 0$)re");
  static const std::regex open(R"re(^(?:\d+ +)?openat\((?:\d+|AT_FDCWD), "([^"]+)".* = (\d+)$)re");
  static const std::regex hint(R"re(^(?:\d+ +)?fadvise64\((\d+),.*)re");
  static const std::regex stat(
      R"re(^(?:\d+ +)?(?:fstat|fstat64|newfstatat|fstatat64|statx)\((\d+)(?:, "")?,.* = 0$)re");
  Calls calls;
  std::map<std::string, std::string> open_as;  // the name each descriptor was opened by
  std::ifstream in(trace);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, look)) ++calls.looks[m[1]];
    if (std::regex_match(line, m, open)) {
      ++calls.opens[m[1]];
      open_as[m[2]] = m[1];
    }
    if (std::regex_match(line, m, hint)) ++calls.hints[open_as[m[1]]];
    if (std::regex_match(line, m, stat)) ++calls.stats[open_as[m[1]]];
    if (line.find("F_GETFL") != std::string::npos &&
        line.find("O_DIRECTORY") == std::string::npos) {
      ++calls.flags_asked;
    }
  }
  return calls;
}

class CallsPerPieceTest : public WithStrace<E2eTest> {
 protected:
  void SetUp() override {
    if (RunsTheWindowsBuild()) GTEST_SKIP() << "strace is POSIX's";
    WithStrace<E2eTest>::SetUp();
  }

  // The calls of a run of `args`, answered N.
  Calls Traced(const std::vector<std::string>& args) {
    const std::string trace = MakeTempDir() + "/trace";
    std::vector<std::string> strace_args = {
        "-f",        "-qq",
        "-o",        trace,
        "-e",        "trace=newfstatat,fstatat64,statx,?fstat,?fstat64,openat,fcntl,fadvise64",
        SPLIX_BINARY};
    strace_args.insert(strace_args.end(), args.begin(), args.end());
    RunOptions options = Here(strace_args);
    options.program = strace_;
    options.timeout_ms = 20000;
    EXPECT_EQ(Checked(options).exit_code, 0);
    return Read(trace);
  }
};

TEST_F(CallsPerPieceTest, EachFileReadIsLookedAtOnceForEachOpen) {
  struct Case {
    const char* what;
    int64_t size;        // of the original
    const char* pieces;  // their size, in K
    const char* halves;  // a size that cuts it into two pieces
    bool checked;        // the check file kept for the restore
  };
  const Case cases[] = {
      {"small pieces with a check file", 10000, "1", "5", true},
      {"small pieces without a check file", 10000, "1", "5", false},
      {"pieces larger than the read-ahead", 700000, "200", "400", true},
  };
  // Cuts the original into pieces of `size` K in a folder of its own, then
  // restores it: the calls of the cut and of the restore.
  const auto cut_and_restore = [this](const std::string& original, const char* size, bool checked,
                                      Calls* cut, Calls* restore) {
    dir_ = MakeTempDir();
    Put("A.BIN", original);
    *cut = Traced({"/C", "A.BIN", size, "/N"});
    ASSERT_EQ(unlink(Path("A.BIN").c_str()), 0);
    if (!checked) {
      ASSERT_EQ(unlink(Path("A.SUM").c_str()), 0);
    }
    *restore = Traced({"/R", "A.BIN", "/N"});
    EXPECT_TRUE(SameBytes(Joined("A.000"), original));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string original = NoCr(c.size, 31);
    Calls cut;
    Calls restore;
    cut_and_restore(original, c.pieces, c.checked, &cut, &restore);
    ASSERT_GT(cut.opens["A.BIN"], 0);
    EXPECT_EQ(cut.looks["A.BIN"], cut.opens["A.BIN"]);
    EXPECT_EQ(cut.flags_asked, 0);

    const std::vector<std::string> pieces = Listed("A.000");
    ASSERT_GT(pieces.size(), 2u);
    for (const std::string& piece : pieces) {
      SCOPED_TRACE(piece);
      // Looked at by the first pass, then found and opened by the join.
      EXPECT_EQ(restore.opens[piece], 1);
      EXPECT_EQ(restore.looks[piece], 2);
      const bool large = Contents(Path(piece)).size() > kReadAhead;
      EXPECT_EQ(restore.hints[piece], large ? restore.opens[piece] : 0);
    }
    EXPECT_EQ(restore.hints["A.000"], 0);
    EXPECT_EQ(restore.flags_asked, 0);

    // The pieces have equal permissions: the restored file is looked at as
    // often as when it is joined from two.
    Calls two_cut;
    Calls two;
    cut_and_restore(original, c.halves, c.checked, &two_cut, &two);
    ASSERT_EQ(Listed("A.000").size(), 2u);
    EXPECT_GT(two.stats["A.$$$"], 0);
    EXPECT_EQ(restore.stats["A.$$$"], two.stats["A.$$$"]);
  }
}

}  // namespace
}  // namespace splix::test
