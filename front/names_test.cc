/*
 * Holds CheckFileName to two tables, one of words it accepts and one of words it rejects. Each row
 * gives an upper-cased word and the results expected for it, and each test walks its table under a
 * trace that names the row. Rows at the limits are built from kMaxPart and kMaxName by Letters and
 * Deep, so they follow those constants when they change.
 */
#include "front/names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace splix {
namespace {

// The verdict, not the status kOk that the file calls return.
constexpr NameVerdict kOk = NameVerdict::kAccepted;
constexpr NameVerdict kLong = NameVerdict::kTooLong;
constexpr NameVerdict kBad = NameVerdict::kUnrecognized;

// n characters "A" to "Z" over and over: a base name without a dot.
std::string Letters(int n) {
  std::string s;
  // Upper case only, as CheckFileName expects; Letters(28) ends in "ZAB".
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

// n characters of folders, each "D/", the first "DD/" when n is odd.
std::string Deep(int n) {
  // Each "D/" adds 2 characters, so an odd length needs one folder of 3: Deep(5) is "DD/D/". An
  // odd n must be at least 3 to come out exact.
  std::string s = n % 2 == 1 ? "DD/" : "";
  while (static_cast<int>(s.size()) < n) s += "D/";
  return s;
}

struct NameCase {
  const char* name;
  std::string word;
  NameVerdict verdict;
  // Accepted names only: the name in use, its length, the dot, and the log
  // file's name (the temporary one is the same with "$$$").
  std::string FNAME;
  // Counts from 1 over the whole word, folders included: in "C:\DIR.OLD\BIG" the name ends at 14,
  // so the dot added to it is at 15.
  int32_t DOTPOS;
  std::string LOGNAME;
};

// In the log file's name "000" replaces the extension, whatever its length. A part without an
// extension may therefore have at most kMaxPart - 4 letters, as ".000" brings it to kMaxPart; with
// ".JPEG" the name itself is the longer one and leaves room for kMaxPart - 5.
const NameCase kAccepted[] = {
    {"name and extension", "BIG.ZIP", kOk, "BIG.ZIP", 4, "BIG.000"},
    {"no extension gets its dot", "BIG", kOk, "BIG.", 4, "BIG.000"},
    {"trailing dot stays", "BIG.", kOk, "BIG.", 4, "BIG.000"},
    {"dot in a directory is not the extension", "C:\\DIR.OLD\\BIG", kOk, "C:\\DIR.OLD\\BIG.", 15,
     "C:\\DIR.OLD\\BIG.000"},
    {"extension after a directory with a dot", "C:\\DIR.OLD\\BIG.ZIP", kOk, "C:\\DIR.OLD\\BIG.ZIP",
     15, "C:\\DIR.OLD\\BIG.000"},
    {"drive then name", "A:BIG", kOk, "A:BIG.", 6, "A:BIG.000"},
    {"forward slash separates", "SUB/BIG.ZIP", kOk, "SUB/BIG.ZIP", 8, "SUB/BIG.000"},
    {"dot in a folder before a slash is not the extension", "./DIR.OLD/BIG", kOk, "./DIR.OLD/BIG.",
     14, "./DIR.OLD/BIG.000"},
    {"absolute path", "/HOME/U/BIG.ZIP", kOk, "/HOME/U/BIG.ZIP", 12, "/HOME/U/BIG.000"},
    {"both separators", "A\\B/BIG", kOk, "A\\B/BIG.", 8, "A\\B/BIG.000"},
    {"one-letter extension", "BIG.A", kOk, "BIG.A", 4, "BIG.000"},
    {"another one-letter extension, same log file", "BIG.B", kOk, "BIG.B", 4, "BIG.000"},
    {"the log file's own name", "BIG.000", kOk, "BIG.000", 4, "BIG.000"},
    {"second dot is the extension", "A.B.C", kOk, "A.B.C", 4, "A.B.000"},
    {"base name longer than 8", "VERYLONGNAME.TXT", kOk, "VERYLONGNAME.TXT", 13,
     "VERYLONGNAME.000"},
    {"47 characters without a dot", Letters(47), kOk, Letters(47) + ".", 48, Letters(47) + ".000"},
    {"dot at 48, 3-character extension", Letters(47) + ".ZIP", kOk, Letters(47) + ".ZIP", 48,
     Letters(47) + ".000"},
    {"dot at 48, no extension", Letters(47) + ".", kOk, Letters(47) + ".", 48,
     Letters(47) + ".000"},
    {"extension of 4", "BIG.TEXT", kOk, "BIG.TEXT", 4, "BIG.000"},
    {"report.docx", "REPORT.DOCX", kOk, "REPORT.DOCX", 7, "REPORT.000"},
    {"photo.jpeg in a folder", "SUB/PHOTO.JPEG", kOk, "SUB/PHOTO.JPEG", 10, "SUB/PHOTO.000"},
    {"dot at 10, 50-character extension", Letters(9) + "." + Letters(50), kOk,
     Letters(9) + "." + Letters(50), 10, Letters(9) + ".000"},
    {"blanks inside", "MY HOLIDAY VIDEO.MP4", kOk, "MY HOLIDAY VIDEO.MP4", 17,
     "MY HOLIDAY VIDEO.000"},
    {"a blank in a folder", "MY DIR/A B", kOk, "MY DIR/A B.", 11, "MY DIR/A B.000"},
    {"the longest part, no extension", Letters(kMaxPart - 4), kOk, Letters(kMaxPart - 4) + ".",
     kMaxPart - 3, Letters(kMaxPart - 4) + ".000"},
    {"the longest part with a long extension", Letters(kMaxPart - 5) + ".JPEG", kOk,
     Letters(kMaxPart - 5) + ".JPEG", kMaxPart - 4, Letters(kMaxPart - 5) + ".000"},
    {"the longest name", Deep(kMaxName - 7) + "BIG.ZIP", kOk, Deep(kMaxName - 7) + "BIG.ZIP",
     kMaxName - 3, Deep(kMaxName - 7) + "BIG.000"},
};

TEST(NamesCheck, AcceptedNamesAndTheNamesDerivedFromThem) {
  for (const NameCase& c : kAccepted) {
    SCOPED_TRACE(c.name);
    const NameCheck check = CheckFileName(c.word);
    // Ends the test at the first wrong verdict, since the fields below count only for an accepted
    // name.
    ASSERT_EQ(check.verdict, kOk);
    EXPECT_EQ(check.FNAME, c.FNAME);
    EXPECT_EQ(check.NAMELEN, static_cast<int32_t>(c.FNAME.size()));
    EXPECT_EQ(check.DOTPOS, c.DOTPOS);
    // The length up to a 3-character extension, whatever the real one is: 7 for "BIG.", "BIG.ZIP"
    // and "BIG.TEXT", while NAMELEN is 4, 7 and 8.
    EXPECT_EQ(check.DLEN, c.DOTPOS + 3);
    EXPECT_EQ(check.LOGNAME, c.LOGNAME);
    EXPECT_EQ(check.TMPNAME, c.LOGNAME.substr(0, c.LOGNAME.size() - 3) + "$$$");
    // The log file's name can be longer than the name it comes from, as "BIG.000" is for "BIG.A",
    // so it has to keep within the limit too.
    EXPECT_LE(check.LOGNAME.size(), static_cast<size_t>(kMaxName));
  }
}

struct RejectedCase {
  const char* name;
  std::string word;
  NameVerdict verdict;
  // Counted on the longer of the name and its log file's name: kMaxPart + 19 letters without a dot
  // need 4 more for ".000", which makes 23 too many.
  int32_t too_many;  // too long only
};

// Some words break two rules, and their rows fix which one decides: a wildcard or a final
// backslash comes before the length, and the length before a dot at the start.
const RejectedCase kRejected[] = {
    {"wildcards", "*.*", kBad, 0},
    {"question mark", "BIG?.ZIP", kBad, 0},
    {"comma", "A,B", kBad, 0},
    {"folder ending in a slash", "DIR/", kBad, 0},
    {"dot right after a slash", "DIR/.X", kBad, 0},
    {"drive alone", "A:", kBad, 0},
    {"directory", "DIR\\", kBad, 0},
    {"name begins with its dot", ".PROFILE", kBad, 0},
    {"lone dot", ".", kBad, 0},
    {"dot right after a directory", "DIR\\.X", kBad, 0},
    {"dot right after a drive", "A:.X", kBad, 0},
    {"a blank at the start", " BIG.ZIP", kBad, 0},
    {"a blank at the end", "BIG.ZIP ", kBad, 0},
    {"a tab inside", "BIG\tA.ZIP", kBad, 0},
    {"a line end inside", "BIG\nA.ZIP", kBad, 0},
    {"the empty word", "", kBad, 0},
    {"one beyond the longest part without a dot", Letters(kMaxPart - 3), kLong, 1},
    {"the part without a dot far too long", Letters(kMaxPart + 19), kLong, 23},
    {"one beyond, 3-character extension", Letters(kMaxPart - 3) + ".ZIP", kLong, 1},
    {"one beyond, no extension", Letters(kMaxPart - 3) + ".", kLong, 1},
    {"a long extension counts towards the part", Letters(kMaxPart - 10) + "." + Letters(10), kLong,
     1},
    {"too long is decided before the dot at the start", "." + Letters(kMaxPart), kLong, 1},
    {"a wildcard is decided before the length", Letters(kMaxPart + 70) + "*", kBad, 0},
    {"a final backslash is decided before the length", Letters(kMaxPart + 70) + "\\", kBad, 0},
    {"a slash counts towards the length", Deep(kMaxName - 6) + "BIG.ZIP", kLong, 1},
    {"an extension longer than 3 counts too", Deep(kMaxName - 7) + "BIG.JPEG", kLong, 1},
};

TEST(NamesCheck, RejectedNames) {
  for (const RejectedCase& c : kRejected) {
    SCOPED_TRACE(c.name);
    const NameCheck check = CheckFileName(c.word);
    ASSERT_EQ(check.verdict, c.verdict);
    if (c.verdict == kLong) {
      EXPECT_EQ(check.too_many, c.too_many);
    }
  }
}

}  // namespace
}  // namespace splix
