// Restoring: the checks, joining the pieces listed in the log file into a
// new file with a countdown of the bytes to copy, and afterwards, when the
// user agrees, deleting the pieces and the log file.
#ifndef SPLIX_RESTORE_RESTORE_H_
#define SPLIX_RESTORE_RESTORE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/run_record.h"
#include "files/check_value.h"
#include "files/read_back.h"

namespace splix {

// A piece as it was when it was joined, to know it again.
struct JoinedPiece {
  FileId id;
  int64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  auto operator<=>(const JoinedPiece&) const = default;

  // The key of the file that `info` tells of.
  static JoinedPiece Of(const FileInfo& info) {
    return {info.id, info.size, info.modified, info.changed};
  }
};

// The check file beside the log file, as it was read (open on channel 4):
// each line's value and name, in its order, and the line number of each.
struct CheckFile {
  FileInfo info;
  std::vector<CheckLine> lines;
  std::vector<int32_t> numbers;
};

// A file joined (its place in JoinedSet::pieces) `times` in a row.
struct JoinedRun {
  size_t file = 0;
  int64_t times = 0;
};

// What a restore hands to its clean-up.
struct JoinedSet {
  // Each file joined, once, and its place in the order the files were
  // first joined.
  std::map<JoinedPiece, size_t> pieces;
  // The files in the order joined, a file joined from lines in a row once:
  // the record does not grow with a log that lists one piece on each line.
  std::vector<JoinedRun> order;
  FileId log_folder;  // the folder of the log file (open on channel 3)
  FileInfo written;   // the restored file as it was saved
  std::optional<CheckFile> sums;
  // What the restored file must read back as: with a check file the value
  // of each piece joined; with none, the value of all its bytes as they
  // were joined when the deletion was asked for from the start (`valued`),
  // else the values taken of the pieces themselves once they are to go.
  std::vector<Written> expected;
  bool valued = false;
  int left_out = 0;  // listed pieces that the user left away
};

// Rebuilds FNAME from the pieces that LOGNAME lists; with a check file
// beside the log file, every piece joined must have the value listed there. Returns the exit code
// of the run.
int32_t RestoreFile(Run& run);

// Queries the fragment listed as *name and, where nothing is there, the file
// of its file name (what follows its last '\\', '/' or ':') in the log
// file's folder, where a set moved as a whole has it: *name becomes the name
// it was found under. The status of the query; a name too long to be tried
// beside the log file counts as not found there. A look that is `only` a
// look queries the entries (Files::QueryEntry), keeping nothing for an Open.
enum class Look { kForOpen, kOnly };
int32_t FindFragment(Run& run, std::string* name, FileInfo* info, Look look = Look::kForOpen);

// Whether the file name `leaf` is one a cut gives a piece of the set whose
// log file is `log_leaf`: its stem and a piece's extension (001 to 999, A00
// to Z99, _00 to _99), in any letter case.
bool NamedAsPiece(std::string_view leaf, std::string_view log_leaf);

// Asks whether to delete the pieces; deletes every listed name that still
// leads to one of the pieces joined in the folder of the log file, and then
// the log file; keeps, saying so, every other file a listed name leads to,
// and then the log file too; the check file, when one was read, goes after
// the log file, if it is as it was read. Deletes nothing unless FNAME is
// still the restored file as it was written and reads back as the pieces
// it deletes; does not ask when pieces were left away. Returns the exit code of
// the run.
int32_t DeleteFragments(Run& run, const JoinedSet& joined);

}  // namespace splix

#endif  // SPLIX_RESTORE_RESTORE_H_
