/*
 * Runs Locate over folders held in memory, where spellings that differ only in case can stand side
 * by side. Each row gives a typed spelling and a program name, and expects the flags, the error
 * and the joined path. The path is checked for failures too, which shows how far the walk came.
 */
#include "names/host_names.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/memory_host.h"

namespace splix {
namespace {

constexpr PathError kNone = PathError::kNone;

TEST(HostNamesTest, NamesLeadToTheEntriesTheyMatchOrToTheSpellingTyped) {
  MemoryHost host;
  ASSERT_TRUE(host.Put("/w/Data/big.zip", ""));
  ASSERT_TRUE(host.Put("/w/readme", ""));
  // Three different files, so "aB" matches all of them and equals none. It is ambiguous until the
  // typed "\w\AB" turns the preferred spelling into "AB".
  for (const char* variant : {"ab", "AB", "Ab"})
    ASSERT_TRUE(host.Put(std::string("/w/") + variant, ""));
  // The same for a folder on the way: "sUB" stops the walk at "/w/", while the typed "sub" leads
  // on to "/w/sub/".
  for (const char* variant : {"sub", "SUB"})
    ASSERT_TRUE(host.MakeFolder(std::string("/w/") + variant));
  // Two spellings of one file are one match.
  ASSERT_TRUE(host.Put("/w/cd", ""));
  ASSERT_TRUE(host.Link("/w/cd", "/w/CD"));
  // Without a leading separator the walk starts from an empty `dir`, the current folder.
  ASSERT_TRUE(host.Put("top.txt", ""));
  const struct {
    const char* typed;
    const char* name;
    bool found;
    bool ambiguous;
    bool drive;
    PathError err;
    const char* path;  // dir + leaf
  } cases[] = {
      {"", "\\W\\DATA\\BIG.ZIP", true, false, false, kNone, "/w/Data/big.zip"},
      {"", "\\W\\DATA/BIG.ZIP", true, false, false, kNone, "/w/Data/big.zip"},
      {"", "/w\\Data\\BIG.ZIP", true, false, false, kNone, "/w/Data/big.zip"},
      {"", "\\W\\README.", true, false, false, kNone, "/w/readme"},
      {"", "TOP.TXT", true, false, false, kNone, "top.txt"},
      {"", "W\\..\\TOP.TXT", true, false, false, kNone, "w/../top.txt"},
      {"", "\\W\\DATA\\BIG.001", false, false, false, kNone, "/w/Data/BIG.001"},
      {"\\w\\big.zip", "\\W\\DATA\\BIG.001", false, false, false, kNone, "/w/Data/big.001"},
      {"\\w\\Big.Zip", "\\W\\BIG.", false, false, false, kNone, "/w/Big"},
      {"", "\\W\\DATA\\", false, false, false, kNone, "/w/Data/"},
      {"", "\\W\\NONE\\BIG.001", false, false, false, PathError::kNoEntry, "/w/"},
      {"", "\\W\\README\\BIG.001", false, false, false, PathError::kNotFolder, "/w/readme/BIG.001"},
      {"", "C:\\BIG.ZIP", false, false, true, kNone, ""},
      {"", "C:BIG.ZIP", false, false, true, kNone, ""},
      // Several files match in other letter case: the one spelled as typed,
      // else none.
      {"", "\\w\\aB", false, true, false, kNone, "/w/aB"},
      {"", "\\w\\Ab", true, false, false, kNone, "/w/Ab"},
      {"\\w\\AB", "\\w\\aB", true, false, false, kNone, "/w/AB"},
      {"", "\\w\\sUB\\X", false, true, false, kNone, "/w/"},
      {"\\w\\sub\\x", "\\w\\sUB\\X", false, false, false, kNone, "/w/sub/x"},
      {"", "\\w\\Cd", true, false, false, kNone, "/w/CD"},
  };
  // One lookup serves all rows, so what it remembers of a folder carries over from row to row.
  DirLookup lookup(&host);
  HostNames names(&lookup, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + c.name);
    // Replaces the spelling of the row before; an empty one leaves the letters of the program name
    // as given.
    names.SetSpelling(c.typed);
    const Location at = names.Locate(c.name);
    EXPECT_EQ(at.found, c.found);
    EXPECT_EQ(at.ambiguous, c.ambiguous);
    EXPECT_EQ(at.drive, c.drive);
    // For "\W\NONE\BIG.001" the folder is missing and the walk ends with an empty leaf. For
    // "\W\README\BIG.001" the file readme is accepted as an entry, and only the search inside it
    // fails with kNotFolder, so the leaf is already set.
    EXPECT_EQ(at.err, c.err);
    EXPECT_EQ(at.path(), c.path);
  }
}

// On a host with drives, a drive letter and its root lead to the host path
// that begins with them; any other use of ':' still names nothing.
TEST(HostNamesTest, ADriveLetterLeadsSomewhereOnlyOnAHostWithDrives) {
  MemoryHost host;
  ASSERT_TRUE(host.Put("C:/Data/big.zip", ""));
  const struct {
    const char* name;
    bool found;
    bool drive;
    const char* path;
  } cases[] = {
      {"C:\\DATA\\BIG.ZIP", true, false, "C:/Data/big.zip"},
      {"C:/DATA/BIG.ZIP", true, false, "C:/Data/big.zip"},
      {"C:\\DATA\\BIG.001", false, false, "C:/Data/BIG.001"},
      {"C:\\", false, false, "C:/"},
      {"C:BIG.ZIP", false, true, ""},
      {"C:", false, true, ""},
      {"\\C:\\DATA\\BIG.ZIP", false, true, ""},
      {"CD:\\BIG.ZIP", false, true, ""},
      {"1:\\BIG.ZIP", false, true, ""},
      {"C:\\DATA\\A:B", false, true, ""},
  };
  DirLookup lookup(&host);
  // Both objects share one lookup and differ only in the `drives` flag.
  HostNames with(&lookup, true);
  HostNames without(&lookup, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Location at = with.Locate(c.name);
    EXPECT_EQ(at.found, c.found);
    EXPECT_EQ(at.drive, c.drive);
    // A refused drive is reported by its flag alone; `err` stays kNone even in the rows that name
    // nothing.
    EXPECT_EQ(at.err, kNone);
    EXPECT_EQ(at.path(), c.path);
    // Every row holds a ':', so without drives each of them is refused, including those that lead
    // to a file above.
    EXPECT_TRUE(without.Locate(c.name).drive);
  }
}

}  // namespace
}  // namespace splix
