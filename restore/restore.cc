#include "restore/restore.h"

#include <algorithm>
#include <optional>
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

// The file name of `name`: what follows its last '\\', '/' or ':'.
std::string LeafOf(const std::string& name) {
  const size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Refuses a check file that holds no line of its form, or a line of
// another form: an empty or zero-filled one is what a power cut leaves of a
// check file never saved.
int32_t RefuseCheckFile(Run& run, const std::string& sumname) {
  run.out.Message({kPrefix, "The check file is empty or damaged:"});
  run.out.Message({kIndent, run.OnDisk(kSumChannel, sumname)});
  run.out.Message({kIndent, "Get the pieces and the check file again."});
  return DeleteExit(run);
}

// Reads the check file beside the log file into *sums, when there is one.
Outcome ReadCheckFile(Run& run, std::optional<CheckFile>* sums) {
  const std::string sumname = run.Sumname();
  FileInfo info;
  const int32_t queried = run.files->Query(sumname, &info);
  if (queried != kOk) {
    return Fail(run, queried, "Unexpected error checking for the check file:", sumname);
  }
  if (info.unreadable) {
    // Not to be taken for no check file at all: the pieces would go unchecked.
    run.out.Message({kPrefix, "The check file is not a file that can be read:"});
    run.out.Message({kIndent, sumname});
    run.out.Message({kIndent, "Put the check file there, or move this away to restore unchecked."});
    return DeleteExit(run);
  }
  if (!info.exists) return std::nullopt;
  if (info.ambiguous) return AmbiguousExit(run, sumname);
  const int32_t opened =
      run.files->Open(kSumChannel, sumname, Disposition::kExisting, Access::kText);
  if (opened != kOk) return Fail(run, opened, "Unable to open the check file:", sumname);
  CheckFile read;
  // Untold, it stays empty: the check file is then not as it was read, and kept.
  (void)run.files->Identify(kSumChannel, &read.info);
  // Lines for the log file and the check file themselves (xxhsum run over
  // the whole folder) name no piece.
  const std::string log_leaf = LeafOf(run.Logname());
  const std::string sum_leaf = LeafOf(sumname);
  std::string field;
  int32_t number = 0;
  for (int32_t status = kOk; status == kOk;) {
    status = run.files->ReadLine(kSumChannel, kSumWidth, &field);
    if (status > 0) return Fail(run, status, "Error reading the check file:", sumname);
    ++number;
    field.erase(field.find_last_not_of(' ') + 1);
    // A byte order mark before the first line, as some editors save it.
    if (number == 1 && field.starts_with("\xEF\xBB\xBF")) field.erase(0, 3);
    if (field.empty()) continue;
    std::optional<CheckLine> line = ParseCheckLine(field);
    if (!line) return RefuseCheckFile(run, sumname);
    // xxhsum run on ./* names each file so; `xxhsum -c` finds it all the same.
    while (line->name.starts_with("./")) line->name.erase(0, 2);
    if (SameFolded(line->name, log_leaf) || SameFolded(line->name, sum_leaf)) continue;
    if (read.lines.size() == kMostSums) {
      run.out.Message({kPrefix, "The check file lists too many files:"});
      run.out.Message({kIndent, sumname});
      run.out.Message({kIndent, "It may list " + std::to_string(kMostSums) + " at the most."});
      return DeleteExit(run);
    }
    read.lines.push_back(std::move(*line));
    read.numbers.push_back(number);
  }
  if (read.lines.empty()) return RefuseCheckFile(run, sumname);
  *sums = std::move(read);
  return std::nullopt;
}

}  // namespace

