/*
 * Keeps the path of one file for an interrupt to delete. Marking, clearing, creating and removing
 * all take the same lock, so the path and its flag change together.
 */
#include "platform/win32/partial_win32.h"

#include <windows.h>

#include <cwchar>

namespace splix {
namespace {

// Static storage, shared with the interrupt handler under the lock.
SRWLOCK g_lock = SRWLOCK_INIT;
wchar_t g_path[4096];
bool g_marked = false;

void SetMark(const std::wstring& path) {
  // Strictly less, to leave room for the terminating zero: 4095 characters fit, 4096 do not.
  if (path.size() < sizeof g_path / sizeof g_path[0]) {
    wmemcpy(g_path, path.c_str(), path.size() + 1);
    g_marked = true;
  } else {
    g_marked = false;  // too long to keep: nothing for an interrupt to remove
  }
}

}  // namespace

void MarkPartialResult(const std::wstring& path) {
  AcquireSRWLockExclusive(&g_lock);
  SetMark(path);
  ReleaseSRWLockExclusive(&g_lock);
}

void ClearPartialResult() {
  AcquireSRWLockExclusive(&g_lock);
  g_marked = false;
  ReleaseSRWLockExclusive(&g_lock);
}

void* CreateNewFile(const std::wstring& path, unsigned long access, unsigned long share,
                    bool partial) {
  AcquireSRWLockExclusive(&g_lock);
  HANDLE h =
      CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Read at once, because the calls that follow could change it, and set again at the end for the
  // caller.
  const DWORD err = GetLastError();
  if (h != INVALID_HANDLE_VALUE && partial) SetMark(path);
  ReleaseSRWLockExclusive(&g_lock);
  SetLastError(err);
  return h;
}

void RemoveMarkedPartialFromSignal() {
  AcquireSRWLockExclusive(&g_lock);
  if (g_marked) DeleteFileW(g_path);
  // Cleared so that a second call cannot delete a later file of that name.
  g_marked = false;
  ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace splix
