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

int32_t DeleteFragments(Run& run, std::set<JoinedPiece> joined, FileId log_folder,
                        const FileInfo& written, const std::optional<CheckFile>& sums) {
  const std::string logname = run.Logname();
  bool remove = false;
  if (Outcome stop = YES(run.console, " Delete the file fragments? [Y/N] ", &remove)) return *stop;
  if (!remove) return kExitDone;

  // The restored file must survive whatever happens once its pieces are gone.
  run.IOS = run.files->Persist(run.Fname(), false);
  if (run.IOS != kOk) {
    return Fail(run, run.IOS, "Error saving the restored file:", run.Fname());
  }
  // The restored file must be as it was written: the only other copy of the
  // pieces' bytes.
  if (Outcome stop =
          KeepUnlessAsWritten(run, run.Fname(), written, {"The restored file", "the restored file"},
                              "Unexpected error checking for the file to restore:",
                              "Delete it and restore the file again.")) {
    return *stop;
  }

  run.IOS = run.files->Rewind(kLogChannel);
  if (run.IOS != kOk) {
    return Fail(run, run.IOS, "Error rewinding the log file:", logname);
  }
  bool kept = false;
  bool LOGEOF = false;
  while (!LOGEOF) {
    run.IOS = ReadLogName(run.files, kLogChannel, kMaxName, &run.FRAGNAME, &run.FRAGLEN);
    if (run.IOS > 0) {
      return Fail(run, run.IOS,
                  "Unexpected error reading a fragment name from the log file:", logname);
    }
    if (run.IOS < 0) LOGEOF = true;
    if (run.FRAGLEN == 0) continue;
    std::string fragname = run.Fragname();

    FileInfo info;
    run.IOS = FindFragment(run, &fragname, &info);
    if (run.IOS != kOk) {
      return Fail(run, run.IOS, "Unexpected error checking for the next file fragment:", fragname);
    }
    if (!info.exists) continue;
    const char* why = info.ambiguous ? "Keeping a name that several files match: " : nullptr;
    if (why == nullptr) {
      run.IOS = run.files->Open(kPieceChannel, fragname, Disposition::kExisting, Access::kText);
      if (run.IOS != kOk) {
        return Fail(run, run.IOS, "Unable to access the next file fragment:", fragname);
      }
      // The file itself is judged: the one open here is the one a deletion
      // would remove.
      FileInfo held;
      run.files->Identify(kPieceChannel, &held);
      why = WhyKept(held, joined, log_folder);
      // Opened only to be looked at, and never read: nothing to lose.
      if (why != nullptr) run.files->Close(kPieceChannel, false);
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
    run.IOS = run.files->Close(kPieceChannel, true);
    if (run.IOS != kOk) {
      return Fail(run, run.IOS, "Unable to delete the file fragment:", fragname);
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
  run.IOS = run.files->Close(kLogChannel, true);
  if (run.IOS != kOk) {
    return Fail(run, run.IOS, "Unable to delete the log file:", logname);
  }
  if (!sums) return kExitDone;
  // The check file goes only as it was read, from the log file's folder.
  FileInfo held;
  run.files->Identify(kSumChannel, &held);
  if (Compare(sums->info, held) != Since::kSame || !(held.folder == log_folder)) {
    run.out.Record("+Keeping the check file: " + run.Sumname());
    return kExitDone;
  }
  run.IOS = run.files->Close(kSumChannel, true);
  if (run.IOS != kOk) {
    return Fail(run, run.IOS, "Unable to delete the check file:", run.Sumname());
  }
  return kExitDone;
}

}  // namespace splix