int32_t FindFragment(Run& run, std::string* name, FileInfo* info, Look look) {
  const auto query = [&run, look](std::string_view name, FileInfo* info) {
    return look == Look::kOnly ? run.files->QueryEntry(name, info) : run.files->Query(name, info);
  };
  const int32_t status = query(*name, info);
  if (status != kOk || info->exists) return status;
  const std::string logname = run.Logname();
  const std::string beside =
      logname.substr(0, logname.size() - LeafOf(logname).size()) + LeafOf(*name);
  if (SameFolded(beside, *name) || beside.size() > static_cast<size_t>(kMaxName)) return kOk;
  FileInfo found;
  if (query(beside, &found) != kOk || !found.exists) return kOk;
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
  run.out.Message({kIndent, run.OnDisk(kSumChannel, run.Sumname())});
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
  // The countdown, where a record may write over the one before it; once
  // for the piece otherwise.
  for (bool first = true; FRAGLEFT > 0; first = false) {
    if (first || run.out.Overwrites())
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
  const int32_t closed = run.files->Close(kPieceChannel);
  if (closed != kOk) {
    return Fail(run, closed, "Unexpected error closing the file fragment:", fragname);
  }
  return std::nullopt;
}

// What the phases of a restore hand on to one another.
struct Joining {
  std::string temporary;  // the name the file is joined under
  int64_t largest = 0;    // what the folder of the file to restore can hold
  std::optional<CheckFile> sums;
  // A listed name may lead to the file being restored or to the log file:
  // such a piece is never read, and so never deleted afterwards.
  FileInfo restored, log;
  JoinedSet joined;
  size_t listed = 0;  // the check file's lines passed so far, joined or left out
  int64_t TOTAL = 0;  // bytes joined so far
};

// The names the file may be joined under until it is complete, in the order
// they are tried: the set's temporary name, then others of its kind, in the
// folder of the file.
std::vector<std::string> TemporaryNames(const Run& run) {
  std::vector<std::string> names = {run.Tmpname()};
  for (int i = 1; i <= 99; ++i) {
    std::string name = run.Tmpname();
    name.replace(name.size() - 3, 3, "$" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    names.push_back(name);
  }
  return names;
}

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
  if (info.exists && (SameFolded(LeafOf(fname), LeafOf(logname)) ||
                      SameFolded(LeafOf(fname), LeafOf(run.Sumname())) ||
                      NamedAsPiece(LeafOf(fname), LeafOf(logname)))) {
    // The log file, the check file or a piece: not the file that was cut.
    run.out.Message({kPrefix, "This file is part of a set of pieces:"});
    run.out.Message({kIndent, fname});
    run.out.Message({kIndent, "Give the name of the file that was cut, with its own extension."});
    return kExitFailed;
  }
  if (info.exists) {
    run.out.Message({kPrefix, "The file to restore already exists:"});
    run.out.Message({kIndent, fname});
    run.out.Message({kIndent, "Rename, move or delete this file first."});
    return kExitFailed;
  }
  return std::nullopt;
}

// Creates the file to restore on channel 1, under a temporary name: the
// partial result. A name taken, by a file an earlier run that was cut off
// left or by another run at the same time, is passed over.
Outcome CreateRestoredFile(Run& run, Joining* joining) {
  const std::string fname = run.Fname();
  // Each piece is measured against what the folder can hold before it is
  // copied.
  joining->largest = run.files->LargestFile(fname);
  int32_t status = kAlreadyExists;
  for (const std::string& name : TemporaryNames(run)) {
    if (SameFolded(name, fname)) continue;
    run.MarkPartial(kMainChannel, name);
    status = run.files->Open(kMainChannel, name, Disposition::kNew, Access::kBytes);
    if (status == kOk) {
      joining->temporary = name;
      run.out.Message({"Restoring file: ", fname});
      return std::nullopt;
    }
    if (status != kAlreadyExists) break;
  }
  run.MarkPartial(0, "");
  if (status == kAlreadyExists) {
    run.out.Message({kPrefix, "The temporary file to be generated already exists:"});
    run.out.Message({kIndent, run.Tmpname()});
    run.out.Message({kIndent, "Rename, move or delete this file first."});
    return kExitFailed;
  }
  return Fail(run, status, "Unable to create the file to restore:", fname);
}

// Refuses a log file that does not list the pieces of the check file, in its
// order, each once: the line `number` of the log file names `logged` ("" at
// its end), line `sum_number` of the check file `summed` ("" at its end).
int32_t Disagree(Run& run, int32_t number, const std::string& logged, int32_t sum_number,
                 const std::string& summed) {
  const auto told = [](const std::string& name) { return name.empty() ? "its end" : name; };
  run.out.Message({kPrefix, "The log file and the check file do not agree:"});
  const std::string log = run.OnDisk(kLogChannel, run.Logname());
  const std::string sum = run.OnDisk(kSumChannel, run.Sumname());
  run.out.Message({kIndent, "Line " + std::to_string(number) + " of " + log + ": " + told(logged)});
  run.out.Message(
      {kIndent, "Line " + std::to_string(sum_number) + " of " + sum + ": " + told(summed)});
  run.out.Message({kIndent, "Get the set again, or correct the log file."});
  return DeleteExit(run);
}

// Reads the whole log file once before anything is joined: with a check
// file, its names must be the check file's, in the same order, each once.
Outcome BindLogFile(Run& run, const CheckFile& sums) {
  std::string field;
  int32_t length = 0;
  int32_t number = 0;
  size_t at = 0;
  for (bool end = false; !end;) {
    const int32_t status = ReadLogName(run.files, kLogChannel, kLogWidth, &field, &length);
    if (status > 0) {
      return Fail(run, status, "Error reading a fragment name from the log file:", run.Logname());
    }
    end = status < 0;
    if (!end || length > 0) ++number;
    if (length == 0) continue;
    const std::string logged = field.substr(0, length);
    if (at == sums.lines.size()) return Disagree(run, number, logged, sums.numbers.back() + 1, "");
    if (!SameFolded(LeafOf(logged), sums.lines[at].name)) {
      return Disagree(run, number, logged, sums.numbers[at], sums.lines[at].name);
    }
    ++at;
  }
  if (at < sums.lines.size()) {
    return Disagree(run, number + 1, "", sums.numbers[at], sums.lines[at].name);
  }
  if (const int32_t status = run.files->Rewind(kLogChannel); status != kOk) {
    return Fail(run, status, "Error rewinding the log file:", run.Logname());
  }
  return std::nullopt;
}

// Opens the log file on channel 3 and reads the check file beside it; with
// no check file and the deletion asked for already (/Y), the file to
// restore takes a value of all its bytes as they are joined.
Outcome OpenLogFile(Run& run, Joining* joining) {
  const std::string logname = run.Logname();
  const int32_t status =
      run.files->Open(kLogChannel, logname, Disposition::kExisting, Access::kText);
  if (status != kOk) {
    return Fail(run, status, "Unable to open the log file listing the file fragments:", logname);
  }
  if (Outcome stop = ReadCheckFile(run, &joining->sums)) return stop;
  if (joining->sums) {
    if (Outcome stop = BindLogFile(run, *joining->sums)) return stop;
  } else if (run.console.given == Given::kYes) {
    joining->joined.valued = true;
    run.CHECK.Reset();
    const int32_t checked = run.files->Check(kMainChannel, &run.CHECK);
    if (checked != kOk) {
      return Fail(run, checked, "Error while adding to the file to restore:", run.Fname());
    }
  }
  run.out.Message({"Reading the log file: ", logname});
  run.out.Message({});
  run.out.Message({});
  // Untold, they stay empty and match no file: nothing is deleted under them.
  (void)run.files->Identify(kMainChannel, &joining->restored);
  (void)run.files->Identify(kLogChannel, &joining->log);
  joining->joined.log_folder = joining->log.folder;
  return std::nullopt;
}

// Refuses the name of a piece longer than the longest name, the start of
// the log file's line LOGLINE, FRAGLEN characters long.
int32_t RefuseLongName(Run& run, const std::string& LOGLINE) {
  const int32_t first = std::max(1, run.FRAGLEN - 67);
  run.out.Message({kPrefix, "The name of a file fragment is too long:"});
  run.out.Message(
      {kIndent, FromCharacter(std::string_view(LOGLINE).substr(0, run.FRAGLEN), first)});
  run.out.Message({kIndent, "The limit is " + std::to_string(kMaxName) + " characters."});
  run.out.Message({kIndent, "Rename the file and change the name in the log file:"});
  run.out.Message({run.Logname()});
  return DeleteExit(run);
}

// Refuses a piece that is the file being restored.
int32_t RefuseRestored(Run& run, const std::string& fragname) {
  run.out.Message({kPrefix, "A listed file fragment is the file being restored:"});
  run.out.Message({kIndent, fragname});
  run.out.Message({kIndent, "Restore under another name, or correct the log file."});
  return DeleteExit(run);
}

// Finds the piece FRAGNAME, beside the log file too, and refuses one that
// cannot be joined. *info is the file found; it does not exist when the
// user leaves the piece away.
Outcome FindPiece(Run& run, Joining* joining, FileInfo* info) {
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
    // The file is joined under another name until it is complete: a piece
    // of its own name, beside the log file, would be the file itself.
    if (SameFolded(LeafOf(fragname), LeafOf(run.Fname()))) return RefuseRestored(run, fragname);
    run.out.CLEANPL();
    run.out.Record("+" + std::string(kPrefix) + "A listed file fragment does not exist:");
    run.out.Message({kIndent, fragname});
    bool leave_out = false;
    if (Outcome stop =
            YES(run.console, " " + std::string(kIndent) + "Leave the fragment away? [Y/N] ",
                &leave_out, Settles::kOther)) {
      return stop;
    }
    if (leave_out) {
      ++joining->joined.left_out;
      ++joining->listed;
      return std::nullopt;
    }
    run.out.Message({kIndent, "Terminated."});
    return DeleteExit(run);
  }
  if (info->ambiguous) return AmbiguousExit(run, fragname);
  if (info->id == joining->restored.id) return RefuseRestored(run, fragname);
  if (info->id == joining->log.id) {
    run.out.Message({kPrefix, "A listed file fragment is the log file itself:"});
    run.out.Message({kIndent, fragname});
    run.out.Message({kIndent, "Correct the log file."});
    return DeleteExit(run);
  }
  if (info->size > joining->largest - joining->TOTAL) {
    run.out.CLEANPL();
    return TooLargeExit(run, run.Fname(), joining->largest, "Restore onto another disk.");
  }
  return std::nullopt;
}

