#include "files/partial_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/files_test_util.h"

namespace splix {
namespace {

using files_test::Exists;
using files_test::TempDir;
using files_test::WriteFile;

// One call on a PartialResult: "mark", "clear", "next" or "create", with a
// channel and the file it names (A, B, OLD, which exists, or LONG, a path
// too long to keep).
struct Step {
  const char* call;
  int channel = 0;
  const char* file = "";
};

TEST(PartialResultTest, AnInterruptRemovesOnlyTheFileMarkedLast) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> removed;  // of A, B and OLD
    int held;                          // the channel Held() tells, or -1
  } cases[] = {
      {"marked", {{"mark", 1, "A"}}, {"A"}, 1},
      {"cleared", {{"mark", 1, "A"}, {"clear"}}, {}, -1},
      {"marked again", {{"mark", 1, "A"}, {"mark", 2, "B"}}, {"B"}, 2},
      {"too long", {{"mark", 1, "A"}, {"mark", 2, "LONG"}}, {}, 2},
      {"created", {{"next", 1}, {"create", 1, "A"}}, {"A"}, 1},
      {"created elsewhere", {{"next", 1}, {"create", 2, "A"}, {"create", 1, "B"}}, {}, -1},
      {"not created", {{"next", 1}, {"create", 1, "OLD"}, {"create", 1, "A"}}, {}, -1},
      {"cleared before", {{"next", 1}, {"clear"}, {"create", 1, "A"}}, {"A"}, 1},
      {"created then marked", {{"next", 1}, {"create", 1, "A"}, {"mark", 2, "B"}}, {"B"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    WriteFile(dir.Path("A"), "a");
    WriteFile(dir.Path("B"), "b");
    WriteFile(dir.Path("OLD"), "old");
    const auto path = [&dir](const std::string& file) {
      return file == "LONG" ? dir.Path(std::string(5000, 'x')) : dir.Path(file);
    };
    PartialResult partial;
    for (const Step& step : c.steps) {
      const std::string call = step.call;
      if (call == "mark") partial.Mark(step.channel, AT_FDCWD, path(step.file));
      if (call == "clear") partial.Clear();
      if (call == "next") partial.MarkNext(step.channel);
      if (call == "create") {
        // A new file by that name; OLD is taken, and the creation fails.
        if (std::string(step.file) != "OLD") unlink(path(step.file).c_str());
        const int fd = partial.Create(step.channel, AT_FDCWD, path(step.file),
                                      O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (std::string(step.file) == "OLD") {
          EXPECT_EQ(fd, -1);
          EXPECT_EQ(errno, EEXIST);
        } else {
          ASSERT_GE(fd, 0);
          close(fd);
        }
      }
    }
    EXPECT_TRUE(partial.Held(c.held));
    RemoveMarkedPartialFromSignal();
    for (const char* file : {"A", "B", "OLD"}) {
      const bool removed = std::find(c.removed.begin(), c.removed.end(), file) != c.removed.end();
      EXPECT_EQ(Exists(path(file)), !removed) << file;
    }
    // The mark is gone with the file: a file of that name made again stays.
    WriteFile(dir.Path("A"), "a");
    WriteFile(dir.Path("B"), "b");
    RemoveMarkedPartialFromSignal();
    EXPECT_TRUE(Exists(dir.Path("A")));
    EXPECT_TRUE(Exists(dir.Path("B")));
    partial.Clear();
  }
}

TEST(PartialResultTest, AMarkedCreationLeavesTheSignalMaskAsItWas) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  sigset_t before, after;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &before), 0);
  PartialResult partial;
  partial.MarkNext(1);
  const int fd =
      partial.Create(1, AT_FDCWD, dir.Path("A"), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &after), 0);
  for (int signal = 1; signal < NSIG; ++signal) {
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
  }
  partial.Clear();
}

}  // namespace
}  // namespace splix
