#include "platform/posix/rename_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/files_test_util.h"

namespace splix {
namespace {

using files_test::ReadFile;
using files_test::TempDir;
using files_test::WriteFile;

// Where in a rename another process makes a file of the target's name.
enum class Appears { kNever, kBeforeLink, kBeforeLook };

// How the host behaves in one case: 0 makes the host's own call, any other
// value refuses the call with that errno (the unlink only for the source).
struct Host {
  int renameat2 = 0;
  int link = 0;
  int unlink = 0;
  int lstat = 0;
  int rename = 0;
  Appears appears = Appears::kNever;
};

Host g_host;
std::string g_from;
std::string g_to;
bool g_appeared = false;

void Appear(Appears when) {
  if (g_host.appears != when || g_appeared) return;
  WriteFile(g_to, "theirs");
  g_appeared = true;
}

int Refuse(int err) {
  errno = err;
  return -1;
}

int FakeRenameAt2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (g_host.renameat2 != 0) return Refuse(g_host.renameat2);
  return HostRenameCalls().renameat2(from_dir, from, to_dir, to, flags);
}

int FakeLink(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  Appear(Appears::kBeforeLink);
  return g_host.link != 0 ? Refuse(g_host.link)
                          : HostRenameCalls().linkat(from_dir, from, to_dir, to, flags);
}

int FakeUnlink(int dir, const char* path, int flags) {
  if (g_host.unlink != 0 && g_from == path) return Refuse(g_host.unlink);
  return HostRenameCalls().unlinkat(dir, path, flags);
}

int FakeLstat(int dir, const char* path, struct stat* st, int flags) {
  Appear(Appears::kBeforeLook);
  return g_host.lstat != 0 ? Refuse(g_host.lstat) : HostRenameCalls().fstatat(dir, path, st, flags);
}

int FakeRename(int from_dir, const char* from, int to_dir, const char* to) {
  return g_host.rename != 0 ? Refuse(g_host.rename)
                            : HostRenameCalls().renameat(from_dir, from, to_dir, to);
}

constexpr RenameCalls kFakeCalls = {FakeRenameAt2, FakeLink, FakeUnlink, FakeLstat, FakeRename};

// Every way the host may offer or refuse, with and without a file already
// under the new name: the file moves, with its bytes, exactly when the new
// name was free and some way of renaming worked; otherwise both names are
// as they were.
TEST(FilesRenameTest, RenamesWhereverTheHostCanAndNeverReplaces) {
  struct Case {
    const char* what;
    Host host;
    bool taken;  // a file has the new name before the rename
    bool moved;
  };
  const Case cases[] = {
      {"the host's calls", {}, false, true},
      {"no renameat2 flags (EINVAL): link", {.renameat2 = EINVAL}, false, true},
      {"no renameat2 (ENOSYS): link", {.renameat2 = ENOSYS}, false, true},
      {"no links (EPERM, vfat): rename", {.renameat2 = EINVAL, .link = EPERM}, false, true},
      {"no links (EOPNOTSUPP): rename", {.renameat2 = ENOSYS, .link = EOPNOTSUPP}, false, true},
      {"no links (ENOSYS): rename", {.renameat2 = EINVAL, .link = ENOSYS}, false, true},
      {"taken, the host's calls", {}, true, false},
      {"taken, link", {.renameat2 = EINVAL}, true, false},
      {"taken, no links (EPERM)", {.renameat2 = EINVAL, .link = EPERM}, true, false},
      {"taken, no links (EOPNOTSUPP)", {.renameat2 = ENOSYS, .link = EOPNOTSUPP}, true, false},
      {"taken before the link",
       {.renameat2 = EINVAL, .appears = Appears::kBeforeLink},
       false,
       false},
      {"taken before the look",
       {.renameat2 = EINVAL, .link = EPERM, .appears = Appears::kBeforeLook},
       false,
       false},
      {"renameat2 refused otherwise (EACCES)", {.renameat2 = EACCES}, false, false},
      {"link refused otherwise (EIO)", {.renameat2 = EINVAL, .link = EIO}, false, false},
      {"the old name stays (EIO)", {.renameat2 = EINVAL, .unlink = EIO}, false, false},
      {"no links, no look (EACCES)",
       {.renameat2 = EINVAL, .link = EPERM, .lstat = EACCES},
       false,
       false},
      {"no links, rename fails (EIO)",
       {.renameat2 = EINVAL, .link = EPERM, .rename = EIO},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    ASSERT_TRUE(d.ok());
    g_host = c.host;
    g_appeared = false;
    g_from = d.Path("BIG.$$$");
    g_to = d.Path("BIG.000");
    WriteFile(g_from, "the log");
    if (c.taken) WriteFile(g_to, "theirs");
    const std::optional<std::string> log = "the log";
    const std::optional<std::string> theirs = "theirs";

    EXPECT_EQ(RenameNoReplace(AT_FDCWD, g_from, AT_FDCWD, g_to, kFakeCalls), c.moved);
    if (c.moved) {
      EXPECT_EQ(ReadFile(g_to), log);
      EXPECT_EQ(ReadFile(g_from), std::nullopt);
    } else {
      EXPECT_EQ(ReadFile(g_from), log);
      EXPECT_EQ(ReadFile(g_to), c.taken || g_appeared ? theirs : std::nullopt);
    }
  }
}

}  // namespace
}  // namespace splix
