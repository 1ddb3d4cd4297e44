// Where a program name lies on the host: the folder found for it and the
// entry in that folder, or why there is none.
#ifndef SPLIX_NAMES_LOCATION_H_
#define SPLIX_NAMES_LOCATION_H_

#include <string>

#include "host/host.h"

namespace splix {

struct Location {
  bool drive = false;                // names no location here
  PathError err = PathError::kNone;  // why a folder on the way could not be found
  std::string dir;                   // "" or ending in '/'
  std::string leaf;                  // the entry found, or the spelling a new file gets
  bool found = false;
  bool ambiguous = false;  // several files match the name, or a folder on the way
  std::string path() const { return dir + leaf; }
};

}  // namespace splix

#endif  // SPLIX_NAMES_LOCATION_H_
