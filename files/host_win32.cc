// The host under the file services on Windows. Channels are file handles,
// opened with every kind of sharing (so an interrupt can remove the partial
// result while it is open, and a rename can move the temporary log file).
// Byte channels keep their own position and transfer at it with ReadFile and
// WriteFile at explicit offsets; every write goes to the host before
// WriteBytes returns, so a full disk is reported by the call that made it.
// Text channels read through a small buffer of their own at the handle's
// position. Whatever an open finds must be a disk file: devices (NUL, CON,
// COM1, ...) count as not existing. This body takes plain host paths (the
// names are mapped above it, named_files.h, and the file system's own lookup
// is blind to letter case too); it keeps what a Query found for the Open
// after it, and marks the partial result (PartialResult). A volume can be
// flushed only by an administrator, so the host remembers the files it
// created in the run, and a Persist of the whole file system flushes each.
#include "files/host_win32.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <vector>

#include "files/host.h"
#include "files/host_status_win32.h"
#include "files/partial_win32.h"
#include "files/wide_win32.h"

namespace splix {
namespace {

constexpr int32_t kTextBuffer = 4096;
constexpr char kCtrlZ = 26;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100 ns ticks from 1601 to 1970.
constexpr int64_t kUnixEpochTicks = 116444736000000000;

int64_t Nanoseconds(int64_t ticks) {
  return (ticks - kUnixEpochTicks) * 100;
}

int64_t Ticks(const FILETIME& t) {
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The host path `path` for the Windows calls; "" is the current folder.
bool WidePath(const std::string& path, std::wstring* wide) {
  if (path.empty()) {
    *wide = L".";
    return true;
  }
  return ToWide(path, wide);
}

// Opens `path` to look at it only (a folder too, a link itself): a handle or
// INVALID_HANDLE_VALUE with the error set.
HANDLE OpenToLook(const std::string& path) {
  std::wstring wide;
  if (!WidePath(path, &wide)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Opens the existing disk file `path` for reading: a handle, or
// INVALID_HANDLE_VALUE with *err set (ERROR_FILE_NOT_FOUND for a device or a
// folder).
HANDLE OpenDiskFile(const std::string& path, DWORD access, DWORD* err) {
  std::wstring wide;
  if (!WidePath(path, &wide)) {
    *err = ERROR_INVALID_NAME;
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *err = GetLastError();
    // A device that cannot be opened so (CON without a console) is no file
    // either.
    if (PathErrorOf(*err) == PathError::kInvalid) *err = ERROR_FILE_NOT_FOUND;
    // A folder cannot be opened as a file: it is no file.
    if (*err == ERROR_ACCESS_DENIED) {
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *err = ERROR_FILE_NOT_FOUND;
      }
    }
    return h;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    *err = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  *err = ERROR_SUCCESS;
  return h;
}

// The change time of the file open as `h`, in ns; where the file system
// keeps none, its modification time `modified`.
int64_t ChangedOf(HANDLE h, int64_t modified) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      basic.ChangeTime.QuadPart == 0) {
    return modified;
  }
  return Nanoseconds(basic.ChangeTime.QuadPart);
}

// Whether a change made after `now` could still leave the modification time
// `mtime` (both in ticks) as it is.
bool TooRecent(int64_t mtime, int64_t now) {
  const int64_t grain = mtime % 10'000'000 == 0 ? 20'000'000 : 100'000;
  return now < mtime + grain;
}

// The stamp of folder `dir`, and its modification time in ticks; *exact
// tells whether its file system keeps folder times current (FAT does not).
PathError StampOf(const std::string& dir, FolderStamp* stamp, int64_t* mtime, bool* exact) {
  HANDLE h = OpenToLook(dir);
  if (h == INVALID_HANDLE_VALUE) return PathErrorOf(GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  PathError err = PathError::kNone;
  if (!GetFileInformationByHandle(h, &info) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    err = PathErrorOf(GetLastError());
    if (err == PathError::kNone) err = PathError::kOther;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    err = PathError::kNotFolder;
  } else {
    const FileId id = IdOf(info);
    stamp->device = id.device;
    stamp->inode = id.inode;
    stamp->modified = basic.LastWriteTime.QuadPart;
    stamp->changed = basic.ChangeTime.QuadPart;
    stamp->size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (mtime != nullptr) *mtime = basic.LastWriteTime.QuadPart;
    if (exact != nullptr) {
      wchar_t system[MAX_PATH + 1] = {};
      *exact = GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, nullptr, system,
                                             MAX_PATH + 1) &&
               (lstrcmpiW(system, L"NTFS") == 0 || lstrcmpiW(system, L"ReFS") == 0);
    }
  }
  CloseHandle(h);
  return err;
}

// Reads up to `n` bytes at `at` (or at the handle's position when `at` is
// negative): the count, 0 at the end, -1 on failure.
int64_t ReadSomeAt(HANDLE h, char* dst, DWORD n, int64_t at) {
  OVERLAPPED where = {};
  if (at >= 0) {
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
  }
  DWORD got = 0;
  if (!ReadFile(h, dst, n, &got, at >= 0 ? &where : nullptr)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return got;
}

struct Channel {
  bool open = false;
  std::string dir;
  std::string path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool may_delete = false;  // opened with the right to delete it
  bool created = false;     // created by this run
  Access access = Access::kBytes;
  int32_t records = 0;
  // Text reading: the bytes read ahead, and whether the text has ended.
  std::unique_ptr<char[]> buffer;
  int32_t next = 0;
  int32_t filled = 0;
  bool ended = false;
  // Byte transfers: where the next one begins, and what the bytes written
  // are added to.
  int64_t position = 0;
  CheckValue* check = nullptr;
};

BOOL HostFlush(HANDLE file) {
  return FlushFileBuffers(file);
}

class Win32Host : public Host {
 public:
  explicit Win32Host(const FlushCalls& calls) : calls_(calls) {}
  ~Win32Host() override {
    for (Channel& c : channels_) {
      if (c.open) CloseHandle(c.handle);
    }
    ForgetQuery();
  }

  PathError Entry(const std::string& path, FileId* id) override;
  PathError Stamp(const std::string& dir, FolderStamp* stamp) override {
    return StampOf(dir, stamp, nullptr, nullptr);
  }
  PathError List(const std::string& dir, const std::function<void(std::string_view)>& each,
                 FolderRead* read) override;
  int32_t Query(const std::string& path, FileInfo* info) override;
  void ForgetQuery() override {
    if (kept_) CloseHandle(kept_->handle);
    kept_.reset();
  }
  int32_t Open(int channel, const std::string& path, Disposition disposition,
               Access access) override;
  int32_t Identify(int channel, FileInfo* info) override;
  int32_t ReadBytes(int channel, char* dst, int32_t n) override;
  int32_t WriteBytes(int channel, const char* src, int32_t n) override;
  int32_t Check(int channel, CheckValue* value) override {
    if (Channel* c = OpenChannel(channel, Access::kBytes)) c->check = value;
    return kOk;
  }
  // Nothing moves bytes between files inside this host: the plain way does.
  int32_t CopyBytes(int, int, int32_t) override { return kInvalidRequest; }
  int32_t ReadLine(int channel, int32_t width, std::string* field) override;
  int32_t WriteLine(int channel, std::string_view text) override;
  int32_t Rewind(int channel) override;
  void SetPartial(int channel) override;
  int32_t Lines(int channel) override {
    return channel >= 0 && channel < kChannels ? channels_[channel].records : 0;
  }
  int32_t Close(int channel, bool remove, bool* removed) override;
  bool Rename(const std::string& from, const std::string& to) override;
  int32_t Remove(const std::string& path) override;
  int32_t Persist(const std::string& path, bool whole_file_system) override;
  int64_t LargestFile(const std::string& dir) override;
  void RemovePartialFromSignal() override { RemoveMarkedPartialFromSignal(); }
  // No room is reserved ahead of the writes on this host.
  void GiveBackReserveFromSignal() override {}
  bool Drives() const override { return true; }

 private:
  struct Kept {
    std::string path;
    HANDLE handle;
    bool may_delete;
    int64_t size;
  };

  Channel* OpenChannel(int channel, Access access);
  // Opens the existing file `path` for reading, with the right to delete it
  // where that is granted.
  HANDLE OpenForReading(const std::string& path, bool* may_delete, DWORD* err);
  int NextTextByte(Channel* c);
  bool DropReadAhead(Channel* c);
  // Flushes the file at `path`: 0, or the status of its open or 18477.
  int32_t FlushPath(const std::string& path);

  const FlushCalls& calls_;
  std::array<Channel, kChannels> channels_;
  // The files this run created and closed without removing them, by the
  // paths they have now, until a Persist of the whole file system flushed
  // them.
  std::vector<std::string> created_;
  PartialResult partial_;
  // A file is usually opened right after a Query found it, and the Open
  // need not look again.
  std::optional<Kept> kept_;
};

Channel* Win32Host::OpenChannel(int channel, Access access) {
  if (channel < 0 || channel >= kChannels) return nullptr;
  Channel* c = &channels_[channel];
  return c->open && c->access == access ? c : nullptr;
}

HANDLE Win32Host::OpenForReading(const std::string& path, bool* may_delete, DWORD* err) {
  // Without the right to delete: other programs that open the file without
  // sharing its deletion (most do) can still read it meanwhile.
  *may_delete = false;
  return OpenDiskFile(path, GENERIC_READ, err);
}

PathError Win32Host::Entry(const std::string& path, FileId* id) {
  std::wstring wide;
  if (!WidePath(path, &wide)) return PathError::kOther;
  if (id == nullptr) {
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
      return PathErrorOf(GetLastError());
    }
    return PathError::kNone;
  }
  HANDLE h = OpenToLook(path);
  if (h == INVALID_HANDLE_VALUE) return PathErrorOf(GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  *id = FileId{};
  if (GetFileInformationByHandle(h, &info)) *id = IdOf(info);
  CloseHandle(h);
  return PathError::kNone;
}

PathError Win32Host::List(const std::string& dir, const std::function<void(std::string_view)>& each,
                          FolderRead* read) {
  FILETIME now_time;
  GetSystemTimeAsFileTime(&now_time);
  const int64_t start = Ticks(now_time);
  int64_t mtime = 0;
  bool exact = false;
  *read = FolderRead{};
  const PathError err = StampOf(dir, &read->stamp, &mtime, &exact);
  if (err != PathError::kNone) return err;
  std::wstring pattern;
  if (!ToWide(dir, &pattern)) return PathError::kOther;
  pattern += L"*";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const PathError why = PathErrorOf(GetLastError());
    if (why == PathError::kTooManyFiles || why == PathError::kNoMemory) return why;
  }
  read->complete = true;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      each(ToBytes(found.cFileName));
    } while (FindNextFileW(search, &found));
    read->complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
  }
  read->settled = exact && !TooRecent(mtime, start);
  return PathError::kNone;
}

int32_t Win32Host::Query(const std::string& path, FileInfo* info) {
  ForgetQuery();
  DWORD err = 0;
  bool may_delete = false;
  HANDLE h = OpenForReading(path, &may_delete, &err);
  if (h == INVALID_HANDLE_VALUE) return QueryStatus(err);
  BY_HANDLE_FILE_INFORMATION found;
  if (!GetFileInformationByHandle(h, &found)) {
    CloseHandle(h);
    return kOk;
  }
  const int64_t size = (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  info->exists = true;
  info->size = size;
  info->id = IdOf(found);
  info->modified = Nanoseconds(Ticks(found.ftLastWriteTime));
  info->changed = ChangedOf(h, info->modified);
  kept_ = Kept{path, h, may_delete, size};
  return kOk;
}

int32_t Win32Host::Identify(int channel, FileInfo* info) {
  *info = FileInfo{};
  if (channel < 0 || channel >= kChannels || !channels_[channel].open) return kInvalidRequest;
  const Channel& c = channels_[channel];
  BY_HANDLE_FILE_INFORMATION found;
  if (!GetFileInformationByHandle(c.handle, &found)) return kInvalidRequest;
  info->exists = true;
  info->size = (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  info->id = IdOf(found);
  info->modified = Nanoseconds(Ticks(found.ftLastWriteTime));
  info->changed = ChangedOf(c.handle, info->modified);
  HANDLE dir = OpenToLook(c.dir);
  if (dir != INVALID_HANDLE_VALUE) {
    if (GetFileInformationByHandle(dir, &found)) info->folder = IdOf(found);
    CloseHandle(dir);
  }
  return kOk;
}

int32_t Win32Host::Open(int channel, const std::string& path, Disposition disposition,
                        Access access) {
  // Reopening a channel without closing it is a mistake of the caller.
  if (channel < 0 || channel >= kChannels || channels_[channel].open) {
    ForgetQuery();
    return kInvalidRequest;
  }
  const bool is_new = disposition == Disposition::kNew;
  HANDLE h = INVALID_HANDLE_VALUE;
  bool may_delete = false;
  // A file found is the very file that the Query measured.
  if (!is_new && kept_ && kept_->path == path) {
    h = kept_->handle;
    may_delete = kept_->may_delete;
    kept_.reset();
  }
  ForgetQuery();
  auto fail = [&h](int32_t status) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return status;
  };

  std::unique_ptr<char[]> buffer;
  if (access == Access::kText) {
    buffer.reset(new (std::nothrow) char[kTextBuffer]);
    if (buffer == nullptr) return fail(kNoMemory);
  }

  if (is_new) {
    std::wstring wide;
    if (!ToWide(path, &wide)) return OpenNewStatus(ERROR_INVALID_NAME);
    // The file is the partial result from the moment it exists, when it is
    // marked to be. CREATE_NEW never replaces anything.
    h = partial_.Create(channel, wide, GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll);
    if (h == INVALID_HANDLE_VALUE) return OpenNewStatus(GetLastError());
    may_delete = true;
    if (GetFileType(h) != FILE_TYPE_DISK) {
      // A device took the name: nothing was created.
      partial_.Clear();
      return fail(kCannotCreate);
    }
  } else if (h == INVALID_HANDLE_VALUE) {
    DWORD err = 0;
    h = OpenForReading(path, &may_delete, &err);
    if (h == INVALID_HANDLE_VALUE) return OpenExistingStatus(err);
  }

  Channel& c = channels_[channel];
  c = Channel{};
  c.open = true;
  c.dir = FolderOf(path);
  c.path = path;
  c.handle = h;
  c.may_delete = may_delete;
  c.created = is_new;
  c.access = access;
  c.buffer = std::move(buffer);
  return kOk;
}

int32_t Win32Host::ReadBytes(int channel, char* dst, int32_t n) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr || n < 0) return kInvalidRequest;
  while (n > 0) {
    const int64_t got = ReadSomeAt(c->handle, dst, static_cast<DWORD>(n), c->position);
    if (got < 0) return kReadFailed;
    if (got == 0) return kEndOfData;
    c->position += got;
    dst += got;
    n -= static_cast<int32_t>(got);
  }
  return kOk;
}

