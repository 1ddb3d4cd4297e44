// Where a program name lies on the host: the directory found for it and the
// entry in that directory, or why there is none.
#ifndef SPLIX_FILES_LOCATION_POSIX_H_
#define SPLIX_FILES_LOCATION_POSIX_H_

#include <string>

namespace splix {

struct Location {
  bool drive = false;  // names no location here
  int err = 0;         // why a directory on the way could not be found
  std::string dir;     // "" or ending in '/'
  std::string leaf;    // the entry found, or the spelling a new file gets
  bool found = false;
  bool ambiguous = false;  // several files match the name, or a directory on the way
  std::string path() const { return dir + leaf; }
};

}  // namespace splix

#endif  // SPLIX_FILES_LOCATION_POSIX_H_
