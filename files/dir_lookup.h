// Finding a name in a host directory without regard to ASCII letter case,
// cheaply enough to ask for thousands of missing names in a large directory.
//
// A name spelled exactly as given is found with one lstat. Otherwise the
// directory is read once and remembered as the sorted hashes of its folded
// entry names, together with a stamp of the directory (device, inode, times,
// size); a name whose hash is absent is missing without another scan. A
// changed stamp means the directory changed and is read again. So is one whose
// last change was too recent to be told apart from a change made right after
// the scan. The program's own changes update the hashes and the stamp in
// place.
#ifndef SPLIX_FILES_DIR_LOOKUP_H_
#define SPLIX_FILES_DIR_LOOKUP_H_

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace splix {

class DirLookup {
 public:
  // Finds the entry of `dir` ("" for the current directory, otherwise a path
  // ending in '/') that `given` names without regard to letter case: `typed`
  // (the same name in the spelling the program gives its own files) if it
  // exists, else the one entry that matches; several entries that are one
  // file (hard links) count as one. Returns 0 and sets *entry, ENOENT when no
  // entry matches, kSeveralFiles when several different files match and none
  // is spelled as `typed`, or the errno that kept it from looking. An entry
  // is anything lstat sees, dangling symbolic links included.
  static constexpr int kSeveralFiles = -1;
  int Find(const std::string& dir, std::string_view given, std::string_view typed,
           std::string* entry);

  // Brackets a change this program makes in `dir`: Current() before it (no
  // one else has changed `dir` since it was last read), Added() or Removed()
  // with its result after the change has succeeded.
  bool Current(const std::string& dir);
  void Added(const std::string& dir, std::string_view name, bool was_current);
  void Removed(const std::string& dir, std::string_view name, bool was_current);

  // How many times a directory was read: for tests of the cost of a lookup.
  int scans() const { return scans_; }

 private:
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime = {};
    timespec ctime = {};
    off_t size = 0;
  };
  struct Cache {
    std::string dir;
    Stamp stamp;
    bool racy = false;      // changed too recently: read it again before trusting it
    bool complete = false;  // every entry was read
    uint64_t last_use = 0;
    std::vector<uint64_t> hashes;  // sorted; one per entry
  };

  static int StampOf(const std::string& dir, Stamp* stamp);
  static bool Same(const Stamp& a, const Stamp& b);
  Cache* Cached(const std::string& dir);
  // Reads `dir` into *cache, collecting the entries that match `wanted`.
  int Scan(const std::string& dir, std::string_view wanted, Cache** cache,
           std::vector<std::string>* matches);
  void Refresh(Cache* cache, bool was_current);

  std::vector<Cache> caches_;
  uint64_t uses_ = 0;
  int scans_ = 0;
};

}  // namespace splix

#endif  // SPLIX_FILES_DIR_LOOKUP_H_