int32_t Win32Host::WriteBytes(int channel, const char* src, int32_t n) {
  Channel* c = OpenChannel(channel, Access::kBytes);
  if (c == nullptr || n < 0) return kInvalidRequest;
  while (n > 0) {
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(c->position);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(c->position) >> 32);
    DWORD done = 0;
    if (!WriteFile(c->handle, src, static_cast<DWORD>(n), &done, &where)) {
      return WriteStatus(GetLastError());
    }
    if (done == 0) return kWriteFailed;
    if (c->check != nullptr) c->check->Add(src, done);
    c->position += done;
    src += done;
    n -= static_cast<int32_t>(done);
  }
  return kOk;
}

int Win32Host::NextTextByte(Channel* c) {
  if (c->ended) return -1;
  if (c->next == c->filled) {
    const int64_t got = ReadSomeAt(c->handle, c->buffer.get(), kTextBuffer, -1);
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

bool Win32Host::DropReadAhead(Channel* c) {
  LARGE_INTEGER back;
  back.QuadPart = -static_cast<int64_t>(c->filled - c->next);
  c->next = c->filled = 0;
  return back.QuadPart == 0 || SetFilePointerEx(c->handle, back, nullptr, FILE_CURRENT);
}

int32_t Win32Host::ReadLine(int channel, int32_t width, std::string* field) {
  Channel* c = OpenChannel(channel, Access::kText);
  if (c == nullptr || width < 0) return kInvalidRequest;
  ++c->records;
  return ReadTextLine([this, c] { return NextTextByte(c); }, width, field);
}

int32_t Win32Host::WriteLine(int channel, std::string_view text) {
  Channel* c = OpenChannel(channel, Access::kText);
  if (c == nullptr) return kInvalidRequest;
  if (!DropReadAhead(c)) return kCannotPosition;
  ++c->records;
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  return WriteAll(c->handle, line.data(), line.size());
}

int32_t Win32Host::Close(int channel, bool remove, bool* removed) {
  *removed = false;
  if (channel < 0 || channel >= kChannels || !channels_[channel].open) return kOk;
  Channel& c = channels_[channel];
  if (remove) ForgetQuery();
  const bool partial = partial_.Held(channel);
  if (partial && !remove) partial_.Clear();
  int32_t status = kOk;
  // Only the file that the channel holds is removed, while its name still
  // leads to it, never another one that has taken its name meanwhile: the
  // handle itself is marked for deletion.
  // A file opened without that right goes by its name once the name is seen
  // to lead to it.
  bool still_named = false;
  if (remove) {
    BY_HANDLE_FILE_INFORMATION held, named;
    HANDLE h = OpenToLook(c.path);
    still_named = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(c.handle, &held) &&
                  GetFileInformationByHandle(h, &named) && IdOf(held) == IdOf(named);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    FILE_DISPOSITION_INFO gone = {};
    gone.DeleteFile = TRUE;
    if (still_named && c.may_delete &&
        SetFileInformationByHandle(c.handle, FileDispositionInfo, &gone, sizeof gone)) {
      *removed = true;
    }
  }
  if (!CloseHandle(c.handle)) status = kCannotClose;
  if (remove && still_named && !*removed) {
    std::wstring wide;
    *removed = ToWide(c.path, &wide) && DeleteFileW(wide.c_str());
  }
  if (remove && !*removed && status == kOk) status = kCannotDelete;
  if (c.created && !*removed) created_.push_back(c.path);
  if (partial) partial_.Clear();
  c = Channel{};
  return status;
}

int32_t Win32Host::Rewind(int channel) {
  if (channel < 0 || channel >= kChannels || !channels_[channel].open) return kInvalidRequest;
  Channel& c = channels_[channel];
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(c.handle, start, nullptr, FILE_BEGIN)) return kCannotPosition;
  c.records = 0;
  c.next = c.filled = 0;
  c.ended = false;
  c.position = 0;
  return kOk;
}

bool Win32Host::Rename(const std::string& from, const std::string& to) {
  ForgetQuery();
  std::wstring wide_from, wide_to;
  if (!ToWide(from, &wide_from) || !ToWide(to, &wide_to)) return false;
  // Without MOVEFILE_REPLACE_EXISTING an existing `to` makes it fail.
  if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0)) return false;
  std::replace(created_.begin(), created_.end(), from, to);
  return true;
}

