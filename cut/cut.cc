#include "cut/cut.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "console/ioerr.h"
#include "console/yes.h"
#include "cut/blocking.h"
#include "cut/piece_writer.h"

namespace splix {
namespace {

// The three-line refusal of a check: what, which file, what to do. Returns
// the exit code of the run, 4; every file stays.
int32_t Refuse(Run& run, std::string_view what, std::string_view name, std::string_view advice) {
  run.out.Message({kPrefix, what});
  run.out.Message({kIndent, name});
  run.out.Message({kIndent, advice});
  return kExitFailed;
}

// Whether the log file (the temporary one, the check file) is free,
// refusing when not.
Outcome CheckFree(Run& run, const std::string& name, std::string_view exists_text,
                  std::string_view failed_text = "Unexpected error checking for the log file:") {
  FileInfo info;
  const int32_t status = run.files->Query(name, &info);
  if (status != kOk) return Fail(run, status, failed_text, name);
  if (info.exists) return Refuse(run, exists_text, name, "Rename the file to cut.");
  return std::nullopt;
}

// Refuses to delete the original unless its name still leads to the file
// that the cut read, with the size, modification and change time it had then.
Outcome KeepUnlessAsCut(Run& run, const FileInfo& original, int64_t cut_size) {
  const std::string fname = run.Fname();
  FileInfo named, held;
  const int32_t status = run.files->Query(fname, &named);
  if (status != kOk) {
    return Fail(run, status, "Exiting, but unable to delete the original file:", fname);
  }
  const int32_t held_status = run.files->Identify(kMainChannel, &held);
  const char* why = nullptr;
  if (!named.exists) {
    why = "The original file is no longer there:";
  } else if (named.ambiguous || !(named.id == original.id)) {
    why = "Another file has taken the name of the original:";
  } else if (held_status != kOk || held.size != cut_size || held.modified != original.modified ||
             held.changed != original.changed) {
    why = "The original file changed after it was cut:";
  }
  if (why != nullptr) return Refuse(run, why, fname, "Nothing was deleted.");
  return std::nullopt;
}

// What the log file holds once the pieces are listed in it.
std::string LogText(const std::vector<WrittenPiece>& written) {
  std::string text;
  for (const WrittenPiece& piece : written) text += piece.name + "\r\n";
  return text;
}

// The check file's line of a piece: its value, two blanks and its name on the
// disk, as `xxhsum -H2` writes them.
std::string SumLine(const WrittenPiece& piece) {
  return piece.check + "  " + piece.spelled + "\n";
}

// What the check file holds.
std::string SumText(const std::vector<WrittenPiece>& written) {
  std::string text;
  for (const WrittenPiece& piece : written) text += SumLine(piece);
  return text;
}

// Refuses to delete the original unless every piece, the log file and the
// check file are there as they were written and read back as their values:
// the only other copy of its bytes.
Outcome KeepUnlessPiecesWhole(Run& run, const std::vector<WrittenPiece>& written,
                              const WrittenPiece& log, const WrittenPiece& sum) {
  const auto check = [&run](const WrittenPiece& piece, const std::vector<Written>& expected,
                            const Called& called) {
    return KeepUnlessReadsBack(run, kPieceChannel, piece.name, piece.info, expected, called,
                               "Exiting, but unable to delete the original file:",
                               "Delete the pieces and the log file, and cut again.");
  };
  for (const WrittenPiece& piece : written) {
    if (Outcome stop = check(piece, {{piece.info.size, piece.check}},
                             {"A file fragment", "a file fragment"})) {
      return stop;
    }
  }
  if (Outcome stop = check(log, {WrittenAs(LogText(written))}, {"The log file", "the log file"})) {
    return stop;
  }
  return check(sum, {WrittenAs(SumText(written))}, {"The check file", "the check file"});
}

// Writes the check file: a line for each piece in the order of the log
// file, so that `xxhsum -c` checks the set. *sum is the file as it was
// closed. A failure removes it.
Outcome WriteCheckFile(Run& run, const std::vector<WrittenPiece>& written, WrittenPiece* sum) {
  const std::string sumname = run.Sumname();
  run.MarkPartial(kSumChannel, sumname);
  const int32_t opened = run.files->Open(kSumChannel, sumname, Disposition::kNew, Access::kBytes);
  if (opened != kOk) return Fail(run, opened, "Unable to create the check file:", sumname);
  run.files->MarkMade(kSumChannel);
  std::string lines;
  for (const WrittenPiece& piece : written) {
    lines += SumLine(piece);
    if (lines.size() >= kBufSize || &piece == &written.back()) {
      const int32_t status =
          run.files->WriteBytes(kSumChannel, lines.data(), static_cast<int32_t>(lines.size()));
      if (status != kOk) return Fail(run, status, "Error writing to the check file:", sumname);
      lines.clear();
    }
  }
  sum->spelled = run.OnDisk(kSumChannel, sumname);
  const int32_t closed = run.files->CloseKeeping(kSumChannel, &sum->info);
  if (closed != kOk) {
    run.out.Message({kPrefix, "Unable to save the check file:"});
    return UnsavedExit(run, closed, sumname);
  }
  return std::nullopt;
}

// Makes the check file and the temporary log file durable, with their
// folder, before the log file's final name claims a whole set: after a power
// cut that name is never found beside a check file that does not hold it,
// and a piece that did not reach the disk is told by its value.
Outcome SaveBeforeTheRename(Run& run) {
  const std::string sumname = run.Sumname();
  if (const int32_t status = run.files->Persist(sumname, false); status != kOk) {
    run.out.Message({kPrefix, "Unable to save the check file:"});
    return UnsavedExit(run, status, sumname);
  }
  if (const int32_t status = run.files->Persist(run.Tmpname(), false); status != kOk) {
    return Fail(run, status, "Unable to save the log file:", run.Tmpname());
  }
  return std::nullopt;
}

// Finds the file to cut; *size is its size.
Outcome FindFileToCut(Run& run, int64_t* size) {
  const std::string fname = run.Fname();
  FileInfo info;
  const int32_t status = run.files->Query(fname, &info);
  if (status != kOk) {
    return Fail(run, status, "Unexpected error searching for the file to cut up:", fname);
  }
  if (!info.exists) {
    return Refuse(run, "Unable to find the file to cut up:", fname,
                  "Check file name, directory, and disk.");
  }
  if (info.ambiguous) return AmbiguousExit(run, fname);
  *size = info.size;
  return std::nullopt;
}

// Refuses a file of `size` bytes that MAXSIZE does not cut, that needs more
// pieces than can be named or whose full piece the folder cannot hold.
Outcome RefuseUnfit(Run& run, int64_t size) {
  if (run.MAXSIZE >= size) {
    run.out.Message({kPrefix, "The file is already smaller than the  desired value:"});
    run.out.Message({kIndent, run.Fname(), "  ", size, " bytes"});
    run.out.Message({kIndent, "Terminated."});
    return kExitFailed;
  }
  // More than the numbers of the pieces could name, were every piece full:
  // refused before anything is written.
  const int64_t full = FullPieceOf(run.MAXSIZE, run.NBLK, run.BLKSIZE).bytes;
  if (size > kMostPieces * full) {
    run.out.Message({kPrefix, "too many file fragments"});
    if (const std::optional<int64_t> k = SmallestSizeWord(size)) {
      run.out.Message({kIndent, "The smallest size that would do: ", SizeWordText(*k)});
    } else {
      run.out.Message({kIndent, "Even the largest size, ", SizeWordText(kLargestSize / 1024),
                       ", would not do."});
    }
    return kExitFailed;
  }
  // A full piece that the folder of the pieces cannot hold: refused before
  // anything is written, not at the write that reaches the limit.
  std::string first = run.Logname();
  first.replace(run.DOTPOS, 3, "001");
  const int64_t largest = run.files->LargestFile(first);
  if (std::min(size, full) > largest) {
    return TooLargeExit(run, first, largest, "Cut into smaller pieces.");
  }
  // Room for the pieces' bytes, as the file system of their folder tells it.
  const int64_t room = run.files->FreeRoom(first);
  if (size > room) {
    return NoRoomExit(run, "the pieces", first, size, room,
                      "Free some room there, or cut the file onto another disk.");
  }
  return std::nullopt;
}

// Refuses unless the log file, the temporary one and the check file are free.
Outcome CheckNamesFree(Run& run) {
  if (Outcome stop =
          CheckFree(run, run.Logname(), "The log file to be generated already exists:")) {
    return stop;
  }
  if (Outcome stop =
          CheckFree(run, run.Tmpname(), "The temporary file to be generated already exists:")) {
    return stop;
  }
  return CheckFree(run, run.Sumname(), "The check file to be generated already exists:",
                   "Unexpected error checking for the check file:");
}

// Creates the temporary log file on channel 3: the partial result.
Outcome CreateTemporaryLog(Run& run) {
  const std::string tmpname = run.Tmpname();
  run.MarkPartial(kLogChannel, tmpname);
  const int32_t status = run.files->Open(kLogChannel, tmpname, Disposition::kNew, Access::kText);
  if (status != kOk) {
    return Fail(run, status, "Unable to create the log file of the file fragments:", tmpname);
  }
  // Once closed it is no longer the partial result, but an interrupt still
  // removes it with the pieces until the set is complete.
  run.files->MarkMade(kLogChannel);
  run.out.Message({"Created the log file: ", tmpname});
  return std::nullopt;
}

// Opens the file to cut, of `size` bytes, on channel 1; *original is the
// file as the cut reads it, to know it again before deleting it.
Outcome OpenFileToCut(Run& run, int64_t size, FileInfo* original) {
  const std::string fname = run.Fname();
  const int32_t status =
      run.files->Open(kMainChannel, fname, Disposition::kExisting, Access::kBytes);
  if (status != kOk) {
    return Fail(run, status, "Unable to access the file to cut:", fname);
  }
  // Untold, it stays empty and matches no file: the original is then kept.
  (void)run.files->Identify(kMainChannel, original);
  run.out.Message({"Cutting file: ", FromCharacter(fname, std::max(1, run.NAMELEN - 38)),
                   "  Size in bytes:", size});
  run.out.Message({});
  run.out.Message({});
  return std::nullopt;
}

// The block loop: cuts the NLEFT bytes of the file to cut into the pieces.
Outcome CutPieces(Run& run, int64_t NLEFT, Pieces* pieces) {
  const std::string fname = run.Fname();
  run.FRAGNAME = run.LOGNAME;
  run.FRAGLEN = run.DLEN;
  int32_t NFILL = 0;
  for (;;) {
    if (MoveMiddleBlock(run, *pieces, NFILL, &NLEFT)) continue;
    const int32_t NREAD = static_cast<int32_t>(
        std::min<int64_t>(std::max(0, NextBlock(run, *pieces) - NFILL), NLEFT));
    if (NREAD > 0) {
      const int32_t status = run.files->ReadBytes(kMainChannel, run.BUF.data() + NFILL, NREAD);
      if (status < 0) {
        return Fail(run, status, "Premature end to the file to cut:", fname);
      }
      if (status > 0) {
        run.out.Message({kPrefix, "Error while reading the file to cut:"});
        run.out.Message({kIndent, "Characters left:", NLEFT, "     File:"});
        return IoerrExit(run, status, fname);
      }
    }
    NLEFT -= NREAD;
    NFILL += NREAD;
    if (NLEFT == 0 && NFILL == 0) return std::nullopt;
    if (Outcome stop = PUTBLK(run, *pieces, &NFILL, NLEFT)) return stop;
  }
}

// Saves the temporary log file; *log is the file as it was closed.
Outcome SaveTemporaryLog(Run& run, FileInfo* log) {
  const std::string tmpname = run.Tmpname();
  const int32_t status = run.files->CloseKeeping(kLogChannel, log);
  if (status != kOk) {
    return Fail(run, status, "Unable to save the log file:", tmpname);
  }
  run.out.CLEANPL();
  run.out.Record("+Temporary log file created: " + tmpname);
  run.out.Message({"No errors occurred."});
  return std::nullopt;
}

// Gives the temporary log file its final name; *log, the file as it was
// closed, takes the change time that the rename gave it.
Outcome RenameLogFile(Run& run, FileInfo* log) {
  const std::string logname = run.Logname();
  const std::string tmpname = run.Tmpname();
  run.out.Message({"Renaming the temporary log file to the final one."});
  run.out.Message({"REN " + tmpname + " " + logname});
  run.out.Message({});
  // From here on the set is complete: nothing of it is removed.
  run.files->ForgetMade();
  if (run.files->Rename(tmpname, logname) != kOk) return UnableToRename(run, tmpname, logname);

  FileInfo info;
  const int32_t status = run.files->Query(logname, &info);
  if (status != kOk) {
    return Fail(run, status, "Unexpected error checking for the log file:", logname);
  }
  if (!info.exists) return UnableToRename(run, tmpname, logname);
  TakeRenamedChange(info, log);
  run.out.Message({"Created log file: ", logname});
  run.out.Message({"The log file is needed to combine the ", "pieces again. Do not delete it."});
  return std::nullopt;
}

// Deletes the original, the file `original` of `cut_size` bytes, once the
// pieces, the log file and the check file are safe and it is as it was cut.
Outcome DeleteOriginal(Run& run, const FileInfo& original, int64_t cut_size,
                       const std::vector<WrittenPiece>& written, const WrittenPiece& log,
                       const WrittenPiece& sum) {
  const std::string fname = run.Fname();
  // The pieces and the log file must be on stable storage before the only
  // other copy of their bytes goes; if they cannot be, the original stays.
  const int32_t saved = run.files->Persist(log.name, true);
  if (saved != kOk) {
    run.out.Message({kPrefix, "Exiting, but unable to delete the original file:"});
    run.out.Message({kIndent, fname});
    return Fail(run, saved, "Unable to save the log file:", log.name);
  }
  // Then, right before the original goes, the pieces, the log file and the
  // check file are looked at and read back, and the original is looked at
  // last: anything that changed meanwhile, however long the saving took,
  // keeps it.
  if (Outcome stop = KeepUnlessPiecesWhole(run, written, log, sum)) return stop;
  if (Outcome stop = KeepUnlessAsCut(run, original, cut_size)) return stop;
  const int32_t removed = run.files->CloseRemoving(kMainChannel);
  if (removed != kOk) {
    return Fail(run, removed, "Exiting, but unable to delete the original file:", fname);
  }
  return std::nullopt;
}

// Removes the file `made`, which this cut created, closed and has not named
// in a log file, when its name still leads to it as it was written: true
// once it is gone. Says so of one that stays.
bool RemoveMade(Run& run, const WrittenPiece& made, std::string_view called) {
  const auto title = [&] {
    run.out.Message({kPrefix, "Unable to remove " + std::string(called) + " that this cut made:"});
  };
  const auto kept = [&](std::string_view why) {
    title();
    run.out.Message({kIndent, made.name});
    run.out.Message({kIndent, why});
    return false;
  };
  const auto failed = [&](int32_t status) {
    title();
    (void)IOERR(run.console, run.files, status, made.name, kIndent, 0);
    return false;
  };
  if (!made.info.exists) return kept("It could not be told from another file.");
  const int32_t opened =
      run.files->Open(kPieceChannel, made.name, Disposition::kExisting, Access::kBytes);
  if (opened == kNotFound) return true;  // gone already
  if (opened != kOk) return failed(opened);
  FileInfo now;
  if (run.files->Identify(kPieceChannel, &now) != kOk || Compare(made.info, now) != Since::kSame) {
    (void)run.files->Close(kPieceChannel);  // only looked at: nothing to lose
    return kept("It changed after it was written, so it stays.");
  }
  const int32_t removed = run.files->CloseRemoving(kPieceChannel);
  return removed == kOk || failed(removed);
}

// What a cut has made so far: the pieces finished, the piece being written
// (open on channel 2), the temporary log file and the check file once
// closed.
struct Made {
  Pieces pieces;
  WrittenPiece log;
  WrittenPiece sum;
};

// A cut that ends before its log file has its name leaves no set: removes
// the pieces, the temporary log file and the check file that it made, says
// how many pieces went, and returns `code`. The original is not touched.
int32_t Undo(Run& run, const Made& made, int32_t code) {
  int removed = 0;
  if (!run.files->Spelled(kPieceChannel).empty()) {
    // The piece being written: created by this cut, and still held.
    if (run.files->CloseRemoving(kPieceChannel) == kOk) ++removed;
  }
  for (const WrittenPiece& piece : made.pieces.written) {
    if (RemoveMade(run, piece, "a file fragment")) ++removed;
  }
  bool sum_removed = false;
  if (made.sum.info.exists) sum_removed = RemoveMade(run, made.sum, "the check file");
  if (made.log.info.exists) (void)RemoveMade(run, made.log, "the log file");
  // What stays (changed, or not to be told) stays for an interrupt too.
  run.files->ForgetMade();
  if (removed == 0 && !sum_removed) return code;
  std::string what =
      removed == 1 ? "the file fragment" : std::to_string(removed) + " file fragments";
  if (removed == 0) what = "the check file";
  if (removed > 0 && sum_removed) what += " and the check file";
  run.out.Message({"Removed " + what + " that this cut made."});
  return code;
}

// Cuts the file of `size` bytes into the pieces, writes the log file and the
// check file, and gives the log file its final name: *made is what was
// written, *original the file cut.
Outcome CutIntoPieces(Run& run, int64_t size, Made* made, FileInfo* original) {
  if (Outcome stop = CreateTemporaryLog(run)) return stop;
  if (Outcome stop = OpenFileToCut(run, size, original)) return stop;
  if (Outcome stop = CutPieces(run, size, &made->pieces)) return stop;
  if (Outcome stop = SaveTemporaryLog(run, &made->log.info)) return stop;
  if (Outcome stop = WriteCheckFile(run, made->pieces.written, &made->sum)) return stop;
  return SaveBeforeTheRename(run);
}

}  // namespace

int32_t CutFile(Run& run) {
  int64_t size = 0;
  if (Outcome stop = FindFileToCut(run, &size)) return *stop;
  if (Outcome stop = RefuseUnfit(run, size)) return *stop;
  if (Outcome stop = CheckNamesFree(run)) return *stop;
  FileInfo original;
  Made made{{}, {run.Tmpname(), {}, {}, {}}, {run.Sumname(), {}, {}, {}}};
  if (Outcome stop = CutIntoPieces(run, size, &made, &original)) return Undo(run, made, *stop);
  const Pieces& pieces = made.pieces;
  WrittenPiece log = made.log;
  log.name = run.Logname();
  const WrittenPiece& sum = made.sum;
  if (Outcome stop = RenameLogFile(run, &log.info)) return *stop;
  run.out.Message({"Created check file: ", sum.spelled});

  bool remove = false;
  if (Outcome stop = YES(run.console, "0Delete " + run.Fname() + "? [Y/N] ", &remove)) {
    return *stop;
  }
  if (remove) {
    if (Outcome stop = DeleteOriginal(run, original, size, pieces.written, log, sum)) return *stop;
  } else {
    run.out.Message({"Keeping the original file: ", run.OnDisk(kMainChannel, run.Fname())});
  }
  return kExitDone;
}

}  // namespace splix
