#include "platform/posix/partial_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/files.h"
#include "testing/files_test_util.h"

namespace splix {
namespace {

using files_test::Exists;
using files_test::TempDir;
using files_test::WriteFile;

// One call on a PartialResult: "mark", "clear", "next" or "create", with a
// the file it names (A, B, OLD, which exists, or LONG, a path
// too long to keep).
struct Step {
  const char* call;
  const char* file = "";
};

TEST(PartialResultTest, AnInterruptRemovesOnlyTheFileMarkedLast) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> removed;  // of A, B and OLD
  } cases[] = {
      {"marked", {{"mark", "A"}}, {"A"}},
      {"cleared", {{"mark", "A"}, {"clear"}}, {}},
      {"marked again", {{"mark", "A"}, {"mark", "B"}}, {"B"}},
      {"too long", {{"mark", "A"}, {"mark", "LONG"}}, {}},
      {"created", {{"create marked", "A"}}, {"A"}},
      {"created unmarked", {{"create", "A"}}, {}},
      {"not created", {{"create marked", "OLD"}}, {}},
      {"not created, the mark before stays", {{"mark", "B"}, {"create marked", "OLD"}}, {"B"}},
      {"created then marked", {{"create marked", "A"}, {"mark", "B"}}, {"B"}},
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
      if (call == "mark") partial.Mark(AT_FDCWD, path(step.file));
      if (call == "clear") partial.Clear();
      if (call.starts_with("create")) {
        // A new file by that name; OLD is taken, and the creation fails.
        if (std::string(step.file) != "OLD") unlink(path(step.file).c_str());
        const int fd = partial.Create(call == "create marked", AT_FDCWD, path(step.file),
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
  const int fd =
      partial.Create(true, AT_FDCWD, dir.Path("A"), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