// Finds every piece that the log file lists before anything is joined, and
// refuses at the start what cannot end well: with the answers given on the
// command line, the pieces not found (each named), and a file larger than
// its folder may hold or than the room there. A piece that is not found is
// asked about when it is reached otherwise.
Outcome SurveyPieces(Run& run, const Joining& joining) {
  const bool batch = run.console.given != Given::kNothing;
  int64_t total = 0;
  int missing = 0;
  std::string line;
  int32_t length = 0;
  for (bool end = false; !end;) {
    const int32_t status = ReadLogName(run.files, kLogChannel, kLogWidth, &line, &length);
    if (status > 0) {
      return Fail(run, status, "Error reading a fragment name from the log file:", run.Logname());
    }
    end = status < 0;
    if (length == 0 || length > kMaxName) continue;  // a name too long is refused when reached
    std::string fragname = line.substr(0, length);
    FileInfo info;
    // Only looked at: the join finds each piece again and opens what it finds.
    const int32_t found = FindFragment(run, &fragname, &info, Look::kOnly);
    if (found != kOk) {
      return Fail(run, found, "Unexpected error checking for the next file fragment:", fragname);
    }
    if (info.exists) {
      if (!info.ambiguous && !(info.id == joining.restored.id) && !(info.id == joining.log.id)) {
        total = info.size > kNoSizeLimit - total ? kNoSizeLimit : total + info.size;
      }
      continue;
    }
    if (!batch || SameFolded(LeafOf(fragname), LeafOf(run.Fname()))) continue;
    if (missing++ == 0) run.out.Message({kPrefix, "Listed file fragments do not exist:"});
    run.out.Message({kIndent, fragname});
  }
  if (missing > 0) {
    run.out.Message({kIndent, "Nothing was restored. Find the missing fragments (the log file"});
    run.out.Message({kIndent, "lists them), put them beside it and restore again."});
    return DeleteExit(run);
  }
  if (const int32_t status = run.files->Rewind(kLogChannel); status != kOk) {
    return Fail(run, status, "Error rewinding the log file:", run.Logname());
  }
  if (total > joining.largest) {
    return TooLargeExit(run, run.Fname(), joining.largest, "Restore onto another disk.");
  }
  const int64_t room = run.files->FreeRoom(run.Fname());
  if (total > room) {
    return NoRoomExit(run, "the file to restore", run.Fname(), total, room,
                      "Free some room there, or restore onto another disk.");
  }
  return std::nullopt;
}

