// The file services on a POSIX host. Channels are file descriptors; byte
// transfers go straight to read and write, so a failing write (a full disk)
// is reported by the call that made it. Text channels read through a small
// buffer of their own.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <new>

#include "files/dir_lookup.h"
#include "files/dos_names.h"
#include "files/files.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace splix {
namespace {

constexpr int kChannels = 100;
constexpr int32_t kTextBuffer = 4096;
constexpr char kCtrlZ = 26;
constexpr char kCR = 13;

// The partial result's host path, for the signal handler: no allocation there.
char g_partial_path[4096];
volatile sig_atomic_t g_partial_set = 0;

void SetPartialPath(const std::string& path) {
  g_partial_set = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.empty() || path.size() >= sizeof g_partial_path) return;
  memcpy(g_partial_path, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_partial_set = 1;
}

// Host errors mapped onto statuses, one function per kind of operation.

// Anything but these makes the file count as not existing.
int32_t QueryStatus(int err) {
  switch (err) {
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kNoMemory;
    default:
      return kOk;
  }
}

int32_t OpenExistingStatus(int err) {
  switch (err) {
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kNoMemory;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case EINVAL:
      return kInvalidRequest;
    default:
      return kNotFound;
  }
}

int32_t OpenNewStatus(int err) {
  switch (err) {
    case EEXIST:
      return kAlreadyExists;
    case ENOENT:
    case ENOTDIR:
      return kNoSuchDirectory;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kNoMemory;
    default:
      return kCannotCreate;  // ENOSPC, EDQUOT, EROFS, an invalid name, ...
  }
}

int32_t RemoveStatus(int err) {
  return err == ENOENT || err == ENOTDIR ? kNotFound : kCannotDelete;
}

// Reads up to `n` bytes, retrying after signals; -1 on failure.
ssize_t ReadSome(int fd, char* dst, size_t n) {
  while (true) {
    const ssize_t got = read(fd, dst, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool WriteAll(int fd, const char* src, size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, src, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    src += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// Renames without ever replacing `to`; on failure both names stay as they were.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // The file system cannot rename that way: a new link fails where one exists.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) != 0) {
    unlink(to.c_str());
    return false;
  }
  return true;
}

// Where a DOS name lies on the host.
struct Location {
  bool drive = false;  // names no location here
  int err = 0;         // why a directory on the way could not be found
  std::string dir;     // "" or ending in '/'
  std::string leaf;    // the entry found, or the spelling a new file gets
  bool found = false;
  std::string path() const { return dir + leaf; }
};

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
};

class HostFiles : public Files {
 public:
  ~HostFiles() override {
    for (Channel& c : channels_) {
      if (c.open) close(c.fd);
    }
  }

  int32_t Query(std::string_view name, FileInfo* info) override;
  int32_t Open(int channel, std::string_view name, Disposition disposition, Access access) override;
  int32_t ReadBytes(int channel, char* dst, int32_t n) override;
  int32_t WriteBytes(int channel, const char* src, int32_t n) override;
  int32_t ReadLine(int channel, int32_t width, std::string* field) override;
  int32_t WriteLine(int channel, std::string_view text) override;
  int32_t Close(int channel, bool remove) override;
  int32_t Rewind(int channel) override;
  void Rename(std::string_view from, std::string_view to) override;
  int32_t CloseAll() override;
  int32_t Remove(std::string_view name) override;
  int32_t Persist(std::string_view name, bool whole_file_system) override;
  void SetPartial(int channel) override;
  void SetSpelling(std::string_view typed) override { typed_ = ExtractName(typed); }

 private:
  Location Locate(std::string_view name);
  Channel* OpenChannel(int channel, Access access);
  // The next byte of a text, -1 at its end, -2 when reading failed.
  int NextTextByte(Channel* c);
  // Moves the file position back over bytes read ahead but not used.
  bool DropReadAhead(Channel* c);

  std::array<Channel, kChannels> channels_;
  uint64_t opened_ = 0;
  int partial_ = -1;
  std::string typed_;
  DirLookup lookup_;
};

Location HostFiles::Locate(std::string_view name) {
  Location at;
  const DosPath given = SplitDosName(name);
  if (given.drive) {
    at.drive = true;
    return at;
  }
  // Only letters change case, so both splits have the same parts.
  const DosPath typed = SplitDosName(SpellAfter(typed_, name));
  if (given.rooted) at.dir = "/";
  std::string entry;
  for (size_t i = 0; i + 1 < given.parts.size(); ++i) {
    at.err = lookup_.Find(at.dir, given.parts[i], typed.parts[i], &entry);
    if (at.err != 0) return at;
    at.dir += entry;
    at.dir += '/';
  }
  at.leaf = typed.parts.back();
  if (given.parts.back().empty()) return at;  // a directory, not a file
  const int err = lookup_.Find(at.dir, given.parts.back(), typed.parts.back(), &entry);
  if (err == 0) {
    at.found = true;
    at.leaf = entry;
  } else if (err != ENOENT) {
    at.err = err;
  }
  return at;
}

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

  const Location at = Locate(name);
  if (!at.found) return QueryStatus(at.err);
  const std::string path = at.path();
  struct stat st;
  // Devices and FIFOs are never opened: that could block or have effects.
  if (stat(path.c_str(), &st) != 0) return QueryStatus(errno);
  if (!S_ISREG(st.st_mode)) return kOk;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return QueryStatus(errno);
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    info->exists = true;
    info->size = st.st_size;
  }
  close(fd);
  return kOk;
}

