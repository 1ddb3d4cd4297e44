// The file services on a POSIX host. Channels are file descriptors. Byte
// channels keep their own position and transfer at it with pread and pwrite;
// every write goes to the host before WriteBytes returns, so a failing write
// (a full disk) is reported by the call that made it, and every read comes
// from the file as it is then, so a file that shrinks while it is read is
// noticed. CopyBytes moves bytes with copy_file_range where the host has it,
// and moves the rest of the source ahead in the same call (CopiedAhead).
// Text channels read through a small buffer of their own. This body keeps the
// channels and composes the units that map names onto host paths
// (HostNames), keep what a Query found for the Open after it (KeptQuery),
// reserve room ahead of large writes (ReservedRoom) and mark the partial
// result (PartialResult).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "files/copy_ahead_posix.h"
#include "files/dir_lookup.h"
#include "files/dos_names.h"
#include "files/files.h"
#include "files/host_names_posix.h"
#include "files/host_status_posix.h"
#include "files/kept_query_posix.h"
#include "files/location_posix.h"
#include "files/partial_posix.h"
#include "files/rename_posix.h"
#include "files/reserve_posix.h"

namespace splix {
namespace {

constexpr int kChannels = 100;
static_assert(kChannels <= kReserveSlots, "every channel has a slot for its reserved room");
constexpr int32_t kTextBuffer = 4096;
constexpr char kCtrlZ = 26;
constexpr char kCR = 13;

FileId IdOf(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// What a query and Identify tell of a file that exists.
void Describe(const struct stat& st, FileInfo* info) {
  info->size = st.st_size;
  info->id = IdOf(st);
  info->modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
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
  std::string key;  // NameKey of the name it was opened with
  std::string dir;
  std::string leaf;
  std::string path;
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
  // A new byte file: how far it has been written, and the room reserved
  // ahead of the writes.
  bool created = false;
  int64_t end = 0;
  ReservedRoom room;
};

class HostFiles : public Files {
 public:
  ~HostFiles() override {
    ForgetReservedRoom();
    for (Channel& c : channels_) {
      if (c.open) close(c.fd);
    }
    kept_.Forget();
  }

  int32_t Query(std::string_view name, FileInfo* info) override;
  int32_t Identify(int channel, FileInfo* info) override;
  int32_t Open(int channel, std::string_view name, Disposition disposition, Access access) override;
  int32_t ReadBytes(int channel, char* dst, int32_t n) override;
  int32_t WriteBytes(int channel, const char* src, int32_t n) override;
  int32_t CopyBytes(int from, int to, int32_t n) override;
  int32_t ReadLine(int channel, int32_t width, std::string* field) override;
  int32_t WriteLine(int channel, std::string_view text) override;
  int32_t Close(int channel, bool remove) override;
  int32_t Rewind(int channel) override;
  void Rename(std::string_view from, std::string_view to) override;
  int32_t CloseAll() override;
  int32_t Remove(std::string_view name) override;
  int32_t Persist(std::string_view name, bool whole_file_system) override;
  void SetPartial(int channel) override;
  void SetSpelling(std::string_view typed) override {
    kept_.Forget();
    names_.SetSpelling(typed);
  }

 private:
  Channel* OpenChannel(int channel, Access access);
  // The next byte of a text, -1 at its end, -2 when reading failed.
  int NextTextByte(Channel* c);
  // Moves the file position back over bytes read ahead but not used.
  bool DropReadAhead(Channel* c);

  std::array<Channel, kChannels> channels_;
  uint64_t opened_ = 0;
  PartialResult partial_;
  DirLookup lookup_;
  HostNames names_{&lookup_};
  // A file is usually opened right after a Query found it, or found its name
  // free, and the Open need not look the name up again.
  KeptQuery kept_;
  bool copy_unavailable_ = false;  // the host has no copy_file_range
  ReserveWanted reserve_wanted_;
};

Channel* HostFiles::OpenChannel(int channel, Access access) {
  if (channel < 0 || channel >= kChannels) return nullptr;
  Channel* c = &channels_[channel];
  return c->open && c->access == access ? c : nullptr;
}

int32_t HostFiles::Query(std::string_view name, FileInfo* info) {
  *info = FileInfo{};
  name = ExtractName(name);
  if (name.size() > kMaxName) return kNameTooLong;
  const std::string key = NameKey(name);
  for (const Channel& c : channels_) {
    if (c.open && c.key == key) info->next_record = c.records + 1;
  }

  kept_.Forget();
  const int scans = lookup_.scans();
  const Location at = names_.Locate(name);
  if (at.ambiguous) {
    info->exists = true;
    info->ambiguous = true;
    return kOk;
  }
  if (!at.found) {
    // Only a finding of the lookup cache, which it trusted without reading
    // the directory again, holds for as long as the directory is unchanged.
    if (!at.drive && at.err == 0 && lookup_.scans() == scans) {
      kept_.KeepMissing(name, at);
    }
    return QueryStatus(at.err);
  }
  const std::string path = at.path();
  struct stat st;
  // Devices and FIFOs are never opened: that could block or have effects.
  if (stat(path.c_str(), &st) != 0) return QueryStatus(errno);
  if (!S_ISREG(st.st_mode)) return kOk;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return QueryStatus(errno);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kOk;
  }
  info->exists = true;
  Describe(st, info);
  kept_.KeepFound(name, at, fd, st.st_size);
  return kOk;
}

int32_t HostFiles::Identify(int channel, FileInfo* info) {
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
  if (stat(c.dir.empty() ? "." : c.dir.c_str(), &st) == 0) info->folder = IdOf(st);
  return kOk;
}

int32_t HostFiles::Open(int channel, std::string_view name, Disposition disposition,
                        Access access) {
  // Reopening a channel without closing it is a mistake of the caller.
  if (channel < 0 || channel >= kChannels || channels_[channel].open) return kInvalidRequest;
  name = ExtractName(name);
  if (name.size() > kMaxName) return kNameTooLong;
  const bool is_new = disposition == Disposition::kNew;
  const std::string key = NameKey(name);
  Location at;
  std::optional<bool> current;  // whether the lookup cache of at.dir is current
  int fd = -1;
  int64_t size = 0;
  // A name found free holds while the lookup cache of its directory is
  // current; a file found is the very file that the Query measured.
  Location* missing = is_new ? kept_.Missing(name) : nullptr;
  if (missing != nullptr && lookup_.Current(missing->dir)) {
    at = std::move(*missing);
    current = true;
  } else if (is_new || !kept_.TakeFound(name, &at, &fd, &size)) {
    at = names_.Locate(name);
  }
  kept_.Forget();
  // Whatever fails below closes a file taken over from the Query.
  auto fail = [&fd](int32_t status) {
    if (fd >= 0) close(fd);
    return status;
  };
  if (at.drive) return fail(is_new ? kNoSuchDirectory : kNotFound);
  if (at.ambiguous) return fail(is_new ? kAlreadyExists : kAmbiguous);

  std::unique_ptr<char[]> buffer;
  if (access == Access::kText) {
    buffer.reset(new (std::nothrow) char[kTextBuffer]);
    if (buffer == nullptr) return fail(kNoMemory);
  }

  const std::string path = at.path();
  if (is_new) {
    if (at.err != 0) return OpenNewStatus(at.err);
    if (at.found) return kAlreadyExists;
    if (at.leaf.empty()) return kCannotCreate;
    if (!current) current = lookup_.Current(at.dir);
    // The file is the partial result from the moment it exists, when it is
    // marked to be. O_EXCL also refuses a dangling symbolic link of that name.
    fd = partial_.Create(channel, path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return OpenNewStatus(errno);
    lookup_.Added(at.dir, at.leaf, *current);
  } else {
    if (fd < 0) {
      if (at.err != 0) return OpenExistingStatus(at.err);
      if (!at.found) return kNotFound;
      // The program only reads the files it did not create.
      struct stat st;
      if (stat(path.c_str(), &st) != 0) return OpenExistingStatus(errno);
      if (!S_ISREG(st.st_mode)) return kNotFound;
      fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
  c.key = key;
  c.dir = at.dir;
  c.leaf = at.leaf;
  c.path = path;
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

int32_t HostFiles::ReadBytes(int channel, char* dst, int32_t n) {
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

int32_t HostFiles::WriteBytes(int channel, const char* src, int32_t n) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr || n < 0) return kInvalidRequest;
  if (!c->ahead.Drop(c->fd, c->end)) return kWriteFailed;
  c->room.Ahead(&reserve_wanted_, c->dir, c->position, n);
  while (n > 0) {
    const ssize_t done =
        pwrite(c->fd, src, static_cast<size_t>(n), static_cast<off_t>(c->position));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return kWriteFailed;
    c->position += done;
    c->end = std::max(c->end, c->position);
    src += done;
    n -= static_cast<int32_t>(done);
  }
  return kOk;
}

// Bytes moved ahead are cut off before anything else is written and at Close
// (see CopiedAhead).
int32_t HostFiles::CopyBytes(int from, int to, int32_t n) {
  Channel* in = OpenChannel(from, Access::kBytes);
  Channel* out = OpenChannel(to, Access::kBytes);
  if (in == nullptr || out == nullptr || in == out || n < 0) return kInvalidRequest;
#if defined(__linux__)
  if (!out->ahead.Holds(in->order, in->position, out->position, n)) {
    if (copy_unavailable_ || in->copy_failed) return kInvalidRequest;
    if (!out->ahead.Drop(out->fd, out->end)) return kInvalidRequest;
    // The channels move on only once all `n` bytes got there, so a copy that
    // stops part way leaves nothing for the plain way to undo.
    const int64_t wanted = CopiedAhead::Wanted(n, in->size - in->position);
    out->room.Ahead(&reserve_wanted_, out->dir, out->position, static_cast<int32_t>(wanted));
    const int32_t status = out->ahead.Copy(in->fd, in->order, in->position, out->fd, out->position,
                                           n, wanted, &copy_unavailable_);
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

int HostFiles::NextTextByte(Channel* c) {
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

bool HostFiles::DropReadAhead(Channel* c) {
  const off_t unread = c->filled - c->next;
  c->next = c->filled = 0;
  return unread == 0 || lseek(c->fd, -unread, SEEK_CUR) >= 0;
}

int32_t HostFiles::ReadLine(int channel, int32_t width, std::string* field) {
  Channel* c = OpenChannel(channel, Access::kText);
  if (c == nullptr || width < 0) return kInvalidRequest;
  ++c->records;
  field->assign(static_cast<size_t>(width), ' ');
  int32_t length = 0;
  while (true) {
    const int byte = NextTextByte(c);
    if (byte == -2) return kReadFailed;
    if (byte == -1) return kEndOfData;
    if (byte == kCR) {
      // The byte after CR belongs to the line end, unless it ends the text.
      return NextTextByte(c) == -2 ? kReadFailed : kOk;
    }
    if (length < width) (*field)[length++] = static_cast<char>(byte);
  }
}

int32_t HostFiles::WriteLine(int channel, std::string_view text) {
  Channel* c = OpenChannel(channel, Access::kText);
  if (c == nullptr) return kInvalidRequest;
  if (!DropReadAhead(c)) return kCannotPosition;
  ++c->records;
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  return WriteAll(c->fd, line.data(), line.size());
}

int32_t HostFiles::Close(int channel, bool remove) {
  if (channel < 0 || channel >= kChannels || !channels_[channel].open) return kOk;
  Channel& c = channels_[channel];
  if (remove) {
    kept_.Forget();
  }
  // A partial result that is removed stays marked until it is gone.
  const bool partial = partial_.Held(channel);
  if (partial && !remove) partial_.Clear();
  int32_t status = kOk;
  const bool current = remove && lookup_.Current(c.dir);
  if (!remove && !c.ahead.Drop(c.fd, c.end)) status = kCannotClose;
  c.room.GiveBack(c.end, !remove);
  // Only the file that the channel holds is removed, never another one that
  // has taken its name meanwhile. (A name that is a link to that file loses
  // the link.)
  bool still_named = false;
  if (remove) {
    struct stat held, named;
    still_named =
        fstat(c.fd, &held) == 0 && stat(c.path.c_str(), &named) == 0 && IdOf(held) == IdOf(named);
  }
  if (close(c.fd) != 0) status = kCannotClose;
  if (remove) {
    if (!still_named || unlink(c.path.c_str()) != 0) {
      if (status == kOk) status = kCannotDelete;
    } else {
      lookup_.Removed(c.dir, c.leaf, current);
    }
  }
  if (partial) partial_.Clear();
  c = Channel{};
  return status;
}

int32_t HostFiles::Rewind(int channel) {
  if (channel < 0 || channel >= kChannels || !channels_[channel].open) return kInvalidRequest;
  Channel& c = channels_[channel];
  if (lseek(c.fd, 0, SEEK_SET) < 0) return kCannotPosition;
  c.records = 0;
  c.next = c.filled = 0;
  c.ended = false;
  c.position = 0;
  return kOk;
}

void HostFiles::Rename(std::string_view from, std::string_view to) {
  kept_.Forget();
  from = ExtractName(from);
  to = ExtractName(to);
  if (from.size() > kMaxName || to.size() > kMaxName) return;
  const Location source = names_.Locate(from);
  if (!source.found) return;
  const Location target = names_.Locate(to);
  if (target.drive || target.err != 0 || target.found || target.ambiguous || target.leaf.empty()) {
    return;
  }
  const bool source_current = lookup_.Current(source.dir);
  const bool target_current =
      target.dir == source.dir ? source_current : lookup_.Current(target.dir);
  if (!RenameNoReplace(source.path(), target.path())) return;
  lookup_.Removed(source.dir, source.leaf, source_current);
  lookup_.Added(target.dir, target.leaf, target_current);
}

int32_t HostFiles::CloseAll() {
  std::vector<Channel*> open;
  for (Channel& c : channels_) {
    if (c.open) open.push_back(&c);
  }
  std::sort(open.begin(), open.end(),
            [](const Channel* a, const Channel* b) { return a->order > b->order; });
  int32_t first_failure = kOk;
  for (Channel* c : open) {
    const int32_t status = Close(static_cast<int>(c - channels_.data()), false);
    if (first_failure == kOk) first_failure = status;
  }
  return first_failure;
}

int32_t HostFiles::Remove(std::string_view name) {
  kept_.Forget();
  name = ExtractName(name);
  if (name.size() > kMaxName) return kNameTooLong;
  const Location at = names_.Locate(name);
  if (at.ambiguous) return kAmbiguous;
  if (!at.found) return RemoveStatus(at.err != 0 ? at.err : ENOENT);
  const bool current = lookup_.Current(at.dir);
  if (unlink(at.path().c_str()) != 0) return RemoveStatus(errno);
  lookup_.Removed(at.dir, at.leaf, current);
  return kOk;
}

int32_t HostFiles::Persist(std::string_view name, bool whole_file_system) {
  name = ExtractName(name);
  if (name.size() > kMaxName) return kNameTooLong;
  const Location at = names_.Locate(name);
  if (at.ambiguous) return kAmbiguous;
  if (!at.found) return at.err != 0 ? OpenExistingStatus(at.err) : kNotFound;
  // EINVAL: this kind of file cannot be synchronized, so nothing is pending.
  const auto synced = [](int fd) { return fsync(fd) == 0 || errno == EINVAL; };
  const int fd = open(at.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenExistingStatus(errno);
  bool ok = synced(fd);
#ifdef __linux__
  if (whole_file_system && syncfs(fd) != 0) ok = false;
#else
  if (whole_file_system) sync();
#endif
  close(fd);
  const int dir = open(at.dir.empty() ? "." : at.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return kWriteFailed;
  if (!synced(dir)) ok = false;
  close(dir);
  return ok ? kOk : kWriteFailed;
}

void HostFiles::SetPartial(int channel) {
  if (channel > 0 && channel < kChannels && !channels_[channel].open) {
    partial_.MarkNext(channel);  // marked as Open creates it
    return;
  }
  if (channel > 0 && channel < kChannels) {
    partial_.Mark(channel, channels_[channel].path);
  } else {
    partial_.Clear();
  }
}

}  // namespace

std::unique_ptr<Files> NewHostFiles() {
  return std::make_unique<HostFiles>();
}

}  // namespace splix
