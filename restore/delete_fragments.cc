#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/ioerr.h"
#include "console/yes.h"
#include "files/log_format.h"
#include "names/dos_names.h"
#include "restore/restore.h"

namespace splix {
namespace {

// The file name of `name`: what follows its last '\\', '/' or ':'.
std::string_view LeafOf(std::string_view name) {
  const size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// Why the file open for a listed name is not deleted, or null when it is one
// of the pieces that were joined and lies beside the log file; without a
// check file, which vouches for the names it lists, it must also be named
// as a piece of the set.
const char* WhyKept(Run& run, const JoinedSet& set, const std::vector<bool>* taken,
                    std::string_view name, const FileInfo& info) {
  if (!(info.folder == set.log_folder)) return "Keeping a file outside the log file's folder: ";
  const auto joined = set.pieces.find(JoinedPiece::Of(info));
  // A file whose value was to be taken before the deletion and was not is
  // one that changed meanwhile.
  if (joined == set.pieces.end() || (taken != nullptr && !(*taken)[joined->second])) {
    return "Keeping a file that was not joined: ";
  }
  if (!set.sums && !NamedAsPiece(LeafOf(ExtractName(name)), LeafOf(run.Logname()))) {
    return "Keeping a file not named as a piece of the set: ";
  }
  return nullptr;
}

// Not offered when pieces were left away: says so and is true then.
bool LeftAway(Run& run, const JoinedSet& set) {
  // A file that lacks pieces is no copy of the set: the set stays whole,
  // to be restored again once they are found.
  if (set.left_out == 0) return false;
  run.out.Message({set.sums ? "Keeping the file fragments, the log file and the check file: "
                            : "Keeping the file fragments and the log file: ",
                   set.left_out == 1 ? "one was left away."
                                     : std::to_string(set.left_out) + " were left away."});
  return true;
}

// Asks whether to delete the pieces: *remove is the answer.
Outcome Ask(Run& run, bool* remove) {
  return YES(run.console, " Delete the file fragments? [Y/N] ", remove);
}

// Reads the next name of the log file and finds the piece it lists:
// *fragname is "" for a line with no name; *end is set at the last line.
Outcome FindNextListed(Run& run, bool* end, std::string* fragname, FileInfo* info) {
  const int32_t read = ReadLogName(run.files, kLogChannel, kMaxName, &run.FRAGNAME, &run.FRAGLEN);
  if (read > 0) {
    return Fail(run, read,
                "Unexpected error reading a fragment name from the log file:", run.Logname());
  }
  *end = read < 0;
  fragname->clear();
  if (run.FRAGLEN == 0) return std::nullopt;
  *fragname = run.Fragname();
  const int32_t queried = FindFragment(run, fragname, info);
  if (queried != kOk) {
    return Fail(run, queried, "Unexpected error checking for the next file fragment:", *fragname);
  }
  return std::nullopt;
}

// With no check file, the value of each file joined, taken of the file
// itself now that it is to go, found again under the names of the log file
// as the deletion finds it: *values for the restored file to read back as,
// and *taken by each file's place whether its value was. A file found
// changed since it was joined, or not found, gets none: its bytes in the
// restored file are not compared, and it is kept.
Outcome TakePieceValues(Run& run, const JoinedSet& set, std::vector<Written>* values,
                        std::vector<bool>* taken) {
  std::vector<Written> value_of(set.pieces.size());
  for (const auto& [piece, place] : set.pieces) value_of[place].size = piece.size;
  taken->assign(set.pieces.size(), false);
  const std::string logname = run.Logname();
  if (const int32_t rewound = run.files->Rewind(kLogChannel); rewound != kOk) {
    return Fail(run, rewound, "Error rewinding the log file:", logname);
  }
  for (bool end = false; !end;) {
    std::string fragname;
    FileInfo info;
    if (Outcome stop = FindNextListed(run, &end, &fragname, &info)) return stop;
    if (fragname.empty() || !info.exists || info.ambiguous) continue;
    const auto joined = set.pieces.find(JoinedPiece::Of(info));
    if (joined == set.pieces.end() || (*taken)[joined->second]) continue;
    const int32_t opened =
        run.files->Open(kPieceChannel, fragname, Disposition::kExisting, Access::kBytes);
    if (opened != kOk) {
      return Fail(run, opened, "Unable to access the next file fragment:", fragname);
    }
    // The file open is the one judged, before the reading and after it: a
    // change made while it was read moves its times.
    const auto as_joined = [&run, &joined]() {
      FileInfo now;
      return run.files->Identify(kPieceChannel, &now) == kOk &&
             JoinedPiece::Of(now) == joined->first;
    };
    Written& value = value_of[joined->second];
    int32_t status = kOk;
    if (as_joined()) {
      const ReadBack read = ReadValue(run.files, kPieceChannel, value.size, &value, &status);
      if (read == ReadBack::kFailed || status < 0) {
        (void)run.files->Close(kPieceChannel);  // only read: its close loses nothing
        return Fail(run, status,
                    status < 0 ? "Premature end of the file fragment:"
                               : "Unable to read the file fragment:",
                    fragname);
      }
      (*taken)[joined->second] = read == ReadBack::kSame && as_joined();
    }
    if (!(*taken)[joined->second]) value.hex.clear();
    (void)run.files->Close(kPieceChannel);  // only read: its close loses nothing
  }
  for (const JoinedRun& run_of : set.order) {
    Written value = value_of[run_of.file];
    value.times = run_of.times;
    values->push_back(std::move(value));
  }
  return std::nullopt;
}

// The restored file, saved with its name before "Created:", must still be as
// it was written, and read back as `expected`: the only other copy of the
// pieces' bytes.
Outcome ConfirmRestored(Run& run, const JoinedSet& set, const std::vector<Written>& expected) {
  return KeepUnlessReadsBack(run, kMainChannel, run.Fname(), set.written, expected,
                             {"The restored file", "the restored file"},
                             "Unexpected error checking for the file to restore:",
                             "Delete it and restore the file again.");
}

// The set's folder cannot be written, as found at its first piece `fragname`:
// says so once, and that the set stays there; the clean-up ends as a
// declined one does.
Outcome KeptInReadOnlyFolder(Run& run, const JoinedSet& set, std::string_view fragname) {
  const size_t cut = fragname.find_last_of("\\/:");
  const std::string folder = cut == std::string_view::npos
                                 ? std::string("(the current folder)")
                                 : std::string(fragname.substr(0, cut + 1));
  run.out.CLEANPL();
  run.out.Message({kPrefix, "The folder of the file fragments cannot be written:"});
  run.out.Message({kIndent, folder});
  run.out.Message({kIndent, set.sums ? "The file fragments, the log file and the check file are "
                                       "kept there."
                                     : "The file fragments and the log file are kept there."});
  run.out.Message({kIndent, "The restored file is complete."});
  return kExitDone;
}

// Deletes every listed name that leads to a piece joined beside the log
// file; says so of each other file a listed name leads to, and sets *kept.
Outcome DeleteJoinedPieces(Run& run, const JoinedSet& set, const std::vector<bool>* taken,
                           bool* kept) {
  const std::string logname = run.Logname();
  const int32_t rewound = run.files->Rewind(kLogChannel);
  if (rewound != kOk) {
    return Fail(run, rewound, "Error rewinding the log file:", logname);
  }
  bool LOGEOF = false;
  bool deleted = false;  // a piece went: the set is no longer whole
  while (!LOGEOF) {
    std::string fragname;
    FileInfo info;
    if (Outcome stop = FindNextListed(run, &LOGEOF, &fragname, &info)) return stop;
    if (fragname.empty() || !info.exists) continue;
    const char* why = info.ambiguous ? "Keeping a name that several files match: " : nullptr;
    if (why == nullptr) {
      const int32_t opened =
          run.files->Open(kPieceChannel, fragname, Disposition::kExisting, Access::kText);
      if (opened != kOk) {
        return Fail(run, opened, "Unable to access the next file fragment:", fragname);
      }
      // The file itself is judged: the one open here is the one a deletion
      // would remove.
      FileInfo held;
      (void)run.files->Identify(kPieceChannel, &held);  // untold, it matches no piece: kept
      why = WhyKept(run, set, taken, fragname, held);
      // Opened only to be looked at, and never read: nothing to lose.
      if (why != nullptr) (void)run.files->Close(kPieceChannel);
    }
    if (why != nullptr) {
      // Said on the status line, which then moves on, so that it stays.
      run.out.CLEANPL();
      run.out.Record("+" + std::string(why) + fragname);
      run.out.Message({});
      *kept = true;
      continue;
    }
    run.out.Record("+Deleting: " + fragname);
    const int32_t removed = run.files->CloseRemoving(kPieceChannel);
    if (removed == kFolderReadOnly && !deleted) return KeptInReadOnlyFolder(run, set, fragname);
    if (removed != kOk) {
      return Fail(run, removed, "Unable to delete the file fragment:", fragname);
    }
    deleted = true;
  }
  run.out.CLEANPL();
  return std::nullopt;
}

// Deletes the log file and then the check file as it was read, from the log
// file's folder; keeps both when the log file names files that stay.
int32_t DeleteLogAndCheckFile(Run& run, const JoinedSet& set, bool kept) {
  if (kept) {
    // The log file still names files that are there: it stays with them,
    // and so does the check file.
    run.out.Record("+Keeping the log file: " + run.OnDisk(kLogChannel, run.Logname()));
    if (set.sums) {
      run.out.Message({});
      run.out.Record("+Keeping the check file: " + run.OnDisk(kSumChannel, run.Sumname()));
    }
    return kExitDone;
  }
  if (const int32_t removed = run.files->CloseRemoving(kLogChannel); removed != kOk) {
    return Fail(run, removed, "Unable to delete the log file:", run.Logname());
  }
  if (!set.sums) return kExitDone;
  FileInfo held;
  (void)run.files->Identify(kSumChannel, &held);  // untold, it is not as it was read: kept
  if (Compare(set.sums->info, held) != Since::kSame || !(held.folder == set.log_folder)) {
    run.out.Record("+Keeping the check file: " + run.OnDisk(kSumChannel, run.Sumname()));
    return kExitDone;
  }
  if (const int32_t removed = run.files->CloseRemoving(kSumChannel); removed != kOk) {
    return Fail(run, removed, "Unable to delete the check file:", run.Sumname());
  }
  return kExitDone;
}

}  // namespace

bool NamedAsPiece(std::string_view leaf, std::string_view log_leaf) {
  const size_t stem = log_leaf.size() - 3;
  if (leaf.size() != log_leaf.size() || !SameFolded(leaf.substr(0, stem), log_leaf.substr(0, stem)))
    return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char first = FoldCase(leaf[stem]);
  return (digit(first) || (first >= 'A' && first <= 'Z') || first == '_') &&
         digit(leaf[stem + 1]) && digit(leaf[stem + 2]) && leaf.substr(stem) != "000";
}

int32_t DeleteFragments(Run& run, const JoinedSet& set) {
  if (LeftAway(run, set)) return kExitDone;
  bool remove = false;
  if (Outcome stop = Ask(run, &remove)) return *stop;
  if (!remove) return kExitDone;
  std::vector<Written> expected = set.expected;
  std::vector<bool> taken;
  const bool take = !set.sums && !set.valued;
  if (take) {
    if (Outcome stop = TakePieceValues(run, set, &expected, &taken)) return *stop;
  }
  if (Outcome stop = ConfirmRestored(run, set, expected)) return *stop;
  bool kept = false;
  if (Outcome stop = DeleteJoinedPieces(run, set, take ? &taken : nullptr, &kept)) return *stop;
  return DeleteLogAndCheckFile(run, set, kept);
}

}  // namespace splix
