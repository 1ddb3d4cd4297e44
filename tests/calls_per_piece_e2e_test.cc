// The calls the program makes on each file it reads: a name is looked at
// once for each time it is opened, the flags of an open file are not asked
// for again, and the hint that a file is read from start to end goes only
// to files larger than the host reads ahead by itself.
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
  int flags_asked = 0;               // fcntl F_GETFL of a file (not a folder)
};

Calls Read(const std::string& trace) {
  static const std::regex look(
      R"re(^(?:\d+ +)?(?:newfstatat|fstatat64|statx)\((?:\d+|AT_FDCWD), "([^"]+)".* = 0$)re");
  static const std::regex open(R"re(^(?:\d+ +)?openat\((?:\d+|AT_FDCWD), "([^"]+)".* = (\d+)$)re");
  static const std::regex hint(R"re(^(?:\d+ +)?fadvise64\((\d+),.*)re");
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
        "-f",        "-qq", "-o",
        trace,       "-e",  "trace=newfstatat,fstatat64,statx,openat,fcntl,fadvise64",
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
    bool checked;        // the check file kept for the restore
  };
  const Case cases[] = {
      {"small pieces with a check file", 10000, "1", true},
      {"small pieces without a check file", 10000, "1", false},
      {"pieces larger than the read-ahead", 700000, "200", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_ = MakeTempDir();
    const std::string original = Put("A.BIN", NoCr(c.size, 31));
    Calls cut = Traced({"/C", "A.BIN", c.pieces, "/N"});
    ASSERT_GT(cut.opens["A.BIN"], 0);
    EXPECT_EQ(cut.looks["A.BIN"], cut.opens["A.BIN"]);
    EXPECT_EQ(cut.flags_asked, 0);
    ASSERT_EQ(unlink(Path("A.BIN").c_str()), 0);
    if (!c.checked) {
      ASSERT_EQ(unlink(Path("A.SUM").c_str()), 0);
    }

    Calls restore = Traced({"/R", "A.BIN", "/N"});
    EXPECT_TRUE(SameBytes(Joined("A.000"), original));
    for (const std::string& piece : Listed("A.000")) {
      SCOPED_TRACE(piece);
      EXPECT_GT(restore.opens[piece], 0);
      EXPECT_EQ(restore.looks[piece], restore.opens[piece]);
      const bool large = Contents(Path(piece)).size() > kReadAhead;
      EXPECT_EQ(restore.hints[piece], large ? restore.opens[piece] : 0);
    }
    EXPECT_EQ(restore.hints["A.000"], 0);
    EXPECT_EQ(restore.flags_asked, 0);
  }
}

}  // namespace
}  // namespace splix::test
