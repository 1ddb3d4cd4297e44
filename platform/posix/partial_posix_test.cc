#include "platform/posix/partial_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "files/files.h"
#include "testing/files_test_util.h"

namespace splix {
namespace {

using files_test::Exists;
using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;

// One call on a PartialResult: "mark", "clear", "create" or "create
// marked", with the file it names (A, B, OLD, which exists, or LONG, a path
// too long to keep, marked with A open).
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
      if (call == "mark") {
        const std::string file = step.file;
        const int fd = open(path(file == "LONG" ? "A" : file).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        partial.Mark(AT_FDCWD, path(file), fd);
        close(fd);
      }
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

// What becomes of the file marked, A, before the interrupt: it is removed
// only while its name leads to it, never another file that has taken the
// name. Marked either way: made by a marked creation, or marked once open.
TEST(PartialResultTest, AnInterruptRemovesTheMarkedFileOnlyUnderItsName) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> renames;  // in turn
    const char* then_at_a;  // another file put at A afterwards, or nothing
    std::vector<std::string> left;
  } cases[] = {
      {"as it was", {}, nullptr, {}},
      {"renamed away, another file under its name",
       {{"A", "A.partial"}},
       "precious",
       {"A", "A.partial"}},
      {"renamed away", {{"A", "A.partial"}}, nullptr, {"A.partial"}},
      {"renamed away and back", {{"A", "A.partial"}, {"A.partial", "A"}}, nullptr, {}},
      {"a symbolic link to it under its name",
       {{"A", "A.partial"}, {"A.link", "A"}},
       nullptr,
       {"A", "A.partial"}},
  };
  for (const bool created : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (created ? ", created" : ", marked"));
      TempDir dir;
      ASSERT_TRUE(dir.ok());
      const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(folder, 0);
      PartialResult partial;
      int fd;
      if (created) {
        fd = partial.Create(true, folder, "A", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      } else {
        WriteFile(dir.Path("A"), "a");
        fd = open(dir.Path("A").c_str(), O_RDONLY | O_CLOEXEC);
        partial.Mark(folder, "A", fd);
      }
      ASSERT_GE(fd, 0);
      ASSERT_EQ(symlink("A.partial", dir.Path("A.link").c_str()), 0);
      for (const auto& [from, to] : c.renames) {
        ASSERT_EQ(rename(dir.Path(from).c_str(), dir.Path(to).c_str()), 0) << from;
      }
      if (c.then_at_a != nullptr) WriteFile(dir.Path("A"), c.then_at_a);
      RemoveMarkedPartialFromSignal();
      for (const char* file : {"A", "A.partial"}) {
        const bool left = std::find(c.left.begin(), c.left.end(), file) != c.left.end();
        EXPECT_EQ(Exists(dir.Path(file)), left) << file;
      }
      if (c.then_at_a != nullptr) {
        EXPECT_EQ(ReadFile(dir.Path("A")), c.then_at_a);
      }
      partial.Clear();
      close(fd);
      close(folder);
    }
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