int32_t HostFiles::Open(int channel, std::string_view name, Disposition disposition,
                        Access access) {
  // Reopening a channel without closing it is a mistake of the caller.
  if (channel < 0 || channel >= kChannels || channels_[channel].open) return kInvalidRequest;
  name = ExtractName(name);
  if (name.size() > kMaxName) return kNameTooLong;
  const bool is_new = disposition == Disposition::kNew;
  const Location at = Locate(name);
  if (at.drive) return is_new ? kNoSuchDirectory : kNotFound;

  std::unique_ptr<char[]> buffer;
  if (access == Access::kText) {
    buffer.reset(new (std::nothrow) char[kTextBuffer]);
    if (buffer == nullptr) return kNoMemory;
  }

  const std::string path = at.path();
  int fd = -1;
  if (is_new) {
    if (at.err != 0) return OpenNewStatus(at.err);
    if (at.found) return kAlreadyExists;
    if (at.leaf.empty()) return kCannotCreate;
    const bool current = lookup_.Current(at.dir);
    // O_EXCL also refuses a dangling symbolic link of that name.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return OpenNewStatus(errno);
    lookup_.Added(at.dir, at.leaf, current);
  } else {
    if (at.err != 0) return OpenExistingStatus(at.err);
    if (!at.found) return kNotFound;
    // The program only reads the files it did not create.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return OpenExistingStatus(errno);
    if (!S_ISREG(st.st_mode)) return kNotFound;
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenExistingStatus(errno);
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      close(fd);
      return kNotFound;
    }
  }

  Channel& c = channels_[channel];
  c.open = true;
  c.key = NameKey(name);
  c.dir = at.dir;
  c.leaf = at.leaf;
  c.path = path;
  c.fd = fd;
  c.access = access;
  c.records = 0;
  c.order = ++opened_;
  c.buffer = std::move(buffer);
  c.next = c.filled = 0;
  c.ended = false;
  return kOk;
}

int32_t HostFiles::ReadBytes(int channel, char* dst, int32_t n) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr || n < 0) return kInvalidRequest;
  while (n > 0) {
    const ssize_t got = ReadSome(c->fd, dst, static_cast<size_t>(n));
    if (got < 0) return kReadFailed;
    if (got == 0) return kEndOfData;
    dst += got;
    n -= static_cast<int32_t>(got);
  }
  return kOk;
}

int32_t HostFiles::WriteBytes(int channel, const char* src, int32_t n) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr || n < 0) return kInvalidRequest;
  return WriteAll(c->fd, src, static_cast<size_t>(n)) ? kOk : kWriteFailed;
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
  return WriteAll(c->fd, line.data(), line.size()) ? kOk : kWriteFailed;
}

int32_t HostFiles::Close(int channel, bool remove) {
  if (channel < 0 || channel >= kChannels || !channels_[channel].open) return kOk;
  Channel& c = channels_[channel];
  if (partial_ == channel) SetPartial(0);
  int32_t status = kOk;
  const bool current = remove && lookup_.Current(c.dir);
  if (close(c.fd) != 0) status = kCannotClose;
  if (remove) {
    if (unlink(c.path.c_str()) != 0) {
      if (status == kOk) status = kCannotDelete;
    } else {
      lookup_.Removed(c.dir, c.leaf, current);
    }
  }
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
  return kOk;
}

void HostFiles::Rename(std::string_view from, std::string_view to) {
  from = ExtractName(from);
  to = ExtractName(to);
  if (from.size() > kMaxName || to.size() > kMaxName) return;
  const Location source = Locate(from);
  if (!source.found) return;
  const Location target = Locate(to);
  if (target.drive || target.err != 0 || target.found || target.leaf.empty()) return;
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
  name = ExtractName(name);
  if (name.size() > kMaxName) return kNameTooLong;
  const Location at = Locate(name);
  if (!at.found) return RemoveStatus(at.err != 0 ? at.err : ENOENT);
  const bool current = lookup_.Current(at.dir);
  if (unlink(at.path().c_str()) != 0) return RemoveStatus(errno);
  lookup_.Removed(at.dir, at.leaf, current);
  return kOk;
}

int32_t HostFiles::Persist(std::string_view name, bool whole_file_system) {
  name = ExtractName(name);
  if (name.size() > kMaxName) return kWriteFailed;
  const Location at = Locate(name);
  if (!at.found) return kWriteFailed;
  // EINVAL: this kind of file cannot be synchronized, so nothing is pending.
  const auto synced = [](int fd) { return fsync(fd) == 0 || errno == EINVAL; };
  const int fd = open(at.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kWriteFailed;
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
  const bool marked = channel > 0 && channel < kChannels && channels_[channel].open;
  partial_ = marked ? channel : -1;
  SetPartialPath(marked ? channels_[channel].path : std::string());
}

}  // namespace

std::unique_ptr<Files> NewHostFiles() {
  return std::make_unique<HostFiles>();
}

void RemovePartialFromSignal() {
  if (g_partial_set == 0) return;
  g_partial_set = 0;
  unlink(g_partial_path);
}

}  // namespace splix
