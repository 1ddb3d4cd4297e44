/*
 * Turns the status of a failed file operation into report lines on the standard output and ends
 * the operation with exit code 4. Explain chooses the text, IOERR writes it under the file's name,
 * and the exits put their own lines around it. Exits that give up a half-made file go through
 * DeleteExit, which removes the result marked in run.partial. KeepUnlessAsWritten and
 * KeepUnlessReadsBack compare a file with what was recorded of it: an empty Outcome lets the
 * caller go on to its deletion, a set one stops it.
 */
#include "console/ioerr.h"

#include <algorithm>
#include <string>

namespace splix {
namespace {

// Pads to 12 columns, so that 47 comes out as ten blanks and the two digits.
std::string Number(int32_t n) {
  return Field(n, 12);
}

// A reduced status whose explanation is a text of its own.
struct Explained {
  int32_t number;
  Explanation explanation;
};

// The explanation of the reduced status `n`, when it has a text of its own.
const Explanation* Listed(int32_t n) {
  static const char* const kCheckFormat = "Check the above file for valid format.";
  // Built at the first call and kept until the program ends, so the pointers returned into it stay
  // valid. The rows need no order, but of two rows with the same number only the first would be
  // found.
  static const Explained kTable[] = {
      {1, {{"Program out of memory."}}},
      {2, {{"Program out of memory."}}},
      {15, {{"Unexpected error in the I/O system."}}},
      {22, {{"Unable to create the above file.", "Disk or directory may be full."}}},
      {24, {{"This file must reside on a disk."}}},
      {30, {{"Invalid logical value.", kCheckFormat}, true}},
      {31, {{"Invalid character string.", kCheckFormat}, true}},
      {32, {{"Invalid input.", kCheckFormat}, true}},
      {33, {{"Invalid input number.", kCheckFormat}, true}},
      {37, {{"Invalid file format."}}},
      {38, {{"Invalid file format."}}},
      {42, {{"Unable to position the above file. Check the drive."}}},
      {43, {{"Unable to close the above file. Check disk space and drive."}}},
      {44, {{"Unable to read from the above file. Check the drive."}}},
      {45, {{"Unable to write to the above file. Check disk space and drive."}}},
      {46,
       {{"Unable to write to the above file. It has reached the",
         "largest size that the file system or the process allows."}}},
      {51, {{"Unable to delete the above file.", "Check the drive and file attributes."}}},
      {52, {{"The above file is already in use."}}},
      {55, {{"The above file has an invalid format."}}},
      {56, {{"The above file already exists.", "Rename, move, or delete the file first."}}},
      {57, {{"Unable to open the above file.", "Check disk space, drive, file specification."}}},
      {58, {{"The file name is invalid. Rename the file."}}},
      {62,
       {{"Too many files are needed.", "See your DOS manual about slightly increasing",
         "the FILES= parameter in CONFIG.SYS."}}},
      {65, {{"The location of the file does not exist."}}},
      {70, {{"A file with this name already exists.", "Rename, move, or delete this file first."}}},
      {71, {{"The above file could not be found."}}},
      {72, {{"Invalid file format."}}},
      {73,
       {{"The file name is too long.",
         "The limit is " + std::to_string(kMaxName) + " characters."}}},
      {74, {{"The file name has an invalid format."}}},
      {75,
       {{"Several files have the above name in different letter case.",
         "Rename all but one of them."}}},
      {77, {{"The folder of the above file cannot be written."}}},
  };
  for (const Explained& entry : kTable) {
    if (entry.number == n) return &entry.explanation;
  }
  return nullptr;
}

}  // namespace

Explanation Explain(int32_t status) {
  // The remainder takes the sign of the status. 16454 is 64 * 256 + 70 and gives 70; -257 gives
  // -1, which the next test takes for the end of the file.
  const int32_t n = status % 256;
  if (n < 0) {
    return {{"Unexpected end of file encountered.", "Check the above file for completeness."}};
  }
  // Asked first, since the last return below takes whatever is left: 45 would otherwise come out
  // as a program error.
  if (const Explanation* listed = Listed(n)) return *listed;
  // The rest tell their number.
  if (n >= 3 && n <= 8) return {{"Numeric error #" + Number(n)}, true};
  if (n == 0 || n == 9 || n == 10 || n == 28 || (n >= 66 && n <= 69) || n >= 79) {
    return {{"*** IOERR: error code:" + Number(n)}};
  }
  return {{"Program error #" + Number(n)}};
}

int32_t IOERR(Console& console, Files* files, int32_t status, std::string_view name,
              std::string_view indent, int channel) {
  // Signed, because for a short name the difference below is negative and max has to pick 1.
  const int length = static_cast<int>(name.size());
  const int width = static_cast<int>(indent.size());
  if (length > 0) {
    // Characters count from 1. Under an indent of 4, a name of 80 characters starts at 80 + 4 - 78
    // = 6 and shows its last 75, so the line stays within 79 columns and keeps the end of the
    // path.
    const int first = std::max(1, length + width - 78);
    console.out.Message({indent, FromCharacter(name, first)});
  }
  Explanation explanation = Explain(status);
  for (const std::string& line : explanation.lines) console.out.Message({indent, line});
  if (explanation.line_number) {
    FileInfo info;
    // Has to come before the channel is closed with removal, while the file can still be asked
    // about. A query that fails, or a record number below 1, just leaves the line out.
    if (files->Query(name, &info) == kOk && info.next_record >= 1) {
      console.out.Message({indent, "Line number:", info.next_record});
    }
  }
  // The failure told is the one above; the removal goes as far as it can.
  if (channel > 0) (void)files->CloseRemoving(channel);
  return kExitFailed;
}

int32_t Fail(Services& run, int32_t status, std::string_view what, std::string_view name) {
  run.console.out.Message({kPrefix, what});
  return IoerrExit(run, status, name);
}

int32_t IoerrExit(Services& run, int32_t status, std::string_view name) {
  // Channel 0 keeps IOERR from removing anything: DeleteExit does it and, unlike IOERR, reports a
  // removal that fails.
  IOERR(run.console, run.files, status, name, kIndent, 0);
  return DeleteExit(run);
}

int32_t DeleteExit(Services& run) {
  if (run.partial <= 0) return kExitFailed;
  // A partial result that cannot be removed is named, so that it is not
  // taken for a whole file.
  const int32_t status = run.files->CloseRemoving(run.partial);
  if (status != kOk) {
    run.console.out.Message({kPrefix, "Unable to remove the incomplete file:"});
    // IOERR and not IoerrExit, which would call DeleteExit again for the same channel.
    IOERR(run.console, run.files, status, run.partial_name, kIndent, 0);
  }
  return kExitFailed;
}

int32_t UnsavedExit(Services& run, int32_t status, std::string_view name, std::string_view file) {
  if (file.empty()) file = name;
  // Tried before anything is written, because its result chooses the report. The messages still
  // tell the first failure before that of the removal.
  const int32_t removed = run.files->Remove(file);
  if (removed == kOk) return IoerrExit(run, status, name);
  IOERR(run.console, run.files, status, name, kIndent, 0);
  run.console.out.Message({kPrefix, "Unable to remove the incomplete file:"});
  return IOERR(run.console, run.files, removed, file, kIndent, 0);
}

int32_t OutOfMemoryExit(Services& run) {
  // The loop keeps the whole temporary Explanation alive until it ends, because it binds directly
  // to a member of it.
  for (const std::string& line : Explain(kNoMemory).lines) {
    run.console.out.Message({kPrefix, line});
  }
  run.console.out.Message({kIndent, "Free some memory, then try again."});
  return DeleteExit(run);
}

int32_t TooLargeExit(Services& run, std::string_view name, int64_t largest,
                     std::string_view advice) {
  run.console.out.Message({kPrefix, "The file system cannot hold a file this large:"});
  run.console.out.Message({kIndent, name});
  run.console.out.Message(
      {kIndent, "Files there may have at most " + std::to_string(largest) + " bytes."});
  run.console.out.Message({kIndent, advice});
  return DeleteExit(run);
}

int32_t NoRoomExit(Services& run, std::string_view what, std::string_view name, int64_t needed,
                   int64_t room, std::string_view advice) {
  run.console.out.Message(
      {kPrefix, "There is not enough room on the disk for " + std::string(what) + ":"});
  run.console.out.Message({kIndent, name});
  run.console.out.Message({kIndent, "Needed: " + std::to_string(needed) +
                                        " bytes; free there: " + std::to_string(room) + " bytes."});
  run.console.out.Message({kIndent, advice});
  return DeleteExit(run);
}

namespace {

// Refuses a deletion because the file `name` is not as it was: `why`, the
// name, that nothing was deleted and `advice`. The exit code, 4.
int32_t KeepSaying(Services& run, const std::string& why, std::string_view name,
                   std::string_view advice) {
  run.console.out.Message({kPrefix, why});
  run.console.out.Message({kIndent, name});
  run.console.out.Message({kIndent, "Nothing was deleted."});
  run.console.out.Message({kIndent, advice});
  // Returns directly and not through DeleteExit: this refusal removes nothing, not even a marked
  // partial result.
  return kExitFailed;
}

// Why a file is not as it was, or "" when it is.
std::string WhyNotAsWritten(Since since, const Called& called) {
  // The empty text is the sign the callers test for, so each other answer has to return some text.
  // kChanged leaves the switch for the return at the end.
  switch (since) {
    case Since::kSame:
      return "";
    case Since::kGone:
      return std::string(called.start) + " is no longer there:";
    case Since::kReplaced:
      return std::string("Another file has taken the name of ") + called.inside + ":";
    case Since::kChanged:
      break;
  }
  return std::string(called.start) + " changed after it was written:";
}

}  // namespace

Outcome KeepUnlessAsWritten(Services& run, std::string_view name, const FileInfo& then,
                            const Called& called, std::string_view failed,
                            std::string_view advice) {
  FileInfo now;
  const int32_t status = run.files->Query(name, &now);
  // A query that fails is told as a failure and not as a change. It goes through Fail, which also
  // removes a marked partial result.
  if (status != kOk) return Fail(run, status, failed, name);
  const std::string why = WhyNotAsWritten(Compare(then, now), called);
  if (why.empty()) return std::nullopt;
  return KeepSaying(run, why, name, advice);
}

Outcome KeepUnlessReadsBack(Services& run, int channel, std::string_view name, const FileInfo& then,
                            const std::vector<Written>& expected, const Called& called,
                            std::string_view failed, std::string_view advice) {
  // Goes by the name first, so that a file already changed or replaced is refused before the
  // channel is used.
  if (Outcome stop = KeepUnlessAsWritten(run, name, then, called, failed, advice)) return stop;
  const int32_t opened = run.files->Open(channel, name, Disposition::kExisting, Access::kBytes);
  if (opened != kOk) return Fail(run, opened, failed, name);
  // The file open is the one judged, before the reading and after it: a
  // change made while it was read moves its change time.
  const auto as_written = [&]() {
    FileInfo now;
    // A file that cannot be identified is judged by a blank FileInfo, not by whatever the call may
    // have filled in.
    if (run.files->Identify(channel, &now) != kOk) now = FileInfo{};
    return WhyNotAsWritten(Compare(then, now), called);
  };
  std::string why = as_written();
  if (why.empty()) {
    int32_t status = kOk;
    // Only bytes that match need the second look at the file; for bytes that differ the reason is
    // known already.
    switch (ReadBackAs(run.files, channel, expected, &status)) {
      case ReadBack::kSame:
        why = as_written();
        break;
      case ReadBack::kDiffers:
        why = std::string(called.start) + " does not read back as it was written:";
        break;
      case ReadBack::kFailed:
        (void)run.files->Close(channel);  // only read: its close loses nothing
        return Fail(run, status, failed, name);
    }
  }
  // Named as the disk spells it: the user may look at it.
  const std::string leaf = run.files->Spelled(channel);
  // Only the last part is replaced. For C:\DIR\a.txt spelled A.TXT the last separator is at index
  // 6, so the first 7 characters stay. Without a separator, npos + 1 wraps to 0 and the spelled
  // name stands alone.
  const std::string shown = leaf.empty()
                                ? std::string(name)
                                : std::string(name.substr(0, name.find_last_of("\\/:") + 1)) + leaf;
  (void)run.files->Close(channel);  // only read: its close loses nothing
  if (why.empty()) return std::nullopt;
  return KeepSaying(run, why, shown, advice);
}

int32_t UnableToRename(Services& run, std::string_view from, std::string_view to) {
  // No DeleteExit at the end here: the user is told to finish the renaming by hand, so the file
  // has to stay.
  run.console.out.Message({kPrefix, "Unable to rename the file:"});
  run.console.out.Message({kIndent, from});
  run.console.out.Message({kIndent, "to;"});
  run.console.out.Message({kIndent, to});
  run.console.out.Message({kIndent, "Try doing this manually!"});
  run.console.out.Message({kIndent, "Exiting."});
  return kExitFailed;
}

int32_t AmbiguousExit(Services& run, std::string_view name) {
  run.console.out.Message({kPrefix, "Several files have this name in different letter case:"});
  run.console.out.Message({kIndent, name});
  run.console.out.Message({kIndent, "Rename all but one of them, then try again."});
  return DeleteExit(run);
}

}  // namespace splix
