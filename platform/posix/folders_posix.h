// The folders a run works in, each reached through one handle opened when
// the run first names it: every later call on a path in that folder works in
// that very folder, even once its path has come to lead elsewhere (a folder
// renamed or replaced, a symbolic link pointed at another one). A removal
// looks at the entry and removes it through the same handle.
#ifndef SPLIX_PLATFORM_POSIX_FOLDERS_POSIX_H_
#define SPLIX_PLATFORM_POSIX_FOLDERS_POSIX_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace splix {

// A handle on a folder: one that the run holds, or one opened for its holder
// alone, which closes it.
class FolderHandle {
 public:
  FolderHandle() = default;
  FolderHandle(int fd, bool owned) : fd_(fd), owned_(owned) {}
  FolderHandle(FolderHandle&& other) noexcept { *this = std::move(other); }
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  ~FolderHandle();

  // -1 when the folder could not be opened (errno tells why, right after).
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

class Folders {
 public:
  // What a call does in a folder: works on a file there (its own folders:
  // those of the file named, of the log file, of the pieces), or only looks
  // at an entry, the stamp or the list of a folder on the way to another.
  enum class Use : int8_t { kOwn, kOnTheWay };

  // Folders held for the run, each use apart, so that the folders only
  // looked through on the way, however deep the path, never take the place
  // of one the run works in. A run that names more of either (only a hostile
  // log file could) gets a handle of its own for each further call.
  static constexpr size_t kOwnHeld = 16;
  static constexpr size_t kOnTheWayHeld = 16;

  Folders() = default;
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;
  ~Folders();

  // The handle on folder `dir` ("" for the current folder, otherwise ending
  // in '/'), opened the first time it is asked for. A folder held stays on
  // the handle it was first reached through, whatever the use; one first
  // held on the way counts as own once it is used so, while there is room.
  FolderHandle Get(const std::string& dir, Use use);

 private:
  struct Held {
    std::string dir;
    int fd;
    bool own;
  };
  std::vector<Held> held_;
  size_t own_ = 0;  // of held_
};

// The host calls a removal makes, each as its POSIX namesake.
struct RemoveCalls {
  int (*fstatat)(int dir, const char* leaf, struct stat* st, int flags);
  int (*unlinkat)(int dir, const char* leaf, int flags);
};

// The host's own calls.
const RemoveCalls& HostRemoveCalls();

// Removes the entry `leaf` of the folder open as `dir` when it leads to the
// file open as `fd`: whether it did. (An entry that is a symbolic link to
// that file loses the link.)
bool RemoveIfHeld(int dir, const char* leaf, int fd, const RemoveCalls& calls = HostRemoveCalls());

}  // namespace splix

#endif  // SPLIX_PLATFORM_POSIX_FOLDERS_POSIX_H_
