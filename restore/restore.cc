#include "restore/restore.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "console/ioerr.h"
#include "console/yes.h"
#include "files/log_format.h"
#include "names/dos_names.h"

namespace splix {
namespace {

// The widest line of the log file that is read whole: room beyond the
// longest name, so that a longer one is told as such.
const int32_t kLogWidth = kMaxName + 29;
// The widest line of a check file that is read whole, and the most lines.
constexpr int32_t kSumWidth = 400;
constexpr size_t kMostSums = 100000;

bool ByName(const CheckLine& a, const CheckLine& b) {
  return a.name < b.name;
}

// Reads the check file beside the log file into *sums, when there is one.
Outcome ReadCheckFile(Run& run, std::optional<CheckFile>* sums) {
  const std::string sumname = run.Sumname();
  FileInfo info;
  const int32_t queried = run.files->Query(sumname, &info);
  if (queried != kOk) {
    return Fail(run, queried, "Unexpected error checking for the check file:", sumname);
  }
  if (!info.exists) return std::nullopt;
  if (info.ambiguous) return AmbiguousExit(run, sumname);
  const int32_t opened =
      run.files->Open(kSumChannel, sumname, Disposition::kExisting, Access::kText);
  if (opened != kOk) return Fail(run, opened, "Unable to open the check file:", sumname);
  CheckFile read;
  run.files->Identify(kSumChannel, &read.info);
  std::string field;
  for (int32_t status = kOk; status == kOk;) {
    status = run.files->ReadLine(kSumChannel, kSumWidth, &field);
    if (status > 0) return Fail(run, status, "Error reading the check file:", sumname);
    field.erase(field.find_last_not_of(' ') + 1);
    std::optional<CheckLine> line = ParseCheckLine(field);
    if (!line) continue;
    if (read.lines.size() == kMostSums) {
      run.out.Message({kPrefix, "The check file lists too many files:"});
      run.out.Message({kIndent, sumname});
      run.out.Message({kIndent, "It may list " + std::to_string(kMostSums) + " at the most."});
      return DeleteExit(run);
    }
    line->name = Folded(line->name);
    read.lines.push_back(std::move(*line));
  }
  // By name, for the look-up of each piece.
  std::stable_sort(read.lines.begin(), read.lines.end(), ByName);
  *sums = std::move(read);
  return std::nullopt;
}

// The file name of `name`: what follows its last '\\', '/' or ':'.
std::string LeafOf(const std::string& name) {
  const size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The values that the check file lists for the file name of `fragname`, in
// any letter case.
std::vector<const CheckLine*> ListedFor(const CheckFile& sums, const std::string& fragname) {
  const std::string name = Folded(LeafOf(fragname));
  const auto [first, last] =
      std::equal_range(sums.lines.begin(), sums.lines.end(), CheckLine{"", name}, ByName);
  std::vector<const CheckLine*> listed;
  for (auto it = first; it != last; ++it) listed.push_back(&*it);
  return listed;
}

}  // namespace

int32_t FindFragment(Run& run, std::string* name, FileInfo* info) {
  const int32_t status = run.files->Query(*name, info);
  if (status != kOk || info->exists) return status;
  const std::string logname = run.Logname();
  const std::string beside =
      logname.substr(0, logname.size() - LeafOf(logname).size()) + LeafOf(*name);
  if (SameFolded(beside, *name) || beside.size() > static_cast<size_t>(kMaxName)) return kOk;
  FileInfo found;
  if (run.files->Query(beside, &found) != kOk || !found.exists) return kOk;
  *name = beside;
  *info = found;
  return kOk;
}

namespace {

// Stops the restore at a fragment that the check file does not vouch for.
int32_t Unchecked(Run& run, std::string_view what, const std::string& fragname) {
  run.out.CLEANPL();
  run.out.Message({kPrefix, what});
  run.out.Message({kIndent, fragname});
  run.out.Message({kIndent, "Get this file fragment again. If the check file"});
  run.out.Message({kIndent, "is older than the fragments, delete it and restore again:"});
  run.out.Message({kIndent, run.Sumname()});
  return DeleteExit(run);
}

// Copies the piece FRAGNAME, of FRAGLEFT bytes, onto the end of channel 1.
Outcome CopyPiece(Run& run, int64_t FRAGLEFT, int64_t* TOTAL) {
  const std::string fragname = run.Fragname();
  const int32_t opened =
      run.files->Open(kPieceChannel, fragname, Disposition::kExisting, Access::kBytes);
  if (opened != kOk) {
    return Fail(run, opened, "Unable to open the next file fragment:", fragname);
  }
  run.files->WillCopy(kPieceChannel, kMainChannel, FRAGLEFT);
  while (FRAGLEFT > 0) {
    run.out.Record("+" + fragname + Field(FRAGLEFT, 10) + " bytes");
    const int32_t NBLOCK = static_cast<int32_t>(std::min<int64_t>(FRAGLEFT, kBufSize));
    // The block moves inside the host where it can; one that does not get
    // there that way goes through the buffer, which tells a failed read
    // from a failed write.
    if (run.files->CopyBytes(kPieceChannel, kMainChannel, NBLOCK) != kOk) {
      const int32_t read = run.files->ReadBytes(kPieceChannel, run.BUF.data(), NBLOCK);
      if (read < 0) {
        return Fail(run, read, "Premature end of the file fragment:", fragname);
      }
      if (read > 0) {
        return Fail(run, read, "Unable to read the file fragment:", fragname);
      }
      const int32_t written = run.files->WriteBytes(kMainChannel, run.BUF.data(), NBLOCK);
      if (written != kOk) {
        return Fail(run, written, "Error while adding to the file to restore:", run.Fname());
      }
    }
    FRAGLEFT -= NBLOCK;
    *TOTAL += NBLOCK;
  }
  const int32_t closed = run.files->Close(kPieceChannel, false);
  if (closed != kOk) {
    return Fail(run, closed, "Unexpected error closing the file fragment:", fragname);
  }
  return std::nullopt;
}

// What the phases of a restore hand on to one another.
struct Joining {
  int64_t largest = 0;  // what the folder of the file to restore can hold
  std::optional<CheckFile> sums;
  // A listed name may lead to the file being restored or to the log file:
  // such a piece is never read, and so never deleted afterwards.
  FileInfo restored, log;
  // Each file once, however often it is listed.
  std::set<JoinedPiece> joined;
  std::set<std::string> joined_names;  // the check file's names of the pieces joined
  int64_t TOTAL = 0;                   // bytes joined so far
};

// Refuses unless the log file is there and the file to restore is not.
Outcome CheckBeforeRestoring(Run& run) {
  const std::string fname = run.Fname();
  const std::string logname = run.Logname();
  FileInfo info;
  if (const int32_t status = run.files->Query(logname, &info); status != kOk) {
    return Fail(run, status, "Unexpected error looking for the log file:", logname);
  }
  if (!info.exists) {
    run.out.Message({kPrefix, "The required log file listing the fragments does not exist:"});
    run.out.Message({kIndent, logname});
    run.out.Message({kIndent, "Check the file name or restore the file."});
    return kExitFailed;
  }
  if (info.ambiguous) return AmbiguousExit(run, logname);
  if (const int32_t status = run.files->Query(fname, &info); status != kOk) {
    return Fail(run, status, "Unexpected error checking for the file to restore:", fname);
  }
  if (info.exists) {
    run.out.Message({kPrefix, "The file to restore already exists:"});
    run.out.Message({kIndent, fname});
    run.out.Message({kIndent, "Rename, move or delete this file first."});
    return kExitFailed;
  }
  return std::nullopt;
}

// Creates the file to restore on channel 1: the partial result.
Outcome CreateRestoredFile(Run& run, Joining* joining) {
  const std::string fname = run.Fname();
  // Each piece is measured against what the folder can hold before it is
  // copied.
  joining->largest = run.files->LargestFile(fname);
  run.MarkPartial(kMainChannel, fname);
  const int32_t status = run.files->Open(kMainChannel, fname, Disposition::kNew, Access::kBytes);
  if (status != kOk) {
    return Fail(run, status, "Unable to create the file to restore:", fname);
  }
  run.out.Message({"Restoring file: ", fname});
  return std::nullopt;
}

// Opens the log file on channel 3 and reads the check file beside it.
Outcome OpenLogFile(Run& run, Joining* joining) {
  const std::string logname = run.Logname();
  const int32_t status =
      run.files->Open(kLogChannel, logname, Disposition::kExisting, Access::kText);
  if (status != kOk) {
    return Fail(run, status, "Unable to open the log file listing the file fragments:", logname);
  }
  if (Outcome stop = ReadCheckFile(run, &joining->sums)) return stop;
  run.out.Message({"Reading the log file: ", logname});
  run.out.Message({});
  run.out.Message({});
  run.files->Identify(kMainChannel, &joining->restored);
  run.files->Identify(kLogChannel, &joining->log);
  return std::nullopt;
}

// Refuses the name of a piece longer than the longest name, the start of
// the log file's line LOGLINE, FRAGLEN characters long.
int32_t RefuseLongName(Run& run, const std::string& LOGLINE) {
  const int32_t first = std::max(1, run.FRAGLEN - 67);
  run.out.Message({kPrefix, "The name of a file fragment is too long:"});
  run.out.Message({kIndent, LOGLINE.substr(first - 1, run.FRAGLEN - first + 1)});
  run.out.Message({kIndent, "The limit is " + std::to_string(kMaxName) + " characters."});
  run.out.Message({kIndent, "Rename the file and change the name in the log file:"});
  run.out.Message({run.Logname()});
  return DeleteExit(run);
}

// Finds the piece FRAGNAME, beside the log file too, and refuses one that
// cannot be joined. *info is the file found; it does not exist when the
// user leaves the piece away.
Outcome FindPiece(Run& run, const Joining& joining, FileInfo* info) {
  std::string fragname = run.Fragname();
  const int32_t status = FindFragment(run, &fragname, info);
  if (status != kOk) {
    return Fail(run, status, "Unexpected error checking for the next file fragment:", fragname);
  }
  if (fragname != run.Fragname()) {
    // Joined from beside the log file, and named so from here on.
    run.FRAGNAME = fragname;
    run.FRAGLEN = static_cast<int32_t>(fragname.size());
  }
  if (!info->exists) {
    run.out.CLEANPL();
    run.out.Record("+" + std::string(kPrefix) + "A listed file fragment does not exist:");
    run.out.Message({kIndent, fragname});
    bool leave_out = false;
    if (Outcome stop =
            YES(run.console, " " + std::string(kIndent) + "Leave the fragment away? [Y/N] ",
                &leave_out, Settles::kOther)) {
      return stop;
    }
    if (leave_out) return std::nullopt;
    run.out.Message({kIndent, "Terminated."});
    return DeleteExit(run);
  }
  if (info->ambiguous) return AmbiguousExit(run, fragname);
  if (info->id == joining.restored.id) {
    run.out.Message({kPrefix, "A listed file fragment is the file being restored:"});
    run.out.Message({kIndent, fragname});
    run.out.Message({kIndent, "Restore under another name, or correct the log file."});
    return DeleteExit(run);
  }
  if (info->id == joining.log.id) {
    run.out.Message({kPrefix, "A listed file fragment is the log file itself:"});
    run.out.Message({kIndent, fragname});
    run.out.Message({kIndent, "Correct the log file."});
    return DeleteExit(run);
  }
  if (info->size > joining.largest - joining.TOTAL) {
    run.out.CLEANPL();
    return TooLargeExit(run, run.Fname(), joining.largest, "Restore onto another disk.");
  }
  return std::nullopt;
}

// Copies the piece FRAGNAME, the file `info` found, onto the end of the
// file to restore; with a check file, its bytes must have a value listed
// there for its name.
Outcome JoinPiece(Run& run, const FileInfo& info, Joining* joining) {
  const std::string fragname = run.Fragname();
  joining->joined.insert({info.id, info.size, info.modified, info.changed});
  std::vector<const CheckLine*> listed;
  if (joining->sums) {
    listed = ListedFor(*joining->sums, fragname);
    for (const CheckLine* line : listed) joining->joined_names.insert(line->name);
    if (listed.empty()) {
      return Unchecked(run, "A file fragment has no line in the check file:", fragname);
    }
    run.CHECK.Reset();
    const int32_t status = run.files->Check(kMainChannel, &run.CHECK);
    if (status != kOk) {
      return Fail(run, status, "Error while adding to the file to restore:", run.Fname());
    }
  }
  if (info.size > 0) {
    if (Outcome stop = CopyPiece(run, info.size, &joining->TOTAL)) return stop;
  }
  if (joining->sums) {
    const std::string hex = run.CHECK.Hex();
    if (std::none_of(listed.begin(), listed.end(),
                     [&hex](const CheckLine* line) { return line->hex == hex; })) {
      return Unchecked(run, "A file fragment is damaged:", fragname);
    }
  }
  return std::nullopt;
}

// Joins, in their order, the pieces that the log file lists.
Outcome JoinPieces(Run& run, Joining* joining) {
  bool LOGEOF = false;
  std::string LOGLINE;
  while (!LOGEOF) {
    const int32_t status = ReadLogName(run.files, kLogChannel, kLogWidth, &LOGLINE, &run.FRAGLEN);
    if (status > 0) {
      return Fail(run, status, "Error reading a fragment name from the log file:", run.Logname());
    }
    if (status < 0) LOGEOF = true;
    if (run.FRAGLEN == 0) continue;
    if (run.FRAGLEN > kMaxName) return RefuseLongName(run, LOGLINE);
    run.FRAGNAME = LOGLINE.substr(0, kMaxName);
    FileInfo info;
    if (Outcome stop = FindPiece(run, *joining, &info)) return stop;
    if (!info.exists) continue;
    if (Outcome stop = JoinPiece(run, info, joining)) return stop;
  }
  return std::nullopt;
}

// Saves the restored file; *written is the file as it was closed. With a
// check file, says how many of its pieces the result lacks.
Outcome SaveRestoredFile(Run& run, const Joining& joining, FileInfo* written) {
  const std::string fname = run.Fname();
  const int32_t status = run.files->CloseKeeping(kMainChannel, written);
  if (status != kOk) {
    run.out.Message({kPrefix, "Error saving the restored file:"});
    return UnsavedExit(run, status, fname);
  }
  run.out.CLEANPL();
  run.out.Record("+Created: " + fname + Field(joining.TOTAL, 10) + " bytes");
  run.out.Record("");
  if (!joining.sums) return std::nullopt;
  // A piece left out, or lost from the log file: the result is short.
  std::set<std::string> names;
  for (const CheckLine& line : joining.sums->lines) {
    if (line.name != Folded(LeafOf(run.Logname())) && line.name != Folded(LeafOf(run.Sumname()))) {
      names.insert(line.name);
    }
  }
  size_t missing = 0;
  for (const std::string& name : names) missing += joining.joined_names.count(name) == 0 ? 1 : 0;
  if (missing > 0) {
    run.out.Message({kPrefix, "The restored file lacks " + std::to_string(missing) + " of the " +
                                  std::to_string(names.size()) +
                                  " file fragments of the check file."});
  }
  return std::nullopt;
}

}  // namespace

int32_t RestoreFile(Run& run) {
  if (Outcome stop = CheckBeforeRestoring(run)) return *stop;
  Joining joining;
  if (Outcome stop = CreateRestoredFile(run, &joining)) return *stop;
  if (Outcome stop = OpenLogFile(run, &joining)) return *stop;
  if (Outcome stop = JoinPieces(run, &joining)) return *stop;
  FileInfo written;
  if (Outcome stop = SaveRestoredFile(run, joining, &written)) return *stop;
  return DeleteFragments(run, std::move(joining.joined), joining.log.folder, written, joining.sums);
}

}  // namespace splix
