/*
 * Walks a program name from folder to folder, asking the lookup for each component in the folder
 * reached so far and appending the entry's real spelling. The name as given decides what matches;
 * the same name respelled after the typed text decides which of several entries is preferred and
 * how a new file is written.
 */
#include "names/host_names.h"

#include "names/dos_names.h"

namespace splix {

void HostNames::SetSpelling(std::string_view typed) {
  typed_ = ExtractName(typed);
}

Location HostNames::Locate(std::string_view name) {
  Location at;
  const DosPath given = SplitDosName(name);
  // Only a drive letter and its root ("C:\...") lead somewhere, on a host
  // with drives.
  size_t first = 0;
  if (given.drive) {
    const std::string& drive = given.parts.front();
    const bool letter =
        drive.size() == 2 && drive[1] == ':' &&
        ((drive[0] >= 'A' && drive[0] <= 'Z') || (drive[0] >= 'a' && drive[0] <= 'z'));
    const bool elsewhere = [&given] {
      for (size_t i = 1; i < given.parts.size(); ++i) {
        if (given.parts[i].find(':') != std::string::npos) return true;
      }
      return false;
    }();
    // "C:" and "C:BIG.ZIP" have a single part and are refused, while "C:\" splits into "C:" and an
    // empty part and leads to the folder "C:/".
    if (!drives_ || given.rooted || !letter || given.parts.size() < 2 || elsewhere) {
      at.drive = true;
      return at;
    }
    at.dir = drive + "/";
    first = 1;
  }
  // Only letters change case, so both splits have the same parts.
  const DosPath typed = SplitDosName(SpellAfter(typed_, name));
  if (given.rooted) at.dir = "/";
  std::string entry;
  for (size_t i = first; i + 1 < given.parts.size(); ++i) {
    switch (lookup_->Find(at.dir, given.parts[i], typed.parts[i], &entry, &at.err)) {
      case DirLookup::Found::kSeveral:
        at.ambiguous = true;
        return at;
      case DirLookup::Found::kNone:
        // A missing folder on the way is an error, unlike a missing last component; `dir` keeps
        // the folders found up to there.
        at.err = PathError::kNoEntry;
        return at;
      case DirLookup::Found::kFailed:
        return at;
      case DirLookup::Found::kEntry:
        break;
    }
    at.dir += entry;
    at.dir += '/';
  }
  // Set before the lookup, so a name that matches nothing keeps the typed spelling for a file to
  // be created.
  at.leaf = typed.parts.back();
  if (given.parts.back().empty()) return at;  // a folder, not a file
  PathError err = PathError::kNone;
  switch (lookup_->Find(at.dir, given.parts.back(), typed.parts.back(), &entry, &err)) {
    case DirLookup::Found::kEntry:
      at.found = true;
      at.leaf = entry;
      break;
    case DirLookup::Found::kSeveral:
      at.ambiguous = true;
      break;
    case DirLookup::Found::kNone:
      break;
    case DirLookup::Found::kFailed:
      if (err != PathError::kNoEntry) at.err = err;  // a file that is not there
      break;
  }
  return at;
}

}  // namespace splix