// Copies the piece FRAGNAME, the file `info` found, onto the end of the
// file to restore, which keeps no permission the piece lacks; with a check
// file, its bytes must have the value of the check file's line for it.
Outcome JoinPiece(Run& run, const FileInfo& info, Joining* joining) {
  const std::string fragname = run.Fragname();
  JoinedSet& joined = joining->joined;
  const auto at = joined.pieces.emplace(JoinedPiece::Of(info), joined.pieces.size()).first;
  if (joined.order.empty() || joined.order.back().file != at->second) {
    joined.order.push_back({at->second, 0});
  }
  ++joined.order.back().times;
  // No one may read a piece's bytes in the restored file who may not read
  // the piece: before any of them is there, the file keeps only the
  // permissions that the piece has too.
  if (const int32_t status = run.files->NarrowPermissions(kMainChannel, info.mode); status != kOk) {
    return Fail(run, status,
                "Unable to narrow the permissions of the file to restore:", run.Fname());
  }
  const CheckLine* line = nullptr;
  if (joining->sums) {
    line = &joining->sums->lines[joining->listed++];
    run.CHECK.Reset();
    const int32_t status = run.files->Check(kMainChannel, &run.CHECK);
    if (status != kOk) {
      return Fail(run, status, "Error while adding to the file to restore:", run.Fname());
    }
  }
  if (info.size > 0) {
    if (Outcome stop = CopyPiece(run, info.size, &joining->TOTAL)) return stop;
  }
  if (line != nullptr) {
    if (run.CHECK.Hex() != line->hex) {
      return Unchecked(run, "A file fragment is damaged:", fragname);
    }
    joining->joined.expected.push_back({info.size, line->hex});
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
    if (Outcome stop = FindPiece(run, joining, &info)) return stop;
    if (!info.exists) continue;
    if (Outcome stop = JoinPiece(run, info, joining)) return stop;
  }
  return std::nullopt;
}

