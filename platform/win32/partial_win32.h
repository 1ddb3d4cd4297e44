// The run's partial result on Windows: the file that an interrupt removes,
// and beside it the files a cut made (its pieces, its check file). The console's interrupt handler
// runs on a thread of its own, so the mark is kept under a lock that the creation of the file holds
// too: an interrupt sees either no file yet or the file marked.
#ifndef SPLIX_PLATFORM_WIN32_PARTIAL_WIN32_H_
#define SPLIX_PLATFORM_WIN32_PARTIAL_WIN32_H_

#include <string>

namespace splix {

// Marks the file at `path` (UTF-16), open as `handle`, as the partial
// result; a path too long to keep leaves nothing marked. An interrupt
// removes it only while the path still leads to that very file.
void MarkPartialResult(const std::wstring& path, void* handle);
// Leaves nothing marked.
void ClearPartialResult();
// Creates `path` as CreateFileW does with CREATE_NEW and the given access
// and sharing, marked as the partial result from the moment it exists when
// `partial`: the handle, or INVALID_HANDLE_VALUE with the error set.
void* CreateNewFile(const std::wstring& path, unsigned long access, unsigned long share,
                    bool partial);

// Adds the file at `path`, open as `handle`, to the files made (at most
// kMostMade), which an interrupt removes as it removes the partial result.
void MarkMadeFile(const std::wstring& path, void* handle);
// Lists no file made.
void ForgetMadeFiles();

// Removes the file marked, if any, and the files made; safe on the interrupt
// handler's thread.
void RemoveMarkedPartialFromSignal();

}  // namespace splix

#endif  // SPLIX_PLATFORM_WIN32_PARTIAL_WIN32_H_
