#include <set>
#include <string>
#include <utility>

#include "console/ioerr.h"
#include "console/yes.h"
#include "files/log_format.h"
#include "restore/restore.h"

namespace splix {
namespace {

// Why the file open for a listed name is not deleted, or null when it is one
// of the pieces that were joined and lies beside the log file.
const char* WhyKept(const FileInfo& info, const std::set<JoinedPiece>& joined, FileId log_folder) {
  if (!(info.folder == log_folder)) return "Keeping a file outside the log file's folder: ";
  if (!joined.contains({info.id, info.size, info.modified, info.changed})) {
    return "Keeping a file that was not joined: ";
  }
  return nullptr;
}

}  // namespace

int32_t DeleteFragments(Run& run, const JoinedSet& set) {
  const std::string logname = run.Logname();
  const std::set<JoinedPiece>& joined = set.pieces;
  const FileId log_folder = set.log_folder;
  const std::optional<CheckFile>& sums = set.sums;
  // A file that lacks pieces is no copy of the set: the set stays whole,
  // to be restored again once they are found.
  if (set.left_out > 0) {
    run.out.Message({sums ? "Keeping the file fragments, the log file and the check file: "
                          : "Keeping the file fragments and the log file: ",
                     set.left_out == 1 ? "one was left away."
                                       : std::to_string(set.left_out) + " were left away."});
    return kExitDone;
  }
  bool remove = false;
  if (Outcome stop = YES(run.console, " Delete the file fragments? [Y/N] ", &remove)) return *stop;
  if (!remove) return kExitDone;

  // The restored file was saved, with its name, before "Created:"; it must
  // still be as it was written, and read back as it was joined: the only
  // other copy of the pieces' bytes.
  if (Outcome stop = KeepUnlessReadsBack(run, kMainChannel, run.Fname(), set.written, set.expected,
                                         {"The restored file", "the restored file"},
                                         "Unexpected error checking for the file to restore:",
                                         "Delete it and restore the file again.")) {
    return *stop;
  }

  const int32_t rewound = run.files->Rewind(kLogChannel);
  if (rewound != kOk) {
    return Fail(run, rewound, "Error rewinding the log file:", logname);
  }
  bool kept = false;
  bool LOGEOF = false;
  while (!LOGEOF) {
    const int32_t read = ReadLogName(run.files, kLogChannel, kMaxName, &run.FRAGNAME, &run.FRAGLEN);
    if (read > 0) {
      return Fail(run, read,
                  "Unexpected error reading a fragment name from the log file:", logname);
    }
    if (read < 0) LOGEOF = true;
    if (run.FRAGLEN == 0) continue;
    std::string fragname = run.Fragname();

    FileInfo info;
    const int32_t queried = FindFragment(run, &fragname, &info);
    if (queried != kOk) {
      return Fail(run, queried, "Unexpected error checking for the next file fragment:", fragname);
    }
    if (!info.exists) continue;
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
      run.files->Identify(kPieceChannel, &held);
      why = WhyKept(held, joined, log_folder);
      // Opened only to be looked at, and never read: nothing to lose.
      if (why != nullptr) run.files->Close(kPieceChannel);
    }
    if (why != nullptr) {
      // Said on the status line, which then moves on, so that it stays.
      run.out.CLEANPL();
      run.out.Record("+" + std::string(why) + fragname);
      run.out.Message({});
      kept = true;
      continue;
    }
    run.out.Record("+Deleting: " + fragname);
    const int32_t removed = run.files->CloseRemoving(kPieceChannel);
    if (removed != kOk) {
      return Fail(run, removed, "Unable to delete the file fragment:", fragname);
    }
  }
  run.out.CLEANPL();
  if (kept) {
    // The log file still names files that are there: it stays with them,
    // and so does the check file.
    run.out.Record("+Keeping the log file: " + logname);
    if (sums) {
      run.out.Message({});
      run.out.Record("+Keeping the check file: " + run.Sumname());
    }
    return kExitDone;
  }
  if (const int32_t removed = run.files->CloseRemoving(kLogChannel); removed != kOk) {
    return Fail(run, removed, "Unable to delete the log file:", logname);
  }
  if (!sums) return kExitDone;
  // The check file goes only as it was read, from the log file's folder.
  FileInfo held;
  run.files->Identify(kSumChannel, &held);
  if (Compare(sums->info, held) != Since::kSame || !(held.folder == log_folder)) {
    run.out.Record("+Keeping the check file: " + run.Sumname());
    return kExitDone;
  }
  if (const int32_t removed = run.files->CloseRemoving(kSumChannel); removed != kOk) {
    return Fail(run, removed, "Unable to delete the check file:", run.Sumname());
  }
  return kExitDone;
}

}  // namespace splix