// Says that the file joined under `temporary` could not take its final
// name, for `status`, and keeps it for the user to name. The exit code, 4.
// `kept` is how the disk spells it.
int32_t UnableToName(Run& run, int32_t status, const std::string& temporary,
                     const std::string& kept) {
  FileInfo info;
  if (status != kAlreadyExists && run.files->Query(run.Fname(), &info) == kOk && info.exists) {
    status = kAlreadyExists;  // taken between the look and the rename
  }
  if (status == kAlreadyExists) {
    // Something took the name, or had it all along without being a file.
    run.out.Message({kPrefix, "Unable to create the file to restore:"});
    IOERR(run.console, run.files, status, run.Fname(), kIndent, 0);
    run.out.Message({kIndent, "The restored file is kept as:"});
    run.out.Message({kIndent, kept});
    return kExitFailed;
  }
  return UnableToRename(run, temporary, run.Fname());
}

// Saves the file joined and gives it its final name: *written is the file as
// it was closed. It is durable before the name, which never replaces
// anything, and the name is durable before "Created:".
Outcome NameRestoredFile(Run& run, const Joining& joining, FileInfo* written) {
  const std::string fname = run.Fname();
  const std::string& temporary = joining.temporary;
  const int32_t status = run.files->CloseKeeping(kMainChannel, written);
  if (status != kOk) {
    run.out.Message({kPrefix, "Error saving the restored file:"});
    return UnsavedExit(run, status, fname, temporary);
  }
  // Held again, and the partial result again, until it has its name.
  const int32_t opened =
      run.files->Open(kMainChannel, temporary, Disposition::kExisting, Access::kBytes);
  if (opened != kOk) {
    run.out.Message({kPrefix, "Error saving the restored file:"});
    return UnsavedExit(run, opened, fname, temporary);
  }
  FileInfo held;
  (void)run.files->Identify(kMainChannel, &held);  // untold, it is not taken for ours
  if (!(held.id == written->id)) {
    // Not ours to remove or to name: whatever has the name stays.
    (void)run.files->Close(kMainChannel);  // only looked at: nothing to lose
    run.out.Message({kPrefix, "Another file has taken the name of the restored file:"});
    run.out.Message({kIndent, temporary});
    run.out.Message({kIndent, "Restore the file again."});
    return kExitFailed;
  }
  run.MarkPartial(kMainChannel, temporary);
  if (const int32_t saved = run.files->Persist(temporary, false); saved != kOk) {
    return Fail(run, saved, "Error saving the restored file:", fname);
  }
  const std::string kept = run.OnDisk(kMainChannel, temporary);
  const int32_t named = run.files->Rename(temporary, fname);
  run.MarkPartial(0, "");
  (void)run.files->Close(kMainChannel);  // saved above: its close loses nothing
  if (named != kOk) return UnableToName(run, named, temporary, kept);
  if (const int32_t saved = run.files->Persist(fname, false); saved != kOk) {
    return Fail(run, saved, "Error saving the restored file:", fname);
  }
  FileInfo info;
  if (run.files->Query(fname, &info) == kOk) TakeRenamedChange(info, written);
  return std::nullopt;
}

