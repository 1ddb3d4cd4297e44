// The host under the file services on POSIX. A file is a file descriptor,
// read and written with pread and pwrite at the offsets given: every write
// goes to the host before it returns, so a failing write (a full disk) is
// reported by the call that made it, and every read comes from the file as
// it is then, so a file that shrinks while it is read is noticed. A copy
// moves bytes with copy_file_range, by blocks shared with the source or
// through the program's buffer, whichever the table of file systems gives
// for where it lies (HostCopy, file_systems_posix.h). This body takes plain
// host paths (the names are mapped above it, named_files.h); it composes the
// units that reach each folder through the one handle opened when it is
// first named (Folders), reserve room ahead of large writes (ReservedRoom)
// and mark the partial result (PartialResult).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#if defined(SPLIX_HAVE_STATFS_F_TYPE)
#include <sys/vfs.h>
#endif

#include "host/host.h"
#include "platform/posix/copy_ahead_posix.h"
#include "platform/posix/file_systems_posix.h"
#include "platform/posix/file_times_posix.h"
#include "platform/posix/folders_posix.h"
#include "platform/posix/host_status_posix.h"
#include "platform/posix/partial_posix.h"
#include "platform/posix/rename_posix.h"
#include "platform/posix/reserve_posix.h"

namespace splix {
namespace {

// The host's first read-ahead of a file read from its start (Linux's
// default window).
constexpr off_t kReadAhead = 128 << 10;

FileId IdOf(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// What a query and Identify tell of a file that exists.
void Describe(const struct stat& st, FileInfo* info) {
  info->size = st.st_size;
  info->id = IdOf(st);
  info->modified = Nanoseconds(ModifiedTime(st));
  info->changed = Nanoseconds(ChangedTime(st));
  info->mode = static_cast<int32_t>(st.st_mode & 0777);
}

// The entry of `path` in its folder ("." for a folder itself).
std::string LeafOf(const std::string& path) {
  std::string leaf = path.substr(FolderOf(path).size());
  return leaf.empty() ? "." : leaf;
}

timespec Now() {
  timespec now = {};
#ifdef CLOCK_REALTIME_COARSE
  clock_gettime(CLOCK_REALTIME_COARSE, &now);  // the clock file times are taken from
#else
  clock_gettime(CLOCK_REALTIME, &now);
#endif
  return now;
}

// Whether a change made after `now` could still leave the modification time
// `mtime` as it is. Whole seconds suggest a file system with coarse times
// (FAT keeps two seconds).
bool TooRecent(const timespec& mtime, const timespec& now) {
  const long grain = mtime.tv_nsec == 0 ? 0 : 10'000'000;
  timespec limit = mtime;
  if (grain == 0) {
    limit.tv_sec += 2;
  } else {
    limit.tv_nsec += grain;
    if (limit.tv_nsec >= 1'000'000'000) {
      limit.tv_nsec -= 1'000'000'000;
      ++limit.tv_sec;
    }
  }
  return now.tv_sec < limit.tv_sec || (now.tv_sec == limit.tv_sec && now.tv_nsec < limit.tv_nsec);
}

// The stamp of the folder open as `dir`, and its modification time as the
// host keeps it.
PathError StampOf(const FolderHandle& dir, FolderStamp* stamp, timespec* mtime) {
  struct stat st;
  if (dir.fd() < 0 || fstat(dir.fd(), &st) != 0) return PathErrorOf(errno);
  if (!S_ISDIR(st.st_mode)) return PathError::kNotFolder;
  stamp->device = static_cast<uint64_t>(st.st_dev);
  stamp->inode = static_cast<uint64_t>(st.st_ino);
  stamp->modified = Nanoseconds(ModifiedTime(st));
  stamp->changed = Nanoseconds(ChangedTime(st));
  stamp->size = st.st_size;
  if (mtime != nullptr) *mtime = ModifiedTime(st);
  return PathError::kNone;
}

// The largest file the file system of the folder open as `dir` holds.
int64_t FileSystemLargest(int dir) {
#if defined(SPLIX_HAVE_STATFS_F_TYPE)
  // glibc answers _PC_FILESIZEBITS with 32 for every file system it does not
  // know (tmpfs among them); the type tells FAT for sure.
  constexpr unsigned long kFatType = 0x4d44;  // MSDOS_SUPER_MAGIC
  struct statfs fs;
  if (fstatfs(dir, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == kFatType) {
    return kLargestOnFat;
  }
  return kNoSizeLimit;
#else
  return LargestForBits(fpathconf(dir, _PC_FILESIZEBITS));
#endif
}

// The room left to this process on the file system of the folder open as
// `dir`; kNoSizeLimit where it is not told, or where a copy may share the
// blocks of its source (file_systems_posix.h) and so take no room.
int64_t FileSystemRoom(int dir) {
#if defined(SPLIX_HAVE_STATFS_F_TYPE)
  struct statfs fs;
  if (fstatfs(dir, &fs) == 0) {
    const FileSystemKind kind =
        KindOfType(static_cast<int64_t>(static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFF));
    if (WaysOf(kind).checked_on_block == HostCopy::Way::kShared) return kNoSizeLimit;
  }
#endif
  struct statvfs vfs;
  if (fstatvfs(dir, &vfs) != 0 || vfs.f_frsize == 0) return kNoSizeLimit;
  const uint64_t blocks = static_cast<uint64_t>(vfs.f_bavail);
  const uint64_t size = static_cast<uint64_t>(vfs.f_frsize);
  if (blocks > static_cast<uint64_t>(kNoSizeLimit) / size) return kNoSizeLimit;
  return static_cast<int64_t>(blocks * size);
}

// Reads up to `n` bytes at file position `at`, retrying after signals; -1 on
// failure.
ssize_t ReadSomeAt(int fd, char* dst, size_t n, int64_t at) {
  while (true) {
    const ssize_t got = pread(fd, dst, n, static_cast<off_t>(at));
    if (got >= 0 || errno != EINTR) return got;
  }
}

class PosixHost;

// A file open on the host.
class PosixFile : public HostFile {
 public:
  PosixFile(PosixHost* host, int fd, FolderHandle folder, std::string dir, std::string leaf,
            bool created, int slot)
      : host_(host),
        fd_(fd),
        folder_(std::move(folder)),
        dir_(std::move(dir)),
        leaf_(std::move(leaf)),
        room_(created ? ReservedRoom(slot, fd) : ReservedRoom()) {}
  ~PosixFile() override { Close(); }

  int fd() const { return fd_; }
  const FolderHandle& folder() const { return folder_; }
  // The device that holds the file; -1 when it cannot be told.
  int64_t Device() const {
    if (device_ == -2) {
      struct stat st;
      device_ = fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_dev) : -1;
    }
    return device_;
  }
  // The device, as a look at the open file just told it.
  void KnowDevice(int64_t device) const { device_ = device; }
  const std::string& leaf() const { return leaf_; }
  // The program reads the files it did not create from start to end: the
  // host may read further ahead from the disk, once the file is read at all
  // (a copy that shares its blocks reads none).
  void HintReading(bool hint) { hint_ = hint; }
  void BeforeReading() const {
#if defined(POSIX_FADV_SEQUENTIAL)
    if (hint_) posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    hint_ = false;
  }

  int32_t ReadAt(int64_t at, char* dst, int32_t n) override {
    BeforeReading();
    const ssize_t got = ReadSomeAt(fd_, dst, static_cast<size_t>(n), at);
    return got < 0 ? -1 : static_cast<int32_t>(got);
  }
  int32_t WriteAt(int64_t at, const char* src, int32_t n, int32_t* done) override;
  int32_t Identify(FileInfo* info) override;
  int32_t NarrowPermissions(int32_t mode) override;
  int32_t Close() override {
    return CloseFile(true);
  }
  // Closes the file, giving back the room reserved beyond what was written
  // when it is `kept`.
  int32_t CloseFile(bool kept) {
    if (fd_ < 0) return kOk;
    room_.GiveBack(extent_, kept);
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 ? kOk : kCannotClose;
  }
  int32_t CopyFrom(HostFile* from, int64_t from_at, int64_t at, int32_t n, int64_t wanted,
                   CheckValue* check, int64_t* moved) override;
  bool CutAt(int64_t end) override;

 private:
  PosixHost* host_;
  int fd_;
  // The folder the file was opened in, and its entry there.
  FolderHandle folder_;
  std::string dir_;
  std::string leaf_;
  // How far bytes were written, those copied ahead included.
  int64_t extent_ = 0;
  mutable int64_t device_ = -2;  // not asked yet
  mutable bool hint_ = false;    // the read-ahead hint is still to be given
  // The permission bits NarrowPermissions left the file with; -1 before.
  int32_t left_ = -1;
  ReservedRoom room_;
};

class PosixHost : public Host {
 public:
  ~PosixHost() override { ForgetReservedRoom(); }

  PathError Entry(const std::string& path, FileId* id) override;
  PathError Stamp(const std::string& dir, FolderStamp* stamp) override {
    return StampOf(OnTheWay(dir), stamp, nullptr);
  }
  PathError List(const std::string& dir, const std::function<void(std::string_view)>& each,
                 FolderRead* read) override;
  int32_t Query(const std::string& path, FileInfo* info, std::unique_ptr<HostFile>* file) override;
  int32_t QueryEntry(const std::string& path, FileInfo* info) override;
  int32_t OpenExisting(const std::string& path, FileInfo* info,
                       std::unique_ptr<HostFile>* file) override;
  int32_t Create(const std::string& path, bool partial, std::unique_ptr<HostFile>* file) override;
  void MarkPartial(HostFile* file) override;
  void MarkMade(HostFile* file) override;
  void ForgetMade() override { partial_.ForgetMade(); }
  int32_t RemoveHeld(std::unique_ptr<HostFile> file, bool* removed) override;
  bool Rename(const std::string& from, const std::string& to) override;
  int32_t Remove(const std::string& path) override;
  int32_t Persist(const std::string& path, bool whole_file_system) override;
  int64_t LargestFile(const std::string& dir) override;
  int64_t FreeRoom(const std::string& dir) override;
  void RemovePartialFromSignal() override { RemoveMarkedPartialFromSignal(); }
  void GiveBackReserveFromSignal() override { GiveBackReservedRoomFromSignal(); }

 private:
  friend class PosixFile;

  // Opens the regular file at `path` for reading: true, with *file empty
  // when there is none; false when the host could not look, errno's reason
  // in *err.
  bool Find(const std::string& path, FileInfo* info, std::unique_ptr<HostFile>* file, int* err);
  // A free slot for a new file's reserved room.
  int FreeSlot();
  // The handle on folder `dir`: one the run works in, or one only looked
  // through (Folders::Use).
  FolderHandle Own(const std::string& dir) { return folders_.Get(dir, Folders::Use::kOwn); }
  FolderHandle OnTheWay(const std::string& dir) {
    return folders_.Get(dir, Folders::Use::kOnTheWay);
  }
  // Whether the last entry looked at was the regular file at `path`, seen
  // through the folder handle `dir`.
  bool JustLooked(const FolderHandle& dir, const std::string& path) const {
    return dir.fd() >= 0 && dir.fd() == regular_entry_dir_ && regular_entry_ == path;
  }

  Folders folders_;
  PartialResult partial_;
  bool copy_unavailable_ = false;  // the host has no copy_file_range
  // The last entry looked at that was a regular file (not a link), through
  // which folder handle, and what the look saw: a Find of it right after
  // needs no look of its own.
  std::string regular_entry_;
  int regular_entry_dir_ = -1;
  struct stat regular_entry_st_ = {};
  const uid_t user_ = geteuid();
  std::unique_ptr<char[]> copy_buffer_;  // for the copies that go through one
  FolderFileSystem file_system_;         // of the folder last written in
  uint64_t slots_ = 0;                   // the slots of reserved room handed out, in turn
};

int32_t PosixFile::WriteAt(int64_t at, const char* src, int32_t n, int32_t* done) {
  *done = 0;
  room_.Ahead(&host_->file_system_, dir_, at, n);
  while (*done < n) {
    const ssize_t put =
        pwrite(fd_, src + *done, static_cast<size_t>(n - *done), static_cast<off_t>(at + *done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return WriteStatus(errno);
    if (put == 0) return kWriteFailed;
    *done += static_cast<int32_t>(put);
    extent_ = std::max(extent_, at + *done);
  }
  return kOk;
}

int32_t PosixFile::Identify(FileInfo* info) {
  struct stat st;
  if (fstat(fd_, &st) != 0) return kInvalidRequest;
  KnowDevice(static_cast<int64_t>(st.st_dev));
  info->exists = true;
  Describe(st, info);
  if (fstat(folder_.fd(), &st) == 0) info->folder = IdOf(st);
  return kOk;
}

int32_t PosixFile::NarrowPermissions(int32_t mode) {
  // Nothing to take that the last call did not take already.
  if (left_ >= 0 && (left_ & ~mode & 0777) == 0) return kOk;
  struct stat st;
  if (fstat(fd_, &st) != 0) return kWriteFailed;
  const mode_t narrowed = st.st_mode & 07777 & ~(0777 & ~static_cast<mode_t>(mode));
  if (narrowed != (st.st_mode & 07777)) {
    while (fchmod(fd_, narrowed) != 0) {
      if (errno != EINTR) return kWriteFailed;
    }
  }
  left_ = static_cast<int32_t>(narrowed & 0777);
  return kOk;
}

int32_t PosixFile::CopyFrom(HostFile* from, int64_t from_at, int64_t at, int32_t n, int64_t wanted,
                            CheckValue* check, int64_t* moved) {
  *moved = 0;
  if (host_->copy_unavailable_) return kInvalidRequest;
  const PosixFile* in = static_cast<const PosixFile*>(from);
  room_.Ahead(&host_->file_system_, dir_, at, static_cast<int32_t>(wanted));
  FolderFileSystem& fs = host_->file_system_;
  HostCopy::Way way = WayFor(fs.For(fd_, dir_), from_at, at, check != nullptr, fs.unshared(dir_));
  // Blocks are shared only within one file system.
  if (way == HostCopy::Way::kShared && Device() != in->Device()) way = HostCopy::Way::kBuffer;
  if (way != HostCopy::Way::kShared || check != nullptr) in->BeforeReading();
  std::unique_ptr<char[]>& buffer = host_->copy_buffer_;
  if (way != HostCopy::Way::kHost && buffer == nullptr) {
    buffer.reset(new (std::nothrow) char[kCopyBuffer]);
  }
  if (buffer == nullptr) {
    if (check != nullptr) return kNoMemory;
    way = HostCopy::Way::kHost;
  }
  HostCopy::Refusals refused;
  refused.copy = host_->copy_unavailable_;
  const int32_t status = HostCopy::Copy(in->fd_, from_at, fd_, at, n, wanted, &refused, way,
                                        buffer.get(), check, moved);
  host_->copy_unavailable_ = refused.copy;
  if (refused.share) fs.Unshared(dir_);
  extent_ = std::max(extent_, at + *moved);
  return status;
}

bool PosixFile::CutAt(int64_t end) {
  if (extent_ <= end && !room_.Beyond(end)) return true;
  // Room reserved beyond the end goes with the same truncation; should only
  // that fail, the room stays allocated, which costs only room.
  if (ftruncate(fd_, static_cast<off_t>(end)) != 0) return extent_ <= end;
  extent_ = std::min(extent_, end);
  room_.Cut(end);
  return true;
}

PathError PosixHost::Entry(const std::string& path, FileId* id) {
  const FolderHandle dir = OnTheWay(std::string(FolderOf(path)));
  struct stat st;
  regular_entry_.clear();
  if (dir.fd() < 0 || fstatat(dir.fd(), LeafOf(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return PathErrorOf(errno);
  }
  if (S_ISREG(st.st_mode)) {
    regular_entry_ = path;
    regular_entry_dir_ = dir.fd();
    regular_entry_st_ = st;
  }
  if (id != nullptr) *id = IdOf(st);
  return PathError::kNone;
}

PathError PosixHost::List(const std::string& dir, const std::function<void(std::string_view)>& each,
                          FolderRead* read) {
  const timespec start = Now();
  timespec mtime = {};
  *read = FolderRead{};
  const FolderHandle folder = OnTheWay(dir);
  const PathError err = StampOf(folder, &read->stamp, &mtime);
  if (err != PathError::kNone) return err;
  const int fd = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* stream = fd < 0 ? nullptr : fdopendir(fd);
  if (stream == nullptr) {
    const int why = errno;
    if (fd >= 0) close(fd);
    if (why == EMFILE || why == ENFILE || why == ENOMEM) return PathErrorOf(why);
  }
  read->complete = true;
  if (stream != nullptr) {
    while (true) {
      errno = 0;
      const dirent* item = readdir(stream);
      if (item == nullptr) {
        read->complete = errno == 0;
        break;
      }
      each(item->d_name);
    }
    closedir(stream);
  }
  read->settled = !TooRecent(mtime, start);
  return PathError::kNone;
}

bool PosixHost::Find(const std::string& path, FileInfo* info, std::unique_ptr<HostFile>* file,
                     int* err) {
  file->reset();
  FolderHandle dir = Own(std::string(FolderOf(path)));
  std::string leaf = LeafOf(path);
  struct stat st;
  // Devices and FIFOs are never opened: that could block or have effects.
  // The lookup's look at the entry just before, through the same folder,
  // tells as much of a regular file as a look of its own would (either can
  // be overtaken before the open, which checks again).
  const bool looked = JustLooked(dir, path);
  regular_entry_.clear();
  if (!looked) {
    if (dir.fd() < 0 || fstatat(dir.fd(), leaf.c_str(), &st, 0) != 0) {
      *err = errno;
      return false;
    }
    if (!S_ISREG(st.st_mode)) return true;
  }
  const int fd = openat(dir.fd(), leaf.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  // Opened for reading with no other status flag than O_NONBLOCK, which goes.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return true;
  }
  info->exists = true;
  Describe(st, info);
  auto opened = std::make_unique<PosixFile>(this, fd, std::move(dir), std::string(FolderOf(path)),
                                            std::move(leaf), false, -1);
  opened->KnowDevice(static_cast<int64_t>(st.st_dev));
  // A file within the host's first read-ahead is read whole by it without
  // the hint.
  opened->HintReading(st.st_size > kReadAhead);
  *file = std::move(opened);
  return true;
}

int32_t PosixHost::Query(const std::string& path, FileInfo* info, std::unique_ptr<HostFile>* file) {
  int err = 0;
  return Find(path, info, file, &err) ? kOk : QueryStatus(err);
}

int32_t PosixHost::QueryEntry(const std::string& path, FileInfo* info) {
  // The lookup's look at a regular file just before, through the folder a
  // Find would open it in, tells what a query would; and that it could be
  // opened for reading when the run's user owns it and may read it. Any
  // other file is opened to tell.
  const FolderHandle dir = Own(std::string(FolderOf(path)));
  const struct stat& st = regular_entry_st_;
  if (JustLooked(dir, path) && st.st_uid == user_ && (st.st_mode & S_IRUSR) != 0) {
    regular_entry_.clear();
    info->exists = true;
    Describe(st, info);
    return kOk;
  }
  std::unique_ptr<HostFile> file;
  return Query(path, info, &file);
}

int32_t PosixHost::OpenExisting(const std::string& path, FileInfo* info,
                                std::unique_ptr<HostFile>* file) {
  int err = 0;
  if (!Find(path, info, file, &err)) return OpenExistingStatus(err);
  return *file == nullptr ? kNotFound : kOk;
}

int PosixHost::FreeSlot() {
  return static_cast<int>(slots_++ % kReserveSlots);
}

int32_t PosixHost::Create(const std::string& path, bool partial, std::unique_ptr<HostFile>* file) {
  FolderHandle dir = Own(std::string(FolderOf(path)));
  if (dir.fd() < 0) return OpenNewStatus(errno);
  std::string leaf = LeafOf(path);
  // The file is the partial result from the moment it exists, when it is
  // marked to be. O_EXCL also refuses a dangling symbolic link of that name.
  const int fd =
      partial_.Create(partial, dir.fd(), leaf, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return OpenNewStatus(errno);
  *file = std::make_unique<PosixFile>(this, fd, std::move(dir), std::string(FolderOf(path)),
                                      std::move(leaf), true, FreeSlot());
  return kOk;
}

void PosixHost::MarkPartial(HostFile* file) {
  if (file == nullptr) {
    partial_.Clear();
    return;
  }
  const PosixFile* held = static_cast<const PosixFile*>(file);
  partial_.Mark(held->folder().fd(), held->leaf(), held->fd());
}

void PosixHost::MarkMade(HostFile* file) {
  const PosixFile* held = static_cast<const PosixFile*>(file);
  partial_.MarkMade(held->folder().fd(), held->leaf(), held->fd());
}

int32_t PosixHost::RemoveHeld(std::unique_ptr<HostFile> file, bool* removed) {
  PosixFile* held = static_cast<PosixFile*>(file.get());
  // Only the file that the channel holds is removed, from the folder it was
  // opened in, never another one that has taken its name meanwhile.
  errno = 0;
  *removed = RemoveIfHeld(held->folder().fd(), held->leaf().c_str(), held->fd());
  const int err = errno;
  // A folder that cannot be written is told apart: nothing in it can go.
  const bool read_only =
      !*removed && (err == EROFS || ((err == EACCES || err == EPERM) &&
                                     faccessat(held->folder().fd(), ".", W_OK, AT_EACCESS) != 0));
  int32_t status = held->CloseFile(false);
  if (!*removed && status == kOk) status = read_only ? kFolderReadOnly : kCannotDelete;
  return status;
}

bool PosixHost::Rename(const std::string& from, const std::string& to) {
  regular_entry_.clear();
  const FolderHandle from_dir = Own(std::string(FolderOf(from)));
  const FolderHandle to_dir = Own(std::string(FolderOf(to)));
  return from_dir.fd() >= 0 && to_dir.fd() >= 0 &&
         RenameNoReplace(from_dir.fd(), LeafOf(from), to_dir.fd(), LeafOf(to));
}

int32_t PosixHost::Remove(const std::string& path) {
  regular_entry_.clear();
  const FolderHandle dir = Own(std::string(FolderOf(path)));
  if (dir.fd() < 0) return RemoveStatus(errno);
  return unlinkat(dir.fd(), LeafOf(path).c_str(), 0) == 0 ? kOk : RemoveStatus(errno);
}

// Whether what was written to `fd` is saved; EINVAL: this kind of file
// cannot be synchronized, so nothing is pending. Where the system has
// F_FULLFSYNC (macOS), fsync only hands the data to the disk, and
// F_FULLFSYNC saves it from the disk's cache too; a file system that
// cannot do that takes fsync.
bool Synced(int fd) {
#if defined(SPLIX_HAVE_F_FULLFSYNC)
  if (fcntl(fd, F_FULLFSYNC) == 0) return true;
#endif
  return fsync(fd) == 0 || errno == EINVAL;
}

int32_t PosixHost::Persist(const std::string& path, bool whole_file_system) {
  const FolderHandle folder = Own(std::string(FolderOf(path)));
  if (folder.fd() < 0) return OpenExistingStatus(errno);
  const int fd = openat(folder.fd(), LeafOf(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenExistingStatus(errno);
  bool ok = Synced(fd);
#if defined(SPLIX_HAVE_SYNCFS)
  if (whole_file_system && syncfs(fd) != 0) ok = false;
#else
  if (whole_file_system) sync();
#endif
  close(fd);
  const int dir = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return kWriteFailed;
  if (!Synced(dir)) ok = false;
  close(dir);
  return ok ? kOk : kWriteFailed;
}

int64_t PosixHost::LargestFile(const std::string& dir) {
  const FolderHandle folder = Own(dir);
  int64_t largest = folder.fd() >= 0 ? FileSystemLargest(folder.fd()) : kNoSizeLimit;
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    largest = WithinLimit(largest, limit.rlim_cur, RLIM_INFINITY);
  }
  return largest;
}

int64_t PosixHost::FreeRoom(const std::string& dir) {
  const FolderHandle folder = Own(dir);
  return folder.fd() >= 0 ? FileSystemRoom(folder.fd()) : kNoSizeLimit;
}

}  // namespace

std::unique_ptr<Host> NewHost() {
  return std::make_unique<PosixHost>();
}

}  // namespace splix
