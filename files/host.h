// The host under the file services: files reached by plain host paths, with
// the names already mapped ('/' between folders, each part in the exact
// letter case it has there; "" or a path ending in '/' for a folder, "" being
// the current one). NamedFiles (named_files.h) maps the program's names onto
// it; the POSIX body (host_posix.cc) and MemoryHost (memory_host.h, for the
// tests) implement it. Channels are numbered as in Files. Every call returns a
// status, or for the folder reads a PathError, which says why the host could
// not look and which each operation turns into its own status.
#ifndef SPLIX_FILES_HOST_H_
#define SPLIX_FILES_HOST_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "files/files.h"

namespace splix {

// Channels are numbered from 0 to kChannels - 1.
constexpr int kChannels = 100;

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

  // As Files::Query for a path: sets `exists`, `size`, `id` and `modified`
  // of *info and leaves its other fields. The file found is kept for an Open
  // of the same path for reading until ForgetQuery, the next Query or Open,
  // or a Rename, Remove or removing Close.
  virtual int32_t Query(const std::string& path, FileInfo* info) = 0;
  virtual void ForgetQuery() = 0;

  // As Files::Open for a path that the name layer found free (kNew) or that
  // leads to the file (kExisting).
  virtual int32_t Open(int channel, const std::string& path, Disposition disposition,
                       Access access) = 0;
  // As their namesakes in Files.
  virtual int32_t Identify(int channel, FileInfo* info) = 0;
  virtual int32_t ReadBytes(int channel, char* dst, int32_t n) = 0;
  virtual int32_t WriteBytes(int channel, const char* src, int32_t n) = 0;
  virtual int32_t CopyBytes(int from, int to, int32_t n) = 0;
  // As Files::WillCopy and Files::MovedAhead; a host that moves nothing ahead
  // keeps the defaults.
  virtual void WillCopy(int from, int to, int64_t n) { (void)from, (void)to, (void)n; }
  virtual bool MovedAhead(int from, int to, int32_t n) {
    (void)from, (void)to, (void)n;
    return false;
  }
  virtual int32_t Check(int channel, CheckValue* value) = 0;
  virtual int32_t ReadLine(int channel, int32_t width, std::string* field) = 0;
  virtual int32_t WriteLine(int channel, std::string_view text) = 0;
  virtual int32_t Rewind(int channel) = 0;
  virtual void SetPartial(int channel) = 0;
  // Lines read or written on `channel` since it was opened or rewound.
  virtual int32_t Lines(int channel) = 0;
  // As Files::Close; *removed tells whether the file went.
  virtual int32_t Close(int channel, bool remove, bool* removed) = 0;
  // As Files::CloseKeeping; a host whose Close leaves the file as it is
  // keeps the default.
  virtual int32_t CloseKeeping(int channel, FileInfo* last) {
    if (Identify(channel, last) != kOk) *last = FileInfo{};
    bool removed = false;
    return Close(channel, false, &removed);
  }

  // Gives the file `from` the name `to`, never replacing anything: whether
  // it was done.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual int32_t Remove(const std::string& path) = 0;
  // As Files::Persist for the file at `path` and the folder that holds it.
  virtual int32_t Persist(const std::string& path, bool whole_file_system) = 0;

  // As their namesakes in Files: safe in a signal handler.
  virtual void RemovePartialFromSignal() = 0;
  virtual void GiveBackReserveFromSignal() = 0;

  // As Files::LargestFile for a file in folder `dir`.
  virtual int64_t LargestFile(const std::string& dir) {
    (void)dir;
    return kNoSizeLimit;
  }

  // Whether a path may begin with a drive ("C:/"); a name with a drive
  // names nothing on a host without them.
  virtual bool Drives() const { return false; }
};

// Reads one line of a text into a field of exactly `width` characters, blank
// padded, taking its bytes from `next` (the next byte; -1 at the end of the
// text, -2 when reading failed). A line ends at a CR, whose next byte belongs
// to the line end, or at an LF. The rules of Files::ReadLine, for every host.
template <typename NextByte>
int32_t ReadTextLine(NextByte next, int32_t width, std::string* field) {
  field->assign(static_cast<size_t>(width), ' ');
  int32_t length = 0;
  while (true) {
    const int byte = next();
    if (byte == -2) return kReadFailed;
    if (byte == -1) return kEndOfData;
    if (byte == '\r') return next() == -2 ? kReadFailed : kOk;
    if (byte == '\n') return kOk;
    if (length < width) (*field)[length++] = static_cast<char>(byte);
  }
}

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

// The host the program runs on.
std::unique_ptr<Host> NewHost();

}  // namespace splix

#endif  // SPLIX_FILES_HOST_H_