// Says that the file is restored; with a check file, how many of its pieces
// the result lacks.
void SayRestored(Run& run, const Joining& joining) {
  run.out.CLEANPL();
  run.out.Record("+Created: " + run.Fname() + Field(joining.TOTAL, 10) + " bytes");
  run.out.Record("");
  if (!joining.sums || joining.joined.left_out == 0) return;
  run.out.Message({kPrefix, "The restored file lacks " + std::to_string(joining.joined.left_out) +
                                " of the " + std::to_string(joining.sums->lines.size()) +
                                " file fragments of the check file."});
}

}  // namespace

int32_t RestoreFile(Run& run) {
  Joining joining;
  if (Outcome stop = CheckBeforeRestoring(run)) return *stop;
  if (Outcome stop = CreateRestoredFile(run, &joining)) return *stop;
  if (Outcome stop = OpenLogFile(run, &joining)) return *stop;
  if (Outcome stop = SurveyPieces(run, joining)) return *stop;
  if (Outcome stop = JoinPieces(run, &joining)) return *stop;
  if (Outcome stop = NameRestoredFile(run, joining, &joining.joined.written)) return *stop;
  if (!joining.sums && joining.joined.valued) {
    joining.joined.expected = {{joining.TOTAL, run.CHECK.Hex()}};
  }
  SayRestored(run, joining);
  joining.joined.sums = std::move(joining.sums);
  return DeleteFragments(run, joining.joined);
}

}  // namespace splix
