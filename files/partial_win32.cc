/*
 * Keeps the path of at most one unfinished file in static storage, where an interrupt thread can
 * reach it without a PartialResult. Marking, clearing, creating and removing take the same
 * exclusive lock, so the path and its flag change together. Removal drops the mark too, so a
 * second interrupt deletes nothing.
 */
#include "files/partial_win32.h"

#include <windows.h>

#include <cwchar>

namespace splix {
namespace {

// Static storage, shared with the interrupt handler under the lock.
SRWLOCK g_lock = SRWLOCK_INIT;
wchar_t g_path[4096];
bool g_marked = false;

void SetMark(const std::wstring& path) {
  // The strict comparison leaves room for the terminator: 4095 characters fit, 4096 do not.
  if (path.size() < sizeof g_path / sizeof g_path[0]) {
    wmemcpy(g_path, path.c_str(), path.size() + 1);
    g_marked = true;
  } else {
    g_marked = false;  // too long to keep: nothing for an interrupt to remove
  }
}

}  // namespace

void PartialResult::Mark(int channel, const std::wstring& path) {
  AcquireSRWLockExclusive(&g_lock);
  SetMark(path);
  channel_ = g_marked ? channel : -1;
  ReleaseSRWLockExclusive(&g_lock);
}

void PartialResult::Clear() {
  AcquireSRWLockExclusive(&g_lock);
  g_marked = false;
  channel_ = -1;
  ReleaseSRWLockExclusive(&g_lock);
}

void* PartialResult::Create(int channel, const std::wstring& path, unsigned long access,
                            unsigned long share) {
  const bool mark = next_ == channel;
  // The request is spent here, even if the creation fails or is on another channel.
  next_ = -1;
  AcquireSRWLockExclusive(&g_lock);
  HANDLE h =
      CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Saved at once, because the calls below may overwrite the thread's last error before the caller
  // reads it.
  const DWORD err = GetLastError();
  if (h != INVALID_HANDLE_VALUE && mark) {
    SetMark(path);
    channel_ = g_marked ? channel : -1;
  }
  ReleaseSRWLockExclusive(&g_lock);
  SetLastError(err);
  return h;
}

void RemoveMarkedPartialFromSignal() {
  AcquireSRWLockExclusive(&g_lock);
  if (g_marked) DeleteFileW(g_path);
  g_marked = false;
  ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace splix
