#include "restore/restore.h"

#include <algorithm>
#include <set>

#include "console/ioerr.h"
#include "console/yes.h"
#include "files/log_format.h"

namespace splix {
namespace {

constexpr int32_t kLogWidth = 80;

// Copies the piece FRAGNAME, of FRAGLEFT bytes, onto the end of channel 1.
Outcome CopyPiece(Run& run, int64_t FRAGLEFT, int64_t* TOTAL) {
  const std::string fragname = run.Fragname();
  run.IOS = run.files->Open(kPieceChannel, fragname, Disposition::kExisting, Access::kBytes);
  if (run.IOS != kOk) {
    return Fail(run, run.IOS, "Unable to open the next file fragment:", fragname);
  }
  run.files->WillCopy(kPieceChannel, kMainChannel, FRAGLEFT);
  while (FRAGLEFT > 0) {
    run.out.Record("+" + fragname + Field(FRAGLEFT, 10) + " bytes");
    const int32_t NBLOCK = static_cast<int32_t>(std::min<int64_t>(FRAGLEFT, kBufSize));
    // The block moves inside the host where it can; one that does not get
    // there that way goes through the buffer, which tells a failed read
    // from a failed write.
    run.IOS = run.files->CopyBytes(kPieceChannel, kMainChannel, NBLOCK);
    if (run.IOS != kOk) {
      run.IOS = run.files->ReadBytes(kPieceChannel, run.BUF.data(), NBLOCK);
      if (run.IOS < 0) {
        return Fail(run, run.IOS, "Premature end of the file fragment:", fragname);
      }
      if (run.IOS > 0) {
        return Fail(run, run.IOS, "Unable to read the file fragment:", fragname);
      }
      run.IOS = run.files->WriteBytes(kMainChannel, run.BUF.data(), NBLOCK);
      if (run.IOS != kOk) {
        return Fail(run, run.IOS, "Error while adding to the file to restore:", run.Fname());
      }
    }
    FRAGLEFT -= NBLOCK;
    *TOTAL += NBLOCK;
  }
  run.IOS = run.files->Close(kPieceChannel, false);
  if (run.IOS != kOk) {
    return Fail(run, run.IOS, "Unexpected error closing the file fragment:", fragname);
  }
  return std::nullopt;
}

}  // namespace

int32_t RestoreFile(Run& run) {
  const std::string fname = run.Fname();
  const std::string logname = run.Logname();

  FileInfo info;
  run.IOS = run.files->Query(logname, &info);
  if (run.IOS != kOk) {
    return Fail(run, run.IOS, "Unexpected error looking for the log file:", logname);
  }
  if (!info.exists) {
    run.out.Message({kPrefix, "The required log file listing the fragments does not exist:"});
    run.out.Message({kIndent, logname});
    run.out.Message({kIndent, "Check the file name or restore the file."});
    return kExitFailed;
  }
  if (info.ambiguous) return AmbiguousExit(run, logname);
  run.IOS = run.files->Query(fname, &info);
  if (run.IOS != kOk) {
    return Fail(run, run.IOS, "Unexpected error checking for the file to restore:", fname);
  }
  if (info.exists) {
    run.out.Message({kPrefix, "The file to restore already exists:"});
    run.out.Message({kIndent, fname});
    run.out.Message({kIndent, "Rename, move or delete this file first."});
    return kExitFailed;
  }

  run.MarkPartial(kMainChannel, fname);
  run.IOS = run.files->Open(kMainChannel, fname, Disposition::kNew, Access::kBytes);
  if (run.IOS != kOk) {
    return Fail(run, run.IOS, "Unable to create the file to restore:", fname);
  }
  run.out.Message({"Restoring file: ", fname});

  run.IOS = run.files->Open(kLogChannel, logname, Disposition::kExisting, Access::kText);
  if (run.IOS != kOk) {
    return Fail(run, run.IOS, "Unable to open the log file listing the file fragments:", logname);
  }
  run.out.Message({"Reading the log file: ", logname});
  run.out.Message({});
  run.out.Message({});
  // A listed name may lead to the file being restored or to the log file:
  // such a piece is never read, and so never deleted afterwards.
  FileInfo restored, log;
  run.files->Identify(kMainChannel, &restored);
  run.files->Identify(kLogChannel, &log);
  // Each file once, however often it is listed.
  std::set<JoinedPiece> joined;

  bool LOGEOF = false;
  int64_t TOTAL = 0;
  std::string LOGLINE;
  while (!LOGEOF) {
    run.IOS = ReadLogName(run.files, kLogChannel, kLogWidth, &LOGLINE, &run.FRAGLEN);
    if (run.IOS > 0) {
      return Fail(run, run.IOS, "Error reading a fragment name from the log file:", logname);
    }
    if (run.IOS < 0) LOGEOF = true;
    if (run.FRAGLEN == 0) continue;
    if (run.FRAGLEN > kMaxName) {
      const int32_t first = std::max(1, run.FRAGLEN - 67);
      run.out.Message({kPrefix, "The name of a file fragment is too long:"});
      run.out.Message({kIndent, LOGLINE.substr(first - 1, run.FRAGLEN - first + 1)});
      run.out.Message({kIndent, "The limit is 51 characters."});
      run.out.Message({kIndent, "Rename the file and change the name in the log file:"});
      run.out.Message({logname});
      return DeleteExit(run);
    }
    run.FRAGNAME = LOGLINE.substr(0, kMaxName);
    const std::string fragname = run.Fragname();

    run.IOS = run.files->Query(fragname, &info);
    if (run.IOS != kOk) {
      return Fail(run, run.IOS, "Unexpected error checking for the next file fragment:", fragname);
    }
    if (!info.exists) {
      run.out.CLEANPL();
      run.out.Record("+" + std::string(kPrefix) + "A listed file fragment does not exist:");
      run.out.Message({kIndent, fragname});
      bool leave_out = false;
      if (Outcome stop =
              YES(run.console, " " + std::string(kIndent) + "Leave the fragment away? [Y/N] ",
                  &leave_out, Settles::kOther)) {
        return *stop;
      }
      if (leave_out) continue;
      run.out.Message({kIndent, "Terminated."});
      return DeleteExit(run);
    }
    if (info.ambiguous) return AmbiguousExit(run, fragname);
    if (info.id == restored.id) {
      run.out.Message({kPrefix, "A listed file fragment is the file being restored:"});
      run.out.Message({kIndent, fragname});
      run.out.Message({kIndent, "Restore under another name, or correct the log file."});
      return DeleteExit(run);
    }
    if (info.id == log.id) {
      run.out.Message({kPrefix, "A listed file fragment is the log file itself:"});
      run.out.Message({kIndent, fragname});
      run.out.Message({kIndent, "Correct the log file."});
      return DeleteExit(run);
    }
    joined.insert({info.id, info.size, info.modified, info.changed});
    if (info.size <= 0) continue;
    if (Outcome stop = CopyPiece(run, info.size, &TOTAL)) return *stop;
  }

  FileInfo written;
  run.IOS = run.files->CloseKeeping(kMainChannel, &written);
  if (run.IOS != kOk) {
    run.out.Message({kPrefix, "Error saving the restored file:"});
    return UnsavedExit(run, run.IOS, fname);
  }
  run.out.CLEANPL();
  run.out.Record("+Created: " + fname + Field(TOTAL, 10) + " bytes");
  run.out.Record("");
  return DeleteFragments(run, std::move(joined), log.folder, written);
}

}  // namespace splix
