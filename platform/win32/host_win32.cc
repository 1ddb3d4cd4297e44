// The host under the file services on Windows. Open files are file handles,
// opened with every kind of sharing (so an interrupt can remove the partial
// result while it is open, and a rename can move the temporary log file),
// read and written with ReadFile and WriteFile at explicit offsets; every
// write goes to the host before WriteAt returns, so a full disk is reported
// by the call that made it. Whatever an open finds must be a disk file:
// devices (NUL, CON, COM1, ...) count as not existing. This body takes plain
// host paths (the names are mapped above it, named_files.h, and the file
// system's own lookup is blind to letter case too) and marks the partial
// result (partial_win32.h). A volume can be flushed only by an
// administrator, so the host remembers the files it created in the run, and
// a Persist of the whole file system flushes each. Nothing is copied inside
// the host and no room is held ahead of the writes.
#include "platform/win32/host_win32.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "platform/win32/host_status_win32.h"
#include "platform/win32/partial_win32.h"
#include "platform/win32/wide_win32.h"

namespace splix {
namespace {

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

// Opens the existing disk file `path` with `access`: a handle, or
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

// Opens the existing disk file `path` for reading, without the right to
// delete it: a handle that holds DELETE access keeps every other program
// that opens the file without sharing its deletion (most do) from opening it
// meanwhile, and cannot be had while one of them has it open.
HANDLE OpenToRead(const std::string& path, DWORD* err) {
  return OpenDiskFile(path, GENERIC_READ, err);
}

// Tells of the file open as `h` in *info: exists, size, id, modified,
// changed. False, and *info as it was, when the host cannot tell.
bool Describe(HANDLE h, FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION found;
  if (!GetFileInformationByHandle(h, &found)) return false;
  info->exists = true;
  info->size = (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  info->id = IdOf(found);
  info->modified = Nanoseconds(Ticks(found.ftLastWriteTime));
  info->changed = ChangedOf(h, info->modified);
  return true;
}

OVERLAPPED At(int64_t at) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(at);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
  return where;
}

// What this run created: the handles of the files still open, and the paths
// of those closed without being removed, as they are named now, until a
// Persist of the whole file system flushed them.
struct Written {
  std::vector<HANDLE> open;
  std::vector<std::string> closed;
};

// A file open on this host. Only a file that the run created is open with
// the right to delete it (DELETE access), so that its removal goes by the
// handle and cannot take another file that has its name by then; a file
// opened for reading has no such right (OpenToRead) and goes by its name once
// the name is seen to lead to it.
class Win32File : public HostFile {
 public:
  // `written` tells of a file the run created; null for one opened to read.
  Win32File(HANDLE handle, std::string path, Written* written)
      : handle_(handle), path_(std::move(path)), written_(written) {
    if (written_ != nullptr) written_->open.push_back(handle_);
  }
  ~Win32File() override { Close(); }

  const std::string& path() const { return path_; }
  HANDLE handle() const { return handle_; }

  int32_t ReadAt(int64_t at, char* dst, int32_t n) override {
    OVERLAPPED where = At(at);
    DWORD got = 0;
    if (!ReadFile(handle_, dst, static_cast<DWORD>(n), &got, &where)) {
      return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<int32_t>(got);
  }

  int32_t WriteAt(int64_t at, const char* src, int32_t n, int32_t* done) override {
    *done = 0;
    while (*done < n) {
      OVERLAPPED where = At(at + *done);
      DWORD put = 0;
      if (!WriteFile(handle_, src + *done, static_cast<DWORD>(n - *done), &put, &where)) {
        return WriteStatus(GetLastError());
      }
      if (put == 0) return kWriteFailed;
      *done += static_cast<int32_t>(put);
    }
    return kOk;
  }

  int32_t Identify(FileInfo* info) override {
    if (!Describe(handle_, info)) return kInvalidRequest;
    HANDLE dir = OpenToLook(std::string(FolderOf(path_)));
    if (dir != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION found;
      if (GetFileInformationByHandle(dir, &found)) info->folder = IdOf(found);
      CloseHandle(dir);
    }
    return kOk;
  }

  int32_t Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return kOk;
    const int32_t status = Release();
    if (written_ != nullptr) written_->closed.push_back(path_);
    return status;
  }

  // Removes the file while its name still leads to it, never another one
  // that has taken its name meanwhile, and closes it.
  int32_t Remove(bool* removed) {
    *removed = false;
    if (handle_ == INVALID_HANDLE_VALUE) return kCannotDelete;
    BY_HANDLE_FILE_INFORMATION held, named;
    HANDLE h = OpenToLook(path_);
    const bool still_named = h != INVALID_HANDLE_VALUE &&
                             GetFileInformationByHandle(handle_, &held) &&
                             GetFileInformationByHandle(h, &named) && IdOf(held) == IdOf(named);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    FILE_DISPOSITION_INFO gone = {};
    gone.DeleteFile = TRUE;
    if (still_named && written_ != nullptr &&
        SetFileInformationByHandle(handle_, FileDispositionInfo, &gone, sizeof gone)) {
      *removed = true;
    }
    int32_t status = Release();
    bool read_only = false;
    if (still_named && !*removed) {
      std::wstring wide;
      *removed = ToWide(path_, &wide) && DeleteFileW(wide.c_str());
      read_only = !*removed && GetLastError() == ERROR_WRITE_PROTECT;
    }
    if (!*removed && status == kOk) status = read_only ? kFolderReadOnly : kCannotDelete;
    if (written_ != nullptr && !*removed) written_->closed.push_back(path_);
    return status;
  }

 private:
  // Closes the handle: kOk or kCannotClose.
  int32_t Release() {
    if (written_ != nullptr) std::erase(written_->open, handle_);
    const bool closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? kOk : kCannotClose;
  }