int32_t Win32Host::Remove(const std::string& path) {
  ForgetQuery();
  std::wstring wide;
  if (!ToWide(path, &wide)) return RemoveStatus(ERROR_INVALID_NAME);
  if (!DeleteFileW(wide.c_str())) return RemoveStatus(GetLastError());
  std::erase(created_, path);
  return kOk;
}

int32_t Win32Host::FlushPath(const std::string& path) {
  DWORD err = 0;
  HANDLE h = OpenDiskFile(path, GENERIC_WRITE, &err);
  if (h == INVALID_HANDLE_VALUE) return OpenExistingStatus(err);
  const bool ok = calls_.flush_file_buffers(h);
  CloseHandle(h);
  return ok ? kOk : kWriteFailed;
}

int32_t Win32Host::Persist(const std::string& path, bool whole_file_system) {
  // The file system keeps its own records of folders; only the files' bytes
  // are flushed.
  const int32_t status = FlushPath(path);
  if (status != kOk || !whole_file_system) return status;
  // What this run wrote: the files still open, and those closed that are
  // still there (a file that has gone since needs nothing).
  for (const Channel& c : channels_) {
    if (c.open && c.created && !calls_.flush_file_buffers(c.handle)) {
      return kWriteFailed;
    }
  }
  for (const std::string& written : created_) {
    if (written == path) continue;
    const int32_t flushed = FlushPath(written);
    if (flushed != kOk && flushed != kNotFound) return kWriteFailed;
  }
  created_.clear();
  return kOk;
}

