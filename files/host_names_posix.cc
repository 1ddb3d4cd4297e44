/*
 * Resolves a DOS name one part at a time, adding each folder's spelling on the host to the path
 * before the next part is looked up in it. The spelling last set serves every Locate until it is
 * replaced.
 */
#include "files/host_names_posix.h"

#include <errno.h>

#include "files/dos_names.h"

namespace splix {

void HostNames::SetSpelling(std::string_view typed) {
  typed_ = ExtractName(typed);
}

Location HostNames::Locate(std::string_view name) {
  Location at;
  const DosPath given = SplitDosName(name);
  if (given.drive) {
    at.drive = true;
    return at;
  }
  // Only letters change case, so both splits have the same parts.
  const DosPath typed = SplitDosName(SpellAfter(typed_, name));
  if (given.rooted) at.dir = "/";
  std::string entry;
  for (size_t i = 0; i + 1 < given.parts.size(); ++i) {
    const int err = lookup_->Find(at.dir, given.parts[i], typed.parts[i], &entry);
    if (err == DirLookup::kSeveralFiles) {
      at.ambiguous = true;
      return at;
    }
    // On an error `dir` ends with the last folder found and `leaf` is not yet set.
    at.err = err;
    if (at.err != 0) return at;
    at.dir += entry;
    at.dir += '/';
  }
  at.leaf = typed.parts.back();
  if (given.parts.back().empty()) return at;  // a directory, not a file
  const int err = lookup_->Find(at.dir, given.parts.back(), typed.parts.back(), &entry);
  if (err == 0) {
    at.found = true;
    at.leaf = entry;
  } else if (err == DirLookup::kSeveralFiles) {
    at.ambiguous = true;
  } else if (err != ENOENT) {
    // ENOENT is left out because a free name is a normal result, with `err` still 0.
    at.err = err;
  }
  return at;
}

}  // namespace splix