  HANDLE handle_;
  std::string path_;
  Written* written_;
};

BOOL HostFlush(HANDLE file) {
  return FlushFileBuffers(file);
}

// Its files must not outlive it.
class Win32Host : public Host {
 public:
  explicit Win32Host(const FlushCalls& calls) : calls_(calls) {}

  PathError Entry(const std::string& path, FileId* id) override;
  PathError Stamp(const std::string& dir, FolderStamp* stamp) override {
    return StampOf(dir, stamp, nullptr, nullptr);
  }
  PathError List(const std::string& dir, const std::function<void(std::string_view)>& each,
                 FolderRead* read) override;
  int32_t Query(const std::string& path, FileInfo* info, std::unique_ptr<HostFile>* file) override;
  int32_t OpenExisting(const std::string& path, FileInfo* info,
                       std::unique_ptr<HostFile>* file) override;
  int32_t Create(const std::string& path, bool partial, std::unique_ptr<HostFile>* file) override;
  void MarkPartial(HostFile* file) override;
  void MarkMade(HostFile* file) override;
  void ForgetMade() override { ForgetMadeFiles(); }
  int32_t RemoveHeld(std::unique_ptr<HostFile> file, bool* removed) override {
    return static_cast<Win32File&>(*file).Remove(removed);
  }
  bool Rename(const std::string& from, const std::string& to) override;
  int32_t Remove(const std::string& path) override;
  int32_t Persist(const std::string& path, bool whole_file_system) override;
  int64_t LargestFile(const std::string& dir) override;
  int64_t FreeRoom(const std::string& dir) override;
  void RemovePartialFromSignal() override { RemoveMarkedPartialFromSignal(); }
  bool Drives() const override { return true; }

 private:
  // Flushes the file at `path`: 0, or the status of its open or 18477.
  int32_t FlushPath(const std::string& path);

  const FlushCalls& calls_;
  Written written_;
};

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

int32_t Win32Host::Query(const std::string& path, FileInfo* info, std::unique_ptr<HostFile>* file) {
  file->reset();
  DWORD err = 0;
  HANDLE h = OpenToRead(path, &err);
  if (h == INVALID_HANDLE_VALUE) return QueryStatus(err);
  if (!Describe(h, info)) {
    CloseHandle(h);
    return kOk;
  }
  *file = std::make_unique<Win32File>(h, path, nullptr);
  return kOk;
}

int32_t Win32Host::OpenExisting(const std::string& path, FileInfo* info,
                                std::unique_ptr<HostFile>* file) {
  file->reset();
  DWORD err = 0;
  HANDLE h = OpenToRead(path, &err);
  if (h == INVALID_HANDLE_VALUE) return OpenExistingStatus(err);
  // A file the host cannot tell of is read all the same.
  Describe(h, info);
  *file = std::make_unique<Win32File>(h, path, nullptr);
  return kOk;
}

int32_t Win32Host::Create(const std::string& path, bool partial, std::unique_ptr<HostFile>* file) {
  file->reset();
  std::wstring wide;
  if (!ToWide(path, &wide)) return OpenNewStatus(ERROR_INVALID_NAME);
  // CREATE_NEW never replaces anything.
  HANDLE h = CreateNewFile(wide, GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, partial);
  if (h == INVALID_HANDLE_VALUE) return OpenNewStatus(GetLastError());
  if (GetFileType(h) != FILE_TYPE_DISK) {
    // A device took the name: nothing was created.
    if (partial) ClearPartialResult();
    CloseHandle(h);
    return kCannotCreate;
  }
  *file = std::make_unique<Win32File>(h, path, &written_);
  return kOk;
}

void Win32Host::MarkPartial(HostFile* file) {
  std::wstring wide;
  if (file != nullptr && ToWide(static_cast<const Win32File*>(file)->path(), &wide)) {
    MarkPartialResult(wide, static_cast<const Win32File*>(file)->handle());
  } else {
    ClearPartialResult();
  }
}

void Win32Host::MarkMade(HostFile* file) {
  std::wstring wide;
  if (ToWide(static_cast<const Win32File*>(file)->path(), &wide)) {
    MarkMadeFile(wide, static_cast<const Win32File*>(file)->handle());
  }
}

bool Win32Host::Rename(const std::string& from, const std::string& to) {
  std::wstring wide_from, wide_to;
  if (!ToWide(from, &wide_from) || !ToWide(to, &wide_to)) return false;
  // Without MOVEFILE_REPLACE_EXISTING an existing `to` makes it fail.
  if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0)) return false;
  std::replace(written_.closed.begin(), written_.closed.end(), from, to);
  return true;
}

int32_t Win32Host::Remove(const std::string& path) {
  std::wstring wide;
  if (!ToWide(path, &wide)) return RemoveStatus(ERROR_INVALID_NAME);
  if (!DeleteFileW(wide.c_str())) return RemoveStatus(GetLastError());
  std::erase(written_.closed, path);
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
  for (HANDLE open : written_.open) {
    if (!calls_.flush_file_buffers(open)) return kWriteFailed;
  }
  for (const std::string& closed : written_.closed) {
    if (closed == path) continue;
    const int32_t flushed = FlushPath(closed);
    if (flushed != kOk && flushed != kNotFound) return kWriteFailed;
  }
  written_.closed.clear();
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

// The room left to this user (quotas included) on the volume of `dir`.
int64_t Win32Host::FreeRoom(const std::string& dir) {
  std::wstring path;
  if (!WidePath(dir, &path)) return kNoSizeLimit;
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) return kNoSizeLimit;
  return available.QuadPart > static_cast<ULONGLONG>(kNoSizeLimit)
             ? kNoSizeLimit
             : static_cast<int64_t>(available.QuadPart);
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
