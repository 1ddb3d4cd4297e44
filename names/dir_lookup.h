// Finding a name in a host folder without regard to ASCII letter case,
// cheaply enough to ask for thousands of missing names in a large folder.
//
// A name spelled exactly as given is found with one look at that entry.
// Otherwise the folder is read once and remembered as the sorted hashes of
// its folded entry names, together with the folder's stamp; a name whose hash
// is absent is missing without another reading. A changed stamp means the
// folder changed and is read again. So is one that the host reports changed
// too recently to be told apart from a change made right after the reading.
// The program's own changes update the hashes and the stamp in place.
#ifndef SPLIX_NAMES_DIR_LOOKUP_H_
#define SPLIX_NAMES_DIR_LOOKUP_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace splix {

class DirLookup {
 public:
  explicit DirLookup(Host* host) : host_(host) {}

  // Finds the entry of `dir` ("" for the current folder, otherwise a path
  // ending in '/') that `given` names without regard to letter case: `typed`
  // (the same name in the spelling the program gives its own files) if it
  // exists, else the one entry that matches; several entries that are one
  // file (hard links) count as one. kEntry sets *entry; kSeveral: several
  // different files match and none is spelled as `typed`; kFailed sets *err
  // to why it could not look. An entry is anything Host::Entry sees.
  enum class Found { kEntry, kNone, kSeveral, kFailed };
  Found Find(const std::string& dir, std::string_view given, std::string_view typed,
             std::string* entry, PathError* err);

  // Brackets a change this program makes in `dir`: Current() before it (no
  // one else has changed `dir` since it was last read), Added() or Removed()
  // with its result after the change has succeeded.
  bool Current(const std::string& dir);
  void Added(const std::string& dir, std::string_view name, bool was_current);
  void Removed(const std::string& dir, std::string_view name, bool was_current);

  // How many times a folder was read: for tests of the cost of a lookup.
  int scans() const { return scans_; }

 private:
  struct Cache {
    std::string dir;
    FolderStamp stamp;
    bool racy = false;      // changed too recently: read it again before trusting it
    bool complete = false;  // every entry was read
    uint64_t last_use = 0;
    std::vector<uint64_t> hashes;  // sorted; one per entry
  };

  Cache* Cached(const std::string& dir);
  // Reads `dir` into *cache, collecting the entries that match `wanted`.
  PathError Scan(const std::string& dir, std::string_view wanted, Cache** cache,
                 std::vector<std::string>* matches);
  void Refresh(Cache* cache, bool was_current);
  // Of `names` in `dir`, one name for each file.
  std::vector<std::string> DistinctFiles(const std::string& dir, std::vector<std::string> names);

  Host* host_;
  std::vector<Cache> caches_;
  uint64_t uses_ = 0;
  int scans_ = 0;
};

}  // namespace splix

#endif  // SPLIX_NAMES_DIR_LOOKUP_H_
