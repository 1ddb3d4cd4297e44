// The host under the file services: files reached by plain host paths, with
// the names already mapped ('/' between folders, each part in the exact
// letter case it has there; "" or a path ending in '/' for a folder, "" being
// the current one). NamedFiles (names/named_files.h) maps the program's names
// onto it and keeps the channels; the platforms' bodies (platform/) and
// MemoryHost (testing/memory_host.h) implement it. Every call returns a status,
// or for the folder reads a PathError, which says why the host could not look
// and which each operation turns into its own status.
#ifndef SPLIX_HOST_HOST_H_
#define SPLIX_HOST_HOST_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "files/files.h"
#include "host/port.h"

namespace splix {

// Why a path could not be reached.
enum class PathError : int8_t {
  kNone,
  kNoEntry,       // nothing has that name
  kNotFolder,     // a part on the way is not a folder
  kDenied,        // no permission
  kTooManyFiles,  // the process or the system has too many files open
  kNoMemory,
  kInvalid,  // the request is not valid for that file
  kExists,   // a new file's name is taken
  kOther,
};

// The statuses of each kind of operation for a path it could not reach.
int32_t OpenExistingStatus(PathError err);
int32_t OpenNewStatus(PathError err);
// A query fails only for want of open files or memory; otherwise the file
// counts as not existing (0).
int32_t QueryStatus(PathError err);
int32_t RemoveStatus(PathError err);

// What tells that a folder changed: any entry added, removed or renamed
// changes one of its fields.
struct FolderStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  int64_t size = 0;
  bool operator==(const FolderStamp&) const = default;
};

// What a reading of a folder's entries tells besides the entries.
struct FolderRead {
  FolderStamp stamp;      // taken before the entries were read
  bool complete = false;  // every entry was read
  // The folder was last changed long enough before the reading that any
  // later change shows in the stamp.
  bool settled = false;
};

// One file the host has open. Reads and writes are at the offsets given, so
// the file keeps no position of its own; the callers (the channel table of
// the name layer) keep one per channel. Destroying a file closes it, when
// Close did not.
class HostFile {
 public:
  virtual ~HostFile() = default;

  // Reads up to `n` bytes at `at`: how many were read, 0 at the end of the
  // file, -1 when reading failed.
  [[nodiscard]] virtual int32_t ReadAt(int64_t at, char* dst, int32_t n) = 0;
  // Writes exactly `n` bytes at `at`; *done tells how many got there, all of
  // them unless it fails.
  [[nodiscard]] virtual int32_t WriteAt(int64_t at, const char* src, int32_t n, int32_t* done) = 0;
  // As Files::Identify: every field but next_record.
  [[nodiscard]] virtual int32_t Identify(FileInfo* info) = 0;
  // Closes the file, keeping it.
  [[nodiscard]] virtual int32_t Close() = 0;

  // Moves `wanted` bytes (at least `n`) of `from`, from `from_at` on, onto
  // this file at `at` inside the host, adding each byte that got there to
  // `check` when given. kOk once at least `n` got there; otherwise why not
  // (kEndOfData: `from` ended first). *moved tells how many got there either
  // way. The default declines, moving nothing.
  [[nodiscard]] virtual int32_t CopyFrom(HostFile* from, int64_t from_at, int64_t at, int32_t n,
                                         int64_t wanted, CheckValue* check, int64_t* moved) {
    (void)from, (void)from_at, (void)at, (void)n, (void)wanted, (void)check;
    *moved = 0;
    return kInvalidRequest;
  }
  // Takes from the file every permission that `mode` (as FileInfo::mode)
  // lacks: kOk when done, 18477 when not. The default keeps no permission
  // bits, and so has none to take.
  [[nodiscard]] virtual int32_t NarrowPermissions(int32_t mode) {
    (void)mode;
    return kOk;
  }
  // The file was written up to `end`: cuts off whatever the host put beyond
  // it (bytes a copy moved ahead, room held for later writes), false when
  // that failed. The default put nothing there.
  virtual bool CutAt(int64_t end) {
    (void)end;
    return true;
  }
};

// The host's path calls. A file created is marked as the partial result from
// the moment it exists when the caller asks so; MarkPartial moves the mark.
class Host {
 public:
  virtual ~Host() = default;

