/*
 * Checks how HostNames resolves names against real entries in a temporary folder, using a table of
 * typed spellings, names and expected results. The folder holds entries that differ only in letter
 * case, so the test needs a case-sensitive file system.
 */
#include "files/host_names_posix.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "files/files_test_util.h"

namespace splix {
namespace {

using files_test::TempDir;
using files_test::WriteFile;

TEST(HostNamesTest, NamesLeadToTheEntriesTheyMatchOrToTheSpellingTyped) {
  TempDir d;
  ASSERT_TRUE(d.ok());
  ASSERT_EQ(mkdir(d.Path("Data").c_str(), 0755), 0);
  WriteFile(d.Path("Data/big.zip"), "");
  WriteFile(d.Path("readme"), "");
  for (const char* variant : {"ab", "AB", "Ab"}) WriteFile(d.Path(variant), "");
  for (const char* variant : {"sub", "SUB"}) ASSERT_EQ(mkdir(d.Path(variant).c_str(), 0755), 0);
  // In names and spellings, `~` stands for the folder's own path and `~~`
  // for the same in upper case with `\`.
  const auto in_dir = [&d](std::string s) {
    // Only the first `~` is replaced, and both forms end in a separator, so the rest of the name
    // follows directly.
    const size_t at = s.find('~');
    if (at == std::string::npos) return s;
    const bool dos = s.compare(at, 2, "~~") == 0;
    return s.replace(at, dos ? 2 : 1, dos ? d.Dos("") : d.path() + "/");
  };
  // The two failing rows differ in how far they get: NONE is missing as a folder, so the path
  // stops at "~", while readme is found and added to `dir`, and only the lookup of BIG.001 inside
  // it gives ENOTDIR. A missing last part, as in DATA\BIG.001, leaves `err` at 0.
  const struct {
    const char* typed;
    const char* name;
    bool found;
    bool ambiguous;
    bool drive;
    int err;
    const char* path;  // dir + leaf
  } cases[] = {
      {"", "~~DATA\\BIG.ZIP", true, false, false, 0, "~Data/big.zip"},
      {"", "~~DATA/BIG.ZIP", true, false, false, 0, "~Data/big.zip"},
      {"", "~Data\\BIG.ZIP", true, false, false, 0, "~Data/big.zip"},
      {"", "~~README.", true, false, false, 0, "~readme"},
      {"", "~~DATA\\BIG.001", false, false, false, 0, "~Data/BIG.001"},
      {"~big.zip", "~~DATA\\BIG.001", false, false, false, 0, "~Data/big.001"},
      {"~Big.Zip", "~~BIG.", false, false, false, 0, "~Big"},
      {"", "~~DATA\\", false, false, false, 0, "~Data/"},
      {"", "~~NONE\\BIG.001", false, false, false, ENOENT, "~"},
      {"", "~~README\\BIG.001", false, false, false, ENOTDIR, "~readme/BIG.001"},
      {"", "C:\\BIG.ZIP", false, false, true, 0, ""},
      {"", "C:BIG.ZIP", false, false, true, 0, ""},
      // Several files match in other letter case: the one spelled as typed,
      // else none.
      {"", "~aB", false, true, false, 0, "~aB"},
      {"", "~Ab", true, false, false, 0, "~Ab"},
      {"~AB", "~aB", true, false, false, 0, "~AB"},
      {"", "~sUB\\X", false, true, false, 0, "~"},
      {"~sub\\x", "~sUB\\X", false, false, false, 0, "~sub/x"},
  };
  // One lookup and one HostNames serve all rows, so later rows also run on whatever state earlier
  // ones left.
  DirLookup lookup;
  HostNames names(&lookup);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + c.name);
    // Set even when empty, or the spelling of the row before would still decide the case.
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
