// The host under the file services on POSIX. Channels are file descriptors. Byte
// channels keep their own position and transfer at it with pread and pwrite;
// every write goes to the host before WriteBytes returns, so a failing write
// (a full disk) is reported by the call that made it, and every read comes
// from the file as it is then, so a file that shrinks while it is read is
// noticed. CopyBytes moves bytes with copy_file_range where the host has it,
// and moves the rest of the source ahead in the same call (CopiedAhead).
// Text channels read through a small buffer of their own. This body takes
// plain host paths (the names are mapped above it, named_files.h); it keeps
// the channels and composes the units that reach each folder through the one
// handle opened when it is first named (Folders), keep what a Query found for
// the Open after it (KeptQuery), reserve room ahead of large writes
// (ReservedRoom) and mark the partial result (PartialResult).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include "files/copy_ahead_posix.h"
#include "files/folders_posix.h"
#include "files/host.h"
#include "files/host_status_posix.h"
#include "files/kept_query_posix.h"
#include "files/partial_posix.h"
#include "files/rename_posix.h"
#include "files/reserve_posix.h"

namespace splix {
namespace {

static_assert(kChannels <= kReserveSlots, "every channel has a slot for its reserved room");
constexpr int32_t kTextBuffer = 4096;
constexpr char kCtrlZ = 26;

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
  info->modified = Nanoseconds(st.st_mtim);
  info->changed = Nanoseconds(st.st_ctim);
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
  stamp->modified = Nanoseconds(st.st_mtim);
  stamp->changed = Nanoseconds(st.st_ctim);
  stamp->size = st.st_size;
  if (mtime != nullptr) *mtime = st.st_mtim;
  return PathError::kNone;
}

// The largest file the file system of the folder open as `dir` holds.
int64_t FileSystemLargest(int dir) {
#ifdef __linux__
  // glibc answers _PC_FILESIZEBITS with 32 for every file system it does not
  // know (tmpfs among them); the type tells FAT for sure.
  struct statfs fs;
  if (fstatfs(dir, &fs) == 0 && fs.f_type == MSDOS_SUPER_MAGIC) return kLargestOnFat;
  return kNoSizeLimit;
#else
  return LargestForBits(fpathconf(dir, _PC_FILESIZEBITS));
#endif
}

// Reads up to `n` bytes, retrying after signals; -1 on failure.
ssize_t ReadSome(int fd, char* dst, size_t n) {
  while (true) {
    const ssize_t got = read(fd, dst, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// The same at file position `at`.
ssize_t ReadSomeAt(int fd, char* dst, size_t n, int64_t at) {
  while (true) {
    const ssize_t got = pread(fd, dst, n, static_cast<off_t>(at));
    if (got >= 0 || errno != EINTR) return got;
  }
}

struct Channel {
  bool open = false;
  std::string dir;
  std::string path;
  // The folder the file was opened in, and its entry there.
  FolderHandle folder;
  std::string leaf;
  int fd = -1;
  Access access = Access::kBytes;
  int32_t records = 0;
  uint64_t order = 0;
  // Text reading: the bytes read ahead, and whether the text has ended.
  std::unique_ptr<char[]> buffer;
  int32_t next = 0;
  int32_t filled = 0;
  bool ended = false;
  // Byte transfers: where the next one begins, and whether CopyBytes from
  // this channel failed once (it is not tried again).
  int64_t position = 0;
  bool copy_failed = false;
  // An existing byte file: its size when it was opened.
  int64_t size = 0;
  // Bytes that CopyBytes moved onto this channel ahead of the requests, from
  // the channel opened as `order` there.
  CopiedAhead ahead;
  // Where the copies onto this channel that the caller announced end
  // (WillCopy), from the channel opened as `will_copy_from`; -1: not told.
  int64_t will_copy_end = -1;
  uint64_t will_copy_from = 0;
  // A new byte file: how far it has been written, and the room reserved
  // ahead of the writes.
  bool created = false;
  int64_t end = 0;
  ReservedRoom room;
  // What the bytes written are added to; and, while bytes moved ahead may
  // be cut off again, its value at `mark_at`, where the copy ahead began.
  CheckValue* check = nullptr;
  std::optional<CheckValue> mark;
  int64_t mark_at = 0;
};

class PosixHost : public Host {
 public:
  ~PosixHost() override {
    ForgetReservedRoom();
    for (Channel& c : channels_) {
      if (c.open) close(c.fd);
    }
    kept_.Forget();
  }

  PathError Entry(const std::string& path, FileId* id) override;
  PathError Stamp(const std::string& dir, FolderStamp* stamp) override {
    return StampOf(folders_.Get(dir), stamp, nullptr);
  }
  PathError List(const std::string& dir, const std::function<void(std::string_view)>& each,
                 FolderRead* read) override;
  int32_t Query(const std::string& path, FileInfo* info) override;
  void ForgetQuery() override { kept_.Forget(); }
  int32_t Open(int channel, const std::string& path, Disposition disposition,
               Access access) override;
  int32_t Identify(int channel, FileInfo* info) override;
  int32_t ReadBytes(int channel, char* dst, int32_t n) override;
  int32_t WriteBytes(int channel, const char* src, int32_t n) override;
  int32_t CopyBytes(int from, int to, int32_t n) override;
  int32_t Check(int channel, CheckValue* value) override;
  void WillCopy(int from, int to, int64_t n) override;
  bool MovedAhead(int from, int to, int32_t n) override;
  int32_t ReadLine(int channel, int32_t width, std::string* field) override;
  int32_t WriteLine(int channel, std::string_view text) override;
  int32_t Rewind(int channel) override;
  void SetPartial(int channel) override;
  int32_t Lines(int channel) override {
    return channel >= 0 && channel < kChannels ? channels_[channel].records : 0;
  }
  int32_t Close(int channel, bool remove, bool* removed) override;
  int32_t CloseKeeping(int channel, FileInfo* last) override;
  bool Rename(const std::string& from, const std::string& to) override;
  int32_t Remove(const std::string& path) override;
  int32_t Persist(const std::string& path, bool whole_file_system) override;
  int64_t LargestFile(const std::string& dir) override;
  void RemovePartialFromSignal() override { RemoveMarkedPartialFromSignal(); }
  void GiveBackReserveFromSignal() override { GiveBackReservedRoomFromSignal(); }

 private:
  Channel* OpenChannel(int channel, Access access);
  // Cuts off what was moved ahead onto `c` beyond how far it was asked for,
  // taking it out of the check value too: false when that failed.
  bool DropAhead(Channel* c);
  // Closes the open `channel`, keeping the file, and tells in *last, when
  // given, what the file was once everything for it was done.
  int32_t CloseKept(int channel, FileInfo* last);
  // The next byte of a text, -1 at its end, -2 when reading failed.
  int NextTextByte(Channel* c);
  // Moves the file position back over bytes read ahead but not used.
  bool DropReadAhead(Channel* c);

  // Declared before the channels, which may use its handles: gone after them.
  Folders folders_;
  std::array<Channel, kChannels> channels_;
  uint64_t opened_ = 0;
  PartialResult partial_;
  // A file is usually opened right after a Query found it, and the Open
  // need not look again.
  KeptQuery kept_;
  bool copy_unavailable_ = false;        // the host has no copy_file_range
  std::unique_ptr<char[]> copy_buffer_;  // for the copies that go through one
  ReserveWanted reserve_wanted_;
};

Channel* PosixHost::OpenChannel(int channel, Access access) {
  if (channel < 0 || channel >= kChannels) return nullptr;
  Channel* c = &channels_[channel];
  return c->open && c->access == access ? c : nullptr;
}

PathError PosixHost::Entry(const std::string& path, FileId* id) {
  const FolderHandle dir = folders_.Get(std::string(FolderOf(path)));
  struct stat st;
  if (dir.fd() < 0 || fstatat(dir.fd(), LeafOf(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return PathErrorOf(errno);
  }
  if (id != nullptr) *id = IdOf(st);
  return PathError::kNone;
}

PathError PosixHost::List(const std::string& dir, const std::function<void(std::string_view)>& each,
                          FolderRead* read) {
  const timespec start = Now();
  timespec mtime = {};
  *read = FolderRead{};
  const FolderHandle folder = folders_.Get(dir);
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

int32_t PosixHost::Query(const std::string& path, FileInfo* info) {
  kept_.Forget();
  const FolderHandle dir = folders_.Get(std::string(FolderOf(path)));
  if (dir.fd() < 0) return QueryStatus(errno);
  const std::string leaf = LeafOf(path);
  struct stat st;
  // Devices and FIFOs are never opened: that could block or have effects.
  if (fstatat(dir.fd(), leaf.c_str(), &st, 0) != 0) return QueryStatus(errno);
  if (!S_ISREG(st.st_mode)) return kOk;
  const int fd = openat(dir.fd(), leaf.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return QueryStatus(errno);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kOk;
  }
  info->exists = true;
  Describe(st, info);
  kept_.Keep(path, fd, st.st_size);
  return kOk;
}

int32_t PosixHost::Identify(int channel, FileInfo* info) {
  *info = FileInfo{};
  if (channel < 0 || channel >= kChannels || !channels_[channel].open) return kInvalidRequest;
  const Channel& c = channels_[channel];
  struct stat st;
  if (fstat(c.fd, &st) != 0) return kInvalidRequest;
  info->exists = true;
  Describe(st, info);
  // The size of a file that is written includes what is about to be taken
  // back (bytes copied ahead of the requests).
  if (c.created) info->size = std::min<int64_t>(info->size, c.end);
  if (fstat(c.folder.fd(), &st) == 0) info->folder = IdOf(st);
  return kOk;
}

int32_t PosixHost::Open(int channel, const std::string& path, Disposition disposition,
                        Access access) {
  // Reopening a channel without closing it is a mistake of the caller.
  if (channel < 0 || channel >= kChannels || channels_[channel].open) {
    kept_.Forget();
    return kInvalidRequest;
  }
  const bool is_new = disposition == Disposition::kNew;
  int fd = -1;
  int64_t size = 0;
  // A file found is the very file that the Query measured.
  if (!is_new) kept_.Take(path, &fd, &size);
  kept_.Forget();
  // Whatever fails below closes a file taken over from the Query.
  auto fail = [&fd](int32_t status) {
    if (fd >= 0) close(fd);
    return status;
  };

  std::unique_ptr<char[]> buffer;
  if (access == Access::kText) {
    buffer.reset(new (std::nothrow) char[kTextBuffer]);
    if (buffer == nullptr) return fail(kNoMemory);
  }
  FolderHandle dir = folders_.Get(std::string(FolderOf(path)));
  if (dir.fd() < 0) return fail(is_new ? OpenNewStatus(errno) : OpenExistingStatus(errno));
  std::string leaf = LeafOf(path);

  if (is_new) {
    // The file is the partial result from the moment it exists, when it is
    // marked to be. O_EXCL also refuses a dangling symbolic link of that name.
    fd = partial_.Create(channel, dir.fd(), leaf, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return OpenNewStatus(errno);
  } else {
    if (fd < 0) {
      // The program only reads the files it did not create.
      struct stat st;
      if (fstatat(dir.fd(), leaf.c_str(), &st, 0) != 0) return OpenExistingStatus(errno);
      if (!S_ISREG(st.st_mode)) return kNotFound;
      fd = openat(dir.fd(), leaf.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return OpenExistingStatus(errno);
      if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(kNotFound);
      size = st.st_size;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(kNotFound);
#if defined(POSIX_FADV_SEQUENTIAL)
    // Read from start to end: the host may read further ahead from the disk.
    if (access == Access::kBytes) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  }

  Channel& c = channels_[channel];
  c = Channel{};
  c.open = true;
  c.dir = FolderOf(path);
  c.path = path;
  c.folder = std::move(dir);
  c.leaf = std::move(leaf);
  c.fd = fd;
  c.access = access;
  c.records = 0;
  c.order = ++opened_;
  c.buffer = std::move(buffer);
  c.size = size;
  if (is_new && access == Access::kBytes) {
    c.created = true;
    c.room = ReservedRoom(channel, fd);
  }
  return kOk;
}
int32_t PosixHost::ReadBytes(int channel, char* dst, int32_t n) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr || n < 0) return kInvalidRequest;
  while (n > 0) {
    const ssize_t got = ReadSomeAt(c->fd, dst, static_cast<size_t>(n), c->position);
    if (got < 0) return kReadFailed;
    if (got == 0) return kEndOfData;
    c->position += got;
    dst += got;
    n -= static_cast<int32_t>(got);
  }
  return kOk;
}

int32_t PosixHost::WriteBytes(int channel, const char* src, int32_t n) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr || n < 0) return kInvalidRequest;
  if (!DropAhead(c)) return kWriteFailed;
  c->room.Ahead(&reserve_wanted_, c->dir, c->position, n);
  while (n > 0) {
    const ssize_t done =
        pwrite(c->fd, src, static_cast<size_t>(n), static_cast<off_t>(c->position));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return WriteStatus(errno);
    if (done == 0) return kWriteFailed;
    if (c->check != nullptr) c->check->Add(src, static_cast<size_t>(done));
    c->position += done;
    c->end = std::max(c->end, c->position);
    src += done;
    n -= static_cast<int32_t>(done);
  }
  return kOk;
}

void PosixHost::WillCopy(int from, int to, int64_t n) {
  const Channel* in = OpenChannel(from, Access::kBytes);
  Channel* out = OpenChannel(to, Access::kBytes);
  if (in == nullptr || out == nullptr || in == out || n < 0) return;
  out->will_copy_end = out->position + n;
  out->will_copy_from = in->order;
}

bool PosixHost::MovedAhead(int from, int to, int32_t n) {
  const Channel* in = OpenChannel(from, Access::kBytes);
  const Channel* out = OpenChannel(to, Access::kBytes);
  return in != nullptr && out != nullptr && in != out && n >= 0 &&
         out->ahead.Holds(in->order, in->position, out->position, n);
}

// Bytes moved ahead are cut off before anything else is written and at Close
// (see CopiedAhead).
int32_t PosixHost::CopyBytes(int from, int to, int32_t n) {
  Channel* in = OpenChannel(from, Access::kBytes);
  Channel* out = OpenChannel(to, Access::kBytes);
  if (in == nullptr || out == nullptr || in == out || n < 0) return kInvalidRequest;
#if defined(__linux__)
  if (!out->ahead.Holds(in->order, in->position, out->position, n)) {
    if (copy_unavailable_ || in->copy_failed) return kInvalidRequest;
    if (!DropAhead(out)) return kInvalidRequest;
    // The channels move on only once all `n` bytes got there, so a copy that
    // stops part way leaves nothing for the plain way to undo.
    int64_t left = in->size - in->position;
    if (out->will_copy_end >= 0 && out->will_copy_from == in->order) {
      left = std::min(left, out->will_copy_end - out->position);
    }
    const int64_t wanted = CopiedAhead::Wanted(n, left);
    out->room.Ahead(&reserve_wanted_, out->dir, out->position, static_cast<int32_t>(wanted));
    // ext4 is where room is reserved: the same file systems.
    CopiedAhead::Way way = CopiedAhead::WayFor(in->position, out->position,
                                               reserve_wanted_.ForFileIn(out->fd, out->dir));
    // Bytes with a check value pass through the buffer, which adds them.
    if (out->check != nullptr) way = CopiedAhead::Way::kBuffer;
    if (way != CopiedAhead::Way::kHost && copy_buffer_ == nullptr) {
      copy_buffer_.reset(new (std::nothrow) char[kCopyBuffer]);
    }
    if (copy_buffer_ == nullptr) {
      if (out->check != nullptr) return kNoMemory;
      way = CopiedAhead::Way::kHost;
    }
    if (out->check != nullptr) {
      out->mark = *out->check;
      out->mark_at = out->position;
    }
    const int32_t status =
        out->ahead.Copy(in->fd, in->order, in->position, out->fd, out->position, n, wanted,
                        &copy_unavailable_, way, copy_buffer_.get(), out->check);
    if (status != kOk) {
      // Whatever stopped it (the end of the source, a failing disk, files the
      // host cannot copy between), the rest of this source goes the plain way.
      in->copy_failed = true;
      return status;
    }
  }
  in->position += n;
  out->position += n;
  out->end = std::max(out->end, out->position);
  return kOk;
#else
  return kInvalidRequest;
#endif
}

int32_t PosixHost::Check(int channel, CheckValue* value) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr) return kOk;
  // What was moved ahead before is not this value's.
  c->check = nullptr;
  c->mark.reset();
  if (!DropAhead(c)) return kWriteFailed;
  c->check = value;
  return kOk;
}

bool PosixHost::DropAhead(Channel* c) {
  const bool beyond = c->ahead.Beyond(c->end);
  if (!c->ahead.Drop(c->fd, c->end)) return false;
  if (!beyond || c->check == nullptr || !c->mark) return true;
  // Back to the value where the copy ahead began, and on with the bytes
  // from there that stay.
  *c->check = *c->mark;
  c->mark.reset();
  for (int64_t at = c->mark_at; at < c->end;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(kCopyBuffer, c->end - at));
    const ssize_t got = ReadSomeAt(c->fd, copy_buffer_.get(), n, at);
    if (got <= 0) return false;
    c->check->Add(copy_buffer_.get(), static_cast<size_t>(got));
    at += got;
  }
  return true;
}

int PosixHost::NextTextByte(Channel* c) {
  if (c->ended) return -1;
  if (c->next == c->filled) {
    const ssize_t got = ReadSome(c->fd, c->buffer.get(), kTextBuffer);
    if (got < 0) return -2;
    if (got == 0) {
      c->ended = true;
      return -1;
    }
    c->next = 0;
    c->filled = static_cast<int32_t>(got);
  }
  const char byte = c->buffer[c->next];
  if (byte == kCtrlZ) {
    c->ended = true;
    return -1;
  }
  ++c->next;
  return static_cast<unsigned char>(byte);
}

bool PosixHost::DropReadAhead(Channel* c) {
  const off_t unread = c->filled - c->next;
  c->next = c->filled = 0;
  return unread == 0 || lseek(c->fd, -unread, SEEK_CUR) >= 0;
}

int32_t PosixHost::ReadLine(int channel, int32_t width, std::string* field) {
  Channel* c = OpenChannel(channel, Access::kText);
  if (c == nullptr || width < 0) return kInvalidRequest;
  ++c->records;
  return ReadTextLine([this, c] { return NextTextByte(c); }, width, field);
}

int32_t PosixHost::WriteLine(int channel, std::string_view text) {
  Channel* c = OpenChannel(channel, Access::kText);
  if (c == nullptr) return kInvalidRequest;
  if (!DropReadAhead(c)) return kCannotPosition;
  ++c->records;
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  return WriteAll(c->fd, line.data(), line.size());
}

int32_t PosixHost::Close(int channel, bool remove, bool* removed) {
  *removed = false;
  if (channel < 0 || channel >= kChannels || !channels_[channel].open) return kOk;
  if (!remove) return CloseKept(channel, nullptr);
  Channel& c = channels_[channel];
  kept_.Forget();
  // A partial result that is removed stays marked until it is gone.
  const bool partial = partial_.Held(channel);
  int32_t status = kOk;
  c.room.GiveBack(c.end, false);
  // Only the file that the channel holds is removed, from the folder it was
  // opened in, never another one that has taken its name meanwhile.
  *removed = RemoveIfHeld(c.folder.fd(), c.leaf.c_str(), c.fd);
  if (close(c.fd) != 0) status = kCannotClose;
  if (!*removed && status == kOk) status = kCannotDelete;
  if (partial) partial_.Clear();
  c = Channel{};
  return status;
}

int32_t PosixHost::CloseKeeping(int channel, FileInfo* last) {
  *last = FileInfo{};
  if (channel < 0 || channel >= kChannels || !channels_[channel].open) return kOk;
  return CloseKept(channel, last);
}

int32_t PosixHost::CloseKept(int channel, FileInfo* last) {
  Channel& c = channels_[channel];
  if (partial_.Held(channel)) partial_.Clear();
  int32_t status = kOk;
  if (!DropAhead(&c)) status = kCannotClose;
  c.room.GiveBack(c.end, true);
  if (last != nullptr) Identify(channel, last);
  if (close(c.fd) != 0) status = kCannotClose;
  c = Channel{};
  return status;
}

int32_t PosixHost::Rewind(int channel) {
  if (channel < 0 || channel >= kChannels || !channels_[channel].open) return kInvalidRequest;
  Channel& c = channels_[channel];
  if (lseek(c.fd, 0, SEEK_SET) < 0) return kCannotPosition;
  c.records = 0;
  c.next = c.filled = 0;
  c.ended = false;
  c.position = 0;
  return kOk;
}

bool PosixHost::Rename(const std::string& from, const std::string& to) {
  kept_.Forget();
  const FolderHandle from_dir = folders_.Get(std::string(FolderOf(from)));
  const FolderHandle to_dir = folders_.Get(std::string(FolderOf(to)));
  return from_dir.fd() >= 0 && to_dir.fd() >= 0 &&
         RenameNoReplace(from_dir.fd(), LeafOf(from), to_dir.fd(), LeafOf(to));
}

int32_t PosixHost::Remove(const std::string& path) {
  kept_.Forget();
  const FolderHandle dir = folders_.Get(std::string(FolderOf(path)));
  if (dir.fd() < 0) return RemoveStatus(errno);
  return unlinkat(dir.fd(), LeafOf(path).c_str(), 0) == 0 ? kOk : RemoveStatus(errno);
}

int32_t PosixHost::Persist(const std::string& path, bool whole_file_system) {
  // EINVAL: this kind of file cannot be synchronized, so nothing is pending.
  const auto synced = [](int fd) { return fsync(fd) == 0 || errno == EINVAL; };
  const FolderHandle folder = folders_.Get(std::string(FolderOf(path)));
  if (folder.fd() < 0) return OpenExistingStatus(errno);
  const int fd = openat(folder.fd(), LeafOf(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenExistingStatus(errno);
  bool ok = synced(fd);
#ifdef __linux__
  if (whole_file_system && syncfs(fd) != 0) ok = false;
#else
  if (whole_file_system) sync();
#endif
  close(fd);
  const int dir = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return kWriteFailed;
  if (!synced(dir)) ok = false;
  close(dir);
  return ok ? kOk : kWriteFailed;
}

int64_t PosixHost::LargestFile(const std::string& dir) {
  const FolderHandle folder = folders_.Get(dir);
  int64_t largest = folder.fd() >= 0 ? FileSystemLargest(folder.fd()) : kNoSizeLimit;
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    largest = WithinLimit(largest, limit.rlim_cur, RLIM_INFINITY);
  }
  return largest;
}

void PosixHost::SetPartial(int channel) {
  if (channel > 0 && channel < kChannels && !channels_[channel].open) {
    partial_.MarkNext(channel);  // marked as Open creates it
    return;
  }
  if (channel > 0 && channel < kChannels) {
    const Channel& c = channels_[channel];
    partial_.Mark(channel, c.folder.fd(), c.leaf);
  } else {
    partial_.Clear();
  }
}

}  // namespace

std::unique_ptr<Host> NewHost() {
  return std::make_unique<PosixHost>();
}

}  // namespace splix