  // The folder reads of the name layer.
  //
  // Whether anything has `path` (as lstat sees it: a dangling symbolic link
  // too), and which file it is when `id` is given.
  virtual PathError Entry(const std::string& path, FileId* id) = 0;
  // The stamp of folder `dir`; kNotFolder when it is something else.
  virtual PathError Stamp(const std::string& dir, FolderStamp* stamp) = 0;
  // Calls `each` with every entry of folder `dir`. A folder whose entries
  // cannot be read for another reason than want of files or memory counts
  // as empty and complete.
  virtual PathError List(const std::string& dir, const std::function<void(std::string_view)>& each,
                         FolderRead* read) = 0;

  // Opens the regular file at `path` for reading and tells of it in *info
  // (exists, size, id, modified, changed). A path that leads to no regular
  // file (or to one that cannot be opened) leaves *file empty and *info
  // as it was: kOk, unless for want of open files or memory (QueryStatus).
  [[nodiscard]] virtual int32_t Query(const std::string& path, FileInfo* info,
                                      std::unique_ptr<HostFile>* file) = 0;
  // Tells of the regular file at `path` as Query does, without keeping it
  // open: from the look at its entry that Entry just took, where that tells
  // as much. The default queries it and closes it.
  [[nodiscard]] virtual int32_t QueryEntry(const std::string& path, FileInfo* info) {
    std::unique_ptr<HostFile> file;
    return Query(path, info, &file);
  }
  // Opens the existing regular file at `path` for reading, as Files::Open,
  // and tells of it as Query does.
  [[nodiscard]] virtual int32_t OpenExisting(const std::string& path, FileInfo* info,
                                             std::unique_ptr<HostFile>* file) = 0;
  // Creates the file at `path` for writing and reading, never replacing
  // anything; when `partial`, it is the partial result from the moment it
  // exists.
  [[nodiscard]] virtual int32_t Create(const std::string& path, bool partial,
                                       std::unique_ptr<HostFile>* file) = 0;
  // Makes `file` (open, as the host made it) the partial result; null
  // leaves nothing marked.
  virtual void MarkPartial(HostFile* file) = 0;
  // Adds `file` (open, created by this run) to the files that
  // RemovePartialFromSignal removes besides the partial result, while their
  // names still lead to them: at most kMostMade, kept from before the first
  // one so that nothing is allocated for them then. The default keeps none.
  virtual void MarkMade(HostFile* file) { (void)file; }
  // Leaves no file added by MarkMade for removal.
  virtual void ForgetMade() {}
  // Removes the file `file` from the folder it was opened or created in,
  // when its name there still leads to it (otherwise kCannotDelete, and
  // whatever has the name now stays), and closes it either way (kCannotClose
  // when that failed). *removed tells whether the file went.
  [[nodiscard]] virtual int32_t RemoveHeld(std::unique_ptr<HostFile> file, bool* removed) = 0;

  // Gives the file `from` the name `to`, never replacing anything: whether
  // it was done.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  [[nodiscard]] virtual int32_t Remove(const std::string& path) = 0;
  // As Files::Persist for the file at `path` and the folder that holds it.
  [[nodiscard]] virtual int32_t Persist(const std::string& path, bool whole_file_system) = 0;
  // As Files::LargestFile for a file in folder `dir`.
  virtual int64_t LargestFile(const std::string& dir) {
    (void)dir;
    return kNoSizeLimit;
  }
  // As Files::FreeRoom for a file in folder `dir`.
  virtual int64_t FreeRoom(const std::string& dir) {
    (void)dir;
    return kNoSizeLimit;
  }

  // As their namesakes in Files: safe in a signal handler.
  virtual void RemovePartialFromSignal() = 0;
  virtual void GiveBackReserveFromSignal() {}

  // Whether a path may begin with a drive ("C:/"); a name with a drive
  // names nothing on a host without them.
  virtual bool Drives() const { return false; }
};

// The most files that MarkMade keeps: the pieces of a cut, its check file
// and its temporary log file.
constexpr int kMostMade = 999 + 26 * 100 + 100 + 2;

// The largest file FAT holds.
constexpr int64_t kLargestOnFat = 0xFFFFFFFF;

// The largest file of a file system whose sizes take `bits` bits as a signed
// number (pathconf's _PC_FILESIZEBITS): 2^(bits - 1) - 1; kNoSizeLimit for 64
// bits or more, and when it is not told (0 or less).
int64_t LargestForBits(int64_t bits);

// The smaller of `largest` and the process's limit on the size of the files
// it writes, `limit`, unless that is `unlimited` or beyond any int64_t.
int64_t WithinLimit(int64_t largest, uint64_t limit, uint64_t unlimited);

// The folder part of `path`: "" or ending in '/'.
std::string_view FolderOf(std::string_view path);

}  // namespace splix

#endif  // SPLIX_HOST_HOST_H_
