#include "platform/win32/partial_win32.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "host/host.h"

namespace splix {
namespace {

// Static storage, shared with the interrupt handler under the lock.
SRWLOCK g_lock = SRWLOCK_INIT;
wchar_t g_path[4096];
bool g_marked = false;
// The file itself, when its handle may delete it: a handle of the mark's own.
HANDLE g_handle = INVALID_HANDLE_VALUE;
// Otherwise which file it is: its volume and index, when the handle told them.
bool g_known = false;
BY_HANDLE_FILE_INFORMATION g_file;

// The files made, each deleted as the mark is: by a handle of its own with
// DELETE access, or by its path while that leads to it. Room for all of them
// is taken at the first one, under the lock, which the handler waits for.
struct Made {
  std::wstring path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool known = false;
  BY_HANDLE_FILE_INFORMATION file;
};
std::vector<Made> g_made;

void DropHandle() {
  if (g_handle != INVALID_HANDLE_VALUE) CloseHandle(g_handle);
  g_handle = INVALID_HANDLE_VALUE;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

void SetMark(const std::wstring& path, HANDLE handle) {
  DropHandle();
  if (path.size() < sizeof g_path / sizeof g_path[0]) {
    wmemcpy(g_path, path.c_str(), path.size() + 1);
    g_known = GetFileInformationByHandle(handle, &g_file) != 0;
    // A file the run created holds DELETE access: the interrupt deletes it
    // through its handle, whatever its name has come to be.
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &g_handle, DELETE, FALSE,
                         0)) {
      g_handle = INVALID_HANDLE_VALUE;
    }
    g_marked = true;
  } else {
    g_marked = false;  // too long to keep: nothing for an interrupt to remove
  }
}

// Whether `path` leads to the file `file` tells of (any file, unless `known`).
bool StillTheFile(const wchar_t* path, bool known, const BY_HANDLE_FILE_INFORMATION& file) {
  if (!known) return true;
  HANDLE h = CreateFileW(
      path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Nothing there: nothing to remove. Any other reason tells nothing of
    // which file has the name, and the removal is tried as it always was.
    const DWORD err = GetLastError();
    return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
  }
  BY_HANDLE_FILE_INFORMATION now;
  const bool same = GetFileInformationByHandle(h, &now) == 0 || SameFile(now, file);
  CloseHandle(h);
  return same;
}

// Deletes the file through `handle`, or by `path` while it leads to it.
void RemoveIfStill(HANDLE handle, const wchar_t* path, bool known,
                   const BY_HANDLE_FILE_INFORMATION& file) {
  FILE_DISPOSITION_INFO gone = {TRUE};
  if (!(handle != INVALID_HANDLE_VALUE &&
        SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone))) {
    if (StillTheFile(path, known, file)) DeleteFileW(path);
  }
}

void DropMade() {
  for (Made& made : g_made) {
    if (made.handle != INVALID_HANDLE_VALUE) CloseHandle(made.handle);
  }
  g_made.clear();  // keeps its room
}

}  // namespace

void MarkPartialResult(const std::wstring& path, void* handle) {
  AcquireSRWLockExclusive(&g_lock);
  SetMark(path, handle);
  ReleaseSRWLockExclusive(&g_lock);
}

void ClearPartialResult() {
  AcquireSRWLockExclusive(&g_lock);
  DropHandle();
  g_marked = false;
  ReleaseSRWLockExclusive(&g_lock);
}

void* CreateNewFile(const std::wstring& path, unsigned long access, unsigned long share,
                    bool partial) {
  AcquireSRWLockExclusive(&g_lock);
  HANDLE h =
      CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD err = GetLastError();
  if (h != INVALID_HANDLE_VALUE && partial) SetMark(path, h);
  ReleaseSRWLockExclusive(&g_lock);
  SetLastError(err);
  return h;
}

void MarkMadeFile(const std::wstring& path, void* handle) {
  AcquireSRWLockExclusive(&g_lock);
  if (g_made.capacity() < static_cast<size_t>(kMostMade)) g_made.reserve(kMostMade);
  if (g_made.size() < static_cast<size_t>(kMostMade)) {
    Made made;
    made.path = path;
    // Which file it is matters only when there is no handle to delete it by.
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &made.handle, DELETE,
                         FALSE, 0)) {
      made.handle = INVALID_HANDLE_VALUE;
      made.known = GetFileInformationByHandle(handle, &made.file) != 0;
    }
    g_made.push_back(std::move(made));
  }
  ReleaseSRWLockExclusive(&g_lock);
}

void ForgetMadeFiles() {
  AcquireSRWLockExclusive(&g_lock);
  DropMade();
  ReleaseSRWLockExclusive(&g_lock);
}

void RemoveMarkedPartialFromSignal() {
  AcquireSRWLockExclusive(&g_lock);
  // Another file may have taken the name since: only the one marked goes,
  // by its handle where it can (one call, which the console's end does not
  // cut short), otherwise by its name once that still leads to it. The
  // files made go the same way.
  if (g_marked) RemoveIfStill(g_handle, g_path, g_known, g_file);
  for (const Made& made : g_made) {
    RemoveIfStill(made.handle, made.path.c_str(), made.known, made.file);
  }
  DropHandle();  // the file goes once the program's own handle closes too
  g_marked = false;
  DropMade();
  ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace splix
