#include "console/ioerr.h"

#include <algorithm>
#include <string>

namespace splix {
namespace {

std::string Number(int32_t n) {
  return Field(n, 12);
}

}  // namespace

Explanation Explain(int32_t status) {
  const int32_t n = status % 256;
  const std::string code = "*** IOERR: error code:" + Number(n);
  const std::string program = "Program error #" + Number(n);
  const std::string check_format = "Check the above file for valid format.";
  if (n < 0)
    return {{"Unexpected end of file encountered.", "Check the above file for completeness."}};
  if (n == 0) return {{code}};
  if (n <= 2) return {{"Program out of memory."}};
  if (n <= 8) return {{"Numeric error #" + Number(n)}, true};
  if (n <= 10) return {{code}};
  if (n <= 14) return {{program}};
  if (n == 15) return {{"Unexpected error in the I/O system."}};
  if (n <= 21) return {{program}};
  switch (n) {
    case 22:
      return {{"Unable to create the above file.", "Disk or directory may be full."}};
    case 23:
      return {{program}};
    case 24:
      return {{"This file must reside on a disk."}};
    case 28:
      return {{code}};
    case 29:
      return {{program}};
    case 30:
      return {{"Invalid logical value.", check_format}, true};
    case 31:
      return {{"Invalid character string.", check_format}, true};
    case 32:
      return {{"Invalid input.", check_format}, true};
    case 33:
      return {{"Invalid input number.", check_format}, true};
    case 37:
    case 38:
      return {{"Invalid file format."}};
    case 42:
      return {{"Unable to position the above file. Check the drive."}};
    case 43:
      return {{"Unable to close the above file. Check disk space and drive."}};
    case 44:
      return {{"Unable to read from the above file. Check the drive."}};
    case 45:
      return {{"Unable to write to the above file. Check disk space and drive."}};
    case 46:
      return {{"Unable to write to the above file. It has reached the",
               "largest size that the file system or the process allows."}};
    case 51:
      return {{"Unable to delete the above file.", "Check the drive and file attributes."}};
    case 52:
      return {{"The above file is already in use."}};
    case 55:
      return {{"The above file has an invalid format."}};
    case 56:
      return {{"The above file already exists.", "Rename, move, or delete the file first."}};
    case 57:
      return {{"Unable to open the above file.", "Check disk space, drive, file specification."}};
    case 58:
      return {{"The file name is invalid. Rename the file."}};
    case 62:
      return {{"Too many files are needed.", "See your DOS manual about slightly increasing",
               "the FILES= parameter in CONFIG.SYS."}};
    case 65:
      return {{"The location of the file does not exist."}};
    case 70:
      return {
          {"A file with this name already exists.", "Rename, move, or delete this file first."}};
    case 71:
      return {{"The above file could not be found."}};
    case 72:
      return {{"Invalid file format."}};
    case 73:
      return {{"The file name is too long.",
               "The limit is " + std::to_string(kMaxName) + " characters."}};
    case 74:
      return {{"The file name has an invalid format."}};
    case 75:
      return {{"Several files have the above name in different letter case.",
               "Rename all but one of them."}};
    default:
      break;
  }
  if (n >= 79 || (n >= 66 && n <= 69)) return {{code}};
  return {{program}};
}

int32_t IOERR(Console& console, Files* files, int32_t status, std::string_view name,
              std::string_view indent, int channel) {
  const int length = static_cast<int>(name.size());
  const int width = static_cast<int>(indent.size());
  if (length > 0) {
    const int first = std::max(1, length + width - 78);
    console.out.Message({indent, name.substr(first - 1)});
  }
  Explanation explanation = Explain(status);
  for (const std::string& line : explanation.lines) console.out.Message({indent, line});
  if (explanation.line_number) {
    FileInfo info;
    if (files->Query(name, &info) == kOk && info.next_record >= 1) {
      console.out.Message({indent, "Line number:", info.next_record});
    }
  }
  if (channel > 0) files->Close(channel, true);
  return kExitFailed;
}

int32_t Fail(Services& run, int32_t status, std::string_view what, std::string_view name) {
  run.console.out.Message({kPrefix, what});
  return IoerrExit(run, status, name);
}

int32_t IoerrExit(Services& run, int32_t status, std::string_view name) {
  IOERR(run.console, run.files, status, name, kIndent, 0);
  return DeleteExit(run);
}

int32_t DeleteExit(Services& run) {
  if (run.partial <= 0) return kExitFailed;
  // A partial result that cannot be removed is named, so that it is not
  // taken for a whole file.
  const int32_t status = run.files->Close(run.partial, true);
  if (status != kOk) {
    run.console.out.Message({kPrefix, "Unable to remove the incomplete file:"});
    IOERR(run.console, run.files, status, run.partial_name, kIndent, 0);
  }
  return kExitFailed;
}

int32_t UnsavedExit(Services& run, int32_t status, std::string_view name) {
  const int32_t removed = run.files->Remove(name);
  if (removed == kOk) return IoerrExit(run, status, name);
  IOERR(run.console, run.files, status, name, kIndent, 0);
  run.console.out.Message({kPrefix, "Unable to remove the incomplete file:"});
  return IOERR(run.console, run.files, removed, name, kIndent, 0);
}

int32_t OutOfMemoryExit(Services& run) {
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

Outcome KeepUnlessAsWritten(Services& run, std::string_view name, const FileInfo& then,
                            const Called& called, std::string_view failed,
                            std::string_view advice) {
  FileInfo now;
  const int32_t status = run.files->Query(name, &now);
  if (status != kOk) return Fail(run, status, failed, name);
  std::string why;
  switch (Compare(then, now)) {
    case Since::kSame:
      return std::nullopt;
    case Since::kGone:
      why = std::string(called.start) + " is no longer there:";
      break;
    case Since::kReplaced:
      why = std::string("Another file has taken the name of ") + called.inside + ":";
      break;
    case Since::kChanged:
      why = std::string(called.start) + " changed after it was written:";
      break;
  }
  run.console.out.Message({kPrefix, why});
  run.console.out.Message({kIndent, name});
  run.console.out.Message({kIndent, "Nothing was deleted."});
  run.console.out.Message({kIndent, advice});
  return kExitFailed;
}

int32_t AmbiguousExit(Services& run, std::string_view name) {
  run.console.out.Message({kPrefix, "Several files have this name in different letter case:"});
  run.console.out.Message({kIndent, name});
  run.console.out.Message({kIndent, "Rename all but one of them, then try again."});
  return DeleteExit(run);
}

}  // namespace splix
