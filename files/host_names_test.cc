/*
 * Builds a temporary folder with entries that differ only in letter case, then resolves a table of
 * names in it through HostNames on the real host. Each row sets the typed spelling, locates a name
 * and compares the flags, the error and the joined path. An entry that matches gives its spelling
 * from the disk, a name without one can take the letters typed, and several matches with no exact
 * one count as ambiguous.
 */
#include "files/host_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "files/files_test_util.h"

namespace splix {
namespace {

using files_test::TempDir;
using files_test::WriteFile;
constexpr PathError kNone = PathError::kNone;

TEST(HostNamesTest, NamesLeadToTheEntriesTheyMatchOrToTheSpellingTyped) {
  TempDir d;
  ASSERT_TRUE(d.ok());
  ASSERT_EQ(mkdir(d.Path("Data").c_str(), 0755), 0);
  WriteFile(d.Path("Data/big.zip"), "");
  WriteFile(d.Path("readme"), "");
  for (const char* variant : {"ab", "AB", "Ab"}) WriteFile(d.Path(variant), "");
  // On a file system blind to letter case the second mkdir fails with EEXIST, and the assert stops
  // the test before the rows that need both folders.
  for (const char* variant : {"sub", "SUB"}) ASSERT_EQ(mkdir(d.Path(variant).c_str(), 0755), 0);
  // In names and spellings, `~` stands for the folder's own path and `~~`
  // for the same in upper case with `\`.
  const auto in_dir = [&d](std::string s) {
    const size_t at = s.find('~');
    if (at == std::string::npos) return s;
    const bool dos = s.compare(at, 2, "~~") == 0;
    return s.replace(at, dos ? 2 : 1, dos ? d.Dos("") : d.path() + "/");
  };
  const struct {
    const char* typed;
    const char* name;
    bool found;
    bool ambiguous;
    bool drive;
    // Tells of trouble on the way to the leaf: a leaf missing from an existing folder leaves
    // kNone.
    PathError err;
    const char* path;  // dir + leaf
  } cases[] = {
      {"", "~~DATA\\BIG.ZIP", true, false, false, kNone, "~Data/big.zip"},
      {"", "~~DATA/BIG.ZIP", true, false, false, kNone, "~Data/big.zip"},
      {"", "~Data\\BIG.ZIP", true, false, false, kNone, "~Data/big.zip"},
      {"", "~~README.", true, false, false, kNone, "~readme"},
      {"", "~~DATA\\BIG.001", false, false, false, kNone, "~Data/BIG.001"},
      {"~big.zip", "~~DATA\\BIG.001", false, false, false, kNone, "~Data/big.001"},
      {"~Big.Zip", "~~BIG.", false, false, false, kNone, "~Big"},
      {"", "~~DATA\\", false, false, false, kNone, "~Data/"},
      {"", "~~NONE\\BIG.001", false, false, false, PathError::kNoEntry, "~"},
      {"", "~~README\\BIG.001", false, false, false, PathError::kNotFolder, "~readme/BIG.001"},
      {"", "C:\\BIG.ZIP", false, false, true, kNone, ""},
      {"", "C:BIG.ZIP", false, false, true, kNone, ""},
      // Several files match in other letter case: the one spelled as typed,
      // else none.
      {"", "~aB", false, true, false, kNone, "~aB"},
      {"", "~Ab", true, false, false, kNone, "~Ab"},
      {"~AB", "~aB", true, false, false, kNone, "~AB"},
      {"", "~sUB\\X", false, true, false, kNone, "~"},
      {"~sub\\x", "~sUB\\X", false, false, false, kNone, "~sub/x"},
  };
  std::unique_ptr<Host> host = NewHost();
  DirLookup lookup(host.get());
  HostNames names(&lookup);
  for (const auto& c : cases) {
    // EXPECT lets the loop go on after a failure, so the trace names the row.
    SCOPED_TRACE(std::string(c.typed) + " " + c.name);
    // With `~big.zip` typed, BIG.001 becomes big.001: the stem takes the typed letters though the
    // extension differs, while Data comes from the disk.
    names.SetSpelling(in_dir(c.typed));
    const Location at = names.Locate(in_dir(c.name));
    EXPECT_EQ(at.found, c.found);
    EXPECT_EQ(at.ambiguous, c.ambiguous);
    EXPECT_EQ(at.drive, c.drive);
    EXPECT_EQ(at.err, c.err);
    EXPECT_EQ(at.path(), in_dir(c.path));
  }
}

}  // namespace
}  // namespace splix