// FAT holds files of up to 4 GiB - 1; other file systems tell no limit that
// a piece could reach.
int64_t Win32Host::LargestFile(const std::string& dir) {
  HANDLE h = OpenToLook(dir);
  if (h == INVALID_HANDLE_VALUE) return kNoSizeLimit;
  wchar_t system[MAX_PATH + 1] = {};
  const bool fat = GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, nullptr, system,
                                                 MAX_PATH + 1) &&
                   (lstrcmpiW(system, L"FAT") == 0 || lstrcmpiW(system, L"FAT32") == 0);
  CloseHandle(h);
  return fat ? kLargestOnFat : kNoSizeLimit;
}

void Win32Host::SetPartial(int channel) {
  if (channel > 0 && channel < kChannels && !channels_[channel].open) {
    partial_.MarkNext(channel);  // marked as Open creates it
    return;
  }
  std::wstring wide;
  if (channel > 0 && channel < kChannels && ToWide(channels_[channel].path, &wide)) {
    partial_.Mark(channel, wide);
  } else {
    partial_.Clear();
  }
}

}  // namespace

const FlushCalls& HostFlushCalls() {
  static const FlushCalls calls{HostFlush};
  return calls;
}

std::unique_ptr<Host> NewWin32Host(const FlushCalls& calls) {
  return std::make_unique<Win32Host>(calls);
}

std::unique_ptr<Host> NewHost() {
  return NewWin32Host(HostFlushCalls());
}

}  // namespace splix
