// Maps a program name onto a host path: a drive prefix ("C:\") names nothing
// unless the host has drives, `\` and `/` both separate, and each folder on the way and the file
// are found without regard to letter case (DirLookup). A name that leads to no entry gets the
// letter case the user typed (SetSpelling), so the host works on plain host paths.
#ifndef SPLIX_NAMES_HOST_NAMES_H_
#define SPLIX_NAMES_HOST_NAMES_H_

#include <string>
#include <string_view>

#include "names/dir_lookup.h"
#include "names/location.h"

namespace splix {

class HostNames {
 public:
  // Looks names up in `lookup`, which the caller keeps current with the
  // changes it makes; `drives`: the host's paths may begin with a drive.
  HostNames(DirLookup* lookup, bool drives) : lookup_(lookup), drives_(drives) {}

  // The name as the user typed it, blank padding aside.
  void SetSpelling(std::string_view typed);

  // Where `name` (without its padding) lies.
  Location Locate(std::string_view name);

 private:
  DirLookup* lookup_;
  bool drives_;
  std::string typed_;
};

}  // namespace splix

#endif  // SPLIX_NAMES_HOST_NAMES_H_
